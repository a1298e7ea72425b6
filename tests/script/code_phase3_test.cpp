// The parser: tree shapes, precedence and associativity, and every message
// with its position.
#include <gtest/gtest.h>

#include "script/Code_Constant.h"
#include "script/Code_Main.h"
#include "script_support.h"

namespace {

// Compiles short texts and compares the printed tree, or the error message and its position, with
// the expected one. Two tables of trees cover single expressions and whole programs, a third
// covers errors, and plain tests cover argument counts, nesting depth and node positions. In a
// printed tree the operator or name comes first and its operands follow, and a variable is written
// as name@owner. Owner -6 marks a name without a written owner, -7 a declared local, -1 self, -2
// other and -5 global.
struct TreeCase {
  const char* text;
  const char* tree;
};

class ExpressionShapes : public ::testing::TestWithParam<TreeCase> {};

// Variables keep the tree unfolded, so the shape shows how the parser grouped.
TEST_P(ExpressionShapes, Groups) {
  // The second argument selects a single expression; with false the text is read as a program of
  // statements.
  RCompileResult r = CompileText(GetParam().text, true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.tree, GetParam().tree) << GetParam().text;
}

// An array element prints its owner and then its indices, so a[1,2] gives (a -6 1 2). An owner
// that is itself an expression becomes a child instead: a.b gives (b a@-6). Since a unary operator
// takes a whole dotted operand, -a.b negates the b of a and does not look up b in -a. Empty
// brackets, and a comma just before the closing bracket, add no index or argument.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ExpressionShapes,
    ::testing::Values(
        // left-associative at every level
        TreeCase{"a-b-c", "(- (- a@-6 b@-6) c@-6)"}, TreeCase{"a/b*c", "(* (/ a@-6 b@-6) c@-6)"},
        TreeCase{"a<<b>>c", "(>> (<< a@-6 b@-6) c@-6)"},
        // && || ^^ share the lowest level
        TreeCase{"a||b&&c", "(&& (|| a@-6 b@-6) c@-6)"},
        TreeCase{"a and b xor c or d", "(|| (^^ (&& a@-6 b@-6) c@-6) d@-6)"},
        // comparisons bind looser than the bitwise level
        TreeCase{"a|b==c", "(== (| a@-6 b@-6) c@-6)"},
        TreeCase{"a==b|c", "(== a@-6 (| b@-6 c@-6))"},
        TreeCase{"a&b<<c", "(& a@-6 (<< b@-6 c@-6))"},
        TreeCase{"a<<b+c", "(<< a@-6 (+ b@-6 c@-6))"}, TreeCase{"a+b*c", "(+ a@-6 (* b@-6 c@-6))"},
        TreeCase{"a mod b div c", "(div (mod a@-6 b@-6) c@-6)"},
        TreeCase{"a<b&&c>=d", "(&& (< a@-6 b@-6) (>= c@-6 d@-6))"},
        // "=" inside an expression compares
        TreeCase{"a=b", "(= a@-6 b@-6)"}, TreeCase{"(a+b)*c", "(* (+ a@-6 b@-6) c@-6)"},
        // unary operators take the dotted level
        TreeCase{"-a*b", "(* (- a@-6) b@-6)"}, TreeCase{"!a&&b", "(&& (! a@-6) b@-6)"},
        TreeCase{"-a.b", "(- (b a@-6))"}, TreeCase{"~-a", "(~ (- a@-6))"},
        TreeCase{"not a", "(! a@-6)"},
        // dotted owners, indices, calls
        TreeCase{"a.b.c", "(c (b a@-6))"}, TreeCase{"a[1]", "(a -6 1)"},
        TreeCase{"a[1,2]", "(a -6 1 2)"}, TreeCase{"a[]", "a@-6"}, TreeCase{"a[1,]", "(a -6 1)"},
        TreeCase{"a[i].b[j]", "(b (a -6 i@-6) j@-6)"}, TreeCase{"f1(a).y", "(y (f1 a@-6))"},
        TreeCase{"fany()", "(fany)"}, TreeCase{"fany(a,)", "(fany a@-6)"},
        TreeCase{"f2(a,f1(b))", "(f2 a@-6 (f1 b@-6))"},
        // a complete expression ends the parse
        TreeCase{"a b", "a@-6"}, TreeCase{"1 2", "1"}));

