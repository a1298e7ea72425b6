// A room's instance lists: ids, the object and family lists over the object
// table (parents, cycles, objects outside the table), the depth sort,
// freeing, (de)activation, scrolling and deep copies; walks over the lists
// while the visits change them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "start/Run_State.h"

namespace {

// Fixture with one room over a fresh object table. The helpers turn the room's lists into id
// vectors, so one comparison checks both membership and order.
class RoomListsTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    // Fixes the counter so that the first instance made gets id 100001.
    LastInstanceId = 100000;
  }
  void TearDown() override {
    // The room is a member and outlives TearDown, so its instances are freed here, while the run
    // state is still up.
    room.Reset();
    ResetRunState();
  }

  // Objects 0..parents.size()-1 with the given parent of each.
  void MakeObjects(const std::vector<int32_t>& parents) {
    // Two passes, because a parent can have a higher index than its child: with {-1, 2, 1}, object
    // 1 names object 2. Every object exists before the first parent is set.
    for (size_t i = 0; i < parents.size(); ++i) NewObjectResource();
    for (size_t i = 0; i < parents.size(); ++i)
      GetObjectResource(static_cast<int32_t>(i))->parent = parents[i];
  }
  std::vector<int32_t> ActiveIds() const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < room.InstanceCount(); ++i) ids.push_back(room.GetInstance(i)->id);
    return ids;
  }
  std::vector<int32_t> DeactivatedIds() const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < room.DeactivatedCount(); ++i)
      ids.push_back(room.GetDeactivatedInstance(i)->id);
    return ids;
  }
  // Instances of the object and of its descendants, unlike OwnIds, which reads just those made
  // directly from the object.
  std::vector<int32_t> FamilyIds(int32_t object) const {
    std::vector<int32_t> ids;
    for (int32_t n = 0; n < room.ObjectInstanceCount(object); ++n)
      ids.push_back(room.ObjectInstance(object, n)->id);
    return ids;
  }
  std::vector<int32_t> OwnIds(int32_t object) const {
    std::vector<int32_t> ids;
    for (int32_t n = 0; n < room.OwnInstanceCount(object); ++n)
      ids.push_back(room.OwnInstance(object, n)->id);
    return ids;
  }

  CRoom room;
};

using Ids = std::vector<int32_t>;

// Greater depths come first and equal ones keep their order: for 0, 10, 10, -5 the two tens move
// ahead of the 0 without swapping, which gives positions 2, 3, 1, 4.
TEST_F(RoomListsTest, DepthSortIsDescendingAndStable) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> depths;
    Ids order;  // 1-based creation positions after the sort
  } cases[] = {
      {{0, 10, 10, -5}, {2, 3, 1, 4}},
      {{5, 5, 5}, {1, 2, 3}},
      {{3, 2, 1}, {1, 2, 3}},
      {{-1, 0, 1, 2}, {4, 3, 2, 1}},
      {{1}, {1}},
      {{}, {}},
      // A NaN depth is never greater than anything, so it never moves and
      // nothing moves past it.
      {{kNaN, 5, 10}, {1, 3, 2}},
  };
  MakeObjects({-1});
  for (const auto& c : cases) {
    room.ClearInstances();
    // Restarted for each case, so that the instance created at position n has id 100000 + n.
    LastInstanceId = 100000;
    // Adding does not place an instance by depth, and the depth is set afterwards, so the order
    // comes from the explicit sort below.
    for (double depth : c.depths) room.AddInstance(0, 0, 0)->depth = depth;
    room.SortInstancesByDepth();
    Ids expected;
    for (int32_t position : c.order) expected.push_back(100000 + position);
    EXPECT_EQ(ActiveIds(), expected) << testing::PrintToString(c.depths);
  }
}

// The sort reorders the active list alone. Code that walks an object's own or family list
// therefore meets instances in creation order, whatever their depths.
TEST_F(RoomListsTest, SortLeavesThePerObjectListsInCreationOrder) {
  MakeObjects({-1});
  room.AddInstance(0, 0, 0)->depth = 0;
  room.AddInstance(0, 0, 0)->depth = 10;
  room.SortInstancesByDepth();
  EXPECT_EQ(ActiveIds(), (Ids{100002, 100001}));
  EXPECT_EQ(OwnIds(0), (Ids{100001, 100002}));
  EXPECT_EQ(FamilyIds(0), (Ids{100001, 100002}));
}

