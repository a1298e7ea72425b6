// Game folders: game.json read into a game file that the runner loads, the
// mistakes the reader refuses, the gamewriter command and the demo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Platform_Message.h"
#include "runtime/Game_Data.h"
#include "runtime/Game_Executable.h"
#include "runtime/Option_Main.h"
#include "runtime/Support_File.h"
#include "tools/writer/Game_Folder.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class GameFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::path(testing::TempDir()) / (std::string("folder_") + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    ClearResourceTables();
  }
  void TearDown() override {
    for (const std::string& f : IncludedFiles) fs::remove(f);
    IncludedFiles.clear();
    fs::remove_all(folder);
    ResetSettings();
  }

  // Writes the folder's game file and loads it as the runner does.
  bool WriteAndLoad(std::string* error) {
    const std::string out = (folder / "out.game").string();
    if (!gamewriter::WriteGameFromFolder(folder.string(), out, error)) return false;
    return LoadGameExecutable(out);
  }

  platform::ScriptedMessageSink sink;
  platform::ScopedMessageSink scoped{&sink};
  fs::path folder;
};

TEST_F(GameFolderTest, EverythingItDescribesReachesTheRunner) {
  Write(folder / "bar.bmp", gamewriter::MakeBmp(8, 2, std::vector<uint32_t>(16, 0x00FF00)));
  Write(folder / "help.rtf", "{\\rtf1 help}");
  Write(folder / "level.txt", "level one");
  Write(folder / "game.json", R"({
    "game_id": 77, "debug": true, "seed": -99,
    "settings": { "ShowCursor": false, "ScalePercent": 200, "ProgressBarImage": "bar.bmp",
                  "LoadingAlpha": 200, "constants": [["caf\u00e9", "1"]] },
    "information": { "caption": "Help", "width": 320, "text_file": "help.rtf" },
    "library_init": ["a = 1", "b = 2"],
    "container": { "delete_at_end": true, "overwrite": true, "target": 1 },
    "included_files": [ { "name": "level.txt", "source": "level.txt" } ],
    "rooms": [null, null],
    "room_order": [1, 0]
  })");
  std::string error;
  ASSERT_TRUE(WriteAndLoad(&error)) << error;
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(GameId, 77);
  EXPECT_TRUE(DebugMode);
  EXPECT_FALSE(settings::ShowCursor);
  EXPECT_EQ(settings::ScalePercent, 200);
  EXPECT_EQ(settings::LoadingAlpha, 200);
  // UTF-8 in the folder, Windows-1252 in the game.
  EXPECT_EQ(settings::UserConstantNames, std::vector<std::string>{"caf\xE9"});
  EXPECT_EQ(GameInformation.caption, "Help");
  EXPECT_EQ(GameInformation.width, 320);
  EXPECT_EQ(GameInformation.text, "{\\rtf1 help}");
  EXPECT_EQ(LibraryInitCode, (std::vector<std::string>{"a = 1", "b = 2"}));
  EXPECT_EQ(ResourceSlotCount(ResourceChapter::Room), 2);
  EXPECT_EQ(RoomOrder, (std::vector<int32_t>{1, 0}));
  EXPECT_TRUE(DeleteAtEnd);
  ASSERT_EQ(IncludedFiles.size(), 1u);
  EXPECT_EQ(Read(IncludedFiles[0]), "level one");
}

TEST_F(GameFolderTest, MistakesAreRefusedWithTheirPlace) {
  Write(folder / "x.txt", "x");
  const struct {
    const char* json;
    const char* says;
  } cases[] = {
      {"{", "game.json"},
      {R"({"setings": {}})", "unknown key \"setings\""},
      {R"({"settings": {"ShowCursr": true}, "rooms": [null]})", "settings.ShowCursr"},
      {R"({"settings": {"ShowCursor": 1}, "rooms": [null]})", "expected true or false"},
      {R"({"settings": {"ScalePercent": 4294967296}, "rooms": [null]})", "int32"},
      {R"({"settings": {"LoadingImage": "missing.bmp"}, "rooms": [null]})", "missing.bmp"},
      {R"({"rooms": [null], "room_order": []})", "at least one room"},
      {R"({"rooms": [null], "room_order": [1]})", "1 is not a room index"},
      {R"({"room_order": [0]})", "0 is not a room index"},
      {R"({"rooms": [{}], "room_order": [0]})", "cannot be written yet"},
      {R"({"rooms": [null], "included_files": [{"name": "READY", "source": "x.txt"}]})", "READY"},
      {R"({"rooms": [null], "included_files": [{"name": "a"}]})", "needs a name and a source"},
  };
  for (const auto& c : cases) {
    Write(folder / "game.json", c.json);
    std::string error;
    EXPECT_FALSE(gamewriter::ReadGameFolder(folder.string(), &error)) << c.json;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.json << " said: " << error;
  }
  std::string error;
  EXPECT_FALSE(gamewriter::ReadGameFolder((folder / "none").string(), &error));
  EXPECT_NE(error.find("game.json"), std::string::npos);
}

TEST_F(GameFolderTest, TheDemoLoads) {
  const std::string demo = std::string(KELVO_SOURCE_DIR) + "/examples/demo";
  const std::string out = (folder / "demo.game").string();
  std::string error;
  ASSERT_TRUE(gamewriter::WriteGameFromFolder(demo, out, &error)) << error;
  ASSERT_TRUE(LoadGameExecutable(out));
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(RoomOrder, std::vector<int32_t>{0});
  EXPECT_EQ(settings::UserConstantNames.size(), 2u);
  ASSERT_EQ(IncludedFiles.size(), 1u);
  EXPECT_EQ(fs::path(IncludedFiles[0]).filename(), "readme.txt");
}

TEST_F(GameFolderTest, TheCommand) {
  const std::string command = std::string(KELVO_BINARY_DIR) + "/bin/gamewriter";
  ASSERT_TRUE(fs::exists(command)) << command;
  const std::string demo = std::string(KELVO_SOURCE_DIR) + "/examples/demo";
  const std::string out = (folder / "cmd.game").string();
  EXPECT_EQ(std::system(("'" + command + "' '" + demo + "' '" + out + "'").c_str()), 0);
  EXPECT_TRUE(LoadGameExecutable(out));
  // A folder without game.json and a wrong argument count both fail.
  EXPECT_NE(std::system(
                ("'" + command + "' '" + folder.string() + "' '" + out + "' 2>/dev/null").c_str()),
            0);
  EXPECT_NE(std::system(("'" + command + "' 2>/dev/null").c_str()), 0);
}

}  // namespace
