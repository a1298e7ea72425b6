// The drawing device, its frames and transitions, and the render settings.
#include "media/Graphics_D3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "base/Support_Color.h"
#include "base/Support_Number.h"
#include "media/Graphics_3D.h"
#include "media/Graphics_D3DX8.h"
#include "media/Graphics_Display.h"
#include "media/Graphics_Surface.h"
#include "media/Graphics_Sync.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"

// Read when a device is made or reset, when a projection is set and when hidden surface removal is
// applied. Assigning it does nothing by itself; the change shows only once those steps run again.
bool Mode3D = false;
float DrawDepth = 0;

namespace graphics_d3d {

using platform::RenderState;
using platform::StageState;

namespace {

// The wanted state, kept apart from the device. A device that is created or reset gets it all back
// through ApplyRenderStates, and the initial values here are also what ResetDrawingDevice returns
// to.
struct TSettings {
  bool synchronise = false;
  bool hiddenSurfaces = true;
  bool perspective = true;
  bool lighting = false;
  bool shading = true;
  bool fog = false;
  uint32_t fogColor = 0;
  double fogStart = 0, fogEnd = 1;
  // Kept as given, even outside 1 .. 13; ApplyBlendFactors does the filtering. The initial pair is
  // the one SetBlendMode's default branch sets.
  int32_t blendSource = 5, blendDestination = 6;
  bool culling = false;
  bool interpolation = true;
  bool textureBlending = true;
  bool textureRepeat = false;
};

constexpr int32_t kFirstDrawingWidth = 640;
constexpr int32_t kFirstDrawingHeight = 480;

// The only owner of the device. It is null before InitDevice succeeds, after a failed creation and
// after FreeDevice, so code that can run at those times must test it first.
std::unique_ptr<platform::Device> g_device;
TSettings g_settings;
int32_t g_drawingWidth = kFirstDrawingWidth, g_drawingHeight = kFirstDrawingHeight;

// A borrowed pointer that dies with the device. Fetch it again after anything that may call
// FreeDevice or InitDevice instead of keeping it.
platform::Device* Dev() { return g_device.get(); }

// Render states are 32-bit integers, so a fractional value travels as the bit pattern of a float,
// not as a converted number: 1.0 becomes 0x3F800000, where a cast would give 1. The copy through
// memcpy keeps the reinterpretation within the language's rules.
uint32_t FloatBits(double v) {
  const float f = float(v);
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Without a device the call is dropped. Nothing is lost as long as the value also stands in
// g_settings, since SetUpNewDevice sends all of those.
void RS(RenderState s, uint32_t v) {
  if (Dev()) Dev()->SetRenderState(s, v);
}
void SS(StageState s, uint32_t v) {
  if (Dev()) Dev()->SetStageState(s, v);
}

void ApplyCulling() { RS(RenderState::CullMode, g_settings.culling ? 3 : 1); }
void ApplyBlendFactors() {
  // The two factors are checked separately, so one out of range leaves the device's earlier factor
  // in place while the other still changes. With (0, 6) only the destination is sent, though
  // BlendSource() then gives 0.
  const int32_t s = g_settings.blendSource, d = g_settings.blendDestination;
  // Only the device's factor numbers reach it.
  if (s >= 1 && s <= 13) RS(RenderState::SrcBlend, uint32_t(s));
  if (d >= 1 && d <= 13) RS(RenderState::DestBlend, uint32_t(d));
}
void ApplyLighting() { RS(RenderState::Lighting, g_settings.lighting ? 1 : 0); }
void ApplyShading() { RS(RenderState::ShadeMode, g_settings.shading ? 2 : 1); }
void ApplyHiddenSurfaces() {
  // Both the setting and Mode3D are needed, so in 2D the setting may be on with no effect. The
  // depth test and the alpha test are switched together, and the other branch must turn both off
  // because the device keeps its states between calls.
  if (g_settings.hiddenSurfaces && Mode3D) {
    RS(RenderState::ZEnable, 1);
    RS(RenderState::AlphaTestEnable, 1);
    RS(RenderState::AlphaRef, 0);
    RS(RenderState::AlphaFunc, 5);
  } else {
    RS(RenderState::ZEnable, 0);
    RS(RenderState::AlphaTestEnable, 0);
  }
}
void ApplyFog() {
  // Leaving here without a device keeps the fog setting as asked, so it is tried on the next
  // device. Further on, a device without table fog clears the setting itself: FogEnabled() then
  // gives false, and a later device gets no fog until SetFog is called again.
  if (!Dev()) return;
  if (!g_settings.fog) {
    RS(RenderState::FogEnable, 0);
    return;
  }
  RS(RenderState::FogEnable, 1);
  if (Dev()->SupportsTableFog()) {
    RS(RenderState::FogTableMode, 3);
  } else {
    // Neither kind of fog: it stays off.
    g_settings.fog = false;
    RS(RenderState::FogEnable, 0);
    return;
  }
  RS(RenderState::FogColor, ColorToARGB(g_settings.fogColor, 1.0));
  // Start and end go as float bits; a plain integer conversion would be read as a wholly different
  // distance.
  RS(RenderState::FogStart, FloatBits(g_settings.fogStart));
  RS(RenderState::FogEnd, FloatBits(g_settings.fogEnd));
}
void ApplyInterpolation() {
  SS(StageState::MagFilter, g_settings.interpolation ? 2 : 1);
  SS(StageState::MinFilter, g_settings.interpolation ? 2 : 1);
}
void ApplyTextureBlending() {
  if (g_settings.textureBlending) {
    SS(StageState::ColorOp, 4);
    SS(StageState::ColorArg1, 2);
    SS(StageState::ColorArg2, 0);
    SS(StageState::AlphaOp, 4);
    SS(StageState::AlphaArg1, 2);
    SS(StageState::AlphaArg2, 0);
  } else {
    // The argument states are left as they were, which is why the other branch sets them all again
    // and not just the operations.
    SS(StageState::ColorOp, 2);
    SS(StageState::AlphaOp, 2);
  }
}
void ApplyRepeat() {
  SS(StageState::AddressU, g_settings.textureRepeat ? 1 : 3);
  SS(StageState::AddressV, g_settings.textureRepeat ? 1 : 3);
}

// Counts devices made, not resets: SetUpNewDevice raises it and ResetDevice does not. A holder of
// something tied to a device can compare it with a remembered value. ResetDrawingDevice does not
// set it back, so a number is not used twice.
uint64_t g_deviceGeneration = 0;

// After creation: a black target, the drawing area as viewport and projection,
// an empty texture table and every setting applied.
void SetUpNewDevice() {
  ++g_deviceGeneration;
  Dev()->Clear(true, true, 0, 0);
  // Viewport and projection are no part of ApplyRenderStates, so a new device must be given them
  // here. The device is created at display size, and the viewport is what limits drawing to the
  // drawing area.
  SetDrawViewport(0, 0, g_drawingWidth, g_drawingHeight);
  SetProjection(0, 0, g_drawingWidth, g_drawingHeight, 0);
  ClearTextureTable();
  ApplyRenderStates();
}

int32_t Round(double v) { return number::RoundToInt32(v); }

// Presents a fraction of the drawing area into a fraction of the region.
void PresentPart(const TRegionRect& r, double sl, double sr, double st, double sb, double dl,
                 double dr, double dt, double db) {
  // Called whatever the synchronise setting is, unlike in EndFrame, since the waits pace a
  // transition. One transition makes 81 of these calls: 80 steps and the final whole picture.
  WaitVerticalBlank();
  const double dw = g_drawingWidth, dh = g_drawingHeight;
  // Source fractions are of the drawing area, destination fractions of the region in the window,
  // so the two may differ in scale. With a drawing width of 640 and a region 1280 wide at x 100,
  // the fraction 0.5 gives 320 in the source and 740 in the destination. Edges are rounded rather
  // than sizes, so parts that share a fraction meet without a gap.
  const platform::Rect source{Round(dw * sl), Round(dh * st), Round(dw * sr), Round(dh * sb)};
  const platform::Rect dest{Round(r.width * dl + r.x), Round(r.height * dt + r.y),
                            Round(r.width * dr + r.x), Round(r.height * db + r.y)};
  Dev()->Present(source, dest);
}

}  // namespace
}  // namespace graphics_d3d

platform::Device* D3DDevice() { return graphics_d3d::Dev(); }

bool FreeD3DX() { return true; }

uint64_t DeviceGeneration() { return graphics_d3d::g_deviceGeneration; }

// The synchronise setting and the drawing size are stored before anything can fail, so they change
// even when this gives false. An unfit colour depth is refused before the old device is freed and
// leaves it working; a failed creation leaves no device at all.
bool InitDevice(uint32_t windowHandle, int32_t width, int32_t height, bool synchronise) {
  graphics_d3d::g_settings.synchronise = synchronise;
  // Limited to the display because the device is created at display size; a larger drawing area
  // would not fit in it.
  graphics_d3d::g_drawingWidth = std::min(width, DisplayWidth());
  graphics_d3d::g_drawingHeight = std::min(height, DisplayHeight());
  const int32_t depth = DisplayColorDepth();
  if (depth != 16 && depth != 32) {
    platform::ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change "
        "this in your display properties and run again.");
    return false;
  }
  FreeDevice();
  const platform::DeviceFactory& make = platform::Services().device;
  // A factory set in the platform services takes precedence over the built-in GL device. Both get
  // the display size, not the drawing size, so SetDrawingSize can later change the area without a
  // new device.
  graphics_d3d::g_device = make ? make(windowHandle, DisplayWidth(), DisplayHeight(), Mode3D)
                                : platform::CreateGLDeviceForWindow(windowHandle, DisplayWidth(),
                                                                    DisplayHeight(), Mode3D);
  if (!graphics_d3d::g_device) {
    platform::ShowMessage(
        "Failed to initialize drawing surfaces. Please check that you graphics card meets the "
        "minimum requirements and that your drivers are up-to-date. If you graphics card has "
        "little memory, try switching your computer to a lower resolution.");
    return false;
  }
  // Must follow the creation directly: it uses the device without testing for null.
  graphics_d3d::SetUpNewDevice();
  return true;
}

