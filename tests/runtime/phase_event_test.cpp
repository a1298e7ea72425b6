// The event phases of a step: step events through the event lists, alarms,
// time lines, keyboard, mouse, joysticks, boundaries and collisions with the
// solid handling, and instance lists that change while a phase walks them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_world_fixture.h"

namespace {

using evtest::calls;
using evtest::EventWorld;

// Event types as the phases file them. Collision and time line events use kCollisionEvent and
// kTimeLineEvent, which are not defined here.
constexpr int32_t kAlarm = 2;
constexpr int32_t kStep = 3;
constexpr int32_t kKeyboard = 5;
constexpr int32_t kMouse = 6;
constexpr int32_t kOther = 7;
constexpr int32_t kKeyPress = 9;
constexpr int32_t kKeyRelease = 10;

// Tests give objects events that report to calls, run a phase, then compare what was logged:
// Trace() joins the tags in order and Selves() lists the instances.
class PhaseTest : public EventWorld {
 protected:
  // An event whose only action records tag.
  static void Tagged(int32_t object, int32_t type, int32_t number, const std::string& tag) {
    // An argument is the text of an expression, so the tag is wrapped in quotes to become a
    // string; a tag must therefore hold no single quote itself.
    Event(object, type, number)->AddAction(Function("ev_probe", {"'" + tag + "'"}));
  }
  // An event whose only action runs code.
  static void Coded(int32_t object, int32_t type, int32_t number, const std::string& code) {
    Event(object, type, number)->AddAction(Code(code));
  }
  // The instance ids the calls were made for, in order.
  static std::vector<int32_t> Selves() {
    std::vector<int32_t> ids;
    for (const auto& call : calls) ids.push_back(call.self);
    return ids;
  }
};

// --- Step events ----------------------------------------------------------------

TEST_F(PhaseTest, StepEventsGoThroughTheListOfEachObject) {
  const int32_t a = NewObject();
  const int32_t b = NewObject(a);  // inherits a's events
  const int32_t c = NewObject();   // has none
  Tagged(a, kStep, 0, "step");
  Tagged(a, kStep, 1, "begin");
  Tagged(a, kStep, 2, "end");
  CInstance* a1 = Add(a);
  CInstance* b1 = Add(b);
  Add(c);
  CInstance* a2 = Add(a);
  CInstance* gone = Add(a);
  // Marked as destroyed but still in the room's lists, as an instance is for the rest of a step;
  // the phases have to pass over it.
  gone->deleted = true;
  // Has to come after the events are added: the phases walk these lists, and an event added later
  // is not seen until they are built again.
  BuildEventLists();
  // The numbers do not follow the running order: 1 is the begin step, 0 the step and 2 the end
  // step.
  StepPhase(1);
  StepPhase(0);
  StepPhase(2);
  // Object by object in list order, each object's own instances in order.
  EXPECT_EQ(Trace(), "begin begin begin step step step end end end");
  // b1 was added before a2 and still comes after it, because the walk goes by object first and by
  // instance second.
  EXPECT_EQ(Selves(), (std::vector<int32_t>{a1->id, a2->id, b1->id, a1->id, a2->id, b1->id, a1->id,
                                            a2->id, b1->id}));
}

// --- Alarms -----------------------------------------------------------------------

struct AlarmCase {
  const char* name;
  int32_t initial;
  int32_t steps;
  const char* fired;  // the steps (from 1) in which the event ran
  int32_t final_value;
};

// A count of 3 goes 2, 1, 0 and fires on reaching 0 in the third step, then the fourth step takes
// it to -1, where it rests. Starting at 0 goes straight to -1, so nothing fires: only the step
// from 1 to 0 does.
const AlarmCase kAlarmCases[] = {
    {"one_fires_in_the_next_step", 1, 3, "1", -1},    {"zero_never_fires", 0, 3, "", -1},
    {"three_fires_in_the_third_step", 3, 4, "3", -1}, {"minus_one_stays", -1, 3, "", -1},
    {"counts_down_without_firing_yet", 5, 2, "", 3},
};

class AlarmTest : public PhaseTest, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(AlarmTest, CountsDownAndFiresAtZero) {
  const int32_t object = NewObject();
  Event(object, kAlarm, 0)->AddAction(Function("ev_alarm", {"'fire'"}));
  CInstance* instance = Add(object);
  instance->SetAlarm(0, GetParam().initial);
  BuildEventLists();
  std::string fired;
  for (int32_t step = 1; step <= GetParam().steps; ++step) {
    // Cleared before each step, so that a call found afterwards belongs to this step.
    calls.clear();
    AlarmPhase();
    if (!calls.empty()) {
      if (!fired.empty()) fired += ' ';
      fired += std::to_string(step);
      // The event reads 0.
      EXPECT_EQ(calls[0].args.back().real, 0);
    }
  }
  EXPECT_EQ(fired, GetParam().fired);
  EXPECT_EQ(instance->Alarm(0), GetParam().final_value);
}

// The case name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Alarms, AlarmTest, ::testing::ValuesIn(kAlarmCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhaseTest, OnlyObjectsWithTheAlarmEventCountItDown) {
  const int32_t parent = NewObject();
  const int32_t child = NewObject(parent);
  const int32_t plain = NewObject();
  Tagged(parent, kAlarm, 3, "alarm3");
  CInstance* kid = Add(child);
  CInstance* other = Add(plain);
  // The child has no alarm event of its own; the one of its parent is what makes this alarm count.
  // Alarm 4 and the alarm of the plain object keep their 2, since no event is there for them.
  kid->SetAlarm(3, 2);
  kid->SetAlarm(4, 2);  // no alarm-4 event anywhere
  other->SetAlarm(3, 2);
  BuildEventLists();
  AlarmPhase();
  EXPECT_EQ(kid->Alarm(3), 1);
  EXPECT_EQ(kid->Alarm(4), 2);
  EXPECT_EQ(other->Alarm(3), 2);
  // The second phase takes the child's alarm from 1 to 0, which fires it.
  AlarmPhase();
  EXPECT_EQ(Trace(), "alarm3");
  EXPECT_EQ(calls[0].self, kid->id);
}

