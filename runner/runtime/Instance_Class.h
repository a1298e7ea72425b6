// One instance of an object living in a room: identity, position and
// motion, the image it shows, its bounding box, alarms, the path and time
// line it follows and its own variables. The setters keep the derived state
// consistent: geometry setters recompute the bounding box, and each motion
// setter recomputes the other representation of the motion.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/Graphics_Bitmap32.h"
#include "runtime/Variable_Class.h"

class CInstance;
class CObject;
class CStream;

inline constexpr int32_t kAlarmCount = 12;
// The edge value of a bounding box when the mask sprite does not exist.
inline constexpr int32_t kNoBoundingBox = -100000;

// The direction in degrees of a motion by (dx, dy) with y growing
// downwards: 0 right, 90 up, 270 down, in 0..360; 0 for no motion.
double VectorDirection(double dx, double dy);

// Counts the bounding-box updates of every instance, so that a copy of boxes
// can tell whether it is still current.
extern uint64_t BoundingBoxEpoch;

// Every change of an instance's bounding box (UpdateBoundingBox, Assign) goes
// through NoteBoundingBoxChange: it advances the epoch and tells the one
// listener, if any (the collision broad phase follows moved instances so).
using BoundingBoxListener = void (*)(CInstance* instance);
void SetBoundingBoxListener(BoundingBoxListener listener);
void NoteBoundingBoxChange(CInstance* instance);

class CInstance {
 public:
  CInstance() = default;
  // Create (id, x, y, object_index).
  CInstance(int32_t instance_id, double px, double py, int32_t object) {
    Create(instance_id, px, py, object);
  }
  virtual ~CInstance() = default;
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;

  // Sets the object first, then position, id and every default, an empty
  // variable list, and finally the bounding box.
  void Create(int32_t instance_id, double px, double py, int32_t object);
  // Copies every field of source, the id and a deep copy of its variables
  // included.
  void Assign(const CInstance& source);

  void SetSpriteIndex(int32_t index);
  void SetMaskIndex(int32_t index);
  void SetObjectIndex(int32_t index);
  void SetImageXScale(double value);
  void SetImageYScale(double value);
  void SetImageAngle(double value);
  void SetPosition(double px, double py);
  void SetDirection(double value);
  void SetSpeed(double value);
  void SetHSpeed(double value);
  void SetVSpeed(double value);
  void AddMotion(double dir, double spd);
  // Alarm 0..11; -1 for any other index. SetAlarm ignores other indices.
  int32_t Alarm(int32_t index) const;
  void SetAlarm(int32_t index, int32_t value);
  // Frame count of sprite_index, 0 when that sprite does not exist.
  int32_t ImageNumber() const;
  // Clamped to 0..1 (NaN becomes 0).
  void SetPathPosition(double value);
  void SetPathPositionPrevious(double value);
  void SetPathSpeed(double value) { path_speed = value; }

  void UpdateBoundingBox();
  // A move for a test that changes nothing, which no one looks at the box
  // indexes during (a place query): the instance goes to (px, py) with the
  // box and precise flag UpdateBoundingBox would give it there, unnoted, and
  // ReturnFromTest brings it back with those UpdateBoundingBox would give it
  // at home, noting the change only when they are not those it had. Both
  // boxes are worked out at once.
  struct RTestMove {
    double x, y;
    TRect32 box, home_box;
    bool precise, home_precise;
    bool moved;
  };
  RTestMove MoveForTest(double px, double py);
  void ReturnFromTest(const RTestMove& move);
  // The bounding box UpdateBoundingBox gives the instance at (px, py), all
  // else as it is. Each edge is a nondecreasing function of px (left and
  // right) or py (top and bottom) alone.
  TRect32 BoundingBoxAt(double px, double py) const;
  void ComputeDirectionSpeed();
  void ComputeComponents();

  // Friction, then gravity; once per step.
  void ApplyFrictionGravity();
  void StartPath(int32_t path, bool relative, double spd, double scale, double orientation,
                 int32_t endaction);
  // Advances along the path; true when an end was reached in this step.
  bool PathStep();

  // Shape tests; precise asks for mask-exact checking where the instance has
  // a precise mask. A deleted instance never collides.
  bool CollidesPoint(bool precise_asked, double px, double py) const;
  bool CollidesRectangle(bool precise_asked, double x1, double y1, double x2, double y2) const;
  bool CollidesEllipse(bool precise_asked, double x1, double y1, double x2, double y2) const;
  bool CollidesLine(bool precise_asked, double x1, double y1, double x2, double y2) const;
  bool CollidesInstance(const CInstance& other_instance, bool precise_asked) const;

  // The instance record of saved rooms. Load looks the object up again and
  // keeps the bounding box and precise flag as read; a short record or a
  // variable list of another version gives false and changes nothing.
  void Save(CStream& stream) const;
  bool Load(CStream& stream);

  int32_t id = 0;
  int32_t sprite_index = -1;
  double image_index = 0;
  double image_speed = 1;
  double image_xscale = 1;
  double image_yscale = 1;
  double image_angle = 0;
  double image_alpha = 1;
  int32_t image_blend = 0xFFFFFF;
  int32_t mask_index = -1;
  double depth = 0;
  bool precise = false;
  double x = 0;
  double y = 0;
  double xstart = 0;
  double ystart = 0;
  double xprevious = 0;
  double yprevious = 0;
  double direction = 0;
  double speed = 0;
  double friction = 0;
  double gravity_direction = 270;
  double gravity = 0;
  double hspeed = 0;
  double vspeed = 0;
  int32_t bbox_left = kNoBoundingBox;
  int32_t bbox_top = kNoBoundingBox;
  int32_t bbox_right = kNoBoundingBox;
  int32_t bbox_bottom = kNoBoundingBox;
  bool visible = true;
  bool solid = false;
  bool persistent = false;
  // An index into the object table, so the instance never dangles when the
  // table changes; object is the looked-up resource (not owned, may be null).
  int32_t object_index = 0;
  CObject* object = nullptr;
  std::array<int32_t, kAlarmCount> alarm{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  CVariableList variables;
  // Destroyed: skipped by every query, removed from the room after the step.
  bool deleted = false;
  // Asked to move to (or stay in) the deactivated list.
  bool deactivated = false;
  int32_t path_index = -1;
  double path_position = 0;
  double path_positionprevious = 0;
  double path_speed = 0;
  double path_scale = 1;
  double path_orientation = 0;
  int32_t path_endaction = 0;
  double path_xorigin = 0;
  double path_yorigin = 0;
  int32_t timeline_index = -1;
  double timeline_position = 0;
  double timeline_speed = 1;
  // Creation code from the room definition, run once when the room is first
  // entered.
  std::string creation_code;
};
