// Frames of 10,000 primitives drawn through kelvo_core's exports into a 640 x 480 game window
// made as the runner makes its own (offscreen): each a quad begun, given four vertices and
// ended, drawn as sent or from one display list compiled once. Frames per second; the summary
// is the median of interleaved repetitions.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "kelvo_core/kelvo_core.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Window.h"

namespace {

constexpr int kPrimitives = 10000;

// Holds what both benchmarks share. The device is declared after the window, so default
// destruction releases it first.
struct Scene {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;  // the runner's, as in a game
  double list = -1;
  bool ok = false;
};

// Used both for direct drawing and for recording the list, so the two benchmarks draw the same
// primitives.
void DrawPrimitives() {
  for (int i = 0; i < kPrimitives; ++i) {
    // Changes the values every 100 primitives, 100 times a frame. At i = 700 the first is back to
    // 0 and the third is about 0.22.
    if (i % 100 == 0)
      kelvo_core_set_4double(189, (i % 700) / 700.0, 0.5, 1.0 - (i % 900) / 900.0, 1);
    // The remainders stay below 632 and 472, so each 8-pixel quad ends by 639 and 479, inside the
    // window.
    const double x = (i * 37) % 632, y = (i * 53) % 472;
    kelvo_core_primitive_begin(9);
    kelvo_core_put_vertex(x, y, 0);
    kelvo_core_put_vertex(x + 8, y, 0);
    kelvo_core_put_vertex(x + 8, y + 8, 0);
    kelvo_core_put_vertex(x, y + 8, 0);
    kelvo_core_primitive_end();
  }
}

// The static is set up on the first call and then shared by both benchmarks, their repetitions and
// main. A failed setup is not retried: ok stays false and each run is skipped.
Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    platform::InitApplication();
    platform::WindowOptions options;
    options.title = "kelvo scene bench";
    options.opengl = true;
    options.width = 640;
    options.height = 480;
    s.window = platform::Window::Create(options);
    if (!s.window) return s;
    s.device = platform::CreateGLDeviceForWindow(s.window->Id(), 640, 480, false);
    if (!s.device || kelvo_core_initiation(s.window->Id(), 0) != 1.0) return s;
    kelvo_core_set_double(32, 640);
    kelvo_core_set_double(33, 480);
    kelvo_core_render_viewport();
    s.list = kelvo_core_displaylist_create();
    kelvo_core_camera_ortho(640, 480);
    // The calls between begin and end go into the list, which later frames replay by its id.
    kelvo_core_displaylist_begin(s.list);
    DrawPrimitives();
    kelvo_core_displaylist_end();
    s.ok = true;
    return s;
  }();
  return scene;
}

template <typename Draw>
void Frames(benchmark::State& state, Draw draw) {
  Scene& s = GetScene();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  auto frame = [&] {
    kelvo_core_camera_ortho(640, 480);
    draw(s);
    kelvo_core_scene_render(1, 1, 1, 0, 0, 1);
    glFinish();  // the offscreen window's present does not wait for the frame
  };
  // One untimed frame keeps first-use costs out of the measurement.
  frame();
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  // kIsRate divides the count by the elapsed time, wall-clock here because of UseRealTime: 120
  // frames in 2 seconds give 60.
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["primitives_per_frame"] = kPrimitives;
}

void BM_PrimitivesAsSent(benchmark::State& state) {
  Frames(state, [](Scene&) { DrawPrimitives(); });
}
// A single call replaces the 60,000 begin, vertex and end calls that direct drawing makes per
// frame.
void BM_PrimitivesFromDisplayList(benchmark::State& state) {
  Frames(state, [](Scene& s) { kelvo_core_displaylist_call(s.list); });
}

BENCHMARK(BM_PrimitivesAsSent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrimitivesFromDisplayList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a driver already set in the environment. This must precede the first
  // GetScene call, which initialises the application.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  bench::InitializeWithDefaults(argc, argv,
                                {"--benchmark_repetitions=5", bench::kInterleave,
                                 "--benchmark_report_aggregates_only=false"});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_PrimitivesAsSent", "BM_PrimitivesFromDisplayList"})
    if (reporter.Has(name))
      std::printf("%s: %.1f frames per second (median; target 60)\n", name,
                  reporter.Counter(name, "fps"));
  // Teardown reverses the setup: the library closes while its device and window still exist, then
  // the device goes before the window and the application shuts down last. The resets empty the
  // shared static, leaving its destructor nothing to release at exit.
  kelvo_core_closure(1.0);
  GetScene().device.reset();
  GetScene().window.reset();
  platform::ShutdownApplication();
  benchmark::Shutdown();
  return 0;
}
