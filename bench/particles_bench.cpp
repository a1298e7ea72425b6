// A particle system held at 10,000 particles by a stream (100 a step, each
// living 100 steps) of a type with gravity, wiggles, colours and alpha over
// its life: the time of one step, and the time of one frame that draws the
// system at 640 x 480 on the GL device, in normal and additive blending. The
// targets are times of their own, so no reference runs beside.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

#include "Bench_GL_Window.h"
#include "base/Function_Random.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "runtime/Particle_Main.h"

namespace {

constexpr int kStream = 100;
constexpr int kLife = 100;

// A system in its steady state of kStream x kLife particles.
int32_t SteadySystem(bool additive) {
  ResetParticleTables();
  random_gen::SeedRandom(1);
  const int32_t t = CreateParticleType();
  SetParticleTypeShape(t, 8);
  SetParticleTypeLife(t, kLife, kLife);
  SetParticleTypeSize(t, 0.2, 0.5, -0.001, 0.05);
  SetParticleTypeSpeed(t, 1, 3, -0.01, 0.2);
  SetParticleTypeDirection(t, 0, 360, 0.5, 10);
  SetParticleTypeOrientation(t, 0, 360, 2, 5, false);
  SetParticleTypeGravity(t, 0.02, 270);
  SetParticleTypeColor3(t, 0x0000FF, 0x00FFFF, 0xFF0000);
  SetParticleTypeAlpha3(t, 1, 0.7, 0);
  SetParticleTypeBlend(t, additive);
  const int32_t s = CreateParticleSystem();
  const int32_t e = CreateParticleEmitter(s);
  SetParticleEmitterRegion(s, e, 220, 420, 140, 340, 1, 1);
  SetParticleEmitterStream(s, e, t, kStream);
  for (int i = 0; i < kLife + 50; ++i) UpdateParticleSystem(s);
  return s;
}

void BM_ParticleStep(benchmark::State& state) {
  const int32_t s = SteadySystem(false);
  for (auto _ : state) UpdateParticleSystem(s);
  state.counters["particles"] = ParticleCount(s);
  ResetParticleTables();
}

struct Window {
  std::unique_ptr<platform::Window> window;
  bool ok = false;
};

Window& GetWindow() {
  static Window w = [] {
    Window made;
    made.window = bench::OpenGLWindow("particles bench");
    made.ok = made.window != nullptr;
    return made;
  }();
  return w;
}

// Processor time of the whole process (the rasteriser's threads too), in ms.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Draws frames of `draw` (each read back, so it waits until the frame is
// drawn) and reports ms per frame, draw calls and particles per frame, and
// the processor time of a frame over all threads: a software rasteriser
// works on threads of its own, and their time holds when a shared machine
// makes the elapsed time swing.
template <typename Draw>
void Frames(benchmark::State& state, double particles, Draw draw) {
  auto frame = [&] {
    StartFrame();
    ClearToColor(0x202020);
    draw();
    EndFrame();
    ScreenPixel(0, 0);
  };
  // A first frame makes the shapes and programs, which no measured frame does.
  if (GetWindow().ok) frame();
  const double cpu_before = ProcessCpuMs();
  bench::MeasureFrames(state, GetWindow().ok, frame, "particles", particles);
  // MeasureFrames draws one frame before the measured ones.
  state.counters["all_threads_cpu_ms"] =
      (ProcessCpuMs() - cpu_before) / double(state.iterations() + 1);
}

void BM_ParticleDraw(benchmark::State& state) {
  const bool additive = state.range(0) != 0;
  if (!GetWindow().ok) {
    state.SkipWithError("no GL context");
    return;
  }
  const int32_t s = SteadySystem(additive);
  Frames(state, ParticleCount(s), [&] { DrawParticleSystem(s); });
  ResetParticleTables();
}

BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunHeadless(argc, argv); }