TEST_F(RoomListsTest, IdsComeFromTheCounterAndAreNeverReused) {
  MakeObjects({-1});
  CInstance* a = room.AddInstance(0, 1, 2);
  CInstance* b = room.AddInstance(0, 0, 0);
  CInstance* c = room.AddInstance(0, 0, 0);
  EXPECT_EQ(a->id, 100001);
  EXPECT_EQ(b->id, 100002);
  EXPECT_EQ(c->id, 100003);
  EXPECT_EQ(a->x, 1);
  EXPECT_EQ(a->y, 2);
  c->deleted = true;
  // Takes id 100003 out of the room; the next instance still gets 100004, because the counter does
  // not go back.
  room.FreeDeleted();
  EXPECT_EQ(room.AddInstance(0, 0, 0)->id, 100004);
  EXPECT_EQ(LastInstanceId, 100004);
  // An instance that brings its own id leaves the counter alone.
  room.AddInstanceWithId(100050, 0, 0, 0);
  EXPECT_EQ(LastInstanceId, 100004);
  // The list holds the instances in the order they were added, wherever their ids came from.
  EXPECT_EQ(ActiveIds(), (Ids{100001, 100002, 100004, 100050}));
}

TEST_F(RoomListsTest, FamilyListsFollowTheParents) {
  // 2 is a child of 1, 3 a child of 2; 4 is an empty slot.
  MakeObjects({-1, -1, 1, 2, -1});
  // The index stays in the table's range but no longer names an object, which is a different case
  // from an index outside the table.
  DeleteObjectResource(4);
  room.AddInstanceWithId(1, 0, 0, 0);
  room.AddInstanceWithId(2, 1, 0, 0);
  room.AddInstanceWithId(3, 2, 0, 0);
  room.AddInstanceWithId(4, 3, 0, 0);
  room.AddInstanceWithId(5, 1, 0, 0);
  room.AddInstanceWithId(6, 4, 0, 0);   // empty slot: own list only
  room.AddInstanceWithId(7, 9, 0, 0);   // outside the table: no list
  room.AddInstanceWithId(8, -1, 0, 0);  // outside the table: no list
  // Instance 4 belongs to object 3, whose parents are 2 and then 1, so it counts in the families
  // of 3, 2 and 1. Object 1's own list holds just ids 2 and 5.
  const struct {
    int32_t object;
    Ids own;
    Ids family;
  } cases[] = {
      {0, {1}, {1}},    {1, {2, 5}, {2, 3, 4, 5}},
      {2, {3}, {3, 4}}, {3, {4}, {4}},
      {4, {6}, {}},     {9, {}, {}},
      {-1, {}, {}},     {100000, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OwnIds(c.object), c.own) << c.object;
    EXPECT_EQ(FamilyIds(c.object), c.family) << c.object;
  }
  // The family of object 1 has four members, so index 4 is one past its end. Bad positions and bad
  // object indices give null.
  EXPECT_EQ(room.ObjectInstance(1, 4), nullptr);
  EXPECT_EQ(room.ObjectInstance(1, -1), nullptr);
  EXPECT_EQ(room.OwnInstance(-3, 0), nullptr);
  // Instances without an object list are still in the room's active list.
  EXPECT_EQ(room.InstanceCount(), 8);

  // The same lists come out of a full rebuild.
  room.RebuildObjectLists();
  for (const auto& c : cases) EXPECT_EQ(FamilyIds(c.object), c.family) << c.object;

  // The first argument is the object asked about, the second the possible ancestor. An object
  // counts as its own descendant if it exists, so (1, 1) holds but (9, 9) does not.
  EXPECT_TRUE(ObjectIsOrDescends(3, 1));
  EXPECT_TRUE(ObjectIsOrDescends(1, 1));
  EXPECT_FALSE(ObjectIsOrDescends(1, 3));
  EXPECT_FALSE(ObjectIsOrDescends(9, 9));
}

