/* kelvo_core.h: the C exports of the engine library, as games and native callers see them.
 *
 * Game-facing exports take doubles and zero-terminated 8-bit strings and return a double or
 * a string the library keeps owning. Integers are taken from doubles by truncation toward zero;
 * truth results are 1.0 and 0.0. A `_di` twin does the same with native types; the physics twins
 * address elements by list-node handle instead of by id. A handle that names no live element is
 * ignored. Nothing is shown, logged or thrown. */
#ifndef KELVO_CORE_KELVO_CORE_H
#define KELVO_CORE_KELVO_CORE_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
/* Keeps these symbols exported even when the library is built with hidden visibility as its
   default. Compilers that do not define __GNUC__ get an empty macro, so there the export has to be
   arranged outside this header. */
#define KELVO_CORE_API __attribute__((visibility("default")))
#else
#define KELVO_CORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A list-node handle of a physics element; 0 names nothing. */
typedef intptr_t kelvo_core_node;

/* Engine frame and identity. */
KELVO_CORE_API double kelvo_core_initiation(double window, double flags);
/* The native twin reports through an int, while its game-facing form returns a double. Callers
   that bind by name must declare the two with different result types, since C linkage carries no
   type information to catch a mismatch. */
KELVO_CORE_API int kelvo_core_initiation_di(int window, int flags);
KELVO_CORE_API double kelvo_core_closure(double full);
/* The bool here is C's _Bool from stdbool.h, or the built-in type in C++. It is not an int, so a
   foreign caller must declare an argument and result of that size. */
KELVO_CORE_API bool kelvo_core_closure_di(bool full);
/* The returned text belongs to the library, so the caller must not free it or write to it. Copy it
   if it has to be kept. */
KELVO_CORE_API const char* kelvo_core_get_char(double selector);
KELVO_CORE_API const char* kelvo_core_get_char_di(int selector);
/* An exception to the double-in, double-out rule: the selector is a double but the result is
   pointer-sized. A double holds integers exactly only up to 2^53, so a full 64-bit handle might
   not survive the trip through one. */
KELVO_CORE_API intptr_t kelvo_core_get_hdc(double selector);
KELVO_CORE_API intptr_t kelvo_core_get_hdc_di(int selector);
/* As with the device handle above, both forms return intptr_t and differ only in how the selector
   is passed. */
KELVO_CORE_API intptr_t kelvo_core_get_hglrc(double selector);
KELVO_CORE_API intptr_t kelvo_core_get_hglrc_di(int selector);
/* The (void) matters in C: empty parentheses could leave the arguments unchecked, while this makes
   the compiler reject a call that passes any. */
KELVO_CORE_API double kelvo_core_lock_access(void);
KELVO_CORE_API double kelvo_core_unlock_access(void);

/* Parameters: selectors and value constants share one numbering from 16 to 346. */
KELVO_CORE_API double kelvo_core_get_double(double selector);
/* Takes the selector as an int, so no truncation takes place in the library. The value comes back
   as a double in both forms. */
KELVO_CORE_API double kelvo_core_get_double_di(int selector);
/* The selector is truncated, so 16.9 addresses parameter 16. The value stays a double, since a
   parameter may hold a fraction or one of the numbered constants. */
KELVO_CORE_API double kelvo_core_set_double(double selector, double value);
KELVO_CORE_API bool kelvo_core_set_double_di(int selector, double value);
/* Of the setters that take several values, only the three-value one has a native twin. Native
   callers use this double form for two, four or five values. */
KELVO_CORE_API double kelvo_core_set_2double(double selector, double a, double b);
KELVO_CORE_API double kelvo_core_set_3double(double selector, double a, double b, double c);
/* Only the selector and the result change type from the form above; the three values are doubles
   in both. */
KELVO_CORE_API bool kelvo_core_set_3double_di(int selector, double a, double b, double c);
KELVO_CORE_API double kelvo_core_set_4double(double selector, double a, double b, double c,
                                             double d);
/* Every argument is a double, so the compiler cannot notice values given in the wrong order. A
   call with the wrong number of them is still rejected by the prototype. */
KELVO_CORE_API double kelvo_core_set_5double(double selector, double a, double b, double c,
                                             double d, double e);

