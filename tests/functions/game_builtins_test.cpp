// The game and motion built-ins in a game built with the game writer and
// played headless: motion and wrapping, place and collision questions with
// their designators, counting and finding instances, creation, copies and
// destruction, (de)activation, the planners' rows, and room and game
// requests.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../runtime/game_loop_fixture.h"
#include "base/Function_Random.h"
#include "functions/Function_Game.h"
#include "functions/Motion_Grid.h"
#include "functions/Motion_Potential.h"
#include "math_test_support.h"
#include "runtime/Path_Class.h"
#include "runtime/Run_Command.h"

namespace game_loop_test {
namespace {

using gamewriter::ObjectRecord;
using gamewriter::RoomRecord;

// Calls the game and motion built-ins by name in a small generated game and checks their results.
// Play writes sprites, objects, a path and three rooms, starts the game and keeps pointers to the
// four instances of the first room. Call and Real then look a row up in the function table, check
// its argument count and run its routine for a given self and other. The tests read the effects
// from the instances, the event log, the reported messages and global request variables, so Play
// has to come before any use of those pointers. The check of the table's order needs no game.
constexpr double kNoone = -4;

// The object indices stay -1 and the instance pointers null until Play has run. Play takes the
// ball's events as a parameter, so a test can give that one object code while the rest of the
// scene stays the same.
class GameBuiltins : public GameLoopTest {
 protected:
  // Objects: a solid wall, a ball, a parent with a child, and a ghost
  // without a sprite; all boxes of 16 x 16 at their top left.
  int32_t wall_ = -1, ball_ = -1, parent_ = -1, child_ = -1, ghost_ = -1, lonely_ = -1;

  // Room 0 holds a wall at (100, 100), a ball at (50, 50), a child at
  // (300, 300) and a parent at (400, 300); rooms 1 and 2 are empty. The
  // order is 0, 1, 2.
  void Play(std::vector<ObjectRecord::Event> ball_events = {}) {
    // One sprite serves every object that has a shape, so the geometry is easy to follow: the ball
    // at (50, 50) covers pixels 50 to 65 on both axes and the wall at (100, 100) covers 100 to
    // 115.
    const int32_t box = AddBoxSprite("spr_box", 16, 16);
    ObjectRecord wall;
    wall.sprite = box;
    // No other object is solid. The expectations for place_free, move_contact_solid and
    // move_random rest on the wall being the one obstacle of that kind.
    wall.solid = true;
    wall_ = AddObject("obj_wall", wall);
    ObjectRecord ball;
    ball.sprite = box;
    ball.events = std::move(ball_events);
    ball_ = AddObject("obj_ball", ball);
    ObjectRecord parent;
    parent.sprite = box;
    parent_ = AddObject("obj_parent", parent);
    ObjectRecord child;
    child.sprite = box;
    // The child names its parent by index, so the parent has to be added first. Questions about
    // the parent object then include the child, which the counting and activation tests rely on.
    child.parent = parent_;
    child_ = AddObject("obj_child", child);
    ghost_ = AddObject("obj_ghost", ObjectRecord{});
    // Given no instance in any room, so questions about this object show the answer for a valid
    // object with nothing to find.
    lonely_ = AddObject("obj_lonely", ObjectRecord{});
    gamewriter::PathRecord path;
    // An open path from (0, 0) to (100, 0). It is the first one added, and the tests pass it as
    // path 0.
    path.closed = false;
    path.points = {{0, 0, 100}, {100, 0, 100}};
    game.paths.Add("pth", gamewriter::PathRecordBytes(path));
    RoomRecord room;
    // This order shows in the results: instance_find counts along it, and the activation test
    // compares whole id lists with wall, ball, child, parent.
    room.instances = {Instance(wall_, 100, 100), Instance(ball_, 50, 50),
                      Instance(child_, 300, 300), Instance(parent_, 400, 300)};
    AddRoom("first", room);
    AddRoom("second", RoomRecord{});
    AddRoom("third", RoomRecord{});
    game.room_order = {0, 1, 2};
    // A failed ASSERT returns from the function it stands in, which is why Play returns void. The
    // instances looked up below exist once the first room has started.
    ASSERT_TRUE(Start());
    wall = {};
    w_ = FirstOf(wall_);
    b_ = FirstOf(ball_);
    c_ = FirstOf(child_);
    p_ = FirstOf(parent_);
    ASSERT_TRUE(w_ && b_ && c_ && p_);
  }