// Takes the same text and tree pairs as the expression cases, but the text is a program, so the
// statements come back wrapped in a root block.
class ProgramShapes : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ProgramShapes, Statements) {
  RCompileResult r = CompileText(GetParam().text, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.tree, GetParam().tree) << GetParam().text;
}

// Only the first equals sign of a statement assigns; in x = y = z the second compares. Semicolons
// between statements may be left out, even inside the head of a for, and a run of them at the
// start makes one empty statement. Outer braces become the root block itself, while inner ones add
// a nested block. A text with nothing but blanks or a comment is an empty program, which differs
// from the empty block that {} gives.
INSTANTIATE_TEST_SUITE_P(
    Statements, ProgramShapes,
    ::testing::Values(
        TreeCase{"", "(empty-program)"}, TreeCase{"  // nothing", "(empty-program)"},
        TreeCase{";", "(block (empty))"}, TreeCase{";;;", "(block (empty))"},
        TreeCase{"{}", "(block)"}, TreeCase{"begin a = 1 end", "(block (= a@-6 1))"},
        TreeCase{"x = y = z", "(block (= x@-6 (= y@-6 z@-6)))"},
        // an unclosed string takes in the three blanks read after the text
        TreeCase{"a = 'ab", "(block (= a@-6 'ab   '))"},
        TreeCase{"a := 1; a += 2 a -= 3 a *= 4 a /= 5 a |= 6 a &= 7 a ^= 8",
                 "(block (= a@-6 1) (+= a@-6 2) (-= a@-6 3) (*= a@-6 4) (/= a@-6 5) "
                 "(|= a@-6 6) (&= a@-6 7) (^= a@-6 8))"},
        TreeCase{"if (a) b = 1 else b = 2", "(block (if a@-6 (= b@-6 1) (= b@-6 2)))"},
        TreeCase{"if a then b = 1; else b = 2;", "(block (if a@-6 (= b@-6 1) (= b@-6 2)))"},
        TreeCase{"if a b = 1", "(block (if a@-6 (= b@-6 1)))"},
        TreeCase{"while a do a -= 1", "(block (while a@-6 (-= a@-6 1)))"},
        TreeCase{"do a += 1 until a > 3", "(block (do (+= a@-6 1) (> a@-6 3)))"},
        TreeCase{"for (i = 0; i < 3; i += 1) f1(i)",
                 "(block (for (= i@-6 0) (< i@-6 3) (+= i@-6 1) (f1 i@-6)))"},
        TreeCase{"for (i = 0 i < 3 i += 1) {}",
                 "(block (for (= i@-6 0) (< i@-6 3) (+= i@-6 1) (block)))"},
        TreeCase{"repeat 3 a += 1", "(block (repeat 3 (+= a@-6 1)))"},
        TreeCase{"exit; break; continue", "(block (exit) (break) (continue))"},
        TreeCase{"with (other) do x = 1", "(block (with -2 (= x@-6 1)))"},
        TreeCase{"return a + 1", "(block (return (+ a@-6 1)))"},
        TreeCase{"switch (a) { case 1: b = 1; break; default: b = 2 }",
                 "(block (switch a@-6 (case 1) (= b@-6 1) (break) (default) (= b@-6 2)))"},
        TreeCase{"var a b, c; a = 1", "(block (var a b c) (= a@-7 1))"},
        TreeCase{"var; a = 1", "(block (var) (= a@-6 1))"},
        TreeCase{"f0() f1(2);", "(block (f0) (f1 2))"},
        TreeCase{"(f1(1)).x = 1", "(block (= (x (f1 1)) 1))"},
        TreeCase{"a[1,2] = 3", "(block (= (a -6 1 2) 3))"},
        TreeCase{"a.b = 1", "(block (= (b a@-6) 1))"},
        TreeCase{"self.a = other.b", "(block (= a@-1 b@-2))"},
        TreeCase{"global.a[2] = 1", "(block (= (a -5 2) 1))"},
        TreeCase{"{ a = 1; { b = 2 } }", "(block (= a@-6 1) (block (= b@-6 2)))"}));

// The flag selects expression or program mode as in CompileText, and the position counts
// characters from 1 within the line of the error.
struct ErrorCase {
  const char* text;
  bool expression;
  const char* message;
  int position;
};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, MessageAndPosition) {
  const ErrorCase& c = GetParam();
  RCompileResult r = CompileText(c.text, c.expression);
  // A text that compiles by mistake has no error to show, so the tree it gave is printed instead.
  ASSERT_FALSE(r.ok) << c.text << " gave " << r.tree;
  EXPECT_EQ(MessageOf(r.error), c.message) << c.text;
  EXPECT_EQ(PositionOf(r.error), c.position) << c.text << ": " << r.error;
}

