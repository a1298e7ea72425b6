// The 640 x 480 OpenGL window and device the drawing benchmarks draw on,
// made the runner's window and device (after its start) with the region and
// drawing size set, and the measuring of frames they share.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "Bench_Options.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_Window.h"
#include "start/Run_State.h"

namespace bench {

// The hidden 640 x 480 GL window the drawing benchmarks draw on, without a
// device: null when there is no video.
inline std::unique_ptr<platform::Window> PlainGLWindow(const char* title) {
  platform::InitApplication();
  platform::WindowOptions options;
  options.title = title;
  options.opengl = true;
  options.width = 640;
  options.height = 480;
  return platform::Window::Create(options);
}

// The window, or null when no window or GL device could be made.
inline std::unique_ptr<platform::Window> OpenGLWindow(const char* title) {
  std::unique_ptr<platform::Window> window = PlainGLWindow(title);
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

// Runs frame() once to warm up, then once per iteration, and reports frames per
// second, GL draw calls per frame and how many of `unit` each frame draws.
template <typename Frame>
void MeasureFrames(benchmark::State& state, bool ready, Frame frame, const char* unit,
                   double perFrame) {
  if (!ready) {
    state.SkipWithError("no GL context");
    return;
  }
  frame();
  const uint64_t before = D3DDevice()->BackendDrawCalls();
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const uint64_t calls = D3DDevice()->BackendDrawCalls() - before;
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["draw_calls_per_frame"] = frames ? double(calls) / double(frames) : 0;
  state.counters[unit] = perFrame;
}

// The main of a drawing benchmark: headless by default, as SDL's offscreen
// driver gives a GL context without a display. The benchmark's own defaults
// come before the command line's options, which win; results go to
// `reporter` when one is given.
inline int RunHeadless(
    int argc, char** argv,
    std::initializer_list<const char*> defaults = {kFiveRepetitions, kInterleave,
                                                   "--benchmark_display_aggregates_only=true"},
    benchmark::BenchmarkReporter* reporter = nullptr) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  InitializeWithDefaults(argc, argv, defaults);
  if (reporter != nullptr) {
    benchmark::RunSpecifiedBenchmarks(reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
