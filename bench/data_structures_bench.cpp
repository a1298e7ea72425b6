// Data-structure built-ins called straight from the unit's table of rows,
// beside the cost of calling an empty built-in the same way; then the same
// operations from script, net of the loop: each statement of a loop, the same
// statement calling an empty built-in with the same arguments, and the loop
// without the call. Both sets of ratios (medians of the repetitions, in
// processor time, which a crowded machine disturbs less than real time) are
// printed at the end.
#include <benchmark/benchmark.h>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "Bench_Script.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "functions/Function_Data_Structures.h"
#include "functions/Variable_BuiltIn.h"
#include "runtime/Code_Exec.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "start/Run_State.h"

namespace {

constexpr int64_t kOperations = 1000000;

void EmptyBuiltin(CInstance*, CInstance*, int, const RValue*, RValue&) {}

// The routine of the data-structure row of that name.
FunctionRoutine DataStructureRoutine(const char* name) {
  for (const RFunctionRow& row : DataStructureFunctionRows()) {
    if (std::string_view(row.name) == name) return row.routine;
  }
  std::fprintf(stderr, "no data-structure function %s\n", name);
  std::abort();
}

// A call as the interpreter makes it once it has the row: fill the argument
// array, preset the result, call the routine.
class Caller {
 public:
  explicit Caller(const char* name) : routine_(DataStructureRoutine(name)) {}
  explicit Caller(FunctionRoutine routine) : routine_(routine) {}
  template <typename... Args>
  const RValue& operator()(const Args&... values) {
    int argc = 0;
    ((args_[static_cast<size_t>(argc++)] = values), ...);
    result_ = RValue();
    routine_(nullptr, nullptr, argc, args_.data(), result_);
    return result_;
  }

 private:
  FunctionRoutine routine_;
  std::array<RValue, kMaxCallArguments> args_;
  RValue result_;
};

RValue Real(double x) { return RValue::Real(x); }

void BM_EmptyBuiltin(benchmark::State& state) {
  Caller empty(&EmptyBuiltin);
  RValue id = Real(0), value = Real(1);
  for (auto _ : state) benchmark::DoNotOptimize(empty(id, value).real);
  state.SetItemsProcessed(state.iterations());
}

// Appends to a list that is cleared every 1000 values, so the memory stays
// warm; BM_ListAddGrowing keeps all million and pays for fresh pages.
void BM_ListAdd(benchmark::State& state) {
  Caller create("ds_list_create"), add("ds_list_add"), clear("ds_list_clear"),
      destroy("ds_list_destroy");
  RValue list = create();
  int i = 0;
  for (auto _ : state) {
    add(list, Real(i));
    if (++i == 1000) {
      clear(list);
      i = 0;
    }
  }
  destroy(list);
  state.SetItemsProcessed(state.iterations());
}

void BM_ListAddGrowing(benchmark::State& state) {
  Caller create("ds_list_create"), add("ds_list_add"), destroy("ds_list_destroy");
  RValue list = create();
  double i = 0;
  for (auto _ : state) add(list, Real(i++));
  destroy(list);
  state.SetItemsProcessed(state.iterations());
}

void BM_ListFindValue(benchmark::State& state) {
  Caller create("ds_list_create"), add("ds_list_add"), find("ds_list_find_value"),
      destroy("ds_list_destroy");
  RValue list = create();
  for (int i = 0; i < 1000; ++i) add(list, Real(i));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(list, Real(i)).real);
    i = (i + 1) % 1000;
  }
  destroy(list);
  state.SetItemsProcessed(state.iterations());
}

void BM_ListReplace(benchmark::State& state) {
  Caller create("ds_list_create"), add("ds_list_add"), replace("ds_list_replace"),
      destroy("ds_list_destroy");
  RValue list = create();
  for (int i = 0; i < 1000; ++i) add(list, Real(i));
  int i = 0;
  for (auto _ : state) {
    replace(list, Real(i), Real(-i));
    i = (i + 1) % 1000;
  }
  destroy(list);
  state.SetItemsProcessed(state.iterations());
}

// A map of `range(0)` keys: find_value of present keys (bisection, then a
// scan of fewer than 8).
void BM_MapFindValue(benchmark::State& state) {
  Caller create("ds_map_create"), add("ds_map_add"), find("ds_map_find_value"),
      destroy("ds_map_destroy");
  const int n = static_cast<int>(state.range(0));
  RValue map = create();
  for (int i = 0; i < n; ++i) add(map, Real(i), Real(i));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(map, Real((i * 7919) % n)).real);
    ++i;
  }
  destroy(map);
  state.SetItemsProcessed(state.iterations());
}

