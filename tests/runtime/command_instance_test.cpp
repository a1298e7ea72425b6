// Instance commands on the room being played: selection by designator, the
// collision and place queries with their temporary move, nearest and
// furthest, snap, wrap, contact, outside and bounce moves, and creating,
// destroying and changing instances with their events and errors.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/Option_Main.h"
#include "base/Support_Number.h"
#include "base/Support_Stream.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Event_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "start/Run_State.h"
#include "tests/support/bounded_child_support.h"
#include "tests/support/sprite_table_support.h"
#include "tools/writer/Resource_Writer.h"

namespace {

// Sprites: a solid 16 x 16 block (bounding box only) and a 16 x 16 precise
// sprite whose left half alone is solid; both with the origin at the top left.
constexpr int32_t kBlockSprite = 0;
constexpr int32_t kHalfSprite = 1;

// Objects.
constexpr int32_t kWall = 0;        // block, solid
// Same sprite as kWall but without the solid flag, so a test for solid instances passes through it
// while a test for all instances stops at it.
constexpr int32_t kMover = 1;       // block
constexpr int32_t kParent = 2;      // block
constexpr int32_t kChild = 3;       // block, parent kParent
constexpr int32_t kGrandchild = 4;  // block, parent kChild
constexpr int32_t kHalf = 5;        // half sprite
constexpr int32_t kMarked = 6;      // create event marks 60, destroy event 61
constexpr int32_t kSpawner = 7;     // destroy event creates a kMarked at its place
constexpr int32_t kSelfKiller = 8;  // destroy event destroys itself again, then marks 81
constexpr int32_t kHalfWall = 9;    // half sprite, solid
// Object numbers run from 0 to 9 without gaps. The missing-object test also uses the count itself,
// 10, as the first number past the table.
constexpr int32_t kObjectCount = 10;

// One record per call of command_test_mark from event code. The defaulted comparison lets a test
// compare the whole list at once, which checks the order and number of events as well as their
// instances.
struct Mark {
  int32_t tag;
  int32_t self;
  int32_t other;
  bool operator==(const Mark&) const = default;
};

// The script routines are plain functions without access to the fixture, so they reach the log
// through this function. It outlives a single test, which is why SetUp and TearDown both clear it.
std::vector<Mark>& Marks() {
  static std::vector<Mark> marks;
  return marks;
}

// Records the tag from the script argument with the ids of self and other, or -1 for a null
// instance. An event of instance 100001 running command_test_mark(60) with itself as other adds
// {60, 100001, 100001}.
void TestMark(CInstance* self, CInstance* other, int, const RValue* args, RValue&) {
  Marks().push_back(
      {static_cast<int32_t>(args[0].real), self ? self->id : -1, other ? other->id : -1});
}

// Creates the object at the place self has at the moment of the call. CreateInstance also performs
// the create event, so spawning a kMarked from a destroy event leaves a mark 60 but no mark 61.
void TestSpawn(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self != nullptr) CreateInstance(static_cast<int32_t>(args[0].real), self->x, self->y);
}

// Called from a destroy event, this enters DestroyInstance a second time for the instance already
// being destroyed. The event must not start again from there.
void TestDestroySelf(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  DestroyInstance(self);
}

// SetUp comes here before each test, so a name that is already known is left alone instead of
// being registered twice. The id is needed just as an output for the lookup.
void Register(const char* name, FunctionRoutine routine, int32_t argc) {
  int32_t id;
  if (!FindFunction(name, id)) RegisterFunction(name, routine, argc);
}

// Builds a sprite by writing its record to bytes and reading them back through the normal reader.
// The string is a local so that the pointer handed to the stream stays valid during the read. A
// failed assertion leaves this helper alone, so SetUp still goes on.
void LoadSprite(int32_t index, const gamewriter::SpriteRecord& record) {
  const std::string bytes = gamewriter::SpriteRecordBytes(record);
  CStream stream(bytes.data(), bytes.size());
  ASSERT_TRUE(ReadSprite(stream, index, "spr" + std::to_string(index)));
}

// Gives each test two sprites, ten compiled objects, an empty current room and a sink that
// collects the error messages. Tests place instances with Add, which runs no create event, unless
// creation itself is what they examine.
class CommandTest : public testing::Test {
 protected:
  // The order matters: the script functions are registered before the code that names them is
  // compiled, and sprites, parents and events are all in place before Compile runs.
  void SetUp() override {
    StartRunState();
    Register("command_test_mark", TestMark, 1);
    Register("command_test_spawn", TestSpawn, 1);
    Register("command_test_destroy_self", TestDestroySelf, 0);
    Marks().clear();
    // A fixed start keeps instance ids far above the object numbers 0 to 9, so a designator is
    // clearly one or the other. It also leaves 199999 free as an id that no test hands out.
    LastInstanceId = 100000;

    ResizeSprites(2);
    LoadSprite(kBlockSprite, test_support::SquareSpriteRecord(false));
    LoadSprite(kHalfSprite, test_support::SquareSpriteRecord(true));

    // The constants above serve directly as object numbers, so each new object must get exactly
    // the next one. The block sprite is the default for all ten; the two half objects are changed
    // below.
    for (int32_t i = 0; i < kObjectCount; ++i) ASSERT_EQ(NewObjectResource(), i);
    for (int32_t i = 0; i < kObjectCount; ++i) Object(i)->sprite = kBlockSprite;
    Object(kWall)->solid = true;
    // The two parent links form a chain, kGrandchild to kChild to kParent, so selecting kParent
    // has to follow more than one level.
    Object(kChild)->parent = kParent;
    Object(kGrandchild)->parent = kChild;
    Object(kHalf)->sprite = kHalfSprite;
    Object(kHalfWall)->sprite = kHalfSprite;
    Object(kHalfWall)->solid = true;
    // Event type 0 is the create event and type 1 the destroy event, both with subtype 0.
    AddCode(kMarked, 0, "command_test_mark(60)");
    AddCode(kMarked, 1, "command_test_mark(61)");
    AddCode(kSpawner, 1, "command_test_spawn(" + std::to_string(kMarked) + ")");
    AddCode(kSelfKiller, 1, "command_test_destroy_self(); command_test_mark(81)");
    for (int32_t i = 0; i < kObjectCount; ++i) ASSERT_TRUE(Object(i)->Compile());

    // The fixture owns the room and CurrentRoom merely points at it. The commands take no room
    // argument and find it through that global.
    room_ = std::make_unique<CRoom>();
    CurrentRoom = room_.get();
  }

