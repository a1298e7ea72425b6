// The game step: 1,000 instances with a step event (code that moves them)
// and a collision event with their own object, with precise masks (a disc
// with a notch), in pairs: the even pairs overlap and collide, the odd pairs
// stand on a diagonal with their boxes overlapping and their masks apart, so
// half the instances collide and every pair needs the precise test.
// Microseconds per step on the recording device; the counter `colliding`
// says how many instances met a partner in the last step.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"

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

// Instances that met a partner in the last step (their `touched` is 1).
int CollidingInstances() {
  const int32_t touched = UserVariableId("touched");
  int colliding = 0;
  for (int32_t i = 0; i < CurrentRoom->InstanceCount(); ++i) {
    RValue value;
    if (CurrentRoom->GetInstance(i)->variables.GetValue(touched, 0, value) && value.real == 1) {
      ++colliding;
    }
  }
  return colliding;
}

void BM_GameStepThousandInstances(benchmark::State& state) {
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  gamewriter::GameBuilder game;
  game.sprites.Add("spr_disc", bench::DiscSpriteRecord(kSize));
  gamewriter::ObjectRecord disc;
  disc.sprite = 0;
  // Back and forth by one pixel, so the layout and the overlaps stay. The
  // begin step forgets the last step's collisions; the collision event notes
  // this step's.
  disc.events = {gamewriter::ObjectRecord::Event::Code(3, 1, "touched = 0;"),
                 gamewriter::ObjectRecord::Event::Code(3, 0, "x += dir; dir = -dir;"),
                 gamewriter::ObjectRecord::Event::Code(4, 0, "touched = 1;"),
                 gamewriter::ObjectRecord::Event::Code(0, 0, "dir = 1; touched = 0;")};
  game.objects.Add("obj_disc", gamewriter::ObjectRecordBytes(disc));
  gamewriter::RoomRecord room;
  const int32_t count = static_cast<int32_t>(state.range(0));
  constexpr int kColumns = 25, kCell = 80;
  room.width = kColumns * kCell;
  room.height = (count / 2 / kColumns + 1) * kCell;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t pair = i / 2;
    gamewriter::RoomRecord::Instance instance;
    instance.object = 0;
    // Even pairs: centres 18 apart, the discs overlap. Odd pairs: 22 apart on
    // each axis (31 on the diagonal), the boxes overlap and the discs do not.
    const bool second = i % 2 == 1;
    instance.x = pair % kColumns * kCell + 20 + (second ? (pair % 2 == 0 ? 18 : 22) : 0);
    instance.y = pair / kColumns * kCell + 20 + (second && pair % 2 == 1 ? 22 : 0);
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
  const int colliding = CollidingInstances();
  state.counters["colliding"] = colliding;
  state.counters["instances"] = CurrentRoom->InstanceCount();
  ResetRunState();
  // The figure only means something for the work it says it measures.
  if (colliding != count / 2) state.SkipWithError("not half of the instances collide");
}
BENCHMARK(BM_GameStepThousandInstances)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

KELVO_BENCHMARK_MAIN()
