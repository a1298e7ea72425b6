// Tables that scripts grow one entry at a time, at two sizes each: points added to a closed
// path (path_add_point), objects added and deleted in turn (object_add, object_delete) in a
// room with instances, and functions defined from one library (external_define). Each
// iteration starts from an empty table. Printed: the median processor time per entry at each
// size and their ratio, which stays near 1 while an entry costs the same however many there
// are (and nears the ratio of the sizes when each entry costs as much as all before it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "Bench_Script.h"
#include "functions/Support_DLL.h"
#include "runtime/Code_Exec.h"
#include "runtime/Event_Main.h"
#include "runtime/Object_Class.h"
#include "runtime/Path_Class.h"
#include "script/Code_Error.h"
#include "start/Run_State.h"
#include "tests/support/build_paths_support.h"

namespace {

struct GrowthCase {
  const char* name;
  const char* body;  // the loop's statement, i counting the entries
  int64_t small, large;
};
const GrowthCase kCases[] = {
    {"path_add_point", "path_add_point(p, i, i mod 7, 100)", 2000, 8000},
    {"object_add_delete", "object_delete(object_add())", 500, 2000},
};

void ClearTables() {
  ClearPaths();
  ClearObjectResources();
  BuildEventLists();
  CurrentRoom->RebuildObjectLists();
  ResetExternalFunctions();
}

void BM_Script(benchmark::State& state, const GrowthCase* c) {
  CInstance* self = bench::ScriptSelf();
  // Instances in the room, so the rooms' lists have something to hold.
  static bool filled = [] {
    for (int i = 0; i < 1000; ++i) CurrentRoom->AddInstance(0, i, 0);
    return true;
  }();
  (void)filled;
  const int64_t n = state.range(0);
  CCode loop("var i, p; p = path_add(); for (i = 0; i < " + std::to_string(n) + "; i += 1) " +
                 c->body + ";",
             false);
  if (!loop.Compile()) {
    state.SkipWithError(CodeErrorText().c_str());
    return;
  }
  RValue result;
  for (auto _ : state) {
    state.PauseTiming();
    ClearTables();
    state.ResumeTiming();
    if (!ExecuteCode(self, self, &loop, result)) {
      state.SkipWithError(CodeErrorText().c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ExternalDefine(benchmark::State& state) {
  const int64_t n = state.range(0);
  const int32_t types[4] = {0, 0, 0, 0};
  const std::string library = kelvo_test::BuiltFile("external_bench_library.so");
  for (auto _ : state) {
    state.PauseTiming();
    ResetExternalFunctions();
    state.ResumeTiming();
    for (int64_t i = 0; i < n; ++i) {
      if (ExternalDefine(library, "add4", kExternalCdecl, 4, types, 0) < 0) {
        state.SkipWithError("the library's function cannot be defined");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

constexpr int64_t kDefinitions[] = {2500, 10000};

std::string RunName(const char* name, int64_t n) {
  return std::string(name) + "/" + std::to_string(n);
}

void PrintGrowth(const bench::MedianReporter& reporter, const char* name, int64_t small,
                 int64_t large) {
  const double a = reporter.CpuSeconds(RunName(name, small)) / double(small);
  const double b = reporter.CpuSeconds(RunName(name, large)) / double(large);
  if (a <= 0 || b <= 0) return;
  std::printf("  %-22s %7lld: %9.2f us  %7lld: %9.2f us  %6.2fx (sizes %.0fx)\n", name,
              static_cast<long long>(small), a * 1e6, static_cast<long long>(large), b * 1e6, b / a,
              double(large) / double(small));
}

}  // namespace

int main(int argc, char** argv) {
  bench::InitializeWithDefaults(
      argc, argv,
      {bench::kFiveRepetitions, bench::kInterleave, "--benchmark_display_aggregates_only=true"});
  StartRunState();
  for (const GrowthCase& c : kCases) {
    for (int64_t n : {c.small, c.large})
      benchmark::RegisterBenchmark(c.name, BM_Script, &c)->Arg(n)->Unit(benchmark::kMillisecond);
  }
  for (int64_t n : kDefinitions)
    benchmark::RegisterBenchmark("external_define", BM_ExternalDefine)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nMedian processor time per entry, at the smaller and the larger size:\n");
  for (const GrowthCase& c : kCases) PrintGrowth(reporter, c.name, c.small, c.large);
  PrintGrowth(reporter, "external_define", kDefinitions[0], kDefinitions[1]);
  ResetExternalFunctions();
  benchmark::Shutdown();
  return 0;
}
