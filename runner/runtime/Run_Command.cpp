// Instance and room commands on the room being played.
#include "runtime/Run_Command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "base/Function_Random.h"
#include "base/Support_Number.h"
#include "base/Support_Scope.h"
#include "runtime/Event_Main.h"
#include "runtime/Instance_Box_Index.h"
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
  TemporaryMove(CInstance* self, double x, double y)
      : self_(self), move_(self->MoveForTest(x, y)) {}
  ~TemporaryMove() { self_->ReturnFromTest(move_); }
  TemporaryMove(const TemporaryMove&) = delete;
  TemporaryMove& operator=(const TemporaryMove&) = delete;

 private:
  CInstance* self_;
  CInstance::RTestMove move_;
};

}  // namespace

namespace run_command {
namespace {

int32_t Rounded(double value) { return number::RoundToInt32(value); }

// The rounded rectangle of two corners, as the shape tests take it.
TRect32 RoundedRectangle(double x1, double y1, double x2, double y2) {
  const int32_t ax = Rounded(x1), ay = Rounded(y1), bx = Rounded(x2), by = Rounded(y2);
  return TRect32{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

TRect32 PointBox(double x, double y) {
  const int32_t rx = Rounded(x), ry = Rounded(y);
  return TRect32{rx, ry, rx, ry};
}

TRect32 BoxOf(const CInstance& instance) {
  return TRect32{instance.bbox_left, instance.bbox_top, instance.bbox_right, instance.bbox_bottom};
}

// ---- Candidates of the queries ----
//
// Every query finds the first selected instance, in the order of the scan,
// that passes a shape test; and every shape test fails for an instance whose
// bounding box does not meet the box of the shape (the point, the rounded
// rectangle, the segment's box, or the moved caller's box). So the queries
// ask an index of the selected list's boxes for the instances meeting that
// box, in list order, and test only those.

// Whether the queries ask the indexes (else they scan, the reference the
// tests compare them with).
bool use_query_index = true;

// Lists shorter than this are scanned: following their box changes would
// cost more than testing them all.
constexpr int32_t kIndexedFrom = 16;

// The indexes, kept from one query to the next: the active list's, and each
// object's family list's as it is first asked for. Box changes are watched
// from the first query on.
struct QueryIndexes {
  bool watching = false;
  CBoxIndex active;
  std::vector<CBoxIndex> families;
  std::vector<int32_t> meeting;
};

QueryIndexes query_indexes;

QueryIndexes& Indexes() { return query_indexes; }

// The instances a designator selects in the current room, to be asked for
// those meeting a box. Made before the caller is moved for a place test: the
// index is brought up to date then, and the caller's moved box, which only
// it has, is never a candidate of its own test.
class Candidates {
 public:
  explicit Candidates(int32_t which) : room_(CurrentRoom), which_(which) {
    if (room_ == nullptr) return;
    if (which == kDesignatorAll || which >= kFirstInstanceId) {
      count_ = room_->InstanceCount();
    } else if (which >= 0) {
      count_ = room_->ObjectInstanceCount(which);
    }
    if (!use_query_index || count_ < kIndexedFrom) return;
    QueryIndexes& indexes = Indexes();
    if (!indexes.watching) {
      StartWatchingBoxChanges();
      indexes.watching = true;
    }
    if (which >= 0 && which < kFirstInstanceId) {
      if (size_t(which) >= indexes.families.size()) indexes.families.resize(size_t(which) + 1);
      index_ = &indexes.families[size_t(which)];
      if (index_->Room() != room_) index_->Track(*room_, CBoxIndex::List::kFamily, which);
    } else {
      index_ = &indexes.active;
      if (index_->Room() != room_) index_->Track(*room_, CBoxIndex::List::kActive, -1);
    }
    index_->Refresh();
  }

  // The first selected live instance in list order for which test holds,
  // among those whose boxes meet box (every other one failing the test), or
  // null.
  template <typename Test>
  CInstance* First(const TRect32& box, Test&& test) {
    CInstance* found = nullptr;
    Each(box, [&](CInstance* candidate) {
      if (!test(candidate)) return true;
      found = candidate;
      return false;
    });
    return found;
  }

  // Visits the selected live instances in list order, at least those whose
  // boxes meet box, until visit returns false.
  template <typename Visit>
  void Each(const TRect32& box, Visit&& visit) {
    if (room_ == nullptr || count_ == 0) return;
    if (index_ == nullptr) {
      FirstSelected(which_, [&](CInstance* candidate) { return !visit(candidate); });
      return;
    }
    std::vector<int32_t>& meeting = Indexes().meeting;
    index_->Meeting(box.left, box.top, box.right, box.bottom, 0, count_, meeting);
    const bool by_id = which_ >= kFirstInstanceId;
    for (const int32_t position : meeting) {
      CInstance* candidate = by_id || which_ == kDesignatorAll
                                 ? room_->GetInstance(position)
                                 : room_->ObjectInstance(which_, position);
      if (candidate == nullptr || candidate->deleted || (by_id && candidate->id != which_))
        continue;
      if (!visit(candidate)) return;
    }
  }

 private:
  CRoom* room_;
  int32_t which_;
  int32_t count_ = 0;
  CBoxIndex* index_ = nullptr;
};

CInstance* FirstAtPlace(CInstance* self, int32_t which, bool solid_only, double x, double y) {
  if (self == nullptr || CurrentRoom == nullptr) return nullptr;
  Candidates candidates(which);
  TemporaryMove move(self, x, y);
  return candidates.First(BoxOf(*self), [&](CInstance* candidate) {
    if (candidate == self) return false;
    if (solid_only && !candidate->solid) return false;
    return candidate->CollidesInstance(*self, true);
  });
}

}  // namespace
}  // namespace run_command

namespace {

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
  return run_command::Candidates(which).First(
      run_command::PointBox(x, y), [&](CInstance* candidate) {
        return !(notme && candidate == self) && candidate->CollidesPoint(precise, x, y);
      });
}

CInstance* FindCollisionRectangle(CInstance* self, int32_t which, bool precise, bool notme,
                                  double x1, double y1, double x2, double y2) {
  return run_command::Candidates(which).First(
      run_command::RoundedRectangle(x1, y1, x2, y2), [&](CInstance* candidate) {
        return !(notme && candidate == self) &&
               candidate->CollidesRectangle(precise, x1, y1, x2, y2);
      });
}

CInstance* FindCollisionEllipse(CInstance* self, int32_t which, bool precise, bool notme, double x1,
                                double y1, double x2, double y2) {
  return run_command::Candidates(which).First(
      run_command::RoundedRectangle(x1, y1, x2, y2), [&](CInstance* candidate) {
        return !(notme && candidate == self) && candidate->CollidesEllipse(precise, x1, y1, x2, y2);
      });
}

CInstance* FindCollisionLine(CInstance* self, int32_t which, bool precise, bool notme, double x1,
                             double y1, double x2, double y2) {
  return run_command::Candidates(which).First(
      run_command::RoundedRectangle(x1, y1, x2, y2), [&](CInstance* candidate) {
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
  return run_command::Candidates(which).First(
      run_command::PointBox(x, y),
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
  return run_command::FirstAtPlace(self, which, false, x, y);
}

bool PlaceEmpty(CInstance* self, double x, double y) {
  return run_command::FirstAtPlace(self, kDesignatorAll, false, x, y) == nullptr;
}

bool PlaceFree(CInstance* self, double x, double y) {
  return run_command::FirstAtPlace(self, kDesignatorAll, true, x, y) == nullptr;
}

bool PlaceMeeting(CInstance* self, int32_t which, double x, double y) {
  return FindInstanceAtPlace(self, which, x, y) != nullptr;
}

bool PositionMeeting(int32_t which, double x, double y) {
  return FindInstanceAtPosition(which, x, y) != nullptr;
}

void UseQueryIndex(bool on) { run_command::use_query_index = on; }

void ResetCollisionQueries() {
  run_command::QueryIndexes& indexes = run_command::Indexes();
  if (indexes.watching) StopWatchingBoxChanges();
  indexes = run_command::QueryIndexes();
  run_command::use_query_index = true;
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

namespace run_command {
namespace {

// Steps a contact move takes one at a time before it plans the rest: most
// moves meet something within them.
constexpr int32_t kStepsBeforePlan = 32;

// Steps first to last (counted from 1) of a planned stretch of a move.
struct StepRange {
  int64_t first;
  int64_t last;
};

double Ulp(double value) {
  const double magnitude = std::fabs(value);
  return std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
}

// One axis of a planned move: the position after j steps is start summed
// with step j times, and the mover's box there spans from the position plus
// offset_low to the position plus offset_high, each within slack (away from
// the ends of the integer range, where the edges stop). Gives the steps at
// which the box may meet lo..hi, as reals: a range that holds every such step.
struct MoveAxis {
  double start, step, offset_low, offset_high, slack;

  MoveAxis(double from, double to, double per_step, int32_t low, int32_t high, int64_t steps)
      : start(from), step(per_step) {
    offset_low = low - from;
    offset_high = high - from;
    // Each sum rounds by at most half a spacing of the largest position; a
    // box edge is within a pixel of its real value, and so is the offset.
    const double largest = std::max(std::fabs(from), std::fabs(to));
    const double reach = 2 * largest + 4294967296.0;
    slack = 2 + 8 * Ulp(reach) + static_cast<double>(steps) * Ulp(largest);
  }

  void Steps(int32_t lo, int32_t hi, double& first, double& last) const {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The box meets lo..hi when its high edge reaches lo and its low edge
    // does not pass hi; an edge at an end of the integer range may be one
    // that stopped there.
    const double p =
        lo == std::numeric_limits<int32_t>::min() ? -kInf : lo - start - offset_high - slack;
    const double q =
        hi == std::numeric_limits<int32_t>::max() ? kInf : hi - start - offset_low + slack;
    if (step > 0) {
      first = p / step;
      last = q / step;
    } else if (step < 0) {
      first = q / step;
      last = p / step;
    } else {
      first = p <= 0 && 0 <= q ? -kInf : kInf;
      last = kInf;
    }
    if (std::isnan(first)) first = -kInf;
    if (std::isnan(last)) last = kInf;
  }
};

// A contact move of one instance by (ux, uy) a step: each step tests the
// next place and moves there when it is free, as a plain loop of steps does;
// stretches where the instance's box meets no candidate's are taken at once,
// to the same place.
class ContactMove {
 public:
  ContactMove(CInstance* mover, bool all, double ux, double uy)
      : mover_(mover), all_(all), ux_(ux), uy_(uy) {}

  // One step; false when the move ends: the next place is not free, or it
  // is this place again, and so is every place after it.
  bool Step() {
    const double nx = mover_->x + ux_, ny = mover_->y + uy_;
    if (Same(nx, mover_->x) && Same(ny, mover_->y)) return false;
    if (!PlaceFreeFor(mover_, all_, nx, ny)) return false;
    mover_->SetPosition(nx, ny);
    return true;
  }

  // The remaining steps.
  void Rest(int64_t steps) {
    // Without the plan (the reference the tests compare it with), and where
    // the place stops changing within a step or two, step by step.
    if (!use_query_index || !std::isfinite(mover_->x) || !std::isfinite(mover_->y) ||
        !std::isfinite(ux_) || !std::isfinite(uy_)) {
      for (int64_t i = 0; i < steps; ++i)
        if (!Step()) return;
      return;
    }
    int64_t done = 0;
    for (const StepRange& range : BlockedSteps(steps)) {
      if (range.first - 1 > done) {
        Jump(range.first - 1 - done);
        done = range.first - 1;
      }
      for (; done < range.last; ++done)
        if (!Step()) return;
    }
    if (done < steps) Jump(steps - done);
  }

 private:
  static bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

  // Steps known to be free, taken at once.
  void Jump(int64_t steps) {
    mover_->SetPosition(number::RepeatedSum(mover_->x, ux_, steps),
                        number::RepeatedSum(mover_->y, uy_, steps));
  }

  // The steps among the next ones at which the mover's box may meet a
  // candidate's, sorted and merged: at any other step no candidate can
  // collide with it. The candidates do not change while the move runs,
  // since no code runs; the edges of the mover's box at each step follow
  // its position on their axis, which moves one way only.
  std::vector<StepRange> BlockedSteps(int64_t steps) const {
    std::vector<StepRange> ranges;
    const int32_t mask = mover_->mask_index >= 0 ? mover_->mask_index : mover_->sprite_index;
    // Without a mask sprite or when destroyed, it collides with nothing.
    if (!SpriteExists(mask) || mover_->deleted) return ranges;
    const double x0 = mover_->x, y0 = mover_->y;
    const double xm = number::RepeatedSum(x0, ux_, steps);
    const double ym = number::RepeatedSum(y0, uy_, steps);
    const TRect32 first = mover_->BoundingBoxAt(x0, y0), last = mover_->BoundingBoxAt(xm, ym);
    const auto at_end = [](int32_t edge) {
      return edge == std::numeric_limits<int32_t>::min() ||
             edge == std::numeric_limits<int32_t>::max();
    };
    if (!std::isfinite(mover_->image_xscale) || !std::isfinite(mover_->image_yscale) ||
        !std::isfinite(mover_->image_angle) || at_end(first.left) || at_end(first.top) ||
        at_end(first.right) || at_end(first.bottom)) {
      // The edges do not follow the position: every step is tested.
      ranges.push_back(StepRange{1, steps});
      return ranges;
    }
    // Every box along the way lies within the first and the last.
    const TRect32 swept{std::min(first.left, last.left), std::min(first.top, last.top),
                        std::max(first.right, last.right), std::max(first.bottom, last.bottom)};
    const MoveAxis across(x0, xm, ux_, first.left, first.right, steps);
    const MoveAxis down(y0, ym, uy_, first.top, first.bottom, steps);
    Candidates(kDesignatorAll).Each(swept, [&](CInstance* candidate) {
      if (candidate == mover_ || (!all_ && !candidate->solid)) return true;
      double x_first, x_last, y_first, y_last;
      across.Steps(candidate->bbox_left, candidate->bbox_right, x_first, x_last);
      down.Steps(candidate->bbox_top, candidate->bbox_bottom, y_first, y_last);
      // Two steps more on each side for the rounding of these sums.
      const double lo = std::max({std::ceil(std::max(x_first, y_first)) - 2, 1.0});
      const double hi =
          std::min({std::floor(std::min(x_last, y_last)) + 2, static_cast<double>(steps)});
      if (lo <= hi) ranges.push_back(StepRange{number::TruncToInt64(lo), number::TruncToInt64(hi)});
      return true;
    });
    std::sort(ranges.begin(), ranges.end(),
              [](const StepRange& a, const StepRange& b) { return a.first < b.first; });
    size_t kept = 0;
    for (const StepRange& range : ranges) {
      if (kept > 0 && range.first <= ranges[kept - 1].last + 1) {
        ranges[kept - 1].last = std::max(ranges[kept - 1].last, range.last);
      } else {
        ranges[kept++] = range;
      }
    }
    ranges.resize(kept);
    return ranges;
  }

  CInstance* mover_;
  bool all_;
  double ux_;
  double uy_;
};

}  // namespace
}  // namespace run_command

void MoveContact(CInstance* instance, bool all, double direction, double maxdist) {
  if (instance == nullptr) return;
  if (!PlaceFreeFor(instance, all, instance->x, instance->y)) return;
  const double d = Radians(direction);
  // Each step adds cos d to x and takes sin d from y.
  run_command::ContactMove move(instance, all, std::cos(d), -std::sin(d));
  const int32_t n = MoveSteps(maxdist);
  int32_t done = 0;
  for (; done < n && done < run_command::kStepsBeforePlan; ++done)
    if (!move.Step()) return;
  if (done < n) move.Rest(n - done);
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
