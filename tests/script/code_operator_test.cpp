// The operators on values, as the interpreter and folding both use them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/Code_Operator.h"

namespace {

// Tests the operators on values through tables of operands and expected results, then through
// cases a table cannot hold. BinaryOperation and UnaryOperation return whether they succeeded and
// write the result over their first operand. On failure they leave that operand alone and record a
// message in the shared error text, which keeps only the first error, so tests that read a message
// clear it beforehand. The last test compares two ways of taking a whole quotient, on chosen pairs
// and on many random ones.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

RValue R(double v) { return RValue::Real(v); }
RValue S(const char* s) { return RValue::String(RString(s)); }

struct BinaryCase {
  int32_t op;
  RValue left;
  RValue right;
  RValue result;
};

// Quotes strings so that '1' and 1 look different in a failure message. Reals print with six
// decimals, so two that differ only further down look the same.
std::string Show(const RValue& v) {
  return v.kind == RValue::kString ? "'" + v.string.str() + "'" : std::to_string(v.real);
}

class BinaryTable : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryTable, Result) {
  const BinaryCase& c = GetParam();
  CCode code("x", true);
  ClearCodeError();
  // The operation overwrites its left operand, so it works on a copy and the failure message can
  // still show the original.
  RValue left = c.left;
  ASSERT_TRUE(BinaryOperation(&code, 1, c.op, left, c.right)) << CodeErrorText();
  ASSERT_EQ(left.kind, c.result.kind) << c.op;
  if (left.kind == RValue::kString) {
    EXPECT_EQ(left.string, c.result.string) << c.op;
  } else {
    // Reals are compared exactly, with no tolerance. A row that expects NaN could therefore never
    // pass, as NaN does not equal itself.
    EXPECT_EQ(left.real, c.result.real) << c.op << " " << Show(c.left) << " " << Show(c.right);
  }
}

