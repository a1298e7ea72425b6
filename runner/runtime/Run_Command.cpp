// Instance and room commands on the room being played.
#include "runtime/Run_Command.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "base/Function_Random.h"
#include "base/Support_Number.h"
#include "base/Support_Scope.h"
#include "runtime/Event_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"
#include "script/Code_Error.h"

namespace {

constexpr int32_t kCreateEvent = 0;
constexpr int32_t kDestroyEvent = 1;
// Steps of one pixel a contact or outside move makes when no distance is given.
constexpr int32_t kDefaultMoveSteps = 1000;
// Directions the precise bounce tries on each side, 10 degrees apart.
constexpr int32_t kBounceProbes = 35;
// Squared distances start from here, so the nearest search finds nothing
// 100000 or more pixels away.
constexpr double kNearestStart = 1e10;
// Places a random move tries before it gives up.
constexpr int32_t kRandomPlaceTries = 100;

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

void ReportWithNumber(std::string_view message, int32_t number, bool fatal) {
  std::string text(message);
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
  text.append(digits, end);
  ReportRuntimeError(text, fatal);
}

// Moves self to (x, y) for the duration of a test and back afterwards, which
// recomputes its bounding box at the old place.
class TemporaryMove {
 public:
  TemporaryMove(CInstance* self, double x, double y) : self_(self), x_(self->x), y_(self->y) {
    self_->SetPosition(x, y);
  }
  ~TemporaryMove() { self_->SetPosition(x_, y_); }
  TemporaryMove(const TemporaryMove&) = delete;
  TemporaryMove& operator=(const TemporaryMove&) = delete;

 private:
  CInstance* self_;
  double x_;
  double y_;
};

CInstance* FirstAtPlace(CInstance* self, int32_t which, bool solid_only, double x, double y) {
  if (self == nullptr || CurrentRoom == nullptr) return nullptr;
  TemporaryMove move(self, x, y);
  return FirstSelected(which, [&](CInstance* candidate) {
    if (candidate == self) return false;
    if (solid_only && !candidate->solid) return false;
    return candidate->CollidesInstance(*self, true);
  });
}

bool PlaceFreeFor(CInstance* instance, bool all, double x, double y) {
  return all ? PlaceEmpty(instance, x, y) : PlaceFree(instance, x, y);
}

int32_t MoveSteps(double maxdist) {
  return maxdist > 0 ? number::RoundToInt32(maxdist) : kDefaultMoveSteps;
}

// Instances whose destroy event is running: a destroy event that destroys
// its own instance again would otherwise recurse without end.
std::vector<CInstance*>& DestroysRunning() {
  static std::vector<CInstance*> running;
  return running;
}

// The destroy event, unless it already runs for this instance; false then.
bool PerformDestroyEvent(CInstance* instance) {
  std::vector<CInstance*>& running = DestroysRunning();
  for (const CInstance* busy : running)
    if (busy == instance) return false;
  running.push_back(instance);
  const ScopeExit leave([&running] { running.pop_back(); });
  ExecuteInstanceEvent(instance, instance, kDestroyEvent, 0);
  return true;
}

// A pending abort after a fatal error is never replaced by a later request of
// the same step: the game ends.
bool AbortPending() { return PendingChangeCode == kChangeAbort; }

}  // namespace

// ---- Queries ----

CInstance* FindCollisionPoint(CInstance* self, int32_t which, bool precise, bool notme, double x,
                              double y) {
  return FirstSelected(which, [&](CInstance* candidate) {
    return !(notme && candidate == self) && candidate->CollidesPoint(precise, x, y);
  });
}

CInstance* FindCollisionRectangle(CInstance* self, int32_t which, bool precise, bool notme,
                                  double x1, double y1, double x2, double y2) {
  return FirstSelected(which, [&](CInstance* candidate) {
    return !(notme && candidate == self) && candidate->CollidesRectangle(precise, x1, y1, x2, y2);
  });
}

CInstance* FindCollisionEllipse(CInstance* self, int32_t which, bool precise, bool notme, double x1,
                                double y1, double x2, double y2) {
  return FirstSelected(which, [&](CInstance* candidate) {
    return !(notme && candidate == self) && candidate->CollidesEllipse(precise, x1, y1, x2, y2);
  });
}

