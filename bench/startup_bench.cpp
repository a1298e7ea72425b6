// Start-up: the wall time of `runner GAME` on the demo game, without a
// display, with a step limit of one step, so the run ends right after the
// first step. The time is an upper bound of start to first step: it also
// holds the end of the game and of the process. Beside it, the runner run
// with a limit of 61 steps: the difference is 60 steps of pacing, which shows
// how much of the first figure is the step and the end rather than the start.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "platform/Platform_Environment.h"
#include "tests/support/build_paths_support.h"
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

// Runs the runner on the game with the step limit; true when it ended well.
bool RunRunner(const std::string& game, int steps) {
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : platform::EnvironmentVariables()) {
    if (name == "KELVO_STEP_LIMIT" || name == "KELVO_HEADLESS" || name == "SDL_VIDEODRIVER" ||
        name == "SDL_AUDIODRIVER") {
      continue;
    }
    env_strings.push_back(name + "=" + value);
  }
  env_strings.push_back("KELVO_STEP_LIMIT=" + std::to_string(steps));
  env_strings.push_back("KELVO_HEADLESS=1");
  env_strings.push_back("SDL_VIDEODRIVER=offscreen");
  env_strings.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> env;
  for (std::string& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string program = kelvo_test::BuiltFile("runner"), file = game;
  char* args[] = {program.data(), file.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, env.data()) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_RunnerToFirstStep(benchmark::State& state) {
  const std::string game = DemoGame();
  if (game.empty()) {
    state.SkipWithError("the demo game could not be written");
    return;
  }
  const int steps = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!RunRunner(game, steps)) {
      state.SkipWithError("the runner did not end well");
      return;
    }
  }
}
BENCHMARK(BM_RunnerToFirstStep)
    ->Arg(1)
    ->Arg(61)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Defaults that the command line may override: five interleaved repetitions.
  bench::InitializeWithDefaults(argc, argv, {"--benchmark_repetitions=5", bench::kInterleave});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double first = reporter.Seconds("BM_RunnerToFirstStep/1");
  const double more = reporter.Seconds("BM_RunnerToFirstStep/61");
  if (first > 0) {
    std::printf("\nrunner GAME to the end of its first step (medians of %zu): %.0f ms\n",
                reporter.Count("BM_RunnerToFirstStep/1"), first * 1e3);
  }
  if (first > 0 && more > 0) {
    std::printf("60 more steps: %.0f ms (1,000 ms at room speed 60)\n", (more - first) * 1e3);
  }
  std::remove(DemoGame().c_str());
  return 0;
}
