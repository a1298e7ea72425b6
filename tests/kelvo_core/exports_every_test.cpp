// Every export of the engine is present by name and callable, and the library reloads fresh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "exports_library_support.h"

namespace {

// One set of values for a whole pass over kExports. A parameter takes the field of its own kind,
// so an export with several double parameters receives the same real in each of them:
// kelvo_core_substance_set_mass with 12345.0 gets 12345.0 both as the id and as the mass.
struct Args {
  double real;
  int integer;
  bool flag;
  // Passed where an export takes an intptr_t handle. The values used are not handles the engine
  // gave out, so an export has to look the handle up among its own objects; reading memory through
  // a value such as 12345 would crash the test.
  intptr_t node;
  // May be null: the -1.0 case passes a null pointer to the exports that take a text, and they
  // have to survive it.
  const char* text;
};

// One row of the table: the name to look up and the typed call that goes with it. The library is
// reached by name alone, so the compiler cannot check a signature against the engine. When an
// export changes its parameters or result, its row has to change with it.
struct Export {
  const char* name;
  int arity;
  // Casts the looked-up address to the export's real signature, calls it and folds the result into
  // a double, so that one loop can handle all rows. Calling through a wrong signature is undefined
  // behaviour, so the cast must match exactly. A bool becomes 1.0 or 0.0, and a text pointer
  // becomes 0.0, or -1.0 when it is null. The lambdas capture nothing, which is what lets them
  // convert to this plain function pointer.
  double (*call)(void* f, const Args& a);
};

// Each export with its signature; the caller converts the result to a double.
const Export kExports[] = {
    {"kelvo_core_initiation", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_initiation_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(int, int)>(f)(a.integer, a.integer); return static_cast<double>(r); }},
    {"kelvo_core_closure", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_closure_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<bool (*)(bool)>(f)(a.flag); return r ? 1.0 : 0.0; }},
    {"kelvo_core_get_char", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<const char* (*)(double)>(f)(a.real); return r ? 0.0 : -1.0; }},
    {"kelvo_core_get_char_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<const char* (*)(int)>(f)(a.integer); return r ? 0.0 : -1.0; }},
    {"kelvo_core_get_hdc", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)(double)>(f)(a.real); return static_cast<double>(r); }},
    {"kelvo_core_get_hdc_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)(int)>(f)(a.integer); return static_cast<double>(r); }},
    {"kelvo_core_get_hglrc", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)(double)>(f)(a.real); return static_cast<double>(r); }},
    {"kelvo_core_get_hglrc_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)(int)>(f)(a.integer); return static_cast<double>(r); }},
    {"kelvo_core_lock_access", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_unlock_access", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_get_double", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_get_double_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(int)>(f)(a.integer); return r; }},
    {"kelvo_core_set_double", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_set_double_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<bool (*)(int, double)>(f)(a.integer, a.real); return r ? 1.0 : 0.0; }},
    {"kelvo_core_set_2double", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_set_3double", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_set_3double_di", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<bool (*)(int, double, double, double)>(f)(a.integer, a.real, a.real, a.real); return r ? 1.0 : 0.0; }},
    {"kelvo_core_set_4double", 5, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_set_5double", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_camera_set", 8, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_camera_to_ortho", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_camera_ortho_sign", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_ortho_x", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_ortho_y", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_from_x", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_from_y", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_from_z", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_to_x", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_to_y", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_to_z", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_up_x", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_up_y", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_up_z", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_update", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_camera_ortho", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_matrix_mode", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_matrix_identity", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_matrix_push", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_matrix_pop", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_matrix_rotate", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_matrix_scale", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_matrix_translate", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_render_viewport", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_render_set_target", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_primitive_begin", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_primitive_end", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_put_vertex", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_put_normal", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_put_texvertex", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_put_fogvertex", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_put_multitexvertex", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_displaylist_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_displaylist_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_displaylist_begin", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_displaylist_end", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_displaylist_call", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_renderqueue_add", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_renderqueue_remove", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_renderqueue_change", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_renderqueue_sort", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_renderqueue_clear", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_renderqueue_get", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_render_text", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(const char*, double, double)>(f)(a.text, a.real, a.real); return r; }},
    {"kelvo_core_scene_render", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_texture_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_texture_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_texture_load", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, const char*, double)>(f)(a.real, a.text, a.real); return r; }},
    {"kelvo_core_texture_load_rgba", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, const char*, double, double)>(f)(a.real, a.text, a.real, a.real); return r; }},
    {"kelvo_core_texture_from_render", 5, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_texture_activate", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_texture_parameter", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_texture_mode", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_texture_multi", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_texture_unit", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_thread_scene_render", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_thread_scene_render_di", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_win_init_layered", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_win_reset_layered", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_win_set_layer", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_substance_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_substance_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_substance_set_object", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_substance_set_object_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_substance_set_position", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_substance_set_position_di", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, double, double)>(f)(a.node, a.real, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_substance_set_range", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_substance_set_range_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_substance_set_mass", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_substance_set_mass_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_substance_set_energy", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_substance_set_energy_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_substance_set_solid", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_substance_set_solid_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, bool)>(f)(a.node, a.flag); return static_cast<double>(r); }},
    {"kelvo_core_substance_add_inertion", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_substance_add_inertion_di", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, double, double)>(f)(a.node, a.real, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_substance_reset_inertion", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_substance_reset_inertion_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_substance_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_substance_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_substance_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_substance_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_ray_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_ray_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_ray_set_position", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_ray_set_position_di", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, double, double)>(f)(a.node, a.real, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_ray_set_alpha", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_ray_set_alpha_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_ray_set_beta", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_ray_set_beta_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_ray_set_angle", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_ray_set_angle_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_ray_set_energy", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_ray_set_energy_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_ray_set_frequency", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_ray_set_frequency_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_ray_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_ray_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_ray_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_ray_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_covalence_force_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_covalence_force_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_covalence_force_set_substance", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_covalence_force_set_substance_di", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, int, intptr_t)>(f)(a.node, a.integer, a.node); return static_cast<double>(r); }},
    {"kelvo_core_covalence_force_set_force", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_covalence_force_set_force_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_covalence_force_set_resilience", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_covalence_force_set_resilience_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_covalence_force_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_covalence_force_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_covalence_force_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_covalence_force_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_force_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_force_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_force_set_position", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_force_set_position_di", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, double, double)>(f)(a.node, a.real, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_force_set_alpha", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_force_set_alpha_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_force_set_beta", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_force_set_beta_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_force_set_force", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_force_set_force_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_force_set_speed", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_force_set_speed_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_force_set_anchor", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_force_set_anchor_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, intptr_t)>(f)(a.node, a.node); return static_cast<double>(r); }},
    {"kelvo_core_force_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_force_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_force_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_force_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_surface_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_surface_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_surface_set_substance", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_surface_set_substance_di", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, int, intptr_t)>(f)(a.node, a.integer, a.node); return static_cast<double>(r); }},
    {"kelvo_core_surface_set_texture", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_surface_set_texture_di", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, int)>(f)(a.node, a.real, a.integer); return static_cast<double>(r); }},
    {"kelvo_core_surface_set_texture_coord", 5, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_surface_set_texture_coord_di", 5, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, int, double, double, double)>(f)(a.node, a.integer, a.real, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_surface_set_diffusion", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_surface_set_diffusion_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_surface_set_mirror", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_surface_set_mirror_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_surface_set_orientation", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_surface_set_orientation_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, int)>(f)(a.node, a.integer); return static_cast<double>(r); }},
    {"kelvo_core_surface_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_surface_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_surface_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_surface_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_particle_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_particle_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_particle_set_substance", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_particle_set_substance_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, intptr_t)>(f)(a.node, a.node); return static_cast<double>(r); }},
    {"kelvo_core_particle_set_size", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_particle_set_size_di", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, double)>(f)(a.node, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_particle_set_texture", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_particle_set_texture_di", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, int)>(f)(a.node, a.real, a.integer); return static_cast<double>(r); }},
    {"kelvo_core_particle_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_particle_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_particle_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_particle_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_global_force_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_global_force_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_global_force_set_alpha", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_global_force_set_alpha_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_global_force_set_beta", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_global_force_set_beta_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_global_force_set_force", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_global_force_set_force_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_global_force_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_global_force_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_global_force_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_global_force_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_black_hole_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_black_hole_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_black_hole_set_position", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_black_hole_set_position_di", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, double, double)>(f)(a.node, a.real, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_black_hole_set_force", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_black_hole_set_force_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_black_hole_set_range", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_black_hole_set_range_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_black_hole_set_anchor", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_black_hole_set_anchor_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, intptr_t)>(f)(a.node, a.node); return static_cast<double>(r); }},
    {"kelvo_core_black_hole_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_black_hole_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_black_hole_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_black_hole_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_wave_force_create", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_wave_force_create_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<intptr_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_wave_force_set_position", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_wave_force_set_position_di", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double, double, double)>(f)(a.node, a.real, a.real, a.real); return static_cast<double>(r); }},
    {"kelvo_core_wave_force_set_force", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_wave_force_set_force_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_wave_force_set_range", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_wave_force_set_range_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_wave_force_set_length", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_wave_force_set_length_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_wave_force_set_speed", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_wave_force_set_speed_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, double)>(f)(a.node, a.real); return static_cast<double>(r); }},
    {"kelvo_core_wave_force_set_orientation", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_wave_force_set_orientation_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t, int)>(f)(a.node, a.integer); return static_cast<double>(r); }},
    {"kelvo_core_wave_force_get", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_wave_force_get_di", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(intptr_t, int)>(f)(a.node, a.integer); return r; }},
    {"kelvo_core_wave_force_destroy", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_wave_force_destroy_di", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)(intptr_t)>(f)(a.node); return static_cast<double>(r); }},
    {"kelvo_core_physic_reset", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_physic_next", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_physic_back", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_physic_set", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_object_activate", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_object_deactivate", 1, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double)>(f)(a.real); return r; }},
    {"kelvo_core_element_export", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_element_activate", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_element_deactivate", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_physic_update", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_thread_executed", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_thread_executed_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<uint8_t (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_thread_physic_update", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)()>(f)(); return r; }},
    {"kelvo_core_thread_physic_update_di", 0, [](void* f, const Args& a) { auto r = reinterpret_cast<int (*)()>(f)(); return static_cast<double>(r); }},
    {"kelvo_core_lengthdir_x", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_lengthdir_y", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_lengthdir_z", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_direction_alpha", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_direction_beta", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_distance", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_dot_product", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_cross_product_x", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_cross_product_y", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_cross_product_z", 6, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double, double, double)>(f)(a.real, a.real, a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_angle_difference", 2, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double)>(f)(a.real, a.real); return r; }},
    {"kelvo_core_in_angle_field", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_octtree_set", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
    {"kelvo_core_octtree_get", 3, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double)>(f)(a.real, a.real, a.real); return r; }},
    {"kelvo_core_octtree_progress", 4, [](void* f, const Args& a) { auto r = reinterpret_cast<double (*)(double, double, double, double)>(f)(a.real, a.real, a.real, a.real); return r; }},
};

// Tells by name alone whether an export must answer 1.0 in the loop below. "_set_" needs both
// underscores, so kelvo_core_set_double and kelvo_core_render_set_target match, while
// kelvo_core_camera_set, kelvo_core_physic_set and kelvo_core_octtree_set end in "_set" and do
// not. A new export whose name fits one of the patterns falls under the rule without further work.
bool IsChange(const std::string& n) {
  return n.find("_set_") != std::string::npos || n.find("_destroy") != std::string::npos ||
         n.find("_inertion") != std::string::npos;
}

// Looks names up without calling them, so a misspelt or dropped export is reported by name here,
// apart from any trouble in running it.
TEST(ExportsEvery, AllNamesResolve) {
  CoreLibrary lib;
  // Pins the length of the table itself, so a row lost in an edit is noticed even though the loop
  // below would still pass. Adding or removing an export means changing this number together with
  // the table.
  EXPECT_EQ(std::size(kExports), 254u);
  // A missing name does not stop the loop, so one run lists all the names that fail to resolve.
  for (const Export& e : kExports) EXPECT_NE(lib.Symbol(e.name), nullptr) << e.name;
}

// Every export called with zero arguments, then with handles and ids that name nothing: the
// changes report done, nothing crashes, and no value turns non-finite.
TEST(ExportsEvery, CallableWithUnmatchedArguments) {
  // One library serves all four passes, so state carries over from row to row and from pass to
  // pass. What a row finds therefore depends on the rows before it, and reordering kExports
  // changes what is exercised.
  CoreLibrary lib;
  // All zeros is not quite the same as naming nothing: the first substance of a fresh engine gets
  // id 0, so in this pass the setters that take a double id can reach an object that a create row
  // has just made.
  const Args cases[] = {{0.0, 0, false, 0, ""},
                        {12345.0, 12345, true, 12345, "no such file"},
                        {-1.0, -1, true, static_cast<intptr_t>(0x7fffdeadbeefLL), nullptr},
                        {NAN, INT32_MIN, false, -1, ""}};
  // The rows run in table order, with initiation and closure at the head. In the 12345 pass
  // closure gets a non-zero argument, which means a full close, so objects left by the zero pass
  // are released before the create rows run again.
  for (const Args& a : cases) {
    // The order also keeps lock_access directly before unlock_access, so no other export is called
    // between the two. Moving one of these rows would run the exports in between with the access
    // lock taken.
    for (const Export& e : kExports) {
      void* f = lib.Symbol(e.name);
      // ASSERT and not EXPECT, because the next step calls through this address and a null one
      // would crash the process before the name could be reported.
      ASSERT_NE(f, nullptr) << e.name;
      std::string n = e.name;
      // The substring matches both kelvo_core_thread_physic_update and its _di form. They start a
      // worker that would run on while later rows change the same engine, so they are left to
      // ThreadStartsAndFinishes, which waits for the worker. The skip comes after the lookup, so
      // their presence is still checked. The thread_executed and thread_scene_render rows are not
      // skipped.
      if (n.find("thread_physic_update") != std::string::npos) continue;  // below
      // For rows that match neither filter below, such as the create, matrix and camera rows, the
      // value is not examined. Coming back from the call is the whole check.
      double r = e.call(f, a);
      // A change answers 1.0 even when its id or handle names no object. A caller therefore cannot
      // use the result to find out whether the object exists; it has to keep track of that itself.
      if (IsChange(n)) {
        // The real argument is added to the message because the same export runs once per case: 0,
        // 12345, -1 or nan tells which row of cases was in use.
        EXPECT_EQ(r, 1.0) << n << " with " << a.real;
      }
      // Matches the getters of both forms, for example kelvo_core_get_double,
      // kelvo_core_ray_get_di and kelvo_core_octtree_get.
      if (n.find("_get") != std::string::npos) {
        // This has force for getters that return a double: an unknown id or field must give an
        // ordinary number, and a NaN argument must not come back as the answer. For the get_char
        // rows the value is 0.0 or -1.0 and for get_hdc and get_hglrc a converted integer, all
        // finite by construction, so there it shows only that the call returned.
        EXPECT_TRUE(std::isfinite(r)) << n;
      }
    }
  }
}

// Runs the worker twice, once through each form of the export. The second start matters as much as
// the first: it shows that a finished worker leaves the engine able to start another.
TEST(ExportsEvery, ThreadStartsAndFinishes) {
  CoreLibrary lib;
  // 1.0 says that the worker was started, not that its update is done. The call returns while the
  // work may still be going on.
  EXPECT_EQ(lib.D("kelvo_core_thread_physic_update"), 1.0);
  lib.D("kelvo_core_closure", 0);  // waits for the worker
  // Reads 0 once no worker is running. The closure before it is what makes the answer certain;
  // without that wait the value would depend on how far the thread had got.
  EXPECT_EQ(lib.D("kelvo_core_thread_executed"), 0.0);
  // The type given to Call has to be the export's real result type, here int as in its kExports
  // row. The two forms differ in that type, so the double helper cannot be used for this one.
  EXPECT_EQ(lib.Call<int>("kelvo_core_thread_physic_update_di"), 1);
  // Zero asks for the light close, so the wait is had without releasing the engine's objects.
  lib.D("kelvo_core_closure", 0);
  // This form returns a single byte, hence uint8_t. Reading it as an int could pick up stray upper
  // bits of the return register.
  EXPECT_EQ(lib.Call<uint8_t>("kelvo_core_thread_executed_di"), 0);
}

// Checks by example: two names that must not resolve. One is an internal C++ function and one is
// an entry point known from another platform. Both would appear if the library were built with
// default symbol visibility and defined them.
TEST(ExportsEvery, NothingElseIsExported) {
  // C++ functions carry mangled names in a shared library, so the hidden function is looked up by
  // its mangled spelling. A plain "TheEngine" would not be found even if the function were
  // exported, and the check would prove nothing. If the function is renamed or its parameters
  // change, the string has to be spelled anew.
  CoreLibrary lib;
  // Internal names of the engine stay hidden.
  EXPECT_EQ(lib.Symbol("_ZN5kelvo9TheEngineEv"), nullptr);
  // DllMain is the entry point that Windows calls in a DLL. This test loads the library through
  // the dlfcn world, where nothing calls it, so the name has no place among the exports.
  EXPECT_EQ(lib.Symbol("DllMain"), nullptr);
}

// Leaves marks of several kinds in one engine (objects, id counters, a stored value and a window
// handle), then unloads, loads again and looks for each of them. Static data starts over only if
// the library really leaves the process, so the steps in the middle have to stay in this order.
TEST(ExportsReload, UnloadingGivesAFreshEngine) {
  CoreLibrary lib;
  // Ids are handed out from 0 upwards, so 0 is a valid id and must not be read as a failed create.
  EXPECT_EQ(lib.D("kelvo_core_substance_create"), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_substance_create"), 1.0);
  // Rays count separately from substances: the first ray gets 0 although two substances already
  // exist.
  EXPECT_EQ(lib.D("kelvo_core_ray_create"), 0.0);
  lib.D("kelvo_core_set_double", 192, 1);
  // The result is not checked, since the call is made only for its side effect: the handle is kept
  // and can be read back at index 16, as the closure test below shows with 42.
  lib.D("kelvo_core_initiation", 7, 0);
  lib.Unload();
  // Closing a library drops one reference and does not promise to unmap it. If anything still held
  // it, Load would hand back the same image with its old static data, and the zeros expected below
  // would fail for a reason hard to see. This check puts that cause first.
  EXPECT_FALSE(CoreLibrary::Resident());
  // Names have to be looked up again from here on: an address obtained before the unload points
  // into memory that is no longer mapped.
  lib.Load();
  // Index 326 follows the objects: in the closure test it reads 1 after one create and 0 after a
  // full close. Here two substances and a ray were made before the unload, and none may be left.
  EXPECT_EQ(lib.D("kelvo_core_get_double", 326), 0.0);
  // Was set to 1 before the unload, so 0 shows that stored values are not carried over.
  EXPECT_EQ(lib.D("kelvo_core_get_double", 192), 0.0);
  // Would read 7 if the handle given to initiation had survived.
  EXPECT_EQ(lib.D("kelvo_core_get_double", 16), 0.0);
  // The id starts at 0 again. This is the difference from a full close, after which numbering goes
  // on, so ids kept across an unload can name new objects.
  EXPECT_EQ(lib.D("kelvo_core_substance_create"), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_ray_create"), 0.0);
}

// Starts a worker on a loaded engine and unloads at once, without a closure in between, so the
// library itself has to do the waiting. A failure here would mostly show as a crash of the whole
// test program, because the worker would go on executing code that is no longer mapped.
TEST(ExportsReload, UnloadWaitsForARunningWorker) {
  CoreLibrary lib;
  // Written before the objects are made and before the worker starts, so the worker never sees
  // this value change while it runs.
  lib.D("kelvo_core_set_double", 192, 1);
  // The number of objects gives the worker enough to do that it is likely still busy when Unload
  // begins. With only a few it could be finished already, and the test would pass without reaching
  // the case it is for.
  for (int i = 0; i < 1500; ++i) lib.D("kelvo_core_substance_create");
  // The loop counter doubles as the substance id. That holds because a fresh engine numbers from
  // 0, so the creates above gave out 0 to 1499. With any other start the setters would miss their
  // objects and still answer 1.0, so nothing here would report it.
  for (int i = 0; i < 1500; ++i) lib.D("kelvo_core_substance_set_mass", i, 1);
  // The arguments are id, x, y and z. Substance 8, for example, goes to (8, 1, 0). Since x is the
  // id itself, no two substances share a position. The export takes doubles, so these ints have to
  // be converted on the way.
  for (int i = 0; i < 1500; ++i) lib.D("kelvo_core_substance_set_position", i, i, i % 7, 0);
  // Confirms that a worker really started. Otherwise the unload below would have nothing to wait
  // for and the test would pass for the wrong reason.
  EXPECT_EQ(lib.D("kelvo_core_thread_physic_update"), 1.0);
  lib.Unload();  // must not pull the code from under the worker
  // Rules out the other way to survive the unload, which is to keep the library in memory for
  // good. The wait has to end with the code gone from the process. The question is asked of the
  // class, not of lib, because it concerns the process as a whole.
  EXPECT_FALSE(CoreLibrary::Resident());
}

// Follows one engine through a failed initiation, a light close and a full close. The light close
// gives up the window side and keeps the objects, the full close drops the objects too, and
// neither starts the id counter again.
TEST(ExportsReload, ClosureReleasesTheFrameAndKeepsObjectsUnlessFull) {
  CoreLibrary lib;
  // 42 names no GL window here: initiation fails and keeps the handle without a drawable (a
  // real window's handles are checked with the rendering tests).
  EXPECT_EQ(lib.D("kelvo_core_initiation", 42.9, 0), 0.0);
  // The handle 42.9 was cut to the whole number 42 before it was stored. It is there even though
  // initiation returned 0.0, so a handle at index 16 does not prove that there is anything to draw
  // on.
  EXPECT_EQ(lib.D("kelvo_core_get_double", 16), 42.0);
  // The result is a pointer-sized handle, so it is fetched as intptr_t; the double helper would
  // read the wrong register. Zero means that there is no device context. The index again carries a
  // fraction, which must do no harm.
  EXPECT_EQ(lib.Call<intptr_t>("kelvo_core_get_hdc", 17.9), 0);
  // No rendering context either. Both handles are checked because the failed initiation must not
  // leave one of them set without the other.
  EXPECT_EQ(lib.Call<intptr_t>("kelvo_core_get_hglrc", 18.0), 0);
  // This substance gets id 0. It is the object that the two closes below are measured on.
  lib.D("kelvo_core_substance_create");
  // Closing answers 1.0 although initiation failed, so a caller may close without first checking
  // whether opening worked.
  EXPECT_EQ(lib.D("kelvo_core_closure", 0.0), 1.0);
  // Still 1: the substance outlives the light close, so a program can give up its window and open
  // another without building its objects again.
  EXPECT_EQ(lib.D("kelvo_core_get_double", 326), 1.0);
  // Cut to a whole number, as the handle was, 0.5 would be 0 and mean the light close. The
  // argument therefore has to be compared with zero as a double, before any conversion to an
  // integer.
  EXPECT_EQ(lib.D("kelvo_core_closure", 0.5), 1.0);  // any non-zero value is full
  // Down from 1, so the full close released the substance.
  EXPECT_EQ(lib.D("kelvo_core_get_double", 326), 0.0);
  // The released substance had id 0 and the new one gets 1. An id kept from before a full close
  // therefore never names a different, newer object by accident.
  EXPECT_EQ(lib.D("kelvo_core_substance_create"), 1.0);  // counters never go back
}

// Reads the engine's texts by index, some in full and some only by length or shape, then checks
// that the int form gives the same text and that the access lock can be taken and given back.
TEST(ExportsIdentity, TextsOfTheEngineRecord) {
  CoreLibrary lib;
  // Copies the text at once, so the result stays usable whatever later calls do with the pointer.
  // A std::string cannot be built from a null pointer, so an index tested through this lambda must
  // give a real text, and an empty one has to be "" and not null.
  auto text = [&](double s) {
    return std::string(lib.Call<const char*>("kelvo_core_get_char", s));
  };
  EXPECT_EQ(text(20), "Kelvo Core");
  EXPECT_EQ(text(21), "Vantor");
  EXPECT_EQ(text(22), "Dromlet");
  // The index is cut, not rounded: 23.7 means 23. Rounded it would be 24, the long description
  // read next, and the comparison would fail.
  EXPECT_EQ(text(23.7), "0.8.1.7");
  // Kept in a variable because four checks look at it. Together they pin its length, first line, a
  // passage in the middle and number of line breaks, so the remaining text need not be spelled out
  // here.
  std::string d = text(24);
  EXPECT_EQ(d.size(), 87u);
  // The first line repeats the text at index 20. Without any line break find would return npos,
  // substr would give all 87 characters, and the comparison would fail as it should.
  EXPECT_EQ(d.substr(0, d.find('\n')), "Kelvo Core");
  // The line breaks are part of the search, so the passage has to begin on a line of its own and
  // not merely occur somewhere in the text.
  EXPECT_NE(d.find("\nVANTOR\nby Dromlet <"), std::string::npos);
  // Counted with the rest because a line break added or lost would change the layout for anyone
  // who shows this text, even if the total length stayed the same.
  EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 3);
  // Only the length is held fixed; the content may change without touching this test.
  EXPECT_EQ(text(25).size(), 64u);
  // An index with nothing to say gives an empty text, which the caller can use without a null
  // check.
  EXPECT_EQ(text(26), "");
  EXPECT_EQ(text(29), "");  // no rendering context of the engine's own yet
  // Index 22 through the int form must match the text read above through the double form. The
  // argument is written 22 and not 22.0, in line with the int parameter in the kExports row.
  EXPECT_EQ(std::string(lib.Call<const char*>("kelvo_core_get_char_di", 22)), "Dromlet");
  // Taken and given back in the same test, so the lock is free again before lib goes out of scope
  // and the library is let go.
  EXPECT_EQ(lib.D("kelvo_core_lock_access"), 1.0);
  // Here 0.0 is the expected answer, unlike the change exports, where 1.0 means done. A caller
  // must not treat this zero as a failure.
  EXPECT_EQ(lib.D("kelvo_core_unlock_access"), 0.0);
}

}  // namespace
