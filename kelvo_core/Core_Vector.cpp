// Core_Vector.cpp: angle folding, the view-cone test, the box test and their exports.
#include "Core_Vector.h"

#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"

namespace kelvo {

// Answers how directions and points lie relative to one another, with all angles in degrees.
// angle_diff folds both angles into one turn and returns the signed shorter way from a to b: 350
// to 10 gives 20, and 10 to 350 gives -20. The exports rebuild vectors from loose doubles and pass
// them on. Nothing here keeps state; only the view-cone export reads any, taking the engine's
// camera.
double angle_diff(double a, double b) {
  // An infinite or NaN angle can never be brought into range; leave it to propagate.
  if (!std::isfinite(a) || !std::isfinite(b)) return b - a;
  // fmod is exact, so this equals stepping by 360 one turn at a time.
  a = std::fmod(a, 360.0);
  if (a < 0.0) a += 360.0;
  b = std::fmod(b, 360.0);
  if (b < 0.0) b += 360.0;
  if (b > a + 180.0) return -(360.0 - b + a);
  if (a > b + 180.0) return 360.0 - a + b;
  return b - a;
}

// Measures the angle at eye between the directions to p and to target; distance plays no part, so
// points far beyond target can pass.
bool in_angle_field(Vec3 eye, Vec3 target, Vec3 p, double angle) {
  Vec3 r = p - eye;
  Vec3 v = target - eye;
  double d = dot_product(r, v);
  double n = length(r) * length(v);
  // With p or target on the eye there is no direction to compare, and the division below would be
  // 0/0; such a point counts as inside.
  if (n == 0.0) return true;
  // Rounding can push the cosine just past +-1, where acos has no value.
  double c = d / n;
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  double a = radtodeg(std::acos(c));
  // acos yields 0 to 180, so angle is half the cone's opening: at 30, a point 20 degrees off the
  // axis passes and one 40 off fails. From 180 up this test rejects nothing.
  if (angle < a && a < 360.0 - angle) return false;
  if (a < -angle && a > angle - 360.0) return false;
  return true;
}

// The corners may come in any order, and points on a face count as inside. A NaN coordinate in p
// fails its comparisons, so the point is outside.
bool box_collision(Vec3 a, Vec3 b, Vec3 p) {
  return p.x >= min(a.x, b.x) && p.x <= max(a.x, b.x) && p.y >= min(a.y, b.y) &&
         p.y <= max(a.y, b.y) && p.z >= min(a.z, b.z) && p.z <= max(a.z, b.z);
}

}  // namespace kelvo

using kelvo::Vec3;

extern "C" {

// A C call returns one double, so a vector takes three calls, each computing it afresh; pass all
// three the same arguments.
double kelvo_core_lengthdir_x(double alpha, double beta, double length) {
  return kelvo::lengthdir(alpha, beta, length).x;
}
double kelvo_core_lengthdir_y(double alpha, double beta, double length) {
  return kelvo::lengthdir(alpha, beta, length).y;
}
double kelvo_core_lengthdir_z(double alpha, double beta, double length) {
  return kelvo::lengthdir(alpha, beta, length).z;
}
double kelvo_core_direction_alpha(double x1, double y1, double z1, double x2, double y2,
                                  double z2) {
  return kelvo::direction_alpha({x1, y1, z1}, {x2, y2, z2});
}
double kelvo_core_direction_beta(double x1, double y1, double z1, double x2, double y2, double z2) {
  return kelvo::direction_beta({x1, y1, z1}, {x2, y2, z2});
}
double kelvo_core_distance(double x1, double y1, double z1, double x2, double y2, double z2) {
  return kelvo::distance({x1, y1, z1}, {x2, y2, z2});
}
double kelvo_core_dot_product(double a1, double a2, double a3, double b1, double b2, double b3) {
  return kelvo::dot_product({a1, a2, a3}, {b1, b2, b3});
}
double kelvo_core_cross_product_x(double a1, double a2, double a3, double b1, double b2,
                                  double b3) {
  return kelvo::cross_product_x({a1, a2, a3}, {b1, b2, b3});
}
double kelvo_core_cross_product_y(double a1, double a2, double a3, double b1, double b2,
                                  double b3) {
  return kelvo::cross_product_y({a1, a2, a3}, {b1, b2, b3});
}
double kelvo_core_cross_product_z(double a1, double a2, double a3, double b1, double b2,
                                  double b3) {
  return kelvo::cross_product_z({a1, a2, a3}, {b1, b2, b3});
}
double kelvo_core_angle_difference(double a, double b) { return kelvo::angle_diff(a, b); }
// The cone's axis runs from the camera's position to its target as they stand at the call.
double kelvo_core_in_angle_field(double x, double y, double z, double angle) {
  const kelvo::Camera& c = kelvo::TheEngine().camera;
  return kelvo::Truth(kelvo::in_angle_field(c.from, c.to, {x, y, z}, angle));
}

}  // extern "C"
