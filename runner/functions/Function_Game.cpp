// Game and motion built-ins: adapters over the instance and room commands,
// the room lists and the planners, with the few rules of their own (random
// places, snapping, wrapping with a margin, box distances, instance counts
// and (de)activation).
#include "functions/Function_Game.h"

#include <cmath>

#include "base/Support_Number.h"
#include "functions/Motion_Grid.h"
#include "functions/Motion_Potential.h"
#include "runtime/Event_Main.h"
#include "runtime/IO_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "script/Code_Error.h"

namespace {

// These designators share one argument with object indexes, instance ids and kDesignatorAll, so a
// routine must test for them before it treats the number as an object or an id. kNoone serves here
// as a result, not as a selection.
constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr int32_t kNoone = -4;
constexpr int32_t kCreateEvent = 0;
// Box distances start from here: the distance to no instance at all.
constexpr double kFarAway = 1000000;
// How near a position must lie to the grid to count as snapped.
constexpr double kSnapTolerance = 0.001;

constexpr const char* kNoSuchPath = "Trying to assign to a non-existing path.";

// Reads the real field directly, checking neither the index nor the value's type. Each index a
// routine uses must therefore stay below the argument count in its row of the table at the end.
inline double Num(const RValue* args, int i) { return args[i].real; }
// Fractions are rounded, not cut off, so ids, indexes and grid coordinates that scripts computed
// with a tiny error still name the intended item.
inline int32_t Int(const RValue* args, int i) { return number::RoundToInt32(args[i].real); }
// Script truth starts at 0.5: 0.5 and 1 are true, while 0.49, 0 and every negative number, -1
// included, are false.
inline bool Truth(const RValue* args, int i) { return args[i].real >= 0.5; }

void SetTruth(RValue& result, bool value) { result.SetReal(value ? 1 : 0); }
// A null instance turns into -4, so a search that finds nothing can be passed straight in without
// a test of its own.
void SetInstance(RValue& result, const CInstance* instance) {
  result.SetReal(instance != nullptr ? instance->id : kNoone);
}

// -1 and -2 as the ids of self and other, when they exist.
int32_t Converted(int32_t which, const CInstance* self, const CInstance* other) {
  // If self or other is null, its designator falls through and comes back unchanged. With self
  // 100012 and no other, -1 gives 100012, -2 stays -2, and an object index such as 5 stays 5.
  if (which == kSelf && self != nullptr) return self->id;
  if (which == kOther && other != nullptr) return other->id;
  return which;
}

// A pointer can still refer to an instance that is already marked deleted, so testing for null is
// not enough before counting or using it.
bool Live(const CInstance* instance) { return instance != nullptr && !instance->deleted; }

// The path an argument names, or null after reporting that it does not
// exist.
CPath* ExistingPath(const RValue* args, int i) {
  // The report is non-fatal, so the calling routine goes on running. Each caller must test for
  // null and return, which leaves its result as it was on entry.
  CPath* path = GetPathResource(Int(args, i));
  if (path == nullptr) ReportRuntimeError(kNoSuchPath, false);
  return path;
}

// ---- Motion ----

void F_MoveRandom(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveRandom(self, Num(args, 0), Num(args, 1));
}

void F_PlaceFree(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, PlaceFree(self, Num(args, 0), Num(args, 1)));
}

void F_PlaceEmpty(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, PlaceEmpty(self, Num(args, 0), Num(args, 1)));
}

void F_PlaceMeeting(CInstance* self, CInstance* other, int, const RValue* args, RValue& result) {
  // PlaceMeeting receives self but not other, so the designators are turned into ids here, where
  // both instances are still at hand.
  SetTruth(result,
           PlaceMeeting(self, Converted(Int(args, 2), self, other), Num(args, 0), Num(args, 1)));
}

void F_PlaceSnapped(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  // Needed because InstanceSnapped takes a reference. The result is left untouched in this case,
  // not set to 0.
  if (self == nullptr) return;
  SetTruth(result, InstanceSnapped(*self, Num(args, 0), Num(args, 1)));
}

void F_MoveSnap(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveSnap(self, Num(args, 0), Num(args, 1));
}

