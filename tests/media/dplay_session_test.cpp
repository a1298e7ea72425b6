// Session peers on 127.0.0.1 in one process: searching, joining, player
// lists, messages carried through the host and stamped with their sender,
// players leaving, the host leaving with and without migration, full
// sessions, and hostile peers whose frames are dropped without harm.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/DPlay_Connect.h"
#include "media/DPlay_Low.h"
#include "tests/support/session_peer_support.h"

namespace dplay_session_test {
namespace {

using session_test::Application;
using session_test::Concat;
using session_test::Eventually;
using session_test::Loopback;
using session_test::RawDatagrams;
using session_test::RawListener;
using session_test::RawPeer;

// Quick enough for tests, long enough for a loaded machine.
constexpr RSessionTimes kTimes{.handshake = 3000, .connect = 1000, .rejoin = 1500};

std::vector<uint8_t> Message(int32_t id, double value) {
  return EncodeMessage(kUserMessageFlag, id, RValue::Real(value));
}

std::vector<int32_t> Ids(const CSessionPeer& peer) {
  std::vector<int32_t> ids;
  for (const RSessionPlayer& p : peer.Players()) ids.push_back(p.id);
  return ids;
}

std::vector<std::string> Names(const CSessionPeer& peer) {
  std::vector<std::string> names;
  for (const RSessionPlayer& p : peer.Players()) names.push_back(p.name);
  return names;
}

// The messages a peer received, collected until there are `count` or the
// wait is over; each as "from:id=value".
std::vector<std::string> Received(CSessionPeer& peer, size_t count, int ms = 3000) {
  std::vector<std::string> texts;
  Eventually(
      [&] {
        RInboundBatch in;
        peer.TakeInbound(in);
        for (const RInbound& m : in) {
          TMess decoded;
          if (!DecodeMessage(m.message, decoded)) {
            texts.push_back("undecodable");
            continue;
          }
          texts.push_back(std::to_string(m.from) + ":" + std::to_string(decoded.id) + "=" +
                          (decoded.value.IsString() ? decoded.value.string.str()
                                                    : std::to_string(int(decoded.value.real))));
        }
        return texts.size() >= count;
      },
      ms);
  return texts;
}

class SessionPeerTest : public testing::Test {
 protected:
  std::unique_ptr<CSessionPeer> Host(bool migrate, int32_t max_players = 0) {
    auto host = std::make_unique<CSessionPeer>(Application(), kTimes);
    EXPECT_TRUE(host->Create(Loopback(0), "arena", max_players, migrate));
    EXPECT_TRUE(host->CreateLocalPlayer("host"));
    port_ = host->SessionPort();
    return host;
  }
  std::vector<RFoundSession> Search(uint16_t port, int ms = 2000) {
    return CSessionPeer::Search(Application(), Loopback(port), ms);
  }
  std::unique_ptr<CSessionPeer> Joined(const std::string& name) {
    std::vector<RFoundSession> found = Search(port_);
    EXPECT_EQ(found.size(), 1u);
    auto peer = std::make_unique<CSessionPeer>(Application(), kTimes);
    if (found.empty()) return peer;
    EXPECT_TRUE(peer->Join(found[0]));
    EXPECT_TRUE(peer->CreateLocalPlayer(name));
    return peer;
  }
  // A host and two players, anna and ben, that all see each other.
  struct Three {
    std::unique_ptr<CSessionPeer> host, anna, ben;
  };
  Three ThreePlayers(bool migrate) {
    Three t{Host(migrate), Joined("anna"), Joined("ben")};
    EXPECT_TRUE(
        Eventually([&] { return t.anna->Players().size() == 3 && t.ben->Players().size() == 3; }));
    return t;
  }
  // Joins a raw peer as a player named `name`; what the host gave it (an id
  // of 0 when refused).
  RPlayerCreatedFrame RawJoin(RawPeer& raw, const std::string& name) {
    std::vector<RFoundSession> found = Search(port_);
    if (found.empty()) return {};
    return session_test::RawJoin(raw, port_, found[0].instance, name)
        .value_or(RPlayerCreatedFrame{});
  }

