// The interpreter's shortcuts for locals, real operands and script calls give
// the same values and the same messages as the general paths.
#include <cmath>
#include <string>

#include "exec_fixture.h"

namespace exec_test {
namespace {

// Runs small programs and checks the value they leave in r, the error they end with, or the state
// of the argument slots after a script call. The tables cover locals, operators and compound
// assignments, and the tests after them cover strings, uninitialized locals and arguments.
// ArgumentSlots is shared between the tests and the running scripts, so the fixture for script
// calls empties it in TearDown.
struct ValueCase {
  const char* program;  // leaves its answer in r
  double expected;
};

class ExecFastPath : public ExecTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ExecFastPath, LocalsAndRealOperatorsKeepTheirValues) {
  const ValueCase& c = GetParam();
  Outcome outcome = Run(c.program);
  ASSERT_TRUE(outcome.ok) << c.program << "\n" << outcome.error;
  RValue r = Get("r");
  ASSERT_TRUE(r.IsReal()) << c.program;
  EXPECT_EQ(r.real, c.expected) << c.program;
  // 0 and -0 compare equal above, so the sign needs a check of its own: -4 mod 2 must give plain
  // 0.
  EXPECT_EQ(std::signbit(r.real), std::signbit(c.expected)) << c.program;
}

// A quotient through a rounded reciprocal can land just below a whole number. 7919 * 999 is
// 7911081; if its quotient by 7919 came out under 999, cutting would give 998 and a remainder of
// 7919, not 0. The right answer is 81 + 1. With -7 mod 2.5 the quotient -2.8 is cut to -2, which
// leaves -2. In the array rows a without an index reads element 0, which is 0 after a higher
// element was written.
INSTANTIATE_TEST_SUITE_P(
    Programs, ExecFastPath,
    ::testing::Values(ValueCase{"var a, b; a = 7; b = 3; r = a mod b", 1},
                      ValueCase{"var a, b; a = -7; b = 2; r = a mod b", -1},
                      ValueCase{"var a, b; a = -1; b = 2; r = a div b", 0},
                      // By a constant, whose reciprocal the quotient takes.
                      ValueCase{"var a; a = -7; r = a mod 2", -1},
                      ValueCase{"var a; a = -4; r = a mod 2", 0},
                      ValueCase{"var a; a = -7; r = a mod 2.5", -2},
                      ValueCase{"var a; a = 7919 * 999; r = a mod 1000 + (a mod 7919 == 0)",
                                (7919 * 999) % 1000 + 1},
                      // ... in a condition, after a computed left operand, and beside the
                      // same constant's other uses.
                      ValueCase{"var a; a = 7; while (a mod 4) a += 1; r = a", 8},
                      ValueCase{"var a; a = 10; r = (a + 1) mod 4", 3},
                      ValueCase{"var a; a = 10; r = a mod 3 + a * 3 + (a mod 3)", 32},
                      ValueCase{"var a, b; a = 1; b = 4; r = a / b", 0.25},
                      ValueCase{"var a, b; a = 0.5; b = 0.4; r = (a && b) + 2 * (a || b)", 2},
                      ValueCase{"var a, b; a = 1; b = 0; r = a ^^ b", 1},
                      ValueCase{"var a; a = 10; a -= 3; a *= 2; a /= 4; r = a", 3.5},
                      ValueCase{"var a; a = 5; a += 'x' == 'x'; r = a", 6},
                      ValueCase{"var a; a[3] = 2; a[3] += 5; r = a[3] + a", 7},
                      ValueCase{"var a, b; a = 1; b = a; b += 1; r = a * 10 + b", 12},
                      // A declared local written through the owner local is the same
                      // variable; an undeclared one lives beside it.
                      ValueCase{"var a; a = 2; o = -7; o.a += 3; r = a", 5},
                      ValueCase{"var a; o = -7; o.a = 4; o.b = 6; r = a * 10 + o.b", 46},
                      ValueCase{"var a; a[2] = 1; r = a", 0},
                      ValueCase{"var a; a = 3; b = 0; var b; b = a + 1; r = self.b * 10 + b", 4},
                      // Operator chains deeper than the shortcut follows.
                      ValueCase{"var a; a = 1; r = a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a", 20},
                      ValueCase{"var a; a = 2; r = ((((((((((((((((((a*a)))))))))))))))))) - 1",
                                3}));

TEST_F(ExecTest, UninitializedLocalsReadAsZeroWhenTheGameSaysSo) {
  GameSettings.TreatUninitializedAsZero = true;
  // Covers three kinds of read before any write: a compound assignment makes a 2, and a condition
  // and another compound assignment bring b from 0 to 3, so r is 2 * 10 + 3.
  Outcome outcome = Run("var a, b; a += 2; while (b < 3) b += 1; r = a * 10 + b");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(Get("r").real, 23);
}

// argument0 .. argument15 are read without the table only while their rows
// still read the slots.
TEST_F(ExecTest, ArgumentReadsFollowTheirRows) {
  ArgumentSlots[3] = RValue::Real(8);
  ASSERT_TRUE(Run("r = argument3").ok);
  EXPECT_EQ(Get("r").real, 8);
  const int32_t row = FindBuiltinVariable("argument3");
  ASSERT_GE(row, 0);
  // The slot still holds 8 while the row now answers -1, so a read that went straight to the slot
  // would be caught.
  SetVariableAccess(
      row,
      [](CInstance*, int32_t, RValue& value) {
        value.SetReal(-1);
        return true;
      },
      nullptr);
  ASSERT_TRUE(Run("r = argument3").ok);
  EXPECT_EQ(Get("r").real, -1);
  // Puts the normal rows back, which the last check needs and which keeps the replaced reader out
  // of later tests.
  InstallArgumentVariables();
  ASSERT_TRUE(Run("r = argument3").ok);
  EXPECT_EQ(Get("r").real, 8);
}

TEST_F(ExecTest, StringLocalsAppendAndCompare) {
  Outcome outcome = Run("var a, b; a = 'ab'; b = a; a += 'c'; r = a; s = b; t = a > b");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(Get("r").string, "abc");
  // The copy was taken before a grew and must not grow with it.
  EXPECT_EQ(Get("s").string, "ab");
  EXPECT_EQ(Get("t").real, 1);
}

TEST_F(ExecTest, EqualTextConstantsStayWhatTheySayWhileACopyGrows) {
  // The equal constants of a program share one text; a local taken from one
  // and grown, also in place in a loop, changes none of them.
  Outcome outcome =
      Run("var a, i; for (i = 0; i < 3; i += 1) { a = 'ab'; a += 'c'; a += 'ab'; } "
          "r = a; s = 'ab'; t = 'ab' == 'a' + 'b'; u = 'ab' + 'ab'");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // Each pass starts from 'ab' again, so the third ends like the first. Had the growth reached the
  // shared constant, the text would be longer with every pass.
  EXPECT_EQ(Get("r").string, "abcab");
  EXPECT_EQ(Get("s").string, "ab");
  EXPECT_EQ(Get("t").real, 1);
  EXPECT_EQ(Get("u").string, "abab");
}

struct ErrorCase {
  const char* program;
  const char* message;  // the end of the collected text
};

class ExecFastPathError : public ExecTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ExecFastPathError, FailuresReadAsOnTheGeneralPath) {
  const ErrorCase& c = GetParam();
  Outcome outcome = Run(c.program);
  ASSERT_FALSE(outcome.ok) << c.program;
  // The message may stand anywhere in the text, so a row can include the position in front of it
  // or leave it out.
  EXPECT_NE(outcome.error.find(c.message), std::string::npos) << c.program << "\n" << outcome.error;
}

