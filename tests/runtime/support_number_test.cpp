// Rounding and truncating to 32-bit integers give what the library's
// functions give, ties to even, saturated; an index is that rounding when it
// lies below a count; and repeated sums taken a stretch
// at a time give, bit for bit, what summing one step after another gives:
// across powers of two, through zero, with sums halfway between two doubles,
// steps too small to move the value, subnormal values, overflow and values
// that are not finite.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/Support_Number.h"

namespace support_number {
namespace {

double Summed(double x, double step, int64_t count) {
  for (int64_t i = 0; i < count; ++i) x += step;
  return x;
}

std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

constexpr double kInf = std::numeric_limits<double>::infinity();

// Values about the edges of the ranges the conversions take apart, and ties.
const double kEdgeValues[] = {0.0,
                              -0.0,
                              0.5,
                              -0.5,
                              0.999,
                              -0.999,
                              1.5,
                              2.5,
                              -2.5,
                              0.49999999999999994,
                              -0.49999999999999994,
                              2147483646.5,
                              2147483646.75,
                              -2147483646.75,
                              2147483646.99,
                              -2147483646.99,
                              -2147483647.0,
                              -2147483647.5,
                              2147483647.0,
                              2147483647.4,
                              2147483647.5,
                              2147483648.0,
                              -2147483648.5,
                              -2147483649.0,
                              2251799813685247.5,
                              2251799813685248.0,
                              -2251799813685248.5,
                              4503599627370497.0,
                              9223372036854774784.0,
                              9223372036854775808.0,
                              -9223372036854775808.0,
                              1e300,
                              -1e300,
                              kInf,
                              -kInf,
                              std::nan(""),
                              std::numeric_limits<double>::denorm_min()};

// Reals of magnitude up to 2^max_scale from a seeded sequence, a third of
// them halves (ties).
std::vector<double> RandomValuesOfEverySize(uint64_t seed, int count, int max_scale) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> scale(-4, max_scale);
  std::vector<double> values;
  values.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double value = std::ldexp(unit(rng), scale(rng));
    if (i % 3 == 0) value = std::nearbyint(value * 2) / 2;
    values.push_back(value);
  }
  return values;
}

// Each conversion to 32 bits against the library's own function, saturated:
// on values about the edges of the ranges each takes apart, on ties, and on
// random values of every size, a third of them halves.
TEST(ConversionTo32Bits, RoundsTiesToEvenTruncatesAndSaturatesAsTheLibrary) {
  struct Conversion {
    const char* name;
    int32_t (*ours)(double);
    int32_t (*library)(double);
  };
  const Conversion conversions[] = {
      {"RoundToInt32", number::RoundToInt32,
       [](double value) { return number::SaturateToInt<int32_t>(std::nearbyint(value)); }},
      {"TruncToInt32", number::TruncToInt32,
       [](double value) { return number::SaturateToInt<int32_t>(std::trunc(value)); }},
  };
  for (const Conversion& conversion : conversions) {
    SCOPED_TRACE(conversion.name);
    for (const double value : kEdgeValues)
      EXPECT_EQ(conversion.ours(value), conversion.library(value)) << Hex(value);
    for (const double value : RandomValuesOfEverySize(5, 200000, 40))
      ASSERT_EQ(conversion.ours(value), conversion.library(value)) << Hex(value);
  }
}

// An index is what RoundToInt32 gives when that lies below the count, the
// count otherwise: on the edge values, on the counts' own edges and halves
// about them, and on random values of every size.
TEST(ConversionToIndex, IsTheRoundedIntegerBelowTheCountOrTheCount) {
  const size_t counts[] = {0, 1, 2, 7, 1000};
  std::vector<double> values(std::begin(kEdgeValues), std::end(kEdgeValues));
  for (const size_t count : counts) {
    for (const double offset : {-1.5, -1.0, -0.5, -0.25, 0.0, 0.25, 0.5, 1.0, 1.5})
      values.push_back(static_cast<double>(count) + offset);
  }
  const std::vector<double> random = RandomValuesOfEverySize(7, 100000, 70);
  values.insert(values.end(), random.begin(), random.end());
  for (const size_t count : counts) {
    for (const double value : values) {
      const int32_t rounded = number::RoundToInt32(value);
      const size_t expected = rounded >= 0 && static_cast<size_t>(rounded) < count
                                  ? static_cast<size_t>(rounded)
                                  : count;
      ASSERT_EQ(number::RoundToIndex(value, count), expected) << Hex(value) << " of " << count;
    }
  }
}

