// The linear and potential-field planners and their settings.
#include "functions/Motion_Potential.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/Instance_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Run_Command.h"

namespace {

// Moves an instance towards a goal, either straight or by trying headings around obstacles, one
// step per call or as a whole path. The path forms run the step forms on the real instance, record
// where it lands, and rely on RememberedMotion to put it back on every return. Both planners ask
// MotionPlaceFree whether a place is usable. The potential planner also reads g_settings, which
// all instances share, so a change affects every later step.
constexpr double kPlannedPointSpeed = 100;

// Outside Reset, values enter only through SetPotentialSettings, which keeps the three numbers at
// 1 or more.
RPotentialSettings g_settings;

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

double Distance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

// Moves the instance to (x, y) facing there from where it was.
void StepTo(CInstance* instance, double x, double y) {
  // The direction must be worked out before SetPosition overwrites the old x and y.
  instance->SetDirection(MotionDirection(instance->x, instance->y, x, y));
  instance->SetPosition(x, y);
}

// The motion state a path form changes and puts back.
class RememberedMotion {
 public:
  // Must be created before the first planning step, and the instance must outlive it, since only
  // the pointer is kept.
  explicit RememberedMotion(CInstance* instance)
      : instance_(instance),
        x_(instance->x),
        y_(instance->y),
        direction_(instance->direction),
        speed_(instance->speed),
        hspeed_(instance->hspeed),
        vspeed_(instance->vspeed) {}
  ~RememberedMotion() {
    // Position first, then the plain fields, so the saved motion values are written last.
    instance_->SetPosition(x_, y_);
    // Exactly as found: turning back through SetDirection could round the
    // components.
    instance_->direction = direction_;
    instance_->speed = speed_;
    instance_->hspeed = hspeed_;
    instance_->vspeed = vspeed_;
  }
  // A copy would put the instance back a second time when it is destroyed.
  RememberedMotion(const RememberedMotion&) = delete;
  RememberedMotion& operator=(const RememberedMotion&) = delete;

 private:
  CInstance* instance_;
  double x_, y_, direction_, speed_, hspeed_, vspeed_;
};

void StartStraightPath(CPath* path) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
}

// Into 0 <= angle < 360 in one step, whatever the size of the angle.
double Wrapped(double angle) {
  // For example -90 gives -90 + 360 = 270, and 725 gives 725 - 720 = 5.
  const double wrapped = angle - 360 * std::floor(angle / 360);
  // A tiny negative angle plus 360 can round to exactly 360, which is outside the range and so
  // becomes 0.
  return wrapped >= 360 ? 0 : wrapped;
}

// Turns to heading h and steps along it when the turn is within the limit
// and both the look-ahead point and the step point are free.
bool TryHeading(CInstance* instance, int32_t object, bool check_all, double h, double step_size) {
  // Measured from the way the instance faces now, not from the goal. The cheap test comes before
  // the collision tests.
  if (AngleDifference(h, instance->direction) > g_settings.max_rotation) return false;
  const double c = std::cos(Radians(h));
  // The sine is subtracted from y because room y grows downward: heading 90 lowers y.
  const double s = std::sin(Radians(h));
  // With a step of 4 and a look-ahead of 3 the first point tested is 12 away, the second 4. Only
  // these two points are tested, not the way between them.
  const double ahead = step_size * g_settings.look_ahead;
  if (!MotionPlaceFree(instance, object, check_all, instance->x + c * ahead,
                       instance->y - s * ahead))
    return false;
  const double x = instance->x + c * step_size;
  const double y = instance->y - s * step_size;
  if (!MotionPlaceFree(instance, object, check_all, x, y)) return false;
  instance->SetDirection(h);
  instance->SetPosition(x, y);
  return true;
}

}  // namespace

void SetPotentialSettings(double max_rotation, double rotation_step, double look_ahead,
                          bool on_the_spot) {
  // NaN is stored as 1 too: the headings loop must advance.
  auto at_least_one = [](double value) { return value >= 1 ? value : 1.0; };
  // A maximum turn of at least 1 also keeps the division in PotentialPath away from zero.
  g_settings.max_rotation = at_least_one(max_rotation);
  g_settings.rotation_step = at_least_one(rotation_step);
  g_settings.look_ahead = at_least_one(look_ahead);
  g_settings.on_the_spot = on_the_spot;
}

const RPotentialSettings& PotentialSettings() { return g_settings; }

void ResetPotentialSettings() { g_settings = RPotentialSettings{}; }

bool MotionPlaceFree(CInstance* instance, int32_t object, bool check_all, double x, double y) {
  // check_all matters only for the designator for all; with any other object, only meeting that
  // object blocks a place.
  if (object == kDesignatorAll)
    return check_all ? PlaceEmpty(instance, x, y) : PlaceFree(instance, x, y);
  return !PlaceMeeting(instance, object, x, y);
}

double MotionDirection(double x1, double y1, double x2, double y2) {
  return VectorDirection(x2 - x1, y2 - y1);
}

double AngleDifference(double a, double b) {
  const double e = std::fabs(Wrapped(a) - Wrapped(b));
  // Takes the shorter way round, so the result is from 0 to 180: 350 and 10 differ by 340, which
  // becomes 20.
  return e > 180 ? 360 - e : e;
}

