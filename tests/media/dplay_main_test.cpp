// The multiplayer layer: connection addresses, the message queue and its
// filters, shared values, sessions created and joined on 127.0.0.1 with
// session peers on the other side, a session whose player could not be
// created, and the local address.
#include "media/DPlay_Main.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/DPlay_Connect.h"
#include "platform/Platform_Network.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "tests/support/session_peer_support.h"

namespace dplay_main_test {
namespace {

using session_test::Application;
using session_test::Eventually;
using session_test::Loopback;

constexpr RSessionTimes kTimes{.handshake = 3000, .connect = 1000, .rejoin = 1500};

TMess From(int32_t player, int32_t id) {
  TMess m;
  m.player = player;
  m.id = id;
  m.value = RValue::Real(id);
  return m;
}

class MultiplayerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(port_, 0); }
  std::string Address() const { return scope_.Address(); }

  // A session peer that joins the session at the test's port.
  std::unique_ptr<CSessionPeer> Player(const std::string& name) {
    auto peer = std::make_unique<CSessionPeer>(Application(), kTimes);
    std::vector<RFoundSession> found = CSessionPeer::Search(Application(), Loopback(port_), 2000);
    EXPECT_EQ(found.size(), 1u);
    if (found.empty()) return peer;
    EXPECT_TRUE(peer->Join(found[0]));
    EXPECT_TRUE(peer->CreateLocalPlayer(name));
    return peer;
  }
  // A session peer hosting a session at the test's port.
  std::unique_ptr<CSessionPeer> Host(bool migrate, int32_t max_players = 0) {
    auto host = std::make_unique<CSessionPeer>(Application(), kTimes);
    EXPECT_TRUE(host->Create(Loopback(port_), "arena", max_players, migrate));
    EXPECT_TRUE(host->CreateLocalPlayer("boss"));
    return host;
  }
  static std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < FindPlayers(); ++i) names.push_back(FoundPlayerName(i));
    return names;
  }

  session_test::ScopedMultiplayer scope_;
  const uint16_t port_ = scope_.port();
};

TEST_F(MultiplayerTest, OnlyTcpipConnectsAndOnlyWithAPortFromOneTo65535) {
  struct Case {
    const char* address;
    bool ok;
  };
  const Case cases[] = {
      {"192.168.0.10:2300", true},
      {"192.168.0.10", true},
      {"localhost:65535", true},
      {"host:1", true},
      {"", true},
      {"host:", false},
      {"host:0", false},
      {"host:65536", false},
      {"host:70000", false},
      {"host:-1", false},
      {"host:+80", false},
      {"host: 80", false},
      {"host:80x", false},
      {"host:1:2", false},
      {"host:99999999999999999999", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InitTcpipConnection(c.address), c.ok) << c.address;
    EXPECT_EQ(ConnectionKind(), c.ok ? kConnectionTcpip : kConnectionNone) << c.address;
    if (c.ok) {
      EXPECT_FALSE(InitTcpipConnection("127.0.0.1:2300")) << "second init";
    }
    EndConnection();
    EXPECT_EQ(ConnectionKind(), kConnectionNone);
  }
  // A port text longer than 99 characters is not one, whatever its value.
  EXPECT_FALSE(InitTcpipConnection("host:" + std::string(99, '0') + "1"));
  // The other kinds of connection do not exist here.
  EXPECT_FALSE(InitIpxConnection());
  EXPECT_FALSE(InitModemConnection("modem", "555"));
  EXPECT_FALSE(InitSerialConnection(1, 9600, 0, 0, 0));
  EXPECT_EQ(ConnectionKind(), kConnectionNone);
}

