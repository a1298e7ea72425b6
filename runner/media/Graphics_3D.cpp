// 3D mode, cameras, world transforms, lights, the 3D builder and the shapes.
#include "media/Graphics_3D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Support_Color.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_D3DX8.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Texture.h"
#include "platform/Platform_Message.h"

namespace {

// Sets cameras, world transforms and lights straight on the device, and turns shapes into vertex
// lists drawn through one builder. A primitive runs from BeginPrimitive3D, which empties the
// builder, through the added vertices to EndPrimitive3D, which sends them to the device. Shapes
// take the same path and share the same kind, texture, count and array, so a shape drawn while a
// caller's primitive is open replaces it. The current world matrix lives on the device, not here;
// the stack holds copies of it. Without a device the camera, light and world calls do nothing.
constexpr double kMaxDrawDepth = 16000;
// Three steps are the fewest that enclose an area; the upper limit also sizes the arrays in
// TCircle.
constexpr int32_t kMinSteps = 3;
constexpr int32_t kMaxSteps = 128;

TMatrix g_stack[kTransformStackSize];
// Index of the last saved matrix, so -1 means empty and kTransformStackSize - 1 means full.
int32_t g_stackTop = -1;

int32_t g_kind = 0;
int32_t g_texture = -1;
TVertex3D g_builder[kBuilder3DSize];
// Vertices in use and also the next free place in g_builder; runs from 0 to kBuilder3DSize.
int32_t g_count = 0;

// Asked for afresh at each use and may be null, so callers test it before they use it.
platform::Device* Dev() { return D3DDevice(); }

float Radians(double degrees) { return float(degrees * std::numbers::pi / 180); }
// The world turns the other way round, as the game's y axis points down.
float Turn(double degrees) { return Radians(-degrees); }

TVector3 Vec(double x, double y, double z) { return TVector3{float(x), float(y), float(z)}; }

// Silent without a device: PopTransform and ApplyTopTransform still report success then, as their
// result speaks of the stack.
void SetWorld(const TMatrix& m) {
  if (Dev()) Dev()->SetTransform(platform::TransformKind::World, m);
}

// The world transform followed by m (row vectors: m applies after it).
void AddWorld(const TMatrix& m) {
  if (!Dev()) return;
  // Reads the current matrix back from the device, so the order of add calls matters. From
  // identity, adding a translation of 10 along x and then a scaling by 2 puts the origin at x =
  // 20; the other order puts it at 10.
  SetWorld(D3DXMatrixMultiply(Dev()->GetTransform(platform::TransformKind::World), m));
}

// Does not test for a device itself; each caller has to return first when there is none.
void SetView(double xfrom, double yfrom, double zfrom, double xto, double yto, double zto,
             double xup, double yup, double zup) {
  Dev()->SetTransform(
      platform::TransformKind::View,
      D3DXMatrixLookAtLH(Vec(xfrom, yfrom, zfrom), Vec(xto, yto, zto), Vec(xup, yup, zup)));
}

// The look-at of a room area, from the given distance in front of it.
void SetAreaView(double x, double y, double width, double height, double angle, double distance) {
  // Gives an up vector of (sin a, cos a, 0): angle 0 yields (0, 1, 0), angle 90 yields (-1, 0, 0).
  const double a = -angle * std::numbers::pi / 180;
  const double cx = x + width / 2, cy = y + height / 2;
  // Eye and target share the area's centre, so the view runs along the z axis; a negative distance
  // makes it look toward growing z.
  SetView(cx, cy, distance, cx, cy, 0, std::sin(a), std::cos(a), 0);
}

void AddBuilderVertex(double x, double y, double z, double nx, double ny, double nz, uint32_t argb,
                      double u, double v) {
  // The vertex that finds 1000 in place takes the last slot; with 1001 in place further ones are
  // dropped without notice, and the primitive is drawn from those that fitted.
  if (g_count > kBuilder3DSize - 1) return;
  g_builder[g_count++] = TVertex3D{float(x),  float(y), float(z), float(nx), float(ny),
                                   float(nz), argb,     float(u), float(v)};
}

// A vertex of a shape: the drawing colour, a normal and texture coordinates.
void ShapeVertex(double x, double y, double z, double nx, double ny, double nz, double u,
                 double v) {
  AddBuilderVertex(x, y, z, nx, ny, nz, DrawingColorARGB(), u, v);
}

// Shapes repeat their texture for their own draw and then put the game's
// setting back.
class RepeatForShape {
 public:
  // The old flag is saved in the initialiser, before the body overwrites it.
  RepeatForShape() : saved_(TextureRepeat()) { SetTextureRepeat(true); }
  // Runs when the shape function returns, after its last EndPrimitive3D, so the draws themselves
  // still see repeat on.
  ~RepeatForShape() { SetTextureRepeat(saved_); }
  // A copy would restore the saved flag a second time, possibly while the shape is still drawing.
  RepeatForShape(const RepeatForShape&) = delete;
  RepeatForShape& operator=(const RepeatForShape&) = delete;

