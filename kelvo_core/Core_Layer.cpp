// Core_Layer.cpp: layered windows: whole-window opacity and a colour key that cuts the key's
// pixels out of the window. Opacity goes through SDL (shown where a compositor blends
// windows); the colour key is a window shape where the X server offers the shape extension.
// Elsewhere the state is kept and nothing shows.
#include <vector>

#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"

// After the engine's headers: X11's headers define macros with common names.
#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/shape.h>
#endif

namespace kelvo {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// What the window shows, as the X server has it, in GL's row order (bottom first).
std::vector<unsigned char> ShownImage(Display* display, ::Window window, int32_t& width,
                                      int32_t& height) {
  std::vector<unsigned char> rgba;
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a) || a.width <= 0 || a.height <= 0) return rgba;
  XImage* image =
      XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return rgba;
  // The masks give where each channel's bits sit in a pixel.
  auto channel = [](unsigned long p, unsigned long mask) {
    if (mask == 0) return 0u;
    int shift = 0;
    while ((mask & 1) == 0) mask >>= 1, ++shift;
    return unsigned(((p >> shift) & mask) * 255 / mask);
  };
  width = a.width;
  height = a.height;
  rgba.resize(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* q = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
      q[0] = static_cast<unsigned char>(channel(p, image->red_mask));
      q[1] = static_cast<unsigned char>(channel(p, image->green_mask));
      q[2] = static_cast<unsigned char>(channel(p, image->blue_mask));
      q[3] = 255;
    }
  XDestroyImage(image);
  return rgba;
}

// Cuts the window to the pixels that differ from the key, or gives it back its whole area.
void ShapeX11(SDL_Window* w, const LayerState& s, const unsigned char* rgba, int32_t width,
              int32_t height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  ::Window window = info.info.x11.window;
  int event_base = 0, error_base = 0;
  if (!XShapeQueryExtension(display, &event_base, &error_base)) return;
  if (!s.Keyed()) {
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
    XFlush(display);
    return;
  }
  // Without a frame of the engine's, the key applies to what the window shows now.
  std::vector<unsigned char> shown;
  if (rgba == nullptr) {
    shown = ShownImage(display, window, width, height);
    if (shown.empty()) return;
    rgba = shown.data();
  }
  const unsigned char kr = s.key & 0xFF, kg = (s.key >> 8) & 0xFF, kb = (s.key >> 16) & 0xFF;
  // Runs of pixels to keep, row by row from the top; GL's rows come bottom first.
  std::vector<XRectangle> keep;
  for (int32_t y = 0; y < height && y < 32767; ++y) {
    const unsigned char* row = rgba + size_t(height - 1 - y) * size_t(width) * 4;
    int32_t x = 0;
    while (x < width && x < 32767) {
      auto keyed = [&](int32_t i) {
        const unsigned char* p = row + size_t(i) * 4;
        return p[0] == kr && p[1] == kg && p[2] == kb;
      };
      while (x < width && keyed(x)) ++x;
      const int32_t start = x;
      while (x < width && !keyed(x)) ++x;
      if (x > start)
        keep.push_back(XRectangle{short(start), short(y), (unsigned short)(x - start), 1});
    }
  }
  XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, keep.data(), int(keep.size()),
                          ShapeSet, YXBanded);
  XFlush(display);
}
#endif

// The layer state of a window; 0 and below name none. A render on the worker reads the
// states as it presents, so it finishes first.
LayerState* Layer(double window) {
  const int32_t w = TruncInt32(window);
  if (w <= 0) return nullptr;
  TheEngine().worker.WaitFor(Job::Render);
  return &TheEngine().render.layers[static_cast<uint32_t>(w)];
}

}  // namespace

void ApplyLayer(uint32_t window_id, const LayerState& s, const unsigned char* rgba, int32_t width,
                int32_t height) {
  SDL_Window* w = SDL_GetWindowFromID(window_id);
  if (w == nullptr) return;
  const bool alpha = s.layered && (s.mode == 1 || s.mode == 2);
  SDL_SetWindowOpacity(w, alpha ? float(s.alpha) / 255.0f : 1.0f);
#if defined(SDL_VIDEO_DRIVER_X11)
  ShapeX11(w, s, rgba, width, height);
#endif
}

}  // namespace kelvo

using kelvo::TruncInt32;

extern "C" {

double kelvo_core_win_init_layered(double window) {
  if (kelvo::LayerState* s = kelvo::Layer(window)) {
    s->saved_layered = s->layered;
    s->layered = true;
  }
  return 0.0;
}

double kelvo_core_win_reset_layered(double window) {
  if (kelvo::LayerState* s = kelvo::Layer(window)) {
    s->layered = s->saved_layered;
    if (!s->layered)
      kelvo::ApplyLayer(static_cast<uint32_t>(TruncInt32(window)), *s, nullptr, 0, 0);
  }
  return 0.0;
}

double kelvo_core_win_set_layer(double window, double mode, double alpha, double red, double green,
                                double blue) {
  kelvo::LayerState* s = kelvo::Layer(window);
  const int32_t m = TruncInt32(mode);
  if (s == nullptr || m < 0 || m > 2) return 1.0;
  s->mode = m;
  s->alpha = static_cast<uint8_t>(TruncInt32(alpha) & 0xFF);
  s->key = uint32_t(TruncInt32(red) & 0xFF) | uint32_t(TruncInt32(green) & 0xFF) << 8 |
           uint32_t(TruncInt32(blue) & 0xFF) << 16;
  // Only a layered window takes the attributes, as only one set up by init can.
  if (!s->layered) return 1.0;
  kelvo::ApplyLayer(static_cast<uint32_t>(TruncInt32(window)), *s, nullptr, 0, 0);
  return 1.0;
}

}  // extern "C"
