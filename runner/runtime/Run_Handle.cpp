// The event phases of a step: each decides which instance gets which event
// and performs it through ExecuteInstanceEvent.
//
// Events may create, destroy or deactivate instances and rebuild the event
// lists while a phase walks them. Counts are taken before a walk (instances
// created meanwhile are not visited), and every index is checked against the
// live list again before it is read, so a list that shrank is never read
// past its end.
#include "runtime/Run_Handle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/Graphics_Window.h"
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Services.h"
#include "runtime/Event_Main.h"
#include "runtime/IO_Main.h"
#include "runtime/Instance_Box_Index.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/TimeLine_Class.h"

namespace {

constexpr int32_t kAlarmEvent = 2;
constexpr int32_t kStepEvent = 3;
constexpr int32_t kKeyboardEvent = 5;
constexpr int32_t kMouseEvent = 6;
constexpr int32_t kOtherEvent = 7;
constexpr int32_t kKeyPressEvent = 9;
constexpr int32_t kKeyReleaseEvent = 10;

// Event numbers shared by the keyboard passes.
constexpr int32_t kNoKey = 0;
constexpr int32_t kAnyKey = 1;
constexpr int32_t kFirstKeyCode = 8;
constexpr int32_t kLastKeyCode = 255;

// Mouse event numbers.
constexpr int32_t kNoButton = 3;
constexpr int32_t kAnyPressed = 12;
constexpr int32_t kAnyReleased = 13;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kWheelUp = 60;
constexpr int32_t kWheelDown = 61;

// Other event numbers.
constexpr int32_t kOutsideRoom = 0;
constexpr int32_t kIntersectBoundary = 1;

// Joystick axes on the 0..65535 scale.
constexpr uint32_t kAxisLow = 20000;
constexpr uint32_t kAxisHigh = 44000;
constexpr int32_t kJoystickButtons = 8;

int32_t mouse_x = 0;
int32_t mouse_y = 0;
int32_t previous_mouse_x = 0;
int32_t previous_mouse_y = 0;

// Calls visit (instance) for every own active instance of every object in
// the event list of (type, number), in list order, skipping destroyed ones
// and those created meanwhile. The event list is re-read by index too, as
// events may rebuild it.
template <typename Visit>
void ForEventList(int32_t type, int32_t number, Visit visit) {
  const std::vector<int32_t>& objects = EventList(type, number);
  for (size_t k = 0; k < objects.size(); ++k) {
    CRoom* room = CurrentRoom;
    if (room == nullptr) return;
    ForEachLiveInstanceAtStart(OwnInstances{*room, objects[k]}, visit);
  }
}

// Performs (type, number) for every instance reached through its list.
void PerformEventList(int32_t type, int32_t number) {
  if (ChangePending()) return;
  ForEventList(type, number, [&](CInstance* instance) {
    ExecuteInstanceEvent(instance, instance, type, number);
  });
}

// A mouse event that only instances under the mouse receive.
void PerformLocalMouseEvent(int32_t number) {
  if (ChangePending()) return;
  ForEventList(kMouseEvent, number, [&](CInstance* instance) {
    if (instance->CollidesPoint(true, mouse_x, mouse_y))
      ExecuteInstanceEvent(instance, instance, kMouseEvent, number);
  });
}

void PerformGlobalMouseEvent(int32_t number) { PerformEventList(kMouseEvent, number); }

// One keyboard pass: the event of every qualifying key, then the any-key or
// the no-key event.
template <typename Qualifies>
void KeyPass(int32_t type, Qualifies qualifies) {
  bool any = false;
  for (int32_t code = kFirstKeyCode; code <= kLastKeyCode; ++code) {
    if (!qualifies(code)) continue;
    any = true;
    // The lists hold no numbers above 128, so higher codes perform nothing.
    PerformEventList(type, code);
  }
  PerformEventList(type, any ? kAnyKey : kNoKey);
}

void MoveBack(CInstance& instance) {
  instance.SetPosition(instance.xprevious, instance.yprevious);
  instance.SetPathPosition(instance.path_positionprevious);
}

void MoveOn(CInstance& instance) {
  instance.PathStep();
  instance.SetPosition(instance.x + instance.hspeed, instance.y + instance.vspeed);
}

// A colliding couple: the solid undo, both collision events, and for solid
// ones a second move that is undone again when they still collide.
void HandleCollision(CInstance& a, CInstance& b) {
  if (a.solid || b.solid) {
    MoveBack(a);
    MoveBack(b);
  }
  ExecuteInstanceEvent(&a, &b, kCollisionEvent, b.object_index);
  ExecuteInstanceEvent(&b, &a, kCollisionEvent, a.object_index);
  if (a.solid || b.solid) {
    MoveOn(a);
    MoveOn(b);
    if (a.CollidesInstance(b, true)) {
      MoveBack(a);
      MoveBack(b);
    }
  }
}

}  // namespace

void StepPhase(int32_t number) { PerformEventList(kStepEvent, number); }

