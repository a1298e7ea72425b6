// Two processes in one session on 127.0.0.1: the built runner plays a game
// whose scripts use the mplay built-ins, and this test drives the other
// player through the multiplayer layer. The runner hosts and then ends its
// session (no migration: the session ends here too), or joins and takes the
// session over when this side, its host, leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/DPlay_Main.h"
#include "tests/functions/dplay_runner_support.h"
#include "tests/support/session_peer_support.h"

namespace dplay_runner_test {
namespace {

using session_test::Eventually;

constexpr int kLongWaitMs = 20000;

class MultiplayerRunnerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(port_, 0); }

  // Starts the runner on a game of one room at speed 100 whose one object
  // runs `create` and `step` and writes global.log to result.txt at the
  // game's end.
  void StartRunner(const std::string& create, const std::string& step) {
    ASSERT_TRUE(runner_.Start({create, step}));
  }
  // The runner's exit status once it ended (-1 when it had to be killed) and
  // what its game wrote.
  int WaitRunner(std::string& result) { return runner_.Wait(result, kLongWaitMs); }
  std::string RunnerErrors() { return runner_.Errors(); }
  std::string Address() const { return scope_.Address(); }
  static std::vector<std::string> Players() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < FindPlayers(); ++i) names.push_back(FoundPlayerName(i));
    return names;
  }

  dplay_runner::RunnerProcess runner_;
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
  ASSERT_TRUE(Eventually([&] { return runner_.Exists("alone.txt"); }, kLongWaitMs))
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
