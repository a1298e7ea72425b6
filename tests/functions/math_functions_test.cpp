// Number and type-test built-ins: exact results, the domain-error messages,
// the random choices and the registration order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/Function_Random.h"
#include "functions/Function_Math.h"
#include "math_test_support.h"

namespace {

using builtin_test::Call;
using builtin_test::R;
using builtin_test::S;
using builtin_test::SameValue;

constexpr double kInf = std::numeric_limits<double>::infinity();
using builtin_test::kNaN;
constexpr double kPi = 3.14159265358979323846;

// One row of a table test: the built-in to call, its arguments, and the result it must give. Rows
// that leave out the last field get a null error, which RunCases takes to mean that the call must
// report nothing at all.
struct Case {
  const char* name;
  std::vector<RValue> args;
  RValue expected;
  const char* error = nullptr;  // the message reported, if any
};

// Searches the math rows directly, so the table tests need no registered function table.
FunctionRoutine Named(const char* name) {
  return builtin_test::RoutineNamed(name, MathFunctionRows());
}

// Calls a routine the way a script call would, with a fixed-size argument array and an explicit
// count. Slots past the count keep their default value, and values must hold at most
// kMaxCallArguments entries. Both instance pointers are null, so only routines that need no
// calling instance can be tested through here.
RValue CallNamed(const char* name, const std::vector<RValue>& values) {
  std::array<RValue, kMaxCallArguments> args;
  for (size_t i = 0; i < values.size(); ++i) args[i] = values[i];
  RValue result;
  Named(name)(nullptr, nullptr, static_cast<int>(values.size()), args.data(), result);
  return result;
}

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Created anew for each row and before the call, so the messages checked below belong to this
    // row alone.
    builtin_test::RuntimeErrorCapture errors;
    RValue got = CallNamed(c.name, c.args);
    // The loop variable must stay a reference into the vector: its address minus the start gives
    // the zero-based row number shown on failure.
    EXPECT_TRUE(SameValue(c.expected, got)) << c.name << " case " << (&c - cases.data());
    if (c.error) {
      // Comparing whole vectors demands exactly one message, so a duplicate report fails as well
      // as a wrong text.
      EXPECT_EQ(errors.messages(), std::vector<std::string>{c.error}) << c.name;
    } else {
      // The first message is read only when the expectation fails, and then the list is known not
      // to be empty.
      EXPECT_TRUE(errors.messages().empty()) << c.name << ": " << errors.messages()[0];
    }
  }
}

// Ties in round go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The 1e300
// row rules out rounding by way of a 64-bit integer. ceil has no tolerance, so 1.0000001 gives 2,
// and frac keeps the sign of its argument.
TEST(MathFunctions, TypeTestsAndRounding) {
  RunCases({
      {"is_real", {R(3)}, R(1)},      {"is_real", {S("3")}, R(0)},
      {"is_string", {S("")}, R(1)},   {"is_string", {R(0)}, R(0)},
      {"abs", {R(-2.5)}, R(2.5)},     {"round", {R(2.5)}, R(2)},
      {"round", {R(3.5)}, R(4)},      {"round", {R(-2.5)}, R(-2)},
      {"round", {R(-2.6)}, R(-3)},    {"round", {R(1e300)}, R(1e300)},
      {"floor", {R(-1.5)}, R(-2)},    {"floor", {R(1e20 + 0.5)}, R(std::floor(1e20))},
      {"ceil", {R(-1.5)}, R(-1)},     {"ceil", {R(1.0000001)}, R(2)},
      {"sign", {R(-7)}, R(-1)},       {"sign", {R(0)}, R(0)},
      {"sign", {R(0.001)}, R(1)},     {"frac", {R(3.75)}, R(0.75)},
      {"frac", {R(-3.75)}, R(-0.75)}, {"sqr", {R(-3)}, R(9)},
  });
}