TEST_F(MultiplayerTest, TheQueueHolds4000MessagesAndFiltersBySender) {
  for (int32_t i = 0; i < int32_t(kMessageQueueSize); ++i) QueueMessage(From(5, i));
  QueueMessage(From(6, 9999));  // full: dropped
  EXPECT_EQ(CountQueuedMessages(6), 0);
  TMess m;
  ASSERT_TRUE(TakeQueuedMessage(0, m));
  EXPECT_EQ(m.id, 0);
  QueueMessage(From(6, 4000));  // room again once the taken one is compacted away
  EXPECT_EQ(CountQueuedMessages(0), 4000);
  EXPECT_EQ(CountQueuedMessages(6), 1);
  EXPECT_EQ(CountQueuedMessages(-1), 0);
  EXPECT_FALSE(TakeQueuedMessage(-1, m));
  ASSERT_TRUE(TakeQueuedMessage(6, m));
  EXPECT_EQ(m.id, 4000);
  // Taking from the middle keeps the order of the rest.
  ASSERT_TRUE(TakeQueuedMessage(5, m));
  EXPECT_EQ(m.id, 1);
  DropQueuedMessages(5);
  EXPECT_EQ(QueuedRecordCount(), 0u);

  for (int32_t id : {1, 2, 3, 4}) QueueMessage(From(id % 2 ? 7 : 8, id));
  DropQueuedMessages(8);
  EXPECT_EQ(QueuedRecordCount(), 2u);
  ASSERT_TRUE(TakeQueuedMessage(0, m));
  EXPECT_EQ(m.id, 1);
  ASSERT_TRUE(TakeQueuedMessage(0, m));
  EXPECT_EQ(m.id, 3);
  EXPECT_FALSE(TakeQueuedMessage(0, m));
}

TEST_F(MultiplayerTest, WithoutASessionEverythingFailsQuietly) {
  EXPECT_FALSE(CreateSession("s", 0, "p"));
  EXPECT_EQ(FindSessions(), 0);
  EXPECT_EQ(FoundSessionName(0), "");
  EXPECT_FALSE(JoinSession(0, "p"));
  ASSERT_TRUE(InitTcpipConnection(Address()));
  EXPECT_FALSE(JoinSession(0, "p"));  // nothing found
  EXPECT_FALSE(WriteSharedValue(1, RValue::Real(1)));
  EXPECT_TRUE(ReadSharedValue(1).IsReal());
  EXPECT_FALSE(SendPlayerMessage(0, 1, RValue::Real(1)));
  EXPECT_FALSE(SendPlayerMessageByName("x", 1, RValue::Real(1)));
  QueueMessage(From(3, 1));
  EXPECT_FALSE(ReceivePlayerMessage(0));
  EXPECT_EQ(PlayerMessageCount(0), 0);
  EXPECT_EQ(FindPlayers(), 0);
  EXPECT_EQ(ReceivedMessagePlayerName(), "(unknown)");
  // Before any message arrived, the current one is empty.
  EXPECT_EQ(ReceivedMessageId(), 0);
  EXPECT_EQ(ReceivedMessagePlayer(), 0);
  EXPECT_TRUE(ReceivedMessageValue().IsReal());
  EXPECT_EQ(ReceivedMessageValue().real, 0);
}