// Some rows worked through: 7 div -2 cuts -3.5 to -3, so 7 mod -2 is 7 - (-3 * -2) = 1. As an
// unsigned 64-bit number -8 is 2^64 - 8, and shifting it right by 60 leaves 15. A shift count of
// 259 has the low byte 3, so 1 becomes 8. Counts of -32, -30 and -1 have the low bytes 224, 226
// and 255 and act as 0, 2 and 31, while 64 and 127 push every bit out. The assignment operator
// compares for equality when used on values.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryTable,
    ::testing::Values(
        // truth is at least 0.5
        BinaryCase{op::kAnd, R(0.5), R(0.5), R(1)}, BinaryCase{op::kOr, R(0.49), R(0), R(0)},
        BinaryCase{op::kXor, R(1), R(0.5), R(0)}, BinaryCase{op::kXor, R(1), R(0.4), R(1)},
        BinaryCase{op::kOr, R(0), R(0.5), R(1)},
        // div and mod by the truncated quotient
        BinaryCase{op::kDiv, R(7), R(-2), R(-3)}, BinaryCase{op::kMod, R(7), R(-2), R(1)},
        BinaryCase{op::kMod, R(-7), R(2), R(-1)}, BinaryCase{op::kMod, R(5.5), R(2), R(1.5)},
        BinaryCase{op::kDiv, R(-7.5), R(2), R(-3)},
        BinaryCase{op::kDiv, R(1e300), R(1e-10), R(kInf)},  // beyond int32: trunc in double
        BinaryCase{op::kMod, R(1e10), R(3), R(1)}, BinaryCase{op::kDivide, R(1), R(4), R(0.25)},
        BinaryCase{op::kMinus, R(1), R(3), R(-2)}, BinaryCase{op::kTimes, R(1.5), R(4), R(6)},
        BinaryCase{op::kPlus, R(0.1), R(0.2), R(0.1 + 0.2)},
        // integer readings round ties to even
        BinaryCase{op::kBitOr, R(2.5), R(0), R(2)}, BinaryCase{op::kBitOr, R(3.5), R(0), R(4)},
        BinaryCase{op::kBitAnd, R(6), R(3), R(2)}, BinaryCase{op::kBitXor, R(6), R(3), R(5)},
        BinaryCase{op::kBitOr, R(kNaN), R(1), R(1)},                      // NaN reads as 0
        BinaryCase{op::kBitOr, R(kInf), R(0), R(9223372036854775807.0)},  // saturates
        BinaryCase{op::kBitOr, R(-1e30), R(0), R(-9223372036854775808.0)},
        // shifts: unsigned right shift, counts from the low byte
        BinaryCase{op::kShiftRight, R(-8), R(60), R(15)},
        BinaryCase{op::kShiftLeft, R(1), R(64), R(0)},
        BinaryCase{op::kShiftLeft, R(1), R(63), R(-9223372036854775808.0)},
        BinaryCase{op::kShiftLeft, R(1), R(127), R(0)},
        BinaryCase{op::kShiftLeft, R(1), R(256 + 3), R(8)},
        BinaryCase{op::kShiftLeft, R(1), R(-1), R(2147483648.0)},  // -1 shifts by 31
        BinaryCase{op::kShiftLeft, R(1), R(-32), R(1)},
        BinaryCase{op::kShiftLeft, R(1), R(-30), R(4)},
        BinaryCase{op::kShiftRight, R(-8), R(0), R(-8)},
        BinaryCase{op::kShiftLeft, R(3), R(kNaN), R(3)},
        // comparisons: exact for reals, ordinal for strings
        BinaryCase{op::kEqual, R(0.1 + 0.2), R(0.3), R(0)},
        BinaryCase{op::kAssign, R(2), R(2), R(1)}, BinaryCase{op::kEqual, R(kInf), R(kInf), R(1)},
        BinaryCase{op::kNotEqual, R(kInf), R(kInf), R(0)},
        BinaryCase{op::kLessEqual, R(-kInf), R(-kInf), R(1)},
        BinaryCase{op::kEqual, R(kNaN), R(kNaN), R(0)},
        BinaryCase{op::kNotEqual, R(kNaN), R(1), R(1)}, BinaryCase{op::kLess, R(kNaN), R(1), R(0)},
        BinaryCase{op::kGreater, R(1e308), R(-1e308), R(1)},
        BinaryCase{op::kLess, S("a"), S("b"), R(1)}, BinaryCase{op::kLess, S("ab"), S("abc"), R(1)},
        BinaryCase{op::kGreater, S("a"), S("B"), R(1)},     // case-sensitive by byte
        BinaryCase{op::kGreater, S("\xE9"), S("z"), R(1)},  // bytes are unsigned
        BinaryCase{op::kEqual, S(""), S(""), R(1)},
        BinaryCase{op::kGreaterEqual, S("b"), S("b"), R(1)},
        BinaryCase{op::kNotEqual, S("a"), S("A"), R(1)},
        // strings
        BinaryCase{op::kPlus, S("ab"), S("cd"), S("abcd")},
        BinaryCase{op::kPlus, S(""), S("cd"), S("cd")},
        BinaryCase{op::kTimes, R(3), S("ab"), S("ababab")},
        BinaryCase{op::kTimes, R(0), S("ab"), S("")}, BinaryCase{op::kTimes, R(-1), S("ab"), S("")},
        BinaryCase{op::kTimes, R(2.5), S("ab"), S("abab")},
        BinaryCase{op::kTimes, R(3.5), S("ab"), S("abababab")},
        BinaryCase{op::kTimes, R(kNaN), S("ab"), S("")},
        BinaryCase{op::kTimes, R(1e300), S(""), S("")}));

// An operation that must be refused, with the message text that follows the position.
struct FailCase {
  int32_t op;
  RValue left;
  RValue right;
  const char* message;
};

class BinaryFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(BinaryFailures, MessageAndLeftUnchanged) {
  const FailCase& c = GetParam();
  CCode code("x", true);
  ClearCodeError();
  // Kept apart from the case's own value, so the checks below can show that a refused operation
  // left its operand as it was.
  RValue left = c.left;
  EXPECT_FALSE(BinaryOperation(&code, 1, c.op, left, c.right));
  // The front part is fixed by the code object, an expression whose text is "x", and by the
  // position 1 passed in.
  EXPECT_EQ(CodeErrorText(), std::string("Error in expression:x\r position 1: ") + c.message);
  EXPECT_EQ(left.kind, c.left.kind);
  if (left.kind == RValue::kReal) {
    EXPECT_EQ(left.real, c.left.real);
  } else {
    EXPECT_EQ(left.string, c.left.string);
  }
}

