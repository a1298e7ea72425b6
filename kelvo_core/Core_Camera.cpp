// Core_Camera.cpp: camera placement, point projection and the camera exports.
#include "Core_Camera.h"

#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"

namespace kelvo {

// Turns angles and a distance into an eye, a target and three view axes, then uses those axes to
// project world points to pixels. Set must run before ToOrtho, which reads the axes and leaves its
// result in the ortho fields for the getters. Both work on the engine's single camera, so a later
// call overwrites an earlier result.
void Camera::Set(const RenderSettings& r, double alpha, double beta, double roll, Vec3 p,
                 double len, int32_t mode) {
  Vec3 d = lengthdir(alpha, beta, len);
  Vec3 s = lengthdir(alpha + 90.0, roll, 1.0);
  Vec3 u = cross(d, s);
  u = u / length(u);
  if (mode == 0) {
    from = p;
    to = from + d;
  } else if (mode == 1) {
    to = p;
    from = to + d;
  }
  up = u;
  Vec3 f = to - from;
  forward = f / length(f);
  double t = HalfFieldTangent(r);
  // In modes 0 and 1 up is already at right angles to forward; in other modes the old eye and
  // target meet a new up, and this removes its part along forward.
  Vec3 l = up - forward * dot_product(up, forward);
  lift = l / length(l) * t;
  side = cross(lift, forward) * EffectiveAspect(r);
}

double Camera::ToOrtho(const RenderSettings& r, Vec3 p) {
  double t = HalfFieldTangent(r);
  double a = EffectiveAspect(r);
  Vec3 v = p - from;
  double depth = dot_product(v, forward);
  if (depth > 0.0) {
    v = v / depth;
    ortho_sign = 1.0;
    // The dot product carries side's length a * t, so dividing by its square leaves -1 to 1 across
    // the view. This holds only while aspect and field of view are those Set used. At width 640, a
    // quotient of 0.5 gives 320 - 160 = 160.
    ortho_x = r.width / 2.0 - (dot_product(v, side) / sqr(a * t)) * r.width / 2.0;
    ortho_y = r.height / 2.0 - (dot_product(v, lift) / sqr(t)) * r.height / 2.0;
  } else {
    // On the eye plane, behind the eye, or a NaN depth: no screen position.
    ortho_sign = depth < 0.0 ? -1.0 : 0.0;
    ortho_x = 0.0;
    ortho_y = 0.0;
  }
  return ortho_sign;
}

}  // namespace kelvo

using kelvo::TheEngine;

extern "C" {

double kelvo_core_camera_set(double alpha, double beta, double roll, double x, double y, double z,
                             double length, double mode) {
  kelvo::Engine& e = TheEngine();
  e.camera.Set(e.params.render, alpha, beta, roll, {x, y, z}, length, kelvo::TruncInt32(mode));
  return e.ApplyCamera();
}

double kelvo_core_camera_to_ortho(double x, double y, double z) {
  kelvo::Engine& e = TheEngine();
  return e.camera.ToOrtho(e.params.render, {x, y, z});
}

// These three hold the result of the last kelvo_core_camera_to_ortho call.
double kelvo_core_camera_ortho_sign(void) { return TheEngine().camera.ortho_sign; }
double kelvo_core_camera_ortho_x(void) { return TheEngine().camera.ortho_x; }
double kelvo_core_camera_ortho_y(void) { return TheEngine().camera.ortho_y; }
double kelvo_core_camera_from_x(void) { return TheEngine().camera.from.x; }
double kelvo_core_camera_from_y(void) { return TheEngine().camera.from.y; }
double kelvo_core_camera_from_z(void) { return TheEngine().camera.from.z; }
double kelvo_core_camera_to_x(void) { return TheEngine().camera.to.x; }
double kelvo_core_camera_to_y(void) { return TheEngine().camera.to.y; }
double kelvo_core_camera_to_z(void) { return TheEngine().camera.to.z; }
double kelvo_core_camera_up_x(void) { return TheEngine().camera.up.x; }
double kelvo_core_camera_up_y(void) { return TheEngine().camera.up.y; }
double kelvo_core_camera_up_z(void) { return TheEngine().camera.up.z; }

}  // extern "C"
