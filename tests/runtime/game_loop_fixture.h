// Games built with the game writer, loaded and prepared as the runner does,
// and played step by step on a recording device with scripted input. Event
// code reports through test built-ins: gl_log(text) appends to the log,
// gl_change(code) sets the pending change code as the room and game
// built-ins do, gl_fatal() reports a fatal error, gl_mark() notes the time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Option_Main.h"
#include "base/Support_Stream.h"
#include "base/Support_Various.h"
#include "functions/Variable_BuiltIn.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Code_Exec.h"
#include "runtime/Event_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/IO_Main.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Handle.h"
#include "runtime/Run_Main.h"
#include "runtime/Script_Main.h"
#include "runtime/Sprite_Class.h"
#include "runtime/TimeLine_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "start/Run_State.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"
#include "tools/writer/Script_Record.h"

namespace game_loop_test {

inline std::vector<std::string> log;
inline std::vector<int64_t> marks;

inline void Log(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (argc > 0) log.push_back(args[0].IsString() ? args[0].string.str() : "?");
}
inline void Change(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (argc > 0) PendingChangeCode = static_cast<int32_t>(args[0].real);
}
inline void Fatal(CInstance*, CInstance*, int, const RValue*, RValue&) {
  ReportRuntimeError("gl_fatal was called", true);
}
inline void Mark(CInstance*, CInstance*, int, const RValue*, RValue&) {
  marks.push_back(CurrentMicroseconds());
}

inline void EnsureFunction(const char* name, FunctionRoutine routine, int32_t count) {
  int32_t id = 0;
  if (!FindFunction(name, id) || id >= kFirstScriptId) RegisterFunction(name, routine, count);
}

// A code action whose text is the whole event.
inline gamewriter::ObjectRecord::Event CodeEvent(int32_t type, int32_t number, std::string code) {
  return gamewriter::ObjectRecord::Event::Code(type, number, std::move(code));
}

// One event that only logs its name.
inline gamewriter::ObjectRecord::Event LogEvent(int32_t type, int32_t number,
                                                const std::string& name) {
  return CodeEvent(type, number, "gl_log(\"" + name + "\");");
}

class GameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    EnsureFunction("gl_log", &Log, 1);
    EnsureFunction("gl_change", &Change, 1);
    EnsureFunction("gl_fatal", &Fatal, 0);
    EnsureFunction("gl_mark", &Mark, 0);
    log.clear();
    marks.clear();
    game = gamewriter::GameBuilder();
    AttachWindow(nullptr);
    InitDevice(WindowHandle(), 640, 480, false);
  }

  void TearDown() override { ResetRunState(); }

  // Loads the game built so far and compiles it as the preparation does;
  // false (with a test failure) when it does not load or compile.
  bool Load() {
    const std::string data = game.GameData();
    CStream stream(data.data(), data.size());
    if (!LoadGameData(stream)) {
      ADD_FAILURE() << "the game does not load";
      return false;
    }
    std::vector<std::pair<std::string, std::string>> constants;
    for (size_t i = 0; i < GameSettings.UserConstantNames.size(); ++i)
      constants.emplace_back(GameSettings.UserConstantNames[i], GameSettings.UserConstantValues[i]);
    const bool ok = DefineConstants(constants) && CompileTimeLines() && CompileScripts() &&
                    CompileObjectResources();
    if (!ok) ADD_FAILURE() << "the game does not compile: " << CodeErrorText();
    return ok;
  }

  // Loads, then starts the game as RunGame does before its loop.
  bool Start() {
    if (!Load()) return false;
    InstallFatalErrorHandler();
    RunningFlag = true;
    StartGame();
    return true;
  }

  // Steps as the main loop does, without its waits.
  void Steps(int n) {
    for (int i = 0; i < n && RunningFlag; ++i) SingleStep();
  }

  std::string Joined() const {
    std::string all;
    for (const std::string& entry : log) {
      if (!all.empty()) all += ' ';
      all += entry;
    }
    return all;
  }

  int32_t AddObject(const std::string& name, gamewriter::ObjectRecord object) {
    return game.objects.Add(name, gamewriter::ObjectRecordBytes(object));
  }
  int32_t AddRoom(const std::string& name, const gamewriter::RoomRecord& room) {
    return game.rooms.Add(name, gamewriter::RoomRecordBytes(room));
  }
  // An instance of the room definition with the next id of the game.
  gamewriter::RoomRecord::Instance Instance(int32_t object, int32_t x = 0, int32_t y = 0,
                                            std::string code = {}) {
    gamewriter::RoomRecord::Instance instance;
    instance.object = object;
    instance.x = x;
    instance.y = y;
    instance.id = ++game.last_instance_id;
    instance.creation_code = std::move(code);
    return instance;
  }
  // A sprite of w x h opaque pixels with a full bounding box, in `frames`
  // frames.
  int32_t AddBoxSprite(const std::string& name, int32_t w, int32_t h, int32_t frames = 1) {
    gamewriter::SpriteRecord sprite;
    sprite.width = w;
    sprite.height = h;
    sprite.bbox_right = w - 1;
    sprite.bbox_bottom = h - 1;
    sprite.transparent = false;
    sprite.precise = false;
    gamewriter::Image32 frame;
    frame.width = w;
    frame.height = h;
    frame.pixels.assign(size_t(w) * size_t(h), 0xFFFFFFFFu);
    sprite.frames.assign(size_t(frames), frame);
    return game.sprites.Add(name, gamewriter::SpriteRecordBytes(sprite));
  }

  CInstance* FirstOf(int32_t object) const {
    return FindLiveInstance(CurrentRoomInstances{}, [&](const CInstance* instance) {
      return instance->object_index == object;
    });
  }
  int32_t CountOf(int32_t object) const {
    int32_t n = 0;
    ForEachLiveInstance(CurrentRoomInstances{},
                        [&](const CInstance* instance) { n += instance->object_index == object; });
    return n;
  }
  double GlobalReal(std::string_view name) const {
    const RValue* found = GlobalVariables().Find(UserVariableId(name), 0);
    return found != nullptr ? found->real : -999;
  }

  // The messages shown, without the context in front of each.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& text : sink.Texts()) {
      const size_t cut = text.rfind("\r\n\r\n");
      out.push_back(cut == std::string::npos ? text : text.substr(cut + 4));
    }
    return out;
  }

  gamewriter::GameBuilder game;
  platform::RecordingDevice* recording = nullptr;
  platform::ScriptedMessageSink sink;
  platform::ScopedServices services{{
      .messages = &sink,
      .device = platform::FakeFactory(recording),
  }};
};

}  // namespace game_loop_test
