// Core_Number.h: integers from doubles by truncation toward zero, defined for every input.
#pragma once

#include <cstdint>

namespace kelvo {

// A raw cast of NaN or of a value outside the target range is undefined; these give the
// x86 "integer indefinite" value instead, as the engine's native build did.
inline int32_t TruncInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

inline int16_t TruncInt16(double v) {
  if (!(v > -32769.0 && v < 32768.0)) return INT16_MIN;
  return static_cast<int16_t>(v);
}

inline int64_t TruncInt64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Truth results of the game-facing exports.
inline double Truth(bool b) { return b ? 1.0 : 0.0; }

}  // namespace kelvo
