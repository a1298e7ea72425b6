// Calling built-in routines from tests: by routine or through the function
// table by name, with up to 16 argument values.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Option_Main.h"
#include "functions/Function_Register.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "tests/support/scoped_function_table_support.h"

namespace builtin_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline RValue R(double x) { return RValue::Real(x); }
inline RValue S(std::string_view text) { return RValue::String(RString(text)); }

// Calls the routine for self and other, as the interpreter does.
inline RValue CallFor(CInstance* self, FunctionRoutine routine, std::span<const RValue> values,
                      CInstance* other = nullptr) {
  std::array<RValue, kMaxCallArguments> args;
  int argc = 0;
  for (const RValue& v : values) args[static_cast<size_t>(argc++)] = v;
  RValue result;
  if (routine != nullptr) routine(self, other, argc, args.data(), result);
  return result;
}
inline RValue CallFor(CInstance* self, FunctionRoutine routine,
                      std::initializer_list<RValue> values, CInstance* other = nullptr) {
  return CallFor(self, routine, std::span<const RValue>(values.begin(), values.size()), other);
}

inline RValue Call(FunctionRoutine routine, std::initializer_list<RValue> values) {
  return CallFor(nullptr, routine, values);
}

// The routine of a registered name; registers the unit's rows first when the
// table does not know the name yet. An empty table gets every unit, as the
// runner's start gives it, so later tests never meet a table of one unit.
inline FunctionRoutine RoutineNamed(std::string_view name, std::span<const RFunctionRow> unit) {
  int32_t id = -1;
  RegisterBuiltins();
  if (!FindFunction(name, id) || GetFunction(id) == nullptr) {
    // An empty table gets the start-up registration: one unit alone would
    // keep a later test's start from registering the others.
    if (FunctionCount() == 0) RegisterBuiltins();
    if (!FindFunction(name, id)) RegisterFunctionRows(unit);
    EXPECT_TRUE(FindFunction(name, id)) << name;
  }
  const RFunction* row = GetFunction(id);
  return row ? row->routine : nullptr;
}

inline std::string Describe(const RValue& v) {
  if (v.IsString()) return "\"" + v.string.str() + "\"";
  return "real " + std::to_string(v.real);
}

// Same kind and the same number (bit for bit, NaN equal to NaN) or text.
inline ::testing::AssertionResult SameValue(const RValue& expected, const RValue& actual) {
  bool same =
      expected.kind == actual.kind &&
      (expected.IsString() ? expected.string == actual.string
                           : (expected.real == actual.real ||
                              (expected.real != expected.real && actual.real != actual.real)));
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected " << Describe(expected) << ", got " << Describe(actual);
}

}  // namespace builtin_test

namespace builtin_test {

// Collects the messages that built-ins report while it lives: errors are
// shown through a scripted message sink (answered Ignore) and the action
// context that the reporter puts in front of each message is cut off.
class RuntimeErrorCapture {
 public:
  RuntimeErrorCapture()
      : saved_display_(GameSettings.DisplayErrors),
        saved_write_(GameSettings.WriteErrors),
        saved_abort_(GameSettings.AbortOnError),
        scope_({.messages = &sink_}) {
    GameSettings.DisplayErrors = true;
    GameSettings.WriteErrors = false;
    GameSettings.AbortOnError = false;
    ResetErrorReporting();
  }
  ~RuntimeErrorCapture() {
    GameSettings.DisplayErrors = saved_display_;
    GameSettings.WriteErrors = saved_write_;
    GameSettings.AbortOnError = saved_abort_;
    ResetErrorReporting();
  }
  RuntimeErrorCapture(const RuntimeErrorCapture&) = delete;
  RuntimeErrorCapture& operator=(const RuntimeErrorCapture&) = delete;

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const std::string& text : sink_.Texts()) {
      size_t cut = text.rfind("\r\n\r\n");
      out.push_back(cut == std::string::npos ? text : text.substr(cut + 4));
    }
    return out;
  }

 private:
  bool saved_display_, saved_write_, saved_abort_;
  platform::ScriptedMessageSink sink_;
  platform::ScopedServices scope_;
};

}  // namespace builtin_test