 private:
  bool saved_;
};

// cos and sin of 2 pi i / steps for i = 0 .. steps, steps clamped to 3 .. 128.
struct TCircle {
  // The clamped number, which may differ from what the caller asked: 2 becomes 3 and 500 becomes
  // 128. Loops over the circle must use this one.
  int32_t steps;
  // One entry more than there are steps: the last repeats the direction of entry 0, which closes
  // the ring without an index wrap.
  double c[kMaxSteps + 1];
  double s[kMaxSteps + 1];
  explicit TCircle(int32_t n) : steps(std::clamp(n, kMinSteps, kMaxSteps)) {
    for (int32_t i = 0; i <= steps; ++i) {
      c[i] = std::cos(2 * std::numbers::pi * i / steps);
      s[i] = std::sin(2 * std::numbers::pi * i / steps);
    }
  }
};

// The closed end of a cylinder or cone at height z, facing -z.
void BottomCap(int32_t texture, const TCircle& t, double cx, double cy, double rx, double ry,
               double z) {
  BeginPrimitive3D(6, texture);
  ShapeVertex(cx, cy, z, 0, 0, -1, 0, 0);
  // Goes round backwards, against the order of the top cap in DrawRound, because this end is seen
  // from the other side and its winding must be opposite.
  for (int32_t i = t.steps; i >= 0; --i)
    ShapeVertex(cx + rx * t.c[i], cy + ry * t.s[i], z, 0, 0, -1, 0, 0);
  EndPrimitive3D();
}

// A four-corner fan with one normal; corners and texture coordinates in order.
struct TCorner3D {
  double x, y, z, u, v;
};

// The corners must follow the outline, as the fan splits them into triangles 0-1-2 and 0-2-3; any
// other order would fold the face.
void Face(int32_t texture, double nx, double ny, double nz, const TCorner3D (&corners)[4]) {
  BeginPrimitive3D(6, texture);
  for (const TCorner3D& c : corners) ShapeVertex(c.x, c.y, c.z, nx, ny, nz, c.u, c.v);
  EndPrimitive3D();
}

}  // namespace

// ---------------------------------------------------------------------------
// Mode

void Set3DMode(bool on) {
  // Asking for the current mode again must not reach ResetDevice, which would cost the game its
  // drawing surfaces.
  if (Mode3D == on) return;
  Mode3D = on;
  SetPerspective(on);
  SetHiddenSurfaceRemoval(on);
  if (!ResetDevice()) {
    platform::ShowMessage("Failed to use 3D mode.");
    // Falls back to 2D whichever way the switch was going, then resets the device once more with
    // the flag already cleared.
    Mode3D = false;
    ResetDevice();
  }
}

bool Is3DMode() { return Mode3D; }

void ClearZBuffer() {
  // 1 is the far end of the Direct3D depth range, so what is drawn next lies in front of it.
  if (Mode3D && Dev()) Dev()->Clear(false, true, 0, 1.0f);
}

void SetDrawDepth(double z) {
  DrawDepth = Mode3D ? float(std::clamp(z, -kMaxDrawDepth, kMaxDrawDepth)) : 0.0f;
}

// ---------------------------------------------------------------------------
// Cameras