// Argument order matters in the two-argument rows: arctan2 takes y before x, so (1, 0) is a
// quarter turn, and logn takes the base first, so (2, 8) gives 3.
TEST(MathFunctions, PowersLogarithmsAndAngles) {
  RunCases({
      {"sqrt", {R(16)}, R(4)},
      {"exp", {R(0)}, R(1)},
      {"ln", {R(1)}, R(0)},
      {"log2", {R(1024)}, R(10)},
      {"log10", {R(1000)}, R(3)},
      {"sin", {R(0)}, R(0)},
      {"cos", {R(0)}, R(1)},
      {"tan", {R(0)}, R(0)},
      {"arcsin", {R(1)}, R(kPi / 2)},
      {"arccos", {R(1)}, R(0)},
      {"arctan", {R(1)}, R(kPi / 4)},
      {"arctan2", {R(1), R(0)}, R(kPi / 2)},
      {"arctan2", {R(0), R(0)}, R(0)},
      {"degtorad", {R(180)}, R(kPi)},
      {"radtodeg", {R(kPi)}, R(180)},
      {"power", {R(2), R(10)}, R(1024)},
      {"power", {R(-2), R(3)}, R(-8)},
      {"power", {R(0), R(0)}, R(1)},
      {"logn", {R(2), R(8)}, R(3)},
  });
}

// A reported failure also replaces the result with 0, so no NaN or infinity reaches the script.
// For power this covers both a negative base with a fractional exponent, which has no real result,
// and 0 to the power -1, which is infinite. Base 1 fails in logn because its logarithm, the
// divisor, is 0.
TEST(MathFunctions, DomainErrorsReportAndGiveZero) {
  RunCases({
      {"ln", {R(0)}, R(0), "Error in function ln()."},
      {"ln", {R(-1)}, R(0), "Error in function ln()."},
      {"log2", {R(-0.5)}, R(0), "Error in function log2()."},
      {"log10", {R(0)}, R(0), "Error in function log10()."},
      {"arcsin", {R(1.0000001)}, R(0), "Error in function arcsin()."},
      {"arccos", {R(-2)}, R(0), "Error in function arccos()."},
      {"arctan2", {R(kNaN), R(1)}, R(0), "Error in function arctan2()."},
      {"power", {R(-8), R(1.0 / 3)}, R(0), "Error in function power()."},
      {"power", {R(0), R(-1)}, R(0), "Error in function power()."},
      {"logn", {R(1), R(5)}, R(0), "Error in function logn()."},
      {"logn", {R(0), R(5)}, R(0), "Error in function logn()."},
      {"logn", {R(2), R(-5)}, R(0), "Error in function logn()."},
      // Functions without a message never report, whatever the argument.
      {"sqrt", {R(-1)}, R(kNaN)},
      {"exp", {R(1000)}, R(kInf)},
      {"sin", {R(kInf)}, R(kNaN)},
  });
}

// An empty argument list gives 0. With an even count median picks the lower middle value instead
// of averaging: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2. Strings compare case-sensitively, with
// "B" below "b" and a prefix below the longer string.
TEST(MathFunctions, MinMaxMeanMedian) {
  RunCases({
      {"min", {}, R(0)},
      {"max", {R(1), R(3), R(2)}, R(3)},
      {"min", {R(4), R(-1), R(-1)}, R(-1)},
      {"min", {S("b"), S("a")}, S("a")},
      {"max", {S("b"), S("ba"), S("B")}, S("ba")},
      {"min3", {R(3), R(1), R(2)}, R(1)},
      {"max3", {S("x"), S("y"), S("z")}, S("z")},
      {"mean", {}, R(0)},
      {"mean", {R(1), R(2), R(6)}, R(3)},
      {"median", {}, R(0)},
      {"median", {R(5)}, R(5)},
      {"median", {R(1), R(2), R(3)}, R(2)},
      {"median", {R(3), R(1), R(2)}, R(2)},
      {"median", {R(4), R(1), R(3), R(2)}, R(2)},
      {"median", {R(9), R(7), R(7), R(1), R(8)}, R(7)},
      {"median", {R(2), R(2), R(2), R(9)}, R(2)},
  });
}

// Y grows downwards while angles run counterclockwise, so a target at y = 10 lies at 270 degrees
// and lengthdir_y(10, 90) is -10. Results very near a whole number are snapped, as 2 * cos(60
// degrees) is in floating point, while the 45 degree row stays fractional. The sign bit is tested
// separately because -0 compares equal to 0.
TEST(MathFunctions, PointsAndDirections) {
  RunCases({
      {"point_distance", {R(0), R(0), R(3), R(4)}, R(5)},
      {"point_direction", {R(0), R(0), R(0), R(10)}, R(270)},
      {"point_direction", {R(0), R(0), R(0), R(-10)}, R(90)},
      {"point_direction", {R(5), R(5), R(5), R(5)}, R(0)},
      {"point_direction", {R(0), R(0), R(-1), R(0)}, R(180)},
      {"point_direction", {R(0), R(0), R(1), R(0)}, R(0)},
      {"point_direction", {R(0), R(0), R(1), R(-1)}, R(45)},
      {"point_direction", {R(0), R(0), R(1), R(1)}, R(315)},
      {"lengthdir_x", {R(10), R(90)}, R(0)},
      {"lengthdir_y", {R(10), R(90)}, R(-10)},
      {"lengthdir_x", {R(10), R(180)}, R(-10)},
      {"lengthdir_y", {R(10), R(0)}, R(0)},
      {"lengthdir_x", {R(2), R(60)}, R(1)},
      {"lengthdir_x", {R(10), R(45)}, R(10 * std::cos(45 * kPi / 180))},
  });
  // Snapped results are exact: no -0 left over.
  EXPECT_FALSE(std::signbit(CallNamed("lengthdir_y", {R(10), R(0)}).real));
}

