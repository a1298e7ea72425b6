// Pacing of the main loop through the real GL device, on a 640 x 480 window
// the game shows: a room at speed 60 played for ten seconds, its step starts
// marked from a begin step event; beside it, in the same run, a plain loop of
// clock_nanosleep waits of one step (16,667 us), and the runner's own wait
// alone. Each gives the mean spacing, the 99th percentile of the overshoot
// past 16,667 us and the CPU used as a share of one core. Then the CPU an
// idle game (one empty room at speed 60) uses through the GL device, beside a
// plain SDL + GL loop that clears and swaps a window like the runner's every
// 16,667 us for as many frames, in a process of its own (this program started
// again), so that it shares no GL state or threads with the runner's device.
// CPU is the whole process's, Mesa's rasteriser threads included.
//
// The windows are real X windows on an X server of the benchmark's own (Xvfb)
// when one can be started and SDL_VIDEODRIVER is not set; else SDL's offscreen
// driver. The summary at the end names the driver and gives the medians of the
// repetitions, the ratio of the main loop's overshoot to the plain loop's and
// that of the idle game's CPU to the plain GL loop's.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bench_GL_Window.h"
#include "Bench_Median.h"
#include "Bench_Options.h"
#include "base/Support_Stream.h"
#include "base/Support_Various.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_GLHeaders.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "runtime/Run_Main.h"
#include "runtime/Script_Main.h"
#include "runtime/TimeLine_Class.h"
#include "script/Code_Function.h"
#include "start/Run_State.h"
#include "tests/support/xvfb_support.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

extern char** environ;