// Alternating add and delete of a key in the middle of a map of `range(0)`
// keys: each shifts half the entries.
void BM_MapAddDelete(benchmark::State& state) {
  Caller create("ds_map_create"), add("ds_map_add"), del("ds_map_delete"),
      destroy("ds_map_destroy");
  const int n = static_cast<int>(state.range(0));
  RValue map = create();
  for (int i = 0; i < n; ++i) add(map, Real(i), Real(i));
  RValue key = Real(n / 2 + 0.5), value = Real(1);
  bool adding = true;
  for (auto _ : state) {
    if (adding) {
      add(map, key, value);
    } else {
      del(map, key);
    }
    adding = !adding;
  }
  destroy(map);
  state.SetItemsProcessed(state.iterations());
}

// A priority queue held at `range(0)` entries: alternating add and
// delete_min (a scan, since ties keep the earlier position).
void BM_PriorityAddDeleteMin(benchmark::State& state) {
  Caller create("ds_priority_create"), add("ds_priority_add"), delete_min("ds_priority_delete_min"),
      destroy("ds_priority_destroy");
  const int n = static_cast<int>(state.range(0));
  RValue pq = create();
  for (int i = 0; i < n; ++i) add(pq, Real(i), Real((i * 7919) % n));
  int i = 0;
  bool adding = true;
  for (auto _ : state) {
    if (adding) {
      add(pq, Real(i), Real((i * 31) % n));
      ++i;
    } else {
      benchmark::DoNotOptimize(delete_min(pq).real);
    }
    adding = !adding;
  }
  destroy(pq);
  state.SetItemsProcessed(state.iterations());
}

// Repeated find_min without edits in between: answered from the kept position.
void BM_PriorityFindMin(benchmark::State& state) {
  Caller create("ds_priority_create"), add("ds_priority_add"), find_min("ds_priority_find_min"),
      destroy("ds_priority_destroy");
  const int n = static_cast<int>(state.range(0));
  RValue pq = create();
  for (int i = 0; i < n; ++i) add(pq, Real(i), Real((i * 7919) % n));
  for (auto _ : state) benchmark::DoNotOptimize(find_min(pq).real);
  destroy(pq);
  state.SetItemsProcessed(state.iterations());
}

// The minimum time decides the number of operations, except for the growing
// list, which keeps every value it is given.
BENCHMARK(BM_EmptyBuiltin);
BENCHMARK(BM_ListAdd);
BENCHMARK(BM_ListAddGrowing)->Iterations(kOperations);
BENCHMARK(BM_ListFindValue);
BENCHMARK(BM_ListReplace);
BENCHMARK(BM_MapFindValue)->Arg(100)->Arg(1000)->Arg(100000);
BENCHMARK(BM_MapAddDelete)->Arg(100)->Arg(1000);
BENCHMARK(BM_PriorityAddDeleteMin)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_PriorityFindMin)->Arg(1000);

const char* const kDirectBenchmarks[] = {"BM_ListAdd",
                                         "BM_ListAddGrowing",
                                         "BM_ListFindValue",
                                         "BM_ListReplace",
                                         "BM_MapFindValue/100",
                                         "BM_MapFindValue/1000",
                                         "BM_MapFindValue/100000",
                                         "BM_MapAddDelete/100",
                                         "BM_MapAddDelete/1000",
                                         "BM_PriorityAddDeleteMin/10",
                                         "BM_PriorityAddDeleteMin/100",
                                         "BM_PriorityAddDeleteMin/1000",
                                         "BM_PriorityFindMin/1000"};

// The same operations from script: a loop of 100,000 statements, each
// calling the operation; the same loop calling the empty built-in with the
// same arguments; and the loop with the call left out (the rest of the
// statement kept). The operation's cost net of the loop is then set against
// the empty call's: (op - loop) / (empty - loop).
// Maps of the keys 0 .. 999, and of the texts "key 0" .. "key 999" (also kept
// in global.s, so that a statement can name a key without building it).
constexpr const char* kRealKeys =
    "global.d = ds_map_create(); var k; for (k = 0; k < 1000; k += 1) ds_map_add(global.d, k, k)";
constexpr const char* kTextKeys =
    "global.d = ds_map_create(); var k; for (k = 0; k < 1000; k += 1) "
    "{ global.s[k] = \"key \" + string(k); ds_map_add(global.d, global.s[k], k) }";

struct ScriptCase {
  const char* name;
  const char* setup;      // run once, leaves its structure in global.d
  const char* statement;  // the measured statement, on d and the counter i
  const char* empty;      // the same statement with the empty built-in
  const char* loop;       // the same statement without the call
};