bool ResetDevice() {
  if (!graphics_d3d::Dev()) return false;
  // Surfaces are given up before the reset and are gone even if it fails. The texture table is not
  // touched here.
  FreeAllSurfaces();
  // Read before Reset and put back after it, so a viewport set during the frame survives. The
  // settings come back through ApplyRenderStates.
  const platform::Viewport viewport = graphics_d3d::Dev()->GetViewport();
  if (!graphics_d3d::Dev()->Reset(DisplayWidth(), DisplayHeight(), Mode3D)) return false;
  graphics_d3d::Dev()->SetViewport(viewport);
  graphics_d3d::Dev()->Clear(true, false, 0, 0);
  ApplyRenderStates();
  return true;
}

// Settings and drawing size are kept, so the next InitDevice applies the same settings to its
// device. With no device the tables are left alone as well.
void FreeDevice() {
  if (!graphics_d3d::g_device) return;
  // Textures and surfaces go with the device; their ids become stale but freeing
  // them later is harmless.
  ForgetSurfaceTable();
  ForgetTextureTable();
  graphics_d3d::g_device.reset();
}

// Goes further than FreeDevice by returning the settings and the drawing size to their first
// values. Mode3D and the device generation stay as they are.
void ResetDrawingDevice() {
  FreeDevice();
  graphics_d3d::g_settings = graphics_d3d::TSettings{};
  graphics_d3d::g_drawingWidth = graphics_d3d::kFirstDrawingWidth;
  graphics_d3d::g_drawingHeight = graphics_d3d::kFirstDrawingHeight;
}

