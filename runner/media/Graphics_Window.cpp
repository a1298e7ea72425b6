// The game window's state and handlers, the window region and the view mapping.
#include "media/Graphics_Window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Support_Number.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Display.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_Window.h"
#include "platform/Platform_WindowFrame.h"

namespace {

// Keeps the settings of the one game window, passes them to its platform host, and converts points
// between screen, window region and room. Most setters that affect the frame or the rectangle
// first read the host's current client rectangle, then change the state and push it out through
// ApplyWindowSettings. Window events come back through the handler made in AttachWindow, which
// repaints and records new sizes. Mouse positions go from screen to region and then through a view
// slot to the room; setting the mouse takes the opposite way. Everything works on a single shared
// state, and without a host the settings are still stored.
struct TViewSlot {
  bool visible = false;
  double viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  double portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  double angle = 0;
};

struct TWindowState {
  std::unique_ptr<platform::WindowHost> host;
  // Zero means that no handler is registered.
  platform::HandlerId handler = 0;
  bool fullscreen = false;
  bool showBorder = true;
  bool showIcons = true;
  bool sizeable = true;
  // True while ApplyWindowSettings is driving the host. RememberWindowRect then does nothing, so a
  // resize reported midway cannot overwrite the rectangle that is still being applied.
  bool applying = false;
  // The client rectangle for windowed mode. It is not refreshed from the host in fullscreen, so it
  // is what the window returns to afterwards.
  int32_t rememberedX = 100, rememberedY = 100;
  int32_t rememberedWidth = 640, rememberedHeight = 480;
  // How much larger the framed window is than its client area, as last reported by the host;
  // CanResizeWindow converts with it.
  int32_t frameExtraWidth = 0, frameExtraHeight = 0;
  int32_t regionWidth = 640, regionHeight = 480;
  // Above 0 is a fixed factor, 0 stretches the region over the client area, and below 0 means the
  // largest factor that fits with the proportions kept.
  double regionScale = 1.0;
  std::string caption;
  int32_t cursor = 0;
  uint32_t color = 0;
  TViewSlot slots[kViewSlots];
  // Kept equal to the number of visible slots; code that changes a slot's visibility must update
  // it.
  int32_t visibleCount = 0;
};

TWindowState& W() {
  static TWindowState state;
  return state;
}

int32_t Round(double v) { return number::RoundToInt32(v); }

// A rounded product in a sum of screen positions: held far enough beyond 32
// bits that the sum saturates as the exact one would, and near enough that
// the sum stays within 64.
int64_t Term(double v) {
  // Even when both terms of a sum reach this limit, half of it is left over, still far beyond the
  // 32-bit range, so the final clamp gives the right end.
  constexpr int64_t kReach = int64_t{1} << 40;
  return std::clamp<int64_t>(number::RoundToInt64(v), -kReach, kReach);
}

// The zeros stand when there is no host, so callers then see an empty client area at (0, 0).
void Client(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  x = y = w = h = 0;
  if (W().host) W().host->ClientRect(x, y, w, h);
}

// The factor the region is shown at: the fixed scale, or the largest that fits.
double EffectiveScale(int32_t cw, int32_t ch) {
  const TWindowState& s = W();
  if (s.regionScale >= 0) return s.regionScale;
  // A 1000 by 600 client area and a 640 by 480 region give 1.25 from the height and 1.5625 from
  // the width, so 1.25 is used. The region sizes stay above 0, since SetRegionSize ignores other
  // values.
  return std::min(double(ch) / s.regionHeight, double(cw) / s.regionWidth);
}

// A fixed scale in windowed mode keeps the user from making the client area smaller than the
// scaled region. In the other cases the limit is lifted by passing zeros.
void UpdateMinimumSize() {
  TWindowState& s = W();
  if (!s.host) return;
  if (s.regionScale > 0 && !s.fullscreen)
    s.host->SetMinimumClientSize(Round(s.regionWidth * s.regionScale),
                                 Round(s.regionHeight * s.regionScale));
  else
    s.host->SetMinimumClientSize(0, 0);
}

// With adapt the window takes exactly the scaled region's size; without it the window only grows
// where it is too small. A remembered 800 by 400 and a scaled region of 640 by 480 become 800 by
// 480. Stretching and fitting scales leave the window size alone.
void SizeForRegion(bool adapt) {
  TWindowState& s = W();
  if (s.regionScale > 0) {
    const int32_t sw = Round(s.regionWidth * s.regionScale);
    const int32_t sh = Round(s.regionHeight * s.regionScale);
    if (adapt)
      SetWindowSize(sw, sh);
    else if (s.rememberedWidth < sw || s.rememberedHeight < sh)
      SetWindowSize(std::max(sw, s.rememberedWidth), std::max(sh, s.rememberedHeight));
  }
  UpdateMinimumSize();
  PaintWindow();
}

void RecountViews() {
  int32_t n = 0;
  for (const TViewSlot& v : W().slots) n += v.visible ? 1 : 0;
  W().visibleCount = n;
}

// Hidden and out-of-range slots both give null, so callers need a single test.
const TViewSlot* Slot(int32_t slot) {
  if (slot < 0 || slot >= kViewSlots || !W().slots[slot].visible) return nullptr;
  return &W().slots[slot];
}

struct TPointD {
  double x, y;
};

// Room point to region point through a slot, unrounded; false when the slot
// cannot map (out of range, hidden, or a view without size).
bool RoomToRegionExact(int32_t slot, double rx, double ry, TPointD& out) {
  const TViewSlot* v = Slot(slot);
  if (v == nullptr || v->viewWidth == 0 || v->viewHeight == 0) return false;
  // The offset in the view is scaled to the port: 100 room units into a 320-wide view shown in a
  // 640-wide port become 200 pixels.
  double dx = (rx - v->viewX) * v->portWidth / v->viewWidth;
  double dy = (ry - v->viewY) * v->portHeight / v->viewHeight;
  if (std::fabs(v->angle) < 0.01) {
    out = {dx + v->portX, dy + v->portY};
    return true;
  }
  // The turn is about the centre of the port. With a 640 by 480 port at the origin, a view of
  // equal size and an angle of 90, a room point 100 to the right of the view's centre lands at
  // (320, 140), above the port's centre.
  const double b = v->angle * std::numbers::pi / 180;
  dx -= v->portWidth / 2;
  dy -= v->portHeight / 2;
  out = {v->portX + v->portWidth / 2 + std::cos(b) * dx + std::sin(b) * dy,
         v->portY + v->portHeight / 2 - std::sin(b) * dx + std::cos(b) * dy};
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Attaching

void AttachWindow(platform::Window* window) {
  ResetWindow();
  const platform::WindowHostFactory& make = platform::Services().window_host;
  W().host = make ? make(window) : platform::MakeWindowHost(window);
  ApplyWindowSettings();
  if (window != nullptr) {
    W().handler = window->AddHandler([](const platform::WindowEvent& e) {
      // What the window showed last is shown again: a frame that a library presented into it
      // with a context of its own shows again, not the runner's older picture.
      if (e.type == platform::WindowEvent::Type::Exposed &&
          !platform::ShowForeignFrameAgain(WindowHandle()))
        PaintWindow();
      if (e.type == platform::WindowEvent::Type::Resized) ResizeWindow();
    });
  }
}

// Lets go of the handler and the host but keeps the settings. ResetWindow also clears those.
void DetachWindow() {
  TWindowState& s = W();
  if (s.handler != 0) platform::RemoveHandler(s.handler);
  s.handler = 0;
  s.host.reset();
}

void ResetWindow() {
  // Must come before the assignment, which would otherwise wipe the handler id and leave the
  // handler registered.
  DetachWindow();
  W() = TWindowState{};
}

platform::WindowHost* WindowHost() { return W().host.get(); }
uint32_t WindowHandle() { return W().host ? W().host->Handle() : 0; }

// ---------------------------------------------------------------------------
// Flags

void SetWindowVisible(bool visible) {
  if (W().host) W().host->SetVisible(visible);
  RememberWindowRect();
}
bool WindowVisible() { return W().host && W().host->Visible(); }

void SetWindowFullscreen(bool on) {
  if (on == W().fullscreen) return;
  // Has to run before the flag changes: once fullscreen is set, RememberWindowRect returns early
  // and the windowed rectangle to come back to would be out of date.
  RememberWindowRect();
  W().fullscreen = on;
  ApplyWindowSettings();
}
bool WindowFullscreen() { return W().fullscreen; }

void SetWindowShowBorder(bool on) {
  // ApplyWindowSettings sends the remembered rectangle to the host, so without this read a window
  // the user has moved would jump back to its old place.
  RememberWindowRect();
  W().showBorder = on;
  ApplyWindowSettings();
}
bool WindowShowBorder() { return W().showBorder; }

// Border icons are a flag only: the window manager draws its own buttons.
void SetWindowShowIcons(bool on) {
  RememberWindowRect();
  W().showIcons = on;
  ApplyWindowSettings();
}
bool WindowShowIcons() { return W().showIcons; }

void SetWindowSizeable(bool on) {
  RememberWindowRect();
  W().sizeable = on;
  ApplyWindowSettings();
}
bool WindowSizeable() { return W().sizeable; }

void SetWindowStayOnTop(bool on) {
  // Held by the host alone: without one the request is dropped and WindowStayOnTop reports false.
  if (W().host) W().host->SetStayOnTop(on);
}
bool WindowStayOnTop() { return W().host && W().host->StayOnTop(); }

void SetWindowCaption(const std::string& text) {
  W().caption = text;
  if (W().host) W().host->SetCaption(text);
}
const std::string& WindowCaption() { return W().caption; }

void SetWindowCursor(int32_t cursor) {
  W().cursor = cursor;
  if (W().host) W().host->SetCursor(cursor);
}
int32_t WindowCursor() { return W().cursor; }

void SetWindowColor(uint32_t color) {
  W().color = color;
  PaintWindow();
}
uint32_t WindowColor() { return W().color; }

// ---------------------------------------------------------------------------
// Geometry

void SetWindowPosition(int32_t x, int32_t y) {
  // Brings the remembered size up to date before x and y are replaced, so moving the window does
  // not resize it. In fullscreen the new position is stored and takes effect on leaving it.
  RememberWindowRect();
  W().rememberedX = x;
  W().rememberedY = y;
  ApplyWindowSettings();
}

void SetWindowSize(int32_t width, int32_t height) {
  TWindowState& s = W();
  RememberWindowRect();
  s.rememberedWidth = width;
  s.rememberedHeight = height;
  // A fixed scale sets a lower limit. For a 640 by 480 region at scale 1.5 it is 960 by 720, so a
  // request for 800 by 800 becomes 960 by 800.
  if (s.regionScale > 0) {
    s.rememberedWidth = std::max(s.rememberedWidth, Round(s.regionWidth * s.regionScale));
    s.rememberedHeight = std::max(s.rememberedHeight, Round(s.regionHeight * s.regionScale));
  }
  ApplyWindowSettings();
}

void SetWindowRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  SetWindowPosition(x, y);
  SetWindowSize(width, height);
}

void CenterWindow() {
  SetWindowPosition((DisplayWidth() - WindowWidth()) / 2, (DisplayHeight() - WindowHeight()) / 2);
}

// Centres the window on the display at the size of the region, scaled when the scale is fixed and
// unscaled otherwise.
void SetDefaultWindow() {
  const TWindowState& s = W();
  int32_t w = s.regionWidth, h = s.regionHeight;
  if (s.regionScale > 0) {
    w = Round(s.regionWidth * s.regionScale);
    h = Round(s.regionHeight * s.regionScale);
  }
  SetWindowRectangle((DisplayWidth() - w) / 2, (DisplayHeight() - h) / 2, w, h);
}

int32_t WindowX() {
  int32_t x, y, w, h;
  Client(x, y, w, h);
  return x;
}
int32_t WindowY() {
  int32_t x, y, w, h;
  Client(x, y, w, h);
  return y;
}
int32_t WindowWidth() {
  int32_t x, y, w, h;
  Client(x, y, w, h);
  return w;
}
int32_t WindowHeight() {
  int32_t x, y, w, h;
  Client(x, y, w, h);
  return h;
}

void SetRegionSize(int32_t width, int32_t height, bool adapt) {
  // Each size is checked by itself: a value of 0 or less leaves the old one, which keeps later
  // divisions by the region size valid.
  if (width > 0) W().regionWidth = width;
  if (height > 0) W().regionHeight = height;
  SizeForRegion(adapt);
}

void SetRegionScale(double scale, bool adapt) {
  // NaN would fail all the comparisons that choose between the scale modes, so it is replaced by
  // 1.
  W().regionScale = std::isnan(scale) ? 1.0 : scale;
  SizeForRegion(adapt);
}

int32_t RegionWidth() { return W().regionWidth; }
int32_t RegionHeight() { return W().regionHeight; }
double RegionScale() { return W().regionScale; }

// The region's place within the client area, not on the screen. An 800 by 600 client area with a
// 640 by 480 region at scale 1 gives (80, 60, 640, 480). When the region is larger than the client
// area, the offsets are negative and it stays centred.
TRegionRect RegionRectangle() {
  int32_t ox, oy, cw, ch;
  Client(ox, oy, cw, ch);
  const TWindowState& s = W();
  if (s.regionScale == 0) return TRegionRect{0, 0, cw, ch};
  const double f = EffectiveScale(cw, ch);
  const int32_t w = Round(s.regionWidth * f), h = Round(s.regionHeight * f);
  return TRegionRect{(cw - w) / 2, (ch - h) / 2, w, h};
}

int32_t WindowMouseX() { return DisplayMouseX() - WindowX(); }
int32_t WindowMouseY() { return DisplayMouseY() - WindowY(); }
void SetWindowMouse(int32_t x, int32_t y) {
  // The sum is made in 64 bits and clamped, so large coordinates cannot wrap round.
  SetDisplayMouse(number::ClampToInt32(int64_t(WindowX()) + x),
                  number::ClampToInt32(int64_t(WindowY()) + y));
}

// ---------------------------------------------------------------------------
// Handlers

void RememberWindowRect() {
  TWindowState& s = W();
  // In fullscreen, or midway through applying, the host's rectangle is not the one the user chose
  // and must not replace it.
  if (s.fullscreen || s.applying || !s.host) return;
  s.host->ClientRect(s.rememberedX, s.rememberedY, s.rememberedWidth, s.rememberedHeight);
  s.host->FrameExtra(s.frameExtraWidth, s.frameExtraHeight);
}

// Sends the border, fullscreen state and rectangle to the host; a setter that changes one of these
// calls it afterwards. On the way back to a window, fullscreen is left before the border and the
// remembered rectangle are set.
void ApplyWindowSettings() {
  TWindowState& s = W();
  if (!s.host) return;
  s.applying = true;
  if (s.fullscreen) {
    s.host->SetBorderStyle(platform::BorderStyle::None);
    s.host->SetFullscreen(true);
  } else {
    s.host->SetFullscreen(false);
    s.host->SetBorderStyle(!s.showBorder ? platform::BorderStyle::None
                           : s.sizeable  ? platform::BorderStyle::Sizeable
                                         : platform::BorderStyle::Single);
    // The host places the client area itself, which is where the frame
    // arithmetic of a form's bounds would land it.
    s.host->SetClientRect(s.rememberedX, s.rememberedY, s.rememberedWidth, s.rememberedHeight);
  }
  // Cleared before the minimum size is updated, so a resize caused by that new limit is recorded
  // as usual.
  s.applying = false;
  UpdateMinimumSize();
}

// Fills the client area around the region with the window colour and then presents the frame. With
// a region of 640 by 480 centred in 800 by 600, the side strips are 80 wide and the top and bottom
// ones 60 high.
void PaintWindow() {
  if (!W().host) return;
  int32_t ox, oy, cw, ch;
  Client(ox, oy, cw, ch);
  const TRegionRect r = RegionRectangle();
  const uint32_t c = W().color;
  // The four strips around the region, clipped to the client area by the device.
  FillWindowArea(0, 0, r.x, ch, c);
  FillWindowArea(r.x + r.width, 0, cw - r.x - r.width, ch, c);
  FillWindowArea(0, 0, cw, r.y, c);
  FillWindowArea(0, r.y + r.height, cw, ch - r.y - r.height, c);
  PresentFrame();
}

void ResizeWindow() {
  RememberWindowRect();
  PaintWindow();
}

// Corrects a proposed outer size, frame included, so that the client area still holds the scaled
// region. With a scaled width of 640 and a frame extra of 16, a proposed 500 becomes max(640, 484)
// + 16 = 656. Returns false and leaves both values alone while settings are being applied or when
// the scale is not fixed.
bool CanResizeWindow(int32_t& newWidth, int32_t& newHeight) {
  const TWindowState& s = W();
  if (s.applying || !(s.regionScale > 0)) return false;
  newWidth = std::max(Round(s.regionWidth * s.regionScale), newWidth - s.frameExtraWidth) +
             s.frameExtraWidth;
  newHeight = std::max(Round(s.regionHeight * s.regionScale), newHeight - s.frameExtraHeight) +
              s.frameExtraHeight;
  return true;
}

// ---------------------------------------------------------------------------
// View mapping

void SetViewMapping(int32_t slot, double portX, double portY, double portWidth, double portHeight,
                    double viewX, double viewY, double viewWidth, double viewHeight, double angle) {
  if (slot < 0 || slot >= kViewSlots) return;
  // The slot's fields start with the view and then the port, the reverse of the parameter order,
  // so the values are swapped over here.
  W().slots[slot] = TViewSlot{true,  viewX, viewY,     viewWidth,  viewHeight,
                              portX, portY, portWidth, portHeight, angle};
  RecountViews();
}

void ClearViewMapping(int32_t slot) {
  if (slot < 0 || slot >= kViewSlots) return;
  W().slots[slot].visible = false;
  RecountViews();
}

void ClearViewMappings() {
  for (TViewSlot& v : W().slots) v = TViewSlot{};
  W().visibleCount = 0;
}

int32_t VisibleViewCount() { return W().visibleCount; }

// Undoes the placement of RegionRectangle and must use the same offsets. With the client area at
// (100, 100), 800 by 600, and a 640 by 480 region at scale 1, the screen point (200, 180) becomes
// (20, 20). Points outside the region are not clamped.
TPoint32 ScreenToRegion(int32_t screenX, int32_t screenY) {
  int32_t ox, oy, cw, ch;
  Client(ox, oy, cw, ch);
  const TWindowState& s = W();
  const double x = double(screenX) - ox, y = double(screenY) - oy;
  if (s.regionScale == 0) {
    // A minimised window has no client area to scale by.
    if (cw == 0 || ch == 0) return TPoint32{};
    return TPoint32{Round(x * s.regionWidth / cw), Round(y * s.regionHeight / ch)};
  }
  const double f = EffectiveScale(cw, ch);
  // A fitting scale is 0 while the client area has no size; the division below would then fail, so
  // the origin is returned.
  if (f == 0 || std::isnan(f)) return TPoint32{};
  const int32_t offX = (cw - Round(s.regionWidth * f)) / 2;
  const int32_t offY = (ch - Round(s.regionHeight * f)) / 2;
  return TPoint32{Round((x - offX) / f), Round((y - offY) / f)};
}

// The inverse of RoomToRegionExact: port to view scaling, then a turn by the negated angle about
// the view's centre. A hidden slot, a bad one or a port without size gives the region point
// unchanged.
TPoint32 ScreenToRoom(int32_t slot, int32_t screenX, int32_t screenY) {
  const TPoint32 r = ScreenToRegion(screenX, screenY);
  const TViewSlot* v = Slot(slot);
  if (v == nullptr || v->portWidth == 0 || v->portHeight == 0) return r;
  double dx = (r.x - v->portX) * v->viewWidth / v->portWidth;
  double dy = (r.y - v->portY) * v->viewHeight / v->portHeight;
  if (std::fabs(v->angle) < 0.01) return TPoint32{Round(dx + v->viewX), Round(dy + v->viewY)};
  const double a = -v->angle * std::numbers::pi / 180;
  dx -= v->viewWidth / 2;
  dy -= v->viewHeight / 2;
  return TPoint32{Round(v->viewX + v->viewWidth / 2 + std::cos(a) * dx + std::sin(a) * dy),
                  Round(v->viewY + v->viewHeight / 2 - std::sin(a) * dx + std::cos(a) * dy)};
}

TPoint32 ScreenToRoomAnyView(int32_t screenX, int32_t screenY) {
  if (W().visibleCount == 0) return ScreenToRegion(screenX, screenY);
  TPoint32 last = ScreenToRegion(screenX, screenY);
  // Goes from the highest slot down, so where views overlap the higher slot wins. If the point is
  // in none of them, the result is the conversion by the lowest visible slot.
  for (int32_t slot = kViewSlots - 1; slot >= 0; --slot) {
    const TViewSlot* v = Slot(slot);
    if (v == nullptr) continue;
    last = ScreenToRoom(slot, screenX, screenY);
    // Left and top edges belong to the view, right and bottom ones do not, so a point on the
    // border of two adjoining views matches one of them. The test uses the unturned view
    // rectangle.
    if (v->viewX <= last.x && last.x < v->viewX + v->viewWidth && v->viewY <= last.y &&
        last.y < v->viewY + v->viewHeight)
      return last;
  }
  return last;
}

TPoint32 RoomToRegion(int32_t slot, double roomX, double roomY) {
  // RoomToRegionExact leaves its output alone when it fails, so this starting value makes an
  // unusable slot return the room point itself.
  TPointD p{roomX, roomY};
  RoomToRegionExact(slot, roomX, roomY, p);
  return TPoint32{Round(p.x), Round(p.y)};
}

int32_t RoomMouseX() { return ScreenToRoomAnyView(DisplayMouseX(), DisplayMouseY()).x; }
int32_t RoomMouseY() { return ScreenToRoomAnyView(DisplayMouseX(), DisplayMouseY()).y; }
int32_t ViewMouseX(int32_t slot) { return ScreenToRoom(slot, DisplayMouseX(), DisplayMouseY()).x; }
int32_t ViewMouseY(int32_t slot) { return ScreenToRoom(slot, DisplayMouseX(), DisplayMouseY()).y; }

// The reverse of ScreenToRegion: with the numbers given there, (20, 20) leads back to the screen
// point (200, 180), as x = 400 + 100 + 20 - 320.
void SetRegionMouse(double x, double y) {
  int32_t ox, oy, cw, ch;
  Client(ox, oy, cw, ch);
  const TWindowState& s = W();
  // Summed in 64 bits: a point far outside puts the cursor at the farthest
  // integer on its side, never round the other side.
  using number::ClampToInt32;
  if (s.regionScale == 0) {
    SetDisplayMouse(ClampToInt32(ox + Term(x * cw / s.regionWidth)),
                    ClampToInt32(oy + Term(y * ch / s.regionHeight)));
    return;
  }
  const double f = EffectiveScale(cw, ch);
  SetDisplayMouse(ClampToInt32(cw / 2 + ox + Term(x * f) - Term(s.regionWidth * f) / 2),
                  ClampToInt32(ch / 2 + oy + Term(y * f) - Term(s.regionHeight * f) / 2));
}

void SetViewMouse(int32_t slot, double x, double y) {
  TPointD p;
  // An unusable slot leaves the mouse where it is. The point is passed on unrounded, so it is
  // rounded once, at the screen position.
  if (!RoomToRegionExact(slot, x, y, p)) return;
  SetRegionMouse(p.x, p.y);
}

void SetRoomMouse(double x, double y) {
  if (W().visibleCount == 0) {
    SetRegionMouse(x, y);
    return;
  }
  // The lowest visible slot decides, even when the point lies outside its view. This differs from
  // ScreenToRoomAnyView, which starts at the highest, so with several views reading the mouse back
  // may give another room point.
  for (int32_t slot = 0; slot < kViewSlots; ++slot) {
    if (Slot(slot) != nullptr) {
      SetViewMouse(slot, x, y);
      return;
    }
  }
}
