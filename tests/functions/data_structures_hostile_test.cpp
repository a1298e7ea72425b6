// Every maths, string and data-structure row called through the function
// table with hostile values (NaN, huge, negative, fractional, empty and long
// strings, kinds swapped): no crash, no hang, a value of a known kind, and
// only the units' own messages reported. Run under the sanitizers in CI.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "functions/Function_Data_Structures.h"
#include "functions/Function_Math.h"
#include "math_test_support.h"

namespace {

using builtin_test::Call;
using builtin_test::R;
using builtin_test::S;

std::vector<RValue> HostileValues() {
  const double inf = std::numeric_limits<double>::infinity();
  return {R(0),
          R(-1),
          R(0.5),
          R(1.5),
          R(std::nan("")),
          R(1e300),
          R(-1e300),
          R(inf),
          R(-inf),
          R(3),
          R(1e9),
          R(-1e9),
          S(""),
          S("a"),
          S("12.5"),
          S("-"),
          S(std::string(1 << 20, 'x'))};
}

const std::set<std::string>& KnownMessages() {
  static const std::set<std::string> known = {
      "Error in function ln().",     "Error in function log2().",
      "Error in function log10().",  "Error in function arcsin().",
      "Error in function arccos().", "Error in function arctan2().",
      "Error in function power().",  "Error in function logn().",
      "Error in function real().",   "Data structure with index does not exist."};
  return known;
}

void CallEveryRow(const std::vector<RValue>& values) {
  const int32_t rows = FunctionCount();
  for (int32_t id = 0; id < rows; ++id) {
    const RFunction* row = GetFunction(id);
    std::vector<int> counts;
    if (row->argument_count == kAnyArgumentCount) {
      counts = {0, 1, 3, 16};
    } else {
      counts = {row->argument_count};
    }
    for (int argc : counts) {
      // The same value in every position, then each value in turn with its
      // neighbours in the others.
      for (size_t v = 0; v < values.size(); ++v) {
        for (int variant = 0; variant < 2; ++variant) {
          std::array<RValue, kMaxCallArguments> args;
          for (int i = 0; i < argc; ++i) {
            args[static_cast<size_t>(i)] =
                variant == 0 ? values[v] : values[(v + static_cast<size_t>(i)) % values.size()];
          }
          RValue result;
          row->routine(nullptr, nullptr, argc, args.data(), result);
          ASSERT_TRUE(result.IsReal() || result.IsString()) << row->name;
          ASSERT_LE(result.string.size(), kMaxBuiltStringLength + (1u << 21)) << row->name;
        }
      }
    }
  }
}

TEST(HostileArguments, EveryRowSurvivesAndReportsOnlyItsOwnMessages) {
  ScopedFunctionTable table;
  RegisterFunctionRows(MathFunctionRows());
  RegisterFunctionRows(DataStructureFunctionRows());
  ClearDataStructureTables();
  const double saved_precision = DSPrecision();
  // Containers at ids 0 and 1 of every kind, so hostile ids reach real ones.
  for (int i = 0; i < 2; ++i) {
    Call(F_DsStackCreate, {});
    Call(F_DsQueueCreate, {});
    Call(F_DsListCreate, {});
    Call(F_DsMapCreate, {});
    Call(F_DsPriorityCreate, {});
    Call(F_DsGridCreate, {R(8), R(8)});
  }
  {
    builtin_test::RuntimeErrorCapture errors;
    CallEveryRow(HostileValues());
    for (const std::string& message : errors.messages()) {
      EXPECT_TRUE(KnownMessages().count(message)) << message;
    }
    EXPECT_FALSE(errors.messages().empty());
  }
  ClearDataStructureTables();
  SetDSPrecision(saved_precision);
}

}  // namespace