  // The global pointer is cleared before the room is freed, so it never points at a destroyed room
  // while the run state is being reset.
  void TearDown() override {
    CurrentRoom = nullptr;
    room_.reset();
    ResetRunState();
    Marks().clear();
  }

  static CObject* Object(int32_t index) { return GetObjectResource(index); }

  // The event is made on first use, and the code is then appended to it as one action. This must
  // happen before the object is compiled.
  static void AddCode(int32_t object, int32_t type, const std::string& code) {
    Object(object)->GetOrCreateEvent(type, 0)->AddCodeAction(code);
  }

  // An instance without its create event.
  CInstance* Add(int32_t object, double x, double y) { return room_->AddInstance(object, x, y); }

  // The messages shown, without the action context put in front of them.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& text : sink_.Texts()) {
      // The search runs from the end, so of several blank lines the last one counts. The 4 skips
      // its two line breaks: "context\r\n\r\ntext" becomes "text", and a message without a blank
      // line is kept whole.
      const size_t cut = text.rfind("\r\n\r\n");
      out.push_back(cut == std::string::npos ? text : text.substr(cut + 4));
    }
    return out;
  }

  std::unique_ptr<CRoom> room_;
  platform::ScriptedMessageSink sink_;
  // Declared after the sink because it takes the sink's address. Members are destroyed in reverse
  // order, so the services are gone before the sink they point to.
  platform::ScopedServices services_{{.messages = &sink_}};
};

// The edges are whole pixels and inclusive: a 16 x 16 block at x 0 has left 0 and right 15.
struct Box {
  int32_t left, top, right, bottom;
  bool operator==(const Box&) const = default;
};
Box BoxOf(const CInstance* i) { return {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom}; }

// ---- Selection and queries ----