  // Calls a built-in by name as the interpreter does; it must take that many
  // arguments (exactly so when `exact`).
  static RValue Call(const char* name, CInstance* self, std::span<const RValue> args,
                     CInstance* other = nullptr, bool exact = false) {
    // EXPECT is used here because ASSERT needs a function returning void. A missing row therefore
    // records a failure and falls through to the null check, which returns a default value instead
    // of calling through null.
    int32_t id = -1;
    EXPECT_TRUE(FindFunction(name, id)) << name;
    const RFunction* function = GetFunction(id);
    EXPECT_NE(function, nullptr) << name;
    if (function == nullptr) return RValue();
    const int32_t argc = static_cast<int32_t>(args.size());
    // A row open to any argument count passes unless exact is set. Real sets it, so
    // Real("motion_set", b_, {90, 4}) also proves that the row is declared with two arguments.
    EXPECT_TRUE((!exact && function->argument_count == kAnyArgumentCount) ||
                function->argument_count == argc)
        << name << " takes " << function->argument_count;
    return builtin_test::CallFor(self, function->routine, args, other);
  }
  static RValue Call(const char* name, CInstance* self, std::initializer_list<RValue> args,
                     CInstance* other = nullptr) {
    // A braced list does not convert to a span by itself. Its array lives until the end of the
    // calling expression, so the span stays valid for the whole call.
    return Call(name, self, std::span<const RValue>(args.begin(), args.size()), other);
  }
  static double Real(const char* name, CInstance* self, std::initializer_list<double> args,
                     CInstance* other = nullptr) {
    // Wraps the plain numbers as reals, asks for an exact argument count and hands back the real
    // part of the result. For built-ins called for their effect, the callers ignore that value.
    std::vector<RValue> values;
    for (double arg : args) values.push_back(RValue::Real(arg));
    return Call(name, self, values, other, true).real;
  }

