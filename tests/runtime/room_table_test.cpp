// The room table (names, new, duplicate, assign) and the room order queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Support_Stream.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "script/Code_Constant.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

class RoomTableTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    // This creates object 0, the object of the instance that MakeTable puts into each room.
    NewObjectResource();
  }
  void TearDown() override { ResetRunState(); }
  // Slots of the given captions; an empty caption leaves the slot empty.
  void MakeTable(const std::vector<std::string>& captions) {
    // The table gets its size first because ReadRoom fills an existing slot and does not extend
    // the table.
    ResizeRooms(static_cast<int32_t>(captions.size()));
    for (size_t i = 0; i < captions.size(); ++i) {
      if (captions[i].empty()) continue;
      gamewriter::RoomRecord r;
      r.caption = captions[i];
      // The id encodes the slot: the room in slot 2 gets 100003. After an assignment the id tells
      // which room the contents came from.
      r.instances = {{0, 0, 0, 100001 + static_cast<int32_t>(i), ""}};
      const std::string bytes = gamewriter::RoomRecordBytes(r);
      CStream stream(bytes.data(), bytes.size());
      // A failed ASSERT here leaves only this helper, not the test that called it.
      ASSERT_TRUE(ReadRoom(stream, static_cast<int32_t>(i), "rm_" + captions[i]));
    }
  }
};

TEST_F(RoomTableTest, QuestionsAboutMissingRooms) {
  MakeTable({"a", "", "c"});
  const struct {
    int32_t index;
    bool exists;
    const char* name;
  } cases[] = {
      {0, true, "rm_a"},         {1, false, "<undefined>"},  {2, true, "rm_c"},
      {3, false, "<undefined>"}, {-1, false, "<undefined>"}, {INT32_MAX, false, "<undefined>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoomExists(c.index), c.exists) << c.index;
    EXPECT_EQ(GetRoom(c.index) != nullptr, c.exists) << c.index;
    EXPECT_EQ(RoomName(c.index), c.name) << c.index;
  }
  EXPECT_EQ(FindRoom("rm_c"), 2);
  // Names are compared with regard to case.
  EXPECT_EQ(FindRoom("RM_C"), -1);
  // Slot 1 is empty, yet an empty name must not find it.
  EXPECT_EQ(FindRoom(""), -1);
  CStream empty;
  // Index 3 is one past the last slot. It has to be refused with a false result, as an exception
  // would fail the test.
  EXPECT_FALSE(ReadRoom(empty, 3, "past the end"));
}

TEST_F(RoomTableTest, NewAndDuplicatedRoomsAreNamedByIndex) {
  MakeTable({"a", ""});
  // A new room goes to the end of the table; the empty slot 1 is not reused.
  EXPECT_EQ(NewRoom(), 2);
  EXPECT_EQ(RoomName(2), "__newroom2");
  EXPECT_EQ(FindResourceName(ResourceKind::kRoom, "__newroom2"), 2);
  EXPECT_EQ(GetRoom(2)->room_width, 640);

  EXPECT_EQ(DuplicateRoom(1), -1);
  EXPECT_EQ(DuplicateRoom(7), -1);
  // The failed duplications did not add a slot.
  EXPECT_EQ(RoomCount(), 3);
  const int32_t copy = DuplicateRoom(0);
  EXPECT_EQ(copy, 3);
  EXPECT_EQ(RoomName(copy), "__newroom3");
  ASSERT_NE(GetRoom(copy), GetRoom(0));
  EXPECT_EQ(GetRoom(copy)->room_caption, "a");
  ASSERT_EQ(GetRoom(copy)->InstanceCount(), 1);
  // The copy keeps the instance id, so two rooms now hold the id 100001, but in separate instance
  // objects.
  EXPECT_EQ(GetRoom(copy)->GetInstance(0)->id, 100001);
  EXPECT_NE(GetRoom(copy)->GetInstance(0), GetRoom(0)->GetInstance(0));

  ClearRooms();
  EXPECT_EQ(RoomCount(), 0);
  // Clearing the table has to remove the names from the registry too, or a lookup would return the
  // index of a room that is gone.
  EXPECT_EQ(FindResourceName(ResourceKind::kRoom, "__newroom2"), -1);
}

TEST_F(RoomTableTest, AssignNeedsAnExistingSourceAndAValidDestination) {
  MakeTable({"a", "", "c"});
  // An empty or missing source fails and leaves the destination as it was.
  EXPECT_FALSE(AssignRoom(0, 1));
  EXPECT_FALSE(AssignRoom(0, 5));
  EXPECT_FALSE(AssignRoom(0, -1));
  EXPECT_EQ(GetRoom(0)->room_caption, "a");
  EXPECT_EQ(GetRoom(0)->InstanceCount(), 1);
  // A destination outside the table fails.
  EXPECT_FALSE(AssignRoom(3, 0));
  EXPECT_FALSE(AssignRoom(-1, 0));
  EXPECT_EQ(RoomCount(), 3);

  EXPECT_TRUE(AssignRoom(0, 2));
  // The caption and the id 100003 both come from slot 2, so the old contents of slot 0 were
  // replaced, not merged.
  EXPECT_EQ(GetRoom(0)->room_caption, "c");
  EXPECT_EQ(GetRoom(0)->GetInstance(0)->id, 100003);
  // An empty destination slot gets a room.
  EXPECT_TRUE(AssignRoom(1, 2));
  ASSERT_TRUE(RoomExists(1));
  EXPECT_EQ(GetRoom(1)->room_caption, "c");
  // A room assigned to itself stays whole.
  EXPECT_TRUE(AssignRoom(2, 2));
  // Emptying the destination before copying would lose the instance here, because source and
  // destination are the same room.
  EXPECT_EQ(GetRoom(2)->InstanceCount(), 1);
}

// No rooms are created, as these queries look at RoomOrder alone. For {3, 0, 5, 0} and room 0, the
// first entry has 3 before it and the last has nothing after it, giving 3 and -1. For the unlisted
// room 9 in {3, 4}, the second-last entry is 3 and the second is 4.
TEST_F(RoomTableTest, RoomOrderNeighbours) {
  const struct {
    std::vector<int32_t> order;
    int32_t room;
    int32_t previous, next;
  } cases[] = {
      {{4}, 4, -1, -1},
      {{0, 1, 2}, 1, 0, 2},
      {{0, 1, 2}, 2, 1, -1},
      {{0, 1, 2}, 0, -1, 1},
      // A room that appears twice: the first entry for previous, the last
      // for next.
      {{0, 1, 0, 2}, 0, -1, 2},
      {{3, 0, 5, 0}, 0, 3, -1},
      // Not in the order: the second-last and the second entry.
      {{3, 4, 5}, 9, 4, 4},
      {{3, 4}, 9, 3, 4},
  };
  for (const auto& c : cases) {
    RoomOrder = c.order;
    EXPECT_EQ(PreviousRoom(c.room), c.previous) << testing::PrintToString(c.order) << c.room;
    EXPECT_EQ(NextRoom(c.room), c.next) << testing::PrintToString(c.order) << c.room;
    EXPECT_EQ(FirstRoom(), c.order.front());
    EXPECT_EQ(LastRoom(), c.order.back());
  }
  // With an empty order the fallback for unlisted rooms has no second entry to take, so all four
  // queries must give -1.
  RoomOrder.clear();
  EXPECT_EQ(FirstRoom(), -1);
  EXPECT_EQ(LastRoom(), -1);
  EXPECT_EQ(PreviousRoom(0), -1);
  EXPECT_EQ(NextRoom(0), -1);
}

}  // namespace
