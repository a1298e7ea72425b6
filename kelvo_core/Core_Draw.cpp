// Core_Draw.cpp: the camera and matrix exports, primitives, display lists, the render queue,
// glyph-sheet text and the scene render that ends a frame.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cmath>
#include <vector>

#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"

namespace kelvo {
namespace {

// Drives OpenGL's fixed-function pipeline through exported calls that take and return doubles.
// Calls that issue GL commands first ask the engine to bind its context and skip the commands when
// that fails, often returning the same value either way. They share GL's own state: the selected
// matrix stack, the open primitive and the display list being compiled carry over from one call to
// the next, so begin and end calls must pair up. A frame closes with the scene render, which
// presents what was drawn and then clears the buffers for the next one.
bool IsOne(double v) { return TruncInt32(v) == 1; }

// A perspective projection as GLU makes it; a degenerate one changes nothing.
void Perspective(double fovy, double aspect, double z_near, double z_far) {
  const double radians = fovy / 2.0 * kPi / 180.0;
  const double delta = z_far - z_near;
  const double sine = std::sin(radians);
  // These exact zeros would divide by zero below. LoadCamera has loaded the identity by then, so
  // its projection would hold the look-at alone.
  if (delta == 0.0 || sine == 0.0 || aspect == 0.0) return;
  const double cotangent = std::cos(radians) / sine;
  // Column by column, as GL reads it; the -1 puts the distance in front of the eye into w. With
  // near 1 and far 3, the depth terms are -2 and -3: z = -1 gives (2 - 3) / 1 = -1 and z = -3
  // gives (6 - 3) / 3 = 1.
  const double m[16] = {cotangent / aspect,
                        0,
                        0,
                        0,
                        0,
                        cotangent,
                        0,
                        0,
                        0,
                        0,
                        -(z_far + z_near) / delta,
                        -1,
                        0,
                        0,
                        -2.0 * z_near * z_far / delta,
                        0};
  glMultMatrixd(m);
}

// The look-at transform as GLU makes it.
void LookAt(Vec3 eye, Vec3 center, Vec3 up) {
  Vec3 f = center - eye;
  f = f / length(f);
  // up need not be a unit vector or square to f, since s is normalised and u is rebuilt from s and
  // f. It must not be parallel to f, or s has no length.
  Vec3 s = cross(f, up);
  s = s / length(s);
  const Vec3 u = cross(s, f);
  const double m[16] = {s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, 0, 0, 0, 1};
  glMultMatrixd(m);
  // Multiplied in last, so it acts on points first: they move to the eye's origin and then turn.
  glTranslated(-eye.x, -eye.y, -eye.z);
}

GLenum PrimitiveMode(int32_t kind) {
  static const GLenum kModes[] = {GL_POINTS,     GL_LINES,          GL_LINE_LOOP,    GL_LINE_STRIP,
                                  GL_TRIANGLES,  GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,
                                  GL_QUAD_STRIP, GL_POLYGON};
  // Kind 2 gives GL_POINTS, 8 GL_TRIANGLE_FAN and 11 GL_POLYGON; kinds outside 2 to 11 fall back
  // to GL_POLYGON, which also keeps the index inside the table.
  return kind >= 2 && kind <= 11 ? kModes[kind - 2] : GL_POLYGON;
}

Engine& E() { return TheEngine(); }

// Runs f on the display lists the id addresses: the current one for -1, else the one with it.
template <class F>
void ForLists(double id, F f) {
  Engine& e = E();
  if (KELVO_CORE_DISPLAYLIST* l = e.render.displaylist.Address(id, true)) f(*l);
}

// A colour-keyed layer is cut to the frame it shows: the frame about to be presented is read
// back and its pixels of the key colour are cut out of the window.
void PresentLayer(Engine& e) {
  const LayerState* s = e.render.KeyedLayer(e.render.gl.window_id());
  SDL_Window* w = e.render.gl.Window();
  // Leaving here spares windows without a keyed layer the read-back, which waits for the GPU to
  // finish drawing.
  if (s == nullptr || w == nullptr) return;
  int width = 0, height = 0;
  // The size in pixels, which can exceed the window's size on a high-density display.
  SDL_GL_GetDrawableSize(w, &width, &height);
  if (width <= 0 || height <= 0) return;
  std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
  glReadBuffer(GL_BACK);
  // GL returns the bottom row first, and ApplyLayer receives the rows in that order.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  ApplyLayer(e.render.gl.window_id(), *s, rgba.data(), width, height);
}

}  // namespace

// The look-at goes into the projection matrix, so resetting the modelview does not lose the
// camera. The modelview stack is left selected for the calls that follow.
void LoadCamera(const RenderSettings& r, const Camera& c) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  Perspective(r.angle, EffectiveAspect(r), r.near_plane, r.far_plane);
  LookAt(c.from, c.to, c.up);
  glMatrixMode(GL_MODELVIEW);
}

