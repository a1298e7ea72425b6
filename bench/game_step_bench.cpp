// The game step: 1,000 instances with a step event (code that moves them)
// and a collision event with their own object, with precise masks (a disc
// with a notch), in pairs: the even pairs overlap and collide, the odd pairs
// stand on a diagonal with their boxes overlapping and their masks apart, so
// half the instances collide and every pair needs the precise test.
// Microseconds per step on the recording device; the counter `colliding`
// says how many instances met a partner in the last step.
//
// The collision queries: the same pairs, every instance solid and calling
// place_free and instance_place once in its step event, at 1,000, 2,000 and
// 4,000 instances; half the queries meet the partner, the other half need
// the precise test to miss it.
#include <benchmark/benchmark.h>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "Bench_Pin_Cpu.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Bench_Disc_Sprite.h"
#include "base/Support_Stream.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Main.h"
#include "runtime/Script_Main.h"
#include "runtime/TimeLine_Class.h"
#include "script/Code_Variable.h"
#include "start/Run_State.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace {

constexpr int kSize = 32;  // the disc sprite's side; its disc has radius 14

// Loads and compiles a game, and starts it on a recording device.
bool StartBuiltGame(const gamewriter::GameBuilder& game) {
  StartRunState();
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

// A room of count instances of object 0 in pairs, 25 pairs to a row of
// cells 80 pixels apart. Even pairs: centres 18 apart, the discs overlap.
// Odd pairs: 22 apart on each axis (31 on the diagonal), the boxes overlap
// and the discs do not.
void AddPairedRoom(gamewriter::GameBuilder& game, int32_t count) {
  gamewriter::RoomRecord room;
  constexpr int kColumns = 25, kCell = 80;
  room.width = kColumns * kCell;
  room.height = (count / 2 / kColumns + 1) * kCell;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t pair = i / 2;
    gamewriter::RoomRecord::Instance instance;
    instance.object = 0;
    const bool second = i % 2 == 1;
    instance.x = pair % kColumns * kCell + 20 + (second ? (pair % 2 == 0 ? 18 : 22) : 0);
    instance.y = pair / kColumns * kCell + 20 + (second && pair % 2 == 1 ? 22 : 0);
    instance.id = ++game.last_instance_id;
    room.instances.push_back(instance);
  }
  game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
}

// Instances whose user variable `name` is value.
int InstancesWith(const char* name, double value) {
  const int32_t variable = UserVariableId(name);
  int found = 0;
  for (int32_t i = 0; i < CurrentRoom->InstanceCount(); ++i) {
    RValue held;
    if (CurrentRoom->GetInstance(i)->variables.GetValue(variable, 0, held) && held.real == value) {
      ++found;
    }
  }
  return found;
}

// Instances that met a partner in the last step (their `touched` is 1).
int CollidingInstances() { return InstancesWith("touched", 1); }

// Builds a game of the disc sprite, one object and count instances of it in
// pairs, and starts it without drawing (the step's own work); false when it
// does not load.
bool StartPairedGame(const char* name, const gamewriter::ObjectRecord& object, int32_t count) {
  gamewriter::GameBuilder game;
  game.sprites.Add("spr_disc", bench::DiscSpriteRecord(kSize));
  game.objects.Add(name, gamewriter::ObjectRecordBytes(object));
  AddPairedRoom(game, count);
  if (!StartBuiltGame(game)) return false;
  RunningFlag = true;
  StartGame();
  AutomaticDraw = false;
  return true;
}

void BM_GameStepThousandInstances(benchmark::State& state) {
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  gamewriter::ObjectRecord disc;
  disc.sprite = 0;
  // Back and forth by one pixel, so the layout and the overlaps stay. The
  // begin step forgets the last step's collisions; the collision event notes
  // this step's.
  disc.events = {gamewriter::ObjectRecord::Event::Code(3, 1, "touched = 0;"),
                 gamewriter::ObjectRecord::Event::Code(3, 0, "x += dir; dir = -dir;"),
                 gamewriter::ObjectRecord::Event::Code(4, 0, "touched = 1;"),
                 gamewriter::ObjectRecord::Event::Code(0, 0, "dir = 1; touched = 0;")};
  const int32_t count = static_cast<int32_t>(state.range(0));
  if (!StartPairedGame("obj_disc", disc, count)) {
    state.SkipWithError("the game does not load");
    return;
  }
  for (auto _ : state) GameStep();
  // The time per iteration is the time per step.
  const int colliding = CollidingInstances();
  state.counters["colliding"] = colliding;
  state.counters["instances"] = CurrentRoom->InstanceCount();
  ResetRunState();
  // The figure only means something for the work it says it measures.
  if (colliding != count / 2) state.SkipWithError("not half of the instances collide");
}
BENCHMARK(BM_GameStepThousandInstances)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// How the collision queries' step runs: asking the box index, scanning
// every instance (the reference), or calling built-ins of as many
// arguments that ask nothing (the step's own work, from which the queries'
// cost is taken).
enum QueryMode : int64_t { kIndexed = 0, kScanned = 1, kNoQueries = 2 };

