// Built-in variable access: reads and writes of numeric, indexed and text
// rows through the variable table, beside reads and writes of a user
// variable of the same instance, with the heap allocations per access
// counted. At the end the ratios (built-in / user variable, medians of the
// repetitions) are printed, and the same for a loop in code that reads x against
// one that reads a user variable.
#include <benchmark/benchmark.h>

#include "Bench_Median.h"
#include "Bench_Options.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "functions/Variable_BuiltIn.h"
#include "runtime/Code_Exec.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/Code_Variable.h"
#include "start/Run_State.h"

namespace {
std::atomic<int64_t> allocations{0};
}  // namespace

// Counting replacements of the global allocation functions; GCC cannot see
// that the pair is matched.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

CRoom room;
CInstance* self = nullptr;
int32_t user_id = 0;

void SetUp() {
  StartRunState();
  NewObjectResource();
  CurrentRoom = &room;
  self = room.AddInstanceWithId(100001, 0, 0, 0);
  user_id = UserVariableId("bench_user");
  self->variables.SetValue(user_id, 0, RValue::Real(1));
}

void CountAllocations(benchmark::State& state, int64_t allocated) {
  state.counters["allocs_per_access"] =
      benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
}

// Reads one row (or the user variable) as fast as possible.
void BM_Read(benchmark::State& state, const char* name, int32_t index) {
  const int32_t id = name ? FindBuiltinVariable(name) : user_id;
  RValue value;
  const int64_t before = allocations.load();
  for (auto _ : state) {
    GetInstanceVariable(self, id, index, value);
    benchmark::DoNotOptimize(value);
  }
  CountAllocations(state, allocations.load() - before);
}

void BM_Write(benchmark::State& state, const char* name, int32_t index) {
  const int32_t id = name ? FindBuiltinVariable(name) : user_id;
  RValue value = RValue::Real(2.5);
  const int64_t before = allocations.load();
  for (auto _ : state) {
    SetInstanceVariable(self, id, index, value);
    benchmark::ClobberMemory();
  }
  CountAllocations(state, allocations.load() - before);
}

void BM_Code(benchmark::State& state, const char* text) {
  CCode code(text, false);
  if (!code.Compile()) {
    state.SkipWithError(CodeErrorText().c_str());
    return;
  }
  for (auto _ : state) {
    RValue result;
    if (!ExecuteCode(self, self, &code, result)) {
      state.SkipWithError(CodeErrorText().c_str());
      return;
    }
  }
}

struct Row {
  const char* label;
  const char* name;  // null: the user variable
  int32_t index;
};
const Row kRows[] = {
    {"user", nullptr, 0},
    {"x", "x", 0},
    {"alarm[3]", "alarm", 3},
    {"background_x[2]", "background_x", 2},
    {"view_xview[1]", "view_xview", 1},
    {"argument0", "argument0", 0},
    {"solid", "solid", 0},
    {"keyboard_string", "keyboard_string", 0},
};

}  // namespace

int main(int argc, char** argv) {
  SetUp();
  for (const Row& row : kRows) {
    benchmark::RegisterBenchmark((std::string("Read/") + row.label).c_str(), BM_Read, row.name,
                                 row.index);
    if (row.name == nullptr || std::string(row.name) != "keyboard_string") {
      benchmark::RegisterBenchmark((std::string("Write/") + row.label).c_str(), BM_Write, row.name,
                                   row.index);
    }
  }
  benchmark::RegisterBenchmark("Code/x", BM_Code,
                               "var i, s; s = 0; for (i = 0; i < 100000; i += 1) s += x");
  benchmark::RegisterBenchmark("Code/user", BM_Code,
                               "var i, s; s = 0; for (i = 0; i < 100000; i += 1) s += bench_user");
  bench::InitializeWithDefaults(argc, argv, {bench::kFiveRepetitions, bench::kInterleave});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto median = [&reporter](const std::string& name) {
    return reporter.Has(name) ? reporter.CpuSeconds(name) : -1.0;
  };
  std::printf("\nratio to the user variable (processor time, medians of %zu repetitions):\n",
              reporter.Count("Read/user"));
  for (const char* kind : {"Read", "Write"}) {
    const double user = median(std::string(kind) + "/user");
    for (const Row& row : kRows) {
      if (row.name == nullptr) continue;
      const double ours = median(std::string(kind) + "/" + row.label);
      if (ours > 0 && user > 0) std::printf("  %-5s %-18s %.2fx\n", kind, row.label, ours / user);
    }
  }
  const double code_x = median("Code/x");
  const double code_user = median("Code/user");
  if (code_x > 0 && code_user > 0) {
    std::printf("  Code s += x against s += bench_user: %.2fx\n", code_x / code_user);
  }
  CurrentRoom = nullptr;
  return 0;
}
