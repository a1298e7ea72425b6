// Core_Params.h: the engine's stored render settings and physics switches, addressed by
// selector. Selectors and the value constants they take share one numbering from 16 to 346.
#pragma once

#include <cstdint>

namespace kelvo {

// Selectors and value constants used by more than one unit.
enum Selector : int32_t {
  kSelWindow = 16,
  kSelDeviceContext = 17,
  kSelMainContext = 18,
  kSelVirtualContext = 19,
  kSelFrontFaceClockwise = 39,
  kSelFrontFaceCounterClockwise = 40,
  kSelRangeCollisionMove = 202,
  kSelRangeCollisionCorrect = 203,
  kSelSurfaceCollisionMove = 207,
  kSelSurfaceCollisionCorrect = 208,
  kSelSurfaceOrientation = 288,
  kSelWaveInward = 319,
  kSelWaveOutward = 320,
  kSelWaveFrontOut = 321,
  kSelWaveFrontIn = 322,
  kSelFirstCount = 323,
  kSelFirstCurrent = 335,
  kSelLast = 346,
};

struct RenderSettings {
  double width = 0.0, height = 0.0, angle = 45.0, near_plane = 1.0, far_plane = 1024.0;
  double aspect = 0.0;
  int32_t orientation = 40;
  double text_sizex = 32.0, text_sizey = 32.0, text_sepx = 0.0, text_sepy = 0.0;
  double text_newline = 0.0;
  int32_t mask_depth = 1;
  int32_t mask_red = 1, mask_green = 1, mask_blue = 1, mask_alpha = 1;
  int32_t dither = 0, texturing_2d = 0, normalize = 0, lighting = 0, depth_test = 0;
  int32_t depth_type = 83;
  int32_t alpha_test = 0, alpha_type = 94;
  double alpha_ref = 0.0;
  int32_t cull_face = 0, cull_type = 98;
  int32_t blend = 0, blend_src = 110, blend_dst = 111;
  int32_t fog = 0;
  float fog_color[4] = {0, 0, 0, 0};
  double fog_start = 0.0, fog_end = 0.0, fog_density = 0.0;
  int32_t fog_mode = 128, fog_src = 126;
  int32_t stencil_test = 0, stencil_func = 142;
  double stencil_ref = 1.0, stencil_mask = 4294967295.0;
  int32_t hint[5] = {166, 166, 166, 166, 166};  // fog, perspective, point, line, polygon
  bool texture_multi_mode = false;
  int32_t texture_unit_count = 0;
  double draw_color[4] = {1.0, 1.0, 1.0, 1.0};
};

struct PhysicsSwitches {
  int32_t gravity_mode = 0;
  int32_t covalence_force_mode = 0;
  int32_t covalence_force_first_stream = 0;
  int32_t covalence_force_last_stream = 0;
  int32_t covalence_force_iterative_stream = 0;
  int32_t force_mode = 0;
  int32_t global_force_mode = 0;
  int32_t black_hole_mode = 0;
  int32_t range_collision_mode = 0;
  int32_t range_collision_type = kSelRangeCollisionMove;
  int32_t surface_collision_mode = 0;
  int32_t surface_collision_mode_2d = 0;
  int32_t surface_collision_type = kSelSurfaceCollisionMove;
  double surface_collision_sample = 1024.0;
  int32_t inertion_mode = 0;
  double inertion_friction = 1.0;
  int32_t inertion_range = 0;
  int32_t inertion_surface = 0;
  int32_t inertion_force = 0;
  int32_t inertion_global_force = 0;
  int32_t inertion_wave_force = 0;
  int32_t inertion_move = 0;
  double inertion_factor = 1.0;
  int32_t wave_force_mode = 0;
};

struct Params {
  RenderSettings render;
  PhysicsSwitches physics;

  // The value of a readable stored setting or switch; false when the selector has none here
  // (handles and list sizes are answered by the engine).
  bool Get(int32_t selector, double* value) const;
  void Set(int32_t selector, double value);
  void Set2(int32_t selector, double a, double b);
  void Set3(int32_t selector, double a, double b, double c);
  void Set4(int32_t selector, double a, double b, double c, double d);
};

}  // namespace kelvo
