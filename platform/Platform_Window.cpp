// SDL windows for the runner's forms.
#include "platform/Platform_Window.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <vector>

#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Path.h"

namespace platform {

// Turns WindowOptions into a hidden SDL window and passes later changes of place, size, title and
// look on to it. Create tries a shaped window, then a GL one, then a plain one, and returns an
// object only once an SDL window exists, so the other methods use window_ without a null check.
// The renderer and the texture are made by the first PresentPixels and kept for later frames.
// Handlers are registered under the id that Create stored, and the destructor removes them before
// the SDL objects go.
DisplaySize DesktopSize() {
  DisplaySize size{1024, 768};
  if (!VideoAvailable()) return size;
  SDL_DisplayMode mode;
  // Display 0 is asked. Both sides must be positive, so a mode of 1920 x 0 leaves the whole
  // fallback in place.
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    size.width = mode.w;
    size.height = mode.h;
  }
  return size;
}

void SetWaitCursor(bool wait) {
  if (!VideoAvailable()) return;
  // Made at the first wait and kept for later ones; after a failed creation it is still null, so
  // the next wait tries again.
  static SDL_Cursor* hourglass = nullptr;
  if (wait) {
    if (hourglass == nullptr) hourglass = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    if (hourglass != nullptr) SDL_SetCursor(hourglass);
  } else {
    SDL_SetCursor(SDL_GetDefaultCursor());
  }
}

std::unique_ptr<Window> Window::Create(const WindowOptions& options) {
  if (!EnsureVideo()) return nullptr;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (options.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.opengl) flags |= SDL_WINDOW_OPENGL;
  if (options.utility) flags |= SDL_WINDOW_SKIP_TASKBAR;
  if (options.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  int x = options.centered ? SDL_WINDOWPOS_CENTERED : options.left;
  int y = options.centered ? SDL_WINDOWPOS_CENTERED : options.top;
  // Sizes of zero or less, zero being the default in WindowOptions, become 1.
  int w = options.width > 0 ? options.width : 1;
  int h = options.height > 0 ? options.height : 1;
  std::string title = Windows1252ToUtf8(options.title);

  // The constructor is private, so make_unique cannot be used. An early return below runs the
  // destructor, which copes with null handles.
  std::unique_ptr<Window> window(new Window());
  if (options.shaped) {
    // Shaped windows exist only on some systems; elsewhere an ordinary window.
    window->window_ =
        SDL_CreateShapedWindow(title.c_str(), static_cast<unsigned>(x), static_cast<unsigned>(y),
                               static_cast<unsigned>(w), static_cast<unsigned>(h), flags);
    // Records what was obtained, not what was asked: after a fallback it stays false and
    // SetShapeColorKey refuses.
    window->shaped_ = window->window_ != nullptr;
  }
  if (window->window_ == nullptr && options.opengl) {
    // A GL window's pixel format is fixed when it is made: it gets the stencil and
    // accumulation buffers that a library rendering into it (kelvo_core) draws with. Where
    // the system offers no accumulation buffer the window is made without one.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // SDL reads these attributes when it creates the window, so they are set before each attempt:
    // 16 bits per accumulation channel first, then 0.
    for (int accum : {16, 0}) {
      for (SDL_GLattr a : {SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE,
                           SDL_GL_ACCUM_ALPHA_SIZE})
        SDL_GL_SetAttribute(a, accum);
      window->window_ = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
      if (window->window_ != nullptr) break;
    }
  }
  if (window->window_ == nullptr)
    window->window_ = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
  if (window->window_ == nullptr) return nullptr;
  window->id_ = SDL_GetWindowID(window->window_);
  // A GL window has loaded the GL libraries and the driver by now.
  if (options.opengl) KeepGraphicsLibraries();
  return window;
}

Window::~Window() {
  // The order matters: handlers first, then the texture before the renderer that owns it, and the
  // window last.
  for (HandlerId id : handlers_) RemoveHandler(id);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) {
    // Takes the window as its key, so it has to run while the window still exists.
    DiscardPreparedGLDevice(window_);
    SDL_DestroyWindow(window_);
  }
}

void Window::Show() { SDL_ShowWindow(window_); }

void Window::Hide() { SDL_HideWindow(window_); }

bool Window::Visible() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

void Window::SetPosition(int32_t left, int32_t top) { SDL_SetWindowPosition(window_, left, top); }

void Window::SetSize(int32_t width, int32_t height) {
  SDL_SetWindowSize(window_, width > 0 ? width : 1, height > 0 ? height : 1);
}

void Window::Position(int32_t& left, int32_t& top) const {
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  left = x;
  top = y;
}

void Window::Size(int32_t& width, int32_t& height) const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  width = w;
  height = h;
}

void Window::SetTitle(std::string_view title_8bit) {
  SDL_SetWindowTitle(window_, Windows1252ToUtf8(title_8bit).c_str());
}

void Window::SetBordered(bool bordered) {
  SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
}

void Window::SetResizable(bool resizable) {
  SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

void Window::SetAlwaysOnTop(bool on_top) {
  SDL_SetWindowAlwaysOnTop(window_, on_top ? SDL_TRUE : SDL_FALSE);
}

bool Window::SetOpacity(float opacity) {
  // Clamps to the range: -0.2 becomes 0 and 1.5 becomes 1.
  if (opacity < 0.0f) opacity = 0.0f;
  if (opacity > 1.0f) opacity = 1.0f;
  return SDL_SetWindowOpacity(window_, opacity) == 0;
}

bool Window::SetShapeColorKey(const uint32_t* argb, int32_t width, int32_t height, uint32_t key) {
  if (!shaped_ || argb == nullptr || width <= 0 || height <= 0) return false;
  // The surface borrows argb without copying it, with rows packed at 4 bytes a pixel; freeing the
  // surface leaves the pixels to the caller.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return false;
  SDL_WindowShapeMode mode;
  mode.mode = ShapeModeColorKey;
  // The key's top byte is dropped: 0x00FF8000 gives red 255, green 128, blue 0.
  mode.parameters.colorKey =
      SDL_Color{static_cast<Uint8>((key >> 16) & 0xFF), static_cast<Uint8>((key >> 8) & 0xFF),
                static_cast<Uint8>(key & 0xFF), 255};
  bool ok = SDL_SetWindowShape(window_, surface, &mode) == 0;
  SDL_FreeSurface(surface);
  return ok;
}

bool Window::PresentPixels(const uint32_t* argb, int32_t width, int32_t height) {
  if (argb == nullptr || width <= 0 || height <= 0) return false;
  if (renderer_ == nullptr) {
    // The software renderer draws the same everywhere, offscreen included,
    // and needs no GL context.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return false;
  }
  // Frames of one size reuse the texture; going from 320 x 240 to 640 x 480 replaces it. If that
  // fails, texture_ is null and the next call tries again.
  if (texture_ == nullptr || texture_width_ != width || texture_height_ != height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (texture_ == nullptr) return false;
    texture_width_ = width;
    texture_height_ = height;
  }
  if (SDL_UpdateTexture(texture_, nullptr, argb, width * 4) != 0) return false;
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  return true;
}

HandlerId Window::AddHandler(WindowEventHandler handler) {
  HandlerId id = AddWindowHandler(id_, std::move(handler));
  // Remembered so that the destructor can remove the handler.
  handlers_.push_back(id);
  return id;
}

}  // namespace platform