int32_t DrawingWidth() { return graphics_d3d::g_drawingWidth; }
int32_t DrawingHeight() { return graphics_d3d::g_drawingHeight; }

void SetDrawingSize(int32_t width, int32_t height) {
  width = std::min(width, DisplayWidth());
  height = std::min(height, DisplayHeight());
  // Compared after the limit: on a display 1920 wide, asking for 2500 and then 3000 gives 1920
  // both times and changes nothing. Returning early also keeps a viewport or projection set since,
  // which the calls below would replace.
  if (width == graphics_d3d::g_drawingWidth && height == graphics_d3d::g_drawingHeight) return;
  graphics_d3d::g_drawingWidth = width;
  graphics_d3d::g_drawingHeight = height;
  SetDrawViewport(0, 0, width, height);
  SetProjection(0, 0, width, height, 0);
}

void SetDrawViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!graphics_d3d::Dev()) return;
  graphics_d3d::Dev()->SetViewport(platform::Viewport{x, y, width, height, 0.0f, 1.0f});
}

void SetProjection(double x, double y, double width, double height, double angle) {
  // Chosen at the moment of the call. SetPerspective or a change of Mode3D therefore shows only
  // from the next projection on.
  if (Mode3D && graphics_d3d::g_settings.perspective)
    SetProjectionPerspective(x, y, width, height, angle);
  else
    SetProjectionOrtho(x, y, width, height, angle);
}

