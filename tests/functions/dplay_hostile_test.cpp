// The built runner hosts (or joins) a session on 127.0.0.1 while a hostile
// test peer floods it, never reads, fills its shared data, leaves many
// players unread, holds many half-open connections, sends half a frame or
// nothing, floods another player, floods it with searches, or (once the
// runner took the host's role over) rejoins as another player; the game
// reports its own step count and clock to a well-behaved player (this test,
// through the multiplayer layer) every step. The game must keep stepping at
// its room's speed, hold no more memory than the bounds of what it is sent
// allow, and the well-behaved player keep receiving. Then: the runner joined
// to a host that floods it, the runner under a low limit of open
// descriptors, and a quit signal while the game searches or joins.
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
// The share of the room's speed the game keeps on average, its longest step
// in its own clock, and the longest the well-behaved player goes without
// hearing from it. A healthy game keeps all of its speed with steps of 33 ms
// (up to about 120 ms, with or without the address sanitizer, while other
// work loads the machine); the measured figures are printed.
constexpr double kLeastSpeedShare = 0.9;
constexpr double kLongestStepMs = 300;
constexpr int kLongestSilenceMs = 600;
// A flood at the well-behaved player comes before the game's reports to it,
// up to what the host holds for it and the sockets buffer: that player (this
// process) hears the game later while it takes the flood in (0.6 s
// measured, 1.2 s under the sanitizer).
constexpr int kFloodedSilenceMs = 2500;
// What the runner's memory may grow by besides what a case's bounds allow:
// the allocator's and the sanitizer's own (its quarantine is 8 MB).
constexpr int64_t kMegabyte = int64_t{1} << 20;
constexpr int64_t kSlack = 24 * kMegabyte;
// What may wait inbound at worst for messages of `message_bytes`, in the
// session's queue and in the batch the game takes in, each message with its
// place in the batch (its sender, offset and size).
constexpr int64_t InboundMost(int64_t message_bytes) {
  constexpr int64_t kPlaceBytes = 24;
  const int64_t hard = int64_t(kInboundHardFactor);
  return 2 * std::min(hard * int64_t(kMaxInboundBytes),
                      hard * int64_t(kMaxInboundMessages) * (message_bytes + kPlaceBytes));
}
constexpr int64_t kRealMessageBytes = 14;
// The idle bound of the cases that shorten it.
constexpr int kQuickIdleMs = 1000;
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
  int32_t good = 0;  // the well-behaved player
};

// What a hostile peer holds, and what it counted of the answers it got.
struct RHostile {
  std::vector<std::unique_ptr<RawPeer>> peers;
  std::atomic<int64_t> asked{0}, asked_bytes{0}, answered{0}, answer_bytes{0}, largest_answer{0};
};

