// A small world for interpreter tests: a current room with instances, test
// built-ins that record and change it, and shortcuts that compile and run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Option_Main.h"
#include "functions/Variable_BuiltIn.h"
#include "platform/Platform_Message.h"
#include "runtime/Code_Exec.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Script_Main.h"
#include "runtime/Variable_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "start/Run_State.h"

namespace exec_test {

// Ids of self's visits recorded by t_log().
inline std::vector<int32_t> visits;
// Code that t_release() releases while it runs.
inline CCode* code_to_release = nullptr;
inline int32_t next_instance_id = 200000;

inline void Echo(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  if (argc > 0) result = args[0];
}
inline void Log(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  visits.push_back(self->id);
}
// t_spawn(object): a new instance at the end of the room's list.
inline void Spawn(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  CInstance* added =
      CurrentRoom->AddInstanceWithId(next_instance_id++, static_cast<int32_t>(args[0].real), 0, 0);
  result.SetReal(added->id);
}
// t_purge(): destroys self and removes it from the room at once, as a list
// change in the middle of a loop.
inline void Purge(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  visits.push_back(self->id);
  self->deleted = true;
  CurrentRoom->FreeDeleted();
}
inline void Release(CInstance*, CInstance*, int, const RValue*, RValue&) {
  CCode::Release(code_to_release);
  code_to_release = nullptr;
}

inline void EnsureFunction(const char* name, FunctionRoutine routine, int32_t count) {
  int32_t id = 0;
  if (!FindFunction(name, id) || id >= kFirstScriptId) RegisterFunction(name, routine, count);
}

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    EnsureFunction("t_echo", &Echo, kAnyArgumentCount);
    EnsureFunction("t_log", &Log, 0);
    EnsureFunction("t_spawn", &Spawn, 1);
    EnsureFunction("t_purge", &Purge, 0);
    EnsureFunction("t_release", &Release, 0);
    // Objects 0 to 3; object 2's parent is object 1.
    for (int i = 0; i < 4; ++i) NewObjectResource();
    GetObjectResource(2)->parent = 1;
    CurrentRoom = &room_;
    self_ = room_.AddInstanceWithId(100001, 0, 0, 0);
    other_ = room_.AddInstanceWithId(100002, 0, 0, 0);
    visits.clear();
  }
  void TearDown() override {
    CurrentRoom = nullptr;
    room_.Reset();
    ResetRunState();
  }

  struct Outcome {
    bool ok = false;
    RValue result;
    std::string error;  // the collected text when !ok
  };

  Outcome Run(std::string_view text, CInstance* self = nullptr, CInstance* other = nullptr) {
    CCode code(text, false);
    Outcome outcome;
    if (!code.Compile()) {
      ADD_FAILURE() << "does not compile: " << text << "\n" << CodeErrorText();
      return outcome;
    }
    outcome.ok = ExecuteCode(self ? self : self_, other ? other : other_, &code, outcome.result);
    if (!outcome.ok) outcome.error = CodeErrorText();
    ClearCodeError();
    return outcome;
  }

  // A user variable of an instance (self when none is given).
  RValue Get(std::string_view name, CInstance* instance = nullptr) {
    RValue value;
    const RValue* found = (instance ? instance : self_)->variables.Find(UserVariableId(name), 0);
    if (found)
      value = *found;
    else
      value = RValue::String("<missing>");
    return value;
  }
  double Global(std::string_view name) {
    const RValue* found = GlobalVariables().Find(UserVariableId(name), 0);
    return found ? found->real : -999;
  }

  CRoom room_;
  CInstance* self_ = nullptr;
  CInstance* other_ = nullptr;
};

}  // namespace exec_test