// Positions name the right operand, as on the general path: in the first row b stands at 35. A
// divisor of -0 counts as zero too. The rows with an unset local read it through an operator, a
// compound assignment and a loop condition.
INSTANTIATE_TEST_SUITE_P(
    Programs, ExecFastPathError,
    ::testing::Values(
        ErrorCase{"var a, b; a = 1; b = 0; r = a mod b", "at position 35: Modulo by 0."},
        ErrorCase{"var a; a = 1; r = a mod 0", "Modulo by 0."},
        ErrorCase{"var a, b; a = 1; b = 0; r = a div b", "at position 35: Division by 0."},
        ErrorCase{"var a, b; a = 1; b = -0; r = a / b", "at position 34: Division by 0."},
        ErrorCase{"var a; a = 1; r = a + 'x'", "Wrong type of arguments to +."},
        ErrorCase{"var a; a = 'x'; a -= 1", "Wrong type of arguments to -."},
        ErrorCase{"var a; r = a + 1", "Unknown variable a"},
        ErrorCase{"var a; a += 1", "Unknown variable a"},
        ErrorCase{"var a; while (a < 3) a = 3", "Unknown variable a"},
        ErrorCase{"var a, b; a = 1; b = 0; if (a / b > 1) r = 1", "Division by 0."},
        ErrorCase{"var a, b; a = 1; b = 'x'; r = (a + 1) * 2 + b", "Wrong type of arguments to +."},
        ErrorCase{"var a; a[1] = 1; r = a[2]", "Unknown variable a or array index out of bounds"}));