bool Engine::SceneRender(const paramsSceneRenderClass& p) {
  if (record.active == 0.0) return false;
  glFlush();
  // The layer reads the back buffer, so it must come before the frame is presented; after a swap
  // the contents of that buffer are undefined.
  if (IsOne(p.swap)) {
    PresentLayer(*this);
    PresentKeptFrame(render);
  }
  // Clearing follows the swap, so it prepares the next frame. GL's write masks and scissor box
  // still limit what is cleared.
  if (IsOne(p.clear_color)) glClear(GL_COLOR_BUFFER_BIT);
  if (IsOne(p.clear_depth)) glClear(GL_DEPTH_BUFFER_BIT);
  if (IsOne(p.clear_stencil)) glClear(GL_STENCIL_BUFFER_BIT);
  if (IsOne(p.clear_accum)) glClear(GL_ACCUM_BUFFER_BIT);
  // Without this, the reset below could wipe the projection, and the camera with it, if a caller
  // had left that stack selected.
  glMatrixMode(GL_MODELVIEW);
  if (IsOne(p.reset_modelview)) glLoadIdentity();
  return true;
}

}  // namespace kelvo

using kelvo::E;
using kelvo::TruncInt32;

extern "C" {

double kelvo_core_camera_update(void) { return E().ApplyCamera(); }

double kelvo_core_camera_ortho(double width, double height) {
  kelvo::Engine& e = E();
  if (e.record.active == 0.0) return 0.0;
  if (e.BindGl()) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Pixel (0, 0) lands on (-1, 1), the top left corner, and y grows downwards: at 640 x 480,
    // (320, 240) maps to (0, 0). This layout sits in the modelview, so resetting that matrix drops
    // it. Both matrices are replaced, not pushed, and neither size may be 0.
    glTranslated(-1.0, 1.0, 0.0);
    glScaled(2.0 / width, -2.0 / height, 1.0);
  }
  return 1.0;
}

double kelvo_core_matrix_mode(double m) {
  if (E().BindGl()) glMatrixMode(TruncInt32(m) == 190 ? GL_PROJECTION : GL_MODELVIEW);
  return 0.0;
}

double kelvo_core_matrix_identity(void) {
  if (E().BindGl()) glLoadIdentity();
  return 0.0;
}

double kelvo_core_matrix_push(void) {
  if (E().BindGl()) glPushMatrix();
  return 0.0;
}

double kelvo_core_matrix_pop(void) {
  if (E().BindGl()) glPopMatrix();
  return 0.0;
}

// The angle is in degrees. Like scale and translate, this multiplies the selected matrix on the
// right, so the transform issued last acts on vertices first.
double kelvo_core_matrix_rotate(double angle, double x, double y, double z) {
  if (E().BindGl()) glRotated(angle, x, y, z);
  return 0.0;
}

double kelvo_core_matrix_scale(double x, double y, double z) {
  if (E().BindGl()) glScaled(x, y, z);
  return 0.0;
}

double kelvo_core_matrix_translate(double x, double y, double z) {
  if (E().BindGl()) glTranslated(x, y, z);
  return 0.0;
}

double kelvo_core_render_viewport(void) {
  kelvo::Engine& e = E();
  if (e.BindGl())
    glViewport(0, 0, TruncInt32(e.params.render.width), TruncInt32(e.params.render.height));
  return 0.0;
}

double kelvo_core_render_set_target(double target) {
  kelvo::Engine& e = E();
  // Waits for the render job first, so that the target does not change under it.
  e.worker.WaitFor(kelvo::Job::Render);
  e.render.gl.Select(TruncInt32(target));
  return 1.0;
}

double kelvo_core_primitive_begin(double kind) {
  if (E().BindGl()) glBegin(kelvo::PrimitiveMode(TruncInt32(kind)));
  return 1.0;
}

double kelvo_core_primitive_end(void) {
  if (E().BindGl()) glEnd();
  return 1.0;
}

// Emits a vertex with the normal and texture coordinates current at this moment, so those calls
// must come before it; their values stay in force for later vertices.
double kelvo_core_put_vertex(double x, double y, double z) {
  if (E().BindGl()) glVertex3d(x, y, z);
  return 1.0;
}

double kelvo_core_put_normal(double x, double y, double z) {
  if (E().BindGl()) glNormal3d(x, y, z);
  return 1.0;
}

double kelvo_core_put_texvertex(double u, double v) {
  if (E().BindGl()) glTexCoord2d(u, v);
  return 1.0;
}

double kelvo_core_put_fogvertex(double f) {
  kelvo::Engine& e = E();
  // The entry point can be null, and the 0 returned then tells the caller that no fog coordinate
  // was set.
  if (!e.BindGl() || e.render.gl.fog_coord_d == nullptr) return 0.0;
  e.render.gl.fog_coord_d(f);
  return 1.0;
}

double kelvo_core_put_multitexvertex(double unit, double u, double v) {
  kelvo::Engine& e = E();
  if (!e.params.render.texture_multi_mode || !e.BindGl() ||
      e.render.gl.multi_tex_coord_2d == nullptr)
    return 0.0;
  // Unit 0 is GL_TEXTURE0_ARB and unit 1 the constant after it.
  e.render.gl.multi_tex_coord_2d(GL_TEXTURE0_ARB + static_cast<GLenum>(TruncInt32(unit)), u, v);
  return 1.0;
}