void SetProjectionLookAt(double xfrom, double yfrom, double zfrom, double xto, double yto,
                         double zto, double xup, double yup, double zup) {
  // SetView uses the device unchecked, hence the test here. The projection matrix stays as it was.
  if (!Dev()) return;
  SetView(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup);
}

void SetProjectionExt(double xfrom, double yfrom, double zfrom, double xto, double yto, double zto,
                      double xup, double yup, double zup, double angle, double aspect, double znear,
                      double zfar) {
  if (!Dev()) return;
  SetView(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup);
  // The angle is the vertical field of view in degrees, and aspect is width over height, as D3DX
  // takes them.
  Dev()->SetTransform(
      platform::TransformKind::Projection,
      D3DXMatrixPerspectiveFovLH(Radians(angle), float(aspect), float(znear), float(zfar)));
}

void SetProjectionOrtho(double x, double y, double width, double height, double angle) {
  if (!Dev()) return;
  // With the eye at z = -16000 and planes at 1 and 32000, the camera covers z from -15999 to
  // 16000, in line with the depths SetDrawDepth lets through.
  SetAreaView(x, y, width, height, angle, -16000);
  // The negative height turns the y axis downward.
  Dev()->SetTransform(platform::TransformKind::Projection,
                      D3DXMatrixOrthoLH(float(width), float(-height), 1, 32000));
}

void SetProjectionPerspective(double x, double y, double width, double height, double angle) {
  if (!Dev()) return;
  // The distance equals the width so that the area at z = 0 exactly fills the view. The near plane
  // at 1 is 1 wide and height / width high; for 640 by 480 that is 1 by 0.75, which at distance
  // 640 has grown to 640 by 480.
  SetAreaView(x, y, width, height, angle, -width);
  Dev()->SetTransform(platform::TransformKind::Projection,
                      D3DXMatrixPerspectiveLH(1, float(height / width), 1, 32000));
}

// ---------------------------------------------------------------------------
// World transform

void SetTransformIdentity() { SetWorld(D3DXMatrixIdentity()); }
void SetTransformTranslation(double x, double y, double z) {
  SetWorld(D3DXMatrixTranslation(float(x), float(y), float(z)));
}
void SetTransformScaling(double x, double y, double z) {
  SetWorld(D3DXMatrixScaling(float(x), float(y), float(z)));
}
// Turn negates the angle before converting it: 90 degrees arrive as -pi / 2.
void SetTransformRotationX(double angle) { SetWorld(D3DXMatrixRotationX(Turn(angle))); }
void SetTransformRotationY(double angle) { SetWorld(D3DXMatrixRotationY(Turn(angle))); }
void SetTransformRotationZ(double angle) { SetWorld(D3DXMatrixRotationZ(Turn(angle))); }
void SetTransformRotationAxis(double x, double y, double z, double angle) {
  SetWorld(D3DXMatrixRotationAxis(Vec(x, y, z), Turn(angle)));
}

// The add family goes through AddWorld, and so builds on whatever world matrix was last set, be it
// by a set call or by PopTransform.
void AddTransformTranslation(double x, double y, double z) {
  AddWorld(D3DXMatrixTranslation(float(x), float(y), float(z)));
}
void AddTransformScaling(double x, double y, double z) {
  AddWorld(D3DXMatrixScaling(float(x), float(y), float(z)));
}
void AddTransformRotationX(double angle) { AddWorld(D3DXMatrixRotationX(Turn(angle))); }
void AddTransformRotationY(double angle) { AddWorld(D3DXMatrixRotationY(Turn(angle))); }
void AddTransformRotationZ(double angle) { AddWorld(D3DXMatrixRotationZ(Turn(angle))); }
void AddTransformRotationAxis(double x, double y, double z, double angle) {
  AddWorld(D3DXMatrixRotationAxis(Vec(x, y, z), Turn(angle)));
}

// ---------------------------------------------------------------------------
// Transform stack

void ClearTransformStack() { g_stackTop = -1; }
bool TransformStackEmpty() { return g_stackTop < 0; }

bool PushTransform() {
  // Refuses the push once 1001 matrices are saved; the stack is then unchanged, and the caller
  // must not pop for it.
  if (g_stackTop >= kTransformStackSize - 1) return false;
  ++g_stackTop;
  // Without a device the identity is saved instead, so that pushes and pops still balance.
  g_stack[g_stackTop] =
      Dev() ? Dev()->GetTransform(platform::TransformKind::World) : D3DXMatrixIdentity();
  return true;
}

