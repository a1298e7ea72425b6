// Games built with the game writer that use the resource built-ins from their
// own code and are played headless: a probe object whose create event holds
// the code under test, placed once in the first room, and a scratch folder
// for the picture, sound and other files the code loads. Results come back
// through global variables, the message boxes shown and the tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../runtime/game_loop_fixture.h"
#include "tests/support/scratch_folder_support.h"

namespace resource_test {

using game_loop_test::CodeEvent;
using gamewriter::ObjectRecord;
using gamewriter::RoomRecord;

class ResourceGame : public game_loop_test::GameLoopTest {
 protected:
  // A string literal of the script language holding the text (which holds no
  // double quote).
  static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

  // A file of the scratch folder, as a literal of the script language.
  std::string FileArg(const std::string& name) const { return Quoted(folder.Path(name)); }

  // Adds the probe object (its create event runs create_code, its other
  // events as given) and the room the game starts in, holding one probe at
  // (x, y); gives the probe's index.
  int32_t AddProbe(const std::string& create_code, std::vector<ObjectRecord::Event> events = {},
                   int32_t x = 0, int32_t y = 0) {
    ObjectRecord probe;
    probe.events = std::move(events);
    probe.events.insert(probe.events.begin(), CodeEvent(0, 0, create_code));
    probe_ = AddObject("obj_probe", probe);
    RoomRecord room;
    room.instances = {Instance(probe_, x, y)};
    game.room_order = {AddRoom("rm_probe", room)};
    return probe_;
  }

  // Builds the probe's game with create_code and starts it.
  bool Play(const std::string& create_code, std::vector<ObjectRecord::Event> events = {}) {
    AddProbe(create_code, std::move(events));
    return Start();
  }

  // A global variable of the game, or null.
  const RValue* Global(std::string_view name) const {
    return GlobalVariables().Find(UserVariableId(name), 0);
  }
  double Real(std::string_view name) const {
    const RValue* value = Global(name);
    EXPECT_TRUE(value != nullptr && value->IsReal()) << name;
    return value != nullptr && value->IsReal() ? value->real : -999;
  }
  std::string Text(std::string_view name) const {
    const RValue* value = Global(name);
    EXPECT_TRUE(value != nullptr && value->IsString()) << name;
    return value != nullptr && value->IsString() ? value->string.str() : "?";
  }

  CInstance* Probe() const { return FirstOf(probe_); }

  // Runs code for the probe as an event of it would, between steps.
  void RunCode(const std::string& code) {
    std::unique_ptr<CCode, CCodeRelease> compiled(CCode::Create(code, false));
    ASSERT_TRUE(compiled->Compile()) << CodeErrorText();
    RValue result;
    ExecuteCodeReporting(Probe(), Probe(), compiled.get(), result);
  }

  ScratchFolder folder;
  int32_t probe_ = -1;
};

}  // namespace resource_test