TEST_F(PhaseTest, AlarmSetAgainInItsEventRepeats) {
  const int32_t object = NewObject();
  // The event sets its own alarm to 2 while it runs. The phase must not write its counted value
  // back afterwards, or the alarm would fire once and stop.
  Coded(object, kAlarm, 0, "ev_probe('tick'); alarm[0] = 2");
  CInstance* instance = Add(object);
  instance->SetAlarm(0, 2);
  BuildEventLists();
  std::string pattern;
  for (int step = 0; step < 6; ++step) {
    // The log is not cleared here, so a step that fired is recognised by the log having grown.
    const size_t before = calls.size();
    AlarmPhase();
    pattern += calls.size() > before ? 'x' : '.';
  }
  EXPECT_EQ(pattern, ".x.x.x");
}

// --- Time lines -------------------------------------------------------------------

struct TimeLineCase {
  const char* name;
  double speed;
  int32_t steps;
  const char* trace;  // "|" separates steps
};

// A step runs the moments from the old position up to, but not including, the new one. At speed 2
// the first step covers 0 and 1 and the second 2 and 3. At speed 0.5 the second step covers 0.5 up
// to 1, so m1 waits for the third.
const TimeLineCase kTimeLineCases[] = {
    {"speed_one", 1, 5, "m0|m1||m3|"},
    {"speed_two_runs_moments_in_order", 2, 3, "m0 m1|m3|"},
    {"speed_half", 0.5, 4, "m0||m1|"},
    {"speed_zero_runs_none", 0, 3, "||"},
    {"negative_speed_runs_none", -1, 3, "||"},
    {"one_big_step_runs_all", 10, 2, "m0 m1 m3|"},
};

class TimeLinePhaseTest : public PhaseTest, public ::testing::WithParamInterface<TimeLineCase> {};