bool PopTransform() {
  if (g_stackTop < 0) return false;
  SetWorld(g_stack[g_stackTop]);
  --g_stackTop;
  return true;
}

bool ApplyTopTransform() {
  if (g_stackTop < 0) return false;
  // Keeps the entry, unlike PopTransform, so one saved matrix can be restored several times, for
  // example before each part of a jointed figure.
  SetWorld(g_stack[g_stackTop]);
  return true;
}

bool DiscardTransform() {
  if (g_stackTop < 0) return false;
  // Forgets the entry and leaves the current world matrix as it is.
  --g_stackTop;
  return true;
}

// ---------------------------------------------------------------------------
// Lights

namespace {

// A light record with every part zero but the diffuse colour (alpha 0).
platform::Light LightOfColor(uint32_t color) {
  // The type is not set here; each caller must fill it in before handing the record to SetLight.
  platform::Light l;
  // Brings a channel from 0 .. 255 to 0 .. 1: 51 becomes 0.2.
  l.diffuse[0] = float(ColorRed(color)) / 255;
  l.diffuse[1] = float(ColorGreen(color)) / 255;
  l.diffuse[2] = float(ColorBlue(color)) / 255;
  l.diffuse[3] = 0;
  for (float& v : l.position) v = 0;
  for (float& v : l.direction) v = 0;
  l.range = 0;
  l.attenuation0 = l.attenuation1 = l.attenuation2 = 0;
  return l;
}

}  // namespace

void DefineDirectionalLight(int32_t n, uint32_t color, double dx, double dy, double dz) {
  // A negative number has to stop here, since the cast below would turn -1 into 4294967295.
  if (n < 0 || !Dev()) return;
  platform::Light l = LightOfColor(color);
  l.type = 3;
  // Passed on without normalising. Position, range and attenuation stay 0, as Direct3D does not
  // use them for a directional light.
  l.direction[0] = float(dx);
  l.direction[1] = float(dy);
  l.direction[2] = float(dz);
  Dev()->SetLight(uint32_t(n), l);
}

void DefinePointLight(int32_t n, uint32_t color, double x, double y, double z, double range) {
  if (n < 0 || !Dev()) return;
  platform::Light l = LightOfColor(color);
  l.type = 1;
  l.position[0] = float(x);
  l.position[1] = float(y);
  l.position[2] = float(z);
  l.range = float(range);
  l.attenuation0 = 1;
  // Direct3D divides the light by a0 + a1 * distance. For range 200 this is 0.02, giving half
  // strength at 50 and a fifth at 200, where the range cuts it off. A range of 0 or less skips the
  // division.
  l.attenuation1 = range > 0 ? float(4 / range) : 0;
  Dev()->SetLight(uint32_t(n), l);
}

// Defining a light does not switch it on here; this is a separate call.
void EnableLight(int32_t n, bool on) {
  if (n < 0 || !Dev()) return;
  Dev()->LightEnable(uint32_t(n), on);
}

// ---------------------------------------------------------------------------
// Builder

void BeginPrimitive3D(int32_t kind, int32_t texture) {
  // Resetting the count is enough to empty the builder: old vertices stay in the array until they
  // are overwritten, and a primitive not yet ended is lost.
  g_kind = kind;
  g_texture = texture;
  g_count = 0;
}