/* Camera record and projection of world points. */
KELVO_CORE_API double kelvo_core_camera_set(double alpha, double beta, double roll, double x,
                                            double y, double z, double length, double mode);
/* One double cannot carry a sign and two coordinates, so the results are read through the three
   getters that follow. Those take no point and can only report kept state: project first, then
   read them before projecting another point. */
KELVO_CORE_API double kelvo_core_camera_to_ortho(double x, double y, double z);
KELVO_CORE_API double kelvo_core_camera_ortho_sign(void);
KELVO_CORE_API double kelvo_core_camera_ortho_x(void);
KELVO_CORE_API double kelvo_core_camera_ortho_y(void);
/* The from, to and up vectors are handed out one component per call, because an export returns a
   single double. Read all the components of a vector before changing the camera, or they may
   belong to different states. */
KELVO_CORE_API double kelvo_core_camera_from_x(void);
KELVO_CORE_API double kelvo_core_camera_from_y(void);
KELVO_CORE_API double kelvo_core_camera_from_z(void);
KELVO_CORE_API double kelvo_core_camera_to_x(void);
KELVO_CORE_API double kelvo_core_camera_to_y(void);
KELVO_CORE_API double kelvo_core_camera_to_z(void);
KELVO_CORE_API double kelvo_core_camera_up_x(void);
KELVO_CORE_API double kelvo_core_camera_up_y(void);
KELVO_CORE_API double kelvo_core_camera_up_z(void);

KELVO_CORE_API double kelvo_core_camera_update(void);
/* Width and height are plain doubles here, so fractional sizes can be passed without a separate
   native form. */
KELVO_CORE_API double kelvo_core_camera_ortho(double width, double height);

/* The current GL matrix, the viewport and the rendering context in use (18 main, 19 second).
 * The matrix and viewport exports have no result. */
KELVO_CORE_API double kelvo_core_matrix_mode(double m);
/* The double return type only keeps the signature in the form games can call; its value carries no
   meaning and must not be tested. */
KELVO_CORE_API double kelvo_core_matrix_identity(void);
/* Pushes and pops have to balance. An OpenGL matrix stack has a fixed depth, so a push without its
   pop in every frame ends in a stack overflow error, and one pop too many in an underflow. */
KELVO_CORE_API double kelvo_core_matrix_push(void);
KELVO_CORE_API double kelvo_core_matrix_pop(void);
/* The angle comes first and the axis after it, the same argument order as glRotated. Passing the
   axis first compiles just as well, because all four are doubles. */
KELVO_CORE_API double kelvo_core_matrix_rotate(double angle, double x, double y, double z);
KELVO_CORE_API double kelvo_core_matrix_scale(double x, double y, double z);
KELVO_CORE_API double kelvo_core_matrix_translate(double x, double y, double z);
KELVO_CORE_API double kelvo_core_render_viewport(void);
/* The target is truncated, so 18.7 still selects 18. OpenGL objects and state belong to a context,
   so what was set up in one target is not automatically present in the other. */
KELVO_CORE_API double kelvo_core_render_set_target(double target);

/* Immediate-mode primitives. */
KELVO_CORE_API double kelvo_core_primitive_begin(double kind);
/* Closes the primitive opened by kelvo_core_primitive_begin. OpenGL permits only a few calls
   between the two, chiefly vertices and their attributes; a matrix or texture binding change there
   is an error. */
KELVO_CORE_API double kelvo_core_primitive_end(void);
/* In immediate mode the vertex call is the one that emits a point, and it takes along the normal,
   texture and fog values current at that moment. Put those attributes before the vertex they
   belong to. */
KELVO_CORE_API double kelvo_core_put_vertex(double x, double y, double z);
/* A normal stays current until the next one is put, so a flat face needs a single call ahead of
   its vertices. With scaling in the matrix, a unit normal does not stay unit length unless OpenGL
   is told to renormalise. */
KELVO_CORE_API double kelvo_core_put_normal(double x, double y, double z);
KELVO_CORE_API double kelvo_core_put_texvertex(double u, double v);
KELVO_CORE_API double kelvo_core_put_fogvertex(double f);
/* Names its texture unit explicitly, so one vertex can be given coordinates for several units by
   calling this once for each of them before the vertex. */
