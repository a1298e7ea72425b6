// The multiplayer built-ins: their rows, how they read their arguments
// (names or ids, rounded flags), and a session played through them on
// 127.0.0.1 against a session peer.
#include "functions/Function_DPlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "math_test_support.h"
#include "media/DPlay_Connect.h"
#include "media/DPlay_Main.h"
#include "runtime/Game_Data.h"
#include "tests/support/session_peer_support.h"

namespace dplay_builtins_test {
namespace {

using builtin_test::Call;
using builtin_test::R;
using builtin_test::S;
using session_test::Application;
using session_test::Eventually;

// Linear search of the registered rows. An unknown name is recorded as a failure under that name,
// but the test carries on and the caller gets a null routine.
FunctionRoutine Routine(std::string_view name) {
  for (const RFunctionRow& row : DPlayFunctionRows())
    if (row.name == name) return row.routine;
  ADD_FAILURE() << name;
  return nullptr;
}

// Calls go by the registered name rather than naming the C++ function, so the tests below also
// check that the row is bound to the right routine. The arguments are handed on as given; the
// row's argument count is not compared with them here.
RValue Mplay(std::string_view name, std::initializer_list<RValue> args = {}) {
  return Call(Routine(name), args);
}

TEST(DPlayFunctionRows, TwentyNineInTheirOrder) {
  auto rows = DPlayFunctionRows();
  // Has to stop the test on a mismatch: the loop below indexes expected by the number of rows, so
  // a 30th row would read past the end of the array.
  ASSERT_EQ(rows.size(), 29u);
  const std::pair<const char*, int32_t> expected[] = {
      {"mplay_init_ipx", 0},
      {"mplay_init_tcpip", 1},
      {"mplay_init_modem", 2},
      {"mplay_init_serial", 5},
      {"mplay_connect_status", 0},
      {"mplay_end", 0},
      {"mplay_session_mode", 1},
      {"mplay_session_create", 3},
      {"mplay_session_find", 0},
      {"mplay_session_name", 1},
      {"mplay_session_join", 2},
      {"mplay_session_status", 0},
      {"mplay_session_end", 0},
      {"mplay_player_find", 0},
      {"mplay_player_name", 1},
      {"mplay_player_id", 1},
      {"mplay_data_write", 2},
      {"mplay_data_read", 1},
      {"mplay_data_mode", 1},
      {"mplay_message_send", 3},
      {"mplay_message_send_guaranteed", 3},
      {"mplay_message_receive", 1},
      {"mplay_message_id", 0},
      {"mplay_message_value", 0},
      {"mplay_message_player", 0},
      {"mplay_message_name", 0},
      {"mplay_message_count", 1},
      {"mplay_message_clear", 1},
      {"mplay_ipaddress", 0},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_STREQ(rows[i].name, expected[i].first) << i;
    EXPECT_EQ(rows[i].argument_count, expected[i].second) << rows[i].name;
  }
}

class DPlayBuiltinsTest : public testing::Test {
 protected:
  RValue Address() const { return S(scope_.Address()); }
  // Whether the session at the test's port says it lets the host's role pass on.
  bool AnswersWithMigration() {
    // Asks over a bare datagram socket instead of a built-in, so the flag is seen as a searching
    // peer would see it on the wire.
    session_test::RawDatagrams udp;
    udp.SendTo(port_, EncodeDatagram(REnumRequest{Application(), 1}));
    auto answer = udp.Receive(2000);
    REnumReply reply;
    // The && keeps an empty answer from being dereferenced. EXPECT rather than ASSERT, because a
    // fatal assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(answer && ParseDatagram(*answer, reply));
    return (reply.flags & kSessionMigrateHost) != 0;
  }

