// Rounding beyond the 32-bit range, and repeated sums of doubles, taken a
// stretch at a time where the sums add one amount.
#include "base/Support_Number.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace number {

int32_t RoundWideToInt32(double value) {
  if (std::fabs(value) < kNearestWholeBelow) return SaturateToInt<int32_t>(NearestWhole(value));
  return SaturateToInt<int32_t>(std::nearbyint(value));
}

namespace {

// Doubles from 2^52 to 2^53 spacings of their region are exact integers.
constexpr double kRegionTop = 9007199254740992.0;  // 2^53 spacings
constexpr int64_t kRegionTopUnits = int64_t{1} << 53;
constexpr int64_t kBinadeBottomUnits = int64_t{1} << 52;

// Takes the steps of x = x + step that fall within the region of equally
// spaced doubles x lies in, for a positive x: between 2^(e-1) and 2^e the
// doubles are the multiples of u = 2^(e-53); below 2^-1021 those of 2^-1074.
// There, as long as the exact sum stays in the region, the rounded sum is the
// nearest multiple of u, ties to the even multiple: with m = x/u and
// a = step/u each sum adds round(a) units, and when a lies halfway between
// two integers, from an even m on it adds the even one of them. Gives the
// number of steps taken (at most count, maybe 0) and moves x past them.
int64_t StepsWithinRegion(double& x, double step, int64_t count) {
  int exponent = 0;
  std::frexp(x, &exponent);
  const int p = exponent > -1021 ? exponent - 53 : -1074;
  const int64_t low = exponent > -1021 ? kBinadeBottomUnits : 1;
  const double a = std::ldexp(step, -p);
  if (!(std::fabs(a) < kRegionTop)) return 0;
  const int64_t m = static_cast<int64_t>(std::ldexp(x, -p));
  const double below = std::floor(a);
  int64_t c = 0;
  if (a - below == 0.5) {
    // A tie: constant once m is even, and then always the even neighbour.
    if (m % 2 != 0) return 0;
    const int64_t f = static_cast<int64_t>(below);
    c = f % 2 == 0 ? f : f + 1;
  } else {
    c = static_cast<int64_t>(std::nearbyint(a));
  }
  if (c == 0) return 0;
  // Steps k = 0 .. j - 1 have the exact sums m + k·c + a, all kept in
  // [low, 2^53] units by bounding a by the integers around it.
  int64_t room = 0;
  if (c > 0) {
    room = kRegionTopUnits - m - static_cast<int64_t>(std::ceil(a));
  } else {
    room = m + static_cast<int64_t>(below) - low;
    c = -c;
  }
  if (room < 0) return 0;
  int64_t j = room / c + 1;
  if (j > count) j = count;
  const int64_t units = a > 0 ? m + j * c : m - j * c;
  x = std::ldexp(static_cast<double>(units), p);
  return j;
}

}  // namespace

double RepeatedSum(double x, double step, int64_t count) {
  while (count > 0) {
    if (count > 1 && x != 0 && std::isfinite(x) && std::isfinite(step)) {
      // Rounding is symmetric about 0 and the region's sums never give 0, so
      // a negative x takes the steps of its mirror image.
      double magnitude = std::fabs(x);
      const int64_t taken = StepsWithinRegion(magnitude, x > 0 ? step : -step, count);
      if (taken > 0) {
        x = x > 0 ? magnitude : -magnitude;
        count -= taken;
        continue;
      }
    }
    const double next = x + step;
    --count;
    // A sum that gives x again gives it for ever.
    if (std::bit_cast<uint64_t>(next) == std::bit_cast<uint64_t>(x)) break;
    x = next;
  }
  return x;
}

}  // namespace number