KELVO_CORE_API double kelvo_core_put_multitexvertex(double unit, double u, double v);

/* Display lists and the render queue (ids chosen by the game, sorted by depth, largest first). */
KELVO_CORE_API double kelvo_core_displaylist_create(void);
KELVO_CORE_API double kelvo_core_displaylist_destroy(double id);
KELVO_CORE_API double kelvo_core_displaylist_begin(double id);
/* Takes no id because it closes whichever list is being recorded. OpenGL records one list at a
   time, so a begin must be ended before the next begin. */
KELVO_CORE_API double kelvo_core_displaylist_end(void);
KELVO_CORE_API double kelvo_core_displaylist_call(double id);
/* Largest depth first means far to near, the order blending needs: depths 5, 20 and 10 are to be
   drawn as 20, 10, 5. The id is the game's own choice and is what remove and change later refer
   to. */
KELVO_CORE_API double kelvo_core_renderqueue_add(double id, double depth);
KELVO_CORE_API double kelvo_core_renderqueue_remove(double id);
KELVO_CORE_API double kelvo_core_renderqueue_change(double id, double depth);
/* Sorting is a call of its own, so several additions and depth changes can be made first and the
   queue put in order once. */
KELVO_CORE_API double kelvo_core_renderqueue_sort(void);
KELVO_CORE_API double kelvo_core_renderqueue_clear(void);
/* Takes no position or id, so which entry it returns depends on state the library keeps and not on
   the caller. */
KELVO_CORE_API double kelvo_core_renderqueue_get(void);

/* Text from the bound 16 x 16 glyph sheet, and the end of a frame. */
KELVO_CORE_API double kelvo_core_render_text(const char* text, double x, double y);
/* The six arguments have the same order as in kelvo_core_thread_scene_render. As all are doubles,
   swapping two of them compiles silently; change both declarations together. */
KELVO_CORE_API double kelvo_core_scene_render(double swap, double clear_color, double clear_depth,
                                              double clear_stencil, double clear_accum,
                                              double reset_modelview);

/* Textures: KVT files, raw RGBA files and the frame buffer. */
KELVO_CORE_API double kelvo_core_texture_create(void);
KELVO_CORE_API double kelvo_core_texture_destroy(double id);
KELVO_CORE_API double kelvo_core_texture_load(double id, const char* filename, double alpha);
/* A raw file holds pixels and no dimensions, so width and height must be given and must match the
   data. At one byte for each of the four channels, 64 by 32 pixels take 8192 bytes. */
KELVO_CORE_API double kelvo_core_texture_load_rgba(double id, const char* filename, double width,
                                                   double height);
/* Names a rectangle of the frame buffer, so it has to be called while the wanted picture is still
   there. After a buffer swap the contents of the back buffer are undefined in OpenGL. */
KELVO_CORE_API double kelvo_core_texture_from_render(double id, double x, double y, double width,
                                                     double height);
KELVO_CORE_API double kelvo_core_texture_activate(double id);
KELVO_CORE_API double kelvo_core_texture_parameter(double name, double value);
KELVO_CORE_API double kelvo_core_texture_mode(double mode);
KELVO_CORE_API double kelvo_core_texture_multi(void);
KELVO_CORE_API double kelvo_core_texture_unit(double unit);

/* Physics elements: create, set, get and destroy per kind. An id truncating to -1 addresses
 * the kind's current element. */

/* substance */
KELVO_CORE_API double kelvo_core_substance_create(void);
/* Returns a list-node handle, where the double form returns an id. The two are not
   interchangeable: ids go to the plain exports and handles to the `_di` ones. Compare the result
   with 0 before use, since 0 names nothing. */
KELVO_CORE_API kelvo_core_node kelvo_core_substance_create_di(void);
/* The object is the game's own owner number, not an element, which is why it stays a double in the
   native twin too. It ties the element to the exports that activate or deactivate by owner. */
KELVO_CORE_API double kelvo_core_substance_set_object(double id, double object);
KELVO_CORE_API int kelvo_core_substance_set_object_di(kelvo_core_node node, double object);
/* An id is truncated before it is compared, so -1.9 also becomes -1 and means the current element,
   while -0.5 becomes 0 and does not. */