CInstance* FindCollisionLine(CInstance* self, int32_t which, bool precise, bool notme, double x1,
                             double y1, double x2, double y2) {
  return FirstSelected(which, [&](CInstance* candidate) {
    return !(notme && candidate == self) && candidate->CollidesLine(precise, x1, y1, x2, y2);
  });
}

int32_t CountInstances(int32_t which) {
  // An id names one instance, even while a changed instance's old copy,
  // which carries the same id, waits to be freed.
  if (which >= kFirstInstanceId)
    return FirstSelected(which, [](CInstance*) { return true; }) != nullptr ? 1 : 0;
  int32_t count = 0;
  FirstSelected(which, [&](CInstance*) {
    ++count;
    return false;
  });
  return count;
}

CInstance* FindInstanceAtPosition(int32_t which, double x, double y) {
  return FirstSelected(which,
                       [&](CInstance* candidate) { return candidate->CollidesPoint(true, x, y); });
}

CInstance* FindNearestInstance(int32_t which, double x, double y) {
  if (which >= kFirstInstanceId) return nullptr;
  CInstance* best = nullptr;
  double best_distance = kNearestStart;
  FirstSelected(which, [&](CInstance* candidate) {
    const double dx = candidate->x - x;
    const double dy = candidate->y - y;
    const double distance = dx * dx + dy * dy;
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
    return false;
  });
  return best;
}

CInstance* FindFurthestInstance(int32_t which, double x, double y) {
  if (which >= kFirstInstanceId) return nullptr;
  CInstance* best = nullptr;
  double best_distance = -1;
  FirstSelected(which, [&](CInstance* candidate) {
    const double dx = candidate->x - x;
    const double dy = candidate->y - y;
    const double distance = dx * dx + dy * dy;
    if (distance > best_distance) {
      best_distance = distance;
      best = candidate;
    }
    return false;
  });
  return best;
}

CInstance* FindInstanceAtPlace(CInstance* self, int32_t which, double x, double y) {
  return FirstAtPlace(self, which, false, x, y);
}

bool PlaceEmpty(CInstance* self, double x, double y) {
  return FirstAtPlace(self, kDesignatorAll, false, x, y) == nullptr;
}

bool PlaceFree(CInstance* self, double x, double y) {
  return FirstAtPlace(self, kDesignatorAll, true, x, y) == nullptr;
}

bool PlaceMeeting(CInstance* self, int32_t which, double x, double y) {
  return FindInstanceAtPlace(self, which, x, y) != nullptr;
}

bool PositionMeeting(int32_t which, double x, double y) {
  return FindInstanceAtPosition(which, x, y) != nullptr;
}

// ---- Movement ----

void MoveSnap(CInstance* instance, double hsnap, double vsnap) {
  if (instance == nullptr) return;
  double x = instance->x;
  double y = instance->y;
  if (hsnap > 0) x = number::NearestMultiple(x, hsnap);
  if (vsnap > 0) y = number::NearestMultiple(y, vsnap);
  instance->SetPosition(x, y);
}

void MoveWrap(CInstance* instance, bool horizontal, bool vertical) {
  if (instance == nullptr || CurrentRoom == nullptr) return;
  double w = 0;
  double h = 0;
  if (const CSprite* sprite = GetSprite(instance->sprite_index)) {
    w = sprite->width * instance->image_xscale;
    h = sprite->height * instance->image_yscale;
  }
  const double room_width = CurrentRoom->room_width;
  const double room_height = CurrentRoom->room_height;
  double x = instance->x;
  double y = instance->y;
  if (horizontal) {
    if (instance->hspeed < 0 && x < 0) {
      x += room_width + w;
    } else if (instance->hspeed > 0 && x >= room_width) {
      x -= room_width + w;
    }
  }
  if (vertical) {
    if (instance->vspeed < 0 && y < 0) {
      y += room_height + h;
    } else if (instance->vspeed > 0 && y >= room_height) {
      y -= room_height + h;
    }
  }
  instance->SetPosition(x, y);
}

void MoveTowardsPoint(CInstance* instance, double x, double y, double speed) {
  if (instance == nullptr) return;
  instance->SetHSpeed(x - instance->x);
  instance->SetVSpeed(y - instance->y);
  instance->SetSpeed(speed);
}