  // Wall, ball, child and parent of the first room in that order, filled by Play. Tests still read
  // through them after an instance has been destroyed, for example to look at its deleted flag.
  CInstance* w_ = nullptr;
  CInstance* b_ = nullptr;
  CInstance* c_ = nullptr;
  CInstance* p_ = nullptr;
};

TEST_F(GameBuiltins, TheUnitRegistersItsSeventyNineRowsInOrder) {
  const auto rows = GameFunctionRows();
  // Has to stop the test on failure, because the rows up to index 78 are read below.
  ASSERT_EQ(rows.size(), 79u);
  EXPECT_STREQ(rows[0].name, "move_random");
  EXPECT_STREQ(rows[22].name, "mp_linear_step");
  EXPECT_STREQ(rows[40].name, "mp_grid_draw");
  EXPECT_STREQ(rows[41].name, "collision_point");
  EXPECT_STREQ(rows[78].name, "sleep");
  // move_bounce and move_bounce_solid are one routine.
  EXPECT_EQ(rows[12].routine, rows[13].routine);
  // Registration has to keep the rows together: 79 rows in one block put sleep exactly 78 ids
  // after move_random, and is_real, from the next block, directly behind it.
  int32_t first = -1, last = -1;
  ASSERT_TRUE(FindFunction("move_random", first));
  ASSERT_TRUE(FindFunction("sleep", last));
  EXPECT_EQ(last - first, 78);
  int32_t maths = -1;
  ASSERT_TRUE(FindFunction("is_real", maths));
  EXPECT_EQ(maths, last + 1);
}

TEST_F(GameBuiltins, CountingFindingAndAskingForInstances) {
  Play();
  const double w = w_->id, b = b_->id, c = c_->id, p = p_->id;
  // The flag is set by hand, without events or removal, so the child is still in the room's list
  // while every question has to pass over it. That leaves wall, ball and parent, hence 3 for
  // instance_number(-3) and the parent at position 2.
  c_->deleted = true;  // destroyed in this step: gone for every question
  struct Case {
    const char* function;
    std::vector<double> args;
    double result;
  };
  // The ball asks. As designators, -3 is everything, -1 the asker and -2 the other instance.
  // Distances run between box edges: the ball ends at 65, so (70, 65) is 5 away and the wall,
  // starting at 100, is 35 away on both axes. With no candidate the distance is 1000000. A place
  // question moves the asker's box: at (90, 90) it covers 90 to 105 and overlaps the wall.
  const Case cases[] = {
      {"instance_number", {-3}, 3},
      {"instance_number", {double(parent_)}, 1},
      {"instance_number", {double(child_)}, 0},
      {"instance_number", {-1}, 1},
      {"instance_number", {-2}, 0},  // no other
      {"instance_number", {p}, 1},
      {"instance_number", {c}, 0},
      {"instance_exists", {-1}, 1},
      {"instance_exists", {-3}, 1},
      {"instance_exists", {double(child_)}, 0},
      {"instance_exists", {double(lonely_)}, 0},
      {"instance_exists", {w}, 1},
      {"instance_exists", {123456}, 0},
      {"instance_exists", {-4}, 0},
      {"instance_find", {-3, 0}, w},
      {"instance_find", {-3, 1}, b},
      {"instance_find", {-3, 2}, p},  // past the destroyed child
      {"instance_find", {-3, 3}, kNoone},
      {"instance_find", {-3, -1}, kNoone},
      {"instance_find", {double(parent_), 0}, p},
      {"instance_find", {b, 0}, b},
      {"instance_find", {b, 1}, kNoone},
      {"instance_find", {-1, 0}, kNoone},
      {"instance_nearest", {60, 60, -3}, b},
      {"instance_furthest", {60, 60, -3}, p},
      {"instance_nearest", {60, 60, b}, kNoone},  // never an id designator
      {"instance_position", {105, 105, -3}, w},
      {"instance_position", {99, 105, -3}, kNoone},
      {"instance_place", {90, 90, double(wall_)}, w},
      {"instance_place", {50, 50, -3}, kNoone},         // never self
      {"collision_point", {55, 55, -1, 0, 0}, kNoone},  // -1 is no designator here
      {"collision_point", {55, 55, double(ball_), 0, 0}, b},
      {"collision_point", {55, 55, -3, 0, 1}, kNoone},  // notme
      {"collision_rectangle", {0, 0, 120, 120, -3, 0, 1}, w},
      {"collision_circle", {108, 108, 3, double(wall_), 0, 0}, w},
      {"collision_circle", {90, 90, 3, double(wall_), 0, 0}, kNoone},
      {"collision_ellipse", {90, 90, 130, 130, -3, 0, 0}, w},
      {"collision_line", {0, 108, 640, 108, -3, 0, 0}, w},
      {"collision_line", {0, 200, 640, 200, -3, 0, 0}, kNoone},
      {"position_empty", {105, 105}, 0},
      {"position_empty", {200, 200}, 1},
      {"position_meeting", {55, 55, -1}, 1},  // -1 becomes self's id
      {"position_meeting", {305, 305, double(parent_)}, 0},
      {"place_meeting", {50, 50, -1}, 0},  // a moved instance never meets itself
      {"place_meeting", {90, 90, -3}, 1},
      {"place_meeting", {90, 90, w}, 1},
      {"place_free", {90, 90}, 0},
      {"place_free", {200, 90}, 1},
      {"place_empty", {395, 295}, 0},
      {"distance_to_point", {50, 50}, 0},
      {"distance_to_point", {70, 65}, 5},  // right of the box by 5
      {"distance_to_point", {30, 40}, std::sqrt(20 * 20 + 10 * 10)},
      {"distance_to_object", {double(wall_)}, std::sqrt(35 * 35 + 35 * 35)},
      {"distance_to_object", {double(lonely_)}, 1000000},
      {"distance_to_object", {-1}, 1000000},
      {"distance_to_object", {w}, std::sqrt(35 * 35 + 35 * 35)},
      {"distance_to_object", {c}, 1000000},  // destroyed
  };
  for (const Case& c : cases) {
    std::string args;
    for (double a : c.args) args += std::to_string(a) + " ";
    // Routines get the full array the interpreter would pass, with the entries behind the given
    // arguments left at their default.
    RValue argv[kMaxCallArguments];
    for (size_t i = 0; i < c.args.size(); ++i) argv[i] = RValue::Real(c.args[i]);
    int32_t id = -1;
    ASSERT_TRUE(FindFunction(c.function, id)) << c.function;
    const RFunction* function = GetFunction(id);
    ASSERT_EQ(function->argument_count, int32_t(c.args.size())) << c.function;
    RValue result;
    // Self is the ball and other is null, which is why the designator -2 counts no instance.
    function->routine(b_, nullptr, int(c.args.size()), argv, result);
    EXPECT_DOUBLE_EQ(result.real, c.result) << c.function << " " << args;
  }
  // The positions of the askers are as before.
  EXPECT_EQ(b_->x, 50);
  EXPECT_EQ(b_->y, 50);
}

TEST_F(GameBuiltins, MotionSnapAndWrap) {
  Play();
  // Directions run counterclockwise with y growing downwards, so 90 is up and gives a vertical
  // speed of -4. Adding 3 to the right makes a 3-4-5 triangle, hence the speed of 5 below.
  Real("motion_set", b_, {90, 4});
  EXPECT_EQ(b_->hspeed, 0);
  EXPECT_EQ(b_->vspeed, -4);
  Real("motion_add", b_, {0, 3});
  EXPECT_DOUBLE_EQ(b_->speed, 5);
  // The target is straight below the ball at (50, 50), so the direction is 270 and the vertical
  // speed is positive.
  Real("move_towards_point", b_, {50, 80, 2});
  EXPECT_DOUBLE_EQ(b_->direction, 270);
  EXPECT_DOUBLE_EQ(b_->vspeed, 2);
  // Standing still shows that move_wrap goes by the position alone and not by the direction of
  // travel.
  b_->SetSpeed(0);

  // Wrapping by the room size and a margin, whatever the motion.
  struct Wrap {
    double x, y, horizontal, vertical, margin, wx, wy;
  };
  // Leaving one side adds or subtracts the room size plus twice the margin: -11 with margin 10
  // becomes -11 + 640 + 20 = 649. Standing exactly on the edge, as at 640, does not wrap. The last
  // row shows the flags being rounded: 0.5 turns the horizontal wrap on, while 0.49 leaves the
  // vertical one off.
  const Wrap wraps[] = {
      {-1, 50, 1, 1, 0, 639, 50},        {641, 50, 1, 1, 0, 1, 50},  {640, 50, 1, 1, 0, 640, 50},
      {-11, 50, 1, 0, 10, 649, 50},      {50, -1, 0, 1, 0, 50, 479}, {-1, -1, 0, 0, 0, -1, -1},
      {-1, 481, 0.5, 0.49, 0, 639, 481},
  };
  for (const Wrap& w : wraps) {
    b_->SetPosition(w.x, w.y);
    Real("move_wrap", b_, {w.horizontal, w.vertical, w.margin});
    EXPECT_DOUBLE_EQ(b_->x, w.wx) << w.x << "," << w.y;
    EXPECT_DOUBLE_EQ(b_->y, w.wy) << w.x << "," << w.y;
  }

  struct Snapped {
    double x, y, hsnap, vsnap, snapped;
  };
  // An axis whose grid size is 0 counts as snapped, so (33, 48) passes on 0, 16 but fails on 16,
  // 0. Being off by 0.0005 is accepted and by 0.002 is not. With the tiny grids the quotient gets
  // huge, 1000 / 1e-17 = 1e20, which is beyond a 64-bit integer and must not spoil the answer.
  const Snapped snaps[] = {
      {32, 48, 16, 16, 1},
      {32.0005, 48, 16, 16, 1},
      {32.002, 48, 16, 16, 0},
      {33, 48, 16, 0, 0},
      {33, 48, 0, 16, 1},
      {33, 47, 0, 0, 1},
      // Grids far finer than the position hold it already.
      {1000, 48, 1e-17, 16, 1},
      {1000, 1000, 1e-300, 1e-17, 1},
      {1000.5, 48, 1e-300, 0, 1},
  };
  for (const Snapped& s : snaps) {
    b_->SetPosition(s.x, s.y);
    EXPECT_EQ(Real("place_snapped", b_, {s.hsnap, s.vsnap}), s.snapped)
        << s.x << "," << s.y << " on " << s.hsnap << "," << s.vsnap;
  }
  struct Snap {
    double x, y, hsnap, vsnap, sx, sy;
  };
  // Snapping goes to the nearest line: 37 / 16 is 2.3, giving 32, and 41 / 16 is 2.6, giving 48. A
  // grid size of zero or below leaves its axis alone, and so does one too fine to matter.
  const Snap moves[] = {
      {37, 41, 16, 16, 32, 48},       {37, 41, 0, -16, 37, 41},
      {1000, 41, 1e-17, 0, 1000, 41}, {1000, 1000.5, 1e-300, 1e-17, 1000, 1000.5},
      {-0.25, -3.5, 1, 1, 0, -4},
  };
  for (const Snap& m : moves) {
    b_->SetPosition(m.x, m.y);
    Real("move_snap", b_, {m.hsnap, m.vsnap});
    EXPECT_NEAR(b_->x, m.sx, 1e-9) << m.x << " on " << m.hsnap;
    EXPECT_NEAR(b_->y, m.sy, 1e-9) << m.y << " on " << m.vsnap;
    // Rounding -0.25 can yield negative zero, which compares equal to 0 and would slip through the
    // checks above. The sign bit tells the two apart.
    EXPECT_FALSE(std::signbit(b_->x) && b_->x == 0) << "-0 from " << m.x;
  }
}

TEST_F(GameBuiltins, ContactOutsideAndBounce) {
  Play();
  // Moving right from (50, 100) the ball stops touching the wall at 100.
  b_->SetPosition(50, 100);
  // The second argument, 0, sets no limit on the distance. The ball travels 34 pixels to 84, where
  // its box covers 84 to 99 and ends right before the wall at 100.
  Real("move_contact_solid", b_, {0, 0});
  EXPECT_DOUBLE_EQ(b_->x, 84);
  b_->SetPosition(95, 100);
  Real("move_contact", b_, {180});  // inside the wall: moves out instead
  EXPECT_NEAR(b_->x, 84, 1e-9);
  b_->SetPosition(95, 100);
  // Three pixels up bring the ball from 100 to 97, still overlapping the wall, so the answer is 0.
  // Getting clear would take 16, but the distance moved is kept.
  EXPECT_EQ(Real("move_outside_solid", b_, {90, 3}), 0);
  EXPECT_NEAR(b_->y, 97, 1e-9);
  b_->SetPosition(80, 100);
  // From 80 the box ends at 95, and a move of 5 brings it to 100, into the wall. The step down by
  // 1 alone would stay clear, so the bounce turns the horizontal speed and leaves the vertical
  // one.
  b_->SetHSpeed(5);
  b_->SetVSpeed(1);
  Real("move_bounce_solid", b_, {0});
  EXPECT_EQ(b_->hspeed, -5);
  EXPECT_EQ(b_->vspeed, 1);
  // The first bounce has reversed the speed, so it is set towards the wall again before the second
  // variant is tried.
  b_->SetHSpeed(5);
  Real("move_bounce_all", b_, {0});
  EXPECT_EQ(b_->hspeed, -5);
}

TEST_F(GameBuiltins, RandomPlacesKeepTheBoxInTheRoomOnTheGrid) {
  Play();
  // A fixed seed makes the fifty places the same on each run, so a failure can be repeated.
  random_gen::SeedRandom(7);
  for (int i = 0; i < 50; ++i) {
    Real("move_random", b_, {32, 8});
    EXPECT_GE(b_->bbox_left, 0);
    EXPECT_LE(b_->bbox_right, 640);
    EXPECT_GE(b_->bbox_top, 0);
    EXPECT_LE(b_->bbox_bottom, 480);
    EXPECT_EQ(std::fmod(b_->x, 32), 0) << b_->x;
    EXPECT_EQ(std::fmod(b_->y, 8), 0) << b_->y;
    EXPECT_TRUE(PlaceFree(b_, b_->x, b_->y));
  }
  // A wall over the whole room: no free place, the ball stays.
  w_->SetImageXScale(43);
  w_->SetImageYScale(33);
  w_->SetPosition(0, 0);
  b_->SetPosition(3, 5);
  Real("move_random", b_, {0, 0});
  EXPECT_EQ(b_->x, 3);
  EXPECT_EQ(b_->y, 5);
}

TEST_F(GameBuiltins, CreatingCopyingChangingAndDestroying) {
  Play({CodeEvent(0, 0, "gl_log(\"create \" + string(id));"),
        CodeEvent(1, 0, "gl_log(\"destroy \" + string(id));")});
  // Starting the room has already run the create event of the first ball. Clearing the log leaves
  // just what the calls below cause.
  log.clear();
  const double made = Real("instance_create", nullptr, {200, 210, double(ball_)});
  EXPECT_EQ(made, LastInstanceId);
  EXPECT_EQ(Joined(), "create " + std::to_string(LastInstanceId));
  EXPECT_EQ(CountOf(ball_), 2);

  // An object that does not exist: noone, so `with` on it does nothing.
  log.clear();
  EXPECT_EQ(Real("instance_create", nullptr, {0, 0, 99}), kNoone);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Creating instance for non-existing object: 99");
  // Runs the same failing creation from script. The result -4 has to select nothing in the with
  // statement, so its body must not log.
  std::unique_ptr<CCode, CCodeRelease> code(
      CCode::Create("var i; i = instance_create(0, 0, 99); with (i) gl_log(\"ran\");", false));
  ASSERT_TRUE(code->Compile());
  RValue ignored;
  ExecuteCodeReporting(b_, b_, code.get(), ignored);
  EXPECT_EQ(Joined(), "");

  // A copy: everything of self under a new id, its create event on asking.
  log.clear();
  // A user variable and a built-in one are set, since the copy has to carry both over.
  b_->variables.SetValue(UserVariableId("v"), 0, RValue::Real(9));
  b_->SetHSpeed(3);
  const double copy_id = Real("instance_copy", b_, {1});
  EXPECT_EQ(copy_id, LastInstanceId);
  EXPECT_EQ(Joined(), "create " + std::to_string(LastInstanceId));
  // The built-in returns an id, so the instance is found by walking the live ones of the room.
  const CInstance* copy = nullptr;
  ForEachLiveInstance(CurrentRoomInstances{}, [&](const CInstance* i) {
    if (i->id == copy_id) copy = i;
  });
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->x, b_->x);
  EXPECT_EQ(copy->hspeed, 3);
  EXPECT_EQ(copy->variables.Find(UserVariableId("v"), 0)->real, 9);
  log.clear();
  Real("instance_copy", b_, {0});
  EXPECT_EQ(Joined(), "");