KELVO_CORE_API double kelvo_core_substance_set_position(double id, double x, double y, double z);
KELVO_CORE_API int kelvo_core_substance_set_position_di(kelvo_core_node node, double x, double y,
                                                        double z);
KELVO_CORE_API double kelvo_core_substance_set_range(double id, double range);
KELVO_CORE_API int kelvo_core_substance_set_range_di(kelvo_core_node node, double range);
KELVO_CORE_API double kelvo_core_substance_set_mass(double id, double mass);
KELVO_CORE_API int kelvo_core_substance_set_mass_di(kelvo_core_node node, double mass);
KELVO_CORE_API double kelvo_core_substance_set_energy(double id, double energy);
KELVO_CORE_API int kelvo_core_substance_set_energy_di(kelvo_core_node node, double energy);
KELVO_CORE_API double kelvo_core_substance_set_solid(double id, double flag);
/* Conversion to bool does not truncate: any nonzero value becomes true, so passing 0.5 here gives
   true, whereas conversion to an integer would give 0. */
KELVO_CORE_API int kelvo_core_substance_set_solid_di(kelvo_core_node node, bool flag);
/* Inertion has an add and a reset but no setter. To replace the present value, reset it first and
   then add the new one. */
KELVO_CORE_API double kelvo_core_substance_add_inertion(double id, double dx, double dy, double dz);
KELVO_CORE_API int kelvo_core_substance_add_inertion_di(kelvo_core_node node, double dx, double dy,
                                                        double dz);
KELVO_CORE_API double kelvo_core_substance_reset_inertion(double id);
KELVO_CORE_API int kelvo_core_substance_reset_inertion_di(kelvo_core_node node);
KELVO_CORE_API double kelvo_core_substance_get(double id, double selector);
/* Getter twins keep the double result, unlike the setter twins with their int, because one
   function serves every selector, including those with fractional values. */
KELVO_CORE_API double kelvo_core_substance_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_substance_destroy(double id);
/* The handle names no live element afterwards, so drop every stored copy of it. */
KELVO_CORE_API int kelvo_core_substance_destroy_di(kelvo_core_node node);

/* ray */
KELVO_CORE_API double kelvo_core_ray_create(void);
KELVO_CORE_API kelvo_core_node kelvo_core_ray_create_di(void);
KELVO_CORE_API double kelvo_core_ray_set_position(double id, double x, double y, double z);
KELVO_CORE_API int kelvo_core_ray_set_position_di(kelvo_core_node node, double x, double y,
                                                  double z);
/* Alpha and beta are degrees in the shared convention. Alpha 0 with beta 0 points along +x, alpha
   90 with beta 0 along +y, and beta 90 along +z whatever alpha is. */
KELVO_CORE_API double kelvo_core_ray_set_alpha(double id, double alpha);
KELVO_CORE_API int kelvo_core_ray_set_alpha_di(kelvo_core_node node, double alpha);
KELVO_CORE_API double kelvo_core_ray_set_beta(double id, double beta);
KELVO_CORE_API int kelvo_core_ray_set_beta_di(kelvo_core_node node, double beta);
KELVO_CORE_API double kelvo_core_ray_set_angle(double id, double angle);
KELVO_CORE_API int kelvo_core_ray_set_angle_di(kelvo_core_node node, double angle);
KELVO_CORE_API double kelvo_core_ray_set_energy(double id, double energy);
KELVO_CORE_API int kelvo_core_ray_set_energy_di(kelvo_core_node node, double energy);
KELVO_CORE_API double kelvo_core_ray_set_frequency(double id, double frequency);
KELVO_CORE_API int kelvo_core_ray_set_frequency_di(kelvo_core_node node, double frequency);
KELVO_CORE_API double kelvo_core_ray_get(double id, double selector);
KELVO_CORE_API double kelvo_core_ray_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_ray_destroy(double id);
KELVO_CORE_API int kelvo_core_ray_destroy_di(kelvo_core_node node);