TEST_F(MultiplayerTest, AHostReceivesInArrivalOrderListsItselfFirstAndForgetsWhoLeft) {
  ASSERT_TRUE(InitTcpipConnection(Address()));
  ASSERT_TRUE(CreateSession("arena", 0, "host"));
  EXPECT_EQ(SessionState(), kSessionCreated);
  EXPECT_FALSE(CreateSession("again", 0, "host"));
  auto anna = Player("anna");
  auto ben = Player("ben");
  ASSERT_TRUE(Eventually([] { return FindPlayers() == 3; }));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"host", "anna", "ben"}));
  const int32_t host_id = FoundPlayerId(0);
  EXPECT_GT(host_id, 0);
  EXPECT_EQ(FoundPlayerId(1), anna->LocalId());
  EXPECT_EQ(FoundPlayerId(3), 0);
  EXPECT_EQ(FoundPlayerName(-1), "");

  auto message = [](int32_t id, const RValue& v) { return EncodeMessage(kUserMessageFlag, id, v); };
  ASSERT_TRUE(anna->Send(host_id, message(1, RValue::Real(10)), true));
  ASSERT_TRUE(Eventually([] { return PlayerMessageCount(0) == 1; }));
  ASSERT_TRUE(ben->Send(0, message(2, RValue::String("b")), true));
  ASSERT_TRUE(Eventually([] { return PlayerMessageCount(0) == 2; }));
  ASSERT_TRUE(anna->Send(host_id, message(3, RValue::Real(30)), false));
  ASSERT_TRUE(Eventually([] { return PlayerMessageCount(0) == 3; }));
  EXPECT_EQ(PlayerMessageCount(anna->LocalId()), 2);
  EXPECT_EQ(PlayerMessageCount(-1), 0);
  EXPECT_FALSE(ReceivePlayerMessage(-1));
  std::vector<int32_t> ids;
  while (ReceivePlayerMessage(0)) ids.push_back(ReceivedMessageId());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ReceivedMessagePlayer(), anna->LocalId());
  EXPECT_EQ(ReceivedMessageValue().real, 30);
  EXPECT_EQ(ReceivedMessagePlayerName(), "anna");

  // By name: the first listed player of that name; the host itself is listed.
  ASSERT_TRUE(ben->Send(host_id, message(4, RValue::Real(4)), true));
  ASSERT_TRUE(anna->Send(host_id, message(5, RValue::Real(5)), true));
  ASSERT_TRUE(Eventually([] { return PlayerMessageCount(0) == 2; }));
  EXPECT_TRUE(ReceivePlayerMessageByName("anna"));
  EXPECT_EQ(ReceivedMessageId(), 5);
  EXPECT_FALSE(ReceivePlayerMessageByName("Anna"));
  EXPECT_TRUE(SendPlayerMessageByName("ben", 6, RValue::Real(6)));
  EXPECT_FALSE(SendPlayerMessageGuaranteedByName("nobody", 6, RValue::Real(6)));
  EXPECT_TRUE(SendPlayerMessageGuaranteed(0, 7, RValue::Real(7)));
  EXPECT_FALSE(SendPlayerMessage(-2, 7, RValue::Real(7)));
  RInboundBatch in;
  EXPECT_TRUE(Eventually([&] {
    ben->TakeInbound(in);
    return in.size() == 2;
  }));
  for (const RInbound& m : in) EXPECT_EQ(m.from, host_id);

  // Ben leaves: his message stays, but its sender is no one known now.
  ben->Leave();
  ASSERT_TRUE(Eventually([] { return FindPlayers() == 2; }));
  EXPECT_TRUE(ReceivePlayerMessage(0));
  EXPECT_EQ(ReceivedMessageId(), 4);
  EXPECT_EQ(ReceivedMessagePlayerName(), "(unknown)");
  ClearPlayerMessages(0);
  EXPECT_EQ(PlayerMessageCount(0), 0);
}

TEST_F(MultiplayerTest, SharedValuesReachEveryPlayerWithinTheirRange) {
  ASSERT_TRUE(InitTcpipConnection(Address()));
  ASSERT_TRUE(CreateSession("arena", 0, "host"));
  auto anna = Player("anna");
  EXPECT_FALSE(WriteSharedValue(1000001, RValue::Real(1)));
  EXPECT_FALSE(WriteSharedValue(-1, RValue::Real(1)));
  EXPECT_EQ(ReadSharedValue(1000001).real, 0);
  EXPECT_EQ(ReadSharedValue(12).real, 0);  // never written
  EXPECT_TRUE(ReadSharedValue(12).IsReal());
  SetSharedDataGuaranteed(false);
  ASSERT_TRUE(WriteSharedValue(1000000, RValue::String("top")));
  EXPECT_EQ(ReadSharedValue(1000000).string.str(), "top");
  // The other player got it as a shared value message from the host.
  RInboundBatch in;
  ASSERT_TRUE(Eventually([&] {
    anna->TakeInbound(in);
    return !in.empty();
  }));
  TMess m;
  ASSERT_TRUE(DecodeMessage(in[0].message, m));
  EXPECT_EQ(m.flag, kSharedDataFlag);
  EXPECT_EQ(m.id, 1000000);
  // And its writes come here; longer strings are cut to 32000 on the way.
  const std::string longer(32005, 'q');
  ASSERT_TRUE(anna->Send(0, EncodeMessage(kSharedDataFlag, 7, RValue::String(longer)), true));
  ASSERT_TRUE(Eventually([] { return ReadSharedValue(7).IsString(); }));
  EXPECT_EQ(ReadSharedValue(7).string.str(), longer.substr(0, 32000));
  // Shared values do not enter the message queue.
  EXPECT_EQ(PlayerMessageCount(0), 0);
}