double kelvo_core_displaylist_create(void) {
  // The list's GL name is made when it is first compiled or called, in a context of the
  // engine's: one made before initiation would otherwise have none (name 0).
  return E().render.displaylist.Create().id;
}

double kelvo_core_displaylist_destroy(double id) {
  kelvo::Engine& e = E();
  e.EraseNamed(e.render.displaylist, id, false);
  return 1.0;
}

double kelvo_core_displaylist_begin(double id) {
  kelvo::Engine& e = E();
  if (!e.BindGl()) return 1.0;
  // GL_COMPILE records without drawing. If the id matches no list, none is opened and the calls
  // that follow draw at once.
  kelvo::ForLists(id, [&](kelvo::KELVO_CORE_DISPLAYLIST& l) {
    glNewList(e.render.gl.Name(l.gl, false), GL_COMPILE);
  });
  return 1.0;
}

double kelvo_core_displaylist_end(void) {
  if (E().BindGl()) glEndList();
  return 1.0;
}

double kelvo_core_displaylist_call(double id) {
  kelvo::Engine& e = E();
  if (!e.BindGl()) return 1.0;
  kelvo::ForLists(
      id, [&](kelvo::KELVO_CORE_DISPLAYLIST& l) { glCallList(e.render.gl.Name(l.gl, false)); });
  return 1.0;
}

double kelvo_core_renderqueue_add(double id, double depth) {
  E().render.renderqueue.Add(id, depth);
  return 1.0;
}

double kelvo_core_renderqueue_remove(double id) {
  E().render.renderqueue.Remove(id);
  return 1.0;
}

double kelvo_core_renderqueue_change(double id, double depth) {
  E().render.renderqueue.Change(id, depth);
  return 1.0;
}

double kelvo_core_renderqueue_sort(void) {
  E().render.renderqueue.Sort();
  return 1.0;
}

double kelvo_core_renderqueue_clear(void) {
  E().render.renderqueue.Clear();
  return 1.0;
}

double kelvo_core_renderqueue_get(void) {
  const kelvo::KELVO_CORE_RENDERQUEUE* q = E().render.renderqueue.Current();
  // 0 means there is no current entry, so an entry whose id is 0 cannot be told apart from none.
  return q != nullptr ? q->id : 0.0;
}

double kelvo_core_render_text(const char* text, double x, double y) {
  kelvo::Engine& e = E();
  if (text == nullptr || !e.BindGl()) return 1.0;
  const kelvo::RenderSettings& r = e.params.render;
  const double sx = r.text_sizex, sy = r.text_sizey, gx = r.text_sepx, gy = r.text_sepy;
  const int32_t newline = TruncInt32(r.text_newline);
  int32_t column = 0, row = 0;
  glBegin(GL_QUADS);
  for (const char* p = text; *p != '\0'; ++p) {
    // Bytes above 127 become negative, so a newline setting above 127 never matches. Byte 200
    // becomes -56: row floor(-3.5) = -4, column 8. Row -4 is 16 above row 12, the same place on
    // the sheet when the texture repeats.
    const int32_t c = static_cast<signed char>(*p);
    if (c == newline) {
      column = 0;
      ++row;
      continue;
    }
    const double cy = std::floor(c / 16.0);
    const double cx = c - 16.0 * cy;
    // The step is glyph size plus gap: with x 10, size 16 and gap 2, column 3 starts at 10 + 3 *
    // 18 = 64.
    const double left = x + column * (gx + sx);
    const double top = y + row * (gy + sy);
    // Corners run bottom left, bottom right, top right, top left, with y growing downwards as
    // kelvo_core_camera_ortho sets it up. 'A' (65) is row 4, column 1, so it spans 1/16 to 2/16
    // across and 4/16 to 5/16 down.
    glTexCoord2d(cx / 16.0, (cy + 1.0) / 16.0);
    glVertex3d(left, top + sy, 0.0);
    glTexCoord2d((cx + 1.0) / 16.0, (cy + 1.0) / 16.0);
    glVertex3d(left + sx, top + sy, 0.0);
    glTexCoord2d((cx + 1.0) / 16.0, cy / 16.0);
    glVertex3d(left + sx, top, 0.0);
    glTexCoord2d(cx / 16.0, cy / 16.0);
    glVertex3d(left, top, 0.0);
    ++column;
  }
  glEnd();
  return 1.0;
}

double kelvo_core_scene_render(double swap, double clear_color, double clear_depth,
                               double clear_stencil, double clear_accum, double reset_modelview) {
  kelvo::Engine& e = E();
  const bool bound = e.BindGl();
  if (e.record.active == 0.0) return 0.0;
  kelvo::paramsSceneRenderClass p;
  p.set(swap, clear_color, clear_depth, clear_stencil, clear_accum, reset_modelview);
  // Without a bound context nothing is drawn or presented, yet an active engine still returns 1.
  if (bound) e.SceneRender(p);
  return 1.0;
}

}  // extern "C"