// Following parents must end even when they never reach -1, and an instance must enter a family
// once: from object 4 the walk visits 4, 1 and 2, then stops on meeting 1 again.
TEST_F(RoomListsTest, ParentCyclesEndTheWalk) {
  // 1 and 2 are each other's parent; 3 is its own parent; 4 hangs below the
  // cycle.
  MakeObjects({-1, 2, 1, 3, 1});
  room.AddInstanceWithId(1, 1, 0, 0);
  room.AddInstanceWithId(2, 2, 0, 0);
  room.AddInstanceWithId(3, 3, 0, 0);
  room.AddInstanceWithId(4, 4, 0, 0);
  EXPECT_EQ(FamilyIds(1), (Ids{1, 2, 4}));
  EXPECT_EQ(FamilyIds(2), (Ids{1, 2, 4}));
  EXPECT_EQ(FamilyIds(3), (Ids{3}));
  // Nothing has object 4 as its parent, so hanging below the cycle brings it no members from
  // there.
  EXPECT_EQ(FamilyIds(4), (Ids{4}));
  room.RebuildObjectLists();
  EXPECT_EQ(FamilyIds(1), (Ids{1, 2, 4}));
  EXPECT_TRUE(ObjectIsOrDescends(4, 2));
  // The chain from 1 runs through 2 and back without meeting 0, so the answer is false instead of
  // an endless loop.
  EXPECT_FALSE(ObjectIsOrDescends(1, 0));
  EXPECT_FALSE(ObjectIsOrDescends(3, 0));
}

// The room already holds an instance when the second object is created. Adding an instance of the
// new object must extend the lists without a call to RebuildObjectLists.
TEST_F(RoomListsTest, ObjectsCreatedAfterTheRoomGetTheirLists) {
  MakeObjects({-1});
  room.AddInstanceWithId(1, 0, 0, 0);
  const int32_t later = NewObjectResource();
  GetObjectResource(later)->parent = 0;
  room.AddInstanceWithId(2, later, 0, 0);
  EXPECT_EQ(OwnIds(later), (Ids{2}));
  EXPECT_EQ(FamilyIds(0), (Ids{1, 2}));
}

TEST_F(RoomListsTest, FreeDeletedCompactsInOrderAndRebuildsTheLists) {
  MakeObjects({-1, 0});
  // Odd ids are of object 1, even ids of its parent, object 0.
  for (int32_t i = 1; i <= 5; ++i) room.AddInstanceWithId(i, i % 2, 0, 0);
  // Positions 1 and 4 hold ids 2 and 5. Setting the flag takes nothing out of the list, so the
  // second position is still valid after the first is marked.
  room.GetInstance(1)->deleted = true;
  room.GetInstance(4)->deleted = true;
  room.FreeDeleted();
  EXPECT_EQ(ActiveIds(), (Ids{1, 3, 4}));
  EXPECT_EQ(OwnIds(1), (Ids{1, 3}));
  EXPECT_EQ(FamilyIds(0), (Ids{1, 3, 4}));
}

// The deactivated flag is a request: ApplyDeactivation moves flagged instances out of the active
// list and unflagged ones back in, and brings the object lists into line.
TEST_F(RoomListsTest, DeactivationAndReactivationInOneCall) {
  MakeObjects({-1});
  for (int32_t i = 1; i <= 4; ++i) room.AddInstanceWithId(i, 0, 0, 0);
  // Take out 2 and 3; then in one call put 3 back and take out 1 (A).
  room.GetInstance(1)->deactivated = true;
  room.GetInstance(2)->deactivated = true;
  room.ApplyDeactivation();
  EXPECT_EQ(ActiveIds(), (Ids{1, 4}));
  EXPECT_EQ(DeactivatedIds(), (Ids{2, 3}));
  EXPECT_EQ(FamilyIds(0), (Ids{1, 4}));

  room.GetInstance(0)->deactivated = true;              // A = 1
  room.GetDeactivatedInstance(1)->deactivated = false;  // B = 3
  room.ApplyDeactivation();
  // A returning instance goes to the end of the list, not to its old place: 3 now comes after 4.
  // Instance 1, taken out in the same call, likewise follows 2.
  EXPECT_EQ(ActiveIds(), (Ids{4, 3}));
  EXPECT_EQ(DeactivatedIds(), (Ids{2, 1}));
  EXPECT_EQ(OwnIds(0), (Ids{4, 3}));

  // Clearing the active instances leaves the deactivated ones.
  room.ClearInstances();
  EXPECT_EQ(room.InstanceCount(), 0);
  // The object lists are emptied too, so they hold no pointers to freed instances.
  EXPECT_EQ(room.ObjectInstanceCount(0), 0);
  EXPECT_EQ(DeactivatedIds(), (Ids{2, 1}));
}

