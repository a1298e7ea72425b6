// Core_Vector.h: 3D vectors and the angle conventions shared by camera, physics and octtree.
// Angles are degrees; alpha turns in the x-y plane from +x towards +y, beta rises towards +z.
#pragma once

#include <cmath>

namespace kelvo {

inline constexpr double kPi = 3.141592653589793;

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { return a = a - b; }

inline double sqr(double x) { return x * x; }
inline double degtorad(double d) { return d * kPi / 180.0; }
inline double radtodeg(double r) { return r * 180.0 / kPi; }
inline double max(double a, double b) { return a >= b ? a : b; }
inline double min(double a, double b) { return a >= b ? b : a; }

inline double lengthdir_x(double length, double angle) {
  return length * std::cos(degtorad(angle));
}
inline double lengthdir_y(double length, double angle) {
  return length * std::sin(degtorad(angle));
}

// (L cos b cos a, L cos b sin a, L sin b), composed from the 2D helpers.
inline Vec3 lengthdir(double alpha, double beta, double length) {
  double h = lengthdir_x(length, beta);
  return {lengthdir_x(h, alpha), lengthdir_y(h, alpha), lengthdir_y(length, beta)};
}

inline double dot_product(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double cross_product_x(Vec3 a, Vec3 b) { return a.y * b.z - b.y * a.z; }
inline double cross_product_y(Vec3 a, Vec3 b) { return a.z * b.x - a.x * b.z; }
inline double cross_product_z(Vec3 a, Vec3 b) { return a.x * b.y - b.x * a.y; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {cross_product_x(a, b), cross_product_y(a, b), cross_product_z(a, b)};
}
inline double length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline double distance(Vec3 a, Vec3 b) { return length(b - a); }

inline double direction_2d(double x1, double y1, double x2, double y2) {
  return radtodeg(std::atan2(y2 - y1, x2 - x1));
}
inline double distance_2d(double x1, double y1, double x2, double y2) {
  return std::sqrt(sqr(x1 - x2) + sqr(y1 - y2));
}
inline double direction_alpha(Vec3 a, Vec3 b) { return direction_2d(a.x, a.y, b.x, b.y); }
inline double direction_beta(Vec3 a, Vec3 b) {
  return radtodeg(std::atan2(b.z - a.z, distance_2d(a.x, a.y, b.x, b.y)));
}

// The signed turn from a to b, folded into [-180, 180].
double angle_diff(double a, double b);

// Whether p lies inside the view cone of half-angle `angle` (degrees) from eye towards target.
bool in_angle_field(Vec3 eye, Vec3 target, Vec3 p, double angle);

// Whether p lies in the axis-aligned box with corners a and b, bounds included.
bool box_collision(Vec3 a, Vec3 b, Vec3 p);

}  // namespace kelvo
