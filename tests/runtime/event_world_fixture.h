// A small world for the event dispatch and the step phases: objects built in
// the object table with action lists, a room as the current room, and test
// built-ins that record every call with self, other, the arguments, the
// relative flag and the action context.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/Option_Main.h"
#include "base/Support_Stream.h"
#include "functions/Variable_BuiltIn.h"
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Action_Class.h"
#include "runtime/Event_Class.h"
#include "runtime/Event_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/IO_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Handle.h"
#include "runtime/Sprite_Class.h"
#include "runtime/TimeLine_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "script/Code_Variable.h"
#include "start/Run_State.h"
#include "tests/support/sprite_table_support.h"
#include "tools/writer/Resource_Writer.h"

namespace evtest {

struct Call {
  std::string tag;  // argument 0 as text
  int32_t self = -1;
  int32_t other = -1;
  int argc = 0;
  std::vector<RValue> args;
  bool relative = false;
  RActionContext context;
};
inline std::vector<Call> calls;

// The mouse position in room coordinates that the mouse phase reads.
struct MousePoint {
  int32_t x, y;
};
inline MousePoint mouse{0, 0};

inline int32_t IdOf(const CInstance* instance) { return instance ? instance->id : -1; }

inline std::string TagOf(int argc, const RValue* args) {
  if (argc == 0) return "";
  if (args[0].IsString()) return args[0].string.str();
  return std::to_string(static_cast<long long>(args[0].real));
}

inline void Record(CInstance* self, CInstance* other, int argc, const RValue* args) {
  Call call;
  call.tag = TagOf(argc, args);
  call.self = IdOf(self);
  call.other = IdOf(other);
  call.argc = argc;
  call.args.assign(args, args + argc);
  call.relative = RelativeFlag;
  call.context = ActionContext;
  calls.push_back(std::move(call));
}

// ev_probe(tag, ...): records the call.
inline void Probe(CInstance* self, CInstance* other, int argc, const RValue* args, RValue&) {
  Record(self, other, argc, args);
}
// ev_answer(tag, truth): records the call and answers truth.
inline void Answer(CInstance* self, CInstance* other, int argc, const RValue* args,
                   RValue& result) {
  Record(self, other, argc, args);
  if (argc > 1) result = args[1];
}
// ev_value(v): v, recording nothing (an argument that is not a constant).
inline void Value(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  if (argc > 0) result = args[0];
}
// ev_pend(code): sets the pending change code.
inline void Pend(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (argc > 0) PendingChangeCode = static_cast<int32_t>(args[0].real);
}
// ev_spawn(object): a new instance of object at the end of the room.
inline void Spawn(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  if (argc < 1 || CurrentRoom == nullptr) return;
  CInstance* added = CurrentRoom->AddInstance(static_cast<int32_t>(args[0].real), 0, 0);
  if (added) result.SetReal(added->id);
}
// ev_destroy(): marks self destroyed.
inline void Destroy(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  if (self) self->deleted = true;
}
// ev_deactivate(object): deactivates every instance of object at once, which
// shortens the room's lists under the loops that walk them.
inline void Deactivate(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (argc < 1 || CurrentRoom == nullptr) return;
  const int32_t object = static_cast<int32_t>(args[0].real);
  ForEachInstance(RoomInstances{*CurrentRoom}, [&](CInstance* instance) {
    if (instance->object_index == object) instance->deactivated = true;
  });
  CurrentRoom->ApplyDeactivation();
}
// ev_inherited(): the inherited event.
inline void Inherited(CInstance* self, CInstance* other, int, const RValue*, RValue&) {
  ExecuteInheritedEvent(self, other);
}
// ev_clear(object, type, number): clears that object's own event.
inline void ClearEvent(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (argc < 3) return;
  CObject* object = GetObjectResource(static_cast<int32_t>(args[0].real));
  if (!object) return;
  CEvent* event =
      object->GetEvent(static_cast<int32_t>(args[1].real), static_cast<int32_t>(args[2].real));
  if (event) event->Clear();
}
// ev_delete_object(object): deletes the object resource.
inline void DeleteObject(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (argc > 0) DeleteObjectResource(static_cast<int32_t>(args[0].real));
}
// ev_delete_line(time line): deletes the time line.
inline void DeleteLine(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (argc > 0) DeleteTimeLine(static_cast<int32_t>(args[0].real));
}
// ev_add_probe(object, type, number, tag): appends ev_probe(tag) to that
// object's event.
inline void AddProbe(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (argc < 4) return;
  CObject* object = GetObjectResource(static_cast<int32_t>(args[0].real));
  if (!object) return;
  auto action = CAction::Create(CAction::kNormal);
  action->execution = CAction::kFunction;
  FindFunction("ev_probe", action->function_id);
  action->argument_count = 1;
  action->argument_kinds[0] = CAction::kArgumentConstant;
  action->argument_values[0] = args[3];
  object->GetOrCreateEvent(static_cast<int32_t>(args[1].real), static_cast<int32_t>(args[2].real))
      ->AddAction(std::move(action));
}
// ev_rebuild(): rebuilds the event lists.
inline void Rebuild(CInstance*, CInstance*, int, const RValue*, RValue&) { BuildEventLists(); }
// ev_perform(type, number): performs an event of self.
inline void Perform(CInstance* self, CInstance* other, int argc, const RValue* args, RValue&) {
  if (argc > 1)
    ExecuteInstanceEvent(self, other, static_cast<int32_t>(args[0].real),
                         static_cast<int32_t>(args[1].real));
}
// ev_throw(): fails as an allocation that cannot be met does, unwinding
// through every event and code run below it.
[[noreturn]] inline void Throw(CInstance*, CInstance*, int, const RValue*, RValue&) {
  throw std::bad_alloc();
}
// ev_hstop(): self stops moving.
inline void HStop(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  if (self) self->SetHSpeed(0);
}
// ev_alarm(tag): records the call with alarm 0 of self as its second value.
inline void AlarmProbe(CInstance* self, CInstance* other, int argc, const RValue* args, RValue&) {
  Record(self, other, argc, args);
  calls.back().args.push_back(RValue::Real(self ? self->Alarm(0) : -99));
}

inline void EnsureFunction(const char* name, FunctionRoutine routine) {
  int32_t id = 0;
  if (!FindFunction(name, id) || id >= kFirstScriptId)
    RegisterFunction(name, routine, kAnyArgumentCount);
}

inline int32_t FunctionId(std::string_view name) {
  int32_t id = -1;
  EXPECT_TRUE(FindFunction(name, id)) << name;
  return id;
}

class EventWorld : public ::testing::Test {
 public:
  // --- Objects and actions (public: table parsers build lists with them) ----

