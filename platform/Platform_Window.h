// A window of the runner: an SDL window, created hidden, with its SDL window
// id as the handle that game code and kelvo_core see. A window either shows
// pixels composed in memory (PresentPixels) or carries a GL context that the
// device attaches through Native(); not both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_App.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

struct WindowOptions {
  std::string title;  // 8-bit
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool centered = false;  // ignore left and top, centre on the display
  bool borderless = false;
  bool resizable = false;
  bool opengl = false;   // to carry a GL context
  bool shaped = false;   // to be cut out by a colour key (SetShapeColorKey)
  bool utility = false;  // no taskbar entry (loading form, popups)
  bool always_on_top = false;
};

struct DisplaySize {
  int32_t width = 0;
  int32_t height = 0;
};

// The desktop's size; 1024 x 768 when no display can be asked.
DisplaySize DesktopSize();

// The hourglass over the application's windows while it is busy (loading);
// off restores the arrow. Nothing without video.
void SetWaitCursor(bool wait);

class Window {
 public:
  // A hidden window, or null when there is no video (see EnsureVideo).
  static std::unique_ptr<Window> Create(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  uint32_t Id() const { return id_; }
  SDL_Window* Native() const { return window_; }
  bool Shaped() const { return shaped_; }

  void Show();
  void Hide();
  bool Visible() const;
  void SetPosition(int32_t left, int32_t top);
  void SetSize(int32_t width, int32_t height);
  void Position(int32_t& left, int32_t& top) const;
  void Size(int32_t& width, int32_t& height) const;
  void SetTitle(std::string_view title_8bit);
  void SetBordered(bool bordered);
  void SetResizable(bool resizable);
  void SetAlwaysOnTop(bool on_top);
  // Opacity 0..1; false where the window system cannot blend windows.
  bool SetOpacity(float opacity);
  // Cuts the window to the pixels of argb (width x height, 0xAARRGGBB) that
  // differ from key (RGB compared); false when the window is not shaped or
  // the system cannot shape windows.
  bool SetShapeColorKey(const uint32_t* argb, int32_t width, int32_t height, uint32_t key);
  // Shows width x height 0xAARRGGBB pixels (alpha ignored) scaled to the
  // window's client area. False when the window cannot draw.
  bool PresentPixels(const uint32_t* argb, int32_t width, int32_t height);

  // Listens to this window's events; removed with the window.
  HandlerId AddHandler(WindowEventHandler handler);

 private:
  Window() = default;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int32_t texture_width_ = 0;
  int32_t texture_height_ = 0;
  uint32_t id_ = 0;
  bool shaped_ = false;
  std::vector<HandlerId> handlers_;
};

}  // namespace platform