namespace graphics_d3d {
namespace {

// The size of what drawing goes into: the surface that is the target, or the
// drawing area of the back buffer.
void TargetSize(int32_t& width, int32_t& height) {
  // A negative target means that drawing goes to the back buffer.
  const int32_t surface = SurfaceTarget();
  width = surface >= 0 ? SurfaceWidth(surface) : g_drawingWidth;
  height = surface >= 0 ? SurfaceHeight(surface) : g_drawingHeight;
}

}  // namespace
}  // namespace graphics_d3d

// Finds the part of the plane at depth z that the current target shows, by taking the corners of
// the visible pixels back through the inverse of all transforms. No value means that it can't be
// bounded or there is no device; a default TShownArea means that nothing is shown. Otherwise it is
// the upright box around the four corners, which under rotation or perspective is larger than the
// area really seen.
std::optional<TShownArea> ShownArea(double z) {
  platform::Device* dev = graphics_d3d::Dev();
  if (!dev) return std::nullopt;
  int32_t width = 0, height = 0;
  graphics_d3d::TargetSize(width, height);
  const platform::Viewport vp = dev->GetViewport();
  if (vp.width <= 0 || vp.height <= 0) return TShownArea{};
  // The pixels shown, in the viewport's own -1 .. 1 (y upward).
  const double sl = std::max<double>(vp.x, 0), st = std::max<double>(vp.y, 0);
  // The viewport may reach past the target, so it is cut to it. The sum is made in double because
  // x plus width could overflow 32 bits.
  const double sr = std::min<double>(double(vp.x) + vp.width, width);
  const double sb = std::min<double>(double(vp.y) + vp.height, height);
  if (sr <= sl || sb <= st) return TShownArea{};
  // Measured against the whole viewport, not the cut part. For a viewport at 0 and 640 wide, pixel
  // 0 gives -1, 320 gives 0 and 640 gives 1; ndc_y runs the other way, with the top edge at 1.
  auto ndc_x = [&](double sx) { return (sx - vp.x) / vp.width * 2 - 1; };
  auto ndc_y = [&](double sy) { return 1 - (sy - vp.y) / vp.height * 2; };
  // Row vectors make the order world, view, projection; swapping factors would give another
  // transform.
  const platform::Matrix m = platform::MultiplyMatrices(
      platform::MultiplyMatrices(dev->GetTransform(platform::TransformKind::World),
                                 dev->GetTransform(platform::TransformKind::View)),
      dev->GetTransform(platform::TransformKind::Projection));
  // A point (x, y, z) of the plane reaches clip space as [x y 1] h (row
  // vectors): x' = [x y 1] h[0], y' = .. h[1], w' = .. h[2], by columns.
  const double h[3][3] = {{m[0], m[1], m[3]},
                          {m[4], m[5], m[7]},
                          {z * m[8] + m[12], z * m[9] + m[13], z * m[11] + m[15]}};
  // Zero when the plane is seen edge on or a transform flattens it, since many points then fall on
  // one pixel and there is no way back. The finite test also catches bad values from the matrices.
  const double det = h[0][0] * (h[1][1] * h[2][2] - h[1][2] * h[2][1]) -
                     h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
                     h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  // The inverse's rows, so that [nx ny 1] inverse = w [x y 1].
  const double inv[3][3] = {
      {(h[1][1] * h[2][2] - h[1][2] * h[2][1]) / det, (h[0][2] * h[2][1] - h[0][1] * h[2][2]) / det,
       (h[0][1] * h[1][2] - h[0][2] * h[1][1]) / det},
      {(h[1][2] * h[2][0] - h[1][0] * h[2][2]) / det, (h[0][0] * h[2][2] - h[0][2] * h[2][0]) / det,
       (h[0][2] * h[1][0] - h[0][0] * h[1][2]) / det},
      {(h[1][0] * h[2][1] - h[1][1] * h[2][0]) / det, (h[0][1] * h[2][0] - h[0][0] * h[2][1]) / det,
       (h[0][0] * h[1][1] - h[0][1] * h[1][0]) / det}};
  // Starts inside out, so the first corner replaces all four sides.
  TShownArea area{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()};
  for (const double sx : {sl, sr}) {
    for (const double sy : {st, sb}) {
      const double nx = ndc_x(sx), ny = ndc_y(sy);
      double q[3];
      // This gives [x y 1] / w, so q[2] is 1 / w and dividing by it yields the point on the plane.
      // The test below is written as "not greater" so that a NaN leaves there too.
      for (int c = 0; c < 3; ++c) q[c] = nx * inv[0][c] + ny * inv[1][c] + inv[2][c];
      // Behind the eye or at the horizon: the plane is shown without end.
      if (!(q[2] > 0)) return std::nullopt;
      const double x = q[0] / q[2], y = q[1] / q[2];
      if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
      area.left = std::min(area.left, x);
      area.right = std::max(area.right, x);
      area.top = std::min(area.top, y);
      area.bottom = std::max(area.bottom, y);
    }
  }
  return area;
}