  static int32_t NewObject(int32_t parent = -1) {
    const int32_t index = NewObjectResource();
    GetObjectResource(index)->parent = parent;
    return index;
  }
  static CEvent* Event(int32_t object, int32_t type, int32_t number) {
    return GetObjectResource(object)->GetOrCreateEvent(type, number);
  }
  // A built-in call with its arguments written as expressions.
  static std::unique_ptr<CAction> Function(std::string_view name,
                                           const std::vector<std::string>& args = {}) {
    auto action = CAction::Create(CAction::kNormal);
    action->execution = CAction::kFunction;
    action->function_id = FunctionId(name);
    SetArguments(*action, args);
    EXPECT_TRUE(action->Prepare()) << CodeErrorText();
    return action;
  }
  static std::unique_ptr<CAction> Question(std::string_view name,
                                           const std::vector<std::string>& args = {}) {
    auto action = Function(name, args);
    action->question = true;
    return action;
  }
  static std::unique_ptr<CAction> Code(std::string_view text,
                                       const std::vector<std::string>& args = {}) {
    auto action = CAction::CreateCode(text);
    EXPECT_TRUE(action->Prepare()) << CodeErrorText();
    // A library action that runs code with arguments of its own.
    SetArguments(*action, args);
    for (int32_t i = 0; i < action->argument_count; ++i) {
      std::unique_ptr<CCode, CCodeRelease> expression(
          CCode::Create(action->argument_texts[size_t(i)], true));
      EXPECT_TRUE(expression->Compile()) << CodeErrorText();
      action->argument_codes[size_t(i)] = std::move(expression);
    }
    return action;
  }
  static std::unique_ptr<CAction> Kind(int32_t kind) { return CAction::Create(kind); }
  static std::unique_ptr<CAction> Repeat(const std::string& count) {
    auto action = CAction::Create(CAction::kRepeat);
    SetArguments(*action, {count});
    EXPECT_TRUE(action->Prepare()) << CodeErrorText();
    return action;
  }
  static std::unique_ptr<CAction> AppliesTo(std::unique_ptr<CAction> action, int32_t target) {
    action->applies_to_allowed = true;
    action->applies_to = target;
    return action;
  }

