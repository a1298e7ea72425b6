// Pacing of the runner's responsive wait: SleepMicroseconds for one step at
// room speed 60 (16,667 us), beside a plain clock_nanosleep of the same
// length in the same run. Reports the mean length, the 99th percentile of
// the overshoot and the CPU time the wait used, as a share of one core.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"
#include "runtime/Support_Various.h"

namespace {

constexpr int64_t kStep = 16667;

int64_t CpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

template <typename Wait>
void Measure(benchmark::State& state, Wait wait) {
  platform::SystemClock clock;
  std::vector<int64_t> lengths;
  int64_t cpu_start = CpuMicros();
  int64_t wall_start = clock.NowMicroseconds();
  for (auto _ : state) {
    int64_t before = clock.NowMicroseconds();
    wait();
    lengths.push_back(clock.NowMicroseconds() - before);
  }
  int64_t wall = clock.NowMicroseconds() - wall_start;
  int64_t cpu = CpuMicros() - cpu_start;
  double mean = 0;
  for (int64_t l : lengths) mean += double(l);
  mean /= double(lengths.size());
  std::vector<int64_t> over;
  for (int64_t l : lengths) over.push_back(std::max<int64_t>(0, l - kStep));
  std::sort(over.begin(), over.end());
  state.counters["mean_us"] = mean;
  state.counters["p99_over_us"] = double(over[over.size() * 99 / 100]);
  state.counters["cpu_pct"] = 100.0 * double(cpu) / double(wall);
}

void BM_SleepMicroseconds(benchmark::State& state) {
  platform::InitApplication();
  InitTiming();
  Measure(state, [] { SleepMicroseconds(kStep); });
}
BENCHMARK(BM_SleepMicroseconds)->Iterations(180)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainNanosleep(benchmark::State& state) {
  Measure(state, [] {
    timespec ts{0, kStep * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
  });
}
BENCHMARK(BM_PlainNanosleep)->Iterations(180)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