  // Change keeps the id; destroy runs the destroy event once.
  log.clear();
  // Saved beforehand, because the changed instance takes this id over while the old ball is marked
  // as deleted.
  const int32_t id = b_->id;
  Real("instance_change", b_, {double(parent_), 1});
  EXPECT_EQ(Joined(), "destroy " + std::to_string(id));
  EXPECT_TRUE(b_->deleted);
  // The ball is already deleted, so a second destroy must add nothing: the log still holds the one
  // line from the change.
  Real("instance_destroy", b_, {});
  EXPECT_EQ(Joined(), "destroy " + std::to_string(id));
  // The parent, the child and the ball changed into a parent.
  EXPECT_EQ(Real("instance_number", nullptr, {double(parent_)}), 3);

  // At a position: every instance whose shape holds the point.
  log.clear();
  // The ball created at (200, 210) covers this point and no other instance does, so a single
  // destroy line is expected.
  Real("position_destroy", nullptr, {205, 215});
  // The id comes back as a double, and std::to_string would print decimals for it, unlike the
  // script's string().
  EXPECT_EQ(Joined(), "destroy " + std::to_string(int32_t(made)));
  Real("position_change", nullptr, {105, 105, double(ball_), 0});
  EXPECT_TRUE(w_->deleted);
  Real("instance_sprite", p_, {5});
  EXPECT_EQ(Messages().back(), "Setting instance to non-existing sprite: 5");
}

TEST_F(GameBuiltins, DeactivatingAndActivating) {
  Play();
  // Lists the active ids in the order of the room's list. Activated instances join at the end, so
  // the lists below also show the order in which they came back.
  auto active = [&] {
    std::vector<int32_t> ids;
    ForEachInstance(RoomInstances{*CurrentRoom}, [&](const CInstance* i) { ids.push_back(i->id); });
    return ids;
  };
  const int32_t w = w_->id, b = b_->id, c = c_->id, p = p_->id;

  // Outside the region 90..130 x 90..130: what touches it stays.
  Real("instance_deactivate_region", b_, {90, 90, 40, 40, 0, 0});
  EXPECT_EQ(active(), (std::vector<int32_t>{w}));
  EXPECT_EQ(CurrentRoom->DeactivatedCount(), 3);
  Real("instance_activate_all", nullptr, {});
  EXPECT_EQ(active(), (std::vector<int32_t>{w, b, c, p}));

  Real("instance_deactivate_all", b_, {1});  // not me
  EXPECT_EQ(active(), (std::vector<int32_t>{b}));
  // An object by ancestry: the parent brings its child along.
  Real("instance_activate_object", nullptr, {double(parent_)});
  EXPECT_EQ(active(), (std::vector<int32_t>{b, c, p}));
  // With the inside flag set, just what touches the region comes back. That is the wall, now
  // listed last.
  Real("instance_activate_region", nullptr, {90, 90, 40, 40, 1});
  EXPECT_EQ(active(), (std::vector<int32_t>{b, c, p, w}));
  // As a designator -1 means the caller, so the ball alone is taken out.
  Real("instance_deactivate_object", b_, {-1});
  EXPECT_EQ(active(), (std::vector<int32_t>{c, p, w}));
  Real("instance_deactivate_object", nullptr, {double(parent_)});
  EXPECT_EQ(active(), (std::vector<int32_t>{w}));
  // An instance id also works here and brings back the child without its parent.
  Real("instance_activate_object", nullptr, {double(c)});
  EXPECT_EQ(active(), (std::vector<int32_t>{w, c}));
  Real("instance_deactivate_object", nullptr, {-3});
  EXPECT_TRUE(active().empty());
  // Deactivated instances are never seen.
  EXPECT_EQ(Real("instance_number", nullptr, {-3}), 0);
  EXPECT_EQ(Real("instance_exists", nullptr, {double(b)}), 0);
  Real("instance_activate_object", nullptr, {-3});
  EXPECT_EQ(active().size(), 4u);
}

TEST_F(GameBuiltins, PlannersAndGridsThroughTheirRows) {
  Play();
  // The path variants want an existing path.
  for (const char* name : {"mp_linear_path", "mp_linear_path_object"}) {
    sink.Clear();
    EXPECT_EQ(Real(name, b_, {7, 300, 50, 4, 0}), 0) << name;
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Trying to assign to a non-existing path."}));
  }
  for (const char* name : {"mp_potential_path", "mp_potential_path_object"}) {
    sink.Clear();
    EXPECT_EQ(Real(name, b_, {7, 300, 50, 4, 2, 0}), 0) << name;
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Trying to assign to a non-existing path."}));
  }
  sink.Clear();
  // No grid exists yet at this point either; the message is about the missing path.
  EXPECT_EQ(Real("mp_grid_path", b_, {0, 7, 0, 0, 10, 10, 0}), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Trying to assign to a non-existing path."}));

  // Straight to the right is free; towards the wall it is not.
  EXPECT_EQ(Real("mp_linear_path", b_, {0, 90, 50, 4, 0}), 1);
  EXPECT_EQ(GetPathResource(0)->GetPoint(GetPathResource(0)->PointCount() - 1).x, 90);
  EXPECT_EQ(Real("mp_linear_path", b_, {0, 50, 130, 4, 0}), 1);  // clear of the wall
  EXPECT_EQ(Real("mp_linear_path_object", b_, {0, 150, 105, 4, double(wall_)}), 0);
  EXPECT_EQ(b_->x, 50);
  // Step functions do move the instance and return 1 on reaching the goal. From 50 a step of 4
  // gives 46, short of 40. The next goal, 44, is just 2 away, so the ball lands on it instead of
  // overshooting.
  EXPECT_EQ(Real("mp_linear_step", b_, {50, 40, 4, 0}), 0);
  EXPECT_EQ(b_->y, 46);
  EXPECT_EQ(Real("mp_linear_step_object", b_, {50, 44, 4, double(wall_)}), 1);
  EXPECT_EQ(b_->y, 44);
  // These settings are global and shape the potential steps below. The turn limit becomes 45
  // degrees, and turning on the spot is switched off.
  Real("mp_potential_settings", nullptr, {45, 5, 2, 0});
  EXPECT_EQ(PotentialSettings().max_rotation, 45);
  EXPECT_FALSE(PotentialSettings().on_the_spot);
  EXPECT_EQ(Real("mp_potential_step", b_, {50, 40, 4, 1}), 1);
  EXPECT_EQ(b_->y, 40);
  // Facing right already, the ball needs no turn, so the limit of 45 degrees cannot hold it back
  // and it advances the full 4 pixels to 54.
  b_->SetDirection(0);
  EXPECT_EQ(Real("mp_potential_step_object", b_, {60, 40, 4, double(wall_)}), 0);
  EXPECT_EQ(b_->x, 54);
  // Puts the wall right between the ball and the goal at (200, 100), so the first planner has to
  // go around it. For the second call balls are the obstacles, and the one ball there is the asker
  // itself.
  b_->SetPosition(50, 100);
  b_->SetDirection(0);
  EXPECT_EQ(Real("mp_potential_path", b_, {0, 200, 100, 4, 4, 0}), 1);
  EXPECT_EQ(Real("mp_potential_path_object", b_, {0, 200, 100, 4, 4, double(ball_)}), 1);

  // A grid of 20 x 15 cells of 32 over the room, the wall's cells forbidden.
  const double grid = Real("mp_grid_create", nullptr, {0, 0, 20, 15, 32, 32});
  EXPECT_EQ(grid, 0);
  // A cell width of 0 is refused with -1 instead of an id.
  EXPECT_EQ(Real("mp_grid_create", nullptr, {0, 0, 20, 15, 0, 32}), -1);
  Real("mp_grid_add_instances", b_, {grid, double(wall_), 0});
  // The wall covers 100 to 115 on both axes and cell 3 covers 96 to 127, so one cell takes it
  // whole. Row 4 starts at 128.
  EXPECT_EQ(GetGrid(0)->Cell(3, 3), CGrid::kForbidden);
  EXPECT_EQ(GetGrid(0)->Cell(3, 4), CGrid::kFree);
  EXPECT_EQ(Real("mp_grid_path", b_, {grid, 0, 80, 112, 144, 112, 1}), 1);
  for (int32_t i = 0; i < GetPathResource(0)->PointCount(); ++i) {
    const RPathPoint point = GetPathResource(0)->GetPoint(i);
    EXPECT_FALSE(point.x >= 96 && point.x < 128 && point.y >= 96 && point.y < 128) << i;
  }
  Real("mp_grid_add_cell", nullptr, {grid, 5, 5});
  EXPECT_EQ(GetGrid(0)->Cell(5, 5), CGrid::kForbidden);
  Real("mp_grid_clear_cell", nullptr, {grid, 5, 5});
  EXPECT_EQ(GetGrid(0)->Cell(5, 5), CGrid::kFree);
  // Forbids column 3 from top to bottom, which cuts the grid in two and leaves no route. Clearing
  // y from 400 down opens a gap at the bottom, and a route exists again even without diagonal
  // moves.
  Real("mp_grid_add_rectangle", nullptr, {grid, 96, 0, 127, 479});
  EXPECT_EQ(Real("mp_grid_path", b_, {grid, 0, 80, 112, 144, 112, 1}), 0);
  Real("mp_grid_clear_rectangle", nullptr, {grid, 96, 400, 127, 479});
  EXPECT_EQ(Real("mp_grid_path", b_, {grid, 0, 80, 112, 144, 112, 0}), 1);
  Real("mp_grid_clear_all", nullptr, {grid});
  EXPECT_EQ(GetGrid(0)->Cell(3, 0), CGrid::kFree);
  // The ball covers x from 50 to 65 and so lies across columns 1 and 2, which meet at 64. Its y
  // range of 100 to 115 stays within row 3.
  Real("mp_grid_add_instances", b_, {grid, -1, 0});  // the ball at (50, 100)
  EXPECT_EQ(GetGrid(0)->Cell(1, 3), CGrid::kForbidden);
  EXPECT_EQ(GetGrid(0)->Cell(2, 3), CGrid::kForbidden);
  EXPECT_EQ(GetGrid(0)->Cell(1, 4), CGrid::kFree);
  // By instance id: 400 / 32 = 12.5 and 300 / 32 = 9.4 put the parent's corner into cell (12, 9).
  Real("mp_grid_add_instances", b_, {grid, double(p_->id), 0});
  EXPECT_EQ(GetGrid(0)->Cell(12, 9), CGrid::kForbidden);
  recording->ClearLog();
  Real("mp_grid_draw", nullptr, {grid});
  EXPECT_EQ(recording->Calls("DrawPrimitiveUP").size(), 20u * 15u);
  Real("mp_grid_destroy", nullptr, {grid});
  EXPECT_EQ(GetGrid(0), nullptr);
}

TEST_F(GameBuiltins, PathsStartAndEnd) {
  Play();
  Real("path_start", b_, {0, 4, 0, 1});  // absolute: onto the path's start
  EXPECT_EQ(b_->path_index, 0);
  EXPECT_EQ(b_->x, 0);
  EXPECT_EQ(b_->path_speed, 4);
  Real("path_end", b_, {});
  EXPECT_EQ(b_->path_index, -1);
  // The first start moved the ball onto the path at x = 0. It is put back so that the relative
  // start has a position of its own to keep.
  b_->SetPosition(50, 50);
  Real("path_start", b_, {0, 4, 1, 0});  // relative: from where it is
  EXPECT_EQ(b_->x, 50);
  EXPECT_EQ(b_->path_xorigin, 50);
  EXPECT_EQ(b_->path_endaction, 1);
}

TEST_F(GameBuiltins, RoomAndGameRequests) {
  Play();
  struct Neighbour {
    const char* function;
    double room, result;
  };
  // Both ends of the order, and rooms that are not in it such as 7 and -1, answer -1.
  const Neighbour neighbours[] = {
      {"room_previous", 0, -1}, {"room_previous", 1, 0}, {"room_previous", 2, 1},
      {"room_previous", 7, -1}, {"room_next", 0, 1},     {"room_next", 2, -1},
      {"room_next", -1, -1},
  };
  for (const Neighbour& n : neighbours)
    EXPECT_EQ(Real(n.function, nullptr, {n.room}), n.result) << n.function << " " << n.room;

  // The requests just set a pending code that the game loop acts on later, so the current room
  // stays 0 throughout: next gives 1 and restart gives 0. The transition kind is set first to show
  // that a room change leaves it alone.
  TransitionKind = 3;
  Real("room_goto_next", nullptr, {});
  EXPECT_EQ(PendingChangeCode, 1);
  EXPECT_EQ(TransitionKind, 3);
  Real("room_goto", nullptr, {2});
  EXPECT_EQ(PendingChangeCode, 2);
  Real("room_restart", nullptr, {});
  EXPECT_EQ(PendingChangeCode, 0);
  Real("game_end", nullptr, {});
  EXPECT_EQ(PendingChangeCode, kChangeEndGame);
  Real("game_restart", nullptr, {});
  EXPECT_EQ(PendingChangeCode, kChangeRestart);
  Call("game_load", nullptr, {RValue::String("slot.sav")});
  EXPECT_EQ(PendingChangeCode, kChangeLoadGame);
  EXPECT_EQ(LoadFileName, "slot.sav");
  // Cleared so that the code read next can come only from the call under test.
  PendingChangeCode = kNoChange;
  Real("room_goto_previous", nullptr, {});  // before the first room: fatal
  EXPECT_EQ(PendingChangeCode, kChangeAbort);
  EXPECT_EQ(Messages().back(), "Moving to previous room before the first room.");
  PendingChangeCode = kNoChange;
  Real("sleep", nullptr, {0});
  EXPECT_EQ(PendingChangeCode, kNoChange);
}

// A ball played by its own code: it moves to the wall, stops in contact and
// bounces back, and on its way back it makes a ghost and destroys it.
TEST_F(GameBuiltins, ABallPlayedByItsOwnCode) {
  // The check looks one move ahead, since at 80 the ball is still clear but at 86 its box would
  // reach 101. After the bounce the speed is -6. At 60 the second condition is not yet met; at 54
  // it is, and setting the speed to 0 keeps it from firing again.
  ObjectRecord::Event step =
      CodeEvent(3, 0,
                "if (place_meeting(x + hspeed, y, obj_wall)) { move_contact_solid(0, 0);"
                " gl_log(\"contact \" + string(x)); move_bounce_solid(0); }"
                " if (x < 60 && hspeed < 0) { instance_create(400, 400, obj_ghost);"
                " gl_log(\"ghosts \" + string(instance_number(obj_ghost))); hspeed = 0;"
                " with (obj_ghost) instance_destroy(); }");
  // Setting y to 100 lines the ball up with the wall; from its placed y of 50 it would pass above
  // it.
  Play({CodeEvent(0, 0, "motion_set(0, 6); y = 100;"), step});
  log.clear();
  // x at the start of the steps: 50, 56, ..., 80, where the next move would
  // touch the wall at 100: contact at 84, back at 6 per step from 78 to 54.
  Steps(12);
  EXPECT_EQ(Joined(), "contact 84 ghosts 1");
  EXPECT_EQ(CountOf(ghost_), 0);
  EXPECT_EQ(FirstOf(ball_)->x, 54);
  EXPECT_EQ(FirstOf(ball_)->hspeed, 0);
}

}  // namespace
}  // namespace game_loop_test