// What a peer that only holds its connections open does.
void DoNothingUntilStopped(const RTarget&, RHostile&, const std::atomic<bool>& stop) {
  while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
void NothingToCheck(const RTarget&, RHostile&) {}

// One hostile peer: `prepare` runs before the watch (on the test's thread),
// `act` during it on a thread of its own until `stop`, and `check` after it.
struct RHostileCase {
  const char* name;
  // More code for the game's create and step events.
  std::string create;
  std::string step;
  // The most the runner's memory may grow while the peer acts.
  int64_t memory_bytes;
  // The peer acts before the well-behaved player joins (and that join must
  // still succeed).
  bool before_join;
  std::function<void(const RTarget&, RHostile&)> prepare;
  std::function<void(const RTarget&, RHostile&, const std::atomic<bool>&)> act;
  std::function<void(const RTarget&, RHostile&)> check = NothingToCheck;
  // The runner cuts off players silent for kQuickIdleMs instead of 30 s.
  bool quick_idle = false;
  int longest_silence_ms = kLongestSilenceMs;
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
        InboundMost(kRealMessageBytes) + kSlack,  // what waits inbound
        false,
        [](const RTarget& t, RHostile& h) { h.peers.push_back(Joined(t, "flood")); },
        [](const RTarget& t, RHostile& h, const auto& stop) {
          const std::vector<uint8_t> message = EncodeMessage(kUserMessageFlag, 5, RValue::Real(1));
          const std::vector<uint8_t> burst =
              Repeated(Concat(EncodeDataHead(t.host, false), message), 4096);
          SendUntilStopped(*h.peers[0], burst, stop);
        },
    },
    {
        "NeverReads",
        "global.big = string_repeat(\"b\", 30000);",
        "repeat (6) if (!mplay_message_send_guaranteed(0, 2, global.big)) global.fails += 1;"
        "if (!mplay_data_write(3, global.steps)) global.fails += 1;",
        int64_t(platform::NetworkPeers::kMaxQueuedBytes) + kSlack,  // the sleeper's queue
        false,
        [](const RTarget& t, RHostile& h) { h.peers.push_back(Joined(t, "sleeper", 4096)); },
        DoNothingUntilStopped,
    },
    {
        "FillsSharedData",
        "",
        "",
        // The shared strings' bound, the table of every value, what waits inbound.
        int64_t(kMaxSharedStringBytes) + (kMaxSharedIndex + 1) * int64_t(sizeof(RValue)) +
            InboundMost(kMaxMessageBytes) + kSlack,
        false,
        [](const RTarget& t, RHostile& h) { h.peers.push_back(Joined(t, "filler")); },
        [](const RTarget& t, RHostile& h, const auto& stop) {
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
              const ssize_t n = h.peers[0]->SendSome(std::span(burst).subspan(at), 50);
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
        // What one connection may hold queued: the idle players' queues hold
        // the same frames, each once.
        int64_t(platform::NetworkPeers::kMaxQueuedBytes) + kSlack,
        false,
        [](const RTarget& t, RHostile& h) {
          for (int i = 0; i < 100; ++i)
            h.peers.push_back(Joined(t, "idle" + std::to_string(i), 4096));
        },
        DoNothingUntilStopped,
    },
    {
        "ManyHalfOpenConnections",
        "",
        "",
        kSlack,  // nothing to speak of
        true,
        [](const RTarget&, RHostile&) {},
        [](const RTarget& t, RHostile& h, const auto& stop) {
          // 32 connections from one other address that never say who they
          // are, each opened again as soon as the host closed it.
          constexpr uint32_t kOtherAddress = 0x7F000002;
          h.peers.resize(32);
          while (!stop.load()) {
            for (auto& raw : h.peers) {
              if (raw && !raw->ClosedNow()) continue;
              raw = std::make_unique<RawPeer>();
              raw->Connect(t.port, kOtherAddress);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        },
    },
    {
        "HalfSendsOrSaysNothing",
        "",
        "",
        // At most a frame's start kept for each.
        2 * int64_t(4 + platform::NetworkPeers::kMaxFrame) + kSlack,
        false,
        [](const RTarget& t, RHostile& h) {
          h.peers.push_back(Joined(t, "half"));
          h.peers.push_back(Joined(t, "silent"));
        },
        [](const RTarget& t, RHostile& h, const auto& stop) {
          const std::vector<uint8_t> frame = Framed(Concat(
              EncodeDataHead(t.host, true), EncodeMessage(kUserMessageFlag, 5, RValue::Real(1))));
          h.peers[0]->SendRaw(std::span(frame).first(frame.size() / 2));
          DoNothingUntilStopped(t, h, stop);
        },
        [](const RTarget&, RHostile& h) {
          // Both were cut off within the watch, which is longer than the
          // idle bound.
          EXPECT_TRUE(h.peers[0]->Closed(3000)) << "the half-sending player stayed";
          EXPECT_TRUE(h.peers[1]->Closed(3000)) << "the silent player stayed";
        },
        true,
    },
    {
        "FloodsAnotherPlayer",
        "",
        "",
        // What may wait for the addressee (its sender is held long before).
        int64_t(platform::NetworkPeers::kMaxQueuedBytes) + kSlack,
        false,
        [](const RTarget& t, RHostile& h) { h.peers.push_back(Joined(t, "flooder")); },
        [](const RTarget& t, RHostile& h, const auto& stop) {
          const std::vector<uint8_t> message = EncodeMessage(
              kUserMessageFlag, 5, RValue::String(RString(std::string(kMaxMessageString, 'x'))));
          SendUntilStopped(*h.peers[0], Repeated(Concat(EncodeDataHead(t.good, true), message), 64),
                           stop);
        },
        [](const RTarget& t, RHostile&) {
          EXPECT_EQ(SessionState(), kSessionJoined) << "the well-behaved player was cut off";
          int32_t id = 0;
          for (int32_t i = 0; i < FindPlayers(); ++i)
            if (FoundPlayerName(i) == "good") id = FoundPlayerId(i);
          EXPECT_EQ(id, t.good);
        },
        false,
        kFloodedSilenceMs,
    },
    {
        "FloodsWithSearches",
        "",
        "",
        kSlack,  // nothing to speak of
        false,
        [](const RTarget&, RHostile&) {},
        [](const RTarget& t, RHostile& h, const auto& stop) {
          // Searches as they should be, and ones too short to answer (a
          // search of the first version), as fast as answers come.
          RawDatagrams udp;
          const std::vector<uint8_t> search =
              EncodeDatagram(REnumRequest{session_test::Application(3), 7});
          while (!stop.load()) {
            for (int i = 0; i < 16; ++i) {
              udp.SendTo(t.port, search);
              udp.SendTo(t.port, std::span(search).first(26));
              h.asked += 2;
              h.asked_bytes += int64_t(search.size() + 26);
            }
            while (auto answer = udp.Receive(1)) {
              h.answered += 1;
              h.answer_bytes += int64_t(answer->size());
              h.largest_answer = std::max<int64_t>(h.largest_answer, int64_t(answer->size()));
            }
          }
        },
        [](const RTarget&, RHostile& h) {
          const int64_t search = int64_t(EncodeDatagram(REnumRequest{}).size());
          EXPECT_GT(h.answered.load(), 0);
          // Only the searches of the right length are answered, each with no
          // more than twice its bytes.
          EXPECT_LE(h.answered.load(), h.asked.load() / 2);
          EXPECT_LE(h.largest_answer.load(), 2 * search);
          EXPECT_LE(h.answer_bytes.load(), h.asked_bytes.load());
          std::printf("[ measured ] %" PRId64 " searches, %" PRId64 " answers of at most %" PRId64
                      " bytes\n",
                      h.asked.load(), h.answered.load(), h.largest_answer.load());
        },
    },
};

class HostileRunner : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(port_, 0);
    // The well-behaved player stays known to a runner with a short idle bound.
    RSessionTimes quick = saved_times_;
    quick.keep_alive = kQuickIdleMs / 4;
    SetSessionTimes(quick);
  }
  void TearDown() override { SetSessionTimes(saved_times_); }

  // The game's step code that reports to every player, counting its failed
  // sends, and ends the game once shared value kEndIndex is 1.
  static std::string ReportingStep() {
    return "mplay_message_count(0);"
           "if (mplay_data_read(1) == 1) {"
           "  global.log = string(global.steps) + \" \" + string(global.fails); game_end(); }"
           "if (!mplay_message_send_guaranteed(0, 1, string(global.steps) + \" \""
           "    + string(current_time - global.t0) + \" \" + string(global.fails)))"
           "  global.fails += 1;";
  }
  // The game hosts a session at the test's port and reports every step to
  // every player.
  void Host(const std::string& create, const std::string& step, rlim_t open_files = 0,
            bool quick_idle = false) {
    const std::string game_create =
        "global.steps = 0; global.fails = 0; global.t0 = current_time;"
        "mplay_init_tcpip(\"" +
        scope_.Address() +
        "\");"
        "if (!mplay_session_create(\"arena\", 0, \"host\")) game_end();" +
        create;
    const std::string game_step = "global.steps += 1;" + step + ReportingStep();
    std::vector<std::string> environment;
    if (quick_idle) environment.push_back("KELVO_SESSION_IDLE_MS=" + std::to_string(kQuickIdleMs));
    ASSERT_TRUE(runner_.Start({game_create, game_step, kRoomSpeed, 3, environment}, open_files));
    ASSERT_TRUE(InitTcpipConnection(scope_.Address()));
    ASSERT_TRUE(Eventually([] { return FindSessions() == 1; }, 20000)) << runner_.Errors();
    // The session's instance, as a joining peer learns it.
    const auto found =
        CSessionPeer::Search(session_test::Application(3), session_test::Loopback(port_), 2000);
    ASSERT_EQ(found.size(), 1u);
    target_ = {port_, found[0].instance, 0};
  }
  void JoinAsGoodPlayer(const char* host_name = "host") {
    ASSERT_TRUE(JoinSession(0, "good")) << runner_.Errors();
    for (int32_t i = 0; i < FindPlayers(); ++i) {
      if (FoundPlayerName(i) == host_name) target_.host = FoundPlayerId(i);
      if (FoundPlayerName(i) == "good") target_.good = FoundPlayerId(i);
    }
    ASSERT_GT(target_.host, 0);
    ASSERT_GT(target_.good, 0);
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
  // grew more than `memory_bytes` over what it held at the start.
  bool Watch(int ms, int64_t memory_bytes) {
    const int64_t start_kb = runner_.ResidentKilobytes();
    const auto end = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (SteadyClock::now() < end) {
      Collect();
      growth_kb_ = std::max(growth_kb_, runner_.ResidentKilobytes() - start_kb);
      if (growth_kb_ * 1024 > memory_bytes) return false;
      WaitForArrivals(20);
    }
    return true;
  }
  // Checks the game's reports that arrived from `from` on: it kept stepping
  // at its speed, its sends did not fail, and this player kept hearing it.
  void ExpectSteadySteps(SteadyClock::time_point from, SteadyClock::time_point to,
                         int longest_silence_ms = kLongestSilenceMs) {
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
        "[ measured ] %.0f%% of the room's speed over %.1f s, longest step %.0f ms, longest "
        "silence %.0f ms, memory +%ld MB\n",
        share * 100, span_ms / 1000, longest_step, longest_silence, long(growth_kb_ / 1024));
    RecordProperty("room_speed_percent", std::to_string(int(share * 100)));
    EXPECT_GE(share, kLeastSpeedShare);
    EXPECT_LE(longest_step, kLongestStepMs);
    EXPECT_LE(longest_silence, longest_silence_ms);
    const double heard_for =
        std::chrono::duration<double, std::milli>(window.back().arrived - window.front().arrived)
            .count();
    const double watched = std::chrono::duration<double, std::milli>(to - from).count();
    EXPECT_GE(heard_for, watched - 2 * longest_silence_ms);
    EXPECT_EQ(window.back().fails, window.front().fails) << "the game's sends failed";
  }
  // Ends the game through the shared value it watches; its exit status.
  int EndGame() {
    WriteSharedValue(kEndIndex, RValue::Real(1));
    std::string result;
    return runner_.Wait(result);
  }

  const RSessionTimes saved_times_ = SessionTimes();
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
  Host(c.create, c.step, 0, c.quick_idle);
  RHostile hostile;
  std::atomic<bool> stop{false};
  std::thread acting;
  auto start_hostile = [&] { acting = std::thread([&] { c.act(target_, hostile, stop); }); };
  if (c.before_join) {
    start_hostile();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  JoinAsGoodPlayer();
  if (!c.before_join) {
    c.prepare(target_, hostile);
    ASSERT_TRUE(Watch(500, c.memory_bytes));
    start_hostile();
  }
  const auto from = SteadyClock::now();
  const bool bounded = Watch(HostileMs(), c.memory_bytes);
  const auto to = SteadyClock::now();
  stop = true;
  if (acting.joinable()) acting.join();
  EXPECT_TRUE(bounded) << "the runner's memory grew by " << growth_kb_ / 1024 << " MB";
  if (bounded) ExpectSteadySteps(from, to, c.longest_silence_ms);
  c.check(target_, hostile);
  hostile.peers.clear();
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
  EXPECT_LE(growth_kb_ * 1024, InboundMost(kRealMessageBytes) + kSlack);
  ExpectSteadySteps(from, to);
  raw->SendFrame(
      Concat(EncodeDeliverHead(7), EncodeMessage(kSharedDataFlag, kEndIndex, RValue::Real(1))));
  std::string result;
  EXPECT_EQ(runner_.Wait(result), 0) << runner_.Errors();
}

// The runner's game joins a session with migration first, so that it takes
// the host's role over when the host leaves; a hostile player that got all
// the old host gave it says it is the well-behaved player, at the takeover
// and again and again after it. Every such rejoin is refused; the
// well-behaved player comes back as itself and keeps hearing the game, and
// the game keeps stepping and hears nothing in that player's name.
TEST_F(HostileRunner, AForgedRejoinAfterTheHostLeftIsRefusedWhileTheGameKeepsStepping) {
  CSessionPeer old_host(session_test::Application(3));
  ASSERT_TRUE(old_host.Create(session_test::Loopback(port_), "arena", 0, true));
  ASSERT_TRUE(old_host.CreateLocalPlayer("old host"));
  // A message in the well-behaved player's name is a failure the game counts.
  const std::string create =
      "global.steps = 0; global.fails = 0; global.t0 = current_time;"
      "global.joined = false; mplay_init_tcpip(\"" +
      scope_.Address() + "\");";
  const std::string step =
      "if (!global.joined) { if (mplay_session_find() > 0) global.joined ="
      " mplay_session_join(0, \"runner\"); } else { global.steps += 1;"
      "  while (mplay_message_receive(\"good\")) if (mplay_message_id() == 9) global.fails += 1;" +
      ReportingStep() + "}";
  ASSERT_TRUE(runner_.Start({create, step, kRoomSpeed}));
  ASSERT_TRUE(Eventually([&] { return old_host.Players().size() == 2; }, 20000))
      << runner_.Errors();
  ASSERT_TRUE(InitTcpipConnection(scope_.Address()));
  ASSERT_TRUE(Eventually([] { return FindSessions() == 1; }));
  JoinAsGoodPlayer("runner");
  const RGuid session =
      CSessionPeer::Search(session_test::Application(3), session_test::Loopback(port_), 2000)
          .at(0)
          .instance;
  RawPeer mallory;
  const auto given = session_test::RawJoin(mallory, port_, session, "mallory", INADDR_LOOPBACK, 0,
                                           session_test::Application(3));
  ASSERT_TRUE(given);
  // Where the game takes over, as every player was told.
  uint16_t takeover = 0;
  for (const RSessionPlayer& p : old_host.Players())
    if (p.id == target_.host) takeover = p.port;
  ASSERT_NE(takeover, 0);
  // A rejoin as the well-behaved player, with mallory's own secret and with
  // none: each must be refused.
  auto forge = [&](const RGuid& secret) {
    auto raw = std::make_unique<RawPeer>();
    if (!raw->Connect(takeover)) return raw;
    raw->SendFrame(EncodeFrame(RRejoinFrame{session, secret, target_.good}));
    raw->SendFrame(Concat(EncodeDataHead(target_.host, true),
                          EncodeMessage(kUserMessageFlag, 9, RValue::Real(666))));
    return raw;
  };
  std::unique_ptr<RawPeer> early = forge(given->secret);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  old_host.Leave();
  EXPECT_TRUE(early->ReadFrameOf(FrameKind::kRefuse)) << "the forged rejoin was not refused";
  // The well-behaved player is back once it hears the game as its new host.
  const size_t before = reports_.size();
  ASSERT_TRUE(Watch(3000, kSlack));
  ASSERT_GT(reports_.size(), before) << "the well-behaved player did not come back";
  EXPECT_EQ(SessionState(), kSessionJoined);
  std::atomic<bool> stop{false};
  std::atomic<int> forged{0}, refused{0};
  std::thread acting([&] {
    while (!stop.load()) {
      std::unique_ptr<RawPeer> raw = forge(forged % 2 ? given->secret : RGuid{});
      forged += 1;
      if (raw->ReadFrameOf(FrameKind::kRefuse, 1000)) refused += 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto from = SteadyClock::now();
  const bool bounded = Watch(HostileMs(), kSlack);
  const auto to = SteadyClock::now();
  stop = true;
  acting.join();
  EXPECT_TRUE(bounded) << "the runner's memory grew by " << growth_kb_ / 1024 << " MB";
  if (bounded) ExpectSteadySteps(from, to);
  EXPECT_GT(forged.load(), 10);
  EXPECT_EQ(refused.load(), forged.load());
  EXPECT_EQ(EndGame(), 0) << runner_.Errors();
  EXPECT_EQ(runner_.Read("result.txt").substr(runner_.Read("result.txt").find(' ') + 1), "0")
      << "the game heard a forged message";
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
  // As many as the protocol says: the network holds the limit less a quarter
  // of it (at least kReservedDescriptors), of which kMaxPendingConnections
  // are for connections without a player; the host needs none.
  constexpr size_t kConnections =
      kOpenFiles - std::max<size_t>(platform::NetworkPeers::kReservedDescriptors, kOpenFiles / 4);
  constexpr size_t kPlayers = kConnections - kMaxPendingConnections + 1;
  static_assert(kPlayers == 97);
  // The raw players that joined, the refused one, this player and the host.
  EXPECT_EQ(peers.size() + 1, kPlayers);
  // Further joins are refused too, and nothing spins.
  const int64_t ticks = runner_.ThreadTicks("kelvo-network");
  const auto from = SteadyClock::now();
  for (int i = 0; i < 10; ++i) {
    RawPeer raw;
    EXPECT_FALSE(session_test::RawJoin(raw, port_, target_.session, "late", INADDR_LOOPBACK, 0,
                                       session_test::Application(3)));
  }
  ASSERT_TRUE(Watch(2000, kSlack));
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
