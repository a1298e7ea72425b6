// The 640 x 480 OpenGL window and device the drawing benchmarks draw on,
// made the runner's window and device (after its start) with the region and
// drawing size set.
#pragma once

#include <memory>

#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_Window.h"
#include "runtime/Run_State.h"

namespace bench {

// The window, or null when no window or GL device could be made.
inline std::unique_ptr<platform::Window> OpenGLWindow(const char* title) {
  platform::InitApplication();
  platform::WindowOptions options;
  options.title = title;
  options.opengl = true;
  options.width = 640;
  options.height = 480;
  std::unique_ptr<platform::Window> window = platform::Window::Create(options);
  if (!window) return nullptr;
  platform::Window* made = window.get();
  platform::ScopedServices services({
      .window_host = [made](platform::Window*) { return platform::MakeWindowHost(made); },
      .device = [made](uint32_t, int32_t, int32_t,
                       bool) { return platform::CreateGLDevice(made->Native(), 640, 480, false); },
  });
  StartRunState();
  AttachWindow(nullptr);
  if (!InitDevice(WindowHandle(), 640, 480, false)) return nullptr;
  SetRegionScale(1, false);
  SetRegionSize(640, 480, true);
  SetDrawingSize(640, 480);
  return window;
}

}  // namespace bench