const ScriptCase kScriptCases[] = {
    {"ListAdd", "global.d = ds_list_create()",
     "ds_list_add(d, i); if (i mod 1000 == 999) ds_list_clear(d)",
     "bench_empty(d, i); if (i mod 1000 == 999) ds_list_clear(d)",
     "if (i mod 1000 == 999) ds_list_clear(d)"},
    {"ListFindValue", "global.d = ds_list_create(); repeat (1000) ds_list_add(global.d, 1)",
     "r = ds_list_find_value(d, i mod 1000)", "r = bench_empty(d, i mod 1000)", "r = 0"},
    {"ListReplace", "global.d = ds_list_create(); repeat (1000) ds_list_add(global.d, 1)",
     "ds_list_replace(d, i mod 1000, i)", "bench_empty(d, i mod 1000, i)", ""},
    {"MapFindValue/1000", kRealKeys, "r = ds_map_find_value(d, (i * 7919) mod 1000)",
     "r = bench_empty(d, (i * 7919) mod 1000)", "r = 0"},
    {"MapExists/1000", kRealKeys, "r = ds_map_exists(d, (i * 7919) mod 1000)",
     "r = bench_empty(d, (i * 7919) mod 1000)", "r = 0"},
    {"MapReplace/1000", kRealKeys, "ds_map_replace(d, (i * 7919) mod 1000, i)",
     "bench_empty(d, (i * 7919) mod 1000, i)", ""},
    {"MapAddDelete/1000", kRealKeys,
     "if (i mod 2 == 0) ds_map_add(d, 500.5, i) else ds_map_delete(d, 500.5)",
     "if (i mod 2 == 0) bench_empty(d, 500.5, i) else bench_empty(d, 500.5)",
     "if (i mod 2 == 0) {} else {}"},
    {"MapFindValue/text/1000", kTextKeys, "r = ds_map_find_value(d, global.s[(i * 7919) mod 1000])",
     "r = bench_empty(d, global.s[(i * 7919) mod 1000])", "r = 0"},
    {"MapAddDelete/text/1000", kTextKeys,
     "if (i mod 2 == 0) ds_map_add(d, \"key 500.5\", i) else ds_map_delete(d, \"key 500.5\")",
     "if (i mod 2 == 0) bench_empty(d, \"key 500.5\", i) else bench_empty(d, \"key 500.5\")",
     "if (i mod 2 == 0) {} else {}"},
    {"PriorityAddDeleteMin/100",
     "global.d = ds_priority_create(); var k; for (k = 0; k < 100; k += 1) "
     "ds_priority_add(global.d, k, (k * 7919) mod 100)",
     "if (i mod 2 == 0) ds_priority_add(d, i, (i * 31) mod 100) else ds_priority_delete_min(d)",
     "if (i mod 2 == 0) bench_empty(d, i, (i * 31) mod 100) else bench_empty(d)",
     "if (i mod 2 == 0) {} else {}"},
    // Later priorities only, as a timer queue takes them: the minimum is
    // always an older pair.
    {"PriorityAddDeleteMin/older/100",
     "global.d = ds_priority_create(); var k; for (k = 0; k < 100; k += 1) "
     "ds_priority_add(global.d, k, (k * 7919) mod 100)",
     "if (i mod 2 == 0) ds_priority_add(d, i, 100 + i) else ds_priority_delete_min(d)",
     "if (i mod 2 == 0) bench_empty(d, i, 100 + i) else bench_empty(d)",
     "if (i mod 2 == 0) {} else {}"},
    {"PriorityAddDeleteMax/100",
     "global.d = ds_priority_create(); var k; for (k = 0; k < 100; k += 1) "
     "ds_priority_add(global.d, k, (k * 7919) mod 100)",
     "if (i mod 2 == 0) ds_priority_add(d, i, (i * 31) mod 100) else ds_priority_delete_max(d)",
     "if (i mod 2 == 0) bench_empty(d, i, (i * 31) mod 100) else bench_empty(d)",
     "if (i mod 2 == 0) {} else {}"},
    {"PriorityFindMin/1000",
     "global.d = ds_priority_create(); var k; for (k = 0; k < 1000; k += 1) "
     "ds_priority_add(global.d, k, (k * 7919) mod 1000)",
     "r = ds_priority_find_min(d)", "r = bench_empty(d)", "r = 0"},
    {"PriorityFindMax/1000",
     "global.d = ds_priority_create(); var k; for (k = 0; k < 1000; k += 1) "
     "ds_priority_add(global.d, k, (k * 7919) mod 1000)",
     "r = ds_priority_find_max(d)", "r = bench_empty(d)", "r = 0"},
};
constexpr int kScriptOperations = 100000;
enum class Variant { kOperation, kEmpty, kLoop };
const char* const kVariantSuffix[] = {"", "/empty", "/loop"};

