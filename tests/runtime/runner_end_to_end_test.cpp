// The built runner program without a display: files that are not games (the
// message goes to standard error and the exit status says it failed), games
// played to their end, runs ended by quit signals, and a game that renders
// through kelvo_core into its window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Graphics_Bitmap32.h"
#include "tests/support/audio_support.h"
#include "tests/support/bitmap_file_support.h"
#include "tests/support/build_paths_support.h"
#include "tests/support/writer_example_support.h"
#include "tools/writer/Game_Folder.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"
#include "tools/writer/Script_Record.h"
// Last: Xlib's names are macros.
#include <X11/Xatom.h>

#include "tests/support/xvfb_support.h"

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

  // Starts the runner with the arguments, headless, TMPDIR in the scratch
  // folder, and the extra environment. A game that starts plays at most
  // `steps` steps (0: no limit), without waiting between them unless `paced`.
  pid_t Start(const std::vector<std::string>& args, const fs::path& folder = {}, int steps = 3,
              bool paced = false, const std::vector<std::string>& extra_env = {}) {
    std::string runner = std::string(kelvo_test::BinaryDir()) + "/bin/runner";
    std::string err_path = (scratch_ / "stderr.txt").string();
    std::vector<std::string> argv_s{runner};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s{
        "KELVO_HEADLESS=1",      "SDL_VIDEODRIVER=offscreen",
        "SDL_AUDIODRIVER=dummy", "TMPDIR=" + (scratch_ / "tmp").string(),
        "PATH=/usr/bin:/bin",    "KELVO_STEP_LIMIT=" + std::to_string(steps)};
    if (!paced) env_s.emplace_back("KELVO_SKIP_WAITS=1");
    // An entry of the extra environment replaces the default of its name; a
    // name alone removes it.
    for (const std::string& entry : extra_env) {
      const size_t equals = entry.find('=');
      const std::string name =
          equals == std::string::npos ? entry + "=" : entry.substr(0, equals + 1);
      std::erase_if(env_s, [&](const std::string& e) { return e.starts_with(name); });
      if (equals != std::string::npos) env_s.push_back(entry);
    }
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
    int rc = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << runner;
    return rc == 0 ? pid : -1;
  }

  // Waits for the runner started by Start; one that has not ended within the
  // limit is killed and reported with exit code -1.
  RunResult Wait(pid_t pid, std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    RunResult result;
    if (pid <= 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool ended = true;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ended = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended) result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(scratch_ / "stderr.txt");
    result.error_output.assign(std::istreambuf_iterator<char>(in), {});
    return result;
  }

  RunResult Run(const std::vector<std::string>& args, const fs::path& folder = {}, int steps = 3,
                bool paced = false) {
    return Wait(Start(args, folder, steps, paced));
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

// A game that loads and prepares runs until its end (here the step limit)
// and the runner exits cleanly.
TEST_F(RunnerEndToEndTest, ValidGameRunsAndEndsWithExitZero) {
  gamewriter::GameBuilder game;
  game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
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
    game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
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

// Games that report through a file their game end event writes: the steps
// counted, the room they ended in and the score.
class PlayedGameTest : public RunnerEndToEndTest {
 protected:
  static gamewriter::ObjectRecord::Event Code(int32_t type, int32_t number, std::string code) {
    return gamewriter::ObjectRecord::Event::Code(type, number, std::move(code));
  }
  // An object that counts steps and writes "steps room score" at game end.
  static gamewriter::ObjectRecord Reporter() {
    gamewriter::ObjectRecord reporter;
    reporter.persistent = true;
    reporter.events = {
        Code(3, 0, "global.steps += 1;"),
        Code(7, 3,
             "var f; f = file_text_open_write(\"result.txt\");"
             "file_text_write_string(f, string(global.steps) + \" \" + string(room) + \" \""
             " + string(score)); file_text_close(f);"),
    };
    return reporter;
  }
  // Writes a game of one room with `count` instances of an object with the
  // events; its path.
  std::string WriteGame(std::vector<gamewriter::ObjectRecord::Event> events, int count) {
    gamewriter::GameBuilder game;
    gamewriter::ObjectRecord object;
    object.events = std::move(events);
    gamewriter::RoomRecord room;
    const int32_t index = game.objects.Add("obj_game", gamewriter::ObjectRecordBytes(object));
    for (int i = 0; i < count; ++i) {
      gamewriter::RoomRecord::Instance instance;
      instance.object = index;
      instance.id = ++game.last_instance_id;
      instance.x = 10 * i;
      room.instances.push_back(instance);
    }
    game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    const std::string path = (scratch_ / "game.exe").string();
    EXPECT_TRUE(file.WriteFile(path));
    return path;
  }
  // A room of the room speed holding one instance of the object.
  static void OneObjectRoom(gamewriter::GameBuilder& game, const char* name,
                            const gamewriter::ObjectRecord& object, int32_t speed = 30) {
    gamewriter::RoomRecord room;
    room.speed = speed;
    AddInstanceOf(game, room, name, object);
    game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
  }
  // Adds the object to the game and an instance of it to the room.
  static void AddInstanceOf(gamewriter::GameBuilder& game, gamewriter::RoomRecord& room,
                            const char* name, const gamewriter::ObjectRecord& object) {
    gamewriter::RoomRecord::Instance instance;
    instance.object = game.objects.Add(name, gamewriter::ObjectRecordBytes(object));
    instance.id = ++game.last_instance_id;
    room.instances.push_back(instance);
  }
  // Adds a sound of the kind holding the file (a MIDI file for kind 1).
  static void AddSound(gamewriter::GameBuilder& game, const char* name,
                       const audio_fixtures::Bytes& file, int32_t kind = 0) {
    gamewriter::SoundRecord sound;
    sound.kind = kind;
    if (kind == 1) sound.file_type = ".mid";
    sound.data = std::string(file.begin(), file.end());
    game.sounds.Add(name, gamewriter::SoundRecordBytes(sound));
  }
  std::string RunAndReadResult(gamewriter::GameBuilder& game, int steps, RunResult* run = nullptr,
                               bool paced = false) {
    game.library_init = {"global.steps = 0;"};
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    const std::string path = (scratch_ / "game.exe").string();
    EXPECT_TRUE(file.WriteFile(path));
    fs::create_directories(scratch_ / "run");
    RunResult r = Run({path}, scratch_ / "run", steps, paced);
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    if (run != nullptr) *run = r;
    std::ifstream in(scratch_ / "run" / "result.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text;
  }
};

TEST_F(PlayedGameTest, TheGamePlaysItsStepsAndRoomsAndEndsWithItsEndEvents) {
  gamewriter::GameBuilder game;
  gamewriter::ObjectRecord reporter = Reporter();
  // After the second step the game goes on in the second room and scores.
  reporter.events.push_back(Code(3, 2, "if (global.steps == 2) room = 1; score += 1;"));
  const int32_t index = game.objects.Add("obj_reporter", gamewriter::ObjectRecordBytes(reporter));
  gamewriter::RoomRecord first;
  gamewriter::RoomRecord::Instance instance;
  instance.object = index;
  instance.id = ++game.last_instance_id;
  first.instances = {instance};
  game.rooms.Add("first", gamewriter::RoomRecordBytes(first));
  game.rooms.Add("second", gamewriter::RoomRecordBytes({}));
  game.room_order = {0, 1};
  EXPECT_EQ(RunAndReadResult(game, 5), "5 1 5");
  ExpectTempFoldersRemoved();
}

// A fatal error ends the game at once, through its end events; the runner
// still ends normally.
TEST_F(PlayedGameTest, AFatalErrorEndsTheGame) {
  gamewriter::GameBuilder game;
  game.settings.AbortOnError = true;
  gamewriter::ObjectRecord reporter = Reporter();
  reporter.events.push_back(Code(3, 2, "if (global.steps == 2) y = undefined_variable;"));
  OneObjectRoom(game, "obj_reporter", reporter);
  RunResult r;
  EXPECT_EQ(RunAndReadResult(game, 50, &r), "2 0 0");
  EXPECT_NE(r.error_output.find("undefined_variable"), std::string::npos) << r.error_output;
}

// The example the game folder reader's header shows builds a game that
// plays: its included file goes into a folder of the temporary folder, which
// goes with the run.
TEST_F(RunnerEndToEndTest, TheGameWritersExamplePlays) {
  const fs::path folder = scratch_ / "example";
  fs::create_directories(folder);
  writer_example::WriteExampleFolder(folder);
  const std::string path = (scratch_ / "example.game").string();
  std::string error;
  ASSERT_TRUE(gamewriter::WriteGameFromFolder(folder.string(), path, &error)) << error;
  fs::create_directories(scratch_ / "run");
  const RunResult r = Run({path}, scratch_ / "run", 3);
  EXPECT_EQ(r.exit_code, 0) << r.error_output;
  EXPECT_EQ(r.error_output, "");
  ExpectTempFoldersRemoved();
}

// Paths far longer than any drawing, drawn in the create event and every
// step: the game plays its steps and ends normally, nothing reported.
TEST_F(PlayedGameTest, DrawingHugePathsNeitherHangsNorFails) {
  gamewriter::GameBuilder game;
  gamewriter::PathRecord far;
  far.closed = false;
  far.points = {{0, 0, 100}, {1e300, 0, 100}};
  game.paths.Add("pth_far", gamewriter::PathRecordBytes(far));
  game.paths.Add("pth_line", gamewriter::PathRecordBytes({}));
  gamewriter::ObjectRecord drawer = Reporter();
  drawer.events.push_back(Code(0, 0,
                               "draw_path(pth_far, 0, 0, true);"
                               "mp_linear_path(pth_line, 1000000000000, 0, 1000000000, false);"
                               "draw_path(pth_line, 0, 0, true);"));
  drawer.events.push_back(
      Code(8, 0, "draw_path(pth_far, 0, 0, true); draw_path(pth_line, x, y, false);"));
  OneObjectRoom(game, "obj_drawer", drawer);
  RunResult r;
  EXPECT_EQ(RunAndReadResult(game, 3, &r), "3 0 0");
  EXPECT_EQ(r.error_output, "");
}

// Without being asked to skip them the steps keep the room speed: 15 steps
// at speed 30, each followed by its wait, cannot end sooner than 0.5 s.
TEST_F(PlayedGameTest, StepsKeepTheRoomSpeed) {
  gamewriter::GameBuilder game;
  OneObjectRoom(game, "obj_reporter", Reporter(), 30);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunAndReadResult(game, 15, nullptr, true), "15 0 0");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(480));
}

// Sounds play, loop and stop in a game run headless on SDL's silent driver,
// and sound_isplaying follows them in real time: a short sound has ended
// after 20 steps at speed 30 while looped ones still play until stopped.
TEST_F(PlayedGameTest, SoundsPlayLoopAndStop) {
  namespace af = audio_fixtures;
  gamewriter::GameBuilder game;
  AddSound(game, "snd_beep", af::SineWav(440, 0.3));
  AddSound(game, "snd_loop", af::SineWav(660, 0.2));
  AddSound(game, "snd_music", af::Midi(1), 1);
  const std::string state =
      "string(sound_isplaying(snd_beep)) + string(sound_isplaying(snd_loop)) + "
      "string(sound_isplaying(snd_music))";
  gamewriter::ObjectRecord player;
  player.events = {
      Code(0, 0,
           "sound_play(snd_beep); sound_loop(snd_loop); sound_loop(snd_music); global.log = " +
               state + ";"),
      Code(3, 0,
           "global.steps += 1; if (global.steps == 20) { global.log += \" \" + " + state +
               "; sound_stop(snd_loop); sound_stop(snd_music); global.log += \" \" + " + state +
               "; sound_play(snd_beep); sound_play(99); }"
               "if (global.steps == 21) global.log += \" \" + string(sound_isplaying(snd_beep));"),
      Code(7, 3,
           "var f; f = file_text_open_write(\"result.txt\"); file_text_write_string(f, global.log);"
           " file_text_close(f);"),
  };
  OneObjectRoom(game, "obj_player", player, 30);
  RunResult r;
  EXPECT_EQ(RunAndReadResult(game, 25, &r, true), "111 011 000 1");
  // The missing sound was reported, and the game went on.
  EXPECT_NE(r.error_output.find("Sound does not exist."), std::string::npos) << r.error_output;
  ExpectTempFoldersRemoved();
}

// A game played by its built-ins: a mover goes to a wall, and at the
// collision makes a spark and goes; the spark moves on to the next room,
// which saves the game and restarts it. The second time round that room
// loads the save, whose controller then ends the game. Each event notes
// what it saw in a file.
// The demo game played by the runner without a display, steered by an
// autopilot object added to a copy of its folder: each step it puts the
// player onto a coin, and once the hall is empty it goes to the vault. The
// demo's own actions take the coins and score them, and emptying the vault
// shows the winning message (on standard error here) and starts the game
// again. The autopilot notes each room entered with the score it found.
TEST_F(PlayedGameTest, TheDemoGamePlaysItsActionsToTheWin) {
  const fs::path demo = fs::path(kelvo_test::SourceDir()) / "examples" / "demo";
  const fs::path copy = scratch_ / "demo";
  fs::create_directories(copy);
  for (const auto& entry : fs::directory_iterator(demo)) fs::copy(entry.path(), copy);
  nlohmann::json manifest;
  std::ifstream(copy / "game.json") >> manifest;
  manifest["library_init"].push_back("global.log = '';");
  manifest["objects"].push_back(
      {{"name", "obj_autopilot"},
       {"events",
        {{{"type", "step"},
          {"actions",
           {{{"code",
              "var c; c = instance_find(obj_coin, 0);"
              "if (c != noone) { obj_player.x = c.x; obj_player.y = c.y; }"
              "else if (room == room_hall) room = room_vault;"}}}}},
         {{"type", "other"},
          {"number", 4},
          {"actions", {{{"code", "global.log += string(room) + ':' + string(score) + ' ';"}}}}},
         {{"type", "other"},
          {"number", 3},
          {"actions",
           {{{"code",
              "var f; f = file_text_open_append('autopilot.txt');"
              "file_text_write_string(f, global.log); file_text_writeln(f); "
              "file_text_close(f);"}}}}}}}});
  for (auto& room : manifest["rooms"])
    room["instances"].push_back({{"object", "obj_autopilot"}, {"x", 0}, {"y", 0}});
  std::ofstream(copy / "game.json") << manifest.dump(2);
  const std::string game = (scratch_ / "demo.game").string();
  std::string error;
  ASSERT_TRUE(gamewriter::WriteGameFromFolder(copy.string(), game, &error)) << error;

  fs::create_directories(scratch_ / "run");
  const RunResult r = Run({game}, scratch_ / "run", 25);
  EXPECT_EQ(r.exit_code, 0) << r.error_output;
  // Hall: four coins of 10; vault: five more, then the win starts the game
  // again, twice in 25 steps, and the third round ends with the run.
  std::ifstream in(scratch_ / "run" / "autopilot.txt");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // Each game end wrote its line, ended by CR LF.
  EXPECT_EQ(first, "0:0 1:40 \r");
  EXPECT_EQ(second, "0:0 1:40 \r");
  size_t wins = 0;
  for (size_t at = r.error_output.find("You emptied the vault: you win!"); at != std::string::npos;
       at = r.error_output.find("You emptied the vault: you win!", at + 1))
    ++wins;
  EXPECT_EQ(wins, 2u) << r.error_output;
  EXPECT_EQ(r.error_output.find("Failed to locate"), std::string::npos) << r.error_output;
  EXPECT_EQ(r.error_output.find("ERROR"), std::string::npos) << r.error_output;
  ExpectTempFoldersRemoved();
}

TEST_F(PlayedGameTest, GameAndMotionBuiltinsPlayAGameThroughRestartAndLoad) {
  gamewriter::GameBuilder game;
  game.scripts.Add("note", gamewriter::ScriptRecord(
                               "var f; f = file_text_open_append(\"result.txt\");"
                               " file_text_write_string(f, argument0); file_text_writeln(f);"
                               " file_text_close(f);"));
  gamewriter::SpriteRecord box;
  box.width = box.height = 16;
  box.bbox_right = box.bbox_bottom = 15;
  box.transparent = false;
  gamewriter::Image32 pixels;
  pixels.width = pixels.height = 16;
  pixels.pixels.assign(256, 0xFFFFFFFFu);
  box.frames = {pixels};
  const int32_t sprite = game.sprites.Add("spr_box", gamewriter::SpriteRecordBytes(box));

  gamewriter::ObjectRecord wall;
  wall.sprite = sprite;
  wall.solid = true;
  const int32_t wall_index = game.objects.Add("obj_wall", gamewriter::ObjectRecordBytes(wall));
  gamewriter::ObjectRecord spark;
  spark.events = {Code(0, 0, "note(\"spark \" + string(instance_number(obj_mover)));"),
                  Code(3, 0, "room_goto_next();")};
  game.objects.Add("obj_spark", gamewriter::ObjectRecordBytes(spark));
  gamewriter::ObjectRecord mover;
  mover.sprite = sprite;
  mover.events = {
      Code(0, 0, "motion_set(0, 8); if (file_exists(\"restarted\")) score = 500 else score = 10;"),
      Code(4, wall_index,
           "note(\"hit \" + string(x)); instance_create(x, y - 50, obj_spark);"
           " instance_destroy();")};
  const int32_t mover_index = game.objects.Add("obj_mover", gamewriter::ObjectRecordBytes(mover));
  gamewriter::ObjectRecord controller;
  controller.events = {
      Code(0, 0, "phase = 0;"),
      Code(7, 4,
           "if (!file_exists(\"restarted\")) { note(\"middle \" + string(score)); phase = 1;"
           " game_save(\"slot.sav\"); var f; f = file_text_open_write(\"restarted\");"
           " file_text_close(f); game_restart(); }"
           " else { note(\"again \" + string(score)); game_load(\"slot.sav\"); }"),
      Code(3, 0, "if (phase == 1) { note(\"loaded \" + string(score)); game_end(); }"),
      Code(7, 3, "note(\"end\");")};
  const int32_t controller_index =
      game.objects.Add("obj_controller", gamewriter::ObjectRecordBytes(controller));

  auto instance = [&](int32_t object, int32_t x, int32_t y) {
    gamewriter::RoomRecord::Instance i;
    i.object = object;
    i.x = x;
    i.y = y;
    i.id = ++game.last_instance_id;
    return i;
  };
  gamewriter::RoomRecord first;
  first.instances = {instance(mover_index, 0, 100), instance(wall_index, 200, 100)};
  game.rooms.Add("first", gamewriter::RoomRecordBytes(first));
  gamewriter::RoomRecord middle;
  middle.instances = {instance(controller_index, 0, 0)};
  game.rooms.Add("middle", gamewriter::RoomRecordBytes(middle));
  game.room_order = {0, 1};

  gamewriter::ContainerBuilder file;
  file.game_data = game.GameData();
  const std::string path = (scratch_ / "game.exe").string();
  ASSERT_TRUE(file.WriteFile(path));
  fs::create_directories(scratch_ / "run");
  RunResult r = Run({path}, scratch_ / "run", 500);
  EXPECT_EQ(r.exit_code, 0) << r.error_output;
  EXPECT_EQ(r.error_output, "");
  std::ifstream in(scratch_ / "run" / "result.txt");
  const std::string notes((std::istreambuf_iterator<char>(in)), {});
  // The mover meets the solid wall once its box reaches x 200, at x 192,
  // and is put back to 184 for its collision event, where it is still
  // counted. The restart ends the game first, through its end events.
  EXPECT_EQ(notes,
            "hit 184\r\nspark 1\r\nmiddle 10\r\nend\r\nhit 184\r\nspark 1\r\n"
            "again 500\r\nloaded 10\r\nend\r\n");
  EXPECT_TRUE(fs::exists(scratch_ / "run" / "slot.sav"));
  ExpectTempFoldersRemoved();
}

TEST_F(RunnerEndToEndTest, IncludedFilesAreDeletedAtTheEndWhenTheGameAsks) {
  for (bool delete_at_end : {false, true}) {
    gamewriter::GameBuilder game;
    game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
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

// Included files in folders of their own, in the current directory or the
// temporary folder: the folders made for them go at the end when the game
// asks, and the temporary folder goes with all it holds either way.
TEST_F(RunnerEndToEndTest, FoldersMadeForIncludedFilesGoWithThem) {
  for (const int32_t target : {0, 1}) {
    for (const bool delete_at_end : {false, true}) {
      SCOPED_TRACE(std::to_string(target) + (delete_at_end ? " deleting" : " keeping"));
      gamewriter::GameBuilder game;
      game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
      gamewriter::ContainerBuilder file;
      file.game_data = game.GameData();
      file.target = target;
      file.delete_at_end = delete_at_end;
      file.files = {{"data\\levels\\one.txt", "one"}, {"data\\two.txt", "two"}};
      const std::string path = (scratch_ / "game.exe").string();
      ASSERT_TRUE(file.WriteFile(path));
      fs::create_directories(scratch_ / "run");
      const RunResult r = Run({path}, scratch_ / "run");
      EXPECT_EQ(r.exit_code, 0) << r.error_output;
      const bool kept = target == 0 && !delete_at_end;
      EXPECT_EQ(fs::exists(scratch_ / "run" / "data" / "levels" / "one.txt"), kept);
      EXPECT_EQ(fs::exists(scratch_ / "run" / "data"), kept);
      ExpectTempFoldersRemoved();
      fs::remove_all(scratch_ / "run");
    }
  }
}

// Quit signals end the runner in every state: a game that pumps ends through
// its end events; one stuck in a script is ended within about a second. The
// temporary folder goes either way, and the status is 128 + the signal.
class QuitSignalRunTest : public PlayedGameTest {
 protected:
  // A game of one room with `count` instances of an object with the events,
  // started with no step limit, its steps paced.
  pid_t StartGame(std::vector<gamewriter::ObjectRecord::Event> events, int count) {
    fs::create_directories(scratch_ / "run");
    return Start({WriteGame(std::move(events), count)}, scratch_ / "run", 0, true);
  }

  // Waits (bounded) for the file the game writes once it runs what is tested.
  bool WaitForFile(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(scratch_ / "run" / name)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  static constexpr const char* kReady =
      "var f; f = file_text_open_write(\"ready.txt\"); file_text_close(f);";
};

TEST_F(QuitSignalRunTest, ASignalEndsTheRunnerInEveryState) {
  std::string nested_with;
  for (int i = 0; i < 12; ++i) nested_with += "with (all) ";
  nested_with += "{ x += 1; }";
  struct Case {
    const char* name;
    std::vector<gamewriter::ObjectRecord::Event> events;
    int signal;
    bool ends_in_order;  // the game end event runs
  };
  const std::string game_end =
      "var f; f = file_text_open_write(\"ended.txt\"); file_text_close(f);";
  const Case cases[] = {
      {"a create event that never ends",
       {Code(0, 0, std::string(kReady) + "while (true) {}"), Code(7, 3, game_end)},
       SIGTERM,
       false},
      {"nested with in a draw event",
       {Code(8, 0, std::string(kReady) + nested_with), Code(7, 3, game_end)},
       SIGINT,
       false},
      {"a game that steps and pumps", {Code(3, 0, kReady), Code(7, 3, game_end)}, SIGHUP, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(scratch_ / "run");
    pid_t pid = StartGame(c.events, 10);
    ASSERT_GT(pid, 0) << c.name;
    if (!WaitForFile("ready.txt")) {
      ADD_FAILURE() << c.name << ": the game never got going";
      Wait(pid, std::chrono::milliseconds(0));
      continue;
    }
    kill(pid, c.signal);
    // It ends about a second later at most; the bound leaves room for a
    // loaded machine, where tearing the process down can take seconds more.
    RunResult r = Wait(pid, std::chrono::seconds(10));
    EXPECT_EQ(r.exit_code, 128 + c.signal) << c.name << " (-1: still running)\n" << r.error_output;
    EXPECT_EQ(fs::exists(scratch_ / "run" / "ended.txt"), c.ends_in_order) << c.name;
    ExpectTempFoldersRemoved();
  }
}

// The registry store is read at start-up: a FIFO there must not hold the
// runner, nor may the game's registry writes.
TEST_F(PlayedGameTest, AFifoAsTheRegistryStoreDoesNotHoldTheRunner) {
  const std::string store = (scratch_ / "registry").string();
  ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
  const std::string path =
      WriteGame({Code(0, 0, "registry_write_string(\"name\", \"value\");")}, 1);
  RunResult r =
      Wait(Start({path}, {}, 3, false, {"KELVO_REGISTRY_FILE=" + store}), std::chrono::seconds(60));
  EXPECT_EQ(r.exit_code, 0) << "(-1: still running)\n" << r.error_output;
  struct stat st {};
  ASSERT_EQ(lstat(store.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The lines of a text, each without its line break.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A run whose window nobody can see, and that no step limit bounds, says so
// in one line with how it ends; a bounded run or one on a display says nothing.
TEST_F(PlayedGameTest, AnUnboundedRunWithoutAWindowSaysHowItEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    int steps;  // 0: no limit
    bool notice;
  };
  const Case cases[] = {
      {"the offscreen driver", {}, 0, true},
      {"no driver and no display named", {"SDL_VIDEODRIVER"}, 0, true},
      {"an empty driver name and no display", {"SDL_VIDEODRIVER="}, 0, true},
      {"a step limit", {}, 5, false},
  };
  // The game ends itself in its first step.
  const std::string path = WriteGame({Code(3, 0, "game_end();")}, 1);
  for (const Case& c : cases) {
    const RunResult r = Wait(Start({path}, {}, c.steps, false, c.env), std::chrono::seconds(60));
    EXPECT_EQ(r.exit_code, 0) << c.name << " (-1: still running)\n" << r.error_output;
    const std::vector<std::string> lines = LinesOf(r.error_output);
    if (!c.notice) {
      EXPECT_EQ(r.error_output, "") << c.name;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << r.error_output;
    EXPECT_NE(lines[0].find("without a window"), std::string::npos) << c.name << ": " << lines[0];
    EXPECT_NE(lines[0].find("KELVO_STEP_LIMIT"), std::string::npos) << c.name << ": " << lines[0];
  }
}

// No sound device: the sound library's probing prints nothing of its own, the
// runner says it in one line at most and plays on silently. Here ALSA is the
// output SDL finds, its default device on a sound card that is not there.
TEST_F(PlayedGameTest, AMissingSoundDeviceIsOneLineAtMost) {
  const std::string config =
      WriteFile("asound.conf", "pcm.!default { type hw card \"kelvo_none\" }\n");
  const std::string path = WriteGame({}, 1);
  // SDL's own choice of driver, or the one the environment names.
  for (const char* driver : {"SDL_AUDIODRIVER", "SDL_AUDIODRIVER=alsa"}) {
    const RunResult r = Wait(
        Start({path}, {}, 3, false,
              {driver, "ALSA_CONFIG_PATH=" + config, "PULSE_SERVER=unix:/nonexistent/kelvo-pulse",
               "PIPEWIRE_REMOTE=/nonexistent/kelvo-pipewire"}),
        std::chrono::seconds(60));
    EXPECT_EQ(r.exit_code, 0) << driver << " (-1: still running)\n" << r.error_output;
    EXPECT_EQ(r.error_output.find("ALSA lib"), std::string::npos) << driver << ":\n"
                                                                  << r.error_output;
    EXPECT_LE(LinesOf(r.error_output).size(), 1u) << driver << ":\n" << r.error_output;
  }
}

}  // namespace

namespace {

// A game that measures text with its own font, asks colours, the window and
// the tiles of its room, and draws shapes, text and a sprite over a tile; it
// saves the screen in its second step's drawing.
TEST_F(PlayedGameTest, GraphicsBuiltinsAnswerAndTheSavedScreenShowsTheDrawing) {
  gamewriter::GameBuilder game;
  game.settings.DisplayErrors = false;
  game.fonts.Add("fnt_cells",
                 gamewriter::FontRecordBytes(gamewriter::FontRecord::SolidCells(32, 127, 6, 8, 7)));
  gamewriter::SpriteRecord block;
  block.width = block.height = 4;
  block.transparent = false;
  gamewriter::Image32 frame;
  frame.width = frame.height = 4;
  frame.pixels.assign(16, 0xFF00FF00);
  block.frames = {frame};
  game.sprites.Add("spr_block", gamewriter::SpriteRecordBytes(block));
  gamewriter::BackgroundRecord tiles;
  tiles.width = tiles.height = 8;
  gamewriter::Image32 image;
  image.width = image.height = 8;
  image.pixels.assign(64, 0xFF0000FF);
  tiles.image = image;
  game.backgrounds.Add("bg_tiles", gamewriter::BackgroundRecordBytes(tiles));

  gamewriter::ObjectRecord tester;
  tester.events = {
      Code(0, 0,
           "global.log = string(make_color(300, 0, 0)) + ' ' + string(color_get_blue(16711680))"
           " + ' ' + string(color_get_red(-1)) + ' ' + string(merge_color(c_red, c_blue, 0.5));"
           "window_set_caption('drawn'); global.log += ' ' + window_get_caption();"
           "global.log += ' ' + string(display_get_colordepth() >= 16);"
           "draw_set_font(fnt_cells);"
           "global.log += ' ' + string(string_width('abc')) + ' ' + string(string_height('a#b'))"
           " + ' ' + string(string_width(5)) + ' ' + string(string_width_ext('ab cd ef', 0, 40));"
           "global.log += ' ' + string(tile_get_x(10000001)) + ' ' + string(tile_exists(10000001))"
           " + ' ' + string(tile_get_background(42));"
           "global.log += ' ' + string(sprite_get_texture(spr_block, 0) >= 0)"
           " + ' ' + string(texture_get_width(-1));"),
      Code(3, 0, "global.steps += 1;"),
      Code(8, 0,
           "draw_set_color(c_red); draw_rectangle(10, 10, 20, 20, false);"
           "draw_set_color(c_white); draw_text(100, 50, 'Hi');"
           "draw_sprite(spr_block, 0, 200, 200);"
           "global.pixel = draw_getpixel(15, 15);"
           "if (global.steps == 2) screen_save('shot.bmp');"),
      Code(7, 3,
           "var f; f = file_text_open_write('result.txt');"
           "file_text_write_string(f, global.log + ' ' + string(global.pixel)); "
           "file_text_close(f);"),
  };
  gamewriter::RoomRecord room;
  room.color = 0;
  gamewriter::RoomRecord::Instance instance;
  instance.object = game.objects.Add("obj_tester", gamewriter::ObjectRecordBytes(tester));
  instance.id = ++game.last_instance_id;
  room.instances = {instance};
  gamewriter::RoomRecord::Tile tile;
  tile.x = tile.y = 300;
  tile.width = tile.height = 8;
  tile.id = 10000001;
  room.tiles = {tile};
  game.rooms.Add("room", gamewriter::RoomRecordBytes(room));

  RunResult r;
  EXPECT_EQ(RunAndReadResult(game, 4, &r),
            "300 255 -1 8388736 drawn 1 21 16 1 35 300 1 -1 1 1 255");
  CBitmap32 shot;
  ASSERT_TRUE(ReadBitmapFile(scratch_ / "run" / "shot.bmp", shot)) << r.error_output;
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  const struct {
    int32_t x, y;
    uint32_t argb;
    const char* what;
  } pixels[] = {
      {15, 15, 0xFFFF0000, "rectangle"},   {25, 15, 0xFF000000, "room colour"},
      {100, 50, 0xFFFFFFFF, "H"},          {105, 57, 0xFFFFFFFF, "H"},
      {106, 50, 0xFF000000, "gap"},        {107, 50, 0xFFFFFFFF, "i"},
      {203, 203, 0xFF00FF00, "sprite"},    {304, 304, 0xFF0000FF, "tile"},
      {308, 308, 0xFF000000, "past tile"},
  };
  for (const auto& p : pixels)
    EXPECT_EQ(shot.At(p.x, p.y), p.argb) << p.what << " at " << p.x << "," << p.y;
}

}  // namespace

namespace {

// A game that fills a surface in its create event, asks about it, draws it
// each step and saves it and the screen in its second step's drawing.
TEST_F(PlayedGameTest, ASurfaceFilledByTheGameIsDrawnAndSaved) {
  gamewriter::GameBuilder game;
  game.settings.DisplayErrors = false;
  gamewriter::ObjectRecord tester;
  tester.events = {
      Code(
          0, 0,
          "global.steps = 0; global.s = surface_create(16, 8);"
          "surface_set_target(global.s); draw_clear(c_blue); surface_reset_target();"
          "global.log = string(surface_get_width(global.s)) + ' '"
          " + string(surface_get_height(global.s)) + ' ' + string(surface_getpixel(global.s, 3, 3))"
          " + ' ' + string(surface_exists(global.s + 1));"),
      Code(3, 0, "global.steps += 1;"),
      Code(8, 0,
           "draw_surface(global.s, 400, 400);"
           "if (global.steps == 2) { surface_save(global.s, 'surface.bmp'); "
           "screen_save('shot.bmp'); }"),
      Code(7, 3,
           "var f; f = file_text_open_write('result.txt'); file_text_write_string(f, global.log);"
           "file_text_close(f);"),
  };
  OneObjectRoom(game, "obj_tester", tester);

  RunResult r;
  EXPECT_EQ(RunAndReadResult(game, 4, &r), "16 8 16711680 0");
  auto read = [&](const char* name) {
    CBitmap32 image;
    EXPECT_TRUE(ReadBitmapFile(scratch_ / "run" / name, image)) << name << r.error_output;
    return image;
  };
  const CBitmap32 saved = read("surface.bmp");
  EXPECT_EQ(saved.width, 16);
  EXPECT_EQ(saved.height, 8);
  EXPECT_EQ(saved.width > 0 ? saved.At(15, 7) & 0xFFFFFF : 0u, 0x0000FFu);
  const CBitmap32 shot = read("shot.bmp");
  ASSERT_EQ(shot.width, 640);
  EXPECT_EQ(shot.At(400, 400), 0xFF0000FFu);
  EXPECT_EQ(shot.At(415, 407), 0xFF0000FFu);
  EXPECT_EQ(shot.At(416, 400), 0xFFC0C0C0u);
}

}  // namespace

namespace {

// The top-level windows of the process on the X server.
std::vector<Window> WindowsOf(Display* x, pid_t pid) {
  const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> windows;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return windows;
  for (unsigned int i = 0; i < count; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(x, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &value) == Success &&
        value != nullptr && items == 1 && format == 32 &&
        static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid)
      windows.push_back(children[i]);
    if (value != nullptr) XFree(value);
  }
  if (children != nullptr) XFree(children);
  return windows;
}

// Asks every top-level window of the process to close, as a window manager's
// close button does; false when the process has no window there.
bool CloseWindowsOf(Display* x, pid_t pid) {
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(x, "WM_DELETE_WINDOW", False);
  const std::vector<Window> windows = WindowsOf(x, pid);
  for (Window window : windows) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
  }
  XFlush(x);
  return !windows.empty();
}

// Every way a run ends goes through one ordered shutdown. A game with a
// looped sound and looped MIDI music playing, particles drawn with the
// built-in shapes, an effect, a surface and a data structure ends through
// game_end, its window closed, a fatal error, an unexpected exception or a
// quit signal; the runner exits within two seconds of it, with its status and
// no sanitizer report, and the game end event runs except after the
// exception (which escapes the game's start).
class RunEndingTest : public QuitSignalRunTest {};

TEST_F(RunEndingTest, EveryWayARunEndsExitsWithinTwoSecondsAndCleanly) {
  enum class Trigger { kGame, kCloseWindow, kQuitSignal };
  struct Case {
    const char* name;
    Trigger trigger;
    std::string step;    // the step event's code once the game has run 3 steps
    std::string create;  // the create code of a second instance
    bool abort_on_error;
    int exit_code;
    const char* message;  // in standard error (null: nothing but reports)
    bool ends_in_order;   // the game end event runs
  };
  const std::string ending = "var f; f = file_text_open_write(\"ending.txt\"); file_text_close(f);";
  const Case cases[] = {
      {"game_end", Trigger::kGame, ending + "game_end();", "", false, 0, nullptr, true},
      {"the window closed", Trigger::kCloseWindow, "", "", false, 0, nullptr, true},
      {"a fatal error", Trigger::kGame, ending + "y = undefined_variable;", "", true, 0,
       "undefined_variable", true},
      // Memory runs out in the create event of the second instance: the
      // allocator is told to refuse a block this large.
      {"an unexpected exception", Trigger::kGame, "",
       ending + "global.text = string_repeat(\"x\", 268435456);", false, 1,
       "Unexpected error occured when running the game.", false},
      {"a quit signal", Trigger::kQuitSignal, "", "", false, 128 + SIGTERM, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if !defined(__SANITIZE_ADDRESS__)
    // Only the sanitizer's allocator can be told to refuse a size: the
    // exception is the sanitizer build's case.
    if (!c.create.empty()) continue;
#endif
    std::optional<XvfbDisplay> server;
    std::vector<std::string> env;
    if (c.trigger == Trigger::kCloseWindow) {
      server.emplace(XvfbDisplay::ForOtherPrograms{});
      if (!server->Ok()) {
        ADD_FAILURE() << "no X server";
        continue;
      }
      env = {"DISPLAY=" + server->Name(), "SDL_VIDEODRIVER=x11",
             "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvo-test-bus"};
    }
    // The exception comes from an allocation the sanitizer's allocator refuses.
    if (!c.create.empty())
      env = {"ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64"};

    gamewriter::GameBuilder game;
    game.settings.AbortOnError = c.abort_on_error;
    game.library_init = {"global.steps = 0;"};
    AddSound(game, "snd_beep", audio_fixtures::SineWav(440, 0.3));
    AddSound(game, "snd_music", audio_fixtures::Midi(4), 1);
    gamewriter::ObjectRecord setup;
    setup.events = {
        Code(0, 0,
             "sound_loop(snd_beep); sound_loop(snd_music);"
             "global.ps = part_system_create(); global.pt = part_type_create();"
             "part_type_shape(global.pt, 4); part_type_life(global.pt, 1000, 1000);"
             "part_particles_create(global.ps, 100, 100, global.pt, 20);"
             "part_system_drawit(global.ps); effect_create_above(0, 200, 200, 1, c_red);"
             "global.surface = surface_create(32, 32); global.map = ds_map_create();"),
        Code(3, 0,
             "global.steps += 1; if (global.steps == 2) {" + std::string(kReady) +
                 "} if (global.steps == 3) {" + c.step + "}"),
        Code(8, 0, "draw_surface(global.surface, 0, 0);"),
        Code(7, 3, "var f; f = file_text_open_write(\"ended.txt\"); file_text_close(f);"),
    };
    gamewriter::RoomRecord room;
    AddInstanceOf(game, room, "obj_setup", setup);
    if (!c.create.empty()) {
      gamewriter::ObjectRecord second;
      second.events = {Code(0, 0, c.create)};
      AddInstanceOf(game, room, "obj_second", second);
    }
    game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    const std::string path = (scratch_ / "game.exe").string();
    ASSERT_TRUE(file.WriteFile(path));
    fs::remove_all(scratch_ / "run");
    fs::create_directories(scratch_ / "run");

    const pid_t pid = Start({path}, scratch_ / "run", 0, true, env);
    ASSERT_GT(pid, 0);
    if (!WaitForFile(c.trigger == Trigger::kGame ? "ending.txt" : "ready.txt")) {
      ADD_FAILURE() << "the game never got there";
      Wait(pid, std::chrono::milliseconds(0));
      continue;
    }
    if (c.trigger == Trigger::kQuitSignal) kill(pid, SIGTERM);
    if (c.trigger == Trigger::kCloseWindow) {
      Display* x = XOpenDisplay(server->Name().c_str());
      EXPECT_TRUE(x != nullptr && CloseWindowsOf(x, pid)) << "no window to close";
      if (x != nullptr) XCloseDisplay(x);
    }
    const RunResult r = Wait(pid, std::chrono::seconds(2));
    EXPECT_EQ(r.exit_code, c.exit_code) << "(-1: still running after 2 s)\n" << r.error_output;
    // No sanitizer's report (the allocator's warning of the block it was told
    // to refuse is none), and the runner was not ended for taking too long.
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error",
                               "did not end in time"})
      EXPECT_EQ(r.error_output.find(report), std::string::npos) << r.error_output;
    if (c.message != nullptr) {
      EXPECT_NE(r.error_output.find(c.message), std::string::npos) << r.error_output;
    }
    EXPECT_EQ(fs::exists(scratch_ / "run" / "ended.txt"), c.ends_in_order);
    ExpectTempFoldersRemoved();
  }
}

// Maps a window over the area and takes it away again.
void CoverAndUncover(const std::string& display, int left, int top, int width, int height) {
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(x, DefaultScreen(x));
  const Window cover = XCreateWindow(x, DefaultRootWindow(x), left, top, unsigned(width),
                                     unsigned(height), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(x, cover);
  XSync(x, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XUnmapWindow(x, cover);
  XDestroyWindow(x, cover);
  XSync(x, False);
  XCloseDisplay(x);
}

// A game that loads kelvo_core through external functions, starts it on its window and
// renders a scene with it: a perspective camera over a near green square that hides part of
// a far blue one and a red triangle, and a yellow overlay in pixels. It is played on an X
// server, where the window's GL drawable has the window's size (the offscreen driver keeps a
// window's GL surface at the size it was made with, and the runner makes its window before
// it knows the game's size). While the runner draws, the engine renders between the runner's
// own drawing and leaves its context with no colour written and blending on: the runner's
// saved screen holds the runner's drawing only, right. Then the game stops the runner's
// drawing and presents the engine's frame, which the screen shows at the points the engine's
// camera projects (looked at a step later, once the runner has pumped its window's messages);
// the game closes the engine and ends.
class KelvoCoreGameTest : public QuitSignalRunTest {
 protected:
  // Writes the game and plays it on the X server, its steps paced, without a step limit.
  pid_t PlayOn(const XvfbDisplay& server, gamewriter::GameBuilder& game) {
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    const std::string path = (scratch_ / "game.exe").string();
    EXPECT_TRUE(file.WriteFile(path));
    fs::create_directories(scratch_ / "run");
    return Start({path}, scratch_ / "run", 0, true,
                 {"DISPLAY=" + server.Name(), "SDL_VIDEODRIVER=x11",
                  "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvo-test-bus"});
  }
  // Where the one window of the process has its top-left corner on the screen; false when it
  // has not exactly one.
  static bool WindowOrigin(const XvfbDisplay& server, pid_t pid, int& left, int& top) {
    Display* x = XOpenDisplay(server.Name().c_str());
    if (x == nullptr) return false;
    const std::vector<Window> windows = WindowsOf(x, pid);
    Window child = 0;
    if (windows.size() == 1)
      XTranslateCoordinates(x, windows[0], DefaultRootWindow(x), 0, 0, &left, &top, &child);
    XCloseDisplay(x);
    return windows.size() == 1;
  }
  // Plays the game on the server until it writes "shown.txt", maps a window over the game's
  // and away when `cover` says so, and looks at the game's window until `wanted` holds of the
  // screen (given the window's top-left corner), for a few seconds at most; then writes
  // "seen.txt", on which the game ends, and expects it to end well. Whether the window came to
  // show what was wanted; if not, the screen is saved under the shot's name.
  bool PlayUntilShown(const XvfbDisplay& server, gamewriter::GameBuilder& game, bool cover,
                      const std::function<bool(const Screenshot&, int, int)>& wanted,
                      const char* shot) {
    const pid_t pid = PlayOn(server, game);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return false;
    const bool shown = WaitForFile("shown.txt");
    int left = 0, top = 0;
    if (shown) {
      EXPECT_TRUE(WindowOrigin(server, pid, left, top));
    }
    if (shown && cover) CoverAndUncover(server.Name(), left, top, 640, 480);
    bool seen = false;
    Screenshot screen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (shown && !seen && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      screen = server.Grab(left, top, 640, 480);
      seen = wanted(screen, left, top);
    }
    std::ofstream(scratch_ / "run" / "seen.txt") << "seen";
    const RunResult r = Wait(pid, std::chrono::seconds(30));
    EXPECT_TRUE(shown) << r.error_output;
    if (shown && !seen) screen.SavePng(XvfbDisplay::ShotPath(shot));
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(r.error_output, "");
    return shown && seen;
  }
};

TEST_F(KelvoCoreGameTest, AGameRendersASceneThroughKelvoCoreIntoItsWindow) {
  XvfbDisplay server(XvfbDisplay::ForOtherPrograms{});
  ASSERT_TRUE(server.Ok()) << "no X server";
  gamewriter::GameBuilder game;
  game.library_init = {"global.steps = 0;"};
  game.scripts.Add("scr_color",
                   gamewriter::ScriptRecord(
                       "external_call(global.k_set4, 189, argument0, argument1, argument2, 1);"));
  // A square at depth x facing the camera, from (y0, z0) to (y1, z1).
  game.scripts.Add("scr_square", gamewriter::ScriptRecord(R"(
    external_call(global.k_begin, 9);
    external_call(global.k_vertex, argument0, argument1, argument2);
    external_call(global.k_vertex, argument0, argument3, argument2);
    external_call(global.k_vertex, argument0, argument3, argument4);
    external_call(global.k_vertex, argument0, argument1, argument4);
    external_call0(global.k_end);)"));
  // The scene on a cleared frame, not yet presented.
  game.scripts.Add("scr_scene", gamewriter::ScriptRecord(R"(
    external_call(global.k_set4, 47, 1, 1, 1, 1);
    external_call(global.k_set1, 100, 0);
    external_call(global.k_set1, 74, 1);
    external_call(global.k_set4, 188, 0, 0, 0.4, 1);
    external_call6(global.k_scene, 0, 1, 1, 0, 0, 1);
    external_call(global.k_camera, 0, 0, 0, 0, 0, 0, 1, 0);
    scr_color(0, 1, 0);
    scr_square(10, -1, -1, 1, 1);
    scr_color(0, 0, 1);
    scr_square(20, -4, -2, 0, 2);
    scr_color(1, 0, 0);
    external_call(global.k_begin, 6);
    external_call(global.k_vertex, 15, 4, 1);
    external_call(global.k_vertex, 15, 2, 1);
    external_call(global.k_vertex, 15, 3, 3);
    external_call0(global.k_end);
    external_call(global.k_set1, 74, 0);
    external_call(global.k_ortho, 640, 480);
    scr_color(1, 1, 0);
    external_call(global.k_begin, 9);
    external_call(global.k_vertex, 500, 380, 0);
    external_call(global.k_vertex, 600, 380, 0);
    external_call(global.k_vertex, 600, 440, 0);
    external_call(global.k_vertex, 500, 440, 0);
    external_call0(global.k_end);)"));
  // Where the engine's camera shows the point, in window pixels.
  game.scripts.Add("scr_where", gamewriter::ScriptRecord(R"(
    external_call(global.k_project, argument0, argument1, argument2);
    return " " + string(floor(external_call0(global.k_x)))
         + " " + string(floor(external_call0(global.k_y)));)"));
  gamewriter::ObjectRecord viewer;
  viewer.events = {
      Code(0, 0, R"(
        var k; k = "kelvo_core.dll";
        global.k_init = external_define(k, "kelvo_core_initiation", dll_cdecl, ty_real, 2,
                                        ty_real, ty_real);
        global.k_set1 = external_define2(k, "kelvo_core_set_double", ty_real, ty_real, ty_real);
        global.k_set4 = external_define5(k, "kelvo_core_set_4double", ty_real);
        global.k_get = external_define1(k, "kelvo_core_get_double", ty_real, ty_real);
        global.k_text = external_define1(k, "kelvo_core_get_char", ty_real, ty_string);
        global.k_viewport = external_define0(k, "kelvo_core_render_viewport", ty_real);
        global.k_camera = external_define8(k, "kelvo_core_camera_set", ty_real);
        global.k_update = external_define0(k, "kelvo_core_camera_update", ty_real);
        global.k_ortho = external_define2(k, "kelvo_core_camera_ortho", ty_real, ty_real, ty_real);
        global.k_project = external_define3(k, "kelvo_core_camera_to_ortho", ty_real, ty_real,
                                            ty_real, ty_real);
        global.k_x = external_define0(k, "kelvo_core_camera_ortho_x", ty_real);
        global.k_y = external_define0(k, "kelvo_core_camera_ortho_y", ty_real);
        global.k_begin = external_define1(k, "kelvo_core_primitive_begin", ty_real, ty_real);
        global.k_vertex = external_define3(k, "kelvo_core_put_vertex", ty_real, ty_real, ty_real,
                                           ty_real);
        global.k_end = external_define0(k, "kelvo_core_primitive_end", ty_real);
        global.k_scene = external_define6(k, "kelvo_core_scene_render", ty_real);
        global.k_closure = external_define(k, "kelvo_core_closure", dll_cdecl, ty_real, 1, ty_real);
        global.log = string(external_call(global.k_init, window_handle(), 0));
        external_call(global.k_set1, 32, 640);
        external_call(global.k_set1, 33, 480);
        external_call0(global.k_viewport);
        global.log += " " + string(external_call(global.k_get, 18) != 0)
                    + " " + string(string_length(external_call(global.k_text, 29)) > 0) + "|";)"),
      Code(3, 0, R"(
        global.steps += 1;
        if (global.steps == 3) {
          set_automatic_draw(false);
          scr_scene();
          global.log += scr_where(10, 0.5, 0) + scr_where(10, -0.5, 0) + scr_where(20, -3, 0)
                      + scr_where(15, 3, 5 / 3) + scr_where(10, 0, 3) + "|";
          external_call6(global.k_scene, 1, 0, 0, 0, 0, 1);
        }
        if (global.steps == 4) {
          var f; f = file_text_open_write("shown.txt"); file_text_close(f);
        }
        if (global.steps > 4 && file_exists("seen.txt")) {
          global.log += string(external_call(global.k_closure, 1))
                      + " " + string(external_call0(global.k_update));
          game_end();
        })"),
      Code(8, 0, R"(
        draw_set_color(c_red);
        draw_rectangle(20, 20, 59, 59, false);
        scr_scene();
        external_call6(global.k_scene, 1, 1, 1, 0, 0, 1);
        external_call(global.k_set4, 47, 0, 0, 0, 0);
        external_call(global.k_set1, 100, 1);
        draw_set_color(c_lime);
        draw_rectangle(80, 20, 119, 59, false);
        if (global.steps == 2) screen_save("shot.bmp");)"),
      Code(7, 3, R"(
        var f; f = file_text_open_write("result.txt");
        file_text_write_string(f, global.log);
        file_text_close(f);)"),
  };
  OneObjectRoom(game, "obj_viewer", viewer);
  const pid_t pid = PlayOn(server, game);
  ASSERT_GT(pid, 0);
  const bool shown = WaitForFile("shown.txt");
  Screenshot screen;
  // The game's window on the screen, grabbed while it shows the engine's frame.
  int left = 0, top = 0;
  if (shown) {
    EXPECT_TRUE(WindowOrigin(server, pid, left, top));
    screen = server.Grab(left, top, 640, 480);
  }
  std::ofstream(scratch_ / "run" / "seen.txt") << "seen";
  const RunResult r = Wait(pid, std::chrono::seconds(30));
  ASSERT_TRUE(shown) << r.error_output;
  EXPECT_EQ(r.exit_code, 0) << r.error_output;
  EXPECT_EQ(r.error_output, "");
  std::ifstream in(scratch_ / "run" / "result.txt");
  std::string started, places, ended;
  std::getline(in, started, '|');
  std::getline(in, places, '|');
  std::getline(in, ended);
  // Started, with a context of its own and the driver's version text; closed, and inactive
  // after it.
  EXPECT_EQ(started, "1 1 1");
  EXPECT_EQ(ended, "1 0");

  // The engine's frame on the screen: the near green square alone and where it hides the far
  // blue one, the blue one alone, the red triangle, the clear colour, the yellow overlay.
  std::istringstream where(places);
  const struct {
    Rgb rgb;
    const char* what;
  } projected[] = {
      {{0, 255, 0}, "the green square"},          {{0, 255, 0}, "the green square over the blue"},
      {{0, 0, 255}, "the blue square"},           {{255, 0, 0}, "the red triangle"},
      {{0, 0, 102}, "the engine's clear colour"},
  };
  auto expect_shown = [&](int32_t px, int32_t py, Rgb rgb, const char* what) {
    const Rgb p = screen.At(screen.left + px, screen.top + py);
    EXPECT_TRUE(p.r == rgb.r && p.g == rgb.g && p.b == rgb.b)
        << what << " at " << px << "," << py << ": " << p.r << " " << p.g << " " << p.b;
  };
  for (const auto& p : projected) {
    int32_t px = -1, py = -1;
    ASSERT_TRUE(where >> px >> py) << places;
    expect_shown(px, py, p.rgb, p.what);
  }
  expect_shown(550, 410, {255, 255, 0}, "the yellow overlay");
  if (HasFailure()) screen.SavePng(XvfbDisplay::ShotPath("kelvo_core_game"));

  // The runner's own screen while it drew around the engine.
  CBitmap32 shot;
  ASSERT_TRUE(ReadBitmapFile(scratch_ / "run" / "shot.bmp", shot)) << r.error_output;
  ASSERT_EQ(shot.width, 640);
  const struct {
    int32_t x, y;
    uint32_t argb;
    const char* what;
  } pixels[] = {
      {40, 40, 0xFFFF0000, "the runner's rectangle before the scene"},
      {100, 40, 0xFF00FF00, "the runner's rectangle after the scene"},
      {70, 40, 0xFFC0C0C0, "the room between them"},
      {290, 240, 0xFFC0C0C0, "the room where the engine drew its square"},
      {550, 410, 0xFFC0C0C0, "the room where the engine drew its overlay"},
  };
  for (const auto& p : pixels)
    EXPECT_EQ(shot.At(p.x, p.y), p.argb) << p.what << " at " << p.x << "," << p.y;
  ExpectTempFoldersRemoved();
}

}  // namespace

namespace {

// The create event of a game that starts the engine on its window at 640 x 480, with the engine's
// functions it calls in global variables.
constexpr const char* kStartEngine = R"(
          var k; k = "kelvo_core.dll";
          global.k_init = external_define(k, "kelvo_core_initiation", dll_cdecl, ty_real, 2,
                                          ty_real, ty_real);
          global.k_set1 = external_define2(k, "kelvo_core_set_double", ty_real, ty_real, ty_real);
          global.k_set4 = external_define5(k, "kelvo_core_set_4double", ty_real);
          global.k_viewport = external_define0(k, "kelvo_core_render_viewport", ty_real);
          global.k_ortho = external_define2(k, "kelvo_core_camera_ortho", ty_real, ty_real,
                                            ty_real);
          global.k_begin = external_define1(k, "kelvo_core_primitive_begin", ty_real, ty_real);
          global.k_vertex = external_define3(k, "kelvo_core_put_vertex", ty_real, ty_real, ty_real,
                                             ty_real);
          global.k_end = external_define0(k, "kelvo_core_primitive_end", ty_real);
          global.k_scene = external_define6(k, "kelvo_core_scene_render", ty_real);
          global.k_layered = external_define1(k, "kelvo_core_win_init_layered", ty_real, ty_real);
          global.k_layer = external_define6(k, "kelvo_core_win_set_layer", ty_real);
          global.k_reset = external_define1(k, "kelvo_core_win_reset_layered", ty_real, ty_real);
          global.k_closure = external_define(k, "kelvo_core_closure", dll_cdecl, ty_real, 1,
                                             ty_real);
          external_call(global.k_init, window_handle(), 0);
          external_call(global.k_set1, 32, 640);
          external_call(global.k_set1, 33, 480);
          external_call0(global.k_viewport);)";

// After the engine presented a frame into the game's window, whatever exposes the window again
// leaves it showing the engine's frame, not the runner's older picture.
struct ExposeCase {
  const char* label;
  bool cover;           // the test maps a window over the game's and takes it away
  const char* disturb;  // the game's own code two steps after it presented
  const char* undo;     // and three steps later
};
const ExposeCase kExposeCases[] = {
    {"a window mapped over the game's and away", true, "", ""},
    // The clear colour is cut out of the window; the reset gives it its whole shape back.
    {"the layered window reset", false,
     "external_call(global.k_layered, window_handle());"
     "external_call(global.k_layer, window_handle(), 0, 0, 0, 0, 102);",
     "external_call(global.k_reset, window_handle());"},
};

}  // namespace

TEST_F(KelvoCoreGameTest, AnExposedWindowShowsTheEnginesFrameAgain) {
  XvfbDisplay server(XvfbDisplay::ForOtherPrograms{});
  ASSERT_TRUE(server.Ok()) << "no X server";
  for (const ExposeCase& c : kExposeCases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(scratch_ / "run");
    gamewriter::GameBuilder game;
    game.library_init = {"global.steps = 0;"};
    gamewriter::ObjectRecord viewer;
    viewer.events = {
        Code(0, 0, kStartEngine),
        Code(3, 0,
             std::string(R"(
          global.steps += 1;
          if (global.steps == 3) {
            set_automatic_draw(false);
            external_call(global.k_set4, 188, 0, 0, 0.4, 1);
            external_call6(global.k_scene, 0, 1, 1, 0, 0, 1);
            external_call(global.k_ortho, 640, 480);
            external_call(global.k_set4, 189, 1, 1, 0, 1);
            external_call(global.k_begin, 9);
            external_call(global.k_vertex, 500, 380, 0);
            external_call(global.k_vertex, 600, 380, 0);
            external_call(global.k_vertex, 600, 440, 0);
            external_call(global.k_vertex, 500, 440, 0);
            external_call0(global.k_end);
            external_call6(global.k_scene, 1, 0, 0, 0, 0, 1);
          }
          if (global.steps == 5) {)") +
                 c.disturb + R"(}
          if (global.steps == 8) {)" +
                 c.undo + R"(}
          if (global.steps == 10) {
            var f; f = file_text_open_write("shown.txt"); file_text_close(f);
          }
          if (global.steps > 10 && file_exists("seen.txt")) {
            external_call(global.k_closure, 1);
            game_end();
          })"),
        Code(8, 0, "draw_set_color(c_red); draw_rectangle(20, 20, 59, 59, false);"),
    };
    OneObjectRoom(game, "obj_viewer", viewer);
    // The engine's clear colour and its yellow square, where the runner's picture has the room's
    // colour.
    auto engine_frame = [](const Screenshot& s, int left, int top) {
      const Rgb clear = s.At(left + 620, top + 20), square = s.At(left + 550, top + 410),
                runner = s.At(left + 40, top + 40);
      return clear.r == 0 && clear.g == 0 && clear.b == 102 && square.r == 255 && square.g == 255 &&
             square.b == 0 && !(runner.r == 255 && runner.g == 0);
    };
    EXPECT_TRUE(PlayUntilShown(server, game, c.cover, engine_frame, "kelvo_core_exposed"))
        << "the window does not show the engine's frame";
  }
}

namespace {

// A room that stays one colour is put on the window once and then left there; whatever shows
// something else in the window since has the room shown again.
struct StillRoomCase {
  const char* label;
  bool cover;           // the test maps a window over the game's and takes it away
  const char* engine;   // the game's create event
  const char* disturb;  // the game's own code at its fifth step
};
const StillRoomCase kStillRoomCases[] = {
    {"a window mapped over the game's and away", true, "", ""},
    {"a frame the engine presented into the window", false, kStartEngine,
     "external_call(global.k_set4, 188, 0, 0, 0.4, 1);"
     "external_call6(global.k_scene, 0, 1, 1, 0, 0, 1);"
     "external_call6(global.k_scene, 1, 0, 0, 0, 0, 1);"},
};

}  // namespace

TEST_F(KelvoCoreGameTest, AStillRoomIsShownAgainAfterSomethingElseWasShownInItsWindow) {
  XvfbDisplay server(XvfbDisplay::ForOtherPrograms{});
  ASSERT_TRUE(server.Ok()) << "no X server";
  for (const StillRoomCase& c : kStillRoomCases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(scratch_ / "run");
    gamewriter::GameBuilder game;
    game.library_init = {"global.steps = 0;"};
    gamewriter::ObjectRecord watcher;
    watcher.events = {
        Code(0, 0, c.engine),
        Code(3, 0,
             std::string(R"(
          global.steps += 1;
          if (global.steps == 5) {)") +
                 c.disturb + R"(}
          if (global.steps == 10) {
            var f; f = file_text_open_write("shown.txt"); file_text_close(f);
          }
          if (global.steps > 10 && file_exists("seen.txt")) {
            if (variable_global_exists("k_closure")) external_call(global.k_closure, 1);
            game_end();
          })"),
    };
    OneObjectRoom(game, "obj_watcher", watcher);
    // The room's colour (silver) at the corners and the middle of the window.
    auto room = [](const Screenshot& s, int left, int top) {
      for (const auto& [x, y] : {std::pair{5, 5}, {634, 5}, {320, 240}, {5, 474}, {634, 474}}) {
        const Rgb p = s.At(left + x, top + y);
        if (p.r != 0xC0 || p.g != 0xC0 || p.b != 0xC0) return false;
      }
      return true;
    };
    EXPECT_TRUE(PlayUntilShown(server, game, c.cover, room, "still_room_shown_again"))
        << "the window does not show the room again";
  }
}