// Each call adds the speed once: 2 x 1.5 = 3 for layer 0, and 10 - 2 x 2 = 6 for layer 7. Layers
// and views are numbered 0 to 7; other indices give null.
TEST_F(RoomListsTest, ScrollingMovesEveryLayerBySpeed) {
  room.GetBack(0)->background_hspeed = 1.5;
  room.GetBack(7)->background_vspeed = -2;
  room.GetBack(7)->background_y = 10;
  room.ScrollBackgrounds();
  room.ScrollBackgrounds();
  EXPECT_EQ(room.GetBack(0)->background_x, 3);
  EXPECT_EQ(room.GetBack(0)->background_y, 0);
  EXPECT_EQ(room.GetBack(7)->background_y, 6);
  EXPECT_EQ(room.GetBack(8), nullptr);
  EXPECT_EQ(room.GetBack(-1), nullptr);
  EXPECT_EQ(room.GetView(8), nullptr);
  EXPECT_NE(room.GetView(7), nullptr);
}

TEST_F(RoomListsTest, AssignMakesADeepCopyWithTheSameIds) {
  MakeObjects({-1, 0});
  room.room_caption = "source";
  room.room_speed = 60;
  room.view_enabled = true;
  room.GetView(3)->view_angle = 45;
  room.GetBack(2)->background_alpha = 0.5;
  room.creation_code = "x = 1";
  room.AddInstanceWithId(7, 1, 5, 6)->variables.SetValue(100000, 0, RValue::Real(3));
  // Flagged and then applied below, so that the source has one active and one deactivated instance
  // and both lists get copied.
  room.AddInstanceWithId(8, 0, 0, 0)->deactivated = true;
  room.ApplyDeactivation();
  RTile tile;
  tile.width = 16;
  tile.id = 42;
  room.tiles.AddTileWithId(tile);

  CRoom copy;
  // An instance the copy held before; the count of 1 after Assign shows that it was replaced, not
  // added to.
  copy.AddInstanceWithId(99, 0, 0, 0);
  copy.Assign(&room);
  EXPECT_EQ(copy.room_caption, "source");
  EXPECT_EQ(copy.room_speed, 60);
  EXPECT_TRUE(copy.view_enabled);
  EXPECT_EQ(copy.GetView(3)->view_angle, 45);
  EXPECT_EQ(copy.GetBack(2)->background_alpha, 0.5);
  EXPECT_EQ(copy.creation_code, "x = 1");
  ASSERT_EQ(copy.InstanceCount(), 1);
  ASSERT_EQ(copy.DeactivatedCount(), 1);
  CInstance* copied = copy.GetInstance(0);
  EXPECT_NE(copied, room.GetInstance(0));
  EXPECT_EQ(copied->id, 7);
  EXPECT_EQ(copied->x, 5);
  // The variables are copied along with the instance, under the same key.
  ASSERT_NE(copied->variables.Find(100000, 0), nullptr);
  EXPECT_EQ(copied->variables.Find(100000, 0)->real, 3);
  EXPECT_EQ(copy.GetDeactivatedInstance(0)->id, 8);
  // The copy's object lists must point at its own instances. The instance is of object 1 and is
  // found here through the family of its parent, 0.
  EXPECT_EQ(copy.ObjectInstance(0, 0), copied);
  EXPECT_EQ(copy.tiles.Count(), 1);
  EXPECT_EQ(copy.tiles.Tiles()[0].id, 42);

  // Changing the copy leaves the source alone.
  copied->x = 100;
  EXPECT_EQ(room.GetInstance(0)->x, 5);

  // Assigning a room to itself keeps it; a null source resets.
  copy.Assign(&copy);
  // Clearing the target before reading the source would empty the room here, so self-assignment
  // has to be told apart first.
  EXPECT_EQ(copy.InstanceCount(), 1);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.InstanceCount(), 0);
  EXPECT_EQ(copy.DeactivatedCount(), 0);
  EXPECT_EQ(copy.room_caption, "");
  // A reset brings back the default speed of 30, not the 60 that was copied.
  EXPECT_EQ(copy.room_speed, 30);
  EXPECT_EQ(copy.tiles.Count(), 0);
  EXPECT_EQ(copy.tiles.Cache(), -1);
}