// Opens the scene that EndFrame or FinishFrame closes; PresentFrame does not close it.
bool StartFrame() {
  if (!graphics_d3d::Dev()) return false;
  graphics_d3d::Dev()->BeginScene();
  return true;
}

// True means that a device was there, not that the picture was shown: a failed Present leads to
// ResetDevice and still gives true. After such a reset the surfaces are gone.
bool EndFrame() {
  if (!graphics_d3d::Dev()) return false;
  graphics_d3d::Dev()->EndScene();
  const TRegionRect r = RegionRectangle();
  // Only the drawing area of the display-sized back buffer is shown, stretched to the region when
  // the sizes differ.
  const platform::Rect source{0, 0, graphics_d3d::g_drawingWidth, graphics_d3d::g_drawingHeight};
  const platform::Rect dest{r.x, r.y, r.x + r.width, r.y + r.height};
  if (graphics_d3d::g_settings.synchronise) WaitVerticalBlank();
  if (!graphics_d3d::Dev()->Present(source, dest)) ResetDevice();
  return true;
}

// Shows the picture as EndFrame does, but leaves the scene open and does not reset the device when
// Present fails.
bool PresentFrame() {
  if (!graphics_d3d::Dev()) return false;
  const TRegionRect r = RegionRectangle();
  const platform::Rect source{0, 0, graphics_d3d::g_drawingWidth, graphics_d3d::g_drawingHeight};
  const platform::Rect dest{r.x, r.y, r.x + r.width, r.y + r.height};
  if (graphics_d3d::g_settings.synchronise) WaitVerticalBlank();
  graphics_d3d::Dev()->Present(source, dest);
  return true;
}

