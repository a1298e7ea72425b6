// The surface table, the render target and reading, drawing and copying surfaces.
#include "media/Graphics_Surface.h"

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include "base/Support_Color.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Texture.h"

namespace {

// Keeps a table of render-target textures addressed by slot number and sends the device's drawing
// into one of them at a time. Calls that take an id look it up through Entry, which turns a bad or
// freed id into null, so they do nothing or return their failure value. Drawing passes the slot's
// texture to the texture functions, while reading and copying work on its TextureSurface handle.
// g_target and g_saved belong together: choosing a target stores the device state, and resetting
// puts it back and clears both marks.
std::vector<RSurface> g_table;
int32_t g_target = -1;

// What SetSurfaceTarget found in force, put back by ResetSurfaceTarget.
struct TSavedTarget {
  // True from the moment the state is stored until it is put back. ResetSurfaceTarget refuses to
  // run without it, so a stray reset cannot force these empty defaults on the device.
  bool held = false;
  platform::TextureHandle target = 0;
  platform::Viewport viewport;
  platform::Matrix view{}, projection{};
};
TSavedTarget g_saved;

platform::Device* Dev() { return D3DDevice(); }

// The pointer leads into g_table, so it is good only until the table grows or is cleared;
// CreateSurface may move the entries.
RSurface* Entry(int32_t id) {
  if (id < 0 || id >= int32_t(g_table.size()) || !g_table[size_t(id)].exists) return nullptr;
  return &g_table[size_t(id)];
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

int32_t CreateSurface(int32_t width, int32_t height) {
  // With slots 0 and 2 in use the search stops at 1. With none free it stops at the table's size,
  // and a slot is appended below.
  size_t slot = 0;
  while (slot < g_table.size() && g_table[slot].exists) ++slot;
  // The texture is made cleared, so a new surface shows nothing of an old one.
  const int32_t texture = NewTexture(width, height, true);
  // The table is still untouched here, so a failed texture leaves no half-made slot behind.
  if (texture < 0) return -1;
  if (slot == g_table.size()) g_table.emplace_back();
  g_table[slot] = RSurface{texture, width, height, true};
  return int32_t(slot);
}

bool SurfaceExists(int32_t id) { return Entry(id) != nullptr; }

void FreeSurface(int32_t id) {
  RSurface* s = Entry(id);
  if (s == nullptr) return;
  // The target has to be switched back while its texture still exists, so this comes before
  // FreeTexture.
  if (g_target == id) ResetSurfaceTarget();
  FreeTexture(s->texture);
  s->texture = -1;
  // The slot stays in the table, so the ids of other surfaces keep their meaning and CreateSurface
  // can fill it again.
  s->exists = false;
}

void FreeAllSurfaces() {
  for (size_t i = 0; i < g_table.size(); ++i) FreeSurface(int32_t(i));
}

// Unlike FreeAllSurfaces this also drops the slots, so ids start again from 0. The saved state
// goes too, because its target handle belonged to the lost device and must not be restored later.
void ForgetSurfaceTable() {
  g_table.clear();
  g_target = -1;
  g_saved = TSavedTarget{};
}

int32_t SurfaceWidth(int32_t id) {
  const RSurface* s = Entry(id);
  return s ? s->width : -1;
}

int32_t SurfaceHeight(int32_t id) {
  const RSurface* s = Entry(id);
  return s ? s->height : -1;
}

int32_t SurfaceTexture(int32_t id) {
  const RSurface* s = Entry(id);
  return s ? s->texture : -1;
}

int32_t SurfaceTarget() { return g_target; }
// Counts slots, freed ones included: after three surfaces are made and one is freed it is still 3.
// Use it as the bound for walking ids, with SurfaceExists for each.
int32_t SurfaceCount() { return int32_t(g_table.size()); }

bool SetSurfaceTarget(int32_t id) {
  platform::Device* dev = Dev();
  const RSurface* s = Entry(id);
  if (dev == nullptr || s == nullptr) return false;
  // Choosing the current target again changes nothing, so a viewport or projection set since then
  // stays in force.
  if (g_target == id) return true;
  const platform::TextureHandle surface = TextureSurface(s->texture);
  if (surface == 0) return false;
  // Going from one surface straight to another restores first, so that what is saved below is the
  // state from before the first surface and not that surface's own.
  if (g_target >= 0) ResetSurfaceTarget();
  g_saved.held = true;
  g_saved.target = dev->RenderTarget();
  g_saved.viewport = dev->GetViewport();
  g_saved.view = dev->GetTransform(platform::TransformKind::View);
  g_saved.projection = dev->GetTransform(platform::TransformKind::Projection);
  if (!dev->SetRenderTarget(surface)) {
    // The viewport and transforms have not been changed yet, so clearing the mark is all there is
    // to undo.
    g_saved.held = false;
    return false;
  }
  // Uses the size asked for, not that of the texture, which may be larger.
  SetDrawViewport(0, 0, s->width, s->height);
  SetProjection(0, 0, s->width, s->height, 0);
  g_target = id;
  return true;
}

bool ResetSurfaceTarget() {
  platform::Device* dev = Dev();
  if (dev == nullptr || !g_saved.held) return false;
  // When the switch fails, held and g_target stay as they are, so the saved state is kept for
  // another try.
  if (!dev->SetRenderTarget(g_saved.target)) return false;
  dev->SetViewport(g_saved.viewport);
  dev->SetTransform(platform::TransformKind::View, g_saved.view);
  dev->SetTransform(platform::TransformKind::Projection, g_saved.projection);
  g_saved.held = false;
  g_target = -1;
  return true;
}

// ---------------------------------------------------------------------------
// Drawing

void DrawSurface(int32_t id, double x, double y) {
  if (const RSurface* s = Entry(id)) DrawTexture(s->texture, x, y);
}

void DrawSurfaceExt(int32_t id, double x, double y, double xscale, double yscale, double angle,
                    uint32_t color, double alpha) {
  if (const RSurface* s = Entry(id))
    DrawTextureExt(s->texture, color, 0, 0, x, y, xscale, yscale, Radians(angle), alpha);
}

void DrawSurfaceStretched(int32_t id, double x, double y, double width, double height,
                          uint32_t color, double alpha) {
  const RSurface* s = Entry(id);
  // Written as !(width > 0) so that NaN is turned away as well. The surface's own size is checked
  // because it divides below: a width of 200 for a surface 50 wide gives an xscale of 4.
  if (s == nullptr || !(width > 0) || !(height > 0) || s->width <= 0 || s->height <= 0) return;
  DrawTextureExt(s->texture, color, 0, 0, x, y, width / s->width, height / s->height, 0, alpha);
}

void DrawSurfacePart(int32_t id, double left, double top, double width, double height, double x,
                     double y, double xscale, double yscale, uint32_t color, double alpha) {
  if (const RSurface* s = Entry(id))
    DrawTexturePart(s->texture, color, left, top, width, height, x, y, xscale, yscale, 0, alpha);
}

void DrawSurfaceGeneral(int32_t id, double left, double top, double width, double height, double x,
                        double y, double xscale, double yscale, double angle, uint32_t colorTopLeft,
                        uint32_t colorTopRight, uint32_t colorBottomRight, uint32_t colorBottomLeft,
                        double alpha) {
  if (const RSurface* s = Entry(id))
    DrawTextureGeneral(s->texture, colorTopLeft, colorTopRight, left, top, width, height, x, y,
                       xscale, yscale, Radians(angle), colorBottomRight, colorBottomLeft, alpha);
}

void DrawSurfaceTiled(int32_t id, bool tileHorizontally, bool tileVertically, double x, double y,
                      double xscale, double yscale, double regionLeft, double regionTop,
                      double regionWidth, double regionHeight, uint32_t color, double alpha) {
  if (const RSurface* s = Entry(id))
    DrawTextureTiled(s->texture, tileHorizontally, tileVertically, 0, 0, x, y, xscale, yscale,
                     regionLeft, regionTop, regionWidth, regionHeight, color, alpha);
}

// ---------------------------------------------------------------------------
// Reading and copying

std::unique_ptr<TBitmap> GrabSurface(int32_t id, int32_t x, int32_t y, int32_t width,
                                     int32_t height) {
  const RSurface* s = Entry(id);
  if (s == nullptr) return nullptr;
  return GrabPixels(TextureSurface(s->texture), s->width, s->height, x, y, width, height);
}

std::unique_ptr<TBitmap> GrabWholeSurface(int32_t id) {
  const RSurface* s = Entry(id);
  if (s == nullptr) return nullptr;
  return GrabSurface(id, 0, 0, s->width, s->height);
}

uint32_t SurfacePixel(int32_t id, int32_t x, int32_t y) {
  // Each call reads back a bitmap of one pixel, so code that needs many pixels does better with
  // one GrabSurface.
  const std::unique_ptr<TBitmap> b = GrabSurface(id, x, y, 1, 1);
  return b ? ARGBToColor(b->pixels[0]) : 0;
}

void CopySurfacePart(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t xs,
                     int32_t ys, int32_t ws, int32_t hs) {
  platform::Device* dev = Dev();
  const RSurface* dst = Entry(destination);
  const RSurface* src = Entry(source);
  if (dev == nullptr || dst == nullptr || src == nullptr) return;
  // Clipped in 64 bits, in the order the source and destination edges are met.
  int64_t X = x, Y = y, XS = xs, YS = ys, WS = ws, HS = hs;
  // A negative source start shrinks the copy and moves the destination by the same amount: xs -10,
  // ws 50 and x 5 become XS 0, WS 40 and X 15.
  if (XS < 0) WS += XS, X -= XS, XS = 0;
  if (YS < 0) HS += YS, Y -= YS, YS = 0;
  WS = std::min<int64_t>(WS, src->width - XS);
  HS = std::min<int64_t>(HS, src->height - YS);
  // The same for the destination: x -20, xs 0 and ws 50 become X 0, XS 20 and WS 30. XS + WS does
  // not change, so the cut at the source's right edge above still holds.
  if (X < 0) XS -= X, WS += X, X = 0;
  if (Y < 0) YS -= Y, HS += Y, Y = 0;
  WS = std::min<int64_t>(WS, dst->width - X);
  HS = std::min<int64_t>(HS, dst->height - Y);
  // Rectangles wholly outside either surface, and sizes of 0 or less, end up here.
  if (WS <= 0 || HS <= 0) return;
  // After the clipping all values lie within the two surfaces' sizes, so narrowing to 32 bits
  // loses nothing.
  const platform::Rect from{int32_t(XS), int32_t(YS), int32_t(XS + WS), int32_t(YS + HS)};
  dev->CopyRect(TextureSurface(src->texture), from, TextureSurface(dst->texture), int32_t(X),
                int32_t(Y));
}

void CopySurface(int32_t destination, int32_t x, int32_t y, int32_t source) {
  const RSurface* src = Entry(source);
  if (src == nullptr) return;
  CopySurfacePart(destination, x, y, source, 0, 0, src->width, src->height);
}