// ---- Walks ----

enum class Walk { kLive, kAtStart, kBelowTwo, kEvery };
// The own instances of object 1, the family of object 0, the active list, or whichever room
// CurrentRoom names.
enum class List { kActive, kOwnOne, kFamilyZero, kCurrentRoom };
enum class Visit {
  kNothing,
  kAddOnFirst,         // the first visit adds id 5 of object 1
  kDeactivateOnFirst,  // the first visit deactivates id 4
  kStopOnSecond,       // the second visit stops the walk
  kLeaveRoomOnFirst,   // the first visit leaves the current room
};

// Runs the chosen kind of walk over any list type and passes on its result: true if it ran to its
// end, false if a visit stopped it.
template <typename L, typename V>
bool RunWalk(Walk walk, const L& list, V&& visit) {
  switch (walk) {
    case Walk::kLive:
      return ForEachLiveInstance(list, visit);
    case Walk::kAtStart:
      return ForEachLiveInstanceAtStart(list, visit);
    case Walk::kBelowTwo:
      // The bound is a position in the list, not a number of visits: positions 0 and 1 hold ids 1
      // and 2, and as 2 is destroyed just id 1 is visited.
      return ForEachLiveInstanceBelow(list, 2, visit);
    case Walk::kEvery:
      return ForEachInstance(list, visit);
  }
  return false;
}

