// Games built with the game writer that exercise the miscellaneous built-ins:
// played in a scratch folder that is both the game's folder and the working
// folder, with the external-function test library at hand, and the errors
// they report collected.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Runner_Form.h"
#include "script/Code_Variable.h"
#include "tests/runtime/game_loop_fixture.h"
#include "tests/support/build_paths_support.h"

namespace misc_test {

namespace fs = std::filesystem;

class MiscGameTest : public game_loop_test::GameLoopTest {
 protected:
  void SetUp() override {
    GameLoopTest::SetUp();
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "kelvo-misc-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::current_path(folder_);
    GameFilePath = folder_ + "/game.exe";
  }

  void TearDown() override {
    GameLoopTest::TearDown();
    GameFilePath.clear();
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  // Copies the test library to a path below the scratch folder.
  void PlaceLibrary(const std::string& relative) const {
    const fs::path target = fs::path(folder_) / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(kelvo_test::BuiltFile("external_shapes.so"), target,
                  fs::copy_options::overwrite_existing);
  }
  void PlaceFile(const std::string& relative, std::string_view bytes) const {
    const fs::path target = fs::path(folder_) / relative;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << bytes;
  }

  // Starts a game of one object whose create event runs `create` and whose
  // step event runs `step`, with one instance in its only room.
  bool StartWith(const std::string& create, const std::string& step = "") {
    gamewriter::ObjectRecord object;
    object.events.push_back(game_loop_test::CodeEvent(0, 0, create));
    if (!step.empty()) object.events.push_back(game_loop_test::CodeEvent(3, 0, step));
    const int32_t index = AddObject("obj", object);
    gamewriter::RoomRecord room;
    room.instances.push_back(Instance(index));
    AddRoom("room0", room);
    return Start();
  }

  // A global variable's value (an array cell with an index).
  RValue Global(std::string_view name, int32_t index = 0) const {
    const RValue* found = GlobalVariables().Find(UserVariableId(name), index);
    return found != nullptr ? *found : RValue::String("<missing>");
  }

  // The messages the game reported since the last call, without the context
  // before them.
  std::vector<std::string> Reports() {
    std::vector<std::string> messages;
    for (const std::string& text : sink.Texts()) {
      const size_t body = text.find("\r\n\r\n");
      messages.push_back(body == std::string::npos ? text : text.substr(body + 4));
    }
    sink.Clear();
    return messages;
  }

  std::string folder_;
  fs::path previous_;
};

}  // namespace misc_test