bool LinearStep(CInstance* instance, int32_t object, bool check_all, double xgoal, double ygoal,
                double step_size) {
  if (instance == nullptr) return false;
  const double x = instance->x;
  const double y = instance->y;
  if (x == xgoal && y == ygoal) return true;
  const double d = Distance(x, y, xgoal, ygoal);
  const bool reached = d <= step_size;
  // From (0, 0) to (30, 40) with step 10, d is 50 and the target is (6, 8). A goal within one step
  // is used exactly, which avoids both overshoot and a division by a zero d.
  const double tx = reached ? xgoal : x + step_size * (xgoal - x) / d;
  const double ty = reached ? ygoal : y + step_size * (ygoal - y) / d;
  if (MotionPlaceFree(instance, object, check_all, tx, ty)) StepTo(instance, tx, ty);
  // True means the goal was within one step, even if its place was taken and the instance stayed
  // put.
  return reached;
}

bool LinearPath(CInstance* instance, CPath* path, int32_t object, bool check_all, double xgoal,
                double ygoal, double step_size) {
  // Written as !(step_size > 0) so that NaN is refused too. The path is still untouched at this
  // point.
  if (instance == nullptr || path == nullptr || !(step_size > 0)) return false;
  RememberedMotion remembered(instance);
  StartStraightPath(path);
  bool reached = false;
  for (int32_t steps = 0; steps < kMaxPlannerSteps; ++steps) {
    const double x = instance->x;
    const double y = instance->y;
    path->AddPoint(x, y, kPlannedPointSpeed);
    if (LinearStep(instance, object, check_all, xgoal, ygoal, step_size)) {
      reached = true;
      break;
    }
    // A blocked step would be blocked again from the same place, so the search ends here. The
    // points gathered so far stay in the path.
    if (instance->x == x && instance->y == y) break;
  }
  if (reached) path->AddPoint(xgoal, ygoal, kPlannedPointSpeed);
  return reached;
}

bool PotentialStep(CInstance* instance, int32_t object, bool check_all, double xgoal, double ygoal,
                   double step_size) {
  if (instance == nullptr) return false;
  const double x = instance->x;
  const double y = instance->y;
  if (x == xgoal && y == ygoal) return true;
  if (Distance(x, y, xgoal, ygoal) <= step_size) {
    // The last step goes straight to the goal: neither the turning limit nor the look-ahead
    // applies, only the goal's own place is tested.
    if (MotionPlaceFree(instance, object, check_all, xgoal, ygoal)) StepTo(instance, xgoal, ygoal);
    return true;
  }
  const double g = MotionDirection(x, y, xgoal, ygoal);
  // The step is at least 1 degree, so this tries at most 360 headings.
  for (double s = 0; s < 180; s += g_settings.rotation_step) {
    // Headings spread out from the goal direction, so the first usable one deviates least, with g
    // - s tried before g + s. With a rotation step of 10 these are g, g - 10, g + 10, g - 20 and
    // so on. A step taken here returns false, as the goal was more than a step away.
    if (TryHeading(instance, object, check_all, g - s, step_size)) return false;
    if (TryHeading(instance, object, check_all, g + s, step_size)) return false;
  }
  // Reached only when every heading failed. Turning without moving brings other headings within
  // the limit for the next call.
  if (g_settings.on_the_spot) instance->SetDirection(instance->direction + g_settings.max_rotation);
  return false;
}

bool PotentialPath(CInstance* instance, CPath* path, int32_t object, bool check_all, double xgoal,
                   double ygoal, double step_size, double length_factor) {
  if (instance == nullptr || path == nullptr || !(length_factor >= 1) || !(step_size > 0))
    return false;
  RememberedMotion remembered(instance);
  StartStraightPath(path);
  path->AddPoint(instance->x, instance->y, kPlannedPointSpeed);
  // A straight distance of 100 and a factor of 4 allow a path of length 400. A factor below 1 was
  // refused above, as even the straight way would exceed it.
  const double limit = length_factor * Distance(instance->x, instance->y, xgoal, ygoal);
  // Steps in a row that leave the instance where it was: once it has turned
  // a full circle on the spot (or cannot turn), no later step moves it.
  const int32_t max_still = static_cast<int32_t>(std::ceil(360 / g_settings.max_rotation)) + 1;
  int32_t still = 0;
  bool reached = false;
  for (int32_t steps = 0; steps < kMaxPlannerSteps; ++steps) {
    const double x = instance->x;
    const double y = instance->y;
    if (PotentialStep(instance, object, check_all, xgoal, ygoal, step_size)) {
      reached = true;
      break;
    }
    path->AddPoint(instance->x, instance->y, kPlannedPointSpeed);
    // Checked after the point is added, so a path given up for its length still holds the point
    // that passed the limit.
    if (path->Length() > limit) break;
    // Any movement sets the count back to 0, so only an unbroken run of still steps ends the
    // search.
    still = instance->x == x && instance->y == y ? still + 1 : 0;
    if (still >= max_still) break;
  }
  if (reached) path->AddPoint(xgoal, ygoal, kPlannedPointSpeed);
  return reached;
}