  session_test::ScopedMultiplayer scope_;
  // Must stay below scope_: members are initialised in the order of their declaration, and this
  // one is read from it.
  const uint16_t port_ = scope_.port();
};

TEST_F(DPlayBuiltinsTest, ConnectionStatusFollowsInitAndEnd) {
  EXPECT_EQ(Mplay("mplay_connect_status").real, 0);
  EXPECT_EQ(Mplay("mplay_init_ipx").real, 0);
  EXPECT_EQ(Mplay("mplay_init_modem", {S("m"), S("1")}).real, 0);
  EXPECT_EQ(Mplay("mplay_init_serial", {R(1), R(9600), R(0), R(0), R(0)}).real, 0);
  // Port 0 is refused, and the failed attempts up to here must not block the proper one that
  // follows.
  EXPECT_EQ(Mplay("mplay_init_tcpip", {S("127.0.0.1:0")}).real, 0);
  EXPECT_EQ(Mplay("mplay_init_tcpip", {Address()}).real, 1);
  EXPECT_EQ(Mplay("mplay_connect_status").real, 2);
  // While a connection is up, a second init returns 0 even with the address that has just worked.
  EXPECT_EQ(Mplay("mplay_init_tcpip", {Address()}).real, 0);
  Mplay("mplay_end");
  EXPECT_EQ(Mplay("mplay_connect_status").real, 0);
}

TEST_F(DPlayBuiltinsTest, TheSessionModeIsOnWhenItsArgumentRoundsToNonZero) {
  ASSERT_EQ(Mplay("mplay_init_tcpip", {Address()}).real, 1);
  struct Case {
    double mode;
    bool migrate;
  };
  // Halves round to even, so 0.5 becomes 0 and 0.6 becomes 1; -1 counts as on because the test is
  // for non-zero, not for positive. The closing 0 follows a case that was on, which shows that the
  // mode can be switched off again.
  for (const Case& c : {Case{0.5, false}, Case{-1, true}, Case{0.6, true}, Case{0, false}}) {
    // Set before the session is created, as the flag is read from the session made next. The
    // connection stays up through the loop; just the session ends.
    Mplay("mplay_session_mode", {R(c.mode)});
    ASSERT_EQ(Mplay("mplay_session_create", {S("s"), R(0), S("p")}).real, 1) << c.mode;
    EXPECT_EQ(AnswersWithMigration(), c.migrate) << c.mode;
    Mplay("mplay_session_end");
    EXPECT_EQ(Mplay("mplay_session_status").real, 0);
  }
}

TEST_F(DPlayBuiltinsTest, ASessionPlayedThroughTheBuiltins) {
  // Nothing received yet, nothing shared yet.
  EXPECT_TRUE(Mplay("mplay_message_value").IsReal());
  EXPECT_EQ(Mplay("mplay_message_value").real, 0);
  ASSERT_EQ(Mplay("mplay_init_tcpip", {Address()}).real, 1);
  ASSERT_EQ(Mplay("mplay_session_create", {S("game"), R(4), S("host")}).real, 1);
  EXPECT_EQ(Mplay("mplay_session_status").real, 1);
  EXPECT_EQ(Mplay("mplay_data_read", {R(3)}).real, 0);
  // An index this high is outside the shared values: reading gives 0 and the write below reports
  // 0.
  EXPECT_EQ(Mplay("mplay_data_read", {R(1000001)}).real, 0);
  EXPECT_EQ(Mplay("mplay_data_write", {R(1000001), R(1)}).real, 0);

  CSessionPeer guest(Application());
  std::vector<RFoundSession> found =
      CSessionPeer::Search(Application(), session_test::Loopback(port_), 2000);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(guest.Join(found[0]));
  ASSERT_TRUE(guest.CreateLocalPlayer("guest"));
  // Polled because the guest's player reaches the host over the network. The lookups by index
  // below count on both players being known.
  ASSERT_TRUE(Eventually([] { return Mplay("mplay_player_find").real == 2; }));
  EXPECT_EQ(Mplay("mplay_player_name", {R(0)}).string.str(), "host");
  EXPECT_EQ(Mplay("mplay_player_name", {R(1)}).string.str(), "guest");
  // The index is rounded, so 1.4 means player 1, the guest. Index 2 is one past the two players
  // and gives 0.
  EXPECT_EQ(Mplay("mplay_player_id", {R(1.4)}).real, guest.LocalId());
  EXPECT_EQ(Mplay("mplay_player_id", {R(2)}).real, 0);
  const double host_id = Mplay("mplay_player_id", {R(0)}).real;

  // Sending: to a name, to nobody of that name, to everyone.
  EXPECT_EQ(Mplay("mplay_message_send", {S("guest"), R(1), S("one")}).real, 1);
  // An unknown name returns 0 and sends nothing, which is why the guest waits for three messages
  // after four calls.
  EXPECT_EQ(Mplay("mplay_message_send", {S("nobody"), R(1), R(1)}).real, 0);
  EXPECT_EQ(Mplay("mplay_message_send", {R(0), R(1), R(5)}).real, 1);
  EXPECT_EQ(Mplay("mplay_message_send_guaranteed", {R(guest.LocalId()), R(2.5), R(6)}).real, 1);
  RInboundBatch in;
  ASSERT_TRUE(Eventually([&] {
    guest.TakeInbound(in);
    return in.size() == 3;
  }));
  std::vector<int32_t> ids;
  for (const RInbound& m : in) {
    TMess decoded;
    ASSERT_TRUE(DecodeMessage(m.message, decoded));
    EXPECT_EQ(m.from, host_id);
    ids.push_back(decoded.id);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 1, 2}));  // 2.5 rounds to even

