// Event lists, collision pairs and the collision phase at game sizes.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"

#include <string>

#include "base/Support_Stream.h"
#include "runtime/Action_Class.h"
#include "runtime/Event_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Handle.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

// An action list of one action that does nothing.
void AddIdleEvent(int32_t object, int32_t type, int32_t number) {
  auto action = CAction::Create(CAction::kNormal);
  GetObjectResource(object)->GetOrCreateEvent(type, number)->AddAction(std::move(action));
}

// count objects; every fourth has step, alarm and keyboard events, every
// eighth a collision event with object 0; chains of parents four deep.
void MakeObjects(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = NewObjectResource();
    if (i % 4 != 0) GetObjectResource(index)->parent = index - 1;
    if (i % 4 == 0) {
      AddIdleEvent(index, 3, 0);
      AddIdleEvent(index, 2, i % 12);
      AddIdleEvent(index, 5, 32 + i % 64);
    }
    if (i % 8 == 0) AddIdleEvent(index, 4, 0);
  }
}

void BM_BuildEventLists(benchmark::State& state) {
  MakeObjects(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) BuildEventLists();
  state.counters["pairs"] = static_cast<double>(CollisionPairs().size());
  ResetRunState();
}
BENCHMARK(BM_BuildEventLists)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

int32_t SquareSprite(int32_t size) {
  gamewriter::SpriteRecord record;
  record.width = size;
  record.height = size;
  record.bbox_right = size - 1;
  record.bbox_bottom = size - 1;
  record.precise = false;
  gamewriter::Image32 image;
  image.width = size;
  image.height = size;
  image.pixels.assign(size_t(size) * size_t(size), 0xFF000000u);
  record.frames.push_back(image);
  const std::string bytes = gamewriter::SpriteRecordBytes(record);
  CStream stream(bytes.data(), bytes.size());
  const int32_t index = NewSprite();
  GetSprite(index)->Load(stream);
  return index;
}

// Movers (object 0, with an idle collision event with walls) and walls
// (object 1, solid), half of the movers overlapping a wall.
void BM_CollisionPhase(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t sprite = SquareSprite(16);
  const int32_t mover = NewObjectResource();
  const int32_t wall = NewObjectResource();
  GetObjectResource(mover)->sprite = sprite;
  GetObjectResource(wall)->sprite = sprite;
  GetObjectResource(wall)->solid = true;
  AddIdleEvent(mover, 4, wall);
  BuildEventLists();
  CRoom room;
  room.room_width = 4000;
  room.room_height = 4000;
  CurrentRoom = &room;
  for (int32_t i = 0; i < n / 2; ++i) {
    const double x = (i % 100) * 40.0, y = (i / 100) * 40.0;
    room.AddInstanceWithId(200000 + 2 * i, wall, x, y);
    room.AddInstanceWithId(200001 + 2 * i, mover, x + (i % 2 ? 8 : 20), y);
  }
  for (auto _ : state) CollisionPhase();
  CurrentRoom = nullptr;
  room.Reset();
  ResetRunState();
}
BENCHMARK(BM_CollisionPhase)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

KELVO_BENCHMARK_MAIN()