// Builds a call with n arguments; the first gets no comma, so n = 2 gives fany(1,1).
std::string Args(int n) {
  std::string s = "fany(";
  for (int i = 0; i < n; ++i) s += i ? ",1" : "1";
  return s + ")";
}
// ErrorCase keeps a bare pointer, so the text has to live as long as the tests do. A temporary
// string inside the table would leave the pointer dangling.
const std::string kSeventeen = Args(17);
const std::string kSixteen = Args(16);

// A wrong token is reported where it starts: in the for without its closing parenthesis that is
// the a at 27. When the text runs out, the position is its last character, as 10 for "a = (1 + 2".
// After a \r counting starts again, so "b = " on the second line fails at 4. A wrong argument
// count is reported at the closing parenthesis: with 17 arguments that is 5 characters, 17 ones
// and 16 commas, then the parenthesis at 39. In "a[1 = 1" the equals sign compares inside the
// index, so the bracket is missed only at the end, at 7.
INSTANTIATE_TEST_SUITE_P(
    Parser, CompileErrors,
    ::testing::Values(
        ErrorCase{"{a = 1};", false, "Program ends before end of the code.", 8},
        ErrorCase{"{a = 1} b = 2", false, "Program ends before end of the code.", 9},
        ErrorCase{"a = 1;\rb = ", false, "Unexpected symbol in expression.", 4},
        ErrorCase{"if (a)", false, "Unexpected end of code reached.", 6},
        ErrorCase{"{ a = 1", false, "Symbol } expected.", 7},
        ErrorCase{"do a = 1 b = 2", false, "Keyword until expected.", 10},
        ErrorCase{"for i = 0", false, "Symbol ( expected.", 5},
        ErrorCase{"for (i = 0; i < 1; i += 1 a = 1", false, "Symbol ) expected.", 27},
        ErrorCase{"a = (1 + 2", false, "Symbol ) expected.", 10},
        ErrorCase{"switch (a) b = 1", false, "Symbol { expected.", 12},
        ErrorCase{"switch (a) { case 1: b = 1", false, "Symbol } expected.", 26},
        ErrorCase{"switch (a) { case 1 b = 1 }", false, "Symbol : expected.", 21},
        ErrorCase{"switch (a) { default b = 1 }", false, "Symbol : expected.", 22},
        ErrorCase{"var x;", false, "Cannot redeclare a builtin variable.", 5},
        ErrorCase{"var a, direction", false, "Cannot redeclare a builtin variable.", 8},
        ErrorCase{"1 = 2", false, "Variable name expected.", 3},
        ErrorCase{"f1(1) = 2", false, "Unexpected symbol in expression.", 7},
        ErrorCase{"a.'s' = 2", false, "Variable name expected.", 3},
        ErrorCase{"a == b", false, "Assignment operator expected.", 3},
        ErrorCase{"a", false, "Assignment operator expected.", 1},
        ErrorCase{"a = )", false, "Unexpected symbol in expression.", 5},
        ErrorCase{"f1().x = 1", false, "Wrong number of arguments to function or script.", 4},
        ErrorCase{"f1(1).x = 1", false, "Unexpected symbol in expression.", 6},
        ErrorCase{"f2(1;2)", false, "Symbol , or ) expected.", 5},
        ErrorCase{"f2(1,2", false, "Symbol , or ) expected.", 6},
        ErrorCase{"f2(1,", false, "Symbol ) expected.", 5},
        ErrorCase{"f2(1)", false, "Wrong number of arguments to function or script.", 5},
        ErrorCase{"f0(1)", false, "Wrong number of arguments to function or script.", 5},
        ErrorCase{kSeventeen.c_str(), false, "Wrong number of arguments to function or script.",
                  39},
        ErrorCase{"a[1;2] = 1", false, "Symbol , or ] expected.", 4},
        ErrorCase{"a[1 = 1", false, "Symbol , or ] expected.", 7},
        ErrorCase{"a[1,", false, "Symbol ] expected.", 4},
        ErrorCase{"a[1,2,3] = 1", false, "Only 1- and 2-dimensional arrays are supported.", 10},
        ErrorCase{"then", false, "Unexpected symbol in expression.", 1},
        ErrorCase{"}", false, "Unexpected symbol in expression.", 1},
        ErrorCase{"for(;;) {}", false, "Unexpected symbol in expression.", 7},
        ErrorCase{"*", true, "Unexpected symbol in expression.", 1},
        ErrorCase{"a +", true, "Unexpected symbol in expression.", 3},
        ErrorCase{"a.", true, "Variable name expected.", 2}));