TEST_P(TimeLinePhaseTest, RunsTheMomentsFromTheOldUpToTheNewPosition) {
  const int32_t line = NewTimeLine();
  for (int32_t step : {0, 1, 3}) {
    GetTimeLine(line)->AddMoment(step);
    // Moments are fetched by index, not by step: the moment at step 3 has index 2, so FindMoment
    // has to translate.
    CEvent* moment = GetTimeLine(line)->GetMomentEvent(GetTimeLine(line)->FindMoment(step));
    moment->AddAction(Function("ev_probe", {"'m" + std::to_string(step) + "'"}));
  }
  // The object has no events and no event lists are built: time lines run from the instance's own
  // fields.
  const int32_t object = NewObject();
  CInstance* instance = Add(object);
  instance->timeline_index = line;
  instance->timeline_speed = GetParam().speed;
  std::string trace;
  for (int32_t step = 0; step < GetParam().steps; ++step) {
    // Written before each step but the first, so an idle step shows as nothing between two bars
    // and three idle steps read as "||".
    if (step > 0) trace += '|';
    calls.clear();
    TimeLinePhase();
    trace += Trace();
  }
  EXPECT_EQ(trace, GetParam().trace);
  // The position moves even when no moment runs; at speed -1 it ends at -3, below the start of the
  // line. Each speed used is exact in binary, so plain equality holds.
  EXPECT_EQ(instance->timeline_position, GetParam().speed * GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(TimeLines, TimeLinePhaseTest, ::testing::ValuesIn(kTimeLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhaseTest, TimeLinePhaseSkipsDestroyedInstancesAndMissingLines) {
  const int32_t line = NewTimeLine();
  GetTimeLine(line)->AddMoment(0);
  GetTimeLine(line)->GetMomentEvent(0)->AddAction(Code("ev_probe('m', id)"));
  const int32_t object = NewObject();
  CInstance* live = Add(object);
  CInstance* gone = Add(object);
  CInstance* lost = Add(object);
  live->timeline_index = line;
  gone->timeline_index = line;
  gone->deleted = true;
  // An index behind the last time line.
  lost->timeline_index = line + 5;
  TimeLinePhase();
  ASSERT_EQ(Trace(), "m");
  EXPECT_EQ(calls[0].self, live->id);
  EXPECT_EQ(calls[0].context.event_type, kTimeLineEvent);
  // Skipped instances do not advance either, whether destroyed or pointing at a missing line.
  EXPECT_EQ(gone->timeline_position, 0);
  EXPECT_EQ(lost->timeline_position, 0);
}

// --- Keyboard -----------------------------------------------------------------------

class KeyboardPhaseTest : public PhaseTest {
 protected:
  // The base set-up comes first, as it makes the world in which the object is created. One
  // instance then listens for key, press and release under each number; 0 stands for no key and 1
  // for any key.
  void SetUp() override {
    PhaseTest::SetUp();
    const int32_t object = NewObject();
    for (int32_t number : {0, 1, 65, 66, 128, 200}) {
      Tagged(object, kKeyboard, number, "k" + std::to_string(number));
      Tagged(object, kKeyPress, number, "p" + std::to_string(number));
      Tagged(object, kKeyRelease, number, "r" + std::to_string(number));
    }
    Add(object);
    BuildEventLists();
  }
  // One step's keyboard phase, then the end-of-step reset.
  static std::string Step() {
    calls.clear();
    KeyboardPhase();
    // Drops the pressed and released marks but not the keys still held, so a held key gives its
    // keyboard event again in the next step without a second press.
    ResetStepInput();
    return Trace();
  }
};

TEST_F(KeyboardPhaseTest, HeldKeyGivesPressOnceKeyboardEachStepAndReleaseOnce) {
  InputKeyDown(65);
  // The groups come in the order keyboard, press, release. Within a group the key's own event is
  // followed by the any-key one, or the no-key event stands alone.
  EXPECT_EQ(Step(), "k65 k1 p65 p1 r0");
  EXPECT_EQ(Step(), "k65 k1 p0 r0");
  InputKeyUp(65);
  EXPECT_EQ(Step(), "k0 p0 r65 r1");
  EXPECT_EQ(Step(), "k0 p0 r0");
}

TEST_F(KeyboardPhaseTest, PressedAndReleasedBetweenStepsGivesAllThree) {
  // Both happen before a step has looked at the keys. The key still counts as held for that one
  // step, so a quick tap is not lost.
  InputKeyDown(66);
  InputKeyUp(66);
  EXPECT_EQ(Step(), "k66 k1 p66 p1 r66 r1");
}

TEST_F(KeyboardPhaseTest, NoKeyGivesTheNoKeyEvents) { EXPECT_EQ(Step(), "k0 p0 r0"); }

TEST_F(KeyboardPhaseTest, KeysAbove128CountAsAnyKeyButHaveNoEvents) {
  InputKeyDown(128);
  InputKeyDown(200);
  EXPECT_EQ(Step(), "k128 k1 p128 p1 r0");
  // SetUp did give the object events for 200; the list builder leaves them out, so the phase
  // cannot find them.
  EXPECT_TRUE(EventList(kKeyboard, 200).empty());
  EXPECT_TRUE(EventList(kKeyPress, 200).empty());
  InputKeyUp(128);
  // 200 is still down and so gives k1 without an event of its own. It also keeps k0 away, because
  // a key is held.
  EXPECT_EQ(Step(), "k1 p0 r128 r1");
}

TEST_F(KeyboardPhaseTest, CodesBelowEightAreNeverLookedAt) {
  // Codes 1 and 5 are held down here, and the step still reports that no key is.
  InputKeyDown(1);
  InputKeyDown(5);
  EXPECT_EQ(Step(), "k0 p0 r0");
}

// --- Mouse ----------------------------------------------------------------------------

class MousePhaseTest : public PhaseTest {
 protected:
  // One instance with a 10 x 10 sprite has an event for each number listed, so the trace shows
  // both what fires and in what order. Numbers that are left out, such as the right button's own
  // press, fire without leaving a trace.
  void SetUp() override {
    PhaseTest::SetUp();
    const int32_t object = NewObject();
    GetObjectResource(object)->sprite = SquareSprite(10);
    const std::pair<int32_t, const char*> events[] = {
        {0, "left"},       {3, "none"},   {4, "pressed"},   {7, "released"},    {10, "enter"},
        {11, "leave"},     {12, "any-p"}, {13, "any-r"},    {50, "g-left"},     {51, "g-right"},
        {53, "g-pressed"}, {56, "g-rel"}, {60, "wheel-up"}, {61, "wheel-down"}, {1, "right"}};
    for (const auto& [number, tag] : events) Tagged(object, kMouse, number, tag);
    target_ = Add(object, 100, 100);  // box 100..109
    BuildEventLists();
  }
  std::string Step(int32_t x, int32_t y) {
    // The position has to be in place before the phase runs, since the phase reads it once for the
    // step and keeps the last one to find enter and leave.
    evtest::mouse = {x, y};
    calls.clear();
    MousePhase();
    ResetStepInput();
    return Trace();
  }
  CInstance* target_ = nullptr;
};

TEST_F(MousePhaseTest, ClickOnTheInstanceGivesLocalAndGlobalEvents) {
  // No button is down, so the instance gets the no-button event, and the pointer has just come
  // over it.
  EXPECT_EQ(Step(105, 105), "none enter");
  InputMouseDown(1);
  EXPECT_EQ(Step(105, 105), "left g-left pressed any-p g-pressed");
  // The press is reported in one step only, while the held-button events repeat for as long as the
  // button is down.
  EXPECT_EQ(Step(105, 105), "left g-left");
  InputMouseUp(1);
  // 109 is the last pixel of the box, 100 + 10 - 1, so the release still happens on the instance.
  EXPECT_EQ(Step(109, 109), "none released any-r g-rel");
  EXPECT_EQ(StepMouseX(), 109);
  EXPECT_EQ(StepMouseY(), 109);
}

TEST_F(MousePhaseTest, ClickBesideTheInstanceGivesOnlyTheGlobalEvents) {
  InputMouseDown(1);
  InputMouseUp(1);
  // The any-button press and release fire although the pointer is elsewhere, so they do not depend
  // on the box. The instance's own events, "none" among them, do.
  EXPECT_EQ(Step(50, 50), "g-left any-p g-pressed any-r g-rel");
}

TEST_F(MousePhaseTest, EnterAndLeaveFollowThePositionOfThisAndTheLastStep) {
  EXPECT_EQ(Step(10, 10), "");
  EXPECT_EQ(Step(100, 109), "none enter");
  EXPECT_EQ(Step(101, 101), "none");
  // 110 is one pixel past the box. Leaving is reported once, so the next step outside gives
  // nothing.
  EXPECT_EQ(Step(110, 101), "leave");
  EXPECT_EQ(Step(120, 120), "");
}

TEST_F(MousePhaseTest, TwoButtonsAndTheWheel) {
  InputMouseDown(1);
  InputMouseDown(2);
  InputWheelUp();
  InputWheelDown();
  // Each button runs through its instance event and its global one before the next button is
  // looked at. The second any-p belongs to the right button, whose own press events have no
  // handler here.
  EXPECT_EQ(Step(105, 105),
            "left g-left right g-right pressed any-p g-pressed any-p enter wheel-up wheel-down");
}

// --- Joysticks -------------------------------------------------------------------------

TEST_F(PhaseTest, JoystickStateGivesGlobalMouseEvents) {
  const int32_t object = NewObject();
  const std::pair<int32_t, const char*> events[] = {
      {16, "j1-left"}, {17, "j1-right"}, {18, "j1-up"},   {19, "j1-down"}, {21, "j1-b1"},
      {23, "j1-b3"},   {28, "j1-b8"},    {31, "j2-left"}, {36, "j2-b1"}};
  for (const auto& [number, tag] : events) Tagged(object, kMouse, number, tag);
  Add(object, -500, -500);  // far from anything: joystick events are global
  BuildEventLists();
  platform::JoystickSource source;
  source.read = [](int32_t number, platform::JoystickState& state) {
    // A false return means that the joystick is absent: its events must not fire, though the
    // object has handlers for joystick 2.
    if (number != 1) return false;  // joystick 2 is not there
    state.x = 0;
    state.y = 65535;
    state.buttons = 0x1u | 0x4u | 0x80u | 0x100u;  // 1, 3, 8 and 9 (not an event)
    return true;
  };
  platform::ScopedServices scoped({.joysticks = &source});
  JoystickPhase();
  EXPECT_EQ(Trace(), "j1-left j1-down j1-b1 j1-b3 j1-b8");
  calls.clear();
  // The services hold a pointer to source, so replacing its function takes effect without
  // installing them again.
  source.read = [](int32_t, platform::JoystickState& state) {
    state.x = 20000;  // the thresholds themselves are neutral
    state.y = 44000;
    return true;
  };
  JoystickPhase();
  EXPECT_EQ(Trace(), "");
}

TEST_F(PhaseTest, OnlyJoysticksWhoseEventsAnObjectHasAreRead) {
  std::vector<int32_t> reads;
  platform::JoystickSource source;
  // Logs each number asked for, which shows both which joysticks are read and how often.
  source.read = [&reads](int32_t number, platform::JoystickState&) {
    reads.push_back(number);
    return true;
  };
  platform::ScopedServices scoped({.joysticks = &source});
  const int32_t object = NewObject();
  Tagged(object, kMouse, 4, "left-pressed");  // a mouse event, no joystick's
  Add(object, 0, 0);
  BuildEventLists();
  JoystickPhase();
  EXPECT_EQ(reads, std::vector<int32_t>{});
  // A button of the second joystick, the last of its events.
  Tagged(object, kMouse, 43, "j2-b8");
  // Numbers 36 to 43 are the eight buttons of joystick 2. The new event counts only once the lists
  // are built again.
  BuildEventLists();
  JoystickPhase();
  EXPECT_EQ(reads, std::vector<int32_t>{2});
  Tagged(object, kMouse, 16, "j1-left");
  BuildEventLists();
  reads.clear();
  JoystickPhase();
  // Joystick 1 is now needed as well; each is read once in a phase, in ascending order.
  EXPECT_EQ(reads, (std::vector<int32_t>{1, 2}));
}

// --- Boundaries --------------------------------------------------------------------------

struct BoundaryCase {
  const char* name;
  double x, y;  // a 10 x 10 box from (x, y) in a 100 x 80 room
  bool outside, intersect;
};

// The box covers x to x + 9 and a limit counts as inside. At x = -9 the right edge is 0, so the
// box is not yet outside; at -10 it is -1 and is. At x = 91 the right edge is exactly 100, so it
// does not even intersect.
const BoundaryCase kBoundaryCases[] = {
    {"inside", 50, 40, false, false},
    {"inside_touching_the_far_edges", 91, 71, false, false},
    {"right_edge_exactly_on_zero", -9, 40, false, true},
    {"left_edge_exactly_on_the_width", 100, 40, false, true},
    {"bottom_edge_exactly_on_zero", 50, -9, false, true},
    {"top_edge_exactly_on_the_height", 50, 80, false, true},
    {"just_outside_left", -10, 40, true, true},
    {"just_outside_right", 101, 40, true, true},
    {"just_outside_below", 50, 81, true, true},
    {"straddling_the_edge", 95, 40, false, true},
};

class BoundaryPhaseTest : public PhaseTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(BoundaryPhaseTest, OutsideAndIntersectFollowTheBox) {
  room_.room_width = 100;
  room_.room_height = 80;
  const int32_t object = NewObject();
  GetObjectResource(object)->sprite = SquareSprite(10);
  Tagged(object, kOther, 0, "outside");
  Tagged(object, kOther, 1, "boundary");
  Add(object, GetParam().x, GetParam().y);
  BuildEventLists();
  BoundaryPhase();
  std::string expected;
  if (GetParam().outside) expected = "outside";
  // A box fully outside also intersects the boundary, so both events come, the outside one first.
  if (GetParam().intersect) expected += expected.empty() ? "boundary" : " boundary";
  EXPECT_EQ(Trace(), expected);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, BoundaryPhaseTest, ::testing::ValuesIn(kBoundaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Collisions -----------------------------------------------------------------------------

class CollisionPhaseTest : public PhaseTest {
 protected:
  // Two objects share one sprite and have no events yet; each test adds the events, the solid flag
  // and the instances it needs.
  void SetUp() override {
    PhaseTest::SetUp();
    sprite_ = SquareSprite(10);
    mover_object_ = NewObject();
    wall_object_ = NewObject();
    GetObjectResource(mover_object_)->sprite = sprite_;
    GetObjectResource(wall_object_)->sprite = sprite_;
  }
  // The parts of a step around the collision phase: previous positions,
  // then motion by the speeds.
  void Move() {
    // All previous positions are stored before anything moves, because the solid handling puts
    // instances back to them.
    ForEachInstance(RoomInstances{room_}, [](CInstance* instance) {
      instance->xprevious = instance->x;
      instance->yprevious = instance->y;
      instance->SetPathPositionPrevious(instance->path_position);
    });
    ForEachInstance(RoomInstances{room_}, [](CInstance* instance) {
      instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
    });
  }
  int32_t sprite_ = -1;
  int32_t mover_object_ = -1;
  int32_t wall_object_ = -1;
};

struct SolidCase {
  const char* name;
  bool wall_solid;
  const char* event_code;
  double final_x;
  double final_hspeed;
};

const SolidCase kSolidCases[] = {
    // Back to the previous position, moved again into the wall, back again.
    {"solid_wall_stops_the_mover", true, "ev_probe('hit')", 85, 10},
    // The event stops it: the second move leaves it where it was.
    {"event_that_stops_it", true, "ev_probe('hit'); ev_hstop()", 85, 0},
    // Nothing solid: it stays in the wall.
    {"not_solid_lets_it_through", false, "ev_probe('hit')", 95, 10},
};

class SolidTest : public CollisionPhaseTest, public ::testing::WithParamInterface<SolidCase> {};

TEST_P(SolidTest, MoverAgainstAWall) {
  GetObjectResource(wall_object_)->solid = GetParam().wall_solid;
  // The number of a collision event is the index of the other object.
  Coded(mover_object_, kCollisionEvent, wall_object_, GetParam().event_code);
  CInstance* mover = Add(mover_object_, 85, 0);
  CInstance* wall = Add(wall_object_, 100, 0);
  mover->SetHSpeed(10);
  BuildEventLists();
  Move();
  // Checks the set-up: without the overlap the phase would have nothing to find.
  ASSERT_EQ(mover->x, 95);
  CollisionPhase();
  // The event runs once for the couple, even when the second move takes the mover into the wall
  // again.
  EXPECT_EQ(Trace(), "hit");
  EXPECT_EQ(calls[0].self, mover->id);
  EXPECT_EQ(calls[0].other, wall->id);
  EXPECT_EQ(mover->x, GetParam().final_x);
  EXPECT_EQ(mover->hspeed, GetParam().final_hspeed);
  EXPECT_EQ(wall->x, 100);
}

INSTANTIATE_TEST_SUITE_P(Solids, SolidTest, ::testing::ValuesIn(kSolidCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollisionPhaseTest, SolidCollisionPutsThePathPositionBack) {
  GetObjectResource(wall_object_)->solid = true;
  Tagged(mover_object_, kCollisionEvent, wall_object_, "hit");
  CInstance* mover = Add(mover_object_, 95, 0);
  CInstance* wall = Add(wall_object_, 100, 0);
  // Move() is not used here, so the previous positions are set by hand; this one lets the wall
  // stay at 100 even if it is put back.
  wall->xprevious = 100;
  mover->SetPathPositionPrevious(0.25);
  mover->SetPathPosition(0.5);
  mover->xprevious = 80;
  BuildEventLists();
  CollisionPhase();
  EXPECT_EQ(Trace(), "hit");
  // The path position has to go back together with x, or the instance would carry on along its
  // path as if it had not been stopped.
  EXPECT_EQ(mover->path_position, 0.25);
  EXPECT_EQ(mover->x, 80);
  EXPECT_EQ(wall->x, 100);
}

TEST_F(CollisionPhaseTest, BothWaysTwiceWhenBothObjectsHaveTheEvent) {
  Tagged(mover_object_, kCollisionEvent, wall_object_, "m");
  Tagged(wall_object_, kCollisionEvent, mover_object_, "w");
  Add(mover_object_, 95, 0);
  Add(wall_object_, 100, 0);
  Add(wall_object_, 300, 0);  // touches nothing
  BuildEventLists();
  // The couple is listed from both sides, as mover with wall and as wall with mover. Each entry
  // runs the events of both, its own side first, which gives "m w" and then "w m".
  ASSERT_EQ(CollisionPairs().size(), 2u);
  CollisionPhase();
  EXPECT_EQ(Trace(), "m w w m");
}

TEST_F(CollisionPhaseTest, EventWithAParentObjectReachesTheChildsInstances) {
  const int32_t brick = NewObject(wall_object_);
  // Set on the child itself, so that its instance has a box to collide with.
  GetObjectResource(brick)->sprite = sprite_;
  Tagged(mover_object_, kCollisionEvent, wall_object_, "hit");
  CInstance* mover = Add(mover_object_, 95, 0);
  CInstance* b = Add(brick, 100, 0);
  BuildEventLists();
  CollisionPhase();
  ASSERT_EQ(Trace(), "hit");
  EXPECT_EQ(calls[0].self, mover->id);
  EXPECT_EQ(calls[0].other, b->id);
  // The event is filed under the wall object, but while it runs its number is the object really
  // met, the brick.
  EXPECT_EQ(calls[0].context.event_number, brick);
}

TEST_F(CollisionPhaseTest, DestroyedInstancesDoNotCollide) {
  // The first coin's event destroys it; the second pair then skips it.
  const int32_t coin = NewObject();
  GetObjectResource(coin)->sprite = sprite_;
  Coded(mover_object_, kCollisionEvent, coin,
        "ev_probe('coin', other.id); with (other) ev_destroy()");
  // Only one mover exists, so this event would run only if an instance were paired with itself; it
  // must never show in the trace.
  Coded(mover_object_, kCollisionEvent, mover_object_, "ev_probe('self-pair')");
  CInstance* mover = Add(mover_object_, 95, 0);
  CInstance* first = Add(coin, 100, 0);
  CInstance* gone = Add(coin, 98, 0);
  gone->deleted = true;
  BuildEventLists();
  CollisionPhase();
  // A second phase shows that the destroyed coin stays out of later collisions too, although it
  // still overlaps.
  CollisionPhase();
  ASSERT_EQ(Trace(), "coin");
  // args[0] is the tag, so args[1] is the id that the event read from other.
  EXPECT_EQ(calls[0].args[1].real, first->id);
  EXPECT_TRUE(first->deleted);
  (void)mover;
}

// Every couple is tested with the boxes as they are when its turn comes: an
// event that moves instances changes what the later tests of the same phase
// find, in list order.
TEST_F(CollisionPhaseTest, EventsThatMoveInstancesChangeWhatLaterTestsFind) {
  CInstance* mover = Add(mover_object_, 95, 0);
  CInstance* first = Add(wall_object_, 100, 0);
  CInstance* away = Add(wall_object_, 300, 0);
  CInstance* leaving = Add(wall_object_, 102, 0);
  // Seventy walls that touch nothing stand between the near ones and the last, so the change has
  // to be noticed far down the list as well.
  std::vector<CInstance*> far(70);
  for (CInstance*& wall : far) wall = Add(wall_object_, 1000, 0);
  CInstance* last = Add(wall_object_, 2000, 0);
  // The first hit moves away from 300 to 100, into the mover's box 95..104, sends leaving from 102
  // to 500 and brings last from 2000 to 96. The later hits must therefore be away and last, and
  // never leaving.
  Coded(mover_object_, kCollisionEvent, wall_object_,
        "ev_probe('hit'); if (other.id == " + std::to_string(first->id) + ") { with (" +
            std::to_string(away->id) + ") x = 100; with (" + std::to_string(leaving->id) +
            ") x = 500; with (" + std::to_string(last->id) + ") x = 96 }");
  BuildEventLists();
  CollisionPhase();
  ASSERT_EQ(Trace(), "hit hit hit");
  EXPECT_EQ(calls[0].other, first->id);
  EXPECT_EQ(calls[1].other, away->id);
  EXPECT_EQ(calls[2].other, last->id);
  (void)mover;
}

// --- Lists that change during a phase ------------------------------------------------------

TEST_F(PhaseTest, InstancesCreatedDuringAPhaseAreNotVisited) {
  const int32_t object = NewObject();
  // Each visited instance adds another of the same object. Were the new ones visited too, each
  // would add one more and the phase would not end.
  Coded(object, kStep, 0, "ev_probe(id); ev_spawn(object_index)");
  CInstance* a = Add(object);
  CInstance* b = Add(object);
  BuildEventLists();
  StepPhase(0);
  EXPECT_EQ(Selves(), (std::vector<int32_t>{a->id, b->id}));
  // Two at the start and one spawned by each: the new instances are in the room, they just were
  // not visited.
  EXPECT_EQ(room_.OwnInstanceCount(object), 4);
}

TEST_F(PhaseTest, InstanceDestroyedDuringAPhaseIsSkipped) {
  const int32_t object = NewObject();
  Coded(object, kStep, 0, "ev_probe(id); with (instance_to_destroy) ev_destroy()");
  CInstance* a = Add(object);
  CInstance* b = Add(object);
  CInstance* c = Add(object);
  // The first one destroys the second.
  a->variables.SetValue(UserVariableId("instance_to_destroy"), 0, RValue::Real(b->id));
  // The code reads the variable in each instance, so it has to be set here as well; -4 matches no
  // instance and the with block does nothing.
  b->variables.SetValue(UserVariableId("instance_to_destroy"), 0, RValue::Real(-4));
  c->variables.SetValue(UserVariableId("instance_to_destroy"), 0, RValue::Real(-4));
  BuildEventLists();
  StepPhase(0);
  EXPECT_EQ(Selves(), (std::vector<int32_t>{a->id, c->id}));
}

TEST_F(PhaseTest, DeactivationDuringAPhaseNeverReadsPastTheShortenedList) {
  const int32_t object = NewObject();
  const int32_t watcher = NewObject();
  // The first instance takes all three of its object out of the list that is being walked. The
  // phase has to stop with this object and still go on to the watcher.
  Coded(object, kStep, 0, "ev_probe(id); ev_deactivate(object_index)");
  Coded(watcher, kStep, 0, "ev_probe(id)");
  CInstance* first = Add(object);
  Add(object);
  Add(object);
  CInstance* w = Add(watcher);
  BuildEventLists();
  StepPhase(0);
  EXPECT_EQ(Selves(), (std::vector<int32_t>{first->id, w->id}));
  EXPECT_EQ(room_.OwnInstanceCount(object), 0);
}

TEST_F(PhaseTest, DeactivationDuringCollisionsNeverReadsPastTheShortenedList) {
  const int32_t sprite = SquareSprite(10);
  const int32_t a = NewObject();
  const int32_t b = NewObject();
  GetObjectResource(a)->sprite = sprite;
  GetObjectResource(b)->sprite = sprite;
  // The first collision removes every instance of b while both lists are being walked. All four
  // boxes overlap, so more couples would be due if the old lists were still used.
  Coded(a, kCollisionEvent, b, "ev_probe(id); ev_deactivate(" + std::to_string(b) + ")");
  Coded(b, kCollisionEvent, a, "ev_probe(id)");
  CInstance* a1 = Add(a, 0, 0);
  Add(a, 2, 0);
  Add(b, 5, 0);
  Add(b, 6, 0);
  BuildEventLists();
  CollisionPhase();
  // a1 meets the first b, whose list is emptied by the event: b's own event
  // still runs for that couple (it was found), then nothing else collides.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].self, a1->id);
  EXPECT_EQ(room_.OwnInstanceCount(b), 0);
}

TEST_F(PhaseTest, EventListsRebuiltDuringAPhaseAreReadByIndex) {
  const int32_t first = NewObject();
  const int32_t second = NewObject();
  // The first action gives the second object a step event (type 3, number 0) and the next one
  // rebuilds the lists, all while the phase is walking the list for that very event.
  Event(first, kStep, 0)
      ->AddAction(Function("ev_add_probe", {std::to_string(second), "3", "0", "'added'"}));
  Event(first, kStep, 0)->AddAction(Code("ev_rebuild()"));
  Add(first);
  Add(second);
  BuildEventLists();
  StepPhase(0);
  // The list grew from one object to two during the walk, so the second object is reached in the
  // same phase. A reference kept from before the rebuild could miss it or point to freed memory.
  EXPECT_EQ(Trace(), "added");
  EXPECT_EQ(EventList(kStep, 0).size(), 2u);
}

TEST_F(PhaseTest, PendingChangeStopsAPhase) {
  const int32_t object = NewObject();
  // The event of the first instance asks for a change, so the second instance, though of the same
  // object, must not get its event any more.
  Coded(object, kStep, 0, "ev_probe(id); ev_pend(2)");
  CInstance* a = Add(object);
  Add(object);
  BuildEventLists();
  StepPhase(0);
  EXPECT_EQ(Selves(), std::vector<int32_t>{a->id});
  EXPECT_EQ(PendingChangeCode, 2);
}

TEST_F(PhaseTest, PhasesWithoutARoomDoNothing) {
  const int32_t object = NewObject();
  Tagged(object, kStep, 0, "step");
  Add(object);
  BuildEventLists();
  // Cleared only after the instance and the lists are ready, so the missing room is the one reason
  // for the phases to stay silent.
  CurrentRoom = nullptr;
  StepPhase(0);
  AlarmPhase();
  TimeLinePhase();
  KeyboardPhase();
  MousePhase();
  BoundaryPhase();
  CollisionPhase();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