namespace {

constexpr int64_t kStep = 16667;  // microseconds per step at room speed 60
// Ten seconds of steps per run: nearly 600 spacings, so that the 99th
// percentile of the overshoot stands above a few of them, not at the worst.
constexpr int kSteps = 600;
// The spacings after the room's first two steps, which carry the first
// frames' set-up, are the ones measured.
constexpr size_t kWarmUp = 2;

int64_t CpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

int64_t WallMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// The spacings of successive marks, with the counters every pacing run gives.
void ReportSpacing(benchmark::State& state, const std::vector<int64_t>& marks, int64_t cpu,
                   int64_t wall) {
  std::vector<int64_t> over;
  double sum = 0;
  for (size_t i = kWarmUp + 1; i < marks.size(); ++i) {
    const int64_t spacing = marks[i] - marks[i - 1];
    sum += double(spacing);
    over.push_back(std::max<int64_t>(0, spacing - kStep));
  }
  if (over.empty()) {
    state.SkipWithError("no steps were marked");
    return;
  }
  std::sort(over.begin(), over.end());
  state.counters["mean_us"] = sum / double(over.size());
  state.counters["p99_over_us"] = double(over[std::min(over.size() - 1, over.size() * 99 / 100)]);
  state.counters["cpu_pct"] = wall > 0 ? 100.0 * double(cpu) / double(wall) : 0;
}

std::vector<int64_t> g_marks;
void Mark(CInstance*, CInstance*, int, const RValue*, RValue&) { g_marks.push_back(WallMicros()); }

// A room at speed 60; with `marked`, one instance whose begin step marks the
// step's start, else empty.
std::string SpeedSixtyGame(bool marked) {
  gamewriter::GameBuilder game;
  gamewriter::RoomRecord room;
  room.speed = 60;
  room.width = 640;
  room.height = 480;
  if (marked) {
    gamewriter::ObjectRecord timer;
    timer.events = {gamewriter::ObjectRecord::Event::Code(3, 1, "bench_mark();")};
    game.objects.Add("obj_timer", gamewriter::ObjectRecordBytes(timer));
    gamewriter::RoomRecord::Instance instance;
    instance.object = 0;
    instance.id = ++game.last_instance_id;
    room.instances = {instance};
  }
  game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
  return game.GameData();
}

// Plays the game for kSteps steps in the real main loop on the GL device;
// gives the CPU and wall microseconds the loop took, or false when no window,
// device or game could be had.
bool PlayOnGL(const std::string& data, int64_t* cpu, int64_t* wall, std::string* why) {
  std::unique_ptr<platform::Window> window = bench::OpenGLWindow("pacing bench");
  if (!window) {
    *why = "no GL window or device";
    ResetRunState();
    return false;
  }
  int32_t id = 0;
  if (!FindFunction("bench_mark", id)) RegisterFunction("bench_mark", &Mark, 0);
  CStream stream(data.data(), data.size());
  bool ok =
      LoadGameData(stream) && CompileTimeLines() && CompileScripts() && CompileObjectResources();
  if (ok) {
    g_marks.clear();
    SetStepLimit(kSteps);
    const int64_t cpu_start = CpuMicros(), wall_start = WallMicros();
    RunGame();
    *cpu = CpuMicros() - cpu_start;
    *wall = WallMicros() - wall_start;
  } else {
    *why = "the game does not load";
  }
  ResetRunState();
  window.reset();
  return ok;
}

// Plays the game once a run; gives the CPU and wall microseconds of the last
// play, or false (with the run skipped) when it could not be played.
bool PlayRuns(benchmark::State& state, const std::string& data, int64_t* cpu, int64_t* wall) {
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  std::string why;
  for (auto _ : state) {
    if (!PlayOnGL(data, cpu, wall, &why)) {
      state.SkipWithError(why.c_str());
      return false;
    }
  }
  return true;
}

void BM_MainLoopGL(benchmark::State& state) {
  int64_t cpu = 0, wall = 0;
  if (PlayRuns(state, SpeedSixtyGame(true), &cpu, &wall)) ReportSpacing(state, g_marks, cpu, wall);
}

void ReportCpu(benchmark::State& state, int64_t cpu, int64_t wall) {
  state.counters["cpu_pct"] = wall > 0 ? 100.0 * double(cpu) / double(wall) : 0;
  state.counters["steps_per_s"] = wall > 0 ? 1e6 * kSteps / double(wall) : 0;
}

void BM_IdleGameGL(benchmark::State& state) {
  int64_t cpu = 0, wall = 0;
  if (PlayRuns(state, SpeedSixtyGame(false), &cpu, &wall)) ReportCpu(state, cpu, wall);
}

// The option that makes this program the plain GL loop's process.
constexpr char kPlainGLLoopOption[] = "--plain-gl-loop";

// The plain GL loop, in its own process: a window and GL context made as the
// runner makes its own (the same window attributes, profile and swap
// interval), shown, then kSteps frames that clear the window, swap and take
// the window's events, each frame started 16,667 us after the one before.
// Prints the CPU and wall microseconds of the frames; 1 when there is no GL.
int PlainGLLoop() {
  std::unique_ptr<platform::Window> window = bench::PlainGLWindow("plain GL loop");
  if (!window) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window->Native());
  if (context == nullptr) return 1;
  SDL_GL_MakeCurrent(window->Native(), context);
  SDL_GL_SetSwapInterval(0);
  window->Show();
  glClearColor(0, 0, 0, 1);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const int64_t cpu_start = CpuMicros(), wall_start = WallMicros();
  for (int i = 0; i < kSteps; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window->Native());
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    next.tv_nsec += kStep * 1000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
  }
  const int64_t cpu = CpuMicros() - cpu_start, wall = WallMicros() - wall_start;
  SDL_GL_DeleteContext(context);
  std::printf("%lld %lld\n", static_cast<long long>(cpu), static_cast<long long>(wall));
  return 0;
}

// Runs the plain GL loop's process; its CPU and wall microseconds, or false
// when it could not be run or gave none. A loop that does not end within a
// minute is killed.
bool RunPlainGLLoop(int64_t* cpu, int64_t* wall) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string program = "/proc/self/exe", option = kPlainGLLoopOption;
  char* args[] = {program.data(), option.data(), nullptr};
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (spawned) {
    pollfd readable{fds[0], POLLIN, 0};
    char buffer[256];
    for (;;) {
      if (poll(&readable, 1, 60'000) <= 0) {
        kill(pid, SIGKILL);
        break;
      }
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, size_t(n));
    }
  }
  close(fds[0]);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  long long c = 0, w = 0;
  if (std::sscanf(out.c_str(), "%lld %lld", &c, &w) != 2) return false;
  *cpu = c;
  *wall = w;
  return true;
}

