// The 640 x 480 OpenGL window and device the drawing benchmarks draw on,
// installed as the runner's device with the region and drawing size set.
#pragma once

#include <memory>

#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Window.h"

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
  auto device = platform::CreateGLDevice(window->Native(), 640, 480, false);
  if (!device) return nullptr;
  InstallDevice(std::move(device));
  AttachWindowHost(platform::MakeWindowHost(window.get()));
  SetRegionScale(1, false);
  SetRegionSize(640, 480, true);
  SetDrawingSize(640, 480);
  return window;
}

}  // namespace bench
