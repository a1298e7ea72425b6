// Statements, operators, scopes and arrays at run time, and their errors.
#include "exec_fixture.h"
#include "platform/Platform_Services.h"
#include "script_support.h"

namespace exec_test {
namespace exec_statement_test {
namespace {

struct ProgramCase {
  const char* text;
  double r;  // self's r afterwards
};

class ExecProgram : public ExecTest, public ::testing::WithParamInterface<ProgramCase> {};

// Each row is a test of its own, with its own fixture object, so variables left by one program
// cannot help the next.
TEST_P(ExecProgram, LeavesR) {
  const ProgramCase& c = GetParam();
  Outcome outcome = Run(c.text);
  ASSERT_TRUE(outcome.ok) << c.text << "\n" << outcome.error;
  RValue r = Get("r");
  // The kind is checked before the number. A missing or string r stops here and does not reach the
  // comparison of real.
  ASSERT_TRUE(r.IsReal()) << c.text;
  EXPECT_EQ(r.real, c.r) << c.text;
}

// The rows fix rules that are easy to lose. An if needs more than one half, so 0.5 takes the else
// branch, while a while loop accepts 0.5 and runs once. Repeat counts round halves to the even
// number: 2.5 gives 2 and 3.5 gives 4. Switch labels are tried from the top and default counts as
// a match where it stands, so with v = 5 the default sets 9 and falls into case 5, which makes 10.
// A name without an index reads cell 0, and unset cells below the highest one read as 0.
INSTANTIATE_TEST_SUITE_P(
    Statements, ExecProgram,
    ::testing::Values(
        ProgramCase{"h = 0.5; if (h) r = 1 else r = 2", 2},
        ProgramCase{"h = 0.51; if (h) r = 1 else r = 2", 1},
        ProgramCase{"h = 0.5; r = 0; while (h) { r += 1; h = 0 }", 1},
        ProgramCase{"n = 2.5; r = 0; repeat (n) r += 1", 2},
        ProgramCase{"n = 3.5; r = 0; repeat (n) r += 1", 4},
        ProgramCase{"n = -1; r = 0; repeat (n) r += 1", 0},
        ProgramCase{"r = 0; repeat (5) { r += 1; if (r == 2) break }", 2},
        ProgramCase{"r = 0; do r += 1 until (r >= 3)", 3},
        ProgramCase{"r = 0; do { r += 1; if (r < 5) continue; break } until (0)", 5},
        ProgramCase{"r = 0; for (i = 0; i < 5; i += 1) { if (i == 3) continue; r += i }", 7},
        ProgramCase{"r = 0; for (i = 0; i < 10; i += 1) { if (i == 4) break; r += 1 }", 4},
        ProgramCase{"r = 0; while (1) { r += 1; if (r >= 5) break }", 5},
        ProgramCase{"r = 1; exit; r = 2", 1}, ProgramCase{"r = 0; { r = 1; { exit } } r = 3", 1},
        ProgramCase{"v = 1; switch (v) { case 1: r = 1; case 2: r = 2; break; case 3: r = 3 }", 2},
        ProgramCase{"r = 0; v = 5; switch (v) { default: r = 9; case 5: r += 1 }", 10},
        ProgramCase{"r = 0; switch ('a') { case 'A': r = 1; break; case 'a': r = 2 }", 2},
        ProgramCase{"r = 0; switch (1) { case '1': r = 1; break; default: r = 3 }", 3},
        ProgramCase{"r = 7; switch (4) { case 1: r = 1 }", 7},
        ProgramCase{"r = 0; for (i = 0; i < 3; i += 1) { switch (i) { case 1: continue } r += 1 }",
                    2},
        ProgramCase{"r = 0; for (i = 0; i < 3; i += 1) { switch (i) { case 1: break } r += 1 }", 3},
        ProgramCase{"a[1, 2] = 7; r = a[1, 2] + a[1, 1] + a", 7},
        ProgramCase{"xs[5] = 1; r = xs + xs[4] + xs[5]", 1},
        ProgramCase{"m[2, 3] = 4; r = m[2, 3] + m[2, 0]", 4},
        ProgramCase{"r = 3; r += 2; r -= 1; r *= 6; r /= 4", 6},
        ProgramCase{"r = 6; r |= 1; r &= 5; r ^= 1", 4}, ProgramCase{"var v; v = 3; r = v", 3},
        ProgramCase{"global.g = 5; r = global.g + 1", 6},
        ProgramCase{"t_echo(4); r = t_echo(1, 2) + t_echo()", 1},
        ProgramCase{"r = 0; if (r == 0) if (r == 1) r = 5 else r = 6", 6}));

// Binary and unary operators on run-time values (no folding).
struct OperatorCase {
  // Only the right-hand side; the test puts the assignments of a, b and z in front.
  const char* expression;
  double value;
};

class ExecOperator : public ExecTest, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(ExecOperator, Computes) {
  const OperatorCase& c = GetParam();
  // The operands go through variables so that the compiler has no constants to fold and the
  // operators really run. The expected values in the table all rest on a = 7, b = 2 and z = 0.
  Outcome outcome = Run(std::string("a = 7; b = 2; z = 0; r = ") + c.expression);
  ASSERT_TRUE(outcome.ok) << c.expression << "\n" << outcome.error;
  EXPECT_EQ(Get("r").real, c.value) << c.expression;
}

// Inside an expression a single = compares, so "a = 7" gives 1 and stores nothing in a. The word
// and double-sign forms work on truth values: "a ^^ b" is 0 because both sides are true, while the
// bitwise "a ^ b" is 7 ^ 2 = 5. div drops the fraction, so 7 div 2 is 3. In the last row mod binds
// tighter than minus: 9 * 2 - 3 = 15.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExecOperator,
    ::testing::Values(
        OperatorCase{"a + b", 9}, OperatorCase{"a - b", 5}, OperatorCase{"a * b", 14},
        OperatorCase{"a / b", 3.5}, OperatorCase{"a div b", 3}, OperatorCase{"a mod b", 1},
        OperatorCase{"a < b", 0}, OperatorCase{"a <= 7", 1}, OperatorCase{"a == 7", 1},
        OperatorCase{"a = 7", 1}, OperatorCase{"a != b", 1}, OperatorCase{"a >= b", 1},
        OperatorCase{"a > b", 1}, OperatorCase{"a && b", 1}, OperatorCase{"z || z", 0},
        OperatorCase{"a ^^ b", 0}, OperatorCase{"a and z", 0}, OperatorCase{"a or z", 1},
        OperatorCase{"a xor z", 1}, OperatorCase{"a | b", 7}, OperatorCase{"a & b", 2},
        OperatorCase{"a ^ b", 5}, OperatorCase{"a << b", 28}, OperatorCase{"a >> 1", 3},
        OperatorCase{"-a", -7}, OperatorCase{"!a", 0}, OperatorCase{"not z", 1},
        OperatorCase{"~a", -8}, OperatorCase{"+a", 7}, OperatorCase{"(a + b) * b - a mod 4", 15}));

TEST_F(ExecTest, StringsConcatenateAndCompareAtRunTime) {
  // 'ab' sorts before 'b', so the comparison gives the real 1, not a string. Reading xs without an
  // index returns the string in cell 0.
  Outcome outcome = Run("s = 'ab'; t = 'b'; r = s + t; q = s < t; xs[0] = 'a'; yy = xs");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(Get("r").string, "abb");
  EXPECT_EQ(Get("q").real, 1);
  EXPECT_EQ(Get("yy").string, "a");
}

TEST_F(ExecTest, RightOperandIsEvaluatedEvenWhenLeftDecides) {
  // a = 1 already settles the or, yet the call on its right must still run. Its effect is one more
  // instance: self and other make two, so the count becomes 3. Short-circuit evaluation would
  // leave it at 2.
  Outcome outcome = Run("a = 1; r = a || t_spawn(0)");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(room_.InstanceCount(), 3);
}

TEST_F(ExecTest, ScopesKeepLocalsOutOfTheInstance) {
  // Each assignment goes to a different place: v to the locals, g to the globals, o to the other
  // instance and s to self. The value 3 in v reaches o as 4, which shows that the local can still
  // be read while other is the target.
  Outcome outcome = Run("var v; v = 3; global.g = v; other.o = v + 1; self.s = 2");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // Get answers a name the instance does not hold with this marker string, so v was never stored
  // in self.
  EXPECT_EQ(Get("v").string, "<missing>");
  EXPECT_EQ(Global("g"), 3);
  EXPECT_EQ(Get("o", other_).real, 4);
  EXPECT_EQ(Get("s").real, 2);
  // The next run starts without the locals of the previous one.
  outcome = Run("var v; r = v");
  // var declares the name without giving it a value, so reading v before an assignment fails even
  // within the same run.
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(MessageOf(outcome.error), "Unknown variable v");
}

// The slot is what a caller of a script gets back when the script has no return, so which
// statements write to it is visible to programs.
TEST_F(ExecTest, ResultSlotHoldsLastAssignmentCallOrReturn) {
  EXPECT_EQ(Run("a = 5").result.real, 5);
  EXPECT_EQ(Run("a = 5; t_echo(8)").result.real, 8);
  // return ends the run, so the later assignment cannot replace 3 with 9.
  EXPECT_EQ(Run("return 3; a = 9").result.real, 3);
  // Conditions, counts and for's own statements leave the slot alone.
  EXPECT_EQ(Run("a = 2; for (i = 0; i < 3; i += 1) {} if (a) {} repeat (a) {}").result.real, 2);
}

TEST_F(ExecTest, ExpressionsAndConstantExpressions) {
  // The second argument selects an expression instead of a program. It is compiled with another
  // entry rule and its value comes back through result.
  CCode sum("a + 1", true);
  ASSERT_TRUE(sum.Compile());
  // The expression only reads a, so the variable has to be in self's table before the code runs: 4
  // + 1 gives 5.
  self_->variables.SetValue(UserVariableId("a"), 0, RValue::Real(4));
  RValue result;
  ASSERT_TRUE(ExecuteCode(self_, other_, &sum, result));
  EXPECT_EQ(result.real, 5);
  // A folded expression is answered without any instance.
  CCode folded("3 * 4 + 1", true);
  ASSERT_TRUE(folded.Compile());
  // Null instances are accepted here only because the tree is a single constant, 12 + 1 = 13. Code
  // that has to be run is refused without both instances, as the next test shows.
  ASSERT_TRUE(ExecuteCode(nullptr, nullptr, &folded, result));
  EXPECT_EQ(result.real, 13);
}

// Covers the checks made before any statement runs: the code must be compiled, and both self and
// other must be given.
TEST_F(ExecTest, RefusesUncompiledCodeAndMissingInstances) {
  CCode raw("a = 1", false);
  RValue result;
  EXPECT_FALSE(ExecuteCode(self_, other_, &raw, result));
  EXPECT_EQ(MessageOf(CodeErrorText()), "Internal Error: Executing non-compiled code.");
  CCode code("a = 1", false);
  ASSERT_TRUE(code.Compile());
  EXPECT_FALSE(ExecuteCode(self_, nullptr, &code, result));
  EXPECT_EQ(MessageOf(CodeErrorText()), "Internal Error: Executing code for nil instance.");
  // This form also puts the string "ERROR" into result, so a caller that ignores the return value
  // still gets a recognisable value.
  EXPECT_FALSE(ExecuteCodeOrError(nullptr, other_, &code, result));
  EXPECT_EQ(result.string, "ERROR");
  // The last call leaves its error in the collector, which is shared, so it is emptied before
  // another test looks at it.
  ClearCodeError();
}

struct ErrorCase {
  const char* text;
  const char* message;
};

class ExecError : public ExecTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ExecError, Records) {
  const ErrorCase& c = GetParam();
  Outcome outcome = Run(c.text);
  // This has to stop the test, since after a successful run there is no message to compare.
  ASSERT_FALSE(outcome.ok) << c.text;
  EXPECT_EQ(MessageOf(outcome.error), c.message) << c.text;
}

// An index must lie in 0 to 31999, and each of two indices is checked. The range test has to come
// before the value is narrowed to 32 bits: 4294967301 is 2^32 + 5 and would otherwise pass as cell
// 5. A failed read with an index has a longer message than one without, because the same failure
// covers a missing variable and a cell past the end. Conditions that are strings fail with
// different texts in if and for than in while and do.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExecError,
    ::testing::Values(ErrorCase{"r = q", "Unknown variable q"},
                      ErrorCase{"r = q[3]", "Unknown variable q or array index out of bounds"},
                      ErrorCase{"xs[5] = 1; r = xs[6]",
                                "Unknown variable xs or array index out of bounds"},
                      ErrorCase{"r = global.nothing", "Unknown variable nothing"},
                      ErrorCase{"q += 1", "Unknown variable q"},
                      ErrorCase{"i = -1; a[i] = 0", "Negative array index"},
                      ErrorCase{"i = 32000; a[i] = 0", "Array index >= 32000"},
                      ErrorCase{"i = 1000000000000; a[i] = 0", "Array index >= 32000"},
                      ErrorCase{"i = 4294967301; a[i] = 0", "Array index >= 32000"},
                      ErrorCase{"i = 1; j = -3; a[i, j] = 0", "Negative array index"},
                      ErrorCase{"i = 'x'; a[i] = 0", "Wrong type of array index"},
                      ErrorCase{"s = 'x'; s.a = 1", "Wrong type of variable index"},
                      ErrorCase{"id = 3", "Cannot assign to the variable"},
                      ErrorCase{"noone.a = 3", "Cannot assign to the variable"},
                      ErrorCase{"s = 'a'; if (s) r = 1", "Expression expected"},
                      ErrorCase{"s = 'a'; while (s) {}", "Boolean expression expected"},
                      ErrorCase{"s = 'a'; do {} until (s)", "Boolean expression expected"},
                      ErrorCase{"s = 'a'; for (i = 0; s; i += 1) {}", "Expression expected"},
                      ErrorCase{"s = 'a'; repeat (s) {}", "Repeat count must be a number"},
                      ErrorCase{"s = 'a'; with (s) {}", "Object id expected"},
                      ErrorCase{"with (global) {}", "Cannot use global in with statement."},
                      ErrorCase{"with (local) {}", "Cannot use local in with statement."},
                      ErrorCase{"a = 1; a += 'x'", "Wrong type of arguments to +."},
                      ErrorCase{"s = 'a'; r = s - 1", "Wrong type of arguments to -."},
                      ErrorCase{"r = 1; if (r) ;", "Statement expected."},
                      ErrorCase{"s = 'a'; switch (s) { case q: r = 1 }", "Unknown variable q"}));