void F_MoveTowardsPoint(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveTowardsPoint(self, Num(args, 0), Num(args, 1), Num(args, 2));
}

void F_MoveContact(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  // No maximum given: at most 1000 pixels either way.
  if (PlaceFree(self, self->x, self->y)) {
    // When the current place is free the instance moves up to a contact. When it already overlaps
    // something that blocks it, it moves out instead, in the same direction. Both calls pass
    // false, as the solid variants below do.
    MoveContact(self, false, Num(args, 0), 0);
  } else {
    MoveOutside(self, false, Num(args, 0), 0);
  }
}

void F_MoveContactSolid(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The flag in second place separates the paired built-ins: false for the solid variant, true for
  // the one that regards all instances. The move-outside pair uses it the same way.
  MoveContact(self, false, Num(args, 0), Num(args, 1));
}

void F_MoveContactAll(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveContact(self, true, Num(args, 0), Num(args, 1));
}

void F_MoveOutsideSolid(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveOutside(self, false, Num(args, 0), Num(args, 1));
}

void F_MoveOutsideAll(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveOutside(self, true, Num(args, 0), Num(args, 1));
}

void F_MoveBounceSolid(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // Here the solid-or-all flag comes last, not second as in MoveContact. Both parameters are
  // booleans, so swapping them would still compile.
  MoveBounce(self, Truth(args, 0), false);
}

void F_MoveBounceAll(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveBounce(self, Truth(args, 0), true);
}

// Unlike the wrap action, by the room size and a margin, whatever the
// direction of motion.
void F_MoveWrap(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr || CurrentRoom == nullptr) return;
  const double margin = Num(args, 2);
  // Shifts by one full period, the size plus a margin at both ends. With size 640 and margin 16,
  // -20 becomes -20 + 672 = 652 and 660 becomes -12. A position exactly at -16 or 656 stays. One
  // call shifts by one period at most, so -2000 becomes -1328 and is still outside.
  auto wrap = [margin](double position, double size) {
    if (position < -margin) position += size + 2 * margin;
    if (position > size + margin) position -= size + 2 * margin;
    return position;
  };
  double x = self->x;
  double y = self->y;
  // Each axis has its own switch. An axis that is off keeps its old coordinate, so a single
  // SetPosition at the end can store both.
  if (Truth(args, 0)) x = wrap(x, CurrentRoom->room_width);
  if (Truth(args, 1)) y = wrap(y, CurrentRoom->room_height);
  self->SetPosition(x, y);
}

void F_MotionSet(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  self->SetDirection(Num(args, 0));
  self->SetSpeed(Num(args, 1));
}

void F_MotionAdd(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self != nullptr) self->AddMotion(Num(args, 0), Num(args, 1));
}

// ---- Distances ----

// How far a span [low, high] lies from a point or another span; 0 when they
// meet.
double Gap(double low, double high, double other_low, double other_high) {
  // The sign tells the side: [10, 20] against [25, 30] gives 5, against [2, 4] it gives 4 - 10 =
  // -6. Callers square the value, so the sign drops out; a caller that uses it directly has to
  // take the absolute value.
  if (high < other_low) return other_low - high;
  if (other_high < low) return other_high - low;
  return 0;
}

void F_DistanceToPoint(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  if (self == nullptr) return;
  // The point is passed as a span of zero width, so a point on or inside the box gives 0. For a
  // box 10..20 by 40..50 and the point (23, 36), the gaps are 3 and -4 and the distance is 5.
  const double dx = Gap(self->bbox_left, self->bbox_right, Num(args, 0), Num(args, 0));
  const double dy = Gap(self->bbox_top, self->bbox_bottom, Num(args, 1), Num(args, 1));
  result.SetReal(std::sqrt(dx * dx + dy * dy));
}

