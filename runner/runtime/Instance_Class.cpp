// Instances: lifetime, the setters that keep motion and bounding box
// consistent, friction and gravity, path following, the shape tests and the
// instance record of saved rooms.
#include "runtime/Instance_Class.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/Support_Number.h"
#include "base/Support_Stream.h"
#include "runtime/Object_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Sprite_Class.h"

namespace {

// Components and angles within this of an integer are taken as that integer,
// so a speed of 4 at direction 90 gives exactly 0 and -4.
constexpr double kSnap = 0.0001;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

double Snap(double value) {
  const double whole = std::nearbyint(value);
  return std::fabs(value - whole) < kSnap ? whole : value;
}

double WrapDegrees(double value) { return value - std::floor(value / 360.0) * 360.0; }

int32_t Rounded(double value) { return number::RoundToInt32(value); }

// The sprite whose mask the instance collides with, null when it does not
// exist.
const CSprite* MaskSprite(const CInstance& instance) {
  return GetSprite(instance.mask_index >= 0 ? instance.mask_index : instance.sprite_index);
}

TRect32 BoxOf(const CInstance& instance) {
  return TRect32{instance.bbox_left, instance.bbox_top, instance.bbox_right, instance.bbox_bottom};
}

// Gives the instance the box and whether its mask is precise, noting nothing.
[[gnu::always_inline]] inline void PutBox(CInstance& instance, const TRect32& box, bool precise) {
  instance.bbox_left = box.left;
  instance.bbox_top = box.top;
  instance.bbox_right = box.right;
  instance.bbox_bottom = box.bottom;
  instance.precise = precise;
}

// Inline, as the other pieces of the pair test every place query makes.
[[gnu::always_inline]] inline RMaskPlacement PlacementOf(const CInstance& instance) {
  return RMaskPlacement{Rounded(instance.x), Rounded(instance.y), instance.image_xscale,
                        instance.image_yscale, instance.image_angle};
}

[[gnu::always_inline]] inline int32_t FrameOf(const CInstance& instance) {
  // Not below zero the floor is the truncation: no library call.
  const double index = instance.image_index;
  return number::TruncToInt32(index >= 0 ? index : std::floor(index));
}

// The mask sprite when a mask-exact answer is wanted and can be given; the
// caller treats null with wants_mask set as "no collision".
const CSprite* PreciseSprite(const CInstance& instance, bool precise_asked, bool& wants_mask) {
  wants_mask = precise_asked && instance.precise;
  if (!wants_mask) return nullptr;
  const CSprite* sprite = MaskSprite(instance);
  if (sprite == nullptr || sprite->FrameCount() == 0) return nullptr;
  return sprite;
}

bool BoxesOverlap(const TRect32& a, const TRect32& b) {
  return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

}  // namespace

// --- Lifetime ------------------------------------------------------------------

void CInstance::Create(int32_t instance_id, double px, double py, int32_t object_number) {
  // What the object supplies starts from a new instance's values, so an
  // object that does not exist leaves none of an earlier life behind.
  sprite_index = -1;
  mask_index = -1;
  depth = 0;
  solid = false;
  visible = true;
  persistent = false;
  image_index = 0;
  SetObjectIndex(object_number);

  x = px;
  y = py;
  id = instance_id;
  image_index = 0;
  image_speed = 1;
  image_xscale = 1;
  image_yscale = 1;
  image_angle = 0;
  image_alpha = 1;
  image_blend = 0xFFFFFF;
  xstart = px;
  ystart = py;
  xprevious = px;
  yprevious = py;
  direction = 0;
  speed = 0;
  friction = 0;
  gravity_direction = 270;
  gravity = 0;
  hspeed = 0;
  vspeed = 0;
  alarm.fill(-1);
  variables.Clear();
  deleted = false;
  deactivated = false;
  path_index = -1;
  path_position = 0;
  path_positionprevious = 0;
  path_speed = 0;
  path_scale = 1;
  path_orientation = 0;
  path_endaction = 0;
  path_xorigin = 0;
  path_yorigin = 0;
  timeline_index = -1;
  timeline_position = 0;
  timeline_speed = 1;
  creation_code.clear();
  UpdateBoundingBox();
}

void CInstance::Assign(const CInstance& source) {
  if (&source == this) return;
  id = source.id;
  sprite_index = source.sprite_index;
  image_index = source.image_index;
  image_speed = source.image_speed;
  image_xscale = source.image_xscale;
  image_yscale = source.image_yscale;
  image_angle = source.image_angle;
  image_alpha = source.image_alpha;
  image_blend = source.image_blend;
  mask_index = source.mask_index;
  depth = source.depth;
  precise = source.precise;
  x = source.x;
  y = source.y;
  xstart = source.xstart;
  ystart = source.ystart;
  xprevious = source.xprevious;
  yprevious = source.yprevious;
  direction = source.direction;
  speed = source.speed;
  friction = source.friction;
  gravity_direction = source.gravity_direction;
  gravity = source.gravity;
  hspeed = source.hspeed;
  vspeed = source.vspeed;
  bbox_left = source.bbox_left;
  bbox_top = source.bbox_top;
  bbox_right = source.bbox_right;
  bbox_bottom = source.bbox_bottom;
  NoteBoundingBoxChange(this);
  visible = source.visible;
  solid = source.solid;
  persistent = source.persistent;
  object_index = source.object_index;
  object = source.object;
  alarm = source.alarm;
  variables.Assign(source.variables);
  deleted = source.deleted;
  deactivated = source.deactivated;
  path_index = source.path_index;
  path_position = source.path_position;
  path_positionprevious = source.path_positionprevious;
  path_speed = source.path_speed;
  path_scale = source.path_scale;
  path_orientation = source.path_orientation;
  path_endaction = source.path_endaction;
  path_xorigin = source.path_xorigin;
  path_yorigin = source.path_yorigin;
  timeline_index = source.timeline_index;
  timeline_position = source.timeline_position;
  timeline_speed = source.timeline_speed;
  creation_code = source.creation_code;
}

// --- Setters -------------------------------------------------------------------

void CInstance::SetSpriteIndex(int32_t index) {
  sprite_index = index;
  const CSprite* sprite = GetSprite(index);
  const int32_t count = sprite != nullptr ? sprite->FrameCount() : 0;
  // Written as "not below" so a NaN frame starts over too.
  if (!(std::floor(image_index) < count)) image_index = 0;
  UpdateBoundingBox();
}

void CInstance::SetMaskIndex(int32_t index) {
  mask_index = index;
  UpdateBoundingBox();
}

void CInstance::SetObjectIndex(int32_t index) {
  object_index = index;
  object = GetObjectResource(index);
  if (object == nullptr) return;
  SetSpriteIndex(object->sprite);
  mask_index = object->mask;
  depth = object->depth;
  solid = object->solid;
  visible = object->visible;
  persistent = object->persistent;
  UpdateBoundingBox();
}

void CInstance::SetImageXScale(double value) {
  if (value == image_xscale) return;
  image_xscale = value;
  UpdateBoundingBox();
}

void CInstance::SetImageYScale(double value) {
  if (value == image_yscale) return;
  image_yscale = value;
  UpdateBoundingBox();
}

void CInstance::SetImageAngle(double value) {
  if (value == image_angle) return;
  image_angle = value;
  UpdateBoundingBox();
}

void CInstance::SetPosition(double px, double py) {
  if (px == x && py == y) return;
  x = px;
  y = py;
  UpdateBoundingBox();
}

void CInstance::SetDirection(double value) {
  if (value == direction) return;
  direction = WrapDegrees(value);
  ComputeComponents();
}

void CInstance::SetSpeed(double value) {
  if (value == speed) return;
  speed = value;
  ComputeComponents();
}

void CInstance::SetHSpeed(double value) {
  if (value == hspeed) return;
  hspeed = value;
  ComputeDirectionSpeed();
}

void CInstance::SetVSpeed(double value) {
  if (value == vspeed) return;
  vspeed = value;
  ComputeDirectionSpeed();
}

void CInstance::AddMotion(double dir, double spd) {
  const double d = Radians(dir);
  hspeed += std::cos(d) * spd;
  vspeed -= std::sin(d) * spd;
  ComputeDirectionSpeed();
}

int32_t CInstance::Alarm(int32_t index) const {
  return index >= 0 && index < kAlarmCount ? alarm[size_t(index)] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
  if (index >= 0 && index < kAlarmCount) alarm[size_t(index)] = value;
}

int32_t CInstance::ImageNumber() const {
  const CSprite* sprite = GetSprite(sprite_index);
  return sprite != nullptr ? sprite->FrameCount() : 0;
}

void CInstance::SetPathPosition(double value) {
  path_position = !(value >= 0) ? 0 : std::min(value, 1.0);
}

void CInstance::SetPathPositionPrevious(double value) {
  path_positionprevious = !(value >= 0) ? 0 : std::min(value, 1.0);
}

// --- Derived state -------------------------------------------------------------

uint64_t BoundingBoxEpoch = 0;

namespace {

BoundingBoxListener box_listener = nullptr;

}  // namespace

void SetBoundingBoxListener(BoundingBoxListener listener) { box_listener = listener; }

void NoteBoundingBoxChange(CInstance* instance) {
  ++BoundingBoxEpoch;
  if (box_listener != nullptr) box_listener(instance);
}

namespace {

// What the box of an instance with a mask sprite is made of apart from its
// place: the sprite's box about its origin, scaled, and turned when it is.
struct RBoxShape {
  bool turned;
  double x1, x2, y1, y2;  // unturned: the edges as offsets; turned: the scaled edges
  double c, s;            // the turn's cosine and sine
};

[[gnu::always_inline]] inline RBoxShape ShapeOf(const CSprite& sprite, const CInstance& instance) {
  const double image_xscale = instance.image_xscale, image_yscale = instance.image_yscale;
  const double image_angle = instance.image_angle;
  const double left = sprite.bbox_left, top = sprite.bbox_top;
  const double right = sprite.bbox_right, bottom = sprite.bbox_bottom;
  const double ox = sprite.xoffset, oy = sprite.yoffset;
  if (image_angle == 0) {
    return RBoxShape{false,
                     (left - ox) * image_xscale,
                     (right - ox) * image_xscale,
                     (top - oy) * image_yscale,
                     (bottom - oy) * image_yscale,
                     1,
                     0};
  }
  const double theta = Radians(image_angle);
  return RBoxShape{true,
                   (std::min(left, right) - ox) * image_xscale,
                   (std::max(left, right) - ox) * image_xscale,
                   (std::min(top, bottom) - oy) * image_yscale,
                   (std::max(top, bottom) - oy) * image_yscale,
                   std::cos(theta),
                   std::sin(theta)};
}

// The box of a shape placed at (px, py). Inline: every place query places
// one twice, and a returned box read back from memory whole stalls.
[[gnu::always_inline]] inline TRect32 BoxAt(const RBoxShape& shape, double px, double py) {
  TRect32 box;
  if (!shape.turned) {
    box.left = Rounded(shape.x1 + px);
    box.right = Rounded(shape.x2 + px);
    if (box.right < box.left) std::swap(box.left, box.right);
    box.top = Rounded(shape.y1 + py);
    box.bottom = Rounded(shape.y2 + py);
    if (box.bottom < box.top) std::swap(box.top, box.bottom);
    return box;
  }
  const double c = shape.c, s = shape.s;
  const double x1 = shape.x1, x2 = shape.x2, y1 = shape.y1, y2 = shape.y2;
  box.left = Rounded(px + std::min(c * x1, c * x2) + std::min(s * y1, s * y2));
  box.right = Rounded(px + std::max(c * x1, c * x2) + std::max(s * y1, s * y2));
  box.top = Rounded(py + std::min(c * y1, c * y2) - std::max(s * x1, s * x2));
  box.bottom = Rounded(py + std::max(c * y1, c * y2) - std::min(s * x1, s * x2));
  return box;
}

constexpr TRect32 kNoBox{kNoBoundingBox, kNoBoundingBox, kNoBoundingBox, kNoBoundingBox};

// The box of the instance at (px, py) with sprite as its mask sprite.
[[gnu::always_inline]] inline TRect32 BoxWith(const CSprite* sprite, const CInstance& instance,
                                              double px, double py) {
  return sprite != nullptr ? BoxAt(ShapeOf(*sprite, instance), px, py) : kNoBox;
}

}  // namespace

TRect32 CInstance::BoundingBoxAt(double px, double py) const {
  return BoxWith(MaskSprite(*this), *this, px, py);
}

void CInstance::UpdateBoundingBox() {
  NoteBoundingBoxChange(this);
  const CSprite* sprite = MaskSprite(*this);
  PutBox(*this, BoxWith(sprite, *this, x, y), sprite != nullptr && sprite->precise);
}

CInstance::RTestMove CInstance::MoveForTest(double px, double py) {
  RTestMove move{x, y, BoxOf(*this), BoxOf(*this), precise, precise, false};
  // As SetPosition, which changes nothing at the same place.
  if (px == x && py == y) return move;
  const CSprite* sprite = MaskSprite(*this);
  TRect32 there = kNoBox;
  if (sprite != nullptr) {
    const RBoxShape shape = ShapeOf(*sprite, *this);
    there = BoxAt(shape, px, py);
    move.home_box = BoxAt(shape, x, y);
  } else {
    move.home_box = kNoBox;
  }
  move.home_precise = sprite != nullptr && sprite->precise;
  move.moved = true;
  x = px;
  y = py;
  PutBox(*this, there, move.home_precise);
  return move;
}

void CInstance::ReturnFromTest(const RTestMove& move) {
  if (!move.moved) return;
  x = move.x;
  y = move.y;
  PutBox(*this, move.home_box, move.home_precise);
  if (!(move.home_box == move.box) || move.home_precise != move.precise)
    NoteBoundingBoxChange(this);
}

double VectorDirection(double dx, double dy) {
  if (dx == 0) return dy > 0 ? 270 : dy < 0 ? 90 : 0;
  const double a = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  return a > 0 ? 360 - a : -a;
}

void CInstance::ComputeDirectionSpeed() {
  direction = WrapDegrees(Snap(VectorDirection(hspeed, vspeed)));
  speed = Snap(std::sqrt(hspeed * hspeed + vspeed * vspeed));
}

void CInstance::ComputeComponents() {
  const double d = Radians(direction);
  hspeed = Snap(std::cos(d) * speed);
  vspeed = Snap(-std::sin(d) * speed);
}

// --- Motion and paths ----------------------------------------------------------

void CInstance::ApplyFrictionGravity() {
  if (friction != 0) {
    const double n = speed > 0 ? speed - friction : speed + friction;
    // Friction brings the speed to rest; it never turns the motion around.
    if ((speed > 0 && n < 0) || (speed < 0 && n > 0)) {
      SetSpeed(0);
    } else if (speed != 0) {
      SetSpeed(n);
    }
  }
  if (gravity != 0) AddMotion(gravity_direction, gravity);
}

void CInstance::StartPath(int32_t path, bool relative, double spd, double scale, double orientation,
                          int32_t endaction) {
  path_index = path;
  if (path < 0) return;
  const CPath* resource = GetPathResource(path);
  if (resource == nullptr || !(resource->Length() > 0)) {
    path_index = -1;
    return;
  }
  path_speed = spd;
  path_position = spd < 0 ? 1 : 0;
  path_positionprevious = path_position;
  path_scale = scale;
  if (scale < 0) {
    path_index = -1;
    return;
  }
  path_orientation = orientation;
  path_endaction = endaction;
  if (!relative) {
    const RComputedPoint at = resource->GetPosition(spd < 0 ? 1 : 0);
    SetPosition(at.x, at.y);
  }
  // The origin is where the path's first point lies. Started backwards the
  // instance stands on the last point, so the origin sits back along the
  // path from it; otherwise the first step would jump by the whole path.
  path_xorigin = x;
  path_yorigin = y;
  if (spd < 0) {
    const RComputedPoint first = resource->GetPosition(0);
    const RComputedPoint last = resource->GetPosition(1);
    const double theta = Radians(orientation);
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = last.x - first.x, dy = last.y - first.y;
    path_xorigin -= (c * dx + s * dy) * scale;
    path_yorigin -= (c * dy - s * dx) * scale;
  }
}

bool CInstance::PathStep() {
  if (path_index < 0) return false;
  const CPath* resource = GetPathResource(path_index);
  if (resource == nullptr) return false;
  const double length = resource->Length();
  if (!(length > 0) || path_speed == 0) return false;

  const double theta = Radians(path_orientation);
  const double c = std::cos(theta), s = std::sin(theta);
  const double factor = resource->GetPosition(path_position).speed;
  // A path scaled to nothing is covered in no distance: any motion along it
  // reaches the end at once, and no motion (factor 0) stays put; neither
  // divides by zero.
  const double rate = path_speed * factor;
  const double scaled = 100 * path_scale;
  if (scaled == 0) {
    if (rate > 0) path_position = 1;
    if (rate < 0) path_position = 0;
  } else {
    const double step = rate / scaled / length;
    if (!std::isnan(step)) path_position += step;
    if (std::isinf(path_position)) path_position = path_position > 0 ? 1 : 0;
  }

  // An end is reached by travelling onto or past it: a position resting on
  // the first point with no speed there is not an end, and exactly 0 reached
  // backwards belongs with the start.
  const bool at_start = rate < 0 && path_position <= 0;
  const bool at_end = rate > 0 && path_position >= 1;
  const bool ended = at_start || at_end;
  if (ended) {
    switch (path_endaction) {
      case 1:
        path_position += at_start ? 1 : -1;
        break;
      case 2: {
        const RComputedPoint first = resource->GetPosition(0);
        const RComputedPoint last = resource->GetPosition(1);
        const double dx = last.x - first.x, dy = last.y - first.y;
        const double mx = (c * dx + s * dy) * path_scale;
        const double my = (c * dy - s * dx) * path_scale;
        if (at_start) {
          path_xorigin -= mx;
          path_yorigin -= my;
          path_position += 1;
        } else {
          path_xorigin += mx;
          path_yorigin += my;
          path_position -= 1;
        }
        break;
      }
      case 3:
        if (at_start) {
          path_position = -path_position;
          path_speed = std::fabs(path_speed);
        } else {
          path_position = 2 - path_position;
          path_speed = -std::fabs(path_speed);
        }
        break;
      default:
        path_position = 1;
        path_index = -1;
        break;
    }
  }

  // Runs after a stop too, so the instance lands exactly on the end point.
  const RComputedPoint at = resource->GetPosition(path_position);
  const RComputedPoint first = resource->GetPosition(0);
  const double dx = at.x - first.x, dy = at.y - first.y;
  const double nx = (c * dx + s * dy) * path_scale + path_xorigin;
  const double ny = (c * dy - s * dx) * path_scale + path_yorigin;
  SetHSpeed(nx - x);
  SetVSpeed(ny - y);
  SetSpeed(0);
  SetPosition(nx, ny);
  return ended;
}

// --- Shape tests ---------------------------------------------------------------

bool CInstance::CollidesPoint(bool precise_asked, double px, double py) const {
  if (deleted) return false;
  const int32_t rx = Rounded(px), ry = Rounded(py);
  if (rx < bbox_left || rx > bbox_right || ry < bbox_top || ry > bbox_bottom) return false;
  bool wants_mask = false;
  const CSprite* sprite = PreciseSprite(*this, precise_asked, wants_mask);
  if (!wants_mask) return true;
  return sprite != nullptr && sprite->CollidesPointMask(FrameOf(*this), PlacementOf(*this), rx, ry);
}

bool CInstance::CollidesRectangle(bool precise_asked, double x1, double y1, double x2,
                                  double y2) const {
  if (deleted) return false;
  const int32_t ax = Rounded(x1), ay = Rounded(y1), bx = Rounded(x2), by = Rounded(y2);
  const TRect32 rectangle{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  const TRect32 box = BoxOf(*this);
  if (!BoxesOverlap(rectangle, box)) return false;
  bool wants_mask = false;
  const CSprite* sprite = PreciseSprite(*this, precise_asked, wants_mask);
  if (!wants_mask) return true;
  return sprite != nullptr &&
         sprite->CollidesRectangleMask(FrameOf(*this), box, rectangle, PlacementOf(*this));
}

bool CInstance::CollidesEllipse(bool precise_asked, double x1, double y1, double x2,
                                double y2) const {
  if (deleted) return false;
  const int32_t ax = Rounded(x1), ay = Rounded(y1), bx = Rounded(x2), by = Rounded(y2);
  // A flat ellipse is its rectangle.
  if (ax == bx || ay == by) return CollidesRectangle(precise_asked, x1, y1, x2, y2);
  const TRect32 rectangle{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  const TRect32 box = BoxOf(*this);
  if (!BoxesOverlap(rectangle, box)) return false;
  const double cx = (double(rectangle.left) + rectangle.right) / 2;
  const double cy = (double(rectangle.top) + rectangle.bottom) / 2;
  const double rx = (double(rectangle.right) - rectangle.left) / 2;
  const double ry = (double(rectangle.bottom) - rectangle.top) / 2;
  const auto inside = [&](double px, double py) {
    const double ex = (px - cx) / rx, ey = (py - cy) / ry;
    return ex * ex + ey * ey <= 1;
  };
  const bool meets = (cx >= box.left && cx <= box.right) || (cy >= box.top && cy <= box.bottom) ||
                     inside(box.left, box.top) || inside(box.right, box.top) ||
                     inside(box.left, box.bottom) || inside(box.right, box.bottom);
  if (!meets) return false;
  bool wants_mask = false;
  const CSprite* sprite = PreciseSprite(*this, precise_asked, wants_mask);
  if (!wants_mask) return true;
  return sprite != nullptr &&
         sprite->CollidesEllipseMask(FrameOf(*this), box, rectangle, PlacementOf(*this));
}

bool CInstance::CollidesLine(bool precise_asked, double x1, double y1, double x2, double y2) const {
  if (deleted) return false;
  // Clipping works on the rounded segment, so a segment that rounds into the
  // box never needs its real ends outside it and a vertical one divides
  // nothing.
  const int32_t rx1 = Rounded(x1), ry1 = Rounded(y1), rx2 = Rounded(x2), ry2 = Rounded(y2);
  const TRect32 segment{std::min(rx1, rx2), std::min(ry1, ry2), std::max(rx1, rx2),
                        std::max(ry1, ry2)};
  const TRect32 box = BoxOf(*this);
  if (!BoxesOverlap(segment, box)) return false;
  double ax = rx1, ay = ry1, bx = rx2, by = ry2;
  if (bx < ax) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  // The overlap test keeps left..right within ax..bx, so a clip only happens
  // when bx > ax.
  if (ax < box.left) {
    ay += (box.left - ax) * (by - ay) / (bx - ax);
    ax = box.left;
  }
  if (bx > box.right) {
    by += (box.right - bx) * (by - ay) / (bx - ax);
    bx = box.right;
  }
  if ((ay < box.top && by < box.top) || (ay > box.bottom && by > box.bottom)) return false;
  bool wants_mask = false;
  const CSprite* sprite = PreciseSprite(*this, precise_asked, wants_mask);
  if (!wants_mask) return true;
  return sprite != nullptr &&
         sprite->CollidesLineMask(FrameOf(*this), box, Rounded(ax), Rounded(ay), Rounded(bx),
                                  Rounded(by), PlacementOf(*this));
}

bool CInstance::CollidesInstance(const CInstance& other_instance, bool precise_asked) const {
  const TRect32 box = BoxOf(*this), other_box = BoxOf(other_instance);
  if (!BoxesOverlap(box, other_box)) return false;
  if (&other_instance == this || deleted || other_instance.deleted) return false;
  // Without a mask sprite an instance has no shape: two such instances share
  // the far-away box and would otherwise collide with each other every step.
  const CSprite* sprite = MaskSprite(*this);
  const CSprite* other_sprite = MaskSprite(other_instance);
  if (sprite == nullptr || other_sprite == nullptr) return false;
  if (!precise_asked || (!precise && !other_instance.precise)) return true;
  if (sprite->FrameCount() == 0 || other_sprite->FrameCount() == 0) return false;
  return sprite->CollidesMasks(FrameOf(*this), box, PlacementOf(*this), *other_sprite,
                               FrameOf(other_instance), other_box, PlacementOf(other_instance));
}

// --- The record of saved rooms ---------------------------------------------------

void CInstance::Save(CStream& stream) const {
  stream.WriteInteger(id);
  stream.WriteInteger(sprite_index);
  stream.WriteReal(image_index);
  stream.WriteReal(image_speed);
  stream.WriteReal(image_xscale);
  stream.WriteReal(image_yscale);
  stream.WriteReal(image_angle);
  stream.WriteReal(image_alpha);
  stream.WriteInteger(image_blend);
  stream.WriteInteger(mask_index);
  stream.WriteReal(depth);
  stream.WriteBoolean(precise);
  stream.WriteReal(x);
  stream.WriteReal(y);
  stream.WriteReal(xstart);
  stream.WriteReal(ystart);
  stream.WriteReal(xprevious);
  stream.WriteReal(yprevious);
  stream.WriteReal(direction);
  stream.WriteReal(speed);
  stream.WriteReal(friction);
  stream.WriteReal(gravity_direction);
  stream.WriteReal(gravity);
  stream.WriteReal(hspeed);
  stream.WriteReal(vspeed);
  // Right before top, as the record has always had it.
  stream.WriteInteger(bbox_left);
  stream.WriteInteger(bbox_right);
  stream.WriteInteger(bbox_top);
  stream.WriteInteger(bbox_bottom);
  stream.WriteBoolean(visible);
  stream.WriteBoolean(solid);
  stream.WriteBoolean(persistent);
  stream.WriteInteger(object_index);
  for (const int32_t value : alarm) stream.WriteInteger(value);
  stream.WriteBoolean(deleted);
  stream.WriteBoolean(deactivated);
  stream.WriteInteger(path_index);
  stream.WriteReal(path_position);
  stream.WriteReal(path_positionprevious);
  stream.WriteReal(path_speed);
  stream.WriteReal(path_scale);
  stream.WriteReal(path_orientation);
  stream.WriteInteger(path_endaction);
  stream.WriteReal(path_xorigin);
  stream.WriteReal(path_yorigin);
  stream.WriteInteger(timeline_index);
  stream.WriteReal(timeline_position);
  stream.WriteReal(timeline_speed);
  stream.WriteString(creation_code);
  variables.SaveToStream(stream);
}

bool CInstance::Load(CStream& stream) {
  // Read into a scratch instance so a truncated record changes nothing.
  CInstance read;
  try {
    read.id = stream.ReadInteger();
    read.sprite_index = stream.ReadInteger();
    read.image_index = stream.ReadReal();
    read.image_speed = stream.ReadReal();
    read.image_xscale = stream.ReadReal();
    read.image_yscale = stream.ReadReal();
    read.image_angle = stream.ReadReal();
    read.image_alpha = stream.ReadReal();
    read.image_blend = stream.ReadInteger();
    read.mask_index = stream.ReadInteger();
    read.depth = stream.ReadReal();
    read.precise = stream.ReadBoolean();
    read.x = stream.ReadReal();
    read.y = stream.ReadReal();
    read.xstart = stream.ReadReal();
    read.ystart = stream.ReadReal();
    read.xprevious = stream.ReadReal();
    read.yprevious = stream.ReadReal();
    read.direction = stream.ReadReal();
    read.speed = stream.ReadReal();
    read.friction = stream.ReadReal();
    read.gravity_direction = stream.ReadReal();
    read.gravity = stream.ReadReal();
    read.hspeed = stream.ReadReal();
    read.vspeed = stream.ReadReal();
    read.bbox_left = stream.ReadInteger();
    read.bbox_right = stream.ReadInteger();
    read.bbox_top = stream.ReadInteger();
    read.bbox_bottom = stream.ReadInteger();
    read.visible = stream.ReadBoolean();
    read.solid = stream.ReadBoolean();
    read.persistent = stream.ReadBoolean();
    read.object_index = stream.ReadInteger();
    for (int32_t& value : read.alarm) value = stream.ReadInteger();
    read.deleted = stream.ReadBoolean();
    read.deactivated = stream.ReadBoolean();
    read.path_index = stream.ReadInteger();
    read.path_position = stream.ReadReal();
    read.path_positionprevious = stream.ReadReal();
    read.path_speed = stream.ReadReal();
    read.path_scale = stream.ReadReal();
    read.path_orientation = stream.ReadReal();
    read.path_endaction = stream.ReadInteger();
    read.path_xorigin = stream.ReadReal();
    read.path_yorigin = stream.ReadReal();
    read.timeline_index = stream.ReadInteger();
    read.timeline_position = stream.ReadReal();
    read.timeline_speed = stream.ReadReal();
    stream.ReadString(read.creation_code);
    // A list of another version would leave the rest of the stream misread.
    if (!read.variables.LoadFromStream(stream)) return false;
  } catch (const StreamReadError&) {
    return false;
  }
  read.object = GetObjectResource(read.object_index);
  Assign(read);
  return true;
}