TEST(MathFunctions, RandomStaysInRangeAndRepeatsWithTheSeed) {
  random_gen::SeedRandom(42);
  std::vector<double> first;
  for (int i = 0; i < 1000; ++i) {
    double r = Call(F_Random, {R(10)}).real;
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 10);
    first.push_back(r);
  }
  // Reseeding restarts the sequence, so the replay must make the same calls in the same order,
  // with no other draw in between.
  random_gen::SeedRandom(42);
  for (double expected : first) EXPECT_EQ(expected, Call(F_Random, {R(10)}).real);
}

TEST(MathFunctions, ChooseCopiesEachArgumentWithEqualChance) {
  random_gen::SeedRandom(7);
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 30000; ++i) {
    RValue v = Call(F_Choose, {R(0), S("one"), R(2)});
    if (v.IsString()) {
      EXPECT_EQ(v.string, "one");
      ++counts[1];
    } else {
      // An assertion rather than an expectation, since any other number would be counted under
      // index 2.
      ASSERT_TRUE(v.real == 0 || v.real == 2);
      ++counts[v.real == 0 ? 0 : 2];
    }
  }
  // Each of three choices is expected 30000 / 3 = 10000 times. The standard deviation is about 82,
  // so 400 leaves nearly five of them, and the fixed seed makes the outcome repeatable.
  for (int n : counts) EXPECT_NEAR(n, 10000, 400);
  EXPECT_TRUE(SameValue(R(0), Call(F_Choose, {})));
}

TEST(RandomGenerator, IntegersAreUniformAndBounded) {
  random_gen::SeedRandom(1);
  int counts[7] = {};
  for (int i = 0; i < 70000; ++i) {
    int64_t k = random_gen::RandomInteger(7);
    // These two bounds must stop the test on failure, because k indexes counts next.
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 7);
    ++counts[k];
  }
  for (int n : counts) EXPECT_NEAR(n, 10000, 400);
  // A bound of 1 leaves 0 as the sole result, and zero or negative bounds give 0 too.
  EXPECT_EQ(random_gen::RandomInteger(1), 0);
  EXPECT_EQ(random_gen::RandomInteger(0), 0);
  EXPECT_EQ(random_gen::RandomInteger(-5), 0);
  random_gen::SeedRandom(2);
  double a = random_gen::RandomUniform();
  random_gen::SeedRandom(3);
  EXPECT_NE(a, random_gen::RandomUniform());
}

// Positions are part of the contract: inserting or moving a row shifts the index of every later
// function. Registration starts from an empty table here, so the 57 rows take indexes 0 to 56.
TEST(MathFunctions, RegisteredInTheirFixedOrder) {
  ScopedFunctionTable table;
  RegisterFunctionRows(MathFunctionRows());
  // Both counts are asserted so that the lookups below, which dereference their result, run only
  // when the table has the expected size.
  ASSERT_EQ(MathFunctionRows().size(), size_t{57});
  ASSERT_EQ(FunctionCount(), 57);
  const char* expected[] = {"is_real", "is_string", "random", "abs", "round", "floor"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(GetFunction(i)->name, expected[i]);
  EXPECT_EQ(GetFunction(32)->name, "choose");
  EXPECT_EQ(GetFunction(33)->name, "real");
  EXPECT_EQ(GetFunction(52)->name, "string_count");
  EXPECT_EQ(GetFunction(56)->name, "lengthdir_y");
  EXPECT_EQ(FunctionArgCount(26), kAnyArgumentCount);  // min
  EXPECT_EQ(FunctionArgCount(35), 3);                  // string_format
  EXPECT_EQ(GetFunction(2)->routine, &F_Random);
}

}  // namespace
