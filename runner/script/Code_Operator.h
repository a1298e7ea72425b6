// The operators of the script language on values. Compile-time folding and
// the interpreter both call these, so constant and run-time expressions give
// identical results and identical messages.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "script/Code_Main.h"

// Operator token codes (shared with the lexer's token kinds).
namespace op {
inline constexpr int32_t kAssign = 101;  // "=" inside an expression compares
inline constexpr int32_t kAnd = 201;
inline constexpr int32_t kOr = 202;
inline constexpr int32_t kNot = 203;
inline constexpr int32_t kLess = 204;
inline constexpr int32_t kLessEqual = 205;
inline constexpr int32_t kEqual = 206;
inline constexpr int32_t kNotEqual = 207;
inline constexpr int32_t kGreaterEqual = 208;
inline constexpr int32_t kGreater = 209;
inline constexpr int32_t kPlus = 210;
inline constexpr int32_t kMinus = 211;
inline constexpr int32_t kTimes = 212;
inline constexpr int32_t kDivide = 213;
inline constexpr int32_t kDiv = 214;
inline constexpr int32_t kMod = 215;
inline constexpr int32_t kXor = 216;
inline constexpr int32_t kBitOr = 217;
inline constexpr int32_t kBitAnd = 218;
inline constexpr int32_t kBitXor = 219;
inline constexpr int32_t kBitNot = 220;
inline constexpr int32_t kShiftLeft = 221;
inline constexpr int32_t kShiftRight = 222;
}  // namespace op

// The whole part of a quotient as div and mod take it: truncated toward
// zero, a zero without sign (-1 div 2 is 0, not -0), as through a 32-bit
// integer inside its range and defined beyond it. Where the quotient fits a
// 64-bit integer it goes through one, exactly and cheaper than std::trunc.
inline double WholeOf(double q) {
  if (std::fabs(q) < 9223372036854775808.0) return static_cast<double>(static_cast<int64_t>(q));
  return std::trunc(q) + 0.0;
}
inline double WholeQuotient(double left, double right) { return WholeOf(left / right); }

// WholeQuotient for a divisor known before the dividend, as a constant is:
// its reciprocal is worked out while the dividend still is, which then
// takes a multiplication where it took a division. That product lies within
// 1.5 * 2^-52 of the quotient, relatively, as does the rounded quotient
// itself, so where no whole number lies within 2^-50 of it both have the
// same whole part; elsewhere (and for NaN, the infinities, quotients beyond
// 2^49, and divisors whose reciprocal is not a normal real, so not within
// 2^-53 of exact) the division decides.
inline double WholeQuotientByKnown(double left, double right) {
  const double inverse = 1.0 / right;
  const double product = left * inverse;
  // The reciprocal of a power of two (or of an infinity or a zero) is exact,
  // and the product is then the rounded quotient itself.
  if ((std::bit_cast<uint64_t>(right) & 0xFFFFFFFFFFFFFu) == 0) return WholeOf(product);
  const double size = std::fabs(product);
  if (size < 562949953421312.0 && std::fabs(inverse) >= 0x1p-1022) {  // 2^49
    const double whole = static_cast<double>(static_cast<int64_t>(product));
    const double fraction = std::fabs(product - whole);
    const double margin = size * 0x1p-50;
    if (fraction > margin && 1 - fraction > margin) [[likely]]
      return whole;
  }
  return WholeQuotient(left, right);
}

// Truth of a real for operators, loops and built-ins: at least 0.5.
inline bool IsTrue(double value) { return value >= 0.5; }
// The stricter truth of the if statement: greater than 0.5.
inline bool IsTrueForIf(double value) { return value > 0.5; }

// Replaces `value` by the result. On failure records one message at
// `position` through the error collector, leaves the value and gives false.
bool UnaryOperation(const CCode* code, int32_t position, int32_t operator_token, RValue& value);
// Replaces `left` by the result; `right` is only read. Failure as above.
bool BinaryOperation(const CCode* code, int32_t position, int32_t operator_token, RValue& left,
                     const RValue& right);
// The binary operator a compound assignment applies ("+=" gives "+"), or 0.
inline int32_t CompoundAssignmentOperator(int32_t assignment_token) {
  switch (assignment_token) {
    case 102:
      return op::kPlus;
    case 103:
      return op::kMinus;
    case 104:
      return op::kTimes;
    case 105:
      return op::kDivide;
    case 114:
      return op::kBitOr;
    case 115:
      return op::kBitAnd;
    case 116:
      return op::kBitXor;
    default:
      return 0;
  }
}
// The truth of a boolean built-in variable written by a script: the value
// rounded to nearest (ties to even) is 1 or more, so 0.5 is false, 0.6 true.
bool IsTrueRounded(double value);
