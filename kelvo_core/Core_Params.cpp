// Core_Params.cpp: stores and reads of the selector-driven settings, and their exports.
#include "Core_Params.h"

#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"

namespace kelvo {

namespace {

// The physics switches held as 32-bit integers, by selector from 192.
int32_t* IntSwitch(PhysicsSwitches& p, int32_t selector) {
  // The returned pointer leads into the caller's struct, so this one table serves both Get, which
  // reads through it, and Set, which writes. Selectors 209, 211 and 218 get null here because
  // their fields are doubles; Get and Set handle them by name.
  switch (selector) {
    case 192:
      return &p.gravity_mode;
    case 193:
      return &p.covalence_force_mode;
    case 194:
      return &p.covalence_force_first_stream;
    case 195:
      return &p.covalence_force_last_stream;
    case 196:
      return &p.covalence_force_iterative_stream;
    case 197:
      return &p.force_mode;
    case 198:
      return &p.global_force_mode;
    case 199:
      return &p.black_hole_mode;
    case 200:
      return &p.range_collision_mode;
    // The default of this field is 202, itself a number from the shared selector range. So 202 and
    // 203 are values to store here and have no case of their own; 207 and 208 stand in the same
    // relation to selector 206.
    case 201:
      return &p.range_collision_type;
    case 204:
      return &p.surface_collision_mode;
    case 205:
      return &p.surface_collision_mode_2d;
    case 206:
      return &p.surface_collision_type;
    case 210:
      return &p.inertion_mode;
    case 212:
      return &p.inertion_range;
    case 213:
      return &p.inertion_surface;
    case 214:
      return &p.inertion_force;
    case 215:
      return &p.inertion_global_force;
    case 216:
      return &p.inertion_wave_force;
    case 217:
      return &p.inertion_move;
    case 219:
      return &p.wave_force_mode;
    default:
      return nullptr;
  }
}

// Render settings stored as a truncated integer by the single-value setter.
int32_t* IntSetting(RenderSettings& r, int32_t selector) {
  // Being listed here makes a setting writable through Set, not readable: Get has its own list.
  // Depth type (75), blend (100) and the hints, for example, can be stored but Get answers false
  // for them.
  switch (selector) {
    case 38:
      return &r.orientation;
    case 48:
      return &r.mask_depth;
    case 53:
      return &r.dither;
    case 54:
      return &r.texturing_2d;
    case 55:
      return &r.normalize;
    case 59:
      return &r.lighting;
    case 74:
      return &r.depth_test;
    case 75:
      return &r.depth_type;
    case 84:
      return &r.alpha_test;
    case 95:
      return &r.cull_face;
    case 96:
      return &r.cull_type;
    case 100:
      return &r.blend;
    case 119:
      return &r.fog;
    case 124:
      return &r.fog_mode;
    case 125:
      return &r.fog_src;
    case 131:
      return &r.stencil_test;
    case 159:
    case 160:
    case 161:
    case 162:
    case 163:
      // Five selectors fold onto one array: 159 gives hint[0], 161 gives hint[2] and 163 gives
      // hint[4]. The case labels are what keep the index inside the five entries.
      return &r.hint[selector - 159];
    default:
      return nullptr;
  }
}

// Render settings stored as the double itself.
double* RealSetting(RenderSettings& r, int32_t selector) {
  // These fields take the value unconverted, so fractions survive: an angle of 45.5 stays 45.5,
  // where an entry of IntSetting would keep 45.
  switch (selector) {
    case 32:
      return &r.width;
    case 33:
      return &r.height;
    case 34:
      return &r.angle;
    case 35:
      return &r.near_plane;
    case 36:
      return &r.far_plane;
    case 37:
      return &r.aspect;
    case 46:
      return &r.text_newline;
    case 121:
      return &r.fog_start;
    case 122:
      return &r.fog_end;
    case 123:
      return &r.fog_density;
    default:
      return nullptr;
  }
}

}  // namespace

// On success the value is written as a double, whatever the field's own type; on false, *value is
// left untouched, so the caller must not read it without checking the result.
bool Params::Get(int32_t selector, double* value) const {
  const RenderSettings& r = render;
  const PhysicsSwitches& p = physics;
  switch (selector) {
    case 32:
      *value = r.width;
      return true;
    case 33:
      *value = r.height;
      return true;
    case 34:
      *value = r.angle;
      return true;
    case 35:
      *value = r.near_plane;
      return true;
    case 36:
      *value = r.far_plane;
      return true;
    case 37:
      *value = r.aspect;
      return true;
    case 38:
      *value = r.orientation;
      return true;
    // The four text measures are read one by one through 42 to 45 but written together through
    // selector 41 in Set4.
    case 42:
      *value = r.text_sizex;
      return true;
    case 43:
      *value = r.text_sizey;
      return true;
    case 44:
      *value = r.text_sepx;
      return true;
    case 45:
      *value = r.text_sepy;
      return true;
    case 46:
      *value = r.text_newline;
      return true;
    case 48:
      *value = r.mask_depth;
      // The colour masks read back as 0 or 1, since Set4 stores the outcome of a comparison under
      // selector 47.
      return true;
    case 49:
      *value = r.mask_red;
      return true;
    case 50:
      *value = r.mask_green;
      return true;
    case 51:
      *value = r.mask_blue;
      return true;
    case 52:
      *value = r.mask_alpha;
      return true;
    case 53:
      *value = r.dither;
      return true;
    case 54:
      *value = r.texturing_2d;
      return true;
    case 55:
      *value = r.normalize;
      return true;
    case 59:
      *value = r.lighting;
      return true;
    case 74:
      *value = r.depth_test;
      return true;
    case 125:
      *value = r.fog_src;
      return true;
    case 131:
      *value = r.stencil_test;
      return true;
    // The stencil function, reference and mask are read separately here; Set3 stores all three at
    // once under 133.
    case 134:
      *value = r.stencil_func;
      return true;
    case 143:
      *value = r.stencil_ref;
      return true;
    case 144:
      *value = r.stencil_mask;
      return true;
    case 186:
      *value = r.texture_multi_mode ? 1.0 : 0.0;
      return true;
    case 187:
      *value = r.texture_unit_count;
      return true;
    case 209:
      *value = p.surface_collision_sample;
      return true;
    case 211:
      *value = p.inertion_friction;
      return true;
    case 218:
      *value = p.inertion_factor;
      return true;
    default:
      break;
  }
  // The range also lets through numbers without an integer switch, such as 202; IntSwitch returns
  // null for them and the result is false.
  if (selector >= 192 && selector <= 219) {
    // IntSwitch wants a mutable struct because Set shares it. The cast is harmless as long as the
    // pointer is just read here, which keeps Get const in effect.
    if (const int32_t* s = IntSwitch(const_cast<PhysicsSwitches&>(p), selector)) {
      *value = *s;
      return true;
    }
  }
  return false;
}

// The three tables share no selector, so the order of the lookups does not matter; a selector
// added to two of them would reach the first alone. One that matches nothing is ignored without a
// report.
void Params::Set(int32_t selector, double value) {
  if (double* d = RealSetting(render, selector)) {
    *d = value;
    return;
  }
  if (int32_t* i = IntSetting(render, selector)) {
    *i = TruncInt32(value);
    return;
  }
  if (int32_t* s = IntSwitch(physics, selector)) {
    *s = TruncInt32(value);
    return;
  }
  switch (selector) {
    case 209:
      physics.surface_collision_sample = value;
      break;
    case 211:
      physics.inertion_friction = value;
      break;
    // Zero of either sign is dropped and the former factor stays; a negative factor is stored as
    // given.
    case 218:
      // The inertion factor scales every boost; zero would silently switch boosts off.
      if (value != 0.0) physics.inertion_factor = value;
      break;
    default:
      break;
  }
}

void Params::Set2(int32_t selector, double a, double b) {
  switch (selector) {
    case 85:
      // The comparison type is a selector constant and is truncated, while the reference value
      // keeps its fraction.
      render.alpha_type = TruncInt32(a);
      render.alpha_ref = b;
      break;
    case 101:
      render.blend_src = TruncInt32(a);
      render.blend_dst = TruncInt32(b);
      break;
    default:
      break;
  }
}

void Params::Set3(int32_t selector, double a, double b, double c) {
  // 133 is a write-only selector for the group; the parts have their own numbers for reading.
  if (selector == 133) {
    render.stencil_func = TruncInt32(a);
    render.stencil_ref = b;
    render.stencil_mask = c;
  }
}

void Params::Set4(int32_t selector, double a, double b, double c, double d) {
  switch (selector) {
    case 41:
      render.text_sizex = a;
      render.text_sizey = b;
      render.text_sepx = c;
      render.text_sepy = d;
      break;
    case 47:
      // A channel is on just when its truncated value equals 1: 1.9 becomes 1 and switches it on,
      // 2 switches it off. The depth mask under 48 differs, as it keeps the truncated integer
      // itself.
      render.mask_red = TruncInt32(a) == 1;
      render.mask_green = TruncInt32(b) == 1;
      render.mask_blue = TruncInt32(c) == 1;
      render.mask_alpha = TruncInt32(d) == 1;
      break;
    case 120:
      // Fog colour is held in single precision, so a component such as 0.1 is rounded here, unlike
      // the draw colour below, which stays double.
      render.fog_color[0] = static_cast<float>(a);
      render.fog_color[1] = static_cast<float>(b);
      render.fog_color[2] = static_cast<float>(c);
      render.fog_color[3] = static_cast<float>(d);
      break;
    case 189:
      render.draw_color[0] = a;
      render.draw_color[1] = b;
      render.draw_color[2] = c;
      render.draw_color[3] = d;
      break;
    default:
      break;
  }
}

}  // namespace kelvo