  uint16_t port_ = 0;
};

TEST_F(SessionPeerTest, PlayersFindJoinAndSeeOneListInJoinOrder) {
  auto host = Host(false);
  ASSERT_NE(port_, 0);
  std::vector<RFoundSession> found = Search(port_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "arena");
  EXPECT_EQ(found[0].host, Loopback(port_));
  // Another game's search gets no answer; nor does a port with no session.
  EXPECT_TRUE(CSessionPeer::Search(Application(9), Loopback(port_), 300).empty());
  EXPECT_TRUE(Search(session_test::FreePort(), 300).empty());

  auto anna = Joined("anna");
  auto ben = Joined("ben");
  EXPECT_EQ(host->LocalId(), 1);
  EXPECT_GT(anna->LocalId(), 0);
  EXPECT_GT(ben->LocalId(), anna->LocalId());
  const std::vector<int32_t> order{host->LocalId(), anna->LocalId(), ben->LocalId()};
  const std::vector<std::string> names{"host", "anna", "ben"};
  for (CSessionPeer* peer : {host.get(), anna.get(), ben.get()}) {
    EXPECT_TRUE(Eventually([&] { return Ids(*peer) == order; })) << peer->LocalId();
    EXPECT_EQ(Names(*peer), names);
    EXPECT_EQ(peer->HostId(), host->LocalId());
  }
  EXPECT_TRUE(host->IsHost());
  EXPECT_FALSE(anna->IsHost());
}

TEST_F(SessionPeerTest, MessagesTravelThroughTheHostWithTheSenderItStamps) {
  auto [host, anna, ben] = ThreePlayers(false);
  const std::string a = std::to_string(anna->LocalId());
  const std::string b = std::to_string(ben->LocalId());

  EXPECT_TRUE(anna->Send(ben->LocalId(), Message(1, 10), true));
  EXPECT_EQ(Received(*ben, 1), (std::vector<std::string>{a + ":1=10"}));
  EXPECT_TRUE(ben->Send(0, Message(2, 20), false));  // every other player
  EXPECT_EQ(Received(*host, 1), (std::vector<std::string>{b + ":2=20"}));
  EXPECT_EQ(Received(*anna, 1), (std::vector<std::string>{b + ":2=20"}));
  EXPECT_TRUE(host->Send(anna->LocalId(), Message(3, 30), true));
  EXPECT_EQ(Received(*anna, 1), (std::vector<std::string>{"1:3=30"}));
  EXPECT_TRUE(anna->Send(anna->LocalId(), Message(4, 40), true));  // to itself
  EXPECT_EQ(Received(*anna, 1), (std::vector<std::string>{a + ":4=40"}));
  // The largest message there is, whole.
  const std::string longest(kMaxMessageString, 'z');
  EXPECT_TRUE(anna->Send(ben->LocalId(),
                         EncodeMessage(kUserMessageFlag, 6, RValue::String(longest)), true));
  EXPECT_EQ(Received(*ben, 1), (std::vector<std::string>{a + ":6=" + longest}));
  // Nobody else heard any of it.
  EXPECT_TRUE(Received(*ben, 1, 200).empty());
  EXPECT_TRUE(Received(*host, 1, 200).empty());
  // Players that are not there take nothing.
  EXPECT_FALSE(anna->Send(99, Message(5, 50), true));
  EXPECT_FALSE(anna->Send(-1, Message(5, 50), true));
}

TEST_F(SessionPeerTest, APlayerThatLeavesIsGoneFromEveryList) {
  auto [host, anna, ben] = ThreePlayers(false);
  const int32_t ben_id = ben->LocalId();
  ben->Leave();
  const std::vector<int32_t> left{host->LocalId(), anna->LocalId()};
  EXPECT_TRUE(Eventually([&] { return Ids(*host) == left && Ids(*anna) == left; }));
  EXPECT_FALSE(anna->Send(ben_id, Message(1, 1), true));
  EXPECT_FALSE(ben->Send(0, Message(1, 1), true));
  EXPECT_FALSE(anna->Lost());
}

TEST_F(SessionPeerTest, WithoutMigrationTheHostLeavingEndsTheSession) {
  auto [host, anna, ben] = ThreePlayers(false);
  host->Leave();
  EXPECT_TRUE(Eventually([&] { return anna->Lost() && ben->Lost(); }));
  EXPECT_FALSE(anna->Send(0, Message(1, 1), true));
  EXPECT_TRUE(Search(port_, 300).empty());
}

TEST_F(SessionPeerTest, WithMigrationThePlayerThatJoinedFirstBecomesTheHost) {
  auto [host, anna, ben] = ThreePlayers(true);
  const int32_t a = anna->LocalId(), b = ben->LocalId();
  host->Leave();
  ASSERT_TRUE(Eventually([&] { return anna->IsHost(); }));
  const std::vector<int32_t> left{a, b};
  EXPECT_TRUE(Eventually([&] { return Ids(*anna) == left && Ids(*ben) == left; }));
  EXPECT_FALSE(ben->IsHost());
  EXPECT_FALSE(anna->Lost() || ben->Lost());
  // Ben came back to the new host: messages go both ways through it.
  ASSERT_TRUE(Eventually([&] { return ben->HostId() == a && ben->Send(a, Message(1, 11), true); }));
  EXPECT_EQ(Received(*anna, 1), (std::vector<std::string>{std::to_string(b) + ":1=11"}));
  EXPECT_TRUE(anna->Send(0, Message(2, 22), true));
  EXPECT_EQ(Received(*ben, 1), (std::vector<std::string>{std::to_string(a) + ":2=22"}));
  // The new host answers at the session's port, and lets new players in.
  ASSERT_TRUE(Eventually([&] { return Search(port_, 200).size() == 1; }));
  auto cleo = Joined("cleo");
  EXPECT_GT(cleo->LocalId(), b);
  EXPECT_TRUE(Eventually([&] {
    return Names(*ben) == std::vector<std::string>{"anna", "ben", "cleo"};
  }));
}

TEST_F(SessionPeerTest, APlayerThatDoesNotComeBackToTheNewHostIsDropped) {
  auto host = Host(true);
  auto anna = Joined("anna");
  RawPeer raw;
  const int32_t raw_id = RawJoin(raw, "silent").id;
  ASSERT_GT(raw_id, 0);
  ASSERT_TRUE(Eventually([&] { return anna->Players().size() == 3; }));
  // The raw player has no takeover listener and never rejoins.
  host->Leave();
  ASSERT_TRUE(Eventually([&] { return anna->IsHost(); }));
  EXPECT_TRUE(Eventually([&] { return Ids(*anna) == std::vector<int32_t>{anna->LocalId()}; }));
}

TEST_F(SessionPeerTest, AFullSessionIsNotListedAndRefusesAPlayerThatCameTooLate) {
  auto host = Host(false, 2);
  std::vector<RFoundSession> found = Search(port_);
  ASSERT_EQ(found.size(), 1u);
  auto anna = Joined("anna");
  EXPECT_TRUE(Search(port_, 300).empty());
  CSessionPeer late(Application(), kTimes);
  ASSERT_TRUE(late.Join(found[0]));
  EXPECT_FALSE(late.CreateLocalPlayer("late"));
  late.Leave();
  EXPECT_EQ(Ids(*host), (std::vector<int32_t>{host->LocalId(), anna->LocalId()}));
}

// A host whose game takes nothing in stops reading a player once its inbound
// queue is full: that player's sends then fail instead of anything being
// lost, and the host does not take its own slowness for the player's.
TEST_F(SessionPeerTest, AHostThatFallsBehindSlowsItsSenderDownAndLosesNothing) {
  auto host = Host(false);
  auto anna = Joined("anna");
  ASSERT_TRUE(Eventually([&] { return host->Players().size() == 2; }));
  const std::vector<uint8_t> big =
      EncodeMessage(kUserMessageFlag, 1, RValue::String(std::string(kMaxMessageString, 'b')));
  // Send until the sends have failed for a while on end: the connection has
  // stalled, which it can only once the host stopped reading.
  size_t sent = 0;
  const size_t most = 4 * (kMaxInboundBytes + platform::NetworkPeers::kMaxQueuedBytes) / big.size();
  int failed_in_a_row = 0;
  while (sent < most && failed_in_a_row < 300) {
    if (anna->Send(host->LocalId(), big, true)) {
      ++sent;
      failed_in_a_row = 0;
    } else {
      ++failed_in_a_row;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_LT(sent, most) << "the player's sends never stalled";
  EXPECT_GT(sent * big.size(), kMaxInboundBytes);
  size_t taken = 0;
  EXPECT_TRUE(Eventually(
      [&] {
        RInboundBatch in;
        host->TakeInbound(in);
        taken += in.size();
        return taken == sent;
      },
      20000))
      << taken << " of " << sent;
  EXPECT_EQ(Ids(*host), (std::vector<int32_t>{host->LocalId(), anna->LocalId()}));
  EXPECT_FALSE(anna->Lost());
}

// A player whose game takes nothing in stops reading its host: the host's
// own guaranteed messages, and those it relays, cut that player off once it
// cannot take them, and the other players never wait for it.
TEST_F(SessionPeerTest, APlayerThatFallsBehindIsCutOffAndTheOthersKeepReceiving) {
  for (const bool relayed : {false, true}) {
    SCOPED_TRACE(relayed ? "relayed" : "the host's own");
    auto host = Host(false);
    auto slow = Joined("slow");
    auto anna = Joined("anna");
    auto ben = Joined("ben");
    ASSERT_TRUE(Eventually([&] { return ben->Players().size() == 4; }));
    CSessionPeer& sender = relayed ? *ben : *host;
    const std::vector<uint8_t> big =
        EncodeMessage(kUserMessageFlag, 1, RValue::String(std::string(kMaxMessageString, 'b')));
    const size_t most =
        4 * (kInboundHardFactor * kMaxInboundBytes + platform::NetworkPeers::kMaxQueuedBytes) /
        big.size();
    size_t sent = 0, heard = 0;
    auto take = [&] {
      RInboundBatch in;
      anna->TakeInbound(in);
      heard += in.size();
      // The others take in what they got, so only the slow one falls behind.
      for (CSessionPeer* other : {host.get(), ben.get()}) {
        in.clear();
        other->TakeInbound(in);
      }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sent < most && host->Players().size() == 4 &&
           std::chrono::steady_clock::now() < deadline) {
      if (sender.Send(0, big, true)) ++sent;
      take();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_LT(sent, most) << "the slow player was never cut off";
    EXPECT_TRUE(Eventually([&] {
      return Ids(*host) == std::vector<int32_t>{host->LocalId(), anna->LocalId(), ben->LocalId()};
    }));
    // The others heard every message, the slow one finds out once it takes
    // in what it got before.
    EXPECT_TRUE(Eventually([&] {
      take();
      return heard == sent;
    }));
    EXPECT_TRUE(Eventually(
        [&] {
          RInboundBatch in;
          slow->TakeInbound(in);
          return slow->Lost();
        },
        20000));
  }
}

// A player that takes nothing in is cut off once what was sent to it has
// waited the lag bound, long before its queue fills; until then it stays.
// The others hear everything either way.
TEST_F(SessionPeerTest, APlayerThatTakesNothingForTheLagBoundIsCutOff) {
  for (const int lag : {1000, 60000}) {
    SCOPED_TRACE(lag);
    RSessionTimes times = kTimes;
    times.lag = lag;
    auto host = std::make_unique<CSessionPeer>(Application(), times);
    ASSERT_TRUE(host->Create(Loopback(0), "arena", 0, false));
    ASSERT_TRUE(host->CreateLocalPlayer("host"));
    port_ = host->SessionPort();
    auto anna = Joined("anna");
    RawPeer sleeper;
    ASSERT_TRUE(session_test::RawJoin(sleeper, port_, Search(port_)[0].instance, "sleeper",
                                      INADDR_LOOPBACK, 4096));
    ASSERT_TRUE(Eventually([&] { return host->Players().size() == 3; }));
    // 1 MB a second for at least 4 s and 3 MB in all: what the sockets take
    // and more, well within the queue's bound of 8 MB. A slow machine sends
    // for longer rather than less, still well inside the long lag bound.
    const std::vector<uint8_t> big =
        EncodeMessage(kUserMessageFlag, 1, RValue::String(std::string(20000, 'l')));
    size_t sent = 0, heard = 0;
    bool cut = false;
    const auto start = std::chrono::steady_clock::now();
    const auto sending = [&] {
      const auto spent = std::chrono::steady_clock::now() - start;
      if (spent >= std::chrono::seconds(20)) return false;
      return spent < std::chrono::seconds(4) || sent * big.size() < (size_t(3) << 20);
    };
    while (sending()) {
      if (host->Send(0, big, true)) ++sent;
      RInboundBatch in;
      anna->TakeInbound(in);
      heard += in.size();
      cut = cut || host->Players().size() == 2;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(sent * big.size(), size_t(3) << 20);
    EXPECT_EQ(cut, lag < 4000);
    EXPECT_TRUE(Eventually([&] {
      RInboundBatch in;
      anna->TakeInbound(in);
      heard += in.size();
      return heard == sent;
    })) << heard
        << " of " << sent;
  }
}

// A player that floods guaranteed messages at another player is slowed
// down (the host stops reading it while they wait) instead of the addressee
// being cut off once its queue fills; the addressee gets every one.
TEST_F(SessionPeerTest, AFloodAtAnotherPlayerSlowsItsSenderAndTheAddresseeStays) {
  auto host = Host(false);
  auto victim = Joined("victim");
  RawPeer flooder;
  ASSERT_GT(RawJoin(flooder, "flooder").id, 0);
  ASSERT_TRUE(Eventually([&] { return victim->Players().size() == 3; }));
  const std::vector<uint8_t> frame = session_test::Framed(Concat(
      EncodeDataHead(victim->LocalId(), true),
      EncodeMessage(kUserMessageFlag, 1, RValue::String(std::string(kMaxMessageString, 'f')))));
  std::vector<uint8_t> burst;
  for (int i = 0; i < 32; ++i) burst.insert(burst.end(), frame.begin(), frame.end());
  std::atomic<bool> stop{false};
  size_t written = 0;
  std::thread flood([&] {
    while (!stop.load()) {
      const ssize_t n = flooder.SendSome(std::span(burst).subspan(written % burst.size()), 50);
      if (n < 0) return;
      written += size_t(n);
    }
    // The last frame whole.
    const size_t rest = (frame.size() - written % frame.size()) % frame.size();
    if (rest > 0 && flooder.SendRaw(std::span(burst).subspan(written % burst.size(), rest)))
      written += rest;
  });
  // The addressee's game takes in what came every 30 ms, as its steps would.
  size_t heard = 0;
  auto take = [&] {
    RInboundBatch in;
    victim->TakeInbound(in);
    heard += in.size();
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end && !victim->Lost() && host->Players().size() == 3) {
    take();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  stop = true;
  flood.join();
  EXPECT_EQ(host->Players().size(), 3u) << "a player was cut off";
  EXPECT_GT(written, kMaxInboundBytes + platform::NetworkPeers::kMaxQueuedBytes);
  EXPECT_TRUE(Eventually(
      [&] {
        take();
        return heard == written / frame.size();
      },
      20000))
      << heard << " of " << written / frame.size();
  EXPECT_FALSE(victim->Lost());
}

TEST_F(SessionPeerTest, MalformedFramesFromAPeerAreDroppedAndTheSessionGoesOn) {
  auto host = Host(false);
  auto anna = Joined("anna");
  const RGuid session = Search(port_)[0].instance;

  // Before joining: nothing but a join counts; a wrong game is refused.
  {
    RawPeer raw;
    ASSERT_TRUE(raw.Connect(port_));
    raw.SendFrame(session_test::Bytes({0}));
    raw.SendFrame(session_test::Bytes({200, 1, 2}));
    raw.SendFrame(Concat(EncodeDataHead(0, true), Message(1, 1)));
    raw.SendFrame(EncodeFrame(RCreatePlayerFrame{"early", 0}));
    raw.SendFrame(EncodeFrame(RJoinFrame{Application(9), session, kProtocolVersion}));
    auto refused = raw.ReadFrameOf(FrameKind::kRefuse);
    RRefuseFrame f;
    ASSERT_TRUE(refused && ParseFrame(*refused, f));
    EXPECT_EQ(f.reason, RefuseReason::kWrongGame);
    EXPECT_TRUE(raw.Closed());
  }
  // A name whose length runs past the frame: refused.
  {
    RawPeer raw;
    ASSERT_TRUE(raw.Connect(port_));
    raw.SendFrame(EncodeFrame(RJoinFrame{Application(), session, kProtocolVersion}));
    ASSERT_TRUE(raw.ReadFrameOf(FrameKind::kSession));
    raw.SendFrame(session_test::Bytes({int(FrameKind::kCreatePlayer), 40, 'x', 0, 0}));
    EXPECT_TRUE(raw.ReadFrameOf(FrameKind::kRefuse));
    EXPECT_TRUE(raw.Closed());
  }
  // A player that sends bad messages: each is dropped, the good one arrives
  // stamped with the sender's own id.
  RawPeer raw;
  const int32_t raw_id = RawJoin(raw, "mallory").id;
  ASSERT_GT(raw_id, 0);
  // 32001 bytes, all there: one more than any message may carry.
  std::vector<uint8_t> huge_string =
      EncodeMessage(kUserMessageFlag, 1, RValue::String(std::string(32000, 'a')));
  huge_string.push_back('a');
  huge_string[6] = 0x01;
  huge_string[7] = 0x7D;
  std::vector<uint8_t> long_string = EncodeMessage(kUserMessageFlag, 1, RValue::String("abc"));
  long_string[6] = 9;  // says 9 bytes, holds 3
  std::vector<uint8_t> flag = Message(1, 1);
  flag[0] = 2;
  std::vector<uint8_t> mark = Message(1, 1);
  mark[5] = 3;
  const std::vector<uint8_t> shared_high = EncodeMessage(kSharedDataFlag, 1000001, RValue::Real(1));
  const std::vector<uint8_t> shared_low = EncodeMessage(kSharedDataFlag, -1, RValue::Real(1));
  std::vector<uint8_t> trailing = Message(1, 1);
  trailing.push_back(0);
  const std::vector<std::vector<uint8_t>> bad_messages = {
      session_test::Bytes({1, 0, 0, 0, 0}),
      huge_string,
      long_string,
      flag,
      mark,
      shared_high,
      shared_low,
      trailing,
  };
  for (const auto& m : bad_messages)
    raw.SendFrame(Concat(EncodeDataHead(host->LocalId(), true), m));
  raw.SendFrame(Concat(EncodeDataHead(-5, true), Message(1, 1)));  // no such player
  const auto head = EncodeDataHead(0, true);
  std::vector<uint8_t> bad_guarantee(head.begin(), head.end());
  bad_guarantee[5] = 7;
  raw.SendFrame(Concat(bad_guarantee, Message(1, 1)));
  raw.SendFrame(EncodeFrame(RPlayerLeftFrame{anna->LocalId()}));  // not a player's to send
  raw.SendFrame(Concat(EncodeDataHead(host->LocalId(), true), Message(7, 77)));
  EXPECT_EQ(Received(*host, 1), (std::vector<std::string>{std::to_string(raw_id) + ":7=77"}));
  EXPECT_TRUE(Received(*host, 1, 200).empty());
  EXPECT_TRUE(Received(*anna, 1, 200).empty());
  // A length outside the framing's range cannot be followed: that peer alone
  // is cut off.
  raw.SendRaw(session_test::Bytes({0x01, 0x00, 0x01, 0x00}));  // 65537
  EXPECT_TRUE(raw.Closed());
  EXPECT_TRUE(Eventually([&] {
    return Ids(*host) == std::vector<int32_t>{host->LocalId(), anna->LocalId()} &&
           Ids(*anna) == Ids(*host);
  }));
  EXPECT_TRUE(anna->Send(host->LocalId(), Message(8, 88), true));
  EXPECT_EQ(Received(*host, 1),
            (std::vector<std::string>{std::to_string(anna->LocalId()) + ":8=88"}));
}

TEST_F(SessionPeerTest, SearchDatagramsThatAreNotRightGetNoAnswer) {
  auto host = Host(false);
  RawDatagrams udp;
  std::vector<uint8_t> good = EncodeDatagram(REnumRequest{Application(), 42});
  std::vector<uint8_t> magic = good;
  magic[0] = 'X';
  std::vector<uint8_t> version = good;
  version[4] = 9;
  const std::vector<std::vector<uint8_t>> bad = {
      session_test::Bytes({}),
      session_test::Bytes({'K', 'V'}),
      magic,
      version,
      EncodeDatagram(REnumRequest{Application(9), 42}),
      std::vector<uint8_t>(good.begin(), good.end() - 1),
      session_test::Concat(good, good),
  };
  for (const auto& d : bad) udp.SendTo(port_, d);
  udp.SendTo(port_, good);
  auto answer = udp.Receive(2000);
  REnumReply reply;
  ASSERT_TRUE(answer && ParseDatagram(*answer, reply));
  EXPECT_EQ(reply.nonce, 42u);
  EXPECT_EQ(reply.players, 1);
  EXPECT_FALSE(udp.Receive(200));
}

// A test peer plays the host and sends the joined player what no host
// should: only the good message and the good player come through.
TEST_F(SessionPeerTest, AHostsBadFramesAreDroppedByThePlayer) {
  RawListener listener;
  RawDatagrams udp(listener.port());
  const RGuid session = Application(5);
  std::thread host_side([&] {
    uint16_t from = 0;
    auto request = udp.Receive(3000, &from);
    REnumRequest q;
    if (!request || !ParseDatagram(*request, q)) return;
    udp.SendTo(from, EncodeDatagram(REnumReply{Application(), q.nonce, session, listener.port(), 0,
                                               0, 1, "fake"}));
  });
  std::vector<RFoundSession> found = Search(listener.port());
  host_side.join();
  ASSERT_EQ(found.size(), 1u);
  CSessionPeer player(Application(), kTimes);
  std::optional<RawPeer> raw;
  std::thread accept([&] {
    raw = listener.Accept();
    if (!raw || !raw->ReadFrameOf(FrameKind::kJoin)) return;
    raw->SendFrame(EncodeFrame(RSessionFrame{session, 0, 0, "fake"}));
    if (!raw->ReadFrameOf(FrameKind::kCreatePlayer)) return;
    raw->SendFrame(
        session_test::Bytes({int(FrameKind::kPlayerJoined), 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50}));
    raw->SendFrame(EncodeFrame(RSessionPlayer{0, 0, 0, "nobody"}));
    raw->SendFrame(EncodeFrame(RSessionPlayer{7, 0, 0, "host"}));
    raw->SendFrame(EncodeFrame(RPlayerCreatedFrame{8, 7, {}}));
  });
  ASSERT_TRUE(player.Join(found[0]));
  ASSERT_TRUE(player.CreateLocalPlayer("me"));
  accept.join();
  ASSERT_TRUE(raw);
  EXPECT_EQ(Ids(player), (std::vector<int32_t>{7, 8}));
  std::vector<uint8_t> string_long = EncodeMessage(kUserMessageFlag, 1, RValue::String("abc"));
  string_long[6] = 0xFF;
  const std::vector<std::vector<uint8_t>> bad = {
      Concat(EncodeDeliverHead(0), Message(1, 1)),   // from nobody
      Concat(EncodeDeliverHead(-3), Message(1, 1)),  // nor from a negative id
      Concat(EncodeDeliverHead(7), session_test::Bytes({1, 2, 3})),
      Concat(EncodeDeliverHead(7), string_long),
      Concat(EncodeDeliverHead(7), EncodeMessage(kSharedDataFlag, 2000000, RValue::Real(1))),
      session_test::Bytes({int(FrameKind::kDeliver), 7, 0}),
      session_test::Bytes({99}),
  };
  for (const auto& f : bad) raw->SendFrame(f);
  raw->SendFrame(Concat(EncodeDeliverHead(7), Message(5, 55)));
  EXPECT_EQ(Received(player, 1), (std::vector<std::string>{"7:5=55"}));
  EXPECT_TRUE(Received(player, 1, 200).empty());
  EXPECT_FALSE(player.Lost());
}

// With migration, a player that reaches the new host first and claims to be
// another is refused: the real player comes back as itself, and no message
// arrives in its name from anyone else.
TEST_F(SessionPeerTest, APlayerCannotRejoinTheNewHostAsAnother) {
  auto host = Host(true);
  auto anna = Joined("anna");  // the next host
  auto ben = Joined("ben");
  RawPeer mallory;
  const RPlayerCreatedFrame given = RawJoin(mallory, "mallory");
  ASSERT_GT(given.id, 0);
  ASSERT_TRUE(
      Eventually([&] { return anna->Players().size() == 4 && ben->Players().size() == 4; }));
  // Where anna takes over, as every player was told.
  RSessionPlayer next;
  for (const RSessionPlayer& p : host->Players())
    if (p.id == anna->LocalId()) next = p;
  ASSERT_NE(next.port, 0);
  const RGuid session = Search(port_)[0].instance;
  // Mallory is there before anyone knows the host is leaving, with all the
  // host gave it, and says it is ben.
  RawPeer forger;
  ASSERT_TRUE(forger.Connect(next.port));
  ASSERT_TRUE(forger.SendFrame(EncodeFrame(RRejoinFrame{session, given.secret, ben->LocalId()})));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  host->Leave();
  EXPECT_TRUE(forger.ReadFrameOf(FrameKind::kRefuse));
  ASSERT_TRUE(Eventually([&] { return anna->IsHost() && ben->HostId() == anna->LocalId(); }));
  EXPECT_FALSE(ben->IsHost());
  forger.SendFrame(Concat(EncodeDataHead(anna->LocalId(), true), Message(9, 666)));
  ASSERT_TRUE(Eventually([&] { return ben->Send(anna->LocalId(), Message(1, 11), true); }));
  const std::string b = std::to_string(ben->LocalId());
  EXPECT_EQ(Received(*anna, 1), (std::vector<std::string>{b + ":1=11"}));
  EXPECT_TRUE(Received(*anna, 1, 300).empty());
}

// A player from whom no whole frame comes for the idle bound, half a frame
// or nothing at all, is cut off; a well-behaved player whose game sends
// nothing stays, kept alive by its session peer.
TEST_F(SessionPeerTest, APlayerThatSendsHalfAFrameOrNothingIsCutOffAndAQuietOneStays) {
  constexpr RSessionTimes kQuick{
      .handshake = 3000, .connect = 1000, .rejoin = 1500, .idle = 1000, .keep_alive = 250};
  auto host = std::make_unique<CSessionPeer>(Application(), kQuick);
  ASSERT_TRUE(host->Create(Loopback(0), "arena", 0, false));
  ASSERT_TRUE(host->CreateLocalPlayer("host"));
  port_ = host->SessionPort();
  CSessionPeer quiet(Application(), kQuick);
  ASSERT_TRUE(quiet.Join(Search(port_)[0]));
  ASSERT_TRUE(quiet.CreateLocalPlayer("quiet"));
  RawPeer half, silent;
  ASSERT_GT(RawJoin(half, "half").id, 0);
  ASSERT_GT(RawJoin(silent, "silent").id, 0);
  const std::vector<uint8_t> frame =
      session_test::Framed(Concat(EncodeDataHead(host->LocalId(), true), Message(1, 1)));
  ASSERT_TRUE(half.SendRaw(std::span(frame).first(frame.size() / 2)));
  EXPECT_TRUE(half.Closed());
  EXPECT_TRUE(silent.Closed());
  const std::vector<int32_t> left{host->LocalId(), quiet.LocalId()};
  EXPECT_TRUE(Eventually([&] { return Ids(*host) == left; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kQuick.idle));
  EXPECT_EQ(Ids(*host), left);
  EXPECT_TRUE(quiet.Send(host->LocalId(), Message(2, 2), true));
  EXPECT_EQ(Received(*host, 1),
            (std::vector<std::string>{std::to_string(quiet.LocalId()) + ":2=2"}));
}

// A search's answer carries the session's name, up to 255 bytes: it is never
// more than twice the bytes of the search that asked, so nobody can have a
// host send a third party much more than they sent it.
TEST_F(SessionPeerTest, ASearchIsAnsweredWithNoMoreThanTwiceItsBytes) {
  auto host = std::make_unique<CSessionPeer>(Application(), kTimes);
  ASSERT_TRUE(host->Create(Loopback(0), std::string(300, 'n'), 0, false));
  port_ = host->SessionPort();
  const std::vector<uint8_t> request = EncodeDatagram(REnumRequest{Application(), 42});
  RawDatagrams udp;
  udp.SendTo(port_, request);
  auto answer = udp.Receive(2000);
  REnumReply reply;
  ASSERT_TRUE(answer && ParseDatagram(*answer, reply));
  EXPECT_EQ(reply.name, std::string(kMaxNameBytes, 'n'));
  EXPECT_LE(answer->size(), 2 * request.size());
  // A shorter search is not answered at all.
  udp.SendTo(port_, std::span(request).first(26));
  EXPECT_FALSE(udp.Receive(300));
}

// A search, and a join to a host that never answers, end as soon as they are
// cancelled instead of waiting their time out.
TEST_F(SessionPeerTest, ASearchAndAJoinEndOnceCancelled) {
  using Clock = std::chrono::steady_clock;
  RawListener listener;  // takes connections, answers nothing
  RawDatagrams udp(listener.port());
  const RSessionTimes slow{.handshake = 20000, .connect = 20000, .rejoin = 20000};
  auto cancel_after = [](int ms) {
    const auto at = Clock::now() + std::chrono::milliseconds(ms);
    return [at] { return Clock::now() >= at; };
  };
  auto begun = Clock::now();
  EXPECT_TRUE(
      CSessionPeer::Search(Application(), Loopback(listener.port()), 20000, cancel_after(100))
          .empty());
  EXPECT_LT(Clock::now() - begun, std::chrono::seconds(5));
  CSessionPeer peer(Application(), slow, cancel_after(200));
  begun = Clock::now();
  EXPECT_FALSE(peer.Join({Application(5), "silent", Loopback(listener.port())}));
  EXPECT_LT(Clock::now() - begun, std::chrono::seconds(5));
}

}  // namespace
}  // namespace dplay_session_test