// A kind outside 1 .. 13 is an ordinary end of frame. The others run the whole transition here,
// returning only after the last step, and always present the same finished back buffer in growing
// or shifting parts.
bool FinishFrame(int32_t kind) {
  if (kind < 1 || kind > 13) return EndFrame();
  if (!graphics_d3d::Dev()) return false;
  graphics_d3d::Dev()->EndScene();
  const TRegionRect r = RegionRectangle();
  for (int i = 1; i <= 80; ++i) {
    // a grows from 1/80 to 1 while b shrinks from 79/80 to 0, and they add up to 1. At step 20
    // they are 0.25 and 0.75.
    const double a = i / 80.0, b = (80 - i) / 80.0;
    // Source and destination extents in x and y.
    double sx0 = 0, sx1 = 1, sy0 = 0, sy1 = 1, dx0 = 0, dx1 = 1, dy0 = 0, dy1 = 1;
    // Gives source and destination the same extent, so the picture is uncovered in place. Kinds 6
    // to 9 set them apart, which makes it slide.
    auto both = [](double& s0, double& s1, double& d0, double& d1, double v0, double v1) {
      s0 = d0 = v0;
      s1 = d1 = v1;
    };
    // Interlaced strips: 39 single strips, then the area grown from the start.
    const double strip0 = (2.0 * i - 1) / 80, strip1 = 2.0 * i / 80, grow = (2.0 * i - 80) / 80;
    // The same mirrored: the strips start at 79/80 .. 1 and end at 3/80 .. 4/80, then rgrow falls
    // from 1 to 0.
    const double rstrip0 = (81.0 - 2 * i) / 80, rstrip1 = (82.0 - 2 * i) / 80,
                 rgrow = (160.0 - 2 * i) / 80;
    switch (kind) {
      case 1:
        both(sx0, sx1, dx0, dx1, 0, a);
        break;
      case 2:
        both(sx0, sx1, dx0, dx1, b, 1);
        break;
      case 3:
        both(sy0, sy1, dy0, dy1, 0, a);
        break;
      case 4:
        both(sy0, sy1, dy0, dy1, b, 1);
        break;
      case 5:
        // Both axes open from the middle: step 40 shows 0.25 .. 0.75 each way.
        both(sx0, sx1, dx0, dx1, 0.5 - i / 160.0, 0.5 + i / 160.0);
        both(sy0, sy1, dy0, dy1, 0.5 - i / 160.0, 0.5 + i / 160.0);
        break;
      case 6:
        // The picture slides in from the left, its right edge leading: at step 20 the source part
        // 0.75 .. 1 stands at 0 .. 0.25.
        sx0 = b, sx1 = 1, dx0 = 0, dx1 = a;
        break;
      case 7:
        // Slides in from the right, with the left part of the picture shown first.
        sx0 = 0, sx1 = a, dx0 = b, dx1 = 1;
        break;
      case 8:
        // The vertical form of kind 6, entering from the top; kind 9 enters from the bottom.
        sy0 = b, sy1 = 1, dy0 = 0, dy1 = a;
        break;
      case 9:
        sy0 = 0, sy1 = a, dy0 = b, dy1 = 1;
        break;
      case 10:
        if (i <= 39)
          both(sx0, sx1, dx0, dx1, strip0, strip1);
        else
          both(sx0, sx1, dx0, dx1, 0, grow);
        break;
      case 11:
        if (i <= 39)
          both(sx0, sx1, dx0, dx1, rstrip0, rstrip1);
        else
          both(sx0, sx1, dx0, dx1, rgrow, 1);
        break;
      case 12:
        if (i <= 39)
          both(sy0, sy1, dy0, dy1, strip0, strip1);
        else
          both(sy0, sy1, dy0, dy1, 0, grow);
        break;
      case 13:
        if (i <= 39)
          both(sy0, sy1, dy0, dy1, rstrip0, rstrip1);
        else
          both(sy0, sy1, dy0, dy1, rgrow, 1);
        break;
    }
    graphics_d3d::PresentPart(r, sx0, sx1, sy0, sy1, dx0, dx1, dy0, dy1);
  }
  // Ends on the whole picture whatever the kind, independent of the fractions worked out above.
  graphics_d3d::PresentPart(r, 0, 1, 0, 1, 0, 1, 0, 1);
  return true;
}

