// A small world for the built-in variable tests: a current room with one
// instance of object 0, reads and writes through the variable table, and
// code compiled and run by the interpreter.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "base/Option_Main.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Background_Class.h"
#include "runtime/Code_Exec.h"
#include "runtime/Event_Main.h"
#include "runtime/IO_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script_support.h"
#include "start/Run_State.h"

namespace builtin_variable_test {

class BuiltinVariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    GameSettings.DisplayErrors = false;
    NewObjectResource();
    CurrentRoom = &room_;
    self_ = room_.AddInstanceWithId(100001, 0, 10, 20);
  }

  void TearDown() override {
    CurrentRoom = nullptr;
    room_.Reset();
    ResetRunState();
  }

  static int32_t Row(std::string_view name) {
    const int32_t number = FindBuiltinVariable(name);
    EXPECT_GE(number, 0) << name;
    return number;
  }

  // Reads the row through its getter; a getter that gives false fails the
  // test.
  RValue Get(std::string_view name, int32_t index = 0, CInstance* instance = nullptr) {
    RValue value;
    EXPECT_TRUE(GetInstanceVariable(instance ? instance : self_, Row(name), index, value)) << name;
    return value;
  }
  double GetReal(std::string_view name, int32_t index = 0, CInstance* instance = nullptr) {
    RValue value = Get(name, index, instance);
    EXPECT_TRUE(value.IsReal()) << name;
    return value.real;
  }
  std::string GetText(std::string_view name, int32_t index = 0) {
    RValue value = Get(name, index);
    EXPECT_TRUE(value.IsString()) << name;
    return value.string.str();
  }
  bool Set(std::string_view name, const RValue& value, int32_t index = 0,
           CInstance* instance = nullptr) {
    return SetInstanceVariable(instance ? instance : self_, Row(name), index, value);
  }
  bool Set(std::string_view name, double value, int32_t index = 0) {
    return Set(name, RValue::Real(value), index);
  }
  bool SetText(std::string_view name, const char* text, int32_t index = 0) {
    return Set(name, RValue::String(RString(text)), index);
  }

  struct Outcome {
    bool ok = false;
    RValue result;
    std::string error;  // the collected text when !ok
  };

  // Compiles and runs a program for self.
  Outcome Run(std::string_view text) {
    CCode code(text, false);
    Outcome outcome;
    if (!code.Compile()) {
      ADD_FAILURE() << "does not compile: " << text << "\n" << CodeErrorText();
      return outcome;
    }
    outcome.ok = ExecuteCode(self_, self_, &code, outcome.result);
    if (!outcome.ok) outcome.error = CodeErrorText();
    ClearCodeError();
    return outcome;
  }

  platform::ScriptedMessageSink sink_;
  platform::ScopedServices services_{{.messages = &sink_}};
  CRoom room_;
  CInstance* self_ = nullptr;
};

}  // namespace builtin_variable_test