// Types are checked before values: "a" / 0 and "a" mod 0 report the wrong type, not the zero.
// Negative zero counts as zero. Only a number on the left of a string repeats it, so "ab" * 3 is
// refused where 3 * "ab" works. The length is checked too: 1e9 copies of "abc" would need three
// billion bytes. Unlike the string operators, comparisons of a string with a number fail even for
// equality.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryFailures,
    ::testing::Values(FailCase{op::kDivide, R(1), R(0), "Division by 0."},
                      FailCase{op::kDiv, R(1), R(0), "Division by 0."},
                      FailCase{op::kMod, R(1), R(0), "Modulo by 0."},
                      FailCase{op::kDivide, R(1), R(-0.0), "Division by 0."},
                      FailCase{op::kEqual, S("1"), R(1), "Cannot compare arguments."},
                      FailCase{op::kLess, R(1), S("1"), "Cannot compare arguments."},
                      FailCase{op::kAssign, R(1), S("1"), "Cannot compare arguments."},
                      FailCase{op::kAnd, S("a"), R(1), "Wrong type of arguments for &&."},
                      FailCase{op::kOr, R(1), S("a"), "Wrong type of arguments for ||."},
                      FailCase{op::kXor, S("a"), S("a"), "Wrong type of arguments for ^^."},
                      FailCase{op::kPlus, S("a"), R(1), "Wrong type of arguments to +."},
                      FailCase{op::kPlus, R(1), S("a"), "Wrong type of arguments to +."},
                      FailCase{op::kMinus, S("a"), S("a"), "Wrong type of arguments to -."},
                      FailCase{op::kTimes, S("ab"), R(3), "Wrong type of arguments to *."},
                      FailCase{op::kTimes, S("ab"), S("c"), "Wrong type of arguments to *."},
                      FailCase{op::kDivide, S("a"), R(0), "Wrong type of arguments to /."},
                      FailCase{op::kDiv, R(1), S("a"), "Wrong type of arguments to div."},
                      FailCase{op::kMod, S("a"), R(0), "Wrong type of arguments to mod."},
                      FailCase{op::kBitOr, S("a"), R(1), "Wrong type of arguments for |."},
                      FailCase{op::kBitAnd, S("a"), R(1), "Wrong type of arguments for &."},
                      FailCase{op::kBitXor, S("a"), R(1), "Wrong type of arguments for ^."},
                      FailCase{op::kShiftLeft, S("a"), R(1), "Wrong type of arguments for <<."},
                      FailCase{op::kShiftRight, R(1), S("a"), "Wrong type of arguments for >>."},
                      FailCase{op::kNot, R(1), R(1), "Internal error: unknown binary operator."},
                      FailCase{op::kTimes, R(1e9), S("abc"), "String too long."},
                      FailCase{op::kTimes, R(1e300), S("a"), "String too long."},
                      FailCase{op::kTimes, R(kInf), S("a"), "String too long."}));

struct UnaryCase {
  int32_t op;
  double operand;
  double result;
};

class UnaryTable : public ::testing::TestWithParam<UnaryCase> {};

TEST_P(UnaryTable, Result) {
  RValue v = R(GetParam().operand);
  // No row here is meant to fail, so no code object is given for an error to point at.
  ASSERT_TRUE(UnaryOperation(nullptr, 1, GetParam().op, v));
  EXPECT_EQ(v.real, GetParam().result);
}

// Not uses the 0.5 limit, so 0.49 and -3 both count as false and give 1. The bitwise operator
// rounds first: 2.5 becomes 2, whose complement is -3, and NaN reads as 0, whose complement is -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnaryTable,
    ::testing::Values(UnaryCase{op::kNot, 0.5, 0}, UnaryCase{op::kNot, 0.49, 1},
                      UnaryCase{op::kNot, -3, 1}, UnaryCase{op::kPlus, -2, -2},
                      UnaryCase{op::kMinus, 2, -2}, UnaryCase{op::kBitNot, 0, -1},
                      UnaryCase{op::kBitNot, 2.5, -3}, UnaryCase{op::kBitNot, kNaN, -1}));

