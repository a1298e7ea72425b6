// Saving and loading a game with one played room of 1,000 instances with 20
// variables each (reals and strings), the file in a private temporary folder.
// Loading reads, checks and installs the whole file; the counter gives the
// file's size.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "script/Code_Main.h"
#include "start/Run_State.h"
#include "tests/support/scratch_folder_support.h"

namespace {

// Times SaveGame and LoadGame on a World that fills the runtime's global room state and owns the
// file both calls use. Each benchmark builds its own World outside the timed loop, and the
// destructor resets the run state when it ends. The load benchmark writes the file once, untimed,
// then loads it again and again over the same global state.
constexpr int kInstances = 1000;
constexpr int kVariables = 20;

class World {
 public:
  World() : file_(folder_.Path("bench.sav")) {
    StartRunState();
    NewObjectResource();
    ResizeRooms(1);
    GameId = 777;
    RunRooms.push_back(std::make_unique<CRoom>());
    CurrentRoom = RunRooms[0].get();
    CurrentRoomIndex = 0;
    for (int i = 0; i < kInstances; ++i) {
      CInstance* instance = CurrentRoom->AddInstance(0, i % 40 * 16, i / 40 * 16);
      instance->alarm[0] = i;
      for (int v = 0; v < kVariables; ++v) {
        // Text falls on v = 3, 7, 11, 15 and 19, so an instance holds 5 strings and 15 reals.
        instance->variables.SetValue(
            v, 0, v % 4 == 3 ? RValue::String("text " + std::to_string(v)) : RValue::Real(i + v));
      }
    }
  }
  ~World() { ResetRunState(); }
  const std::string& file() const { return file_; }

 private:
  // Must stay above file_: members are built in this order, and file_ takes its path from the
  // folder.
  ScratchFolder folder_;
  std::string file_;
};

void BM_SaveGame(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    if (!SaveGame(world.file())) state.SkipWithError("the save failed");
  }
  state.counters["file bytes"] = double(std::filesystem::file_size(world.file()));
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state) {
  World world;
  SaveGame(world.file());
  for (auto _ : state) {
    if (!LoadGame(world.file())) state.SkipWithError("the load failed");
  }
  // The exact count also catches repeated loads that add instances instead of replacing them.
  if (CurrentRoom == nullptr || CurrentRoom->InstanceCount() != kInstances)
    state.SkipWithError("the load lost instances");
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

}  // namespace

KELVO_BENCHMARK_MAIN()