TEST_F(ExecTest, TwoIndicesAddressRowAndCell) {
  ASSERT_TRUE(Run("a[1, 2] = 7").ok);
  RValue value;
  // Two indices are stored as one number, row * 32000 + cell, so a[1, 2] is 1 * 32000 + 2 = 32002.
  // The limit of 32000 for each index keeps the rows from overlapping.
  ASSERT_TRUE(self_->variables.GetValue(UserVariableId("a"), 32002, value));
  EXPECT_EQ(value.real, 7);
}

TEST_F(ExecTest, FailedStatementStopsTheRunAndKeepsWhatWasStored) {
  // Nothing is rolled back: a keeps the 1 stored before the failing read, and a = 2 is never
  // reached.
  Outcome outcome = Run("a = 1; r = q; a = 2");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(Get("a").real, 1);
}

TEST_F(ExecTest, CompoundFailureStoresNothing) {
  // The subtraction fails on the string before anything is written, so a still holds 'x'. Storing
  // must come after the computation has succeeded.
  Outcome outcome = Run("a = 'x'; a -= 1");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(Get("a").string, "x");
}

TEST_F(ExecTest, ErrorNamesLineAndPosition) {
  Outcome outcome = Run("a = 1;\r\nr = q");
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error,
            "Error in code at line 2:\r   \nr = q\r\rat position 6: Unknown variable q");
}

