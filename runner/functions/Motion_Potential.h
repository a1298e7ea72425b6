// Local motion planners that move an instance one step at a time towards a
// goal: the linear planner steps straight at it and stops at obstacles, the
// potential planner steers around them by trying headings left and right of
// the goal direction within a turning limit. The path forms run the steps
// from the instance's position, record them in a path and put the instance
// back as it was.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// Process-wide; they keep their values for the whole run.
struct RPotentialSettings {
  double max_rotation = 30;   // degrees: largest turn of one step
  double rotation_step = 10;  // degrees between the headings tried
  double look_ahead = 3;      // step lengths ahead a heading must be free
  bool on_the_spot = true;    // turn by max_rotation when no heading works
};

// Each real is stored as at least 1.
void SetPotentialSettings(double max_rotation, double rotation_step, double look_ahead,
                          bool on_the_spot);
const RPotentialSettings& PotentialSettings();
// Back to the defaults (tests).
void ResetPotentialSettings();

// Most steps a path form runs before it gives up.
inline constexpr int32_t kMaxPlannerSteps = 100000;

// Whether the instance placed at (x, y) would be free: of every instance
// (check_all) or of solid ones when object is -3 (all); otherwise of the
// instances object selects. The instance stays where it is.
bool MotionPlaceFree(CInstance* instance, int32_t object, bool check_all, double x, double y);
// Direction from the first point to the second: 0 right, 90 up.
double MotionDirection(double x1, double y1, double x2, double y2);
// The smaller angle between two directions, 0..180.
double AngleDifference(double a, double b);

// One step of at most step_size towards the goal; true when the goal is
// within this step (also when it was not free and the instance stayed).
bool LinearStep(CInstance* instance, int32_t object, bool check_all, double xgoal, double ygoal,
                double step_size);
// The linear steps from the instance's position, into the path; true when
// the goal was reached. False when a step is refused, and after
// kMaxPlannerSteps steps.
bool LinearPath(CInstance* instance, CPath* path, int32_t object, bool check_all, double xgoal,
                double ygoal, double step_size);
bool PotentialStep(CInstance* instance, int32_t object, bool check_all, double xgoal, double ygoal,
                   double step_size);
// The potential steps, into the path; true when the goal was reached. False
// once the path is longer than length_factor times the straight distance,
// when the instance has turned a full circle on the spot without moving,
// and after kMaxPlannerSteps steps.
bool PotentialPath(CInstance* instance, CPath* path, int32_t object, bool check_all, double xgoal,
                   double ygoal, double step_size, double length_factor);
