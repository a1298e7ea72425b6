// SDL display queries, the global cursor, and the window host over an SDL window.
#include "platform/Platform_Display.h"

#include <SDL.h>

#include <algorithm>

#include "platform/Platform_App.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_Window.h"

namespace platform {

DisplayModeInfo NormalizeMode(int32_t width, int32_t height, int32_t bitsPerPixel,
                              int32_t refreshRate) {
  DisplayModeInfo mode;
  mode.width = width;
  mode.height = height;
  // The split is at 16: depths of 15 and 16 report 16, and 24 or 30 report 32. A depth of 0 also
  // falls on the 16 side.
  mode.bitsPerPixel = bitsPerPixel <= 16 ? 16 : 32;
  mode.refreshRate = refreshRate > 0 ? refreshRate : 60;
  return mode;
}

namespace {

class SdlDisplay final : public DisplayBackend {
 public:
  DisplayModeInfo CurrentMode() override {
    SDL_DisplayMode mode;
    // The tests run left to right, so SDL is asked only when video is available, and mode, which
    // starts uninitialised, is read only after SDL has filled it. Any failure gives the defaults
    // of DisplayModeInfo. Only display 0 is consulted.
    if (!VideoAvailable() || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
      return DisplayModeInfo{};
    // The depth is taken from the pixel format value: SDL_PIXELFORMAT_RGB888 counts 24 bits, which
    // NormalizeMode then reports as 32.
    return NormalizeMode(mode.w, mode.h, int32_t(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate);
  }
  void MousePosition(int32_t& x, int32_t& y) override {
    // Without video the caller still gets a defined position, 0, 0.
    int gx = 0, gy = 0;
    if (VideoAvailable()) SDL_GetGlobalMouseState(&gx, &gy);
    x = gx;
    y = gy;
  }
  void SetMousePosition(int32_t x, int32_t y) override {
    if (VideoAvailable()) SDL_WarpMouseGlobal(x, y);
  }
};

// Holds no state, so one shared instance can serve each caller of Display() that has no backend in
// the services record.
SdlDisplay g_sdlDisplay;

// The system cursor for a Windows cursor number, or -1 for none shown.
int SystemCursorFor(int32_t cursor) {
  switch (cursor) {
    case -1:
      // SDL's cursor ids start at 0, so a negative result cannot be mistaken for one; SetCursor
      // tests for it.
      return -1;  // none
    case -3:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;  // cross
    case -4:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case -6:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case -7:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case -8:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    case -9:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case -10:
      return SDL_SYSTEM_CURSOR_ARROW;  // up arrow
    case -11:
      return SDL_SYSTEM_CURSOR_WAIT;  // hourglass
    case -12:
      return SDL_SYSTEM_CURSOR_SIZEALL;  // drag
    case -13:
      return SDL_SYSTEM_CURSOR_NO;  // no drop
    // SDL has no splitter shapes, so the two split cursors borrow the resize arrows that point the
    // way the bar moves.
    case -14:
      return SDL_SYSTEM_CURSOR_SIZENS;  // horizontal split
    case -15:
      return SDL_SYSTEM_CURSOR_SIZEWE;  // vertical split
    case -16:
      return SDL_SYSTEM_CURSOR_SIZEALL;  // multi-drag
    case -17:
      return SDL_SYSTEM_CURSOR_WAITARROW;  // SQL wait
    case -18:
      return SDL_SYSTEM_CURSOR_NO;
    case -19:
      return SDL_SYSTEM_CURSOR_WAITARROW;  // app start
    case -20:
      return SDL_SYSTEM_CURSOR_ARROW;  // help
    case -21:
      return SDL_SYSTEM_CURSOR_HAND;  // hand point
    case -22:
      return SDL_SYSTEM_CURSOR_SIZEALL;  // size all
    default:
      // Numbers without a case end here, among them 0, -2, -5 and anything positive, so a bad
      // number still shows a pointer.
      return SDL_SYSTEM_CURSOR_ARROW;  // default, arrow and unknown numbers
  }
}

// Forwards the form's requests to one SDL window. Geometry, border and full screen go straight to
// the native handle, while visibility, title and stay-on-top go through Window. The Window is
// borrowed and must outlive this host; the SDL cursor is owned here.
class SdlWindowHost final : public WindowHost {
 public:
  explicit SdlWindowHost(Window* window) : window_(window) {}
  ~SdlWindowHost() override {
    if (cursor_ != nullptr) SDL_FreeCursor(cursor_);
  }

  uint32_t Handle() const override { return window_->Id(); }
  void ClientRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override {
    int l = 0, t = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_->Native(), &l, &t);
    SDL_GetWindowSize(window_->Native(), &w, &h);
    // A minimized window has no visible client area, so its size reads 0 by 0 while its position
    // is still reported.
    if (SDL_GetWindowFlags(window_->Native()) & SDL_WINDOW_MINIMIZED) w = h = 0;
    x = l, y = t, width = w, height = h;
  }
  void FrameExtra(int32_t& width, int32_t& height) const override {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_->Native(), &top, &left, &bottom, &right) != 0)
      top = left = bottom = right = 0;  // no window manager: no frame
    // Both sides are summed: borders of 1 left, 1 right, 30 top and 1 bottom give 2 by 31.
    width = left + right;
    height = top + bottom;
  }
  void SetClientRect(int32_t x, int32_t y, int32_t width, int32_t height) override {
    SDL_SetWindowPosition(window_->Native(), x, y);
    // SDL refuses a size that is not positive and would keep the old one, so 0 or less becomes 1.
    SDL_SetWindowSize(window_->Native(), std::max(1, width), std::max(1, height));
  }
  void SetBorderStyle(BorderStyle style) override {
    // Two switches express three styles: None has neither frame nor resizing, Single has a frame
    // of fixed size, Sizeable has both.
    SDL_SetWindowBordered(window_->Native(), style == BorderStyle::None ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(window_->Native(),
                           style == BorderStyle::Sizeable ? SDL_TRUE : SDL_FALSE);
  }
  void SetFullscreen(bool on) override {
    // The desktop variant covers the screen without changing the display mode; 0 returns to a
    // window.
    SDL_SetWindowFullscreen(window_->Native(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  void SetMinimumClientSize(int32_t width, int32_t height) override {
    SDL_SetWindowMinimumSize(window_->Native(), std::max(0, width), std::max(0, height));
  }
  void SetVisible(bool visible) override {
    if (visible)
      window_->Show();
    else
      window_->Hide();
  }
  bool Visible() const override { return window_->Visible(); }
  void SetStayOnTop(bool on) override {
    // Kept here because StayOnTop answers from this flag and does not ask the window.
    onTop_ = on;
    window_->SetAlwaysOnTop(on);
  }
  bool StayOnTop() const override { return onTop_; }
  void SetCaption(std::string_view caption8bit) override { window_->SetTitle(caption8bit); }
  void SetCursor(int32_t cursor) override {
    const int id = SystemCursorFor(cursor);
    if (id < 0) {
      // Only hides the pointer; cursor_ keeps the last shape and stays owned.
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_Cursor* next = SDL_CreateSystemCursor(SDL_SystemCursor(id));
    if (next != nullptr) {
      // The new cursor is made current before the old one is freed, so the shape in use is never
      // the one released. If SDL cannot create the new shape, the previous one stays.
      SDL_SetCursor(next);
      if (cursor_ != nullptr) SDL_FreeCursor(cursor_);
      cursor_ = next;
    }
    // Undoes the hiding of an earlier -1, and runs even when no new shape could be made.
    SDL_ShowCursor(SDL_ENABLE);
  }

 private:
  Window* window_;
  SDL_Cursor* cursor_ = nullptr;
  bool onTop_ = false;
};

// Without a display: remembers the rectangle and flags it is given.
class DetachedHost final : public WindowHost {
 public:
  uint32_t Handle() const override { return 0; }
  void ClientRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const override {
    x = x_, y = y_, w = w_, h = h_;
  }
  void FrameExtra(int32_t& w, int32_t& h) const override { w = h = 0; }
  void SetClientRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    // Stored as given, so ClientRect returns even zero or negative sizes unchanged, unlike the SDL
    // host with its minimum of 1.
    x_ = x, y_ = y, w_ = w, h_ = h;
  }
  void SetBorderStyle(BorderStyle) override {}
  void SetFullscreen(bool) override {}
  void SetMinimumClientSize(int32_t, int32_t) override {}
  void SetVisible(bool v) override { visible_ = v; }
  bool Visible() const override { return visible_; }
  void SetStayOnTop(bool on) override { onTop_ = on; }
  bool StayOnTop() const override { return onTop_; }
  void SetCaption(std::string_view) override {}
  void SetCursor(int32_t) override {}

 private:
  int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  bool visible_ = false, onTop_ = false;
};

}  // namespace

DisplayBackend& Display() {
  // Looked up on each call instead of being cached, so a backend put into the record later is used
  // from the next call on.
  DisplayBackend* display = Services().display;
  return display != nullptr ? *display : g_sdlDisplay;
}

std::unique_ptr<WindowHost> MakeWindowHost(Window* window) {
  // The null test must come first, as Native() is called on the pointer. A Window without a native
  // handle gets the detached host too, since SdlWindowHost passes that handle to SDL unchecked.
  if (window == nullptr || window->Native() == nullptr) return std::make_unique<DetachedHost>();
  return std::make_unique<SdlWindowHost>(window);
}

}  // namespace platform