TEST(UnaryOperation, StringsAndUnknownOperators) {
  CCode code("-'a'", true);
  // The operand's type is checked before the operator is looked up, so even the unknown 999 gets
  // the type message for a string. The unknown operator message needs a real operand, as at the
  // end of this test.
  for (int32_t o : {op::kNot, op::kPlus, op::kMinus, op::kBitNot, 999}) {
    // Needed on each pass: only the first error is kept, so a later failure would otherwise go
    // unrecorded.
    ClearCodeError();
    RValue v = S("a");
    EXPECT_FALSE(UnaryOperation(&code, 2, o, v));
    EXPECT_EQ(CodeErrorText(),
              "Error in expression:-'a'\r position 2: Wrong type of arguments to unary operator.");
    EXPECT_EQ(v.string, "a");
  }
  ClearCodeError();
  RValue v = R(1);
  EXPECT_FALSE(UnaryOperation(&code, 1, 999, v));
  EXPECT_EQ(CodeErrorText(),
            "Error in expression:-'a'\r position 1: Internal error: unknown unary operator.");
}

// Three truth rules live side by side and part at exactly 0.5: IsTrue accepts it, IsTrueForIf
// wants more, and IsTrueRounded rounds it to the even 0. Swapping one for another changes what a
// program does at that value.
TEST(Operators, TruthRules) {
  EXPECT_TRUE(IsTrue(0.5));
  EXPECT_FALSE(IsTrue(0.49));
  EXPECT_FALSE(IsTrueForIf(0.5));
  EXPECT_TRUE(IsTrueForIf(0.51));
  EXPECT_FALSE(IsTrueRounded(0.5));  // rounds to 0
  EXPECT_TRUE(IsTrueRounded(0.6));
  // The tie goes to the even 2, which is not zero.
  EXPECT_TRUE(IsTrueRounded(1.5));
  EXPECT_FALSE(IsTrueRounded(std::numeric_limits<double>::quiet_NaN()));
  // Far beyond any integer type, yet it must still count as true.
  EXPECT_TRUE(IsTrueRounded(1e300));
}

// The arguments are the lexer's token kinds, such as 102 for +=. Plain assignment, 101, has no
// operator behind it and gives 0.
TEST(Operators, CompoundAssignmentMap) {
  EXPECT_EQ(CompoundAssignmentOperator(102), op::kPlus);
  EXPECT_EQ(CompoundAssignmentOperator(103), op::kMinus);
  EXPECT_EQ(CompoundAssignmentOperator(104), op::kTimes);
  EXPECT_EQ(CompoundAssignmentOperator(105), op::kDivide);
  EXPECT_EQ(CompoundAssignmentOperator(114), op::kBitOr);
  EXPECT_EQ(CompoundAssignmentOperator(115), op::kBitAnd);
  EXPECT_EQ(CompoundAssignmentOperator(116), op::kBitXor);
  EXPECT_EQ(CompoundAssignmentOperator(101), 0);
}

TEST(Operators, ConcatenationAppendsInPlaceWhenUnshared) {
  RValue s = S("a");
  // One byte plus a thousand appends of one byte makes 1001.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(BinaryOperation(nullptr, 1, op::kPlus, s, S("x")));
  EXPECT_EQ(s.string.size(), 1001u);
  RValue copy = s;  // shared now: the next append must leave the copy alone
  ASSERT_TRUE(BinaryOperation(nullptr, 1, op::kPlus, s, S("y")));
  EXPECT_EQ(copy.string.size(), 1001u);
  EXPECT_EQ(s.string.size(), 1002u);
  EXPECT_EQ(s.string.view().back(), 'y');
  // Left and right are the same object here, so the bytes to append must stay readable while the
  // string grows: 1002 becomes 2004.
  ASSERT_TRUE(BinaryOperation(nullptr, 1, op::kPlus, s, s));  // self append
  EXPECT_EQ(s.string.size(), 2004u);
}

