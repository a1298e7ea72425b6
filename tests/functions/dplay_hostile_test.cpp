// The built runner hosts (or joins) a session on 127.0.0.1 while a hostile
// test peer floods it, never reads, fills its shared data, leaves many
// players unread or holds many half-open connections; the game reports its
// own step count and clock to a well-behaved player (this test, through the
// multiplayer layer) every step. The game must keep stepping, hold a bounded
// amount of memory, and the well-behaved player keep receiving. Then: the
// runner under a low limit of open descriptors, and a quit signal while the
// game searches or joins.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/DPlay_Connect.h"
#include "media/DPlay_Low.h"
#include "media/DPlay_Main.h"
#include "tests/functions/dplay_runner_support.h"
#include "tests/support/session_peer_support.h"

namespace dplay_hostile_test {
namespace {

using session_test::Concat;
using session_test::Eventually;
using session_test::Framed;
using session_test::RawDatagrams;
using session_test::RawListener;
using session_test::RawPeer;
using SteadyClock = std::chrono::steady_clock;

constexpr int32_t kRoomSpeed = 30;
// How long the hostile peer acts while the game is watched; a measured run
// may ask for longer with KELVO_HOSTILE_MS.
int HostileMs() {
  const char* text = std::getenv("KELVO_HOSTILE_MS");
  const int ms = text ? std::atoi(text) : 0;
  return ms > 0 ? ms : 4000;
}
// What catches a game that stalls (a frozen loop, seconds without a step)
// without failing a healthy one on a loaded machine or under the sanitizer:
// the game's longest step in its own clock, and the share of the room's
// speed it keeps on average. A healthy game keeps nearly all of it; the
// measured share is printed.
constexpr double kLongestStepMs = 2000;
constexpr double kLeastSpeedShare = 0.3;
// The longest the well-behaved player may go without hearing from the game.
constexpr int kLongestSilenceMs = 2500;
// Shared value 1 set to 1 ends the game.
constexpr int32_t kEndIndex = 1;

// The game's report of one step: its step count, its clock since its start
// and how many of its sends failed so far; and when it arrived here.
struct RStepReport {
  int64_t step = 0;
  double game_ms = 0;
  int64_t fails = 0;
  SteadyClock::time_point arrived;
};

bool ParseReport(const std::string& text, RStepReport& report) {
  return std::sscanf(text.c_str(), "%" SCNd64 " %lf %" SCNd64, &report.step, &report.game_ms,
                     &report.fails) == 3;
}

// Sends `bytes` (whole frames) again and again until told to stop; what a
// full connection does not take waits for the next round, so frames stay
// whole.
void SendUntilStopped(RawPeer& raw, const std::vector<uint8_t>& bytes,
                      const std::atomic<bool>& stop) {
  size_t at = 0;
  while (!stop.load()) {
    const ssize_t n = raw.SendSome(std::span(bytes).subspan(at), 50);
    if (n < 0) return;
    at = (at + size_t(n)) % bytes.size();
  }
}

// Many copies of one frame, end to end.
std::vector<uint8_t> Repeated(std::span<const uint8_t> body, size_t copies) {
  const std::vector<uint8_t> one = Framed(body);
  std::vector<uint8_t> all;
  all.reserve(one.size() * copies);
  for (size_t i = 0; i < copies; ++i) all.insert(all.end(), one.begin(), one.end());
  return all;
}

// What a hostile peer knows of the session it attacks.
struct RTarget {
  uint16_t port = 0;
  RGuid session{};
  int32_t host = 0;  // the game's player
};

// What a peer that only holds its connections open does.
void DoNothingUntilStopped(const RTarget&, std::vector<std::unique_ptr<RawPeer>>&,
                           const std::atomic<bool>& stop) {
  while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// One hostile peer: `prepare` runs before the watch (on the test's thread),
// `act` during it on a thread of its own until `stop`.
struct RHostileCase {
  const char* name;
  // More code for the game's create and step events.
  std::string create;
  std::string step;
  // The most the runner's memory may grow while the peer acts, in MB.
  int64_t memory_mb;
  // The peer acts before the well-behaved player joins (and that join must
  // still succeed).
  bool before_join;
  std::function<void(const RTarget&, std::vector<std::unique_ptr<RawPeer>>&)> prepare;
  std::function<void(const RTarget&, std::vector<std::unique_ptr<RawPeer>>&,
                     const std::atomic<bool>&)>
      act;
};

std::unique_ptr<RawPeer> Joined(const RTarget& target, const std::string& name,
                                int receive_buffer = 0) {
  auto raw = std::make_unique<RawPeer>();
  EXPECT_TRUE(session_test::RawJoin(*raw, target.port, target.session, name, INADDR_LOOPBACK,
                                    receive_buffer, session_test::Application(3)))
      << name;
  return raw;
}

void PrintTo(const RHostileCase& c, std::ostream* out) { *out << c.name; }

const RHostileCase kCases[] = {
    {
        "Flood",
        "",
        "",
        64,  // what waits inbound (4 MB, 32 MB at worst) and the queue's 4000 records
        false,
        [](const RTarget& t, auto& peers) { peers.push_back(Joined(t, "flood")); },
        [](const RTarget& t, auto& peers, const auto& stop) {
          const std::vector<uint8_t> message = EncodeMessage(kUserMessageFlag, 5, RValue::Real(1));
          const std::vector<uint8_t> burst =
              Repeated(Concat(EncodeDataHead(t.host, false), message), 4096);
          SendUntilStopped(*peers[0], burst, stop);
        },
    },
    {
        "NeverReads",
        "global.big = string_repeat(\"b\", 30000);",
        "repeat (6) if (!mplay_message_send_guaranteed(0, 2, global.big)) global.fails += 1;"
        "if (!mplay_data_write(3, global.steps)) global.fails += 1;",
        64,  // the sleeper's 8 MB queue, until it is cut off
        false,
        [](const RTarget& t, auto& peers) { peers.push_back(Joined(t, "sleeper", 4096)); },
        DoNothingUntilStopped,
    },
    {
        "FillsSharedData",
        "",
        "",
        192,  // 64 MB of shared strings, the table of 1000001 values, what waits inbound
        false,
        [](const RTarget& t, auto& peers) { peers.push_back(Joined(t, "filler")); },
        [](const RTarget& t, auto& peers, const auto& stop) {
          const std::string text(kMaxMessageString, 'f');
          std::vector<uint8_t> frame =
              Framed(Concat(EncodeDataHead(t.host, true),
                            EncodeMessage(kSharedDataFlag, 0, RValue::String(RString(text)))));
          // The index, after the length, the data head and the flag.
          constexpr size_t kIndexAt = 4 + 6 + 1;
          int32_t index = 10;
          while (!stop.load()) {
            std::vector<uint8_t> burst;
            for (int i = 0; i < 32; ++i) {
              index = index >= kMaxSharedIndex ? 10 : index + 1;
              for (int b = 0; b < 4; ++b) frame[kIndexAt + b] = uint8_t(uint32_t(index) >> (8 * b));
              burst.insert(burst.end(), frame.begin(), frame.end());
            }
            for (size_t at = 0; at < burst.size() && !stop.load();) {
              const ssize_t n = peers[0]->SendSome(std::span(burst).subspan(at), 50);
              if (n < 0) return;
              at += size_t(n);
            }
          }
        },
    },
    {
        "ManyPlayersNeverRead",
        "global.big = string_repeat(\"w\", 20000);",
        "repeat (4) mplay_message_send(0, 2, global.big);",
        96,  // 8 MB queued for all the idle players at once (64 MB at most)
        false,
        [](const RTarget& t, auto& peers) {
          for (int i = 0; i < 100; ++i)
            peers.push_back(Joined(t, "idle" + std::to_string(i), 4096));
        },
        DoNothingUntilStopped,
    },
    {
        "ManyHalfOpenConnections",
        "",
        "",
        64,  // nothing to speak of
        true,
        [](const RTarget&, auto&) {},
        [](const RTarget& t, auto& peers, const auto& stop) {
          // 32 connections from one other address that never say who they
          // are, each opened again as soon as the host closed it.
          constexpr uint32_t kOtherAddress = 0x7F000002;
          peers.resize(32);
          while (!stop.load()) {
            for (auto& raw : peers) {
              if (raw && !raw->ClosedNow()) continue;
              raw = std::make_unique<RawPeer>();
              raw->Connect(t.port, kOtherAddress);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        },
    },
};

class HostileRunner : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(port_, 0); }

  // The game hosts a session at the test's port and reports every step to
  // every player.
  void Host(const std::string& create, const std::string& step, rlim_t open_files = 0) {
    const std::string game_create =
        "global.steps = 0; global.fails = 0; global.t0 = current_time;"
        "mplay_init_tcpip(\"" +
        scope_.Address() +
        "\");"
        "if (!mplay_session_create(\"arena\", 0, \"host\")) game_end();" +
        create;
    const std::string game_step =
        "global.steps += 1;" + step +
        "mplay_message_count(0);"
        "if (mplay_data_read(1) == 1) {"
        "  global.log = string(global.steps) + \" \" + string(global.fails); game_end(); }"
        "if (!mplay_message_send_guaranteed(0, 1, string(global.steps) + \" \""
        "    + string(current_time - global.t0) + \" \" + string(global.fails)))"
        "  global.fails += 1;";
    ASSERT_TRUE(runner_.Start({game_create, game_step, kRoomSpeed}, open_files));
    ASSERT_TRUE(InitTcpipConnection(scope_.Address()));
    ASSERT_TRUE(Eventually([] { return FindSessions() == 1; }, 20000)) << runner_.Errors();
    // The session's instance, as a joining peer learns it.
    const auto found =
        CSessionPeer::Search(session_test::Application(3), session_test::Loopback(port_), 2000);
    ASSERT_EQ(found.size(), 1u);
    target_ = {port_, found[0].instance, 0};
  }
  void JoinAsGoodPlayer() {
    ASSERT_TRUE(JoinSession(0, "good")) << runner_.Errors();
    for (int32_t i = 0; i < FindPlayers(); ++i)
      if (FoundPlayerName(i) == "host") target_.host = FoundPlayerId(i);
    ASSERT_GT(target_.host, 0);
  }
  // Takes in what arrived for the well-behaved player, keeping the game's
  // step reports.
  void Collect() {
    while (ReceivePlayerMessage(0)) {
      RStepReport r;
      if (ReceivedMessageId() != 1 || !ParseReport(ReceivedMessageValue().string.str(), r))
        continue;
      r.arrived = SteadyClock::now();
      reports_.push_back(r);
    }
  }
  // Collects for `ms`, sampling the runner's memory; false as soon as it
  // grew more than `memory_mb` over what it held at the start.
  bool Watch(int ms, int64_t memory_mb) {
    const int64_t start_kb = runner_.ResidentKilobytes();
    const auto end = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (SteadyClock::now() < end) {
      Collect();
      growth_kb_ = std::max(growth_kb_, runner_.ResidentKilobytes() - start_kb);
      if (growth_kb_ > memory_mb * 1024) return false;
      WaitForArrivals(20);
    }
    return true;
  }
  // Checks the game's reports that arrived from `from` on: it kept stepping
  // at its speed, its sends did not fail, and this player kept hearing it.
  void ExpectSteadySteps(SteadyClock::time_point from, SteadyClock::time_point to) {
    std::vector<RStepReport> window;
    for (const RStepReport& r : reports_)
      if (r.arrived >= from && r.arrived <= to) window.push_back(r);
    ASSERT_GE(window.size(), 2u) << "the well-behaved player heard nothing";
    double longest_step = 0, longest_silence = 0;
    for (size_t i = 1; i < window.size(); ++i) {
      if (window[i].step == window[i - 1].step + 1)
        longest_step = std::max(longest_step, window[i].game_ms - window[i - 1].game_ms);
      longest_silence = std::max<double>(
          longest_silence,
          std::chrono::duration<double, std::milli>(window[i].arrived - window[i - 1].arrived)
              .count());
    }
    const double span_ms = window.back().game_ms - window.front().game_ms;
    const double share =
        double(window.back().step - window.front().step) / (span_ms / 1000.0) / kRoomSpeed;
    std::printf(
        "[ measured ] %.0f%% of the room's speed over %.1f s, longest step %.0f ms, memory +%ld "
        "MB\n",
        share * 100, span_ms / 1000, longest_step, long(growth_kb_ / 1024));
    RecordProperty("room_speed_percent", std::to_string(int(share * 100)));
    EXPECT_GE(share, kLeastSpeedShare);
    EXPECT_LE(longest_step, kLongestStepMs);
    EXPECT_LE(longest_silence, kLongestSilenceMs);
    const double heard_for =
        std::chrono::duration<double, std::milli>(window.back().arrived - window.front().arrived)
            .count();
    const double watched = std::chrono::duration<double, std::milli>(to - from).count();
    EXPECT_GE(heard_for, watched - 2 * kLongestSilenceMs);
    EXPECT_EQ(window.back().fails, window.front().fails) << "the game's sends failed";
  }
  // Ends the game through the shared value it watches; its exit status.
  int EndGame() {
    WriteSharedValue(kEndIndex, RValue::Real(1));
    std::string result;
    return runner_.Wait(result);
  }

  dplay_runner::RunnerProcess runner_;
  session_test::ScopedMultiplayer scope_{3};
  const uint16_t port_ = scope_.port();
  RTarget target_;
  std::vector<RStepReport> reports_;
  int64_t growth_kb_ = 0;
};

class HostileRunnerTest : public HostileRunner, public testing::WithParamInterface<RHostileCase> {};

TEST_P(HostileRunnerTest, TheGameKeepsSteppingInBoundedMemoryAndTheOthersKeepReceiving) {
  const RHostileCase& c = GetParam();
  Host(c.create, c.step);
  std::vector<std::unique_ptr<RawPeer>> peers;
  std::atomic<bool> stop{false};
  std::thread hostile;
  auto start_hostile = [&] { hostile = std::thread([&] { c.act(target_, peers, stop); }); };
  if (c.before_join) {
    start_hostile();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  JoinAsGoodPlayer();
  if (!c.before_join) {
    c.prepare(target_, peers);
    ASSERT_TRUE(Watch(500, c.memory_mb));
    start_hostile();
  }
  const auto from = SteadyClock::now();
  const bool bounded = Watch(HostileMs(), c.memory_mb);
  const auto to = SteadyClock::now();
  stop = true;
  if (hostile.joinable()) hostile.join();
  EXPECT_TRUE(bounded) << "the runner's memory grew by " << growth_kb_ / 1024 << " MB";
  if (bounded) ExpectSteadySteps(from, to);
  peers.clear();
  EXPECT_EQ(EndGame(), 0) << runner_.Errors();
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileRunnerTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RHostileCase>& info) {
                           return std::string(info.param.name);
                         });

// A test peer plays the host of a session the runner's game joins, and
// floods it with messages as fast as it can; the game reports its steps to
// the host. The game's queue fills and every further message is dropped.
TEST_F(HostileRunner, AJoinedGameKeepsSteppingWhileItsHostFloodsIt) {
  RawListener listener;
  RawDatagrams udp(listener.port());
  const RGuid session = session_test::Application(5);
  std::atomic<bool> stop{false};
  std::thread answer([&] {
    while (!stop.load()) {
      uint16_t from = 0;
      auto request = udp.Receive(50, &from);
      REnumRequest q;
      if (request && ParseDatagram(*request, q))
        udp.SendTo(from, EncodeDatagram(REnumReply{session_test::Application(3), q.nonce, session,
                                                   listener.port(), 0, 0, 1, "fake"}));
    }
  });
  const std::string create =
      "global.steps = 0; global.fails = 0; global.t0 = current_time;"
      "global.joined = false; mplay_init_tcpip(\"127.0.0.1:" +
      std::to_string(listener.port()) + "\");";
  const std::string step =
      "if (!global.joined) { if (mplay_session_find() > 0) global.joined ="
      " mplay_session_join(0, \"runner\"); } else {"
      "  global.steps += 1; mplay_message_count(0);"
      "  if (mplay_data_read(1) == 1) game_end();"
      "  if (!mplay_message_send_guaranteed(0, 1, string(global.steps) + \" \""
      "      + string(current_time - global.t0) + \" \" + string(global.fails)))"
      "    global.fails += 1; }";
  ASSERT_TRUE(runner_.Start({create, step, kRoomSpeed}));
  std::optional<RawPeer> raw = listener.Accept(20000);
  ASSERT_TRUE(raw) << runner_.Errors();
  ASSERT_TRUE(raw->ReadFrameOf(FrameKind::kJoin));
  raw->SendFrame(EncodeFrame(RSessionFrame{session, 0, 0, "fake"}));
  ASSERT_TRUE(raw->ReadFrameOf(FrameKind::kCreatePlayer));
  raw->SendFrame(EncodeFrame(RSessionPlayer{7, 0, 0, "host"}));
  raw->SendFrame(EncodeFrame(RPlayerCreatedFrame{8, 7, {}}));

  // The game's reports, read as the host.
  std::mutex mutex;
  std::thread reader([&] {
    while (!stop.load()) {
      auto frame = raw->ReadFrame(100);
      RDataFrame data;
      TMess m;
      RStepReport r;
      if (!frame || !ParseFrame(*frame, data) || !DecodeMessage(data.message, m) || m.id != 1 ||
          !ParseReport(m.value.string.str(), r))
        continue;
      r.arrived = SteadyClock::now();
      std::lock_guard<std::mutex> lock(mutex);
      reports_.push_back(r);
    }
  });
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !reports_.empty();
  }));
  const std::vector<uint8_t> burst = Repeated(
      Concat(EncodeDeliverHead(7), EncodeMessage(kUserMessageFlag, 5, RValue::Real(1))), 4096);
  const auto from = SteadyClock::now();
  std::thread flood([&] { SendUntilStopped(*raw, burst, stop); });
  const int64_t start_kb = runner_.ResidentKilobytes();
  while (SteadyClock::now() < from + std::chrono::milliseconds(HostileMs())) {
    growth_kb_ = std::max(growth_kb_, runner_.ResidentKilobytes() - start_kb);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto to = SteadyClock::now();
  stop = true;
  flood.join();
  reader.join();
  answer.join();
  EXPECT_LE(growth_kb_, 64 * 1024);
  ExpectSteadySteps(from, to);
  raw->SendFrame(
      Concat(EncodeDeliverHead(7), EncodeMessage(kSharedDataFlag, kEndIndex, RValue::Real(1))));
  std::string result;
  EXPECT_EQ(runner_.Wait(result), 0) << runner_.Errors();
}

// Under a limit of 256 open descriptors the session takes players only up
// to well below it: the game's own files still open, every further join is
// answered with a refusal at once, and the network thread stays idle.
TEST_F(HostileRunner, PlayersStopWellBelowTheDescriptorLimitAndTheGamesFilesStillOpen) {
  constexpr rlim_t kOpenFiles = 256;
  const std::string probe =
      "var f, g, s; f = file_text_open_write(\"probe.txt\");"
      "file_text_write_string(f, string(global.steps)); file_text_close(f);"
      "g = file_text_open_read(\"probe.txt\"); s = file_text_read_string(g); file_text_close(g);"
      "if (s != string(global.steps)) global.fails += 1;";
  Host("", probe, kOpenFiles);
  JoinAsGoodPlayer();
  std::vector<std::unique_ptr<RawPeer>> peers;
  bool refused = false;
  for (int i = 0; i < 300 && !refused; ++i) {
    auto raw = std::make_unique<RawPeer>();
    const auto begun = SteadyClock::now();
    auto created = session_test::RawJoin(*raw, port_, target_.session, "p" + std::to_string(i),
                                         INADDR_LOOPBACK, 0, session_test::Application(3));
    if (!created) {
      refused = true;
      EXPECT_LT(SteadyClock::now() - begun, std::chrono::seconds(4)) << "a join went unanswered";
    }
    peers.push_back(std::move(raw));
    Collect();
  }
  ASSERT_TRUE(refused) << "300 players joined a runner that may open 256 files";
  EXPECT_LE(peers.size() + 1, kOpenFiles - 64);
  // Further joins are refused too, and nothing spins.
  const int64_t ticks = runner_.ThreadTicks("kelvo-network");
  const auto from = SteadyClock::now();
  for (int i = 0; i < 10; ++i) {
    RawPeer raw;
    EXPECT_FALSE(session_test::RawJoin(raw, port_, target_.session, "late", INADDR_LOOPBACK, 0,
                                       session_test::Application(3)));
  }
  ASSERT_TRUE(Watch(2000, 64));
  const auto to = SteadyClock::now();
  const double seconds = std::chrono::duration<double>(to - from).count();
  ASSERT_GE(ticks, 0) << "no network thread";
  EXPECT_LT(double(runner_.ThreadTicks("kelvo-network") - ticks) / sysconf(_SC_CLK_TCK) / seconds,
            0.3);
  ExpectSteadySteps(from, to);
  peers.clear();
  EXPECT_EQ(EndGame(), 0) << runner_.Errors();
}

// A quit signal while the game searches for sessions or joins one ends the
// game the usual way (its game-end event runs) at once: the runner's
// watchdog, which ends a runner that takes too long without its events,
// never has to.
TEST_F(HostileRunner, AQuitSignalEndsTheGameWhileItSearchesOrJoins) {
  for (const bool join : {false, true}) {
    SCOPED_TRACE(join ? "joining" : "searching");
    // A host that answers searches and takes connections but never a join.
    RawListener listener;
    RawDatagrams udp(listener.port());
    std::atomic<bool> stop{false};
    std::thread answer([&] {
      while (join && !stop.load()) {
        uint16_t from = 0;
        auto request = udp.Receive(50, &from);
        REnumRequest q;
        if (request && ParseDatagram(*request, q))
          udp.SendTo(
              from,
              EncodeDatagram(REnumReply{
                  session_test::Application(3), q.nonce, {}, listener.port(), 0, 0, 1, "silent"}));
      }
    });
    const std::string mark = "f = file_text_open_write(\"waiting.txt\"); file_text_close(f);";
    const std::string create =
        "global.log = \"ended\"; mplay_init_tcpip(\"127.0.0.1:" + std::to_string(listener.port()) +
        "\");";
    const std::string step =
        join ? "if (mplay_session_find() > 0) { " + mark + " mplay_session_join(0, \"runner\"); }"
             : mark + " mplay_session_find();";
    dplay_runner::RunnerProcess runner;
    ASSERT_TRUE(runner.Start({create, step, kRoomSpeed}));
    ASSERT_TRUE(Eventually([&] { return runner.Exists("waiting.txt"); }, 20000)) << runner.Errors();
    ASSERT_TRUE(runner.Signal(SIGTERM));
    std::string result;
    EXPECT_EQ(runner.Wait(result, 5000), 128 + SIGTERM);
    EXPECT_EQ(result, "ended") << "the game did not end through its events";
    stop = true;
    answer.join();
  }
}

}  // namespace
}  // namespace dplay_hostile_test
