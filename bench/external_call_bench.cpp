// An external function of four reals called from script, against an empty
// built-in called with the same arguments (the external call's id and its
// four reals): a loop of each, and the loop without the call, so the ratio
// is net of the loop: (external - loop) / (empty - loop). The external call
// is measured both ways it can go (direct, and through libffi), and the
// same calls are also made straight through the function table. Medians of the interleaved
// repetitions, in processor time, are printed at the end.
#include <benchmark/benchmark.h>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "Bench_Script.h"

#include <array>
#include <cstdio>
#include <string>

#include "functions/Support_DLL.h"
#include "runtime/Code_Exec.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "start/Run_State.h"
#include "tests/support/build_paths_support.h"

namespace {

constexpr int kScriptOperations = 100000;

void EmptyBuiltin(CInstance*, CInstance*, int, const RValue*, RValue&) {}

int32_t g_function = -1;

struct ScriptCase {
  const char* name;
  const char* statement;
  bool libffi;  // the call through libffi's interface instead of the direct one
};
const ScriptCase kCases[] = {
    {"Script/external_call", "r = external_call(f, i, 1, 2, 3)", false},
    {"Script/external_call_libffi", "r = external_call(f, i, 1, 2, 3)", true},
    {"Script/empty", "r = bench_empty(f, i, 1, 2, 3)", false},
    {"Script/loop", "r = 0", false},
};

void BM_Script(benchmark::State& state, const ScriptCase* c) {
  CInstance* self = bench::ScriptSelf();
  CCode loop("var i, f, r; f = " + std::to_string(g_function) + "; for (i = 0; i < " +
                 std::to_string(kScriptOperations) + "; i += 1) { " + c->statement + " }",
             false);
  UseLibffiCalls(c->libffi);
  RValue result;
  if (!loop.Compile()) {
    state.SkipWithError(CodeErrorText().c_str());
    return;
  }
  for (auto _ : state) {
    if (!ExecuteCode(self, self, &loop, result)) {
      state.SkipWithError(CodeErrorText().c_str());
      return;
    }
  }
  UseLibffiCalls(false);
  state.SetItemsProcessed(state.iterations() * kScriptOperations);
}

// The same calls as the interpreter makes them once it has the row.
void BM_Direct(benchmark::State& state, const char* name) {
  int32_t id = -1;
  if (!FindFunction(name, id)) {
    state.SkipWithError("no such function");
    return;
  }
  const FunctionRoutine routine = GetFunction(id)->routine;
  std::array<RValue, kMaxCallArguments> args;
  args[0] = RValue::Real(g_function);
  for (int i = 1; i < 5; ++i) args[size_t(i)] = RValue::Real(i);
  RValue result;
  for (auto _ : state) {
    result = RValue();
    routine(nullptr, nullptr, 5, args.data(), result);
    benchmark::DoNotOptimize(result.real);
  }
  state.SetItemsProcessed(state.iterations());
}

void PrintRatios(const bench::MedianReporter& reporter) {
  const double per_op = 1e9 / kScriptOperations;
  const double external = reporter.CpuSeconds(kCases[0].name) * per_op;
  const double libffi = reporter.CpuSeconds(kCases[1].name) * per_op;
  const double empty = reporter.CpuSeconds(kCases[2].name) * per_op;
  const double loop = reporter.CpuSeconds(kCases[3].name) * per_op;
  std::printf(
      "\nFrom script, processor ns per statement (medians of %zu repetitions):\n"
      "  external %.1f (through libffi %.1f), empty built-in %.1f, loop %.1f\n",
      reporter.Count(kCases[0].name), external, libffi, empty, loop);
  if (empty - loop > 0)
    std::printf(
        "  external call net of the loop against the empty call: %.2fx (through libffi %.2fx)\n",
        (external - loop) / (empty - loop), (libffi - loop) / (empty - loop));
  const double direct_external = reporter.CpuSeconds("Direct/external_call");
  const double direct_empty = reporter.CpuSeconds("Direct/empty");
  if (direct_empty > 0)
    std::printf("Through the function table: external %.1f ns, empty %.1f ns, %.2fx\n",
                direct_external * 1e9, direct_empty * 1e9, direct_external / direct_empty);
}

}  // namespace

int main(int argc, char** argv) {
  bench::InitializeWithDefaults(argc, argv,
                                {"--benchmark_repetitions=5", bench::kInterleave,
                                 "--benchmark_display_aggregates_only=true"});
  StartRunState();
  RegisterFunction("bench_empty", &EmptyBuiltin, kAnyArgumentCount);
  const int32_t types[4] = {kExternalReal, kExternalReal, kExternalReal, kExternalReal};
  const std::string library = kelvo_test::BuiltFile("external_bench_library.so");
  g_function = ExternalDefine(library, "add4", kExternalCdecl, 4, types, kExternalReal);
  if (g_function < 0) {
    std::fprintf(stderr, "cannot define add4 from %s\n", library.c_str());
    return 1;
  }
  for (const ScriptCase& c : kCases)
    benchmark::RegisterBenchmark(c.name, BM_Script, &c)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Direct/external_call", BM_Direct, "external_call");
  benchmark::RegisterBenchmark("Direct/empty", BM_Direct, "bench_empty");
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  ResetRunState();
  return 0;
}
