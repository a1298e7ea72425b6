// Two processes in one session on 127.0.0.1: the built runner plays a game
// whose scripts use the mplay built-ins, and this test drives the other
// player through the multiplayer layer. The runner hosts and then ends its
// session (no migration: the session ends here too), or joins and takes the
// session over when this side, its host, leaves.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/DPlay_Main.h"
#include "runtime/Game_Data.h"
#include "tests/support/build_paths_support.h"
#include "tests/support/session_peer_support.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace dplay_runner_test {
namespace {

namespace fs = std::filesystem;
using session_test::Application;
using session_test::Eventually;

constexpr int kLongWaitMs = 20000;

class MultiplayerRunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("kelvo_mplay_" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "tmp");
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(scratch_);
  }

  // Writes a game of one room at speed 100 whose one object runs `create`
  // and `step` and writes global.log to result.txt at the game's end, and
  // starts the runner on it.
  void StartRunner(const std::string& create, const std::string& step) {
    using Event = gamewriter::ObjectRecord::Event;
    gamewriter::GameBuilder game;
    game.identifier = Application(3);
    gamewriter::ObjectRecord player;
    player.events = {
        Event::Code(0, 0, "global.log = \"\"; " + create),
        Event::Code(3, 0, step),
        Event::Code(7, 3,
                    "var f; f = file_text_open_write(\"result.txt\");"
                    " file_text_write_string(f, global.log); file_text_close(f);"),
    };
    gamewriter::RoomRecord room;
    room.speed = 100;
    gamewriter::RoomRecord::Instance instance;
    instance.object = game.objects.Add("obj_player", gamewriter::ObjectRecordBytes(player));
    instance.id = ++game.last_instance_id;
    room.instances = {instance};
    game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    const std::string path = (scratch_ / "game.exe").string();
    ASSERT_TRUE(file.WriteFile(path));

    std::string runner = std::string(kelvo_test::BinaryDir()) + "/bin/runner";
    std::vector<std::string> argv_s{runner, path};
    std::vector<std::string> env_s{
        "KELVO_HEADLESS=1",           "SDL_VIDEODRIVER=offscreen",
        "SDL_AUDIODRIVER=dummy",      "TMPDIR=" + (scratch_ / "tmp").string(),
        "PATH=/usr/bin:/bin",         "KELVO_STEP_LIMIT=3000",
        "ASAN_OPTIONS=detect_leaks=0"};
    std::vector<char*> argv, env;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env_s) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (scratch_ / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, scratch_.c_str());
    ASSERT_EQ(posix_spawn(&pid_, runner.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // The runner's exit status once it ended (-1 when it had to be killed) and
  // what its game wrote.
  int WaitRunner(std::string& result) {
    int status = 0;
    const bool ended =
        Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, kLongWaitMs);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    std::ifstream in(scratch_ / "result.txt");
    result.assign(std::istreambuf_iterator<char>(in), {});
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string RunnerErrors() {
    std::ifstream in(scratch_ / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Address() const { return scope_.Address(); }
  static std::vector<std::string> Players() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < FindPlayers(); ++i) names.push_back(FoundPlayerName(i));
    return names;
  }

  fs::path scratch_;
  pid_t pid_ = -1;
  session_test::ScopedMultiplayer scope_{3};
  const uint16_t port_ = scope_.port();
};

TEST_F(MultiplayerRunnerTest, TheRunnerHostsThenEndsTheSessionItDidNotLetMigrate) {
  const std::string create =
      "mplay_session_mode(0);"
      "global.log += \"init \" + string(mplay_init_tcpip(\"" +
      Address() +
      "\"))"
      " + string(mplay_connect_status()) + \";\";"
      "global.log += \"create \" + string(mplay_session_create(\"duel\", 0, \"runner\"))"
      " + string(mplay_session_status()) + \";\";";
  const std::string step = R"(
    while (mplay_message_receive(0)) {
      mid = mplay_message_id(); v = mplay_message_value(); sender = mplay_message_player();
      if (mid == 1) {
        global.log += "ping " + v + " from " + mplay_message_name() + ";";
        mplay_data_write(8, 42);
        mplay_message_send(sender, 2, v + " back");
      }
      if (mid == 3) mplay_message_send_guaranteed("driver", 4, mplay_data_read(7));
      if (mid == 9) {
        n = mplay_player_find(); s = "";
        for (i = 0; i < n; i += 1) s += mplay_player_name(i) + ",";
        global.log += "players " + string(n) + " " + s + ";";
        mplay_session_end();
        global.log += "ended " + string(mplay_session_status()) + ";";
        game_end();
      }
    })";
  StartRunner(create, step);
  ASSERT_TRUE(InitTcpipConnection(Address()));
  ASSERT_TRUE(Eventually([] { return FindSessions() == 1; }, kLongWaitMs)) << RunnerErrors();
  EXPECT_EQ(FoundSessionName(0), "duel");
  ASSERT_TRUE(JoinSession(0, "driver"));
  EXPECT_EQ(Players(), (std::vector<std::string>{"driver", "runner"}));
  const int32_t runner = FoundPlayerId(1);

  ASSERT_TRUE(SendPlayerMessageGuaranteed(runner, 1, RValue::String("ping")));
  ASSERT_TRUE(Eventually([&] { return ReceivePlayerMessage(runner); })) << RunnerErrors();
  EXPECT_EQ(ReceivedMessageId(), 2);
  EXPECT_EQ(ReceivedMessageValue().string.str(), "ping back");
  EXPECT_EQ(ReceivedMessagePlayerName(), "runner");
  // Shared before the answer, so here by now.
  EXPECT_EQ(ReadSharedValue(8).real, 42);
  EXPECT_FALSE(ReceivePlayerMessage(-1));

  ASSERT_TRUE(WriteSharedValue(7, RValue::String("abc")));
  ASSERT_TRUE(SendPlayerMessageGuaranteedByName("runner", 3, RValue::Real(0)));
  ASSERT_TRUE(Eventually([] { return ReceivePlayerMessage(0); }));
  EXPECT_EQ(ReceivedMessageId(), 4);
  EXPECT_EQ(ReceivedMessageValue().string.str(), "abc");

  ASSERT_TRUE(SendPlayerMessageGuaranteed(runner, 9, RValue::Real(0)));
  EXPECT_TRUE(Eventually([] { return SessionState() == kSessionNone; }));
  std::string result;
  EXPECT_EQ(WaitRunner(result), 0) << RunnerErrors();
  EXPECT_EQ(result, "init 12;create 11;ping ping from driver;players 2 runner,driver,;ended 0;");
}