void FillWindowArea(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
  if (!graphics_d3d::Dev() || width <= 0 || height <= 0) return;
  graphics_d3d::Dev()->FillWindowRect(x, y, width, height, ColorToARGB(color, 1.0));
}

// ---------------------------------------------------------------------------
// Settings

void SetSynchronization(bool on) { graphics_d3d::g_settings.synchronise = on; }
bool Synchronization() { return graphics_d3d::g_settings.synchronise; }
// Only stored; SetProjection reads it the next time it is called.
void SetPerspective(bool on) { graphics_d3d::g_settings.perspective = on; }
bool Perspective() { return graphics_d3d::g_settings.perspective; }

void SetHiddenSurfaceRemoval(bool on) {
  // Without a device the request is dropped and the old value stays. Culling, interpolation,
  // texture blending and repeat do the same, while lighting, shading, fog and the blend factors
  // are stored even then and reach the next device.
  if (!graphics_d3d::Dev()) return;
  graphics_d3d::g_settings.hiddenSurfaces = on;
  graphics_d3d::ApplyHiddenSurfaces();
}
bool HiddenSurfaceRemoval() { return graphics_d3d::g_settings.hiddenSurfaces; }

void SetLighting(bool on) {
  graphics_d3d::g_settings.lighting = on;
  graphics_d3d::ApplyLighting();
}
bool Lighting() { return graphics_d3d::g_settings.lighting; }

void SetShading(bool on) {
  graphics_d3d::g_settings.shading = on;
  graphics_d3d::ApplyShading();
}
bool Shading() { return graphics_d3d::g_settings.shading; }

void SetFog(bool on, uint32_t color, double start, double end) {
  graphics_d3d::g_settings.fog = on;
  graphics_d3d::g_settings.fogColor = color;
  graphics_d3d::g_settings.fogStart = start;
  graphics_d3d::g_settings.fogEnd = end;
  graphics_d3d::ApplyFog();
}
bool FogEnabled() { return graphics_d3d::g_settings.fog; }

void SetBlendMode(int32_t kind) {
  switch (kind) {
    case 1:
      SetBlendModeExt(5, 2);
      break;
    case 2:
      SetBlendModeExt(5, 4);
      break;
    case 3:
      SetBlendModeExt(1, 4);
      break;
    default:
      // Any other kind gives the normal pair, the same as the initial settings.
      SetBlendModeExt(5, 6);
      break;
  }
}

void SetBlendModeExt(int32_t source, int32_t destination) {
  graphics_d3d::g_settings.blendSource = source;
  graphics_d3d::g_settings.blendDestination = destination;
  graphics_d3d::ApplyBlendFactors();
}
int32_t BlendSource() { return graphics_d3d::g_settings.blendSource; }
int32_t BlendDestination() { return graphics_d3d::g_settings.blendDestination; }

void SetCulling(bool on) {
  if (!graphics_d3d::Dev()) return;
  graphics_d3d::g_settings.culling = on;
  graphics_d3d::ApplyCulling();
}
bool Culling() { return graphics_d3d::g_settings.culling; }

void SetTextureInterpolation(bool on) {
  if (!graphics_d3d::Dev()) return;
  graphics_d3d::g_settings.interpolation = on;
  graphics_d3d::ApplyInterpolation();
}
bool TextureInterpolation() { return graphics_d3d::g_settings.interpolation; }

