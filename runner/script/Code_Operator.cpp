// The operators of the script language.
#include "script/Code_Operator.h"

#include <cmath>

#include "base/Support_Number.h"
#include "script/Code_Error.h"

namespace {

// The integer reading for bit operations: nearest 64-bit integer, ties to
// even; NaN gives 0 and out-of-range values saturate.
int64_t IntegerReading(double value) { return number::RoundToInt64(value); }

double Truth(bool b) { return b ? 1.0 : 0.0; }

// Gives false so that an operator can record its error and leave in one return statement.
bool Fail(const CCode* code, int32_t position, const char* message) {
  RecordCodeError(code, position, message);
  return false;
}

// Shift count: the low 8 bits of the integer reading as a signed byte.
// 0..63 shift, 64..127 shift everything out, negatives shift modulo 32.
int ShiftCount(double value, bool& all_out) {
  // Just the low byte counts: 256 becomes 0 and shifts nothing, while 200 is 0xC8, read as -56.
  auto byte = static_cast<int8_t>(
      static_cast<uint8_t>(static_cast<uint64_t>(IntegerReading(value)) & 0xFF));
  all_out = byte >= 64;
  // Masking keeps the low five bits of the negative byte: -1 shifts by 31, and -56 by 8.
  if (byte < 0) return byte & 31;
  return all_out ? 0 : byte;
}

// Puts 1 or 0 in left in place of the operand. Operands of different kinds fail for every
// operator, equality included, and leave left as it was.
bool Compare(const CCode* code, int32_t position, int32_t op, RValue& left, const RValue& right) {
  if (left.kind != right.kind) return Fail(code, position, "Cannot compare arguments.");
  bool result;
  if (left.kind == RValue::kReal) {
    // Direct IEEE comparisons: equal to comparing the difference with 0 for
    // finite values, and right for infinities (inf == inf).
    double a = left.real, b = right.real;
    switch (op) {
      case op::kLess:
        result = a < b;
        break;
      case op::kLessEqual:
        result = a <= b;
        break;
      case op::kGreaterEqual:
        result = a >= b;
        break;
      case op::kGreater:
        result = a > b;
        break;
      case op::kNotEqual:
        // A NaN operand makes this case true and all the others false, even when both sides are
        // NaN.
        result = !(a == b);
        break;
      // Takes both op::kEqual and op::kAssign, so a single = inside an expression compares.
      default:
        result = a == b;
        break;
    }
  } else {
    // Two string arguments select the ordinal comparison of RString, found through its argument
    // type, not this function. Its sign alone matters, as memcmp may return any nonzero value.
    int c = Compare(left.string, right.string);
    switch (op) {
      case op::kLess:
        result = c < 0;
        break;
      case op::kLessEqual:
        result = c <= 0;
        break;
      case op::kGreaterEqual:
        result = c >= 0;
        break;
      case op::kGreater:
        result = c > 0;
        break;
      case op::kNotEqual:
        result = c != 0;
        break;
      default:
        result = c == 0;
        break;
    }
  }
  // Changes the kind once both operands have been read. The old text stays in left.string without
  // meaning, and still holds its buffer.
  left.SetReal(Truth(result));
  return true;
}

// Replaces the real in left by that many copies of right's text. The count is rounded first, ties
// to even, so 2.5 times "ab" gives "abab"; zero, negative and NaN counts give the empty string.
bool Repeat(const CCode* code, int32_t position, RValue& left, const RValue& right) {
  int64_t count = IntegerReading(left.real);
  size_t unit = right.string.size();
  if (count <= 0 || unit == 0) {
    left.SetString(RString());
    return true;
  }
  // Dividing the limit avoids a product that could overflow, and unit is nonzero by now. For a
  // unit of 2 the largest count let through is 1073741823, which makes 2147483646 bytes.
  if (static_cast<uint64_t>(count) > RString::kMaxLength / unit) {
    return Fail(code, position, "String too long.");
  }
  size_t length = static_cast<size_t>(count) * unit;
  char* out;
  RString result = RString::Uninitialized(length, &out);
  for (int64_t i = 0; i < count; ++i, out += unit) std::memcpy(out, right.string.data(), unit);
  left.SetString(std::move(result));
  return true;
}

bool Concatenate(const CCode* code, int32_t position, RValue& left, const RValue& right) {
  if (right.string.empty()) return true;
  // Subtracting from the limit cannot wrap, since no string is longer than kMaxLength.
  if (left.string.size() > RString::kMaxLength - right.string.size()) {
    return Fail(code, position, "String too long.");
  }
  // With nothing on the left, the result shares right's buffer and no text is copied.
  if (left.string.empty()) {
    left.string = right.string;
  } else {
    left.string.Append(right.string.view());
  }
  return true;
}

}  // namespace

// Rounds before testing, so 0.7 is true, while zero and all negative values are false.
bool IsTrueRounded(double value) { return number::RoundToInt32(value) >= 1; }

// Works in place on a real; a string fails before the operator is looked at.
bool UnaryOperation(const CCode* code, int32_t position, int32_t operator_token, RValue& value) {
  if (value.kind != RValue::kReal) {
    return Fail(code, position, "Wrong type of arguments to unary operator.");
  }
  switch (operator_token) {
    case op::kNot:
      // Anything below 0.5 counts as false, negatives included, so !0.4 and !(-3) give 1. NaN
      // fails the test and gives 0.
      value.real = Truth(value.real < 0.5);
      return true;
    case op::kPlus:
      return true;
    case op::kMinus:
      value.real = -value.real;
      return true;
    case op::kBitNot:
      // Flips all 64 bits of the rounded value: 5 gives -6, and NaN, read as 0, gives -1. Results
      // needing more than 53 significant bits are rounded on the way back to a real.
      value.real = static_cast<double>(~IntegerReading(value.real));
      return true;
    default:
      return Fail(code, position, "Internal error: unknown unary operator.");
  }
}