TEST_F(MultiplayerRunnerTest, TheRunnerJoinsAndTakesTheSessionOverWhenItsHostLeaves) {
  SetHostMigration(true);
  ASSERT_TRUE(InitTcpipConnection(Address()));
  ASSERT_TRUE(CreateSession("open", 0, "driver"));
  const std::string create = "mplay_init_tcpip(\"" + Address() + "\"); global.state = 0;";
  const std::string step = R"(
    if (global.state == 0) {
      if (mplay_session_find() > 0) if (mplay_session_join(0, "runner")) {
        global.state = 1;
        mplay_message_send(0, 1, "hello");
      }
    } else if (global.state == 1) {
      if (mplay_player_find() == 1) {
        global.log += "alone " + string(mplay_session_status()) + " " + mplay_player_name(0) + ";";
        f = file_text_open_write("alone.txt"); file_text_close(f);
        global.state = 2;
      }
    } else if (global.state == 2) {
      if (mplay_message_receive(0)) {
        global.log += "back " + mplay_message_value() + " from " + mplay_message_name() + ";";
        mplay_message_send(mplay_message_player(), 5, "welcome");
        global.state = 3;
      }
    } else if (mplay_message_receive(0)) {
      if (mplay_message_id() == 6) {
        global.log += "bye;";
        mplay_session_end();
        game_end();
      }
    })";
  StartRunner(create, step);
  ASSERT_TRUE(Eventually([] { return ReceivePlayerMessage(0); }, kLongWaitMs)) << RunnerErrors();
  EXPECT_EQ(ReceivedMessageValue().string.str(), "hello");
  EXPECT_EQ(ReceivedMessagePlayerName(), "runner");
  EXPECT_EQ(Players(), (std::vector<std::string>{"driver", "runner"}));

  // The host leaves; the runner, alone, becomes the host at the same port
  // (and says when it has seen itself alone).
  EndSession();
  ASSERT_TRUE(Eventually([&] { return fs::exists(scratch_ / "alone.txt"); }, kLongWaitMs))
      << RunnerErrors();
  ASSERT_TRUE(Eventually([] { return FindSessions() == 1; }, kLongWaitMs)) << RunnerErrors();
  EXPECT_EQ(FoundSessionName(0), "open");
  ASSERT_TRUE(JoinSession(0, "again"));
  EXPECT_EQ(Players(), (std::vector<std::string>{"again", "runner"}));
  ASSERT_TRUE(SendPlayerMessageByName("runner", 4, RValue::String("driver")));
  ASSERT_TRUE(Eventually([] { return ReceivePlayerMessageByName("runner"); }));
  EXPECT_EQ(ReceivedMessageId(), 5);
  EXPECT_EQ(ReceivedMessageValue().string.str(), "welcome");

  // Now the runner leaves: this side takes over and sees it gone.
  ASSERT_TRUE(SendPlayerMessageGuaranteed(FoundPlayerId(1), 6, RValue::Real(0)));
  EXPECT_TRUE(Eventually([] { return FindPlayers() == 1; }));
  EXPECT_EQ(SessionState(), kSessionJoined);
  EXPECT_EQ(ReceivedMessagePlayerName(), "(unknown)");
  std::string result;
  EXPECT_EQ(WaitRunner(result), 0) << RunnerErrors();
  EXPECT_EQ(result, "alone 2 runner;back driver from again;bye;");
}

}  // namespace
}  // namespace dplay_runner_test