// The strings of the shared values hold at most kMaxSharedStringBytes:
// a write past it fails, such a value from another player is dropped, and
// replacing a string with a shorter one makes room again.
TEST_F(MultiplayerTest, SharedStringsStayWithinTheirBound) {
  ASSERT_TRUE(InitTcpipConnection(Address()));
  ASSERT_TRUE(CreateSession("arena", 0, "host"));
  auto anna = Player("anna");
  // Anna reads none of it: what she cannot take is dropped for her.
  SetSharedDataGuaranteed(false);
  const RValue full = RValue::String(std::string(kMaxMessageString, 's'));
  constexpr int32_t kFits = int32_t(kMaxSharedStringBytes / kMaxMessageString);
  for (int32_t i = 0; i < kFits; ++i) ASSERT_TRUE(WriteSharedValue(10 + i, full)) << i;
  EXPECT_FALSE(WriteSharedValue(10 + kFits, full));
  EXPECT_TRUE(WriteSharedValue(10 + kFits, RValue::Real(5)));  // reals take no room
  // Another player's string past the bound is not kept; its real is.
  ASSERT_TRUE(anna->Send(0, EncodeMessage(kSharedDataFlag, 5, full), true));
  ASSERT_TRUE(anna->Send(0, EncodeMessage(kSharedDataFlag, 6, RValue::Real(6)), true));
  ASSERT_TRUE(Eventually([] { return ReadSharedValue(6).real == 6; }));
  EXPECT_TRUE(ReadSharedValue(5).IsReal());
  // A shorter string in place of a long one makes room for another.
  ASSERT_TRUE(WriteSharedValue(10, RValue::String("short")));
  EXPECT_TRUE(WriteSharedValue(3, RValue::String(std::string(20000, 't'))));
  EXPECT_EQ(ReadSharedValue(3).string.size(), 20000u);
}

TEST_F(MultiplayerTest, AJoinedPlayerSeesTheHostLeaveAndTheSessionEnd) {
  auto host = Host(false);
  ASSERT_TRUE(InitTcpipConnection(Address()));
  ASSERT_EQ(FindSessions(), 1);
  EXPECT_EQ(FoundSessionName(0), "arena");
  EXPECT_EQ(FoundSessionName(1), "");
  ASSERT_TRUE(JoinSession(0, "me"));
  EXPECT_EQ(SessionState(), kSessionJoined);
  EXPECT_FALSE(JoinSession(0, "twice"));
  ASSERT_EQ(FindPlayers(), 2);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"me", "boss"}));
  EXPECT_TRUE(SendPlayerMessageByName("boss", 1, RValue::Real(1)));
  host->Leave();
  EXPECT_TRUE(Eventually([] { return SessionState() == kSessionNone; }));
  EXPECT_EQ(FindPlayers(), 0);
  EXPECT_EQ(ConnectionKind(), kConnectionTcpip);
  // The connection stays and may create a session of its own at that port.
  EXPECT_TRUE(CreateSession("mine", 0, "me"));
}