// The quotient by a constant divisor takes its reciprocal; its whole part
// must be the division's, bit for bit, most of all where the quotient is a
// whole number or lies an ulp from one.
TEST(Operators, AQuotientByAKnownDivisorHasTheDivisionsWholePart) {
  // Comparing bit patterns tells -0.0 from 0.0, which == would not. Any NaN matches any other,
  // whatever its bits.
  auto same = [](double left, double right) {
    const double want = WholeQuotient(left, right);
    const double got = WholeQuotientByKnown(left, right);
    return (std::isnan(want) && std::isnan(got)) ||
           std::bit_cast<uint64_t>(want) == std::bit_cast<uint64_t>(got);
  };
  const double max = std::numeric_limits<double>::max();
  // The smallest subnormal, whose reciprocal overflows to infinity, so multiplying by the
  // reciprocal cannot give the quotient.
  const double tiny = std::numeric_limits<double>::denorm_min();
  // The last ten divide by powers of two, whose reciprocals are exact
  // unless the divisor is subnormal.
  // clang-format off
  const double pairs[][2] = {
      {300, 100}, {7, 7}, {-6, 3}, {0.3, 0.1}, {1, 0.1}, {-0.5, 2}, {0, 5}, {-0.0, 5},
      {1e300, 7}, {kInf, 3}, {3, kInf}, {kNaN, 3}, {3, kNaN}, {5, tiny}, {5, 1e-310},
      {max, max}, {max / 3, max}, {1e-300, max}, {1, 1e308}, {1e308, 1e308}, {-max, 1.5e308},
      {0x1p49 * 3, 3}, {0x1p52, 3}, {1e-320, 3}, {-7, 2}, {5, 0.5}, {5, 0x1p-1022},
      {max, 0x1p-1022}, {3e-308, 0x1p1023}, {3 * tiny, tiny}, {6 * tiny, 2 * tiny},
      {0x1p60 + 0x1p8, 256}, {kInf, 4}, {kNaN, 4}};
  // clang-format on
  for (const auto& pair : pairs) EXPECT_TRUE(same(pair[0], pair[1])) << pair[0] << " / " << pair[1];

  // The fixed seed makes every run of the same build draw the same pairs, so a failure can be
  // repeated.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  // Binary exponents for operands drawn from -1 to 1, so their quotients run from tiny fractions
  // to numbers far beyond 32 bits.
  std::uniform_int_distribution<int> scale(-60, 70);
  std::uniform_int_distribution<int> whole(-100000, 100000);
  std::uniform_int_distribution<int> ulps(-4, 4);
  const double divisors[] = {2, 3, 7, 10, 100, 360, 1000, 7919, 0.1, 0.3, 1e-3, -4, 1.0 / 3};
  for (int i = 0; i < 400000; ++i) {
    // Even rounds walk through the list and odd rounds draw a random divisor. Halving i makes the
    // even rounds step through the entries one by one: 0, 2, 4 pick the entries 0, 1, 2.
    const double right = i % 2 == 0 ? divisors[size_t(i / 2) % std::size(divisors)]
                                    : std::ldexp(unit(rng), scale(rng));
    // A random draw can be exactly zero, and this comparison is about nonzero divisors.
    if (right == 0) continue;
    double left = 0;
    // One round in three takes an unrelated left operand. The other two aim at whole quotients,
    // where one wrong rounding would move the whole part by 1.
    if (i % 3 == 0) {
      left = std::ldexp(unit(rng), scale(rng));
    } else {
      // A whole multiple of the divisor, moved by a few ulps.
      left = whole(rng) * right;
      // Moves left by |u| representable values, upwards for positive u and downwards for negative.
      // With u = -3 the loop passes -3, -2 and -1, three steps down, then stops at 0.
      for (int u = ulps(rng); u != 0; u += u > 0 ? -1 : 1)
        left = std::nextafter(left, u > 0 ? kInf : -kInf);
    }
    // Hexadecimal output shows every bit of the operands, so a failing pair can be copied exactly
    // into the list above.
    ASSERT_TRUE(same(left, right)) << std::hexfloat << left << " / " << right;
  }
}

}  // namespace
