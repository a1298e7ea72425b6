// Core_Camera.h: the engine's one camera in world space and the projection of world points to
// pixel positions. The GL matrices are built from this record by the render side.
#pragma once

#include "Core_Params.h"
#include "Core_Vector.h"

namespace kelvo {

struct Camera {
  Vec3 from, to, up;
  Vec3 forward;  // unit vector from eye to target
  Vec3 side;     // side axis scaled by aspect * tan(half field of view)
  Vec3 lift;     // up axis perpendicular to forward, scaled by tan(half field of view)
  double ortho_sign = 0.0, ortho_x = 0.0, ortho_y = 0.0;

  // Places the camera by angles and distance: mode 0 stands at (x, y, z) and looks along the
  // angles, mode 1 orbits (x, y, z) at the distance; other modes keep eye and target.
  void Set(const RenderSettings& r, double alpha, double beta, double roll, Vec3 p, double length,
           int32_t mode);

  // Projects a world point to pixels from the top-left corner; returns and keeps the sign
  // (1 in front of the eye, 0 on the eye plane, -1 behind).
  double ToOrtho(const RenderSettings& r, Vec3 p);
};

// The aspect the projection uses: the setting, or width / height when it is 0.
inline double EffectiveAspect(const RenderSettings& r) {
  return r.aspect != 0.0 ? r.aspect : r.width / r.height;
}

// tan of half the field of view.
inline double HalfFieldTangent(const RenderSettings& r) { return std::tan(r.angle * kPi / 360.0); }

}  // namespace kelvo