TEST_F(MultiplayerTest, AJoinedPlayerTakesOverWhenTheHostOfAMigratingSessionLeaves) {
  auto host = Host(true);
  ASSERT_TRUE(InitTcpipConnection(Address()));
  ASSERT_EQ(FindSessions(), 1);
  ASSERT_TRUE(JoinSession(0, "me"));
  auto late = Player("late");
  ASSERT_TRUE(Eventually([] { return FindPlayers() == 3; }));
  host->Leave();
  EXPECT_TRUE(Eventually([] { return ListedNames() == std::vector<std::string>{"me", "late"}; }));
  EXPECT_EQ(SessionState(), kSessionJoined);
  // Once the other player is back with this one as its host, messages go
  // both ways.
  const int32_t me = FoundPlayerId(0);
  ASSERT_TRUE(Eventually(
      [&] { return late->Send(me, EncodeMessage(kUserMessageFlag, 2, RValue::Real(2)), true); }));
  EXPECT_TRUE(Eventually([] { return ReceivePlayerMessageByName("late"); }));
  EXPECT_EQ(ReceivedMessageId(), 2);
  EXPECT_TRUE(SendPlayerMessageGuaranteedByName("late", 3, RValue::String("hi")));
  RInboundBatch in;
  EXPECT_TRUE(Eventually([&] {
    late->TakeInbound(in);
    return in.size() == 1;
  }));
}

// A session whose player could not be created is closed again: later joins
// and creates work.
TEST_F(MultiplayerTest, AJoinRefusedForItsPlayerLeavesNothingOpen) {
  auto host = Host(false, 2);
  ASSERT_TRUE(InitTcpipConnection(Address()));
  ASSERT_EQ(FindSessions(), 1);
  auto anna = Player("anna");  // takes the last place
  EXPECT_FALSE(JoinSession(0, "me"));
  EXPECT_EQ(SessionState(), kSessionNone);
  anna->Leave();
  ASSERT_TRUE(Eventually([&] { return host->Players().size() == 1; }));
  ASSERT_EQ(FindSessions(), 1);
  EXPECT_TRUE(JoinSession(0, "me"));
  EndSession();
  host->Leave();
  EXPECT_TRUE(CreateSession("mine", 0, "me"));
}

TEST_F(MultiplayerTest, ASessionCannotBeCreatedOnAPortInUseAndThatChangesNothing) {
  auto other = Host(false);
  ASSERT_TRUE(InitTcpipConnection(Address()));
  EXPECT_FALSE(CreateSession("clash", 0, "me"));
  EXPECT_EQ(SessionState(), kSessionNone);
  other->Leave();
  EXPECT_TRUE(CreateSession("mine", 0, "me"));
  EXPECT_EQ(SessionState(), kSessionCreated);
  // The one reset ends it.
  ResetMultiplayer();
  EXPECT_EQ(ConnectionKind(), kConnectionNone);
  EXPECT_TRUE(CSessionPeer::Search(Application(), Loopback(port_), 200).empty());
}

// The machine's interfaces as a test lists them.
class ListedInterfaces final : public platform::SocketPeers {
 public:
  explicit ListedInterfaces(std::vector<uint32_t> addresses) : addresses_(std::move(addresses)) {}
  std::vector<uint32_t> InterfaceAddresses() override { return addresses_; }

 private:
  std::vector<uint32_t> addresses_;
};

TEST_F(MultiplayerTest, TheLocalAddressIsTheFirstThatIsNotLoopback) {
  struct Case {
    std::vector<uint32_t> addresses;
    const char* expected;
  };
  const Case cases[] = {
      {{platform::kLoopbackHost, 0x7F000101, 0xC0A80114, 0x0A000001}, "192.168.1.20"},
      {{0, 0x0A000001}, "10.0.0.1"},
      {{platform::kLoopbackHost}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    platform::ScopedServices services({.network = [&]() -> std::unique_ptr<platform::NetworkPeers> {
      return std::make_unique<ListedInterfaces>(c.addresses);
    }});
    EXPECT_EQ(LocalIpAddress(), c.expected);
  }
}

}  // namespace
}  // namespace dplay_main_test