  static void SetArguments(CAction& action, const std::vector<std::string>& args) {
    action.argument_count = static_cast<int32_t>(args.size());
    for (size_t i = 0; i < args.size() && i < size_t(CAction::kMaxArguments); ++i) {
      action.argument_kinds[i] = CAction::kArgumentExpression;
      action.argument_texts[i] = args[i];
    }
  }

 protected:
  void SetUp() override {
    StartRunState();
    EnsureFunction("ev_probe", &Probe);
    EnsureFunction("ev_answer", &Answer);
    EnsureFunction("ev_value", &Value);
    EnsureFunction("ev_pend", &Pend);
    EnsureFunction("ev_spawn", &Spawn);
    EnsureFunction("ev_destroy", &Destroy);
    EnsureFunction("ev_deactivate", &Deactivate);
    EnsureFunction("ev_inherited", &Inherited);
    EnsureFunction("ev_clear", &ClearEvent);
    EnsureFunction("ev_delete_object", &DeleteObject);
    EnsureFunction("ev_perform", &Perform);
    EnsureFunction("ev_hstop", &HStop);
    EnsureFunction("ev_alarm", &AlarmProbe);
    EnsureFunction("ev_delete_line", &DeleteLine);
    EnsureFunction("ev_add_probe", &AddProbe);
    EnsureFunction("ev_rebuild", &Rebuild);
    EnsureFunction("ev_throw", &Throw);
    // Instances made by events get ids far from the fixture's own.
    LastInstanceId = 500000;
    mouse = {0, 0};
    CurrentRoom = &room_;
    calls.clear();
  }

  void TearDown() override {
    CurrentRoom = nullptr;
    room_.Reset();
    ResetRunState();
    calls.clear();
  }

  // --- Sprites and instances -------------------------------------------------

  // A solid square sprite of size pixels with its origin at the top left and
  // the whole frame as its box; precise as asked.
  static int32_t SquareSprite(int32_t size, bool precise = false) {
    gamewriter::SpriteRecord record;
    record.width = size;
    record.height = size;
    record.bbox_left = 0;
    record.bbox_top = 0;
    record.bbox_right = size - 1;
    record.bbox_bottom = size - 1;
    record.precise = precise;
    gamewriter::Image32 image;
    image.width = size;
    image.height = size;
    image.pixels.assign(size_t(size) * size_t(size), 0xFF000000u);
    record.frames.push_back(image);
    return test_support::LoadTableSprite(record);
  }

  CInstance* Add(int32_t object, double x = 0, double y = 0) {
    return room_.AddInstanceWithId(next_id_++, object, x, y);
  }

  // --- Observations ----------------------------------------------------------

  static std::string Trace() {
    std::string text;
    for (const Call& call : calls) {
      if (!text.empty()) text += ' ';
      text += call.tag;
    }
    return text;
  }

  CRoom room_;
  int32_t next_id_ = 100001;
  platform::ScriptedMessageSink sink_;
  platform::ScopedServices services_{{
      .messages = &sink_,
      .room_mouse =
          [](int32_t& x, int32_t& y) {
            x = mouse.x;
            y = mouse.y;
          },
  }};
};

}  // namespace evtest