using kelvo::TheEngine;
using kelvo::TruncInt32;

extern "C" {

double kelvo_core_get_double_di(int selector) { return TheEngine().GetDouble(selector); }
// The selector is truncated towards zero before the lookup, so 192.7 reads selector 192.
double kelvo_core_get_double(double selector) {
  return kelvo_core_get_double_di(TruncInt32(selector));
}

// Single values go through the engine's SetDouble instead of straight to params. The result is
// true for every selector, so it does not tell whether anything was stored.
bool kelvo_core_set_double_di(int selector, double value) {
  TheEngine().SetDouble(selector, value);
  return true;
}
double kelvo_core_set_double(double selector, double value) {
  return kelvo::Truth(kelvo_core_set_double_di(TruncInt32(selector), value));
}

// The render settings of the exports below are read by the rendering exports of the calling
// thread only, never by a step on the worker: they are stored without waiting for one.
double kelvo_core_set_2double(double selector, double a, double b) {
  kelvo::Engine& e = TheEngine();
  // Store first, then apply: whatever ApplySetting2 reads from params already holds the new
  // values. The exports for three and four values keep the same order.
  e.params.Set2(TruncInt32(selector), a, b);
  kelvo::ApplySetting2(e, TruncInt32(selector), a, b);
  return 1.0;
}

bool kelvo_core_set_3double_di(int selector, double a, double b, double c) {
  kelvo::Engine& e = TheEngine();
  e.params.Set3(selector, a, b, c);
  kelvo::ApplySetting3(e, selector, a, b, c);
  return true;
}
double kelvo_core_set_3double(double selector, double a, double b, double c) {
  return kelvo::Truth(kelvo_core_set_3double_di(TruncInt32(selector), a, b, c));
}

double kelvo_core_set_4double(double selector, double a, double b, double c, double d) {
  kelvo::Engine& e = TheEngine();
  e.params.Set4(TruncInt32(selector), a, b, c, d);
  kelvo::ApplySetting4(e, TruncInt32(selector), a, b, c, d);
  return 1.0;
}

// Here e is the fifth value, not the engine as in the setters above, so the engine is fetched
// inside the call.
double kelvo_core_set_5double(double selector, double a, double b, double c, double d, double e) {
  // Lights and materials: state of the rendering context, nothing stored.
  kelvo::ApplySetting5(TheEngine(), TruncInt32(selector), a, b, c, d, e);
  return 1.0;
}

}  // extern "C"
