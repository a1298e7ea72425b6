// Room and game requests: they only set the pending change code and the
// transition; a missing room, or a step past either end of the room order, is
// a fatal error that leaves the abort pending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Option_Main.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "script/Code_Error.h"
#include "start/Run_State.h"

namespace {

// Fixture for requests that only record what the run should do next: none of the tests enters a
// room, they read PendingChangeCode and TransitionKind straight after the call. Each test starts
// from a new run state with rooms 0 to 3 and the order 2, 0, 1, and the message sink collects the
// text of every error.
class RoomRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(NewRoom(), i);
    // Room 3 exists but is not in the order.
    RoomOrder = {2, 0, 1};
  }

  void TearDown() override { ResetRunState(); }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    // Keeps what follows the last blank line, so the heading of an error is dropped; the 4 skips
    // CR LF CR LF itself. A text without a blank line is kept whole.
    for (const std::string& text : sink_.Texts()) {
      const size_t cut = text.rfind("\r\n\r\n");
      out.push_back(cut == std::string::npos ? text : text.substr(cut + 4));
    }
    return out;
  }

  bool ShownAsFatal() const {
    // The empty check has to come first, since back() on an empty vector is undefined. rfind with
    // position 0 is a prefix test.
    return !sink_.Texts().empty() && sink_.Texts().back().rfind("FATAL ERROR in", 0) == 0;
  }

  platform::ScriptedMessageSink sink_;
  platform::ScopedServices services_{{.messages = &sink_}};
};

TEST_F(RoomRequestTest, GotoRoomSetsTheRoomAndTheTransition) {
  // Room 3 is outside the order and is still accepted: GotoRoom asks whether a room exists, not
  // whether the order reaches it.
  for (int32_t room : {0, 3, 1}) {
    GotoRoom(room, room + 10);
    EXPECT_EQ(PendingChangeCode, room);
    EXPECT_EQ(TransitionKind, room + 10);
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(ErrorAborted());
}

TEST_F(RoomRequestTest, GotoAMissingRoomLeavesTheAbortPending) {
  struct Case {
    int32_t room;
    const char* message;
  };
  const Case cases[] = {{4, "Unexisting room number: 4"},
                        {-1, "Unexisting room number: -1"},
                        {-100, "Unexisting room number: -100"},
                        {2147483647, "Unexisting room number: 2147483647"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    // Both resets are needed in each round, because the abort left by the case before would make
    // the next request do nothing.
    ResetErrorReporting();
    sink_.Clear();
    PendingChangeCode = kNoChange;
    GotoRoom(c.room, 5);
    EXPECT_EQ(PendingChangeCode, kChangeAbort);
    EXPECT_EQ(TransitionKind, 5);  // stored before the check
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_TRUE(ShownAsFatal());
    EXPECT_TRUE(ErrorAborted());
  }
}

TEST_F(RoomRequestTest, RestartRoomGoesToTheCurrentIndex) {
  // Room 3 has no place in the order, so this passes only if the restart uses the index itself.
  CurrentRoomIndex = 3;
  RestartRoom(0);
  EXPECT_EQ(PendingChangeCode, 3);
  EXPECT_EQ(TransitionKind, 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RoomRequestTest, PreviousAndNextFollowTheRoomOrder) {
  struct Case {
    int32_t current;
    int32_t previous;  // -1: before the first room
    int32_t next;      // -1: after the last room
  };
  // With the order 2, 0, 1, room 2 has no previous room and goes on to 0, room 0 lies between 2
  // and 1, and room 1 has no next room.
  const Case cases[] = {{2, -1, 0}, {0, 2, 1}, {1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    CurrentRoomIndex = c.current;
    for (bool forward : {false, true}) {
      ResetErrorReporting();
      sink_.Clear();
      PendingChangeCode = kNoChange;
      TransitionKind = 0;
      const int32_t expected = forward ? c.next : c.previous;
      if (forward)
        GotoNextRoom(7);
      else
        GotoPreviousRoom(7);
      if (expected >= 0) {
        EXPECT_EQ(PendingChangeCode, expected);
        EXPECT_EQ(TransitionKind, 7);
        EXPECT_TRUE(Messages().empty());
      } else {
        EXPECT_EQ(PendingChangeCode, kChangeAbort);
        // Unlike GotoRoom with a missing room, a step past an end leaves the transition as it was:
        // the 7 is not stored.
        EXPECT_EQ(TransitionKind, 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  forward ? "Moving to next room after the last room."
                                          : "Moving to previous room before the first room."});
        EXPECT_TRUE(ShownAsFatal());
      }
    }
  }
}

TEST_F(RoomRequestTest, EndAndRestartRequests) {
  RequestGameEnd();
  EXPECT_EQ(PendingChangeCode, kChangeEndGame);
  RequestGameRestart();
  EXPECT_EQ(PendingChangeCode, kChangeRestart);
  // A later request replaces an earlier one, even an end or a restart; only a pending abort holds.
  GotoRoom(1, 0);
  EXPECT_EQ(PendingChangeCode, 1);
  RequestGameEnd();
  EXPECT_EQ(PendingChangeCode, kChangeEndGame);
}

TEST_F(RoomRequestTest, APendingAbortStaysPending) {
  GotoRoom(9, 0);
  ASSERT_EQ(PendingChangeCode, kChangeAbort);
  GotoRoom(1, 3);
  EXPECT_EQ(PendingChangeCode, kChangeAbort);
  // Still the 0 of the first call: with an abort pending, GotoRoom leaves before it stores the
  // transition 3.
  EXPECT_EQ(TransitionKind, 0);
  CurrentRoomIndex = 0;
  // Room 0 has a neighbour on both sides, so these steps would succeed if no abort were pending.
  GotoNextRoom(0);
  GotoPreviousRoom(0);
  RestartRoom(0);
  RequestGameEnd();
  RequestGameRestart();
  EXPECT_EQ(PendingChangeCode, kChangeAbort);
  EXPECT_EQ(sink_.Texts().size(), 1u);
}

}  // namespace