void MoveContact(CInstance* instance, bool all, double direction, double maxdist) {
  if (instance == nullptr) return;
  if (!PlaceFreeFor(instance, all, instance->x, instance->y)) return;
  const double d = Radians(direction);
  const double dx = std::cos(d);
  const double dy = std::sin(d);
  const int32_t n = MoveSteps(maxdist);
  for (int32_t i = 0; i < n; ++i) {
    const double nx = instance->x + dx;
    const double ny = instance->y - dy;
    if (!PlaceFreeFor(instance, all, nx, ny)) break;
    instance->SetPosition(nx, ny);
  }
}

bool MoveOutside(CInstance* instance, bool all, double direction, double maxdist) {
  if (instance == nullptr) return false;
  const double d = Radians(direction);
  const double dx = std::cos(d);
  const double dy = std::sin(d);
  const int32_t n = MoveSteps(maxdist);
  bool free = PlaceFreeFor(instance, all, instance->x, instance->y);
  for (int32_t i = 0; !free && i < n; ++i) {
    instance->SetPosition(instance->x + dx, instance->y - dy);
    free = PlaceFreeFor(instance, all, instance->x, instance->y);
  }
  return free;
}

void MoveBounce(CInstance* instance, bool precise, bool all) {
  if (instance == nullptr) return;
  bool collided = false;
  if (!PlaceFreeFor(instance, all, instance->x, instance->y)) {
    instance->SetPosition(instance->xprevious, instance->yprevious);
    collided = true;
  }
  const double x = instance->x;
  const double y = instance->y;
  if (precise) {
    const double speed = instance->speed;
    auto free_towards = [&](int32_t angle) {
      const double d = Radians(angle);
      return PlaceFreeFor(instance, all, x + std::cos(d) * speed, y - std::sin(d) * speed);
    };
    const int32_t m = 10 * number::RoundToInt32(instance->direction / 10);
    int32_t a = m;
    for (int32_t i = 0; i < kBounceProbes; ++i) {
      a -= 10;
      if (free_towards(a)) break;
      collided = true;
    }
    int32_t b = m;
    for (int32_t i = 0; i < kBounceProbes; ++i) {
      b += 10;
      if (free_towards(b)) break;
      collided = true;
    }
    if (collided) instance->SetDirection(static_cast<double>(a) + b + 180 - m);
    return;
  }
  const bool h = PlaceFreeFor(instance, all, x + instance->hspeed, y);
  const bool v = PlaceFreeFor(instance, all, x, y + instance->vspeed);
  if (h && v) return;
  if (!h) instance->SetHSpeed(-instance->hspeed);
  if (!v) instance->SetVSpeed(-instance->vspeed);
}

void MoveRandom(CInstance* instance, double hsnap, double vsnap) {
  if (instance == nullptr || CurrentRoom == nullptr) return;
  int64_t xlow = 0, xhigh = CurrentRoom->room_width;
  int64_t ylow = 0, yhigh = CurrentRoom->room_height;
  const int32_t mask = instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index;
  if (SpriteExists(mask)) {
    // Keeps the whole bounding box inside the room.
    xlow = number::RoundToInt64(instance->x - instance->bbox_left);
    xhigh = number::RoundToInt64(instance->x + CurrentRoom->room_width - instance->bbox_right);
    ylow = number::RoundToInt64(instance->y - instance->bbox_top);
    yhigh = number::RoundToInt64(instance->y + CurrentRoom->room_height - instance->bbox_bottom);
  }
  const int64_t h = number::RoundToInt64(hsnap);
  const int64_t v = number::RoundToInt64(vsnap);
  auto snapped = [](int64_t value, int64_t snap) {
    if (snap <= 0) return value;
    int64_t q = value / snap;
    if (value % snap != 0 && value < 0) --q;  // floor, also below 0
    return q * snap;
  };
  for (int32_t tries = 0; tries < kRandomPlaceTries; ++tries) {
    const double nx =
        static_cast<double>(snapped(xlow + random_gen::RandomInteger(xhigh - xlow), h));
    const double ny =
        static_cast<double>(snapped(ylow + random_gen::RandomInteger(yhigh - ylow), v));
    if (PlaceFree(instance, nx, ny)) {
      instance->SetPosition(nx, ny);
      return;
    }
  }
}

// ---- Creation and destruction ----