TEST_F(ExecTest, UninitializedAsZeroReadsMissingVariablesAsZero) {
  GameSettings.TreatUninitializedAsZero = true;
  // The three missing reads, plain, indexed and global, each give 0, so r is 1. A compound
  // assignment also starts from 0, which makes p 2. Without the setting the first read would stop
  // the run.
  Outcome outcome = Run("r = q + q[5] + global.w + 1; p += 2");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(Get("r").real, 1);
  EXPECT_EQ(Get("p").real, 2);
}

TEST_F(ExecTest, EachRunRecordsItsOwnFirstError) {
  // The names differ from run to run, so a message left over from an earlier run would show up as
  // the wrong name.
  EXPECT_EQ(MessageOf(Run("r = q1").error), "Unknown variable q1");
  EXPECT_EQ(MessageOf(Run("r = q2").error), "Unknown variable q2");
  // The reporting form leaves the collector clear for the next error.
  platform::ScriptedMessageSink sink;
  // The reporting call shows its error to the user, so a sink takes the message while this scope
  // lives.
  platform::ScopedServices scope({.messages = &sink});
  CCode code("r = q3", false);
  ASSERT_TRUE(code.Compile());
  RValue result;
  EXPECT_FALSE(ExecuteCodeReporting(self_, other_, &code, result));
  EXPECT_FALSE(CodeErrorFlag());
  EXPECT_EQ(MessageOf(Run("r = q4").error), "Unknown variable q4");
}

}  // namespace
}  // namespace exec_statement_test
}  // namespace exec_test