// The normal is zero, which gives no diffuse light from a lamp; lit primitives need the variants
// that take a normal.
void AddVertex3D(double x, double y, double z) {
  AddBuilderVertex(x, y, z, 0, 0, 0, DrawingColorARGB(), 0, 0);
}
// Colour and alpha come from the arguments here, so the drawing colour has no say.
void AddVertex3DColor(double x, double y, double z, uint32_t color, double alpha) {
  AddBuilderVertex(x, y, z, 0, 0, 0, ColorToARGB(color, alpha), 0, 0);
}
void AddVertex3DTexture(double x, double y, double z, double u, double v) {
  AddBuilderVertex(x, y, z, 0, 0, 0, DrawingColorARGB(), u, v);
}
void AddVertex3DTextureColor(double x, double y, double z, double u, double v, uint32_t color,
                             double alpha) {
  AddBuilderVertex(x, y, z, 0, 0, 0, ColorToARGB(color, alpha), u, v);
}
void AddVertex3DNormal(double x, double y, double z, double nx, double ny, double nz) {
  AddBuilderVertex(x, y, z, nx, ny, nz, DrawingColorARGB(), 0, 0);
}
void AddVertex3DNormalColor(double x, double y, double z, double nx, double ny, double nz,
                            uint32_t color, double alpha) {
  AddBuilderVertex(x, y, z, nx, ny, nz, ColorToARGB(color, alpha), 0, 0);
}
void AddVertex3DNormalTexture(double x, double y, double z, double nx, double ny, double nz,
                              double u, double v) {
  AddBuilderVertex(x, y, z, nx, ny, nz, DrawingColorARGB(), u, v);
}
void AddVertex3DNormalTextureColor(double x, double y, double z, double nx, double ny, double nz,
                                   double u, double v, uint32_t color, double alpha) {
  AddBuilderVertex(x, y, z, nx, ny, nz, ColorToARGB(color, alpha), u, v);
}

void EndPrimitive3D() {
  // The stride and the vertex format must both match the field order of TVertex3D; change them
  // together.
  DrawBuilderVertices(g_kind, g_count, g_texture, g_builder, sizeof(TVertex3D),
                      platform::kFvfXyzNormalDiffuseTex1);
}

int32_t Primitive3DVertexCount() { return g_count; }

// ---------------------------------------------------------------------------
// Shapes

void DrawBlock(int32_t texture, double x1, double y1, double z1, double x2, double y2, double z2,
               double h, double v) {
  const RepeatForShape repeat;
  // The normals are fixed per face, so they point outward when x1, y1 and z1 are the smaller
  // values; nothing sorts the corners. On the four sides v runs along z and h along the horizontal
  // edge.
  Face(texture, 0, 0, -1,
       {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z1, h, v}, {x2, y1, z1, h, 0}});
  Face(texture, 0, 0, 1,
       {{x1, y1, z2, 0, 0}, {x2, y1, z2, h, 0}, {x2, y2, z2, h, v}, {x1, y2, z2, 0, v}});
  Face(texture, 0, 1, 0,
       {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, v}, {x2, y2, z2, h, v}, {x2, y2, z1, h, 0}});
  Face(texture, 1, 0, 0,
       {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, v}, {x2, y1, z2, h, v}, {x2, y1, z1, h, 0}});
  Face(texture, 0, -1, 0,
       {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, v}, {x1, y1, z2, h, v}, {x1, y1, z1, h, 0}});
  Face(texture, -1, 0, 0,
       {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, v}, {x1, y2, z2, h, v}, {x1, y2, z1, h, 0}});
}

namespace {

// A cylinder or (apex true) a cone standing on z1 with its top at z2.
void DrawRound(int32_t texture, bool closed, int32_t steps, bool apex, double x1, double y1,
               double z1, double x2, double y2, double z2, double h, double v) {
  const RepeatForShape repeat;
  // Worked out once and used for the top, the side and the bottom, so their edges meet at
  // identical points.
  const TCircle t(steps);
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  // A box of 0 .. 64 by 0 .. 32 gives centre (32, 16) and radii 32 and 16, so the round may be an
  // ellipse.
  const double rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  // A cone ends in a point and has no top to close. The cap's vertices share one texture
  // coordinate, so it shows a single spot of the texture.
  if (closed && !apex) {
    BeginPrimitive3D(6, texture);
    ShapeVertex(cx, cy, z2, 0, 0, 1, 0, v);
    for (int32_t i = 0; i <= t.steps; ++i)
      ShapeVertex(cx + rx * t.c[i], cy + ry * t.s[i], z2, 0, 0, 1, 0, v);
    EndPrimitive3D();
  }
  BeginPrimitive3D(5, texture);
  for (int32_t i = 0; i <= t.steps; ++i) {
    // Spreads h copies around the circle: with h = 2 and 8 steps, i = 4 gives u = 1. h is a
    // double, so nothing is lost to integer division.
    const double x = cx + rx * t.c[i], y = cy + ry * t.s[i], u = i * h / t.steps;
    // The tip is repeated for each step, since each copy needs its own u to keep the texture in
    // line with the rim below.
    if (apex)
      ShapeVertex(cx, cy, z2, 0, 0, 1, u, v);
    else
      ShapeVertex(x, y, z2, t.c[i], t.s[i], 0, u, v);
    // Two vertices a step make at most 258, well inside the builder.
    ShapeVertex(x, y, z1, t.c[i], t.s[i], 0, u, 0);
  }
  EndPrimitive3D();
  if (closed) BottomCap(texture, t, cx, cy, rx, ry, z1);
}

}  // namespace

