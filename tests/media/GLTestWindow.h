// A hidden 640 x 480 GL window and a GL device on it, shared by the pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "media/Graphics_D3D.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Window.h"

namespace gltest {

inline platform::Window* TestWindow() {
  static std::unique_ptr<platform::Window> window = [] {
    platform::InitApplication();
    platform::WindowOptions options;
    options.title = "pixels";
    options.opengl = true;
    options.width = 640;
    options.height = 480;
    return platform::Window::Create(options);
  }();
  return window.get();
}

// Installs a fresh GL device with a 640 x 480 back buffer; false when GL is missing.
inline bool InstallGLDevice(bool depth = false) {
  platform::Window* window = TestWindow();
  if (window == nullptr) return false;
  auto device = platform::CreateGLDevice(window->Native(), 640, 480, depth);
  if (!device) return false;
  InstallDevice(std::move(device));
  return true;
}

inline uint32_t Pixel(int32_t x, int32_t y) {
  uint32_t p = 0;
  D3DDevice()->ReadPixels(0, platform::Rect{x, y, x + 1, y + 1}, &p);
  return p;
}

inline uint32_t WindowPixel(int32_t x, int32_t y) {
  uint32_t p = 0;
  D3DDevice()->ReadWindowImage(platform::Rect{x, y, x + 1, y + 1}, &p);
  return p;
}

// Channels within a tolerance (blending rounds).
inline bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
  for (int s = 0; s < 32; s += 8) {
    const int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace gltest