// Every instance solid, each asking place_free one pixel ahead and
// instance_place one pixel below in its step event, then moving back and
// forth by one pixel. The partner in an even pair blocks both queries; the
// odd pairs' boxes meet and their discs do not, so each query needs the
// precise test and finds nothing. Microseconds per step.
void BM_CollisionQueries(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const auto mode = static_cast<QueryMode>(state.range(1));
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  gamewriter::ObjectRecord walker;
  walker.sprite = 0;
  walker.solid = true;
  const std::string step =
      mode == kNoQueries
          ? "free = min(x + dir, y); met = max(x, y + 1, obj_walker) != noone;"
          : "free = place_free(x + dir, y); met = instance_place(x, y + 1, obj_walker) != noone;";
  walker.events = {gamewriter::ObjectRecord::Event::Code(3, 0, step + " x += dir; dir = -dir;"),
                   gamewriter::ObjectRecord::Event::Code(0, 0, "dir = 1; free = 1; met = 0;")};
  if (!StartPairedGame("obj_walker", walker, count)) {
    state.SkipWithError("the game does not load");
    return;
  }
  UseQueryIndex(mode != kScanned);
  for (auto _ : state) GameStep();
  const int blocked = InstancesWith("free", 0);
  const int met = InstancesWith("met", 1);
  state.counters["blocked"] = blocked;
  state.counters["met"] = met;
  ResetRunState();
  if (mode != kNoQueries && (blocked != count / 2 || met != count / 2))
    state.SkipWithError("not half of the queries meet a partner");
}
BENCHMARK(BM_CollisionQueries)
    ->ArgsProduct({{1000, 2000, 4000}, {kIndexed, kScanned, kNoQueries}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The queries' part is the difference of two runs: both on one processor.
  bench::PinToCurrentCpu();
  bench::InitializeWithDefaults(
      argc, argv,
      {bench::kFiveRepetitions, bench::kInterleave, "--benchmark_display_aggregates_only=true"});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Processor time per step, in microseconds; -1 for a run that did not run.
  const auto step_us = [&reporter](int count, QueryMode mode) {
    const std::string name =
        "BM_CollisionQueries/" + std::to_string(count) + "/" + std::to_string(int(mode));
    return reporter.Has(name) ? reporter.CpuSeconds(name) * 1e6 : -1.0;
  };
  if (step_us(2000, kIndexed) < 0) return 0;
  std::printf(
      "\ncollision queries: microseconds per step, processor time, medians of %zu interleaved"
      " repetitions;\nthe queries' part is the step less the same step calling built-ins"
      " that ask nothing\n",
      reporter.Count("BM_CollisionQueries/2000/0"));
  std::printf("  %9s %12s %12s %12s %14s %14s %10s\n", "instances", "step, index", "step, scan",
              "no queries", "queries, index", "queries, scan", "scan/index");
  double previous = -1;
  std::string growth;
  for (const int count : {1000, 2000, 4000}) {
    const double indexed = step_us(count, kIndexed), scanned = step_us(count, kScanned);
    const double floor = step_us(count, kNoQueries);
    if (indexed < 0 || floor < 0) continue;
    const double ours = indexed - floor, theirs = scanned - floor;
    if (scanned < 0) {
      std::printf("  %9d %12.0f %12s %12.0f %14.0f %14s %10s\n", count, indexed, "-", floor, ours,
                  "-", "-");
    } else {
      std::printf("  %9d %12.0f %12.0f %12.0f %14.0f %14.0f %9.1fx\n", count, indexed, scanned,
                  floor, ours, theirs, ours > 0 ? theirs / ours : 0.0);
    }
    if (previous > 0) {
      char text[64];
      std::snprintf(text, sizeof text, " %d: %.2fx", count, ours / previous);
      growth += text;
    }
    previous = ours;
  }
  std::printf("  the queries' part against half as many instances (2x is linear):%s\n",
              growth.c_str());
  std::printf("  target: 2,000 instances' queries under 1,000 us per step\n");
  return 0;
}