TEST_F(CommandTest, DesignatorsSelectAllAnIdOrAnObjectWithItsDescendants) {
  // The instances stand 100 apart, so the x of a probe tells which one it can meet: 5, 105, 205,
  // 305 and 405 each lie 5 pixels inside one box.
  CInstance* wall = Add(kWall, 0, 0);
  CInstance* parent = Add(kParent, 100, 0);
  CInstance* child = Add(kChild, 200, 0);
  CInstance* grandchild = Add(kGrandchild, 300, 0);
  CInstance* gone = Add(kMover, 400, 0);
  // Setting the flag by hand leaves the instance in the room's list without running a destroy
  // event. The last three rows check that each way of selecting passes over it.
  gone->deleted = true;
  struct Case {
    const char* what;
    int32_t which;
    double x;
    CInstance* expected;
  };
  const Case cases[] = {
      {"all", kDesignatorAll, 5, wall},
      {"self designator is object -1", -1, 5, nullptr},
      {"other designator is object -2", -2, 5, nullptr},
      {"object", kWall, 5, wall},
      {"parent finds itself", kParent, 105, parent},
      {"parent finds a child", kParent, 205, child},
      {"parent finds a grandchild", kParent, 305, grandchild},
      {"child does not find its parent", kChild, 105, nullptr},
      {"child finds its child", kChild, 305, grandchild},
      {"object elsewhere", kWall, 105, nullptr},
      {"id", child->id, 205, child},
      {"id elsewhere", child->id, 5, nullptr},
      {"id never given", 199999, 5, nullptr},
      {"object without instances", kHalf, 5, nullptr},
      {"object past the table", 99, 5, nullptr},
      {"deleted by all", kDesignatorAll, 405, nullptr},
      {"deleted by id", gone->id, 405, nullptr},
      {"deleted by object", kMover, 405, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The three queries must agree in each row. The first is asked without precision, which
    // changes nothing here because all the sprites in use are plain boxes.
    EXPECT_EQ(FindCollisionPoint(nullptr, c.which, false, false, c.x, 5), c.expected);
    EXPECT_EQ(FindInstanceAtPosition(c.which, c.x, 5), c.expected);
    EXPECT_EQ(PositionMeeting(c.which, c.x, 5), c.expected != nullptr);
  }
}

TEST_F(CommandTest, NotMeSkipsTheCallerOnly) {
  // The boxes cover columns 0 to 15 and 8 to 23, so the point at x 10 lies in both. Without the
  // skip the earlier instance a is returned; with it the search moves on to b.
  CInstance* a = Add(kMover, 0, 0);
  CInstance* b = Add(kMover, 8, 0);
  EXPECT_EQ(FindCollisionPoint(a, kDesignatorAll, false, false, 10, 5), a);
  EXPECT_EQ(FindCollisionPoint(a, kDesignatorAll, false, true, 10, 5), b);
  // Here the id names the caller itself, so skipping the caller leaves nothing to find.
  EXPECT_EQ(FindCollisionPoint(a, a->id, false, true, 10, 5), nullptr);
  EXPECT_EQ(FindCollisionRectangle(a, kMover, false, true, 0, 0, 2, 2), nullptr);
  EXPECT_EQ(FindCollisionEllipse(b, kMover, false, true, 0, 0, 2, 2), a);
  EXPECT_EQ(FindCollisionLine(a, kMover, false, true, 9, 0, 9, 30), b);
}

TEST_F(CommandTest, ShapeQueriesTakeTheirCornersInOrder) {
  CInstance* wall = Add(kWall, 0, 0);  // box 0..15
  struct Case {
    const char* what;
    int kind;  // 0 rectangle, 1 ellipse, 2 line
    double x1, y1, x2, y2;
    bool hits;
  };
  // The ellipse rows show that more than the enclosing box is tested. From 10 to 40 the centre is
  // 25 and the radius 15, and the wall's corner is about 14 away, a hit. From 12 to 60 the centre
  // is 36 and the radius 24, and the corner is more than 28 away, a miss although the boxes
  // overlap.
  const Case cases[] = {
      {"rectangle overlapping", 0, 10, 10, 30, 30, true},
      {"rectangle with corners reversed", 0, 30, 30, 10, 10, true},
      {"rectangle beside", 0, 20, 0, 30, 30, false},
      {"rectangle below", 0, 0, 20, 30, 30, false},
      {"ellipse holding a corner", 1, 10, 10, 40, 40, true},
      {"ellipse missing the corner", 1, 12, 12, 60, 60, false},
      {"line across", 2, -5, -5, 30, 30, true},
      {"line beside", 2, 20, 0, 20, 30, false},
      {"line below", 2, 0, 20, 30, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* found =
        c.kind == 0
            ? FindCollisionRectangle(nullptr, kDesignatorAll, false, false, c.x1, c.y1, c.x2, c.y2)
        : c.kind == 1
            ? FindCollisionEllipse(nullptr, kDesignatorAll, false, false, c.x1, c.y1, c.x2, c.y2)
            : FindCollisionLine(nullptr, kDesignatorAll, false, false, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(found, c.hits ? wall : nullptr);
  }
}

TEST_F(CommandTest, PositionQueriesAreAlwaysPrecise) {
  // The point at x 12 lies in the box but outside the mask. FindCollisionPoint reports it unless
  // precision is asked for, while the two position queries have no such argument and use the mask.
  CInstance* half = Add(kHalf, 0, 0);  // solid in columns 0..7 only
  EXPECT_EQ(FindCollisionPoint(nullptr, kDesignatorAll, false, false, 12, 5), half);
  EXPECT_EQ(FindCollisionPoint(nullptr, kDesignatorAll, true, false, 12, 5), nullptr);
  EXPECT_EQ(FindInstanceAtPosition(kDesignatorAll, 12, 5), nullptr);
  EXPECT_EQ(FindInstanceAtPosition(kDesignatorAll, 4, 5), half);
  EXPECT_FALSE(PositionMeeting(kHalf, 12, 5));
}

TEST_F(CommandTest, CountsLiveSelectedInstances) {
  // All four share one place, which shows that counting goes by the designator and not by
  // position. A count by object includes descendants: kParent gives itself, child and grandchild,
  // so 3.
  CInstance* parent = Add(kParent, 0, 0);
  CInstance* child = Add(kChild, 0, 0);
  Add(kGrandchild, 0, 0);
  Add(kWall, 0, 0);
  EXPECT_EQ(CountInstances(kDesignatorAll), 4);
  EXPECT_EQ(CountInstances(kParent), 3);
  EXPECT_EQ(CountInstances(kChild), 2);
  EXPECT_EQ(CountInstances(kGrandchild), 1);
  EXPECT_EQ(CountInstances(kHalf), 0);
  EXPECT_EQ(CountInstances(-1), 0);
  EXPECT_EQ(CountInstances(child->id), 1);
  EXPECT_EQ(CountInstances(child->id + 100), 0);

  // The deletion lowers each count that included the child by one. The grandchild still counts for
  // kParent although its own parent instance is gone, because descent is a matter of objects, not
  // instances.
  child->deleted = true;
  EXPECT_EQ(CountInstances(child->id), 0);
  EXPECT_EQ(CountInstances(kParent), 2);
  EXPECT_EQ(CountInstances(kDesignatorAll), 3);

  // The flag is followed by ApplyDeactivation, after which neither the id nor the object finds the
  // instance. Of the kParent family just the grandchild is left, hence 1.
  parent->deactivated = true;
  room_->ApplyDeactivation();
  EXPECT_EQ(CountInstances(parent->id), 0);
  EXPECT_EQ(CountInstances(kParent), 1);
  EXPECT_EQ(FindCollisionPoint(nullptr, parent->id, false, false, 5, 5), nullptr);
}

TEST_F(CommandTest, NearestAndFurthest) {
  // Distances are from (10, 10). The offset (3, 4) gives 5 and (30, 40) gives 50, and each has a
  // partner at the same distance, so the order of creation decides.
  CInstance* self = Add(kMover, 10, 10);
  CInstance* near1 = Add(kMover, 13, 14);                        // distance 5
  CInstance* near2 = Add(kMover, 15, 10);                        // distance 5 as well
  CInstance* far1 = Add(kMover, 40, 50);                         // distance 50
  CInstance* far2 = Add(kWall, 10, 60);                          // distance 50 as well
  EXPECT_EQ(FindNearestInstance(kDesignatorAll, 10, 10), self);  // nothing excludes the caller
  EXPECT_EQ(FindNearestInstance(kMover, 10.5, 10), self);
  // From (14, 12) both candidates are offset by 1 and 2, so their squared distance is 5 in each
  // case and the earlier one is kept.
  EXPECT_EQ(FindNearestInstance(kMover, 14, 12), near1);  // the first of equals wins
  EXPECT_EQ(FindFurthestInstance(kDesignatorAll, 10, 10), far1);
  EXPECT_EQ(FindFurthestInstance(kWall, 10, 10), far2);
  // An id designator selects nothing here, even the instance it names.
  EXPECT_EQ(FindNearestInstance(near2->id, 15, 10), nullptr);
  EXPECT_EQ(FindFurthestInstance(near2->id, 15, 10), nullptr);
  EXPECT_EQ(FindNearestInstance(kHalf, 0, 0), nullptr);
  // A squared distance of 1e10 or more is never the nearest.
  EXPECT_EQ(FindNearestInstance(kWall, 10, 60 + 100000), nullptr);
  // One pixel nearer than the limit: 99999 squared is 9999800001, just below 1e10, so the wall is
  // found again.
  EXPECT_EQ(FindNearestInstance(kWall, 10, 60 + 99999), far2);
  EXPECT_EQ(FindFurthestInstance(kWall, 10, 60), far2);  // distance 0 beats -1
  far1->deleted = true;
  EXPECT_EQ(FindFurthestInstance(kDesignatorAll, 10, 10), far2);
}

TEST_F(CommandTest, PlaceTestsMoveTheCallerAndBack) {
  // The fractional position makes a careless way back visible: the tests below compare x and y
  // exactly, so a rounded position would fail.
  CInstance* self = Add(kMover, 50.25, 50.75);
  CInstance* wall = Add(kWall, 0, 0);
  CInstance* loose = Add(kMover, 100, 100);
  const Box before = BoxOf(self);
  struct Case {
    const char* what;
    double x, y;
    bool empty, free;
    CInstance* found;
  };
  // PlaceEmpty looks at all instances and PlaceFree just at solid ones, so the two differ in the
  // second row. At 95 the mover covers 95 to 110 and overlaps the loose block at 100, which is not
  // solid.
  const Case cases[] = {
      {"on the wall", 5, 5, false, false, wall},
      {"on a loose instance", 95, 95, false, true, loose},
      {"nowhere", 300, 300, true, true, nullptr},
      {"where it is (never meets itself)", 50.25, 50.75, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlaceEmpty(self, c.x, c.y), c.empty);
    EXPECT_EQ(PlaceFree(self, c.x, c.y), c.free);
    EXPECT_EQ(FindInstanceAtPlace(self, kDesignatorAll, c.x, c.y), c.found);
    EXPECT_EQ(PlaceMeeting(self, kDesignatorAll, c.x, c.y), c.found != nullptr);
    EXPECT_EQ(self->x, 50.25);
    EXPECT_EQ(self->y, 50.75);
    EXPECT_EQ(BoxOf(self), before);
  }
  // The place is occupied, but not by a wall, so the designator filters the hit away. The next
  // line selects the same occupant by its id.
  EXPECT_EQ(FindInstanceAtPlace(self, kWall, 95, 95), nullptr);
  EXPECT_EQ(FindInstanceAtPlace(self, loose->id, 95, 95), loose);
  // The loose instance tested at the wall's place: precise asked, but neither
  // is precise, so the boxes decide.
  EXPECT_EQ(FindInstanceAtPlace(loose, kDesignatorAll, 8, 8), wall);
}

TEST_F(CommandTest, PlaceTestsArePreciseWhereMasksAre) {
  CInstance* self = Add(kMover, 200, 200);
  Add(kHalfWall, 0, 0);  // box 0..15, solid in columns 0..7 only
  // At x 7 the mover's first column touches the last solid column of the wall. At 8 the boxes
  // still overlap by eight columns, yet no solid pixels meet, so the place is free. At -10 the
  // mover reaches column 5.
  const std::pair<double, bool> cases[] = {{-10, false}, {7, false}, {8, true}, {10, true}};
  for (auto [x, free] : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(PlaceFree(self, x, 0), free);
    EXPECT_EQ(PlaceEmpty(self, x, 0), free);
  }
}

// ---- Movement ----

TEST_F(CommandTest, SnapRoundsTiesToEven) {
  struct Case {
    double x, y, hsnap, vsnap, ex, ey;
  };
  // The result is the snap distance times the rounded quotient. In the last row 9.6 / 0.5 is 19.2,
  // which rounds to 19 and gives 9.5, so a snap below 1 works as well.
  const Case cases[] = {
      {24, 40, 16, 16, 32, 32},   // 1.5 -> 2, 2.5 -> 2
      {56, 8, 16, 16, 64, 0},     // 3.5 -> 4, 0.5 -> 0
      {-8, -24, 16, 16, 0, -32},  // -0.5 -> 0, -1.5 -> -2
      {7, 9, 0, -4, 7, 9},        // no snap for 0 and negatives
      {7.4, 9.6, 1, 0.5, 7, 9.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " by " << c.hsnap << "," << c.vsnap);
    CInstance* i = Add(kMover, c.x, c.y);
    MoveSnap(i, c.hsnap, c.vsnap);
    EXPECT_EQ(i->x, c.ex);
    EXPECT_EQ(i->y, c.ey);
    // Rounding -0.5 gives negative zero, and that compares equal to 0, so the check on x above
    // cannot see it. The sign bit can.
    EXPECT_FALSE(std::signbit(i->x) && i->x == 0) << "no negative zero";
    EXPECT_EQ(i->bbox_left, static_cast<int32_t>(c.ex));  // moved through SetPosition
  }
}

TEST_F(CommandTest, WrapAddsTheRoomAndTheScaledSpriteSize) {
  // A wrap needs both a place outside the room and a motion further outwards; the rows take one of
  // these away at a time. On the right, 640 already counts as outside and 639 does not.
  room_->room_width = 640;
  room_->room_height = 480;
  struct Case {
    const char* what;
    double x, y, hspeed, vspeed;
    bool horizontal, vertical;
    double ex, ey;
  };
  const Case cases[] = {
      {"left out moving left", -1, 100, -2, 0, true, true, -1 + 640 + 32, 100},
      {"right out moving right", 640, 100, 2, 0, true, true, 640 - 640 - 32, 100},
      {"inside moving right", 639, 100, 2, 0, true, true, 639, 100},
      {"left out moving right", -5, 100, 2, 0, true, true, -5, 100},
      {"left out standing", -5, 100, 0, 0, true, true, -5, 100},
      {"left out, horizontal not asked", -1, 100, -2, 0, false, true, -1, 100},
      {"top out moving up", 100, -3, 0, -1, true, true, 100, -3 + 480 + 48},
      {"bottom out moving down", 100, 480, 0, 1, true, true, 100, 480 - 480 - 48},
      {"bottom out, vertical not asked", 100, 480, 0, 1, true, false, 100, 480},
      {"both", -1, 481, -1, 1, true, true, -1 + 640 + 32, 481 - 480 - 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* i = Add(kMover, c.x, c.y);
    // The 16 x 16 sprite becomes 32 wide and 48 high, which are the amounts added to the room size
    // in the expected values. Different scales would expose a mix-up of the axes.
    i->image_xscale = 2;
    i->image_yscale = 3;
    i->hspeed = c.hspeed;
    i->vspeed = c.vspeed;
    MoveWrap(i, c.horizontal, c.vertical);
    EXPECT_EQ(i->x, c.ex);
    EXPECT_EQ(i->y, c.ey);
  }
  CInstance* bare = Add(kMover, -1, 5);
  // Without a sprite there is no size to add, so -1 + 640 gives 639.
  bare->SetSpriteIndex(-1);
  bare->hspeed = -1;
  MoveWrap(bare, true, true);
  EXPECT_EQ(bare->x, 639);  // no sprite: the room width alone
}

TEST_F(CommandTest, MoveTowardsPointAimsAndSetsTheSpeed) {
  CInstance* i = Add(kMover, 10, 10);
  // The distance is 50, so the unit vector is (0.6, -0.8) and a speed of 10 gives 6 and -8. Since
  // y grows downwards, the negative vspeed goes with a positive direction of about 53 degrees.
  MoveTowardsPoint(i, 40, -30, 10);  // 30 right, 40 up
  EXPECT_DOUBLE_EQ(i->hspeed, 6);
  EXPECT_DOUBLE_EQ(i->vspeed, -8);
  EXPECT_EQ(i->speed, 10);
  EXPECT_NEAR(i->direction, 53.130102354, 1e-6);
  EXPECT_EQ(i->x, 10);  // only the motion changes
}

// Whether the contact move ends within a few seconds, run in a child first: a move that tests
// every step of a distance beyond any count fails its case instead of hanging the test.
bool ContactMoveEnds(CInstance* instance, bool all, double direction, double maxdist) {
  // The move made in the child does not reach the caller's instance, so each test repeats the move
  // itself once it is known to end. A result other than 0 counts as not having ended.
  return RunInBoundedChild(
             [&] {
               MoveContact(instance, all, direction, maxdist);
               return 0;
             },
             std::chrono::seconds(5)) == 0;
}

TEST_F(CommandTest, ContactStopsBeforeTheFirstCollision) {
  Add(kWall, 50, 100);      // x 50..65
  Add(kMover, 50, 200);     // not solid, x 50..65
  Add(kWall, 100000, 400);  // x 100000..100015
  struct Case {
    const char* what;
    double y;
    bool all;
    double maxdist;
    double ex;
  };
  // The mover is 16 wide, so at x 34 it covers 34 to 49 and one more step would reach the wall at
  // 50. The far wall works the same way: 100000 - 16 is 99984. A distance of zero or less stands
  // for 1000 steps.
  const Case cases[] = {
      {"solid wall", 100, false, 0, 34},
      {"loose instance ignored", 200, false, 100, 100},
      {"loose instance counts with all", 200, true, 0, 34},
      {"distance shorter than the gap", 100, false, 5, 5},
      {"distance rounded to even", 100, false, 2.5, 2},
      {"nothing in the way, no distance: 1000 steps", 300, false, 0, 1000},
      {"nothing in the way, negative distance", 300, false, -3, 1000},
      // The step count saturates at 2^31 - 1.
      {"nothing in the way, a distance beyond any count", 300, false, 1e300, 2147483647},
      {"solid wall, a distance beyond any count", 100, false, 1e300, 34},
      {"a wall far ahead, a distance beyond any count", 400, false, 1e300, 99984},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* i = Add(kMover, 0, c.y);
    if (!ContactMoveEnds(i, c.all, 0, c.maxdist)) {
      ADD_FAILURE() << "the move did not end";
      // Instances of finished cases are marked deleted so that they are no obstacle to later cases
      // on the same row.
      i->deleted = true;
      continue;
    }
    MoveContact(i, c.all, 0, c.maxdist);
    EXPECT_EQ(i->x, c.ex);
    EXPECT_EQ(i->y, c.y);
    i->deleted = true;
  }
  // From a place that already collides nothing moves.
  CInstance* stuck = Add(kMover, 45, 100);
  // The mover covers 45 to 60 and overlaps the wall. Direction 180 would lead it out, but this
  // move does not look for a way out; that is the task of MoveOutside.
  MoveContact(stuck, false, 180, 0);
  EXPECT_EQ(stuck->x, 45);
  // Upwards: y decreases.
  CInstance* up = Add(kMover, 50, 150);
  // The wall's bottom row is 115, so the move ends at y 116. The comparisons allow a tiny error
  // because the cosine of 90 degrees does not come out as exactly 0.
  MoveContact(up, false, 90, 0);
  EXPECT_NEAR(up->y, 116, 1e-9);
  EXPECT_NEAR(up->x, 50, 1e-9);
  up->deleted = true;
  // Up and to the right, past the wall, as far as the steps go: each step
  // adds the same rounded cosine to x and takes the same sine from y.
  CInstance* away = Add(kMover, 0, 300);
  ASSERT_TRUE(ContactMoveEnds(away, false, 30, 1e300));
  MoveContact(away, false, 30, 1e300);
  const double d = 30 * std::numbers::pi / 180;
  // The expected value repeats the rounding of each addition. A single product of count and cosine
  // could end at a different double and fail the exact comparison.
  EXPECT_EQ(away->x, number::RepeatedSum(0, std::cos(d), 2147483647));
  EXPECT_EQ(away->y, number::RepeatedSum(300, -std::sin(d), 2147483647));
  // A rough check that does not depend on RepeatedSum: the sine is about 0.5, so more than two
  // billion steps take y to roughly -1.07e9.
  EXPECT_LT(away->y, -1e9);
}

TEST_F(CommandTest, OutsideStepsUntilFree) {
  Add(kWall, 50, 100);  // x 50..65
  struct Case {
    const char* what;
    double x;
    double maxdist;
    bool result;
    double ex;
  };
  // Moving left from 45, the mover is clear at 34, where it covers 34 to 49, which takes 11 steps.
  // With a limit of 3 it ends at 42, still overlapping: the result is false, but the steps already
  // made are kept.
  const Case cases[] = {
      {"free already", 10, 0, true, 10},
      {"inside, out after 11 steps", 45, 0, true, 34},
      {"inside, too few steps", 45, 3, false, 42},
      {"inside, just enough", 45, 11, true, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* i = Add(kMover, c.x, 100);
    EXPECT_EQ(MoveOutside(i, false, 180, c.maxdist), c.result);
    EXPECT_NEAR(i->x, c.ex, 1e-9);
    i->deleted = true;
  }
}

TEST_F(CommandTest, SimpleBounceNegatesTheBlockedComponents) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> walls;
    double hspeed, vspeed;
    double eh, ev;
  };
  // The mover stands at (30, 30), 16 x 16.
  const Case cases[] = {
      {"wall to the right, moving right and down", {{50, 30}}, 5, 3, -5, 3},
      {"wall below", {{30, 50}}, 3, 5, 3, -5},
      {"walls right and below", {{50, 30}, {30, 50}}, 5, 5, -5, -5},
      {"only the corner blocked", {{50, 50}}, 5, 5, 5, 5},
      {"nothing near", {}, 5, 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room_->ClearInstances();
    for (auto [x, y] : c.walls) Add(kWall, x, y);
    CInstance* i = Add(kMover, 30, 30);
    i->SetHSpeed(c.hspeed);
    i->SetVSpeed(c.vspeed);
    MoveBounce(i, false, false);
    EXPECT_EQ(i->hspeed, c.eh);
    EXPECT_EQ(i->vspeed, c.ev);
    EXPECT_EQ(i->x, 30);
  }
}

TEST_F(CommandTest, BounceFromAnOverlapGoesBackFirst) {
  Add(kWall, 50, 30);
  CInstance* i = Add(kMover, 40, 30);  // overlapping
  // No step has run that would have set the previous place, so the test supplies it. The mover
  // covers 40 to 55 and overlaps the wall; at 30 it is clear, and the probe with hspeed 5 from
  // there then finds the wall.
  i->xprevious = 30;
  i->yprevious = 30;
  i->SetHSpeed(5);
  i->SetVSpeed(3);
  MoveBounce(i, false, false);
  EXPECT_EQ(i->x, 30);
  EXPECT_EQ(i->bbox_left, 30);
  EXPECT_EQ(i->hspeed, -5);
  EXPECT_EQ(i->vspeed, 3);
  // A loose obstacle counts only with all.
  room_->ClearInstances();
  Add(kMover, 50, 30);
  CInstance* j = Add(kMover, 30, 30);
  j->SetHSpeed(5);
  MoveBounce(j, false, false);
  EXPECT_EQ(j->hspeed, 5);
  // The same mover and obstacle as just before, where nothing changed; asking for all instances
  // makes the loose block count and turns hspeed round.
  MoveBounce(j, false, true);
  EXPECT_EQ(j->hspeed, -5);
}

TEST_F(CommandTest, PreciseBounceSearchesTenDegreeSteps) {
  struct Case {
    const char* what;
    double x;
    double direction;
    double expected;
  };
  // Speed 4 towards a wall whose left edge is at x 50; the mover is 16 wide.
  const Case cases[] = {
      // Right up against the wall: every probe from -10 to -60 (and 10 to 60)
      // reaches x 50; -70 and 70 are the first free ones: -70 + 70 + 180 - 0.
      {"head-on", 33, 0, 180},
      // Free on both sides and no overlap: nothing changes.
      {"far from the wall", 10, 23, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room_->ClearInstances();
    Add(kWall, 50, 100);
    CInstance* i = Add(kMover, c.x, 100);
    // From x 33 a step at 60 degrees goes 2 to the right, so the mover's last column is 50 and it
    // touches the wall. At 70 degrees it goes about 1.37 and ends at column 49. In the far row the
    // direction stays at 23 and is not rounded to a multiple of ten.
    i->SetSpeed(4);
    i->SetDirection(c.direction);
    MoveBounce(i, true, false);
    EXPECT_NEAR(i->direction, c.expected, 1e-9);
    EXPECT_EQ(i->x, c.x);
  }
}

TEST_F(CommandTest, PreciseBounceWithEveryDirectionBlockedTurnsRound) {
  // m is 10 * rounded(direction / 10), ties to even: 25 gives 20, 35 gives 40.
  const std::pair<double, double> cases[] = {
      {20, 200}, {23, 200}, {25, 200}, {35, 220}, {355, 180}};
  // The expected direction is m + 180, brought back below 360. For 355 the quotient 35.5 rounds to
  // 36, so m is 360 and the result is 180.
  for (auto [direction, expected] : cases) {
    SCOPED_TRACE(direction);
    room_->ClearInstances();
    CInstance* wall = Add(kWall, 0, 0);
    // Scaled by 20, the 16 pixel block is 320 wide and high. Both the start and the previous place
    // lie deep inside, so no probe of length 3 can get out.
    wall->SetImageXScale(20);  // 0..319 both ways
    wall->SetImageYScale(20);
    CInstance* i = Add(kMover, 100, 100);
    i->xprevious = 120;
    i->yprevious = 110;
    i->SetSpeed(3);
    i->SetDirection(direction);
    MoveBounce(i, true, false);
    EXPECT_EQ(i->x, 120);  // back to the previous place, still inside
    EXPECT_EQ(i->y, 110);
    EXPECT_NEAR(i->direction, expected, 1e-9);
  }
}

// ---- Creation, destruction and change ----

TEST_F(CommandTest, CreatePerformsTheCreateEventOnTheNewInstance) {
  // CreateInstance runs the create event, unlike the Add helper. kMover has no such event, so the
  // single mark must come from the first instance, which is also its own other.
  CInstance* a = CreateInstance(kMarked, 12, 34);
  ASSERT_NE(a, nullptr);
  CInstance* b = CreateInstance(kMover, 0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->object_index, kMarked);
  EXPECT_EQ(a->x, 12);
  EXPECT_EQ(a->y, 34);
  EXPECT_EQ(b->id, a->id + 1);
  EXPECT_EQ(room_->InstanceCount(), 2);
  EXPECT_EQ(Marks(), (std::vector<Mark>{{60, a->id, a->id}}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CommandTest, CreateOfAMissingObjectReportsAndCreatesNothing) {
  // A failed creation must not use up an id, so the counter is compared as well as the number of
  // instances.
  const int32_t counter = LastInstanceId;
  for (int32_t object : {-1, kObjectCount, 123456}) {
    EXPECT_EQ(CreateInstance(object, 0, 0), nullptr);
  }
  EXPECT_EQ(room_->InstanceCount(), 0);
  EXPECT_EQ(LastInstanceId, counter);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Creating instance for non-existing object: -1",
                            "Creating instance for non-existing object: 10",
                            "Creating instance for non-existing object: 123456",
                        }));
  EXPECT_FALSE(ErrorAborted());
  EXPECT_EQ(PendingChangeCode, kNoChange);
}

TEST_F(CommandTest, DestroyPerformsTheDestroyEventOnce) {
  // Added without its create event, so the first mark in the log is the one from the destroy
  // event. The instance stays readable afterwards because destruction just flags it here.
  CInstance* a = Add(kMarked, 0, 0);
  DestroyInstance(a);
  EXPECT_TRUE(a->deleted);
  EXPECT_EQ(Marks(), (std::vector<Mark>{{61, a->id, a->id}}));
  DestroyInstance(a);
  EXPECT_EQ(Marks().size(), 1u) << "a destroyed instance is not destroyed again";
  // A destroy event that destroys its own instance runs once and goes on.
  CInstance* k = Add(kSelfKiller, 0, 0);
  // The event destroys its own instance and then marks 81. That mark shows that the code after the
  // inner call still runs, and the total of 2 shows that the event did not start again.
  DestroyInstance(k);
  EXPECT_TRUE(k->deleted);
  EXPECT_EQ(Marks().back(), (Mark{81, k->id, k->id}));
  EXPECT_EQ(Marks().size(), 2u);
  EXPECT_EQ(CountInstances(kDesignatorAll), 0);
  // Changed with events, it goes on to the new object instead.
  CInstance* c = Add(kSelfKiller, 0, 0);
  // The old object's destroy event destroys the instance in the middle of the change. The change
  // still completes, and the new kMover is the one live instance with the old id.
  ChangeInstance(c, kMover, true);
  EXPECT_EQ(Marks().size(), 3u);
  EXPECT_EQ(Marks().back(), (Mark{81, c->id, c->id}));
  EXPECT_TRUE(c->deleted);
  EXPECT_EQ(CountInstances(kMover), 1);
  EXPECT_EQ(CountInstances(c->id), 1);
}

TEST_F(CommandTest, ChangeKeepsTheOldIdWhileTheCounterAdvances) {
  CInstance* old = Add(kMarked, 20, 30);
  old->SetHSpeed(2);
  const int32_t id = old->id;
  const int32_t counter = LastInstanceId;
  // A change marks the old instance deleted and appends a new one of the new object. The new
  // instance first uses up a fresh id, then takes over the old one, so stored ids keep working.
  // Position and speed are carried over; sprite, solid and precise come from the new object.
  ChangeInstance(old, kHalfWall, true);
  EXPECT_EQ(LastInstanceId, counter + 1);
  EXPECT_TRUE(old->deleted);
  ASSERT_EQ(room_->InstanceCount(), 2);
  CInstance* changed = room_->GetInstance(1);
  EXPECT_FALSE(changed->deleted);
  EXPECT_EQ(changed->id, id);
  EXPECT_EQ(changed->object_index, kHalfWall);
  EXPECT_EQ(changed->sprite_index, kHalfSprite);
  EXPECT_TRUE(changed->solid);
  EXPECT_TRUE(changed->precise);
  EXPECT_EQ(changed->x, 20);
  EXPECT_EQ(changed->hspeed, 2);
  // The destroy event of the old object on the old instance, and the create
  // event of the new object (it has none) on the new one.
  EXPECT_EQ(Marks(), (std::vector<Mark>{{61, id, id}}));
  EXPECT_EQ(CountInstances(id), 1);
  // Two instances now share the id, and the deleted one comes first in the list. A lookup by id
  // must pass over it and return the live one.
  EXPECT_EQ(FindCollisionPoint(nullptr, id, false, false, 22, 32), changed);
  EXPECT_EQ(CreateInstance(kMover, 0, 0)->id, counter + 2);

  // Into an object with a create event, without events: none runs.
  Marks().clear();
  // The new instances go to the end of the list: index 2 is the mover created just above, so this
  // change lands at index 3 and the next one at 4.
  ChangeInstance(changed, kMarked, false);
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(room_->GetInstance(3)->object_index, kMarked);
  ChangeInstance(room_->GetInstance(3), kMover, true);
  EXPECT_EQ(Marks(), (std::vector<Mark>{{61, id, id}}));
  Marks().clear();
  ChangeInstance(room_->GetInstance(4), kMarked, true);
  EXPECT_EQ(Marks(), (std::vector<Mark>{{60, id, id}}));
}

TEST_F(CommandTest, ChangeIntoAMissingObjectReportsAndChangesNothing) {
  CInstance* a = Add(kMarked, 5, 5);
  const int32_t counter = LastInstanceId;
  // Both a number past the table and a negative one are reported without raising the abort flag.
  // The check comes before the destroy event, as the empty log of marks shows.
  ChangeInstance(a, 77, true);
  ChangeAtPosition(-4, true, 5, 5);
  ChangeAtPosition(-4, true, 500, 500);  // reported also where nothing stands
  EXPECT_FALSE(a->deleted);
  EXPECT_EQ(a->object_index, kMarked);
  EXPECT_EQ(room_->InstanceCount(), 1);
  EXPECT_EQ(LastInstanceId, counter);
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Asking to change into non-existing object: 77",
                            "Asking to change into non-existing object: -4",
                            "Asking to change into non-existing object: -4",
                        }));
  EXPECT_FALSE(ErrorAborted());
}

TEST_F(CommandTest, DestroyAtPositionVisitsOnlyTheInstancesPresentAtTheStart) {
  // The point (12, 8) lies in the boxes 0 to 15 and 4 to 19 of the two spawners. The new instances
  // appear at the same places, so a loop that followed the growing list would destroy them too.
  CInstance* s1 = Add(kSpawner, 0, 0);
  CInstance* away = Add(kMarked, 100, 0);
  CInstance* s2 = Add(kSpawner, 4, 4);
  CInstance* half = Add(kHalf, 0, 0);  // the point is in its box, not its mask
  DestroyAtPosition(12, 8);
  EXPECT_TRUE(s1->deleted);
  EXPECT_TRUE(s2->deleted);
  EXPECT_FALSE(away->deleted);
  EXPECT_FALSE(half->deleted);
  // Each destroy event created a marked instance at the spawner's place,
  // holding the point too; they were not destroyed.
  ASSERT_EQ(room_->InstanceCount(), 6);
  for (int32_t i : {4, 5}) {
    EXPECT_EQ(room_->GetInstance(i)->object_index, kMarked);
    EXPECT_FALSE(room_->GetInstance(i)->deleted);
  }
  // Two marks 60 and no 61: both create events ran, and no kMarked was destroyed, neither the new
  // ones nor the one at x 100.
  EXPECT_EQ(Marks(),
            (std::vector<Mark>{{60, room_->GetInstance(4)->id, room_->GetInstance(4)->id},
                               {60, room_->GetInstance(5)->id, room_->GetInstance(5)->id}}));
}

TEST_F(CommandTest, ChangeAtPositionChangesThePreciseHits) {
  CInstance* a = Add(kMover, 0, 0);
  CInstance* half = Add(kHalf, 0, 0);
  CInstance* b = Add(kParent, 10, 10);
  const int32_t id_a = a->id;
  const int32_t id_b = b->id;
  // At (12, 12) both block instances are hit, the second covering 10 to 25, while column 12 of the
  // half sprite is not solid. The replacements are appended in the order of the originals, at
  // index 3 and 4.
  ChangeAtPosition(kMarked, true, 12, 12);
  EXPECT_TRUE(a->deleted);
  EXPECT_TRUE(b->deleted);
  EXPECT_FALSE(half->deleted);
  ASSERT_EQ(room_->InstanceCount(), 5);
  EXPECT_EQ(room_->GetInstance(3)->id, id_a);
  EXPECT_EQ(room_->GetInstance(4)->id, id_b);
  // Neither changed instance is visited again.
  EXPECT_EQ(Marks(), (std::vector<Mark>{{60, id_a, id_a}, {60, id_b, id_b}}));
  EXPECT_EQ(CountInstances(kMarked), 2);
}

TEST_F(CommandTest, SetInstanceSpriteNeedsAnExistingSprite) {
  CInstance* a = Add(kMover, 0, 0);
  SetInstanceSprite(a, kHalfSprite);
  EXPECT_EQ(a->sprite_index, kHalfSprite);
  EXPECT_TRUE(a->precise);
  // The table holds two sprites, so 7 is past its end, and -1 is refused too. Each call reports
  // its number and leaves the sprite as it was.
  SetInstanceSprite(a, 7);
  SetInstanceSprite(a, -1);
  EXPECT_EQ(a->sprite_index, kHalfSprite);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Setting instance to non-existing sprite: 7",
                                                  "Setting instance to non-existing sprite: -1"}));
  EXPECT_FALSE(ErrorAborted());
}

TEST_F(CommandTest, NothingHappensWithoutARoom) {
  // The room itself still exists; only the global pointer is gone. Counts and searches answer 0 or
  // null, and DestroyAtPosition has no result to check, so it is enough that it returns.
  CurrentRoom = nullptr;
  EXPECT_EQ(CountInstances(kDesignatorAll), 0);
  EXPECT_EQ(FindNearestInstance(kDesignatorAll, 0, 0), nullptr);
  EXPECT_EQ(CreateInstance(kMover, 0, 0), nullptr);
  DestroyAtPosition(0, 0);
  CurrentRoom = room_.get();
}

}  // namespace