namespace run_command {
namespace {

// Adds the instance, lets prepare set it up, then performs its create event.
template <typename Prepare>
CInstance* CreatePrepared(int32_t object, double x, double y, Prepare prepare) {
  if (!ObjectResourceExists(object)) {
    ReportWithNumber("Creating instance for non-existing object: ", object, false);
    return nullptr;
  }
  if (CurrentRoom == nullptr) return nullptr;
  CInstance* instance = CurrentRoom->AddInstance(object, x, y);
  if (instance == nullptr) return nullptr;
  prepare(instance);
  ExecuteInstanceEvent(instance, instance, kCreateEvent, 0);
  return instance;
}

}  // namespace
}  // namespace run_command

CInstance* CreateInstance(int32_t object, double x, double y) {
  return run_command::CreatePrepared(object, x, y, [](CInstance*) {});
}

CInstance* CreateMovingInstance(int32_t object, double x, double y, double speed,
                                double direction) {
  return run_command::CreatePrepared(object, x, y, [&](CInstance* instance) {
    instance->SetSpeed(speed);
    instance->SetDirection(direction);
  });
}

void DestroyInstance(CInstance* instance) {
  // An instance is destroyed once: its destroy event runs once, also when
  // that event or a later action destroys it again.
  if (instance == nullptr || instance->deleted) return;
  if (PerformDestroyEvent(instance)) instance->deleted = true;
}

void ChangeInstance(CInstance* instance, int32_t object, bool perform_events) {
  if (instance == nullptr) return;
  if (!ObjectResourceExists(object)) {
    ReportWithNumber("Asking to change into non-existing object: ", object, false);
    return;
  }
  if (CurrentRoom == nullptr) return;
  if (perform_events) PerformDestroyEvent(instance);
  CInstance* replacement = CurrentRoom->AddInstance(object, instance->x, instance->y);
  if (replacement == nullptr) return;
  replacement->Assign(*instance);
  replacement->SetObjectIndex(object);
  instance->deleted = true;
  if (perform_events) ExecuteInstanceEvent(replacement, replacement, kCreateEvent, 0);
}

void DestroyAtPosition(double x, double y) {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  ForEachLiveInstanceAtStart(RoomInstances{*room}, [&](CInstance* instance) {
    if (instance->CollidesPoint(true, x, y)) DestroyInstance(instance);
    return room == CurrentRoom;
  });
}

void ChangeAtPosition(int32_t object, bool perform_events, double x, double y) {
  if (!ObjectResourceExists(object)) {
    ReportWithNumber("Asking to change into non-existing object: ", object, false);
    return;
  }
  CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  ForEachLiveInstanceAtStart(RoomInstances{*room}, [&](CInstance* instance) {
    if (instance->CollidesPoint(true, x, y)) ChangeInstance(instance, object, perform_events);
    return room == CurrentRoom;
  });
}

void SetInstanceSprite(CInstance* instance, int32_t sprite) {
  if (instance == nullptr) return;
  if (!SpriteExists(sprite)) {
    ReportWithNumber("Setting instance to non-existing sprite: ", sprite, false);
    return;
  }
  instance->SetSpriteIndex(sprite);
}

// ---- Room and game requests ----

void GotoRoom(int32_t room, int32_t transition) {
  if (AbortPending()) return;
  PendingChangeCode = room;
  TransitionKind = transition;
  if (RoomExists(room)) return;
  ReportWithNumber("Unexisting room number: ", room, true);
  PendingChangeCode = kChangeAbort;
}

void GotoPreviousRoom(int32_t transition) {
  if (AbortPending()) return;
  if (CurrentRoomIndex == FirstRoom()) {
    ReportRuntimeError("Moving to previous room before the first room.", true);
    PendingChangeCode = kChangeAbort;
    return;
  }
  GotoRoom(PreviousRoom(CurrentRoomIndex), transition);
}

void GotoNextRoom(int32_t transition) {
  if (AbortPending()) return;
  if (CurrentRoomIndex == LastRoom()) {
    ReportRuntimeError("Moving to next room after the last room.", true);
    PendingChangeCode = kChangeAbort;
    return;
  }
  GotoRoom(NextRoom(CurrentRoomIndex), transition);
}

void RestartRoom(int32_t transition) { GotoRoom(CurrentRoomIndex, transition); }

void RequestGameEnd() {
  if (!AbortPending()) PendingChangeCode = kChangeEndGame;
}

void RequestGameRestart() {
  if (!AbortPending()) PendingChangeCode = kChangeRestart;
}

void RequestGameLoad(std::string_view name) {
  if (AbortPending()) return;
  LoadFileName.assign(name);
  PendingChangeCode = kChangeLoadGame;
}