// A live walk looks at the length again as it goes and so reaches an instance added on the way;
// one that keeps the length from its start does not. Both must also cope with a list that became
// shorter. ForEachInstance alone visits the destroyed one as well.
TEST_F(RoomListsTest, WalksSeeTheListAsVisitsChangeIt) {
  // Ids 1 to 4 of objects 0, 1, 0, 1 (1 a child of 0); id 2 is destroyed.
  const struct {
    Walk walk;
    List list;
    Visit visit;
    Ids visited;
    bool completed;
  } cases[] = {
      {Walk::kLive, List::kActive, Visit::kNothing, {1, 3, 4}, true},
      {Walk::kEvery, List::kActive, Visit::kNothing, {1, 2, 3, 4}, true},
      {Walk::kLive, List::kActive, Visit::kAddOnFirst, {1, 3, 4, 5}, true},
      {Walk::kEvery, List::kActive, Visit::kAddOnFirst, {1, 2, 3, 4, 5}, true},
      {Walk::kAtStart, List::kActive, Visit::kAddOnFirst, {1, 3, 4}, true},
      {Walk::kBelowTwo, List::kActive, Visit::kNothing, {1}, true},
      {Walk::kLive, List::kOwnOne, Visit::kAddOnFirst, {4, 5}, true},
      {Walk::kAtStart, List::kOwnOne, Visit::kAddOnFirst, {4}, true},
      {Walk::kLive, List::kFamilyZero, Visit::kAddOnFirst, {1, 3, 4, 5}, true},
      {Walk::kAtStart, List::kFamilyZero, Visit::kAddOnFirst, {1, 3, 4}, true},
      // A shortened list ends the walk early.
      {Walk::kAtStart, List::kActive, Visit::kDeactivateOnFirst, {1, 3}, true},
      {Walk::kLive, List::kFamilyZero, Visit::kDeactivateOnFirst, {1, 3}, true},
      {Walk::kLive, List::kActive, Visit::kStopOnSecond, {1, 3}, false},
      {Walk::kEvery, List::kActive, Visit::kStopOnSecond, {1, 2}, false},
      {Walk::kLive, List::kCurrentRoom, Visit::kNothing, {1, 3, 4}, true},
      {Walk::kLive, List::kCurrentRoom, Visit::kLeaveRoomOnFirst, {1}, true},
      {Walk::kAtStart, List::kCurrentRoom, Visit::kLeaveRoomOnFirst, {1}, true},
  };
  MakeObjects({-1, 0});
  // CurrentRoom is a global, so the test puts it back after the last case.
  CRoom* const saved_room = CurrentRoom;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    // Visits change the room, so each case builds it anew.
    room.Reset();
    for (int32_t id = 1; id <= 4; ++id) room.AddInstanceWithId(id, (id + 1) % 2, 0, 0);
    room.GetInstance(1)->deleted = true;
    CurrentRoom = &room;
    Ids visited;
    auto visit = [&](CInstance* instance) {
      visited.push_back(instance->id);
      if (visited.size() == 1 && c.visit == Visit::kAddOnFirst) room.AddInstanceWithId(5, 1, 0, 0);
      if (visited.size() == 1 && c.visit == Visit::kDeactivateOnFirst) {
        // Position 3 holds id 4. Applying the flag inside the visit shortens the list to three
        // under the running walk, even one that counted four at its start.
        room.GetInstance(3)->deactivated = true;
        room.ApplyDeactivation();
      }
      // CurrentRoomInstances looks at CurrentRoom again during the walk: with null there it ends
      // after the first visit, and this still counts as completed.
      if (visited.size() == 1 && c.visit == Visit::kLeaveRoomOnFirst) CurrentRoom = nullptr;
      // Returning false stops the walk, and that is what makes its result false.
      return !(visited.size() == 2 && c.visit == Visit::kStopOnSecond);
    };
    bool completed = false;
    switch (c.list) {
      case List::kActive:
        completed = RunWalk(c.walk, RoomInstances{room}, visit);
        break;
      case List::kOwnOne:
        completed = RunWalk(c.walk, OwnInstances{room, 1}, visit);
        break;
      case List::kFamilyZero:
        completed = RunWalk(c.walk, ObjectInstances{room, 0}, visit);
        break;
      case List::kCurrentRoom:
        completed = RunWalk(c.walk, CurrentRoomInstances{}, visit);
        break;
    }
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(completed, c.completed);
  }
  CurrentRoom = saved_room;
}

TEST_F(RoomListsTest, WalksWithoutAResultAndSearchesSkipTheDestroyed) {
  MakeObjects({-1, 0});
  for (int32_t id = 1; id <= 4; ++id) room.AddInstanceWithId(id, (id + 1) % 2, 0, 0);
  room.GetInstance(1)->deleted = true;
  room.GetInstance(2)->deactivated = true;
  room.ApplyDeactivation();  // active 1, 2, 4; deactivated 3

  Ids visited;
  // This visitor returns nothing, which counts as going on, so the walk completes.
  EXPECT_TRUE(ForEachInstance(DeactivatedInstances{room},
                              [&](CInstance* instance) { visited.push_back(instance->id); }));
  EXPECT_EQ(visited, (Ids{3}));

  auto of_object_one = [](const CInstance* instance) { return instance->object_index == 1; };
  ASSERT_NE(FindLiveInstance(RoomInstances{room}, of_object_one), nullptr);
  // Id 2 is also of object 1 and comes earlier, but it is destroyed, so the search goes on to id
  // 4.
  EXPECT_EQ(FindLiveInstance(RoomInstances{room}, of_object_one)->id, 4);
  // Position 2 is id 4, since id 3 has left the active list.
  EXPECT_EQ(FirstLiveInstance(OwnInstances{room, 1}), room.GetInstance(2));
  EXPECT_EQ(FirstLiveInstance(OwnInstances{room, 7}), nullptr);
  EXPECT_EQ(FindLiveInstance(RoomInstances{room}, [](const CInstance*) { return false; }), nullptr);
  CRoom* const saved_room = CurrentRoom;
  CurrentRoom = nullptr;
  // Without a current room the list counts as empty, so callers need no null check of their own.
  EXPECT_EQ(FirstLiveInstance(CurrentRoomInstances{}), nullptr);
  CurrentRoom = saved_room;
}

}  // namespace