class ExecScriptSlots : public ExecTest {
 protected:
  void TearDown() override {
    // The slots outlive a test, so strings and numbers left in them would reach the next one.
    for (RValue& slot : ArgumentSlots) slot = RValue();
    ExecTest::TearDown();
  }
};

// The caller's slots beyond the arguments it passes are hidden from the
// script (which sees real 0) and come back unchanged, whatever they hold.
TEST_F(ExecScriptSlots, UnusedSlotsAreFreshInTheScriptAndRestoredAfter) {
  const int32_t index = AddScript("slots_seen",
                                  "argument5 = 'changed'; return argument1 * 100 + argument2 * 10 +"
                                  " (argument3 == 0) + (argument5 == 'changed') * 1000");
  ASSERT_TRUE(GetScript(index)->Compile()) << CodeErrorText();
  ArgumentSlots[1] = RValue::String("kept");
  ArgumentSlots[2] = RValue::Real(7);
  // Negative zero shows a true restore: a slot merely reset to 0 would compare equal but lose the
  // sign.
  ArgumentSlots[4] = RValue::Real(-0.0);
  ArgumentSlots[5] = RValue::Real(3);
  Outcome outcome = Run("r = slots_seen(0, 2)");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // Argument 1 is 2 and gives 200, the hidden slot 2 gives 0 instead of 70, slot 3 reads as 0 and
  // adds 1, and the script's own write to slot 5 adds 1000.
  EXPECT_EQ(Get("r").real, 1201);
  EXPECT_EQ(ArgumentSlots[1].string, "kept");
  EXPECT_EQ(ArgumentSlots[2].real, 7);
  EXPECT_TRUE(std::signbit(ArgumentSlots[4].real));
  EXPECT_EQ(ArgumentSlots[5].real, 3);
  // The script put a string into this slot, so the kind has to come back as well as the number.
  EXPECT_TRUE(ArgumentSlots[5].IsReal());
}

TEST_F(ExecScriptSlots, ScriptSeesOnlyItsArguments) {
  const int32_t index = AddScript("slots_sum",
                                  "argument6 = 5; return argument0 + argument1 * 10 + argument2 * "
                                  "100 + argument3 * 1000 + argument6");
  ASSERT_TRUE(GetScript(index)->Compile()) << CodeErrorText();
  ArgumentSlots[2] = RValue::Real(7);
  ArgumentSlots[3] = RValue::String("x");
  Outcome outcome = Run("var i; r = 0; for (i = 0; i < 3; i += 1) r += slots_sum(i, 2)");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // Each call gives i + 2 * 10 + 5, with slots 2 and 3 reading as 0, so the three calls add up to
  // 78.
  EXPECT_EQ(Get("r").real, 0 + 1 + 2 + 3 * (20 + 5));
  EXPECT_EQ(ArgumentSlots[2].real, 7);
  EXPECT_EQ(ArgumentSlots[3].string, "x");
  EXPECT_TRUE(ArgumentSlots[6].IsReal());
  // The script's write of 5 to this slot, which the caller never passed, must not remain after the
  // call.
  EXPECT_EQ(ArgumentSlots[6].real, 0);
}

}  // namespace
}  // namespace exec_test
