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
#include "platform/Platform_Services.h"
#include "platform/Platform_Window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define GLTEST_LSAN 1
#endif

namespace gltest {

// Mesa's driver keeps a few small blocks past its own shut-down; what the GL tests
// allocate is left out of the leak check (the same code runs checked on the
// recording device).
inline void IgnoreLeaks(bool on) {
#ifdef GLTEST_LSAN
  if (on)
    __lsan_disable();
  else
    __lsan_enable();
#else
  (void)on;
#endif
}

inline std::unique_ptr<platform::Window>& WindowSlot() {
  static std::unique_ptr<platform::Window> window;
  return window;
}

// Ends SDL once the tests are done, so the GL driver's threads and buffers are gone
// before the leak check runs at exit.
class SdlEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    IgnoreLeaks(true);
    FreeDevice();
    WindowSlot().reset();
    platform::ShutdownApplication();
    IgnoreLeaks(false);
  }
};

inline platform::Window* TestWindow() {
  static bool made = [] {
    platform::InitApplication();
    ::testing::AddGlobalTestEnvironment(new SdlEnvironment);
    platform::WindowOptions options;
    options.title = "pixels";
    options.opengl = true;
    options.width = 640;
    options.height = 480;
    WindowSlot() = platform::Window::Create(options);
    return true;
  }();
  (void)made;
  return WindowSlot().get();
}

// A GL device on the test window with a 640 x 480 back buffer; null when GL
// is missing.
inline std::unique_ptr<platform::Device> MakeGLDevice(bool depth = false) {
  platform::Window* window = TestWindow();
  if (window == nullptr) return nullptr;
  return platform::CreateGLDevice(window->Native(), 640, 480, depth);
}

// Makes the runner create a fresh GL device (see MakeGLDevice) as its drawing
// device, with a 640 x 480 drawing area; false when GL is missing.
inline bool InstallGLDevice(bool depth = false) {
  if (TestWindow() == nullptr) return false;
  platform::ScopedServices services(
      {.device = [depth](uint32_t, int32_t, int32_t, bool) { return MakeGLDevice(depth); }});
  return InitDevice(0, 640, 480, false);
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
