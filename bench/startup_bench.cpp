// Start-up: the wall time of `runner GAME` on the demo game with a step limit
// of one step, so the run ends right after the first step, beside the floor
// any SDL and OpenGL program stands on: startup_floor, a plain program that
// opens SDL's video and audio, makes a GL context as the runner asks for it,
// clears, swaps and quits. Each repetition runs the floor and then the runner
// in the same environment, so load on the machine hits both alike; the
// runner's own part is its time less the floor's. Both times hold the end of
// the process too, and the runner's its first step's wait and frame.
//
// The pair runs offscreen (SDL's offscreen driver, as every benchmark runs),
// and, where Xvfb is installed, on an X server of the benchmark's own, with
// real windows and GLX. Beside them, the runner with a limit of 61 steps: the
// difference is 60 steps of pacing.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "platform/Platform_Environment.h"
#include "tests/support/build_paths_support.h"
#include "tests/support/xvfb_support.h"
#include "tools/writer/Game_Folder.h"

namespace {

std::string DemoGame() {
  static const std::string path = [] {
    const std::string out = "/tmp/startup_bench_" + std::to_string(getpid()) + ".game";
    std::string error;
    const std::string demo = std::string(kelvo_test::SourceDir()) + "/examples/demo";
    return gamewriter::WriteGameFromFolder(demo, out, &error) ? out : std::string();
  }();
  return path;
}

// The X server the pair also runs on; null when none could be started.
XvfbDisplay* XServer() {
  static const std::unique_ptr<XvfbDisplay> server = [] {
    auto made = std::make_unique<XvfbDisplay>(XvfbDisplay::ForOtherPrograms{});
    return made->Ok() ? std::move(made) : nullptr;
  }();
  return server.get();
}

// The benchmark's environment without what selects the display, the sound
// and the step limit, with those given instead: the offscreen driver, or the
// X server named.
std::vector<std::string> Environment(int steps, const std::string& display) {
  std::vector<std::string> env;
  for (const auto& [name, value] : platform::EnvironmentVariables()) {
    if (name == "KELVO_STEP_LIMIT" || name == "KELVO_HEADLESS" || name == "SDL_VIDEODRIVER" ||
        name == "SDL_AUDIODRIVER" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
        name == "DBUS_SESSION_BUS_ADDRESS") {
      continue;
    }
    env.push_back(name + "=" + value);
  }
  env.push_back("KELVO_STEP_LIMIT=" + std::to_string(steps));
  env.push_back("KELVO_HEADLESS=1");
  env.push_back("SDL_AUDIODRIVER=dummy");
  if (display.empty()) {
    env.push_back("SDL_VIDEODRIVER=offscreen");
  } else {
    env.push_back("DISPLAY=" + display);
    // No session bus: SDL would otherwise start one on the server.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvo-bench-bus");
  }
  return env;
}

// The wall time of a program's run and the processor time of all its threads,
// in seconds; a negative wall time when it did not end well.
struct Times {
  double wall = -1, cpu = 0;
};

// Runs the built program with the arguments and the environment.
Times TimeProgram(const std::string& name, std::vector<std::string> args,
                  std::vector<std::string> env_strings) {
  std::string program = kelvo_test::BuiltFile(name);
  args.insert(args.begin(), program);
  std::vector<char*> argv, env;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return {took.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

Times TimeRunner(const std::string& game, int steps, const std::string& display) {
  return TimeProgram("runner", {game}, Environment(steps, display));
}

// One repetition: the floor, then the runner to the end of its first step.
// The time of the repetition is the runner's; the counters give both.
void StartUpPair(benchmark::State& state, bool on_x) {
  const std::string game = DemoGame();
  if (game.empty()) {
    state.SkipWithError("the demo game could not be written");
    return;
  }
  const std::string display = on_x ? XServer()->Name() : std::string();
  Times floor, runner;
  for (auto _ : state) {
    floor = TimeProgram("startup_floor", {}, Environment(1, display));
    runner = TimeRunner(game, 1, display);
    if (floor.wall < 0 || runner.wall < 0) {
      state.SkipWithError(floor.wall < 0 ? "the floor did not end well"
                                         : "the runner did not end well");
      return;
    }
    state.SetIterationTime(runner.wall);
  }
  state.counters["floor_ms"] = floor.wall * 1e3;
  state.counters["runner_ms"] = runner.wall * 1e3;
  state.counters["own_ms"] = (runner.wall - floor.wall) * 1e3;
  state.counters["floor_cpu_ms"] = floor.cpu * 1e3;
  state.counters["runner_cpu_ms"] = runner.cpu * 1e3;
}

void BM_StartUpOffscreen(benchmark::State& state) { StartUpPair(state, false); }
BENCHMARK(BM_StartUpOffscreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartUpOnX(benchmark::State& state) { StartUpPair(state, true); }

void BM_RunnerSteps(benchmark::State& state) {
  const std::string game = DemoGame();
  if (game.empty()) {
    state.SkipWithError("the demo game could not be written");
    return;
  }
  const int steps = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const double took = TimeRunner(game, steps, std::string()).wall;
    if (took < 0) {
      state.SkipWithError("the runner did not end well");
      return;
    }
    state.SetIterationTime(took);
  }
}
BENCHMARK(BM_RunnerSteps)->Arg(61)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The summary of one pair: the medians and the runner's own part against the
// target of 100 ms.
void PrintPair(const bench::MedianReporter& reporter, const std::string& name, const char* where) {
  if (!reporter.Has(name)) return;
  const double floor = reporter.Counter(name, "floor_ms");
  const double runner = reporter.Counter(name, "runner_ms");
  const double floor_cpu = reporter.Counter(name, "floor_cpu_ms");
  const double runner_cpu = reporter.Counter(name, "runner_cpu_ms");
  std::printf(
      "\n%s (medians of %zu pairs; in brackets the processor time of all threads):\n"
      "  floor (SDL video and audio, GL context, clear, swap, quit): %.0f ms (%.0f ms)\n"
      "  runner GAME to the end of its first step:                  %.0f ms (%.0f ms)\n"
      "  the runner's own part: %.0f ms (%.0f ms; median of the pairs' differences %.0f ms); "
      "target under 100 ms\n",
      where, reporter.Count(name), floor, floor_cpu, runner, runner_cpu, runner - floor,
      runner_cpu - floor_cpu, reporter.Counter(name, "own_ms"));
}

}  // namespace

int main(int argc, char** argv) {
  if (XServer() != nullptr) {
    benchmark::RegisterBenchmark("BM_StartUpOnX", BM_StartUpOnX)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  // Defaults that the command line may override: five interleaved repetitions.
  bench::InitializeWithDefaults(argc, argv, {bench::kFiveRepetitions, bench::kInterleave});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintPair(reporter, "BM_StartUpOffscreen", "Offscreen");
  PrintPair(reporter, "BM_StartUpOnX", "On an X server (Xvfb)");
  const double first = reporter.Counter("BM_StartUpOffscreen", "runner_ms");
  const double more = reporter.Seconds("BM_RunnerSteps/61") * 1e3;
  if (first > 0 && more > 0) {
    std::printf("\n60 more steps offscreen: %.0f ms (1,000 ms at room speed 60)\n", more - first);
  }
  std::remove(DemoGame().c_str());
  return 0;
}
