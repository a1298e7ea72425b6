// One game step in order: the phases and their events, alarms, time lines,
// keyboard and mouse input between steps, solid and non-solid collisions,
// path following and animation, in games built with the game writer.
#include <gtest/gtest.h>

#include "game_loop_fixture.h"

namespace game_loop_test {
namespace {

using gamewriter::ObjectRecord;
using gamewriter::RoomRecord;

// Each test builds its objects and rooms with the fixture's writer, then Start loads and compiles
// the game and enters its first room, and Steps plays it on. Event code appends to the shared log,
// and the joined log is compared with one string, so both the order and the number of events are
// checked. Start has to succeed before stepping or looking up instances. Input set between two
// calls of Steps is seen by the next step, and a test clears the log where only later events
// matter.
class GameLoopStep : public GameLoopTest {};

TEST_F(GameLoopStep, EventsRunInTheOrderOfTheStep) {
  const int32_t box = AddBoxSprite("spr_box", 8, 8);
  gamewriter::TimeLineRecord line;
  gamewriter::ActionList moment;
  moment.actions.push_back(gamewriter::ActionRecord::Code("gl_log(\"moment\");"));
  line.moments.emplace_back(0, moment);
  game.time_lines.Add("tl", gamewriter::TimeLineRecordBytes(line));

  ObjectRecord target;
  target.sprite = box;
  // The actor's collision event needs the target's index before the target is added. The actor is
  // added first and gets 0, so the target must get 1, which the assertion below confirms.
  const int32_t b_index = 1;
  ObjectRecord actor;
  actor.sprite = box;
  actor.events = {
      CodeEvent(0, 0, "gl_log(\"create\"); alarm[0] = 1; timeline_index = 0;"),
      LogEvent(2, 0, "alarm"),
      LogEvent(3, 1, "begin"),
      LogEvent(3, 0, "step"),
      LogEvent(3, 2, "end"),
      LogEvent(4, b_index, "collision"),
      LogEvent(6, 53, "mouse"),
      LogEvent(7, 2, "gamestart"),
      LogEvent(7, 4, "roomstart"),
      LogEvent(7, 7, "animationend"),
      LogEvent(8, 0, "draw"),
      LogEvent(9, 1, "press"),
  };
  const int32_t a_index = AddObject("obj_actor", actor);
  ASSERT_EQ(AddObject("obj_target", target), b_index);
  RoomRecord room;
  // The 8 x 8 boxes cover 10 to 17 and 12 to 19 on both axes. They overlap and neither moves, so
  // the collision comes in both steps.
  room.instances = {Instance(a_index, 10, 10), Instance(b_index, 12, 12)};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  // Entering the room draws it once.
  EXPECT_EQ(Joined(), "create gamestart roomstart draw");

  log.clear();
  // The press event is registered under number 1 and still answers to key 65, so it does not
  // depend on which key went down.
  InputKeyDown(65);
  InputMouseDown(1);
  Steps(1);
  EXPECT_EQ(Joined(), "begin moment alarm press mouse step collision end draw animationend");

  // Nothing pressed, no alarm and no moment left: only the steady events.
  log.clear();
  InputKeyUp(65);
  InputMouseUp(1);
  Steps(1);
  EXPECT_EQ(Joined(), "begin step collision end draw animationend");
}

TEST_F(GameLoopStep, AlarmsAndTimeLinesCountSteps) {
  gamewriter::TimeLineRecord line;
  // The begin step raises global.n before time line and alarms run, so n is the number of the
  // current step. The time line starts at position 0, so moment s runs in step s + 1: moments 0, 2
  // and 5 at n = 1, 3 and 6.
  for (int32_t step : {0, 2, 5}) {
    gamewriter::ActionList moment;
    moment.actions.push_back(gamewriter::ActionRecord::Code("gl_log(\"m" + std::to_string(step) +
                                                            "@\" + string(global.n));"));
    line.moments.emplace_back(step, moment);
  }
  game.time_lines.Add("tl", gamewriter::TimeLineRecordBytes(line));
  ObjectRecord clock;
  clock.events = {
      CodeEvent(0, 0, "global.n = 0; alarm[0] = 3; alarm[1] = 0; timeline_index = 0;"),
      CodeEvent(3, 1, "global.n += 1;"),
      CodeEvent(2, 0, "gl_log(\"a0@\" + string(global.n) + \"=\" + string(alarm[0]));"),
      // An alarm set to 0 goes to -1 without its event.
      LogEvent(2, 1, "a1"),
  };
  RoomRecord room;
  room.instances = {Instance(AddObject("obj_clock", clock))};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  // Alarm 0 counts 3, 2, 1, 0 and fires in step 3 while it reads 0, after that step's moment. The
  // steps after it let the alarm fall to -1, which is checked below.
  Steps(7);
  EXPECT_EQ(Joined(), "m0@1 m2@3 a0@3=0 m5@6");
  ASSERT_NE(CurrentRoom, nullptr);
  EXPECT_EQ(CurrentRoom->GetInstance(0)->alarm[0], -1);
  EXPECT_EQ(CurrentRoom->GetInstance(0)->alarm[1], -1);
}

// A key held over steps: its keyboard event every step, press once, release
// in the step after it went up; the no-key event when nothing is held.
TEST_F(GameLoopStep, KeyboardEventsFollowTheKeysBetweenSteps) {
  ObjectRecord listener;
  listener.events = {
      CodeEvent(3, 1, "global.n += 1;"),
      CodeEvent(5, 0, "gl_log(\"none@\" + string(global.n));"),
      CodeEvent(5, 37, "gl_log(\"left@\" + string(global.n));"),
      CodeEvent(9, 37, "gl_log(\"press@\" + string(global.n));"),
      CodeEvent(10, 37, "gl_log(\"release@\" + string(global.n));"),
  };
  game.library_init = {"global.n = 0;"};
  RoomRecord room;
  room.instances = {Instance(AddObject("obj_listener", listener))};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  Steps(1);
  // The key goes down before step 2 and up before step 5. Steps 2 to 4 therefore log the held key,
  // with the press only in step 2, and step 5 logs the no-key event ahead of the release.
  InputKeyDown(37);
  Steps(3);
  InputKeyUp(37);
  Steps(2);
  EXPECT_EQ(Joined(), "none@1 left@2 press@2 left@3 left@4 none@5 release@5 none@6");
}

TEST_F(GameLoopStep, MouseEventsOnAndBesideAnInstance) {
  int32_t mouse_x = 0, mouse_y = 0;
  // The callback holds the two locals by reference, so assigning them below moves the pointer for
  // the next step. They are declared first and so outlive it.
  platform::ScopedServices scoped({.room_mouse = [&](int32_t& x, int32_t& y) {
    x = mouse_x;
    y = mouse_y;
  }});
  const int32_t box = AddBoxSprite("spr_box", 16, 16);
  ObjectRecord button;
  button.sprite = box;
  button.events = {LogEvent(6, 4, "left-pressed"), LogEvent(6, 53, "global-pressed"),
                   LogEvent(6, 7, "left-released")};
  RoomRecord room;
  room.instances = {Instance(AddObject("obj_button", button), 32, 32)};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  struct Case {
    int32_t x, y;
    const char* expected;
  };
  // The box at 32, 32 covers 32 to 47 on both axes: 40, 40 lies on it and 100, 100 beside it,
  // where only the global event may answer.
  for (const Case& c :
       {Case{40, 40, "left-pressed global-pressed"}, Case{100, 100, "global-pressed"}}) {
    log.clear();
    mouse_x = c.x;
    mouse_y = c.y;
    InputMouseDown(1);
    Steps(1);
    EXPECT_EQ(Joined(), c.expected) << c.x;
    // The release gets a step of its own, so the next case begins with the button up. The clear at
    // the top of the loop drops what that step logged.
    InputMouseUp(1);
    Steps(1);
  }
}

// A mover running into a wall: through it when the wall is not solid, held
// at its previous position when it is.
TEST_F(GameLoopStep, SolidWallsStopMoversAndOthersLetThemPass) {
  for (const bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    // The test framework has already called SetUp once. Each pass needs an empty game and log, or
    // the second wall would not get index 0.
    TearDown();
    SetUp();
    const int32_t box = AddBoxSprite("spr_box", 8, 8);
    ObjectRecord wall;
    wall.sprite = box;
    wall.solid = solid;
    ObjectRecord mover;
    mover.sprite = box;
    mover.events = {CodeEvent(0, 0, "hspeed = 4;"), LogEvent(4, 0, "hit")};
    // The wall is added first because the mover's collision event names object 0.
    ASSERT_EQ(AddObject("obj_wall", wall), 0);
    const int32_t mover_index = AddObject("obj_mover", mover);
    RoomRecord room;
    // The mover covers 0 to 7 and the wall 10 to 17. One move of 4 brings the mover to 4 to 11, so
    // they already overlap in step 1.
    room.instances = {Instance(mover_index, 0, 0), Instance(0, 10, 0)};
    AddRoom("room", room);
    ASSERT_TRUE(Start());
    Steps(3);
    CInstance* moving = FirstOf(mover_index);
    ASSERT_NE(moving, nullptr);
    if (solid) {
      EXPECT_EQ(moving->x, 0);
      // Three hits show that hspeed survives the contact: each step moves the mover into the wall
      // again and puts it back at 0.
      EXPECT_EQ(Joined(), "hit hit hit");
    } else {
      EXPECT_EQ(moving->x, 12);
      // Overlapping boxes from x = 4 to x = 16.
      EXPECT_EQ(Joined(), "hit hit hit");
    }
  }
}

TEST_F(GameLoopStep, PathsAreFollowedToTheirEnd) {
  gamewriter::PathRecord path;
  path.closed = false;
  path.points = {{0, 0, 100}, {40, 0, 100}};
  game.paths.Add("path", gamewriter::PathRecordBytes(path));
  ObjectRecord walker;
  walker.events = {CodeEvent(7, 8, "gl_log(\"end@\" + string(x));")};
  const int32_t index = AddObject("obj_walker", walker);
  RoomRecord room;
  room.instances = {Instance(index, 0, 0)};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  CInstance* instance = FirstOf(index);
  ASSERT_NE(instance, nullptr);
  // The path is started after Start, when the instance exists. At 10 pixels a step the 40 pixel
  // path is half done after two steps and covered after four; the fifth shows that the walker
  // stays at the end and the event is not repeated.
  instance->StartPath(0, false, 10, 1, 0, 0);
  Steps(2);
  EXPECT_DOUBLE_EQ(instance->x, 20);
  EXPECT_TRUE(log.empty());
  Steps(3);
  EXPECT_DOUBLE_EQ(instance->x, 40);
  EXPECT_EQ(Joined(), "end@40");
}

// Frames advance by image_speed; passing the last performs animation end. An
// instance without a sprite has no frames, so it ends every step.
TEST_F(GameLoopStep, AnimationEndsWhenTheFramesRunOut) {
  gamewriter::SpriteRecord sprite;
  sprite.width = sprite.height = 2;
  sprite.bbox_right = sprite.bbox_bottom = 1;
  for (int i = 0; i < 3; ++i) {
    gamewriter::Image32 frame;
    frame.width = frame.height = 2;
    frame.pixels.assign(4, 0xFFFFFFFFu);
    sprite.frames.push_back(frame);
  }
  const int32_t three = game.sprites.Add("spr_three", gamewriter::SpriteRecordBytes(sprite));
  ObjectRecord animated;
  animated.sprite = three;
  // At half a frame a step, the three frames last six steps: 0.5, 1, 1.5, 2, 2.5, then 3, which
  // wraps to 0. The event logs 0, so the index has wrapped before it runs.
  animated.events = {CodeEvent(0, 0, "image_speed = 0.5;"),
                     CodeEvent(7, 7, "gl_log(\"sprite@\" + string(image_index));")};
  ObjectRecord bare;
  bare.events = {LogEvent(7, 7, "bare")};
  RoomRecord room;
  room.instances = {Instance(AddObject("obj_animated", animated)),
                    Instance(AddObject("obj_bare", bare))};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  Steps(6);
  EXPECT_EQ(Joined(), "bare bare bare bare bare sprite@0 bare");
}

}  // namespace
}  // namespace game_loop_test
