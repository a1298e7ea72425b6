// Real-to-integer conversions: the one place where the runner turns a double
// into an integer, or a wider integer into a narrower one. Rounding is to
// nearest with ties to even; NaN gives 0 and values beyond the target range
// saturate, so no conversion is undefined.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace number {

template <typename Int>
constexpr Int SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  // For 64 bits max() rounds up to 2^63 as a double, so >= also catches 2^63 itself.
  if (value <= lo) return std::numeric_limits<Int>::min();
  if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// Below this magnitude NearestWhole gives the nearest integer.
inline constexpr double kNearestWholeBelow = 2251799813685248.0;  // 2^51

// The nearest integer, ties to even (2.5 -> 2, 3.5 -> 4), of a value below
// kNearestWholeBelow in magnitude: its sum with 1.5 * 2^52 falls where
// doubles are the integers, so the machine's own rounding of it (to nearest,
// ties to even) gives the integer at no library call.
[[gnu::always_inline]] inline double NearestWhole(double value) {
  constexpr double kIntegersFrom = 6755399441055744.0;  // 1.5 * 2^52
  return (value + kIntegersFrom) - kIntegersFrom;
}

// RoundToInt32 beyond the range of 32-bit integers, and of NaN.
int32_t RoundWideToInt32(double value);

// Nearest integer, ties to even, as a 32-bit integer, through NearestWhole:
// the boxes of every moved instance round four values. Within the 32-bit
// range that is all, and small enough to be inlined wherever a value is
// rounded.
inline int32_t RoundToInt32(double value) {
  // Within the range the rounded value needs no saturation (and NaN is not).
  if (std::fabs(value) < 2147483647.0) [[likely]]
    return static_cast<int32_t>(NearestWhole(value));
  return RoundWideToInt32(value);
}

// Nearest integer, ties to even, as a 64-bit integer.
inline int64_t RoundToInt64(double value) { return SaturateToInt<int64_t>(std::nearbyint(value)); }

// Nearest integer, ties to even, in one step where the rounding lies on a
// hot path. On x86-64 one conversion instruction rounds (by the rounding
// mode, to nearest as the runner keeps it) and gives INT64_MIN for NaN and
// beyond the 64-bit range, which its callers range-check; elsewhere it is
// RoundToInt64.
[[gnu::always_inline]] inline int64_t ConvertToNearest(double value) {
#if defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(value));
#else
  return RoundToInt64(value);
#endif
}

// RoundToInt32 of a real when that is an index below `count`; `count`
// otherwise. ConvertToNearest gives a value no index reaches for NaN and
// beyond the 64-bit range, so an id names its table entry after one
// comparison; NaN, which RoundToInt32 takes to 0, is looked at only then.
[[gnu::always_inline]] inline size_t RoundToIndex(double value, size_t count) {
  const auto index = static_cast<uint64_t>(ConvertToNearest(value));
  if (index < count) [[likely]]
    return static_cast<size_t>(index);
  return std::isnan(value) && count > 0 ? 0 : count;
}

// Toward zero, as a 32-bit integer.
inline int32_t TruncToInt32(double value) {
  // Within the range the machine's own conversion truncates (NaN is not within it).
  if (std::fabs(value) < 2147483647.0) return static_cast<int32_t>(value);
  return SaturateToInt<int32_t>(std::trunc(value));
}

// Toward zero, as a 64-bit integer.
inline int64_t TruncToInt64(double value) { return SaturateToInt<int64_t>(std::trunc(value)); }

// The multiple of `step` nearest to `value`, the quotient rounded ties to even in doubles (an
// integer would saturate for a step far below the value). +0, never -0; `value` itself where the
// quotient or the multiple is not finite (a step so fine that every value lies on its grid).
inline double NearestMultiple(double value, double step) {
  const double n = std::nearbyint(value / step);
  if (n == 0) return 0.0;
  const double multiple = step * n;
  return std::isfinite(n) && std::isfinite(multiple) ? multiple : value;
}

// A 64-bit integer, a sum of 32-bit ones say, in 32 bits: beyond the range it saturates.
constexpr int32_t ClampToInt32(int64_t value) {
  return value < std::numeric_limits<int32_t>::min()   ? std::numeric_limits<int32_t>::min()
         : value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(value);
}

// x after count times x = x + step, each sum rounded as the machine rounds
// it (to nearest, ties to even), bit for bit; without making every sum where
// many in a row add the same amount, so a count in the billions costs a few
// hundred sums. A count of 0 or less gives x.
double RepeatedSum(double x, double step, int64_t count);

}  // namespace number