TEST(Parser, SixteenArgumentsCompile) {
  EXPECT_TRUE(CompileText(kSixteen, true).ok);
  // The script gets a name and no code here, which is enough for a call to it to compile.
  SetResourceName(ResourceKind::kScript, 0, "scr_args");
  // Scripts have no fixed argument count: none, one and the limit of 16 all compile, and only the
  // seventeenth is refused.
  for (int n : {0, 1, 16}) {
    std::string call = "scr_args(";
    for (int i = 0; i < n; ++i) call += i ? ",1" : "1";
    call += ")";
    EXPECT_TRUE(CompileText(call, false).ok) << call;
  }
  std::string seventeen = "scr_args(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)";
  EXPECT_EQ(MessageOf(CompileText(seventeen, false).error),
            "Wrong number of arguments to function or script.");
  ClearResourceNames(ResourceKind::kScript);
}

// Three shapes reach the depth limit in different ways: parentheses, blocks and a long operator
// chain. The two texts at the end must stay below it, so a changed limit has to lie between the
// passing and the failing sizes.
TEST(Parser, DeepNestingIsAnErrorNotACrash) {
  std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  RCompileResult r = CompileText(deep, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(MessageOf(r.error), "Code is too deeply nested.");

  std::string blocks = std::string(5000, '{') + std::string(5000, '}');
  EXPECT_EQ(MessageOf(CompileText(blocks, false).error), "Code is too deeply nested.");

  // The chain has no brackets, but grouping from the left makes the tree so far the left operand
  // of each new plus. The tree is therefore about 20000 levels deep, although the text looks flat.
  std::string chain = "a";
  for (int i = 0; i < 20000; ++i) chain += "+a";
  EXPECT_EQ(MessageOf(CompileText(chain, true).error), "Code is too deeply nested.");

  // Realistic depths compile.
  std::string fine = std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_TRUE(CompileText(fine, true).ok);
  std::string long_chain = "a";
  for (int i = 0; i < 2000; ++i) long_chain += "+a";
  EXPECT_TRUE(CompileText(long_chain, true).ok);
}

// Pins the position stored in each kind of node, counted from 1 in the text below. These are the
// positions that error messages can point to, so moving one also moves the reported place.
TEST(Parser, NodePositions) {
  CCode code("if (a) b = c + d; with (x) exit; var e; ; f0()", false);
  ASSERT_TRUE(code.Compile());
  // This is a reference into the code object, as are the nodes taken from it below, so they are
  // valid only while that object lives.
  const RToken& root = code.root;
  ASSERT_EQ(root.child_count(), 4);  // the separators after var are all skipped
  const RToken& if_node = root.children[0];
  EXPECT_EQ(if_node.position, 4);  // the token after the keyword
  // Child 0 of an if is its condition and child 1 the statement that runs when it holds. In an
  // assignment child 0 is the target and child 1 the value.
  const RToken& assign = if_node.children[1];
  EXPECT_EQ(assign.position, 8);
  EXPECT_EQ(assign.children[1].position, 12);  // a binary node: its left operand
  // The right operand d, at 16; the plus sign at 14 is not the position of either node.
  EXPECT_EQ(assign.children[1].children[1].position, 16);
  // As with the if, this is the parenthesis after the keyword with, which itself starts at 19.
  EXPECT_EQ(root.children[1].position, 24);
  EXPECT_EQ(root.children[2].kind, RToken::kVar);
  EXPECT_EQ(root.children[2].position, 38);  // the first name
  EXPECT_EQ(root.children[3].kind, RToken::kCall);
  EXPECT_EQ(root.children[3].position, 43);
  CCode empty(" ;", false);
  ASSERT_TRUE(empty.Compile());
  EXPECT_EQ(empty.root.children[0].kind, RToken::kEmptyStatement);
  // The empty statement takes the place of its semicolon, not of the blank before it.
  EXPECT_EQ(empty.root.children[0].position, 2);
}

}  // namespace
