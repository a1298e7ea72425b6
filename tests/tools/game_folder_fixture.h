// A scratch game folder per test: its files written by the test, the game
// file written from it by the game writer and loaded as the runner loads it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/Support_File.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Executable.h"
#include "start/Run_State.h"
#include "tests/support/scratch_folder_support.h"
#include "tools/writer/Game_Folder.h"

namespace game_folder_fixture {

namespace fs = std::filesystem;

inline void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class GameFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of the test's own: two runs of the tests at once never meet.
    scratch = std::make_unique<ScratchFolder>();
    folder = scratch->Root();
    // Function actions name built-in functions.
    StartRunState();
  }
  void TearDown() override {
    for (const std::string& f : IncludedFiles) fs::remove(f);
    scratch.reset();
    ResetRunState();
  }

  // Writes the folder's game file and loads it as the runner does.
  bool WriteAndLoad(std::string* error) {
    const std::string out = (folder / "out.game").string();
    if (!gamewriter::WriteGameFromFolder(folder.string(), out, error)) return false;
    return LoadGameExecutable(out);
  }

  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped{{.messages = &sink}};
  std::unique_ptr<ScratchFolder> scratch;
  fs::path folder;
};

}  // namespace game_folder_fixture