void DrawCylinder(int32_t texture, bool closed, int32_t steps, double x1, double y1, double z1,
                  double x2, double y2, double z2, double h, double v) {
  DrawRound(texture, closed, steps, false, x1, y1, z1, x2, y2, z2, h, v);
}

void DrawCone(int32_t texture, bool closed, int32_t steps, double x1, double y1, double z1,
              double x2, double y2, double z2, double h, double v) {
  DrawRound(texture, closed, steps, true, x1, y1, z1, x2, y2, z2, h, v);
}

void DrawEllipsoid(int32_t texture, int32_t steps, double x1, double y1, double z1, double x2,
                   double y2, double z2, double h, double v) {
  const RepeatForShape repeat;
  const TCircle t(steps);
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
  const double rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
  // Half the steps, rounded up, as the bands span half a turn from pole to pole: 24 steps give 12
  // bands, 25 give 13.
  const int32_t bands = (t.steps + 1) / 2;
  // The normals are the unit sphere's, whatever the radii.
  auto vertex = [&](int32_t i, double angle, double tv) {
    const double sa = std::sin(angle), ca = std::cos(angle);
    ShapeVertex(cx + rx * sa * t.c[i], cy + ry * sa * t.s[i], cz + rz * ca, sa * t.c[i],
                sa * t.s[i], ca, i * h / t.steps, tv);
  };
  for (int32_t q = 0; q < bands; ++q) {
    // Angle 0 is the z2 pole and pi the z1 pole, so band 0 starts at z2, where the texture's v is
    // 0.
    const double a = q * std::numbers::pi / bands, b = (q + 1) * std::numbers::pi / bands;
    // Each band is a primitive of its own: 64 bands of 258 vertices would not fit into one
    // builder.
    BeginPrimitive3D(5, texture);
    for (int32_t i = 0; i <= t.steps; ++i) {
      vertex(i, a, q * v / bands);
      vertex(i, b, (q + 1) * v / bands);
    }
    EndPrimitive3D();
  }
}

void DrawWall(int32_t texture, double x1, double y1, double z1, double x2, double y2, double z2,
              double h, double v) {
  const double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
  // Without length in the xy plane there is no direction for a normal, and the division below
  // would fail; nothing is drawn, even if the heights differ.
  if (len == 0) return;
  const RepeatForShape repeat;
  // The run turned by a quarter: from (0, 0) to (3, 4) the length is 5 and the normal (0.8, -0.6,
  // 0).
  Face(texture, dy / len, -dx / len, 0,
       {{x1, y1, z1, 0, 0}, {x2, y2, z1, h, 0}, {x2, y2, z2, h, v}, {x1, y1, z2, 0, v}});
}

void DrawFloor(int32_t texture, double x1, double y1, double z1, double x2, double y2, double z2,
               double h, double v) {
  const RepeatForShape repeat;
  // The x1 edge lies at z1 and the x2 edge at z2, so the floor may slope; its normal stays
  // straight up regardless.
  Face(texture, 0, 0, 1,
       {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z2, h, v}, {x2, y1, z2, h, 0}});
}

// The matrices and vertices themselves stay in their arrays, but with the index and count reset
// they are out of reach.
void Reset3DDrawing() {
  Mode3D = false;
  DrawDepth = 0;
  g_stackTop = -1;
  g_kind = 0;
  g_texture = -1;
  g_count = 0;
}