/* covalence force */
KELVO_CORE_API double kelvo_core_covalence_force_create(void);
KELVO_CORE_API kelvo_core_node kelvo_core_covalence_force_create_di(void);
KELVO_CORE_API double kelvo_core_covalence_force_set_substance(double id, double slot,
                                                               double substance);
/* Both the element and the substance are handles here, while the double form takes ids for both.
   The two parameters have the same type, so the compiler cannot tell a swapped pair or a handle of
   the wrong kind. */
KELVO_CORE_API int kelvo_core_covalence_force_set_substance_di(kelvo_core_node node, int slot,
                                                               kelvo_core_node substance);
KELVO_CORE_API double kelvo_core_covalence_force_set_force(double id, double force);
KELVO_CORE_API int kelvo_core_covalence_force_set_force_di(kelvo_core_node node, double force);
KELVO_CORE_API double kelvo_core_covalence_force_set_resilience(double id, double resilience);
KELVO_CORE_API int kelvo_core_covalence_force_set_resilience_di(kelvo_core_node node,
                                                                double resilience);
KELVO_CORE_API double kelvo_core_covalence_force_get(double id, double selector);
KELVO_CORE_API double kelvo_core_covalence_force_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_covalence_force_destroy(double id);
KELVO_CORE_API int kelvo_core_covalence_force_destroy_di(kelvo_core_node node);

/* force */
KELVO_CORE_API double kelvo_core_force_create(void);
KELVO_CORE_API kelvo_core_node kelvo_core_force_create_di(void);
KELVO_CORE_API double kelvo_core_force_set_position(double id, double x, double y, double z);
KELVO_CORE_API int kelvo_core_force_set_position_di(kelvo_core_node node, double x, double y,
                                                    double z);
KELVO_CORE_API double kelvo_core_force_set_alpha(double id, double alpha);
KELVO_CORE_API int kelvo_core_force_set_alpha_di(kelvo_core_node node, double alpha);
KELVO_CORE_API double kelvo_core_force_set_beta(double id, double beta);
KELVO_CORE_API int kelvo_core_force_set_beta_di(kelvo_core_node node, double beta);
KELVO_CORE_API double kelvo_core_force_set_force(double id, double force);
KELVO_CORE_API int kelvo_core_force_set_force_di(kelvo_core_node node, double force);
KELVO_CORE_API double kelvo_core_force_set_speed(double id, double speed);
KELVO_CORE_API int kelvo_core_force_set_speed_di(kelvo_core_node node, double speed);
/* The anchor is a substance, given by id here and by handle in the twin. A black hole's anchor, by
   contrast, is another black hole. */
KELVO_CORE_API double kelvo_core_force_set_anchor(double id, double substance);
KELVO_CORE_API int kelvo_core_force_set_anchor_di(kelvo_core_node node, kelvo_core_node substance);
KELVO_CORE_API double kelvo_core_force_get(double id, double selector);
KELVO_CORE_API double kelvo_core_force_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_force_destroy(double id);
KELVO_CORE_API int kelvo_core_force_destroy_di(kelvo_core_node node);

/* surface */
KELVO_CORE_API double kelvo_core_surface_create(void);
KELVO_CORE_API kelvo_core_node kelvo_core_surface_create_di(void);
KELVO_CORE_API double kelvo_core_surface_set_substance(double id, double slot, double substance);
KELVO_CORE_API int kelvo_core_surface_set_substance_di(kelvo_core_node node, int slot,
                                                       kelvo_core_node substance);
KELVO_CORE_API double kelvo_core_surface_set_texture(double id, double texture, double value);
/* Only the value becomes an int in this twin; the texture stays a double. Native callers therefore
   pass the texture number in the form kelvo_core_texture_create returned it. */
KELVO_CORE_API int kelvo_core_surface_set_texture_di(kelvo_core_node node, double texture,
                                                     int value);
KELVO_CORE_API double kelvo_core_surface_set_texture_coord(double id, double vertex, double a,
                                                           double b, double c);
/* The vertex is an int here and a truncated double in the form above, where 1.9 addresses vertex
   1. The three coordinates remain doubles in both. */
KELVO_CORE_API int kelvo_core_surface_set_texture_coord_di(kelvo_core_node node, int vertex,
                                                           double a, double b, double c);