  // Receiving: by name, by id, and nothing for a negative id.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(
        guest.Send(host_id, EncodeMessage(kUserMessageFlag, 10 + i, RValue::Real(i)), true));
  // Carries the shared-data flag, so it is stored as value 8 and does not join the three user
  // messages counted next.
  ASSERT_TRUE(guest.Send(0, EncodeMessage(kSharedDataFlag, 8, RValue::String("shared")), true));
  ASSERT_TRUE(Eventually([] { return Mplay("mplay_message_count", {R(0)}).real == 3; }));
  EXPECT_EQ(Mplay("mplay_message_count", {S("guest")}).real, 3);  // a string counts as 0
  // The count goes by sender: the three messages came from the guest, so asking for the host's own
  // id finds none.
  EXPECT_EQ(Mplay("mplay_message_count", {R(host_id)}).real, 0);
  EXPECT_EQ(Mplay("mplay_message_receive", {R(-1)}).real, 0);
  // Messages come out in the order sent. This call takes id 10 with value 0, and the later one by
  // player id takes id 11 with value 1. Id 12 is left for the clear to drop, after which receiving
  // from anyone gives 0.
  EXPECT_EQ(Mplay("mplay_message_receive", {S("guest")}).real, 1);
  EXPECT_EQ(Mplay("mplay_message_id").real, 10);
  EXPECT_EQ(Mplay("mplay_message_player").real, guest.LocalId());
  EXPECT_EQ(Mplay("mplay_message_name").string.str(), "guest");
  EXPECT_EQ(Mplay("mplay_message_receive", {R(guest.LocalId())}).real, 1);
  EXPECT_EQ(Mplay("mplay_message_value").real, 1);
  // The shared value travels separately from the messages, so its arrival is waited for: an unset
  // index reads as the real 0, and a string shows that it has come.
  EXPECT_TRUE(Eventually([] { return Mplay("mplay_data_read", {R(8)}).IsString(); }));
  EXPECT_EQ(Mplay("mplay_data_read", {R(8)}).string.str(), "shared");
  Mplay("mplay_message_clear", {R(guest.LocalId())});
  EXPECT_EQ(Mplay("mplay_message_receive", {R(0)}).real, 0);

  // Shared values written here are read back here at once.
  Mplay("mplay_data_mode", {R(0.4)});
  EXPECT_EQ(Mplay("mplay_data_write", {R(9), S("mine")}).real, 1);
  EXPECT_EQ(Mplay("mplay_data_read", {R(9)}).string.str(), "mine");
  Mplay("mplay_session_end");
  EXPECT_EQ(Mplay("mplay_session_status").real, 0);
  // The guest learns of the end over the network, hence the wait.
  EXPECT_TRUE(Eventually([&] { return guest.Lost(); }));
}

TEST_F(DPlayBuiltinsTest, FindingAndJoiningThroughTheBuiltins) {
  CSessionPeer host(Application());
  // Roles are swapped here: the peer hosts, and the built-ins search and join.
  ASSERT_TRUE(host.Create(session_test::Loopback(port_), "hosted", 0, false));
  ASSERT_TRUE(host.CreateLocalPlayer("boss"));
  ASSERT_EQ(Mplay("mplay_init_tcpip", {Address()}).real, 1);
  ASSERT_EQ(Mplay("mplay_session_find").real, 1);
  EXPECT_EQ(Mplay("mplay_session_name", {R(0)}).string.str(), "hosted");
  // One session was found, so index 1 is past the end: its name is empty and joining it returns 0.
  // The join that succeeds passes 0.4, which rounds to index 0.
  EXPECT_EQ(Mplay("mplay_session_name", {R(1)}).string.str(), "");
  EXPECT_EQ(Mplay("mplay_session_join", {R(1), S("me")}).real, 0);
  ASSERT_EQ(Mplay("mplay_session_join", {R(0.4), S("me")}).real, 1);
  // Status 2 is a joined session, where the hosting test above expects 1.
  EXPECT_EQ(Mplay("mplay_session_status").real, 2);
  EXPECT_EQ(Mplay("mplay_player_find").real, 2);
  // The local player is listed first even though the host's player existed earlier.
  EXPECT_EQ(Mplay("mplay_player_name", {R(0)}).string.str(), "me");
}

}  // namespace
}  // namespace dplay_builtins_test
