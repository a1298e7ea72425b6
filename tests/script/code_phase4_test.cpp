// Simplification: locals, fixed variables and folding through the operators.
#include <gtest/gtest.h>

#include "script/Code_Main.h"
#include "script_support.h"

namespace {

// Checks the tree that is left once constants are folded and names have their final owners. One
// table holds expressions with their folded result, a second holds constant operations that must
// fail at compile time, with message and position. The Locals tests follow how a var declaration
// turns the owner of later uses from -6 into -7. All of them go through CompileText, so a change
// in the earlier compile steps can show up here too.
struct FoldCase {
  const char* text;
  const char* tree;
};

class Folding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Folding, Result) {
  RCompileResult r = CompileText(GetParam().text, true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.tree, GetParam().tree) << GetParam().text;
}

// div cuts toward zero and mod is what remains: 7 div -2 cuts -3.5 to -3, and 7 - (-3 * -2) leaves
// 1. Halves round to the even neighbour, so owner 2.5 becomes 2 and 3.5 becomes 4. A right shift
// fills with zeros, so -8 >> 60 keeps the top four bits, 15. In a + 1 + 2 the left part a + 1 is
// not constant, so the 2 finds nothing to fold with. The owner 4294967301 is 2^32 + 5 and would
// become 5 if cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Folding,
    ::testing::Values(
        FoldCase{"2+3*4", "14"}, FoldCase{"-2*3", "-6"}, FoldCase{"(1+2)*(3+4)", "21"},
        FoldCase{"7 div -2", "-3"}, FoldCase{"7 mod -2", "1"}, FoldCase{"-7 mod 2", "-1"},
        // the quotient is a whole number without a sign of zero
        FoldCase{"-1 div 2", "0"}, FoldCase{"1 div -2", "0"}, FoldCase{"-0 mod 2", "-0"},
        FoldCase{"-0 mod -2", "0"}, FoldCase{"1 << 63", "-9223372036854775808"},
        FoldCase{"-8 >> 60", "15"}, FoldCase{"3.5 | 0", "4"}, FoldCase{"~0", "-1"},
        FoldCase{"!0.49", "1"}, FoldCase{"not 0.5", "0"}, FoldCase{"0.5 && 0.5", "1"},
        FoldCase{"1 = 1", "1"}, FoldCase{"'ab' < 'b'", "1"}, FoldCase{"'a' + 'b' + 'c'", "'abc'"},
        FoldCase{"3 * 'ab'", "'ababab'"}, FoldCase{"2.5 * 'ab'", "'abab'"},
        FoldCase{"0 * 'ab'", "''"}, FoldCase{"true + pi", "4.141592653589793"},
        FoldCase{"c_red | c_blue", "16711935"}, FoldCase{"$10 + 1.5", "17.5"},
        FoldCase{"0.1 + 0.2", "0.30000000000000004"},
        // only what is constant folds; calls never do
        FoldCase{"1 + 2 + a", "(+ 3 a@-6)"}, FoldCase{"a + 1 + 2", "(+ (+ a@-6 1) 2)"},
        FoldCase{"f1(1 + 1)", "(f1 2)"}, FoldCase{"-f0()", "(- (f0))"}, FoldCase{"(1).x", "x@1"},
        FoldCase{"(2.5).x", "x@2"}, FoldCase{"(3.5).x", "x@4"}, FoldCase{"global.g", "g@-5"},
        FoldCase{"other.x[1]", "(x -2 1)"},
        // a huge owner names nobody instead of wrapping onto another owner
        FoldCase{"(4294967301).x", "x@-4"}));

struct FoldError {
  const char* text;
  bool expression;
  const char* message;
  int position;
};

class FoldingErrors : public ::testing::TestWithParam<FoldError> {};

TEST_P(FoldingErrors, AreCompileErrors) {
  RCompileResult r = CompileText(GetParam().text, GetParam().expression);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(MessageOf(r.error), GetParam().message) << GetParam().text;
  EXPECT_EQ(PositionOf(r.error), GetParam().position) << r.error;
}

// Errors of two-operand operators point at the right operand: the 0 of 1/0 stands at 7. A folded
// operand keeps the position of its node, so (1-1) is reported at its first 1, at 12, and not at
// the parenthesis. The last case asks for 3000000000 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldingErrors,
    ::testing::Values(FoldError{"x = 1/0", false, "Division by 0.", 7},
                      FoldError{"x = 1 div 0", false, "Division by 0.", 11},
                      FoldError{"x = 5 mod (1-1)", false, "Modulo by 0.",
                                12},  // the right operand's node
                      FoldError{"-'ab'", true, "Wrong type of arguments to unary operator.", 2},
                      FoldError{"'ab' * 3", true, "Wrong type of arguments to *.", 8},
                      FoldError{"'a' + 1", true, "Wrong type of arguments to +.", 7},
                      FoldError{"'a' == 1", true, "Cannot compare arguments.", 8},
                      FoldError{"'a'.x", true, "Left hand side must be a real value.", 1},
                      FoldError{"x = ('s').y", false, "Left hand side must be a real value.", 6},
                      FoldError{"1000000000 * 'abc'", true, "String too long.", 14}));

// The first use stays at -6 because it comes before the declaration. A written owner wins over the
// declaration, so self.i stays at -1, while the indexed i[3] moves to -7.
TEST(Locals, DeclarationAppliesToLaterUsesOnly) {
  RCompileResult r =
      CompileText("i = 0; var i; i = 1; { while (i) i += 1 } self.i = 2; i[3] = 4", false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.tree,
            "(block (= i@-6 0) (var i) (= i@-7 1) (block (while i@-7 (+= i@-7 1))) (= i@-1 2) "
            "(= (i -7 3) 4))");
}

// Blocks open no scope of their own: the declaration counts from its place in the text onward,
// whether or not the if would run its body.
TEST(Locals, DeclarationInsideABlockReachesLaterBlocks) {
  RCompileResult r = CompileText("if (a) { var t; } t = 1; other.t = 2", false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.tree, "(block (if a@-6 (block (var t))) (= t@-7 1) (= t@-2 2))");
}

// Were the list kept between compiles, the second q would print with owner -7.
TEST(Locals, ListIsResetForEachCodeObject) {
  ASSERT_TRUE(CompileText("var q; q = 1", false).ok);
  EXPECT_EQ(CompileText("q = 1", false).tree, "(block (= q@-6 1))");
}

}  // namespace