TEST(RepeatedSum, GivesTheBitsOfSummingStepByStep) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* what;
    double x, step;
    int64_t count;
  };
  const Case cases[] = {
      {"whole steps", 200, 1, 100000},
      {"a step of a direction's cosine", 0, 0.8660254037844387, 200000},
      {"through powers of two downwards", 1e6, -0.7071067811865476, 300000},
      {"through zero", -1000.3, 0.013, 150000},
      {"from negative to positive and beyond", -3.5, 1e-3, 100000},
      {"a step nearly too small to move the value", 0, 6.123233995736766e-17, 100000},
      {"a step too small to move the value", 100, 6.123233995736766e-17, 100000},
      {"ties: half a spacing at 2^52", 4503599627370497.0, 0.5, 1000},
      {"ties: one and a half spacings at 2^52", 4503599627370497.0, 1.5, 1000},
      {"ties: half a spacing downwards", -4503599627370497.0, -0.5, 1000},
      {"ties at 2^53: the step vanishes on even values", 9007199254740992.0, 1, 1000},
      {"ties that alternate at first", 9007199254740994.0, 3, 100000},
      {"subnormal values", tiny * 5, tiny * 3, 100000},
      {"subnormal into normal", 0, 1e-310, 100000},
      {"down through the subnormals", 2e-306, -3e-311, 100000},
      {"negative subnormal up to exactly zero, which is positive", -tiny * 5, tiny, 5},
      {"negative zero and a zero step", -0.0, 0.0, 10},
      {"negative zero and a negative zero step", -0.0, -0.0, 10},
      {"overflow", 1.7e308, 1e292, 100000},
      {"infinity", kInf, 1, 10},
      {"infinity against infinity", kInf, -kInf, 10},
      {"not a number", std::nan(""), 1, 10},
      {"no steps", 5, 1, 0},
      {"a negative count", 5, 1, -3},
      {"one step", 5, 0.1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double expected = Summed(c.x, c.step, c.count);
    const double got = number::RepeatedSum(c.x, c.step, c.count);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(Bits(got), Bits(expected)) << Hex(got) << " for " << Hex(expected);
    }
  }
}

TEST(RepeatedSum, RandomStartsStepsAndCounts) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> scale(-60, 60);
  std::uniform_int_distribution<int64_t> count(0, 20000);
  for (int i = 0; i < 3000; ++i) {
    const double x = std::ldexp(unit(rng), scale(rng));
    double step = std::ldexp(unit(rng), scale(rng) / 4);
    // Steps of whole and half spacings of the start make ties.
    if (i % 7 == 0) step = std::ldexp(std::nearbyint(unit(rng) * 8) / 2, std::ilogb(x) - 52);
    const int64_t n = count(rng);
    const double expected = Summed(x, step, n);
    const double got = number::RepeatedSum(x, step, n);
    ASSERT_EQ(Bits(got), Bits(expected)) << Hex(x) << " + " << Hex(step) << " x " << n << ": "
                                         << Hex(got) << " for " << Hex(expected);
  }
}

// A count of 2^31 - 1 steps, as a contact move of an unbounded distance
// makes, takes a few sums per power of two passed.
TEST(RepeatedSum, BillionsOfStepsAtOnce) {
  EXPECT_EQ(number::RepeatedSum(200, 1, 2147483647), 2147483847.0);
  EXPECT_EQ(number::RepeatedSum(0, -1, int64_t{1} << 40), -1099511627776.0);
  // A step of a quarter from 0: exact until 2^51, where a quarter is half a
  // spacing and the ties go to even, so the sum stays at 2^51.
  EXPECT_EQ(number::RepeatedSum(0, 0.25, int64_t{1} << 60), 2251799813685248.0);
}

}  // namespace
}  // namespace support_number