double BoxDistance(const CInstance* self, const CInstance* other) {
  // Self counts as far away, so an instance asking for the distance to its own object gets its
  // nearest fellow and not 0. Instances marked deleted are left out in the same way.
  if (other == nullptr || other == self || other->deleted) return kFarAway;
  // Overlapping boxes have a gap of 0 on both axes, hence distance 0. Boxes that overlap on one
  // axis alone are as far apart as their gap on the other.
  const double dx = Gap(self->bbox_left, self->bbox_right, other->bbox_left, other->bbox_right);
  const double dy = Gap(self->bbox_top, self->bbox_bottom, other->bbox_top, other->bbox_bottom);
  return std::sqrt(dx * dx + dy * dy);
}

void F_DistanceToObject(CInstance* self, CInstance* other, int, const RValue* args,
                        RValue& result) {
  if (self == nullptr) return;
  const int32_t which = Int(args, 0);
  double best = kFarAway;
  // Returning false keeps FirstSelected going, so every candidate is measured and the smallest
  // distance is kept. If none qualifies, best is still kFarAway and the script gets 1000000, which
  // is also the largest value it can get.
  auto consider = [&](const CInstance* instance) {
    best = std::fmin(best, BoxDistance(self, instance));
    return false;
  };
  // FirstSelected is not given the other instance, so this designator has to be resolved from the
  // call's own parameters. A null other is fine, as BoxDistance counts it as far away.
  if (which == kOther) {
    consider(other);
  } else {
    FirstSelected(which, consider);
  }
  result.SetReal(best);
}

// ---- Paths and planners ----

void F_PathStart(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // StartPath takes the values in another order, with the fourth script argument negated. A script
  // call with (3, 4, 1, 1) becomes StartPath(3, false, 4, 1, 0, 1).
  if (self != nullptr)
    self->StartPath(Int(args, 0), !Truth(args, 3), Num(args, 1), 1, 0, Int(args, 2));
}

void F_PathEnd(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  // Ending goes through the same method as starting, with -1 as the path index and a speed of 0.
  if (self != nullptr) self->StartPath(-1, false, 0, 1, 0, 0);
}

void F_MpLinearStep(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  // The general planners pass kDesignatorAll and let the script choose the flag. The object
  // variants below pass the script's own designator and fix the flag at true. The potential
  // planners follow the same pattern.
  SetTruth(result, LinearStep(self, kDesignatorAll, Truth(args, 3), Num(args, 0), Num(args, 1),
                              Num(args, 2)));
}

void F_MpLinearPath(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  // The path is looked up before any planning, so with a missing path the planner is not called
  // and the instance and result stay as they were.
  CPath* path = ExistingPath(args, 0);
  if (path == nullptr) return;
  SetTruth(result, LinearPath(self, path, kDesignatorAll, Truth(args, 4), Num(args, 1),
                              Num(args, 2), Num(args, 3)));
}

void F_MpLinearStepObject(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, LinearStep(self, Int(args, 3), true, Num(args, 0), Num(args, 1), Num(args, 2)));
}

void F_MpLinearPathObject(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  CPath* path = ExistingPath(args, 0);
  if (path == nullptr) return;
  SetTruth(result,
           LinearPath(self, path, Int(args, 4), true, Num(args, 1), Num(args, 2), Num(args, 3)));
}

void F_MpPotentialSettings(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetPotentialSettings(Num(args, 0), Num(args, 1), Num(args, 2), Truth(args, 3));
}

void F_MpPotentialStep(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, PotentialStep(self, kDesignatorAll, Truth(args, 3), Num(args, 0), Num(args, 1),
                                 Num(args, 2)));
}

void F_MpPotentialPath(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  CPath* path = ExistingPath(args, 0);
  if (path == nullptr) return;
  // The flag is the last script argument but comes before the coordinates in the planner's
  // parameters, so the indexes do not run in order here.
  SetTruth(result, PotentialPath(self, path, kDesignatorAll, Truth(args, 5), Num(args, 1),
                                 Num(args, 2), Num(args, 3), Num(args, 4)));
}

void F_MpPotentialStepObject(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result,
           PotentialStep(self, Int(args, 3), true, Num(args, 0), Num(args, 1), Num(args, 2)));
}

void F_MpPotentialPathObject(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  CPath* path = ExistingPath(args, 0);
  if (path == nullptr) return;
  SetTruth(result, PotentialPath(self, path, Int(args, 5), true, Num(args, 1), Num(args, 2),
                                 Num(args, 3), Num(args, 4)));
}

