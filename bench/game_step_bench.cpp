// The game step and the main loop. GameStep: 1,000 instances of 16 x 16 boxes
// with a step event (code that moves them) and a collision event with their
// own object, spread so that about half overlap a neighbour; microseconds per
// step on the recording device. MainLoop: an idle room at speed 60 played for
// 120 steps on the system clock, reporting the mean spacing of step starts,
// the 99th percentile of its error and the CPU used as a share of one core
// (getrusage), beside the 16,667 us the room asks for.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Main.h"
#include "runtime/Run_State.h"
#include "runtime/Support_Stream.h"
#include "runtime/Support_Various.h"
#include "runtime/TimeLine_Class.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Script_Main.h"
#include "script/Variable_BuiltIn.h"
#include "script/Variable_Main.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace {

std::vector<int64_t> g_marks;
void Mark(CInstance*, CInstance*, int, const RValue*, RValue&) {
  g_marks.push_back(CurrentMicroseconds());
}

gamewriter::ObjectRecord::Event Code(int32_t type, int32_t number, std::string code) {
  gamewriter::ObjectRecord::Event event;
  event.type = type;
  event.number = number;
  event.list.actions.push_back(gamewriter::ActionRecord::Code(std::move(code)));
  return event;
}

// Loads and compiles a game, and starts it on a recording device.
bool StartBuiltGame(const gamewriter::GameBuilder& game) {
  StartRunState();
  int32_t id = 0;
  if (!FindFunction("bench_mark", id)) RegisterFunction("bench_mark", &Mark, 0);
  platform::RecordingDevice* device = nullptr;
  platform::ScopedServices services({.device = platform::FakeFactory(device)});
  AttachWindow(nullptr);
  if (!InitDevice(WindowHandle(), 640, 480, false)) return false;
  const std::string data = game.GameData();
  CStream stream(data.data(), data.size());
  if (!LoadGameData(stream)) return false;
  if (!CompileTimeLines() || !CompileScripts() || !CompileObjectResources()) return false;
  return true;
}

void StopBuiltGame() { ResetRunState(); }

void BM_GameStepThousandInstances(benchmark::State& state) {
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  gamewriter::GameBuilder game;
  gamewriter::SpriteRecord sprite;
  sprite.width = sprite.height = 16;
  sprite.bbox_right = sprite.bbox_bottom = 15;
  sprite.transparent = false;
  sprite.precise = false;
  gamewriter::Image32 frame;
  frame.width = frame.height = 16;
  frame.pixels.assign(256, 0xFFFFFFFFu);
  sprite.frames.push_back(frame);
  game.sprites.Add("spr_box", gamewriter::SpriteRecordBytes(sprite));
  gamewriter::ObjectRecord box;
  box.sprite = 0;
  // Back and forth by one pixel, so the layout and the overlaps stay.
  box.events = {Code(3, 0, "x += dir; dir = -dir;"), Code(4, 0, "hits += 1;"),
                Code(0, 0, "dir = 1; hits = 0;")};
  game.objects.Add("obj_box", gamewriter::ObjectRecordBytes(box));
  gamewriter::RoomRecord room;
  room.width = 1280;
  room.height = 1280;
  const int32_t count = static_cast<int32_t>(state.range(0));
  for (int32_t i = 0; i < count; ++i) {
    gamewriter::RoomRecord::Instance instance;
    instance.object = 0;
    // Pairs 8 pixels apart overlap; pairs lie 40 pixels from each other.
    instance.x = (i / 2) % 32 * 40 + (i % 2) * 8;
    instance.y = (i / 64) * 40;
    instance.id = ++game.last_instance_id;
    room.instances.push_back(instance);
  }
  game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
  if (!StartBuiltGame(game)) {
    state.SkipWithError("the game does not load");
    return;
  }
  RunningFlag = true;
  StartGame();
  AutomaticDraw = false;  // the step's own work, not the drawing
  for (auto _ : state) GameStep();
  // The time per iteration is the time per step.
  StopBuiltGame();
}
BENCHMARK(BM_GameStepThousandInstances)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The real main loop on an idle room at speed 60.
void BM_MainLoopPacingSpeed60(benchmark::State& state) {
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  gamewriter::GameBuilder game;
  gamewriter::ObjectRecord timer;
  timer.events = {Code(3, 1, "bench_mark();")};
  game.objects.Add("obj_timer", gamewriter::ObjectRecordBytes(timer));
  gamewriter::RoomRecord room;
  room.speed = 60;
  gamewriter::RoomRecord::Instance instance;
  instance.object = 0;
  instance.id = ++game.last_instance_id;
  room.instances = {instance};
  game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
  constexpr int64_t kSteps = 120;
  std::vector<double> errors;
  double spacing_sum = 0;
  int64_t spacings = 0;
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    if (!StartBuiltGame(game)) {
      state.SkipWithError("the game does not load");
      return;
    }
    g_marks.clear();
    SetStepLimit(kSteps);
    const double cpu_start = CpuSeconds();
    RunGame();
    cpu += CpuSeconds() - cpu_start;
    if (g_marks.size() >= 2) wall += double(g_marks.back() - g_marks.front()) / 1e6;
    for (size_t i = 1; i < g_marks.size(); ++i) {
      const double s = double(g_marks[i] - g_marks[i - 1]);
      spacing_sum += s;
      ++spacings;
      errors.push_back(std::fabs(s - 16666.0));
    }
    StopBuiltGame();
  }
  std::sort(errors.begin(), errors.end());
  state.counters["mean_spacing_us"] = spacings > 0 ? spacing_sum / double(spacings) : 0;
  state.counters["p99_error_us"] =
      errors.empty() ? 0 : errors[std::min(errors.size() - 1, errors.size() * 99 / 100)];
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_MainLoopPacingSpeed60)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