std::string ScriptLoop(const char* statement) {
  return "var i, d, r; d = global.d; for (i = 0; i < " + std::to_string(kScriptOperations) +
         "; i += 1) { " + statement + " }";
}

const char* Statement(const ScriptCase& c, Variant variant) {
  switch (variant) {
    case Variant::kOperation:
      return c.statement;
    case Variant::kEmpty:
      return c.empty;
    case Variant::kLoop:
      return c.loop;
  }
  return c.statement;
}

void BM_Script(benchmark::State& state, const ScriptCase* c, Variant variant) {
  CInstance* self = bench::ScriptSelf();
  CCode setup(c->setup, false);
  CCode loop(ScriptLoop(Statement(*c, variant)), false);
  RValue result;
  if (!setup.Compile() || !loop.Compile() || !ExecuteCode(self, self, &setup, result)) {
    state.SkipWithError(CodeErrorText().c_str());
    return;
  }
  for (auto _ : state) {
    if (!ExecuteCode(self, self, &loop, result)) {
      state.SkipWithError(CodeErrorText().c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kScriptOperations);
}

std::string ScriptName(const ScriptCase& c, Variant variant) {
  return std::string("Script/") + c.name + kVariantSuffix[static_cast<int>(variant)];
}

void RegisterScriptBenchmarks() {
  for (const ScriptCase& c : kScriptCases) {
    for (const Variant variant : {Variant::kOperation, Variant::kEmpty, Variant::kLoop}) {
      benchmark::RegisterBenchmark(ScriptName(c, variant).c_str(), BM_Script, &c, variant)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

void PrintRatios(const bench::MedianReporter& reporter) {
  const double per_op = 1e9 / kScriptOperations;
  // The count of the first case that ran: a filter may have left out others.
  size_t repetitions = 0;
  for (const ScriptCase& c : kScriptCases) {
    repetitions = reporter.Count(ScriptName(c, Variant::kOperation));
    if (repetitions > 0) break;
  }
  std::printf(
      "\nFrom script, processor ns per statement (medians of %zu repetitions), net of the loop:\n"
      "  ratio = (op - loop) / (empty - loop), where empty is the statement calling an empty\n"
      "  built-in with the same arguments and loop the statement without the call\n",
      repetitions);
  std::printf("  %-28s %9s %9s %9s %8s %8s\n", "", "op", "empty", "loop", "net", "op/empty");
  for (const ScriptCase& c : kScriptCases) {
    const double op = reporter.CpuSeconds(ScriptName(c, Variant::kOperation)) * per_op;
    const double empty = reporter.CpuSeconds(ScriptName(c, Variant::kEmpty)) * per_op;
    const double loop = reporter.CpuSeconds(ScriptName(c, Variant::kLoop)) * per_op;
    if (op <= 0 || empty <= 0 || loop <= 0) continue;
    const double call = empty - loop;
    std::printf("  %-28s %9.1f %9.1f %9.1f ", c.name, op, empty, loop);
    if (call > 0) {
      std::printf("%7.2fx", (op - loop) / call);
    } else {
      std::printf("%8s", "n/a");  // the empty call was lost in the noise
    }
    std::printf(" %7.2fx\n", op / empty);
  }
  const double empty = reporter.CpuSeconds("BM_EmptyBuiltin");
  if (empty <= 0) return;
  std::printf(
      "\nMedian processor time per operation against an empty built-in called the same way "
      "(%.1f ns):\n",
      empty * 1e9);
  for (const char* name : kDirectBenchmarks) {
    const double t = reporter.CpuSeconds(name);
    if (t <= 0) continue;
    std::printf("  %-32s %8.1f ns  %6.2fx  %12.0f ops/s\n", name, t * 1e9, t / empty, 1 / t);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults that the command line may override: five interleaved repetitions.
  bench::InitializeWithDefaults(argc, argv,
                                {"--benchmark_repetitions=5", bench::kInterleave,
                                 "--benchmark_display_aggregates_only=true"});
  // The runner's start, and the empty built-in the script loops call.
  StartRunState();
  RegisterFunction("bench_empty", &EmptyBuiltin, kAnyArgumentCount);
  RegisterScriptBenchmarks();
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
