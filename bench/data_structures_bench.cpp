// Data-structure built-ins called through the function table, one million
// operations each, beside the cost of calling an empty built-in the same way;
// then the same operations from script, each statement of a loop beside the
// same statement calling the empty built-in. Both ratios are printed at the
// end.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "functions/Function_Data_Structures.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_State.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Variable_BuiltIn.h"

namespace {

constexpr int64_t kOperations = 1000000;

void EmptyBuiltin(CInstance*, CInstance*, int, const RValue*, RValue&) {}

// The runner's start, and an empty built-in to compare a call against.
struct Table {
  Table() {
    StartRunState();
    RegisterFunction("bench_empty", &EmptyBuiltin, kAnyArgumentCount);
  }
};

// A call as the interpreter makes it: look the row up by id, fill the
// argument array, preset the result, call the routine.
class Caller {
 public:
  explicit Caller(const char* name) {
    static Table table;
    FindFunction(name, id_);
  }
  template <typename... Args>
  const RValue& operator()(const Args&... values) {
    const RFunction* row = GetFunction(id_);
    int argc = 0;
    ((args_[static_cast<size_t>(argc++)] = values), ...);
    result_ = RValue();
    row->routine(nullptr, nullptr, argc, args_.data(), result_);
    return result_;
  }

 private:
  int32_t id_ = -1;
  std::array<RValue, kMaxCallArguments> args_;
  RValue result_;
};

RValue Real(double x) { return RValue::Real(x); }

void BM_EmptyBuiltin(benchmark::State& state) {
  Caller empty("bench_empty");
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

BENCHMARK(BM_EmptyBuiltin)->Iterations(kOperations);
BENCHMARK(BM_ListAdd)->Iterations(kOperations);
BENCHMARK(BM_ListAddGrowing)->Iterations(kOperations);
BENCHMARK(BM_ListFindValue)->Iterations(kOperations);
BENCHMARK(BM_ListReplace)->Iterations(kOperations);
BENCHMARK(BM_MapFindValue)->Arg(100)->Arg(1000)->Arg(100000)->Iterations(kOperations);
BENCHMARK(BM_MapAddDelete)->Arg(100)->Arg(1000)->Iterations(kOperations);
BENCHMARK(BM_PriorityAddDeleteMin)->Arg(10)->Arg(100)->Arg(1000)->Iterations(kOperations);
BENCHMARK(BM_PriorityFindMin)->Arg(1000)->Iterations(kOperations);

// The same operations from script: a loop of 100,000 statements, each
// calling the operation, beside the same loop calling the empty built-in
// with the same arguments. Both carry the loop and the argument evaluation,
// as a game's code does.
struct ScriptCase {
  const char* name;
  const char* setup;      // run once, leaves its structure in global.d
  const char* statement;  // the measured statement, on d and the counter i
  const char* empty;      // the same statement with the empty built-in
};

const ScriptCase kScriptCases[] = {
    {"ListAdd", "global.d = ds_list_create()",
     "ds_list_add(d, i); if (i mod 1000 == 999) ds_list_clear(d)",
     "bench_empty(d, i); if (i mod 1000 == 999) ds_list_clear(d)"},
    {"ListFindValue", "global.d = ds_list_create(); repeat (1000) ds_list_add(global.d, 1)",
     "r = ds_list_find_value(d, i mod 1000)", "r = bench_empty(d, i mod 1000)"},
    {"MapFindValue/1000",
     "global.d = ds_map_create(); var k; for (k = 0; k < 1000; k += 1) ds_map_add(global.d, k, k)",
     "r = ds_map_find_value(d, (i * 7919) mod 1000)", "r = bench_empty(d, (i * 7919) mod 1000)"},
    {"PriorityAddDeleteMin/100",
     "global.d = ds_priority_create(); var k; for (k = 0; k < 100; k += 1) "
     "ds_priority_add(global.d, k, (k * 7919) mod 100)",
     "if (i mod 2 == 0) ds_priority_add(d, i, (i * 31) mod 100) else ds_priority_delete_min(d)",
     "if (i mod 2 == 0) bench_empty(d, i, (i * 31) mod 100) else bench_empty(d)"},
    {"PriorityFindMin/1000",
     "global.d = ds_priority_create(); var k; for (k = 0; k < 1000; k += 1) "
     "ds_priority_add(global.d, k, (k * 7919) mod 1000)",
     "r = ds_priority_find_min(d)", "r = bench_empty(d)"},
};
constexpr int kScriptOperations = 100000;

CRoom script_room;

CInstance* ScriptSelf() {
  static CInstance* self = [] {
    static Table table;
    CurrentRoom = &script_room;
    return script_room.AddInstanceWithId(100001, 0, 0, 0);
  }();
  return self;
}

std::string ScriptLoop(const char* statement) {
  return "var i, d, r; d = global.d; for (i = 0; i < " + std::to_string(kScriptOperations) +
         "; i += 1) { " + statement + " }";
}

void BM_Script(benchmark::State& state, const ScriptCase* c, bool empty) {
  CInstance* self = ScriptSelf();
  CCode setup(c->setup, false);
  CCode loop(ScriptLoop(empty ? c->empty : c->statement), false);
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

void RegisterScriptBenchmarks() {
  for (const ScriptCase& c : kScriptCases) {
    for (const bool empty : {false, true}) {
      const std::string name = std::string("Script/") + c.name + (empty ? "/empty" : "");
      benchmark::RegisterBenchmark(name.c_str(), BM_Script, &c, empty)
          ->Iterations(10)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

// Prints the usual table, then each benchmark's median time per operation as
// a multiple of the empty built-in's median, measured in the same run. The
// repetitions are interleaved, so load on a shared machine hits all alike.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_.emplace_back(run.run_name.str(), run.GetAdjustedRealTime());
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double empty = 0;
    for (const auto& [name, t] : times_) {
      if (name.rfind("BM_EmptyBuiltin", 0) == 0) empty = t;
    }
    std::printf(
        "\nFrom script, per statement, against the same statement calling an empty built-in:\n");
    for (const auto& [name, t] : times_) {
      if (name.rfind("Script/", 0) != 0 || name.find("/empty") != std::string::npos) continue;
      const std::string base = name.substr(0, name.find("/iterations"));
      for (const auto& [other, u] : times_) {
        if (other.rfind(base + "/empty", 0) != 0 || u <= 0) continue;
        std::printf("  %-32s %8.1f ns vs %8.1f ns  %6.2fx\n", base.c_str(),
                    t * 1e3 / kScriptOperations, u * 1e3 / kScriptOperations, t / u);
      }
    }
    if (empty <= 0) return;
    std::printf(
        "\nMedian cost per operation against an empty built-in called through the table:\n");
    for (const auto& [name, t] : times_) {
      if (name.rfind("Script/", 0) == 0) continue;
      std::printf("  %-48s %8.1f ns  %6.2fx  %12.0f ops/s\n", name.c_str(), t, t / empty, 1e9 / t);
    }
  }

 private:
  std::vector<std::pair<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults that the command line may override: five interleaved repetitions.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, interleave, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RegisterScriptBenchmarks();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
