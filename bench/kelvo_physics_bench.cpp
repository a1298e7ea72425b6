// The physics step at 100, 1,000 and 3,000 substances with gravity and range collision
// (milliseconds per step), and a step's worth of position updates by id for n bodies, whose
// cost per body must not grow with n.
#include <benchmark/benchmark.h>

#include "Bench_Median.h"
#include "Bench_Options.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kelvo_core/Core_Frame.h"
#include "kelvo_core/Core_Params.h"
#include "kelvo_core/Core_Physics.h"
#include "kelvo_core/kelvo_core.h"

namespace {

// n solid bodies of range 1 at a density where a few touch, as in a busy scene. Their masses
// are light enough that gravity does not pull the whole cloud into one clump in a single
// step; every pair is still visited and pulls.
std::vector<kelvo::Vec3> Scatter(int n) {
  std::mt19937 rng(11);
  double side = 4.0 * std::cbrt(static_cast<double>(n));
  std::uniform_real_distribution<double> u(0.0, side);
  std::vector<kelvo::Vec3> p(n);
  for (auto& v : p) v = {u(rng), u(rng), u(rng)};
  return p;
}

// The step as the library runs it (range(1) = 0), or in the plain pair-by-pair loops on one
// thread that it must match bit for bit (range(1) = 1), the reference of the ratio.
void BM_StepGravityRange(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  kelvo::World world;
  if (state.range(1) != 0) world.plan = kelvo::StepPlan{0, false};
  kelvo::PhysicsSwitches s;
  s.gravity_mode = 1;
  s.range_collision_mode = 1;
  std::vector<kelvo::Vec3> start = Scatter(n);
  std::vector<kelvo::KELVO_CORE_SUBSTANCE*> bodies;
  for (int i = 0; i < n; ++i) {
    auto& b = world.substance.Create();
    b.mass = 0.01;
    b.range = 1.0;
    b.solid = true;
    b.p = start[i];
    bodies.push_back(&b);
  }
  // Every step starts from this world: the whole record of each body (position,
  // motion, previous position, correction, energy) is put back before it.
  std::vector<kelvo::KELVO_CORE_SUBSTANCE> initial;
  for (const auto* b : bodies) initial.push_back(*b);
  world.Step(s);  // warm the step's scratch
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) *bodies[i] = initial[i];
    state.ResumeTiming();
    world.Step(s);
  }
  state.counters["substances"] = n;
}
BENCHMARK(BM_StepGravityRange)
    ->ArgsProduct({{100, 1000, 3000}, {0, 1}})
    ->ArgNames({"n", "plain"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One game step that moves every body by id through the export; time per body.
void BM_SetPositionById(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  kelvo_core_closure(1.0);
  std::vector<double> ids;
  for (int i = 0; i < n; ++i) ids.push_back(kelvo_core_substance_create());
  double t = 0.0;
  for (auto _ : state) {
    t += 1.0;
    for (double id : ids) kelvo_core_substance_set_position(id, t, id, 0.0);
  }
  state.SetItemsProcessed(state.iterations() * n);
  kelvo_core_closure(1.0);
}
constexpr int kBodies[] = {100, 2000, 20000};
BENCHMARK(BM_SetPositionById)->Arg(kBodies[0])->Arg(kBodies[1])->Arg(kBodies[2]);

// Processor ns per body of the updates by id at each size, and the largest size's against
// the smallest's: 1 where the cost is linear in n.
void PrintPerBody(const bench::MedianReporter& reporter) {
  const size_t repetitions = reporter.Count("BM_SetPositionById/" + std::to_string(kBodies[0]));
  if (repetitions == 0) return;  // filtered out
  std::printf("\nUpdates by id, processor ns per body (medians of %zu repetitions):\n",
              repetitions);
  double first = 0, last = 0;
  for (const int n : kBodies) {
    const double ns = reporter.CpuSeconds("BM_SetPositionById/" + std::to_string(n)) * 1e9 / n;
    if (ns <= 0) continue;
    std::printf("  %6d bodies %8.1f ns\n", n, ns);
    if (first == 0) first = ns;
    last = ns;
  }
  if (first > 0) std::printf("  largest / smallest %.2fx\n", last / first);
}

}  // namespace

int main(int argc, char** argv) {
  bench::InitializeWithDefaults(
      argc, argv,
      {bench::kFiveRepetitions, bench::kInterleave, "--benchmark_display_aggregates_only=true"});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintPerBody(reporter);
  benchmark::Shutdown();
  return 0;
}