KELVO_CORE_API double kelvo_core_surface_set_diffusion(double id, double diffusion);
KELVO_CORE_API int kelvo_core_surface_set_diffusion_di(kelvo_core_node node, double diffusion);
KELVO_CORE_API double kelvo_core_surface_set_mirror(double id, double mirror);
KELVO_CORE_API int kelvo_core_surface_set_mirror_di(kelvo_core_node node, double mirror);
KELVO_CORE_API double kelvo_core_surface_set_orientation(double id, double orientation);
KELVO_CORE_API int kelvo_core_surface_set_orientation_di(kelvo_core_node node, int orientation);
KELVO_CORE_API double kelvo_core_surface_get(double id, double selector);
KELVO_CORE_API double kelvo_core_surface_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_surface_destroy(double id);
KELVO_CORE_API int kelvo_core_surface_destroy_di(kelvo_core_node node);

/* particle */
KELVO_CORE_API double kelvo_core_particle_create(void);
KELVO_CORE_API kelvo_core_node kelvo_core_particle_create_di(void);
KELVO_CORE_API double kelvo_core_particle_set_substance(double id, double substance);
/* The substance must be a handle from the substance twins, not the double id that the form above
   takes. */
KELVO_CORE_API int kelvo_core_particle_set_substance_di(kelvo_core_node node,
                                                        kelvo_core_node substance);
KELVO_CORE_API double kelvo_core_particle_set_size(double id, double width, double height);
KELVO_CORE_API int kelvo_core_particle_set_size_di(kelvo_core_node node, double width,
                                                   double height);
KELVO_CORE_API double kelvo_core_particle_set_texture(double id, double texture, double value);
KELVO_CORE_API int kelvo_core_particle_set_texture_di(kelvo_core_node node, double texture,
                                                      int value);
KELVO_CORE_API double kelvo_core_particle_get(double id, double selector);
KELVO_CORE_API double kelvo_core_particle_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_particle_destroy(double id);
KELVO_CORE_API int kelvo_core_particle_destroy_di(kelvo_core_node node);

/* global force */
KELVO_CORE_API double kelvo_core_global_force_create(void);
KELVO_CORE_API kelvo_core_node kelvo_core_global_force_create_di(void);
/* A global force has setters for direction and strength but none for a position, range or anchor,
   so it is described by a direction and a magnitude alone. */
KELVO_CORE_API double kelvo_core_global_force_set_alpha(double id, double alpha);
KELVO_CORE_API int kelvo_core_global_force_set_alpha_di(kelvo_core_node node, double alpha);
KELVO_CORE_API double kelvo_core_global_force_set_beta(double id, double beta);
KELVO_CORE_API int kelvo_core_global_force_set_beta_di(kelvo_core_node node, double beta);
KELVO_CORE_API double kelvo_core_global_force_set_force(double id, double force);
KELVO_CORE_API int kelvo_core_global_force_set_force_di(kelvo_core_node node, double force);
KELVO_CORE_API double kelvo_core_global_force_get(double id, double selector);
KELVO_CORE_API double kelvo_core_global_force_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_global_force_destroy(double id);
KELVO_CORE_API int kelvo_core_global_force_destroy_di(kelvo_core_node node);

/* black hole */
KELVO_CORE_API double kelvo_core_black_hole_create(void);
KELVO_CORE_API kelvo_core_node kelvo_core_black_hole_create_di(void);
KELVO_CORE_API double kelvo_core_black_hole_set_position(double id, double x, double y, double z);
KELVO_CORE_API int kelvo_core_black_hole_set_position_di(kelvo_core_node node, double x, double y,
                                                         double z);
KELVO_CORE_API double kelvo_core_black_hole_set_force(double id, double force);
KELVO_CORE_API int kelvo_core_black_hole_set_force_di(kelvo_core_node node, double force);
KELVO_CORE_API double kelvo_core_black_hole_set_range(double id, double range);
KELVO_CORE_API int kelvo_core_black_hole_set_range_di(kelvo_core_node node, double range);
KELVO_CORE_API double kelvo_core_black_hole_set_anchor(double id, double black_hole);
/* Both arguments are black hole handles of the same type, so their order is easily confused: the
   first is the element being changed, the second its anchor. */