void AlarmPhase() {
  for (int32_t alarm = 0; alarm < kAlarmCount; ++alarm) {
    // Only objects that have (or inherit) the alarm's event count it down.
    ForEventList(kAlarmEvent, alarm, [&](CInstance* instance) {
      const int32_t value = instance->Alarm(alarm);
      if (value < 0) return;
      instance->SetAlarm(alarm, value - 1);
      if (value - 1 == 0) ExecuteInstanceEvent(instance, instance, kAlarmEvent, alarm);
    });
  }
}

void TimeLinePhase() {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  ForEachLiveInstanceAtStart(RoomInstances{*room}, [](CInstance* instance) {
    const int32_t index = instance->timeline_index;
    const CTimeLine* line = GetTimeLine(index);
    if (line == nullptr) return;
    const int32_t first = line->FirstMomentFrom(instance->timeline_position);
    instance->timeline_position += instance->timeline_speed;
    const int32_t end = line->FirstMomentFrom(instance->timeline_position);
    // Moments may change under the moments they run: ExecuteMoment looks
    // each one up again.
    for (int32_t k = first; k < end; ++k) ExecuteMoment(instance, instance, index, k);
  });
}

void KeyboardPhase() {
  KeyPass(kKeyboardEvent, [](int32_t c) { return KeyIsDown(c) || KeyWasPressed(c); });
  KeyPass(kKeyPressEvent, [](int32_t c) { return KeyWasPressed(c); });
  KeyPass(kKeyReleaseEvent, [](int32_t c) { return KeyWasReleased(c); });
}

void JoystickPhase() {
  struct Numbers {
    int32_t left, right, up, down, first_button;
  };
  static constexpr Numbers kJoystickNumbers[2] = {{16, 17, 18, 19, 21}, {31, 32, 33, 34, 36}};
  // A joystick whose events no object has is not read: reading it would
  // change nothing, and the first read starts the system's joystick scan.
  auto listened = [](const Numbers& n) {
    for (int32_t number : {n.left, n.right, n.up, n.down})
      if (!EventList(kMouseEvent, number).empty()) return true;
    for (int32_t b = 0; b < kJoystickButtons; ++b)
      if (!EventList(kMouseEvent, n.first_button + b).empty()) return true;
    return false;
  };
  for (int32_t j = 0; j < 2; ++j) {
    const Numbers& numbers = kJoystickNumbers[j];
    platform::JoystickState state;
    if (!listened(numbers) || !platform::ReadJoystick(j + 1, state)) continue;
    if (state.x < kAxisLow) PerformGlobalMouseEvent(numbers.left);
    if (state.x > kAxisHigh) PerformGlobalMouseEvent(numbers.right);
    if (state.y < kAxisLow) PerformGlobalMouseEvent(numbers.up);
    if (state.y > kAxisHigh) PerformGlobalMouseEvent(numbers.down);
    for (int32_t b = 0; b < kJoystickButtons; ++b)
      if (state.buttons & (1u << b)) PerformGlobalMouseEvent(numbers.first_button + b);
  }
}

void MousePhase() {
  previous_mouse_x = mouse_x;
  previous_mouse_y = mouse_y;
  ReadRoomMouse(mouse_x, mouse_y);

  bool any = false;
  for (int32_t b = 1; b <= 3; ++b) {
    if (!MouseButtonIsDown(b) && !MouseButtonWasPressed(b)) continue;
    any = true;
    PerformLocalMouseEvent(b - 1);
    PerformGlobalMouseEvent(49 + b);
  }
  if (!any) PerformLocalMouseEvent(kNoButton);
  for (int32_t b = 1; b <= 3; ++b) {
    if (!MouseButtonWasPressed(b)) continue;
    PerformLocalMouseEvent(b + 3);
    PerformGlobalMouseEvent(kAnyPressed);
    PerformGlobalMouseEvent(b + 52);
  }
  for (int32_t b = 1; b <= 3; ++b) {
    if (!MouseButtonWasReleased(b)) continue;
    PerformLocalMouseEvent(b + 6);
    PerformGlobalMouseEvent(kAnyReleased);
    PerformGlobalMouseEvent(b + 55);
  }

  if (!ChangePending()) {
    ForEventList(kMouseEvent, kMouseEnter, [](CInstance* instance) {
      if (instance->CollidesPoint(true, mouse_x, mouse_y) &&
          !instance->CollidesPoint(true, previous_mouse_x, previous_mouse_y))
        ExecuteInstanceEvent(instance, instance, kMouseEvent, kMouseEnter);
    });
  }
  if (!ChangePending()) {
    ForEventList(kMouseEvent, kMouseLeave, [](CInstance* instance) {
      if (instance->CollidesPoint(true, previous_mouse_x, previous_mouse_y) &&
          !instance->CollidesPoint(true, mouse_x, mouse_y))
        ExecuteInstanceEvent(instance, instance, kMouseEvent, kMouseLeave);
    });
  }

  if (MouseWheelUp()) PerformGlobalMouseEvent(kWheelUp);
  if (MouseWheelDown()) PerformGlobalMouseEvent(kWheelDown);
}

