// Place tests among 1,000 solid 16 x 16 instances on a grid, none of them in
// the mover's way but the last: PlaceFree once, MoveContact over 100 steps,
// and the bare pair tests of one probe (the cost without the designator walk
// and the temporary move). Counters give probes per second.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"

#include <memory>
#include <string>

#include "base/Support_Stream.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

constexpr int kSolids = 1000;
constexpr int kSteps = 100;

class World {
 public:
  World() {
    gamewriter::SpriteRecord record;
    record.width = 16;
    record.height = 16;
    record.bbox_right = 15;
    record.bbox_bottom = 15;
    record.bbox_mode = 2;
    record.precise = false;
    gamewriter::Image32 image;
    image.width = 16;
    image.height = 16;
    image.pixels.assign(256, 0xFF808080u);
    record.frames = {image};
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    ResizeSprites(1);
    ReadSprite(stream, 0, "block");
    const int32_t wall = NewObjectResource();
    const int32_t mover = NewObjectResource();
    GetObjectResource(wall)->sprite = 0;
    GetObjectResource(wall)->solid = true;
    GetObjectResource(mover)->sprite = 0;
    room_ = std::make_unique<CRoom>();
    CurrentRoom = room_.get();
    // A grid of 40 columns below the mover's lane, and one wall ahead of it.
    for (int i = 0; i < kSolids - 1; ++i)
      room_->AddInstance(wall, 20.0 * (i % 40), 100 + 20.0 * (i / 40));
    room_->AddInstance(wall, 16 + kSteps, 0);
    mover_ = room_->AddInstance(mover, 0, 0);
  }
  ~World() {
    CurrentRoom = nullptr;
    room_.reset();
    ResetRunState();
  }
  CInstance* mover() const { return mover_; }
  CRoom& room() const { return *room_; }

 private:
  std::unique_ptr<CRoom> room_;
  CInstance* mover_ = nullptr;
};

void BM_PlaceFree(benchmark::State& state) {
  World world;
  CInstance* mover = world.mover();
  for (auto _ : state) benchmark::DoNotOptimize(PlaceFree(mover, 1, 0));
  state.counters["probes/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlaceFree);

void BM_MoveContact(benchmark::State& state) {
  World world;
  CInstance* mover = world.mover();
  for (auto _ : state) {
    mover->SetPosition(0, 0);
    MoveContact(mover, false, 0, 0);
  }
  if (mover->x != kSteps) state.SkipWithError("the move did not stop at the wall");
  state.counters["probes/s"] =
      benchmark::Counter(double(state.iterations()) * (kSteps + 2), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoveContact);

// The floor: the same pair tests as one PlaceFree probe, called directly.
void BM_BarePairTests(benchmark::State& state) {
  World world;
  CInstance* mover = world.mover();
  CRoom& room = world.room();
  for (auto _ : state) {
    bool hit = false;
    for (int32_t i = 0; i < room.InstanceCount(); ++i) {
      const CInstance* other = room.GetInstance(i);
      if (other != mover && other->solid && other->CollidesInstance(*mover, true)) hit = true;
    }
    benchmark::DoNotOptimize(hit);
  }
  state.counters["probes/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePairTests);

}  // namespace

KELVO_BENCHMARK_MAIN()