KELVO_CORE_API int kelvo_core_black_hole_set_anchor_di(kelvo_core_node node,
                                                       kelvo_core_node black_hole);
KELVO_CORE_API double kelvo_core_black_hole_get(double id, double selector);
KELVO_CORE_API double kelvo_core_black_hole_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_black_hole_destroy(double id);
KELVO_CORE_API int kelvo_core_black_hole_destroy_di(kelvo_core_node node);

/* wave force */
KELVO_CORE_API double kelvo_core_wave_force_create(void);
KELVO_CORE_API kelvo_core_node kelvo_core_wave_force_create_di(void);
KELVO_CORE_API double kelvo_core_wave_force_set_position(double id, double x, double y, double z);
KELVO_CORE_API int kelvo_core_wave_force_set_position_di(kelvo_core_node node, double x, double y,
                                                         double z);
KELVO_CORE_API double kelvo_core_wave_force_set_force(double id, double force);
KELVO_CORE_API int kelvo_core_wave_force_set_force_di(kelvo_core_node node, double force);
KELVO_CORE_API double kelvo_core_wave_force_set_range(double id, double range);
KELVO_CORE_API int kelvo_core_wave_force_set_range_di(kelvo_core_node node, double range);
KELVO_CORE_API double kelvo_core_wave_force_set_length(double id, double length);
KELVO_CORE_API int kelvo_core_wave_force_set_length_di(kelvo_core_node node, double length);
KELVO_CORE_API double kelvo_core_wave_force_set_speed(double id, double speed);
KELVO_CORE_API int kelvo_core_wave_force_set_speed_di(kelvo_core_node node, double speed);
KELVO_CORE_API double kelvo_core_wave_force_set_orientation(double id, double orientation);
/* Orientation is an int here and is truncated from a double in the form above, so it selects a
   case and is not an angle in degrees. */
KELVO_CORE_API int kelvo_core_wave_force_set_orientation_di(kelvo_core_node node, int orientation);
KELVO_CORE_API double kelvo_core_wave_force_get(double id, double selector);
KELVO_CORE_API double kelvo_core_wave_force_get_di(kelvo_core_node node, int selector);
KELVO_CORE_API double kelvo_core_wave_force_destroy(double id);
KELVO_CORE_API int kelvo_core_wave_force_destroy_di(kelvo_core_node node);

/* Cursors over the object lists, activation by owner and element links. */
KELVO_CORE_API double kelvo_core_physic_reset(double kind);
KELVO_CORE_API double kelvo_core_physic_next(double kind);
KELVO_CORE_API double kelvo_core_physic_back(double kind);
/* The kind comes before the id, here and in the element activation exports. Ids are looked up
   within a kind, so the same number may name different elements under two kinds. */
KELVO_CORE_API double kelvo_core_physic_set(double kind, double id);
/* Addresses elements through their owner, so one call can reach several of them.
   kelvo_core_element_activate names a single element by kind and id instead. */
KELVO_CORE_API double kelvo_core_object_activate(double object);
KELVO_CORE_API double kelvo_core_object_deactivate(double object);
KELVO_CORE_API double kelvo_core_element_export(double link, double target, double id);
KELVO_CORE_API double kelvo_core_element_activate(double kind, double id);
KELVO_CORE_API double kelvo_core_element_deactivate(double kind, double id);

/* The physics step, on the caller's thread or on a one-shot worker. */
KELVO_CORE_API double kelvo_core_physic_update(void);
KELVO_CORE_API double kelvo_core_thread_executed(void);
/* The twin returns a uint8_t and not a bool, so a binding must declare an unsigned byte. */
KELVO_CORE_API uint8_t kelvo_core_thread_executed_di(void);
/* The step runs on another thread, so a return from this call does not by itself mean that the
   step has finished. Do not rely on the new element positions before the worker is done. */
KELVO_CORE_API double kelvo_core_thread_physic_update(void);
KELVO_CORE_API int kelvo_core_thread_physic_update_di(void);
/* An OpenGL context is current on one thread at a time. Drawing from a worker therefore needs the
   context there, and the calling thread must not issue GL calls on it meanwhile. */
