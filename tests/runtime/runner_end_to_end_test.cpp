// The built runner program on files that are not games, without a display:
// the message goes to standard error and the exit status says it failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/writer/Game_Writer.h"
#include "tools/writer/Script_Record.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kOffset = 567991;

struct RunResult {
  int exit_code = -1;
  std::string error_output;
};

class RunnerEndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("kelvo_e2e_" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "tmp");
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Runs the runner with the arguments, headless, TMPDIR in the scratch folder.
  RunResult Run(const std::vector<std::string>& args, const fs::path& folder = {}) {
    std::string runner = KELVO_BINARY_DIR "/bin/runner";
    std::string err_path = (scratch_ / "stderr.txt").string();
    std::vector<std::string> argv_s{runner};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s{"KELVO_HEADLESS=1", "SDL_VIDEODRIVER=offscreen",
                                   "SDL_AUDIODRIVER=dummy", "TMPDIR=" + (scratch_ / "tmp").string(),
                                   "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (std::string& e : env_s) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string cwd = folder.empty() ? scratch_.string() : folder.string();
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    RunResult result;
    int rc = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << runner;
    if (rc != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(err_path);
    result.error_output.assign(std::istreambuf_iterator<char>(in), {});
    return result;
  }

  std::string WriteFile(const std::string& name, const std::string& contents) {
    fs::path path = scratch_ / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  static std::string Int32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = static_cast<char>((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
  }

  // No runner folder may outlive the run.
  void ExpectTempFoldersRemoved() {
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_ / "tmp"), fs::directory_iterator()), 0);
  }

  fs::path scratch_;
};

TEST_F(RunnerEndToEndTest, FilesThatAreNotGamesFailWithTheirMessage) {
  struct Case {
    const char* name;
    std::string contents;
    const char* message;
  };
  const Case cases[] = {
      {"short.txt", "not a game at all", "Error: Not a valid Lorvane 6 file."},
      {"wrongmagic.bin", std::string(kOffset, '\0') + Int32(1234) + Int32(11955279),
       "Error: Not a valid Lorvane 6 file."},
      {"wrongversion.bin", std::string(kOffset, '\0') + Int32(11537363) + Int32(1),
       "Error: Wrong version number."},
      // Exactly as long as the offset: the size test passes, the read fails.
      {"exact.bin", std::string(kOffset, '\0'),
       "Failed to load the game data. File seems corrupted."},
  };
  for (const Case& c : cases) {
    std::string path = WriteFile(c.name, c.contents);
    RunResult r = Run({path});
    EXPECT_NE(r.exit_code, 0) << c.name;
    EXPECT_NE(r.error_output.find(c.message), std::string::npos)
        << c.name << ": " << r.error_output;
    ExpectTempFoldersRemoved();
  }
}

TEST_F(RunnerEndToEndTest, MissingFileCannotBeRead) {
  RunResult r = Run({(scratch_ / "no-such-game.exe").string(), "extra", "args"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.error_output.find("Error: Cannot read the file."), std::string::npos)
      << r.error_output;
  ExpectTempFoldersRemoved();
}

TEST_F(RunnerEndToEndTest, WithoutAGameTheRunnerReadsItsOwnFile) {
  // The runner's own image carries no game here.
  RunResult r = Run({});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.error_output.find("Error: Not a valid Lorvane 6 file."), std::string::npos)
      << r.error_output;
}

// A game that loads and prepares ends cleanly until the game loop runs it.
TEST_F(RunnerEndToEndTest, ValidGameRunsAndEndsWithExitZero) {
  gamewriter::GameBuilder game;
  game.rooms.AddEmpty();
  gamewriter::ContainerBuilder file;
  file.game_data = game.GameData();
  std::string path = (scratch_ / "game.exe").string();
  ASSERT_TRUE(file.WriteFile(path));
  RunResult r = Run({path, "-level", "3"});
  EXPECT_EQ(r.exit_code, 0) << r.error_output;
  EXPECT_EQ(r.error_output, "");
  ExpectTempFoldersRemoved();
}

// The preparation compiles the game's constants and scripts; a failure ends
// the start with its message and a non-zero status.
TEST_F(RunnerEndToEndTest, PreparationCompilesConstantsAndScripts) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> constants;
    std::string script;
    int exit_code;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"good", {{"speed_max", "4 * 2"}}, "return argument0 + speed_max;", 0, {}},
      {"bad script",
       {},
       "x = ;",
       1,
       {"COMPILATION ERROR in Script: scr_bad", "Failed to compile the scripts."}},
      {"bad constant", {{"broken", "1 +"}}, "return 1;", 1, {"Failed to define the constants."}},
  };
  for (const Case& c : cases) {
    gamewriter::GameBuilder game;
    game.settings.constants = c.constants;
    game.scripts.Add(c.exit_code == 0 ? "scr_good" : "scr_bad", gamewriter::ScriptRecord(c.script));
    game.rooms.AddEmpty();
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    std::string path = (scratch_ / "game.exe").string();
    ASSERT_TRUE(file.WriteFile(path));
    RunResult r = Run({path});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.error_output;
    for (const std::string& message : c.messages)
      EXPECT_NE(r.error_output.find(message), std::string::npos)
          << c.name << ": " << message << " missing from " << r.error_output;
    if (c.messages.empty()) {
      EXPECT_EQ(r.error_output, "") << c.name;
    }
  }
}

TEST_F(RunnerEndToEndTest, IncludedFilesAreDeletedAtTheEndWhenTheGameAsks) {
  for (bool delete_at_end : {false, true}) {
    gamewriter::GameBuilder game;
    game.rooms.AddEmpty();
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    file.target = 0;  // the current directory
    file.delete_at_end = delete_at_end;
    file.files = {{"data.txt", "contents"}, {"..\\outside.txt", "escape"}};
    std::string path = (scratch_ / "game.exe").string();
    ASSERT_TRUE(file.WriteFile(path));
    fs::create_directories(scratch_ / "run");
    RunResult r = Run({path}, scratch_ / "run");
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(fs::exists(scratch_ / "run" / "data.txt"), !delete_at_end);
    EXPECT_FALSE(fs::exists(scratch_ / "outside.txt"));
    fs::remove_all(scratch_ / "run");
  }
}

}  // namespace
