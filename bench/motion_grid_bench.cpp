// The breadth-first path search of a motion-planning grid: 200 x 200 cells of
// 16 pixels, 30% of them forbidden at random (a fixed seed), from one corner
// to the other, with and without diagonal steps; the path is written each
// time. The counter gives the route's points.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"

#include <cstdint>

#include "functions/Motion_Grid.h"
#include "runtime/Path_Class.h"
#include "start/Run_State.h"

namespace {

constexpr int32_t kCells = 200;
constexpr int32_t kCellSize = 16;

CGrid& MakeGrid() {
  StartRunState();
  CGrid& grid = *GetGrid(CreateGrid(0, 0, kCells, kCells, kCellSize, kCellSize));
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  for (int32_t i = 0; i < kCells; ++i) {
    for (int32_t j = 0; j < kCells; ++j) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      if (seed % 100 < 30) grid.AddCell(i, j);
    }
  }
  // The corners' own neighbourhoods are free, so they are not walled in.
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      grid.ClearCell(i, j);
      grid.ClearCell(kCells - 1 - i, kCells - 1 - j);
    }
  }
  return grid;
}

void BM_GridPath(benchmark::State& state) {
  CGrid& grid = MakeGrid();
  const bool diagonal = state.range(0) != 0;
  CPath path;
  const int32_t goal = kCells * kCellSize - kCellSize / 2;
  bool found = false;
  for (auto _ : state) {
    found = grid.FindPath(&path, kCellSize / 2, kCellSize / 2, goal, goal, diagonal);
    benchmark::DoNotOptimize(found);
  }
  if (!found) state.SkipWithError("no route on this grid");
  state.counters["points"] = path.PointCount();
  ResetRunState();
}
BENCHMARK(BM_GridPath)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

KELVO_BENCHMARK_MAIN()