void SetTextureBlending(bool on) {
  if (!graphics_d3d::Dev()) return;
  graphics_d3d::g_settings.textureBlending = on;
  graphics_d3d::ApplyTextureBlending();
}
bool TextureBlending() { return graphics_d3d::g_settings.textureBlending; }

void SetTextureRepeat(bool on) {
  if (!graphics_d3d::Dev()) return;
  graphics_d3d::g_settings.textureRepeat = on;
  graphics_d3d::ApplyRepeat();
}
bool TextureRepeat() { return graphics_d3d::g_settings.textureRepeat; }
// Sends the stored setting to the device again without changing it.
void ApplyTextureRepeat() { graphics_d3d::ApplyRepeat(); }

// Replays the whole of g_settings, as creating or resetting a device needs. A setting added to
// TSettings must be applied here as well as in its setter, or it won't reach a new device.
void ApplyRenderStates() {
  if (!graphics_d3d::Dev()) return;
  graphics_d3d::RS(platform::RenderState::AlphaBlendEnable, 1);
  graphics_d3d::ApplyCulling();
  graphics_d3d::ApplyBlendFactors();
  graphics_d3d::ApplyLighting();
  graphics_d3d::ApplyShading();
  graphics_d3d::ApplyHiddenSurfaces();
  graphics_d3d::ApplyFog();
  graphics_d3d::ApplyInterpolation();
  graphics_d3d::ApplyTextureBlending();
  graphics_d3d::ApplyRepeat();
}

// ---------------------------------------------------------------------------
// Reading back

std::unique_ptr<TBitmap> GrabPixels(platform::TextureHandle source, int32_t sourceWidth,
                                    int32_t sourceHeight, int32_t x, int32_t y, int32_t width,
                                    int32_t height) {
  if (!graphics_d3d::Dev()) return nullptr;
  // A negative position is moved to 0 with the size unchanged, not cut: x -10 with width 50 reads
  // columns 0 to 49.
  x = std::max(0, x);
  y = std::max(0, y);
  // With x and y not negative these stay within 32 bits.
  width = int32_t(std::min<int64_t>(width, int64_t(sourceWidth) - x));
  // The far side is cut instead: from y 460 in a source 480 high, at most 20 rows remain. A
  // position past the end makes this negative, and the test below gives null.
  height = int32_t(std::min<int64_t>(height, int64_t(sourceHeight) - y));
  if (width <= 0 || height <= 0) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->pixelFormat = TPixelFormat::pf32bit;
  // The pixels must have their room before ReadPixels writes into them. If either step fails, the
  // bitmap is dropped and the caller gets null, never a partly filled picture.
  if (!bitmap->SetSize(width, height)) return nullptr;
  if (!graphics_d3d::Dev()->ReadPixels(source, platform::Rect{x, y, x + width, y + height},
                                       bitmap->pixels.data()))
    return nullptr;
  return bitmap;
}

std::unique_ptr<TBitmap> GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Handle 0 reads the back buffer, of which only the drawing area counts as the source.
  return GrabPixels(0, graphics_d3d::g_drawingWidth, graphics_d3d::g_drawingHeight, x, y, width,
                    height);
}

std::unique_ptr<TBitmap> GrabWholeScreen() {
  return GrabScreen(0, 0, graphics_d3d::g_drawingWidth, graphics_d3d::g_drawingHeight);
}

uint32_t ScreenPixel(int32_t x, int32_t y) {
  // A grab moves its position inside the area; a pixel outside it is none.
  if (x < 0 || y < 0 || x >= graphics_d3d::g_drawingWidth || y >= graphics_d3d::g_drawingHeight)
    return 0;
  // Each call makes a bitmap and reads back from the device, so for many pixels one larger grab
  // costs far less.
  const std::unique_ptr<TBitmap> b = GrabScreen(x, y, 1, 1);
  if (!b) return 0;
  return ARGBToColor(b->pixels[0]);
}