KELVO_CORE_API double kelvo_core_thread_scene_render(double swap, double clear_color,
                                                     double clear_depth, double clear_stencil,
                                                     double clear_accum, double reset_modelview);
/* Only the result type differs from the form above; the six arguments stay doubles even in this
   native twin. */
KELVO_CORE_API int kelvo_core_thread_scene_render_di(double swap, double clear_color,
                                                     double clear_depth, double clear_stencil,
                                                     double clear_accum, double reset_modelview);

/* Layered windows: a colour key and whole-window opacity. No results. */
KELVO_CORE_API double kelvo_core_win_init_layered(double window);
KELVO_CORE_API double kelvo_core_win_reset_layered(double window);
/* Alpha stands before the colour here, unlike the usual red, green, blue, alpha order. */
KELVO_CORE_API double kelvo_core_win_set_layer(double window, double mode, double alpha, double red,
                                               double green, double blue);

/* Vector maths; angles in degrees. */
KELVO_CORE_API double kelvo_core_lengthdir_x(double alpha, double beta, double length);
/* Angles come first and the length last, while the two-argument helper in the vector header takes
   the length first. By that header's formula, alpha 30, beta 60 and length 10 give y = 10 * cos 60
   * sin 30 = 2.5. */
KELVO_CORE_API double kelvo_core_lengthdir_y(double alpha, double beta, double length);
/* The height depends on beta and length alone: beta 30 and length 10 give 5 for every alpha. */
KELVO_CORE_API double kelvo_core_lengthdir_z(double alpha, double beta, double length);
/* The shared formula ignores both z values and uses atan2, so results run from -180 to 180: from
   the origin to (-1, -1, 0) it is -135, not 225. Two points on one vertical line give 0. */
KELVO_CORE_API double kelvo_core_direction_alpha(double x1, double y1, double z1, double x2,
                                                 double y2, double z2);
/* Measured against the horizontal distance, which is not negative, so the result stays within -90
   to 90. From the origin to (3, 4, 5) the horizontal distance is 5 and the rise 5, giving 45. */
KELVO_CORE_API double kelvo_core_direction_beta(double x1, double y1, double z1, double x2,
                                                double y2, double z2);
KELVO_CORE_API double kelvo_core_distance(double x1, double y1, double z1, double x2, double y2,
                                          double z2);
KELVO_CORE_API double kelvo_core_dot_product(double a1, double a2, double a3, double b1, double b2,
                                             double b3);
/* One component per call, so a full product takes three calls with the same six arguments. The
   order of the vectors matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them gives
   (0, 0, -1). */
KELVO_CORE_API double kelvo_core_cross_product_x(double a1, double a2, double a3, double b1,
                                                 double b2, double b3);
KELVO_CORE_API double kelvo_core_cross_product_y(double a1, double a2, double a3, double b1,
                                                 double b2, double b3);
KELVO_CORE_API double kelvo_core_cross_product_z(double a1, double a2, double a3, double b1,
                                                 double b2, double b3);
/* The sign tells the direction of the turn from a to b: 350 to 10 is 20 and 10 to 350 is -20. A
   plain subtraction would give -340 and 340. */
KELVO_CORE_API double kelvo_core_angle_difference(double a, double b);
/* Takes only the point and the angle, while the vector header's test also needs an eye and a
   target; those must come from kept state. The angle there is the half-angle, so 45 describes a
   cone 90 degrees wide. */
KELVO_CORE_API double kelvo_core_in_angle_field(double x, double y, double z, double angle);

/* Octtree of visibility bits over a cubic grid of cells. */
KELVO_CORE_API double kelvo_core_octtree_set(double level, double cell_x, double cell_y,
                                             double cell_z);
/* The arguments are cell indices along the three axes and are truncated, so 2.9 means cell 2 and
   -0.5 means cell 0. */
KELVO_CORE_API double kelvo_core_octtree_get(double i, double j, double k);
KELVO_CORE_API double kelvo_core_octtree_progress(double x, double y, double z, double angle);

#ifdef __cplusplus
}
#endif

/* The network library's exports (buffers, sockets, system helpers). */
#ifdef __cplusplus
#include "winsock/network_exports.h"
#endif

#endif