void BoundaryPhase() {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  if (!ChangePending()) {
    ForEventList(kOtherEvent, kOutsideRoom, [](CInstance* instance) {
      const CRoom* r = CurrentRoom;
      const bool touches = instance->bbox_right >= 0 && instance->bbox_left <= r->room_width &&
                           instance->bbox_bottom >= 0 && instance->bbox_top <= r->room_height;
      if (!touches) ExecuteInstanceEvent(instance, instance, kOtherEvent, kOutsideRoom);
    });
  }
  if (!ChangePending()) {
    ForEventList(kOtherEvent, kIntersectBoundary, [](CInstance* instance) {
      const CRoom* r = CurrentRoom;
      const bool inside = instance->bbox_left >= 0 && instance->bbox_right <= r->room_width &&
                          instance->bbox_top >= 0 && instance->bbox_bottom <= r->room_height;
      if (!inside) ExecuteInstanceEvent(instance, instance, kOtherEvent, kIntersectBoundary);
    });
  }
}

namespace {

// Whether the collision phase asks the box indexes (else it scans, as the
// tests' reference does).
bool use_box_index = true;

// One index per object, kept between steps so that a step allocates nothing
// once they have grown; each is built afresh in every phase.
struct PhaseIndexes {
  std::vector<CBoxIndex> indexes;
  std::vector<uint64_t> phase_of;  // the phase in which each was last tracked
  std::vector<int32_t> meeting;    // the positions a query gives
  uint64_t phase = 0;

  CBoxIndex& For(const CRoom& room, int32_t object) {
    const size_t i = static_cast<size_t>(object);
    if (i >= indexes.size()) {
      indexes.resize(i + 1);
      phase_of.resize(i + 1, 0);
    }
    if (phase_of[i] != phase) {
      phase_of[i] = phase;
      indexes[i].Track(room, object);
    }
    return indexes[i];
  }
};

PhaseIndexes& TheIndexes() {
  static PhaseIndexes indexes;
  return indexes;
}

// Tests a against the first nb own instances of object `second` in list
// order, as a plain scan would, and handles every couple that collides. The
// index gives the instances whose boxes meet a's, in list order; whenever an
// event may have moved something or changed the lists, the index is brought
// up to date and asked again from the next instance on. A destroyed
// instance collides with nothing.
void CollideWithList(CRoom& room, CBoxIndex& index, std::vector<int32_t>& meeting, CInstance& a,
                     int32_t second, int32_t nb) {
  int32_t from = 0;
  for (bool again = true; again && !a.deleted;) {
    again = false;
    index.Refresh();
    index.Meeting(a.bbox_left, a.bbox_top, a.bbox_right, a.bbox_bottom, from, nb, meeting);
    for (const int32_t i : meeting) {
      CInstance* b = room.OwnInstance(second, i);
      if (b == nullptr || !a.CollidesInstance(*b, true)) continue;
      HandleCollision(a, *b);
      if (index.Stale()) {
        from = i + 1;
        again = true;
        break;
      }
    }
  }
}

// The same by testing every instance: the reference the index must match.
void ScanList(CRoom& room, CInstance& a, int32_t second, int32_t nb) {
  for (int32_t i = 0; i < nb && i < room.OwnInstanceCount(second); ++i) {
    CInstance* b = room.OwnInstance(second, i);
    if (b != nullptr && a.CollidesInstance(*b, true)) HandleCollision(a, *b);
  }
}

}  // namespace

void UseCollisionIndex(bool on) { use_box_index = on; }

void CollisionPhase() {
  const std::vector<RCollisionPair>& pairs = CollisionPairs();
  if (pairs.empty()) return;
  CBoxChangeWatch watch;
  PhaseIndexes& indexes = TheIndexes();
  ++indexes.phase;
  for (size_t k = 0; k < pairs.size(); ++k) {
    const RCollisionPair pair = pairs[k];
    CRoom* room = CurrentRoom;
    if (room == nullptr) return;
    if (!use_box_index || pair.second < 0) {
      ForEachLiveInstanceAtStart(OwnInstances{*room, pair.first}, [&](CInstance* a) {
        ScanList(*room, *a, pair.second, room->OwnInstanceCount(pair.second));
      });
      continue;
    }
    CBoxIndex& index = indexes.For(*room, pair.second);
    ForEachLiveInstanceAtStart(OwnInstances{*room, pair.first}, [&](CInstance* a) {
      CollideWithList(*room, index, indexes.meeting, *a, pair.second,
                      room->OwnInstanceCount(pair.second));
    });
  }
}

void ReadRoomMouse(int32_t& x, int32_t& y) {
  if (const auto& source = platform::Services().room_mouse) {
    source(x, y);
    return;
  }
  x = RoomMouseX();
  y = RoomMouseY();
}

int32_t StepMouseX() { return mouse_x; }
int32_t StepMouseY() { return mouse_y; }

void ResetMousePhase() {
  mouse_x = 0;
  mouse_y = 0;
  previous_mouse_x = 0;
  previous_mouse_y = 0;
}