void F_MpGridCreate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The returned number is what the other grid built-ins take as their grid id. In mp_grid_path
  // and the rest it is the first argument.
  result.SetReal(CreateGrid(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4),
                            Int(args, 5)));
}

void F_MpGridDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DestroyGrid(Int(args, 0));
}

void F_MpGridClearAll(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GridClearAll(Int(args, 0));
}

void F_MpGridClearCell(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GridClearCell(Int(args, 0), Int(args, 1), Int(args, 2));
}

void F_MpGridClearRectangle(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GridClearRectangle(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

void F_MpGridAddCell(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GridAddCell(Int(args, 0), Int(args, 1), Int(args, 2));
}

void F_MpGridAddRectangle(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GridAddRectangle(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

void F_MpGridAddInstances(CInstance* self, CInstance* other, int, const RValue* args, RValue&) {
  const int32_t id = Int(args, 0);
  const int32_t which = Int(args, 1);
  const bool precise = Truth(args, 2);
  // The return value does not report success: false tells FirstSelected to go on, so every
  // selected instance is added and not just the first.
  auto add = [&](const CInstance* instance) {
    GridAddInstance(id, instance, precise);
    return false;
  };
  // Self and other are taken from the call's parameters, as FirstSelected has no access to them.
  // Null or deleted instances are skipped here, since this branch bypasses the selection.
  if (which == kSelf || which == kOther) {
    CInstance* instance = which == kSelf ? self : other;
    if (Live(instance)) add(instance);
  } else {
    FirstSelected(which, add);
  }
}

void F_MpGridPath(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The path is the second argument here, as the grid id comes first; the other planners that fill
  // a path take it as argument 0.
  CPath* path = ExistingPath(args, 1);
  if (path == nullptr) return;
  SetTruth(result, GridFindPath(Int(args, 0), path, Int(args, 2), Int(args, 3), Int(args, 4),
                                Int(args, 5), Truth(args, 6)));
}

void F_MpGridDraw(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GridDraw(Int(args, 0));
}

// ---- Collisions and questions ----

void F_CollisionPoint(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  // Scripts give the coordinates first, while the search takes them last. The designator's index
  // thus follows the number of shape values before it: 2 for a point, 3 for a circle, 4 for a
  // rectangle, ellipse or line. The two flags come right after it.
  SetInstance(result, FindCollisionPoint(self, Int(args, 2), Truth(args, 3), Truth(args, 4),
                                         Num(args, 0), Num(args, 1)));
}

void F_CollisionRectangle(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetInstance(result,
              FindCollisionRectangle(self, Int(args, 4), Truth(args, 5), Truth(args, 6),
                                     Num(args, 0), Num(args, 1), Num(args, 2), Num(args, 3)));
}

void F_CollisionCircle(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  const double x = Num(args, 0), y = Num(args, 1), r = Num(args, 2);
  // A circle is searched as the ellipse that fills its bounding square: centre (100, 50) with
  // radius 10 gives the corners (90, 40) and (110, 60).
  SetInstance(result, FindCollisionEllipse(self, Int(args, 3), Truth(args, 4), Truth(args, 5),
                                           x - r, y - r, x + r, y + r));
}

void F_CollisionEllipse(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetInstance(result, FindCollisionEllipse(self, Int(args, 4), Truth(args, 5), Truth(args, 6),
                                           Num(args, 0), Num(args, 1), Num(args, 2), Num(args, 3)));
}

void F_CollisionLine(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetInstance(result, FindCollisionLine(self, Int(args, 4), Truth(args, 5), Truth(args, 6),
                                        Num(args, 0), Num(args, 1), Num(args, 2), Num(args, 3)));
}

void F_InstanceFind(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Set before the range check so that a negative position also gives noone.
  result.SetReal(kNoone);
  const int32_t which = Int(args, 0);
  int32_t n = Int(args, 1);
  // The countdown below matches at exactly 0. A negative start would never reach it and would
  // merely walk through every instance.
  if (n < 0) return;
  // Counts n down by one per instance and stops at 0. With n = 2 the calls see 2, 1 and 0, so the
  // third instance is chosen. If there are fewer, FirstSelected gives null and the script gets
  // noone.
  SetInstance(result, FirstSelected(which, [&](const CInstance*) { return n-- == 0; }));
}

bool InstanceExists(const CInstance* self, const CInstance* other, int32_t which) {
  if (which == kSelf) return Live(self);
  if (which == kOther) return Live(other);
  // The condition accepts whatever comes first, so the search ends at the first instance found
  // instead of counting them all.
  return FirstSelected(which, [](const CInstance*) { return true; }) != nullptr;
}

void F_InstanceExists(CInstance* self, CInstance* other, int, const RValue* args, RValue& result) {
  SetTruth(result, InstanceExists(self, other, Int(args, 0)));
}

void F_InstanceNumber(CInstance* self, CInstance* other, int, const RValue* args, RValue& result) {
  const int32_t which = Int(args, 0);
  if (which == kSelf || which == kOther) {
    // Self and other name one instance at most, so the count is the same 1 or 0 that
    // instance_exists gives.
    SetTruth(result, InstanceExists(self, other, which));
  } else {
    result.SetReal(CountInstances(which));
  }
}

void F_InstancePosition(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetInstance(result, FindInstanceAtPosition(Int(args, 2), Num(args, 0), Num(args, 1)));
}

void F_InstanceNearest(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetInstance(result, FindNearestInstance(Int(args, 2), Num(args, 0), Num(args, 1)));
}

void F_InstanceFurthest(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetInstance(result, FindFurthestInstance(Int(args, 2), Num(args, 0), Num(args, 1)));
}

void F_InstancePlace(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetInstance(result, FindInstanceAtPlace(self, Int(args, 2), Num(args, 0), Num(args, 1)));
}

// ---- Creation and change ----

// Noone when the object does not exist, so that `with` on the result does
// nothing.
void F_InstanceCreate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetInstance(result, CreateInstance(Int(args, 2), Num(args, 0), Num(args, 1)));
}

void F_InstanceCopy(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  // The default for both early exits: no self or room, or no instance added.
  result.SetReal(kNoone);
  if (self == nullptr || CurrentRoom == nullptr) return;
  CInstance* copy = CurrentRoom->AddInstance(self->object_index, self->x, self->y);
  if (copy == nullptr) return;
  // Assign takes over the state of the original, so the id the room gave to the copy is saved
  // first and put back afterwards. Otherwise two instances could answer to one id.
  const int32_t id = copy->id;
  copy->Assign(*self);
  copy->id = id;
  // The result is set before the create event runs, from the saved number and not from the copy.
  // Whatever the event does to the copy, nothing here reads it afterwards.
  result.SetReal(id);
  if (Truth(args, 0)) ExecuteInstanceEvent(copy, copy, kCreateEvent, 0);
}

void F_InstanceChange(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  ChangeInstance(self, Int(args, 0), Truth(args, 1));
}

void F_InstanceDestroy(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  DestroyInstance(self);
}

void F_InstanceSprite(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  SetInstanceSprite(self, Int(args, 0));
}

void F_PositionEmpty(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // With kDesignatorAll every kind of instance counts, solid or not; the place is empty when the
  // search finds none.
  SetTruth(result, FindInstanceAtPosition(kDesignatorAll, Num(args, 0), Num(args, 1)) == nullptr);
}

void F_PositionMeeting(CInstance* self, CInstance* other, int, const RValue* args, RValue& result) {
  SetTruth(result,
           PositionMeeting(Converted(Int(args, 2), self, other), Num(args, 0), Num(args, 1)));
}

void F_PositionDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DestroyAtPosition(Num(args, 0), Num(args, 1));
}

void F_PositionChange(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ChangeAtPosition(Int(args, 2), Truth(args, 3), Num(args, 0), Num(args, 1));
}

// ---- Deactivation ----

// Sets or clears flags through mark, then moves the instances between the
// lists once.
template <typename Mark>
void Deactivation(Mark&& mark) {
  if (CurrentRoom == nullptr) return;
  // Marking and moving are separate steps so that the lists do not change while mark walks through
  // them. A return inside mark leaves just the lambda, so ApplyDeactivation still runs. Without a
  // room neither step happens.
  mark(*CurrentRoom);
  CurrentRoom->ApplyDeactivation();
}

void KeepSelfActive(CInstance* self, const RValue* args, int i) {
  // Must run after the marking pass, which may have flagged self too, and before
  // ApplyDeactivation, which acts on the flags.
  if (self != nullptr && Truth(args, i)) self->deactivated = false;
}

// Whether the instance's box meets the region.
bool InRegion(const CInstance* instance, const RValue* args) {
  // The arguments are left, top, width and height, and touching edges count as meeting. With left
  // 100 and width 50, a box spanning 150..170 meets the region, while one spanning 151..170 does
  // not.
  const double left = Num(args, 0), top = Num(args, 1);
  return instance->bbox_right >= left && instance->bbox_left <= left + Num(args, 2) &&
         instance->bbox_bottom >= top && instance->bbox_top <= top + Num(args, 3);
}

void F_InstanceDeactivateAll(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  Deactivation([&](CRoom& room) {
    ForEachInstance(RoomInstances{room}, [](CInstance* instance) { instance->deactivated = true; });
    // The whole room is marked first, self included, and self is then exempted if the script asked
    // for it.
    KeepSelfActive(self, args, 0);
  });
}

void F_InstanceDeactivateObject(CInstance* self, CInstance* other, int, const RValue* args,
                                RValue&) {
  const int32_t which = Int(args, 0);
  Deactivation([&](CRoom& room) {
    auto mark = [](CInstance* instance) { instance->deactivated = true; };
    // The tests run from the special values to the general ones: self and other, then all, then
    // instance ids from kFirstInstanceId up. What remains is taken as an object index, so a new
    // designator needs its branch before that last one.
    if (which == kSelf || which == kOther) {
      // Self or other may be null; then nothing is marked.
      if (CInstance* instance = which == kSelf ? self : other) mark(instance);
    } else if (which == kDesignatorAll) {
      ForEachInstance(RoomInstances{room}, mark);
    } else if (which >= kFirstInstanceId) {
      ForEachInstance(RoomInstances{room}, [&](CInstance* instance) {
        if (instance->id == which) mark(instance);
      });
    } else {
      ForEachInstance(ObjectInstances{room, which}, mark);
    }
  });
}

void F_InstanceDeactivateRegion(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const bool inside = Truth(args, 4);
  Deactivation([&](CRoom& room) {
    ForEachInstance(RoomInstances{room}, [&](CInstance* instance) {
      // Comparing with inside lets one test serve both modes: true marks the boxes that meet the
      // region, false those that do not. A box lying across the border counts as inside, so it
      // stays active in the second mode.
      if (InRegion(instance, args) == inside) instance->deactivated = true;
    });
    KeepSelfActive(self, args, 5);
  });
}

void F_InstanceActivateAll(CInstance*, CInstance*, int, const RValue*, RValue&) {
  Deactivation([](CRoom& room) {
    // Walks the list of deactivated instances, as the active ones have no flag to clear.
    ForEachInstance(DeactivatedInstances{room},
                    [](CInstance* instance) { instance->deactivated = false; });
  });
}

void F_InstanceActivateObject(CInstance* self, CInstance* other, int, const RValue* args, RValue&) {
  const int32_t which = Int(args, 0);
  Deactivation([&](CRoom& room) {
    if (which == kSelf || which == kOther) {
      // Clears the flag on the instance itself without searching the deactivated list. The return
      // that follows skips that search, but Deactivation still applies the change.
      if (CInstance* instance = which == kSelf ? self : other) instance->deactivated = false;
      return;
    }
    ForEachInstance(DeactivatedInstances{room}, [&](CInstance* instance) {
      // There is one list of deactivated instances for all objects, so each entry is tested on its
      // own. Naming a parent object also brings back instances of its descendants.
      const bool chosen =
          which == kDesignatorAll ||
          (which >= kFirstInstanceId ? instance->id == which
                                     : ObjectIsOrDescends(instance->object_index, which));
      if (chosen) instance->deactivated = false;
    });
  });
}

void F_InstanceActivateRegion(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const bool inside = Truth(args, 4);
  Deactivation([&](CRoom& room) {
    ForEachInstance(DeactivatedInstances{room}, [&](CInstance* instance) {
      // Instances on the other side of the test keep their state: activating a region does not
      // deactivate what lies outside it.
      if (InRegion(instance, args) == inside) instance->deactivated = false;
    });
  });
}

// ---- Rooms and the game ----

void F_RoomGoto(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The four room changes, to a given room, back, forward and restart, hand over the same
  // TransitionKind.
  GotoRoom(Int(args, 0), TransitionKind);
}

void F_RoomGotoPrevious(CInstance*, CInstance*, int, const RValue*, RValue&) {
  GotoPreviousRoom(TransitionKind);
}

void F_RoomGotoNext(CInstance*, CInstance*, int, const RValue*, RValue&) {
  GotoNextRoom(TransitionKind);
}

void F_RoomPrevious(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t room = Int(args, 0);
  // Existence is tested first, and the first room is excluded because nothing comes before it.
  // Both cases give -1, and PreviousRoom is called just for a room that has a predecessor.
  // room_next mirrors this with the last room.
  result.SetReal(RoomExists(room) && room != FirstRoom() ? PreviousRoom(room) : -1);
}

void F_RoomNext(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t room = Int(args, 0);
  result.SetReal(RoomExists(room) && room != LastRoom() ? NextRoom(room) : -1);
}

void F_RoomRestart(CInstance*, CInstance*, int, const RValue*, RValue&) {
  RestartRoom(TransitionKind);
}

void F_GameEnd(CInstance*, CInstance*, int, const RValue*, RValue&) { RequestGameEnd(); }

void F_GameRestart(CInstance*, CInstance*, int, const RValue*, RValue&) { RequestGameRestart(); }

void F_GameLoad(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The name is read from the string field without a check of the value's type, as Num does for
  // reals. game_save does the same.
  RequestGameLoad(args[0].string.view());
}

void F_GameSave(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SaveGame(args[0].string.view());
}

void F_Sleep(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Scales before rounding, so fractions survive: 1.5 becomes 1500. The 64-bit form matters
  // because an argument of 2147484 already gives 2147484000, which is beyond a signed 32-bit
  // integer.
  SleepUnlessClosed(number::RoundToInt64(Num(args, 0) * 1000));
}

}  // namespace

bool InstanceSnapped(const CInstance& instance, double hsnap, double vsnap) {
  auto off_grid = [](double position, double snap) {
    // A snap of zero or less puts no demand on that axis, and no multiple is computed for it.
    // Written as a negated comparison, the test also catches NaN.
    if (!(snap > 0)) return false;
    // Measured against the nearest multiple on either side, so small rounding errors in a position
    // are forgiven. With a snap of 16, 32.0005 is 0.0005 off and counts as snapped, while 33 is 1
    // off and does not.
    return std::fabs(position - number::NearestMultiple(position, snap)) >= kSnapTolerance;
  };
  // Both axes have to be on the grid. With both snaps at zero, every position counts as snapped.
  return !off_grid(instance.x, hsnap) && !off_grid(instance.y, vsnap);
}

std::span<const RFunctionRow> GameFunctionRows() {
  // Each row ties a script name to its routine and argument count. The count must cover the
  // highest index the routine reads, so change the two together. Two names may share a routine, as
  // move_bounce and move_bounce_solid do. The table is static because the returned span merely
  // points into it.
  static constexpr RFunctionRow kRows[] = {
      {"move_random", F_MoveRandom, 2},
      {"place_free", F_PlaceFree, 2},
      {"place_empty", F_PlaceEmpty, 2},
      {"place_meeting", F_PlaceMeeting, 3},
      {"place_snapped", F_PlaceSnapped, 2},
      {"move_snap", F_MoveSnap, 2},
      {"move_towards_point", F_MoveTowardsPoint, 3},
      {"move_contact", F_MoveContact, 1},
      {"move_contact_solid", F_MoveContactSolid, 2},
      {"move_contact_all", F_MoveContactAll, 2},
      {"move_outside_solid", F_MoveOutsideSolid, 2},
      {"move_outside_all", F_MoveOutsideAll, 2},
      {"move_bounce", F_MoveBounceSolid, 1},
      {"move_bounce_solid", F_MoveBounceSolid, 1},
      {"move_bounce_all", F_MoveBounceAll, 1},
      {"move_wrap", F_MoveWrap, 3},
      {"motion_set", F_MotionSet, 2},
      {"motion_add", F_MotionAdd, 2},
      {"distance_to_point", F_DistanceToPoint, 2},
      {"distance_to_object", F_DistanceToObject, 1},
      {"path_start", F_PathStart, 4},
      {"path_end", F_PathEnd, 0},
      {"mp_linear_step", F_MpLinearStep, 4},
      {"mp_linear_path", F_MpLinearPath, 5},
      {"mp_linear_step_object", F_MpLinearStepObject, 4},
      {"mp_linear_path_object", F_MpLinearPathObject, 5},
      {"mp_potential_settings", F_MpPotentialSettings, 4},
      {"mp_potential_step", F_MpPotentialStep, 4},
      {"mp_potential_path", F_MpPotentialPath, 6},
      {"mp_potential_step_object", F_MpPotentialStepObject, 4},
      {"mp_potential_path_object", F_MpPotentialPathObject, 6},
      {"mp_grid_create", F_MpGridCreate, 6},
      {"mp_grid_destroy", F_MpGridDestroy, 1},
      {"mp_grid_clear_all", F_MpGridClearAll, 1},
      {"mp_grid_clear_cell", F_MpGridClearCell, 3},
      {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
      {"mp_grid_add_cell", F_MpGridAddCell, 3},
      {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
      {"mp_grid_add_instances", F_MpGridAddInstances, 3},
      {"mp_grid_path", F_MpGridPath, 7},
      {"mp_grid_draw", F_MpGridDraw, 1},
      {"collision_point", F_CollisionPoint, 5},
      {"collision_rectangle", F_CollisionRectangle, 7},
      {"collision_circle", F_CollisionCircle, 6},
      {"collision_ellipse", F_CollisionEllipse, 7},
      {"collision_line", F_CollisionLine, 7},
      {"instance_find", F_InstanceFind, 2},
      {"instance_exists", F_InstanceExists, 1},
      {"instance_number", F_InstanceNumber, 1},
      {"instance_position", F_InstancePosition, 3},
      {"instance_nearest", F_InstanceNearest, 3},
      {"instance_furthest", F_InstanceFurthest, 3},
      {"instance_place", F_InstancePlace, 3},
      {"instance_create", F_InstanceCreate, 3},
      {"instance_copy", F_InstanceCopy, 1},
      {"instance_change", F_InstanceChange, 2},
      {"instance_destroy", F_InstanceDestroy, 0},
      {"instance_sprite", F_InstanceSprite, 1},
      {"position_empty", F_PositionEmpty, 2},
      {"position_meeting", F_PositionMeeting, 3},
      {"position_destroy", F_PositionDestroy, 2},
      {"position_change", F_PositionChange, 4},
      {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
      {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
      {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
      {"instance_activate_all", F_InstanceActivateAll, 0},
      {"instance_activate_object", F_InstanceActivateObject, 1},
      {"instance_activate_region", F_InstanceActivateRegion, 5},
      {"room_goto", F_RoomGoto, 1},
      {"room_goto_previous", F_RoomGotoPrevious, 0},
      {"room_goto_next", F_RoomGotoNext, 0},
      {"room_previous", F_RoomPrevious, 1},
      {"room_next", F_RoomNext, 1},
      {"room_restart", F_RoomRestart, 0},
      {"game_end", F_GameEnd, 0},
      {"game_restart", F_GameRestart, 0},
      {"game_load", F_GameLoad, 1},
      {"game_save", F_GameSave, 1},
      {"sleep", F_Sleep, 1},
  };
  return kRows;
}