// Leaves the result in left and never changes right. Each failure is found before left is written,
// so a false return leaves both operands intact. Both sides arrive as values, so && and || cannot
// skip the right one here.
bool BinaryOperation(const CCode* code, int32_t position, int32_t operator_token, RValue& left,
                     const RValue& right) {
  const bool reals = left.kind == RValue::kReal && right.kind == RValue::kReal;
  switch (operator_token) {
    case op::kAssign:
    case op::kEqual:
    case op::kNotEqual:
    case op::kLess:
    case op::kLessEqual:
    case op::kGreaterEqual:
    case op::kGreater:
      return Compare(code, position, operator_token, left, right);
    case op::kAnd:
      if (!reals) return Fail(code, position, "Wrong type of arguments for &&.");
      left.real = Truth(left.real >= 0.5 && right.real >= 0.5);
      return true;
    case op::kOr:
      if (!reals) return Fail(code, position, "Wrong type of arguments for ||.");
      left.real = Truth(left.real >= 0.5 || right.real >= 0.5);
      return true;
    case op::kXor:
      if (!reals) return Fail(code, position, "Wrong type of arguments for ^^.");
      // Compares the truth of the two sides, not their values: 0.5 and 2 are both true and give 0.
      left.real = Truth((left.real >= 0.5) != (right.real >= 0.5));
      return true;
    case op::kPlus:
      if (reals) {
        left.real = left.real + right.real;
        return true;
      }
      // Two strings are joined; a string and a real fail, as no operand is converted.
      if (left.kind == RValue::kString && right.kind == RValue::kString) {
        return Concatenate(code, position, left, right);
      }
      return Fail(code, position, "Wrong type of arguments to +.");
    case op::kMinus:
      if (!reals) return Fail(code, position, "Wrong type of arguments to -.");
      left.real = left.real - right.real;
      return true;
    case op::kTimes:
      if (reals) {
        left.real = left.real * right.real;
        return true;
      }
      // The order matters: 3 * "ab" gives "ababab", but "ab" * 3 falls through to the error.
      if (left.kind == RValue::kReal && right.kind == RValue::kString) {
        return Repeat(code, position, left, right);
      }
      return Fail(code, position, "Wrong type of arguments to *.");
    case op::kDivide:
      if (!reals) return Fail(code, position, "Wrong type of arguments to /.");
      // Only an exact zero of either sign is refused; a tiny divisor passes and the quotient may
      // become infinite.
      if (right.real == 0) return Fail(code, position, "Division by 0.");
      left.real = left.real / right.real;
      return true;
    case op::kDiv:
      if (!reals) return Fail(code, position, "Wrong type of arguments to div.");
      if (right.real == 0) return Fail(code, position, "Division by 0.");
      left.real = WholeQuotient(left.real, right.real);
      return true;
    case op::kMod: {
      if (!reals) return Fail(code, position, "Wrong type of arguments to mod.");
      if (right.real == 0) return Fail(code, position, "Modulo by 0.");
      // Uses the same quotient as div, so the two results fit together: where the quotient of 7
      // and 3 is 2, the product is 6 and the remainder 1.
      double quotient = WholeQuotient(left.real, right.real);
      double product = quotient * right.real;
      left.real = left.real - product;
      return true;
    }
    case op::kBitOr:
      if (!reals) return Fail(code, position, "Wrong type of arguments for |.");
      left.real = static_cast<double>(IntegerReading(left.real) | IntegerReading(right.real));
      return true;
    case op::kBitAnd:
      if (!reals) return Fail(code, position, "Wrong type of arguments for &.");
      left.real = static_cast<double>(IntegerReading(left.real) & IntegerReading(right.real));
      return true;
    case op::kBitXor:
      if (!reals) return Fail(code, position, "Wrong type of arguments for ^.");
      left.real = static_cast<double>(IntegerReading(left.real) ^ IntegerReading(right.real));
      return true;
    case op::kShiftLeft:
    case op::kShiftRight: {
      if (!reals) {
        return Fail(code, position,
                    operator_token == op::kShiftLeft ? "Wrong type of arguments for <<."
                                                     : "Wrong type of arguments for >>.");
      }
      bool all_out;
      int count = ShiftCount(right.real, all_out);
      // Unsigned bits make the right shift bring in zeros instead of copies of the sign: -1 >> 60
      // gives 15, not -1.
      auto bits = static_cast<uint64_t>(IntegerReading(left.real));
      if (all_out) {
        // C++ leaves a shift of a 64-bit value by 64 or more undefined, so the zero is set
        // directly.
        bits = 0;
      } else if (operator_token == op::kShiftLeft) {
        bits <<= count;
      } else {
        bits >>= count;
      }
      // Reads the bits as signed again, so 1 << 63 comes out as the lowest 64-bit integer, a
      // negative real.
      left.real = static_cast<double>(static_cast<int64_t>(bits));
      return true;
    }
    default:
      return Fail(code, position, "Internal error: unknown binary operator.");
  }
}