void BM_PlainGLLoop(benchmark::State& state) {
  int64_t cpu = 0, wall = 0;
  for (auto _ : state) {
    if (!RunPlainGLLoop(&cpu, &wall)) {
      state.SkipWithError("the plain GL loop could not be run");
      return;
    }
  }
  ReportCpu(state, cpu, wall);
}

// A loop of kSteps waits, marking the start of each pass as the main loop
// marks its steps.
template <typename Wait>
void WaitLoop(benchmark::State& state, Wait wait) {
  std::vector<int64_t> marks;
  int64_t cpu = 0, wall = 0;
  for (auto _ : state) {
    marks.clear();
    const int64_t cpu_start = CpuMicros(), wall_start = WallMicros();
    for (int i = 0; i < kSteps; ++i) {
      marks.push_back(WallMicros());
      wait();
    }
    cpu = CpuMicros() - cpu_start;
    wall = WallMicros() - wall_start;
  }
  ReportSpacing(state, marks, cpu, wall);
}

void BM_PlainNanosleepLoop(benchmark::State& state) {
  WaitLoop(state, [] {
    timespec ts{0, kStep * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
  });
}

void BM_SleepMicrosecondsLoop(benchmark::State& state) {
  platform::InitApplication();
  InitTiming();
  WaitLoop(state, [] { SleepMicroseconds(kStep); });
}

BENCHMARK(BM_MainLoopGL)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainNanosleepLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SleepMicrosecondsLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleGameGL)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGLLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kPlainGLLoopOption) == 0) return PlainGLLoop();
  // Real windows on an X server of the benchmark's own, unless the caller
  // chose a driver; the plain GL loop's process inherits the choice.
  std::optional<XvfbDisplay> server;
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen == nullptr || *chosen == '\0') {
    server.emplace();
    if (server->Ok()) {
      setenv("SDL_VIDEODRIVER", "x11", 1);
    } else {
      server.reset();
    }
  }
  // Defaults that the command line may override: five interleaved repetitions.
  bench::MedianReporter reporter;
  bench::RunHeadless(argc, argv, {bench::kFiveRepetitions, bench::kInterleave}, &reporter);
  const std::string driver =
      server ? "x11 (Xvfb " + server->Name() + ")"
             : "SDL's " + std::string(std::getenv("SDL_VIDEODRIVER")) + " driver";
  std::printf(
      "\nMedians of %zu repetitions of %d steps at room speed 60 (%lld us a step), on %s:\n",
      reporter.Count(reporter.Has("BM_MainLoopGL") ? "BM_MainLoopGL" : "BM_IdleGameGL"), kSteps,
      static_cast<long long>(kStep), driver.c_str());
  for (const char* name : {"BM_MainLoopGL", "BM_PlainNanosleepLoop", "BM_SleepMicrosecondsLoop"}) {
    if (!reporter.Has(name)) continue;
    std::printf("  %-26s mean spacing %8.1f us, p99 overshoot %7.1f us, cpu %5.2f%%\n", name,
                reporter.Counter(name, "mean_us"), reporter.Counter(name, "p99_over_us"),
                reporter.Counter(name, "cpu_pct"));
  }
  const double ours = reporter.Counter("BM_MainLoopGL", "p99_over_us");
  const double plain = reporter.Counter("BM_PlainNanosleepLoop", "p99_over_us");
  if (plain > 0) {
    std::printf("  p99 overshoot, main loop / plain clock_nanosleep loop: %.2fx (target 1.2x)\n",
                ours / plain);
  }
  const double idle = reporter.Counter("BM_IdleGameGL", "cpu_pct");
  const double plain_gl = reporter.Counter("BM_PlainGLLoop", "cpu_pct");
  if (reporter.Has("BM_IdleGameGL")) {
    std::printf(
        "  idle game (one empty room) through the GL device: %.2f%% of one core (target 5%%)\n",
        idle);
  }
  if (reporter.Has("BM_PlainGLLoop")) {
    std::printf("  plain SDL + GL loop, clear and swap at 60 Hz:    %.2f%% of one core\n",
                plain_gl);
  }
  if (plain_gl > 0 && idle > 0) {
    std::printf("  idle game / plain SDL + GL loop: %.2fx (target 3x)\n", idle / plain_gl);
  }
  return 0;
}
