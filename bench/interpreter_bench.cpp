// Interpreter speed: loop-, call-, recursion-, array- and string-heavy
// programs run by the interpreter and, in the same run, the equivalent
// programs run by the lua5.4 binary as a subprocess that times only its work
// with os.clock. The ratios (ours / Lua, medians of the repetitions) are
// printed at the end.
#include <benchmark/benchmark.h>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "Bench_Pin_Cpu.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "functions/Variable_BuiltIn.h"
#include "runtime/Code_Exec.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Script_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "start/Run_State.h"

namespace {

struct Workload {
  const char* name;
  const char* ours;
  const char* lua;
};

// Each pair does the same work, each side timing only its own: locals,
// arithmetic and comparisons; script calls with two and with three
// arguments; a recursive script; an instance array of 30,000 cells read and
// written with one index and with two (100 rows of 300); short string joins
// and comparisons. Lua's instance is a table of its own, its arrays tables
// in it, as the instance's variables are the instance's.
const Workload kWorkloads[] = {
    {"loops",
     "var i, s; s = 0; i = 0;"
     "while (i < 17000000) { s += i * 2 mod 7; if (s > 1000) s -= 1000; i += 1 }"
     "total = s",
     "local i, s = 0, 0 "
     "while i < 17000000 do s = s + (i * 2) % 7; if s > 1000 then s = s - 1000 end; i = i + 1 end "
     "total = s"},
    {"calls",
     "var i, s; s = 0; for (i = 0; i < 11000000; i += 1) { s = bench_add(s, i) } total = s",
     "local function bench_add(a, b) return a + b end "
     "local s = 0; local i = 0 "
     "while i < 11000000 do s = bench_add(s, i); i = i + 1 end total = s"},
    {"calls3",
     "var i, s; s = 0; for (i = 0; i < 10000000; i += 1) { s = bench_add3(s, i, 1) } total = s",
     "local function bench_add3(a, b, c) return a + b - c end "
     "local s = 0; local i = 0 "
     "while i < 10000000 do s = bench_add3(s, i, 1); i = i + 1 end total = s"},
    {"recursion", "total = bench_fib(34)",
     "local function bench_fib(n) if n < 2 then return n end "
     "return bench_fib(n - 1) + bench_fib(n - 2) end "
     "total = bench_fib(34)"},
    {"arrays",
     "var i, p, s; s = 0; for (i = 0; i < 30000; i += 1) a[i] = i;"
     "for (p = 0; p < 330; p += 1) for (i = 0; i < 30000; i += 1) { a[i] = a[i] + p; s += a[i] }"
     "total = s",
     "local self = {} local s = 0 local i = 0 self.a = {} "
     "while i < 30000 do self.a[i] = i; i = i + 1 end "
     "local p = 0 while p < 330 do i = 0 "
     "while i < 30000 do self.a[i] = self.a[i] + p; s = s + self.a[i]; i = i + 1 end "
     "p = p + 1 end total = s"},
    {"arrays2",
     "var i, j, p, s; s = 0;"
     "for (i = 0; i < 100; i += 1) for (j = 0; j < 300; j += 1) b[i, j] = i + j;"
     "for (p = 0; p < 300; p += 1) { for (i = 0; i < 100; i += 1) for (j = 0; j < 300; j += 1) "
     "{ b[i, j] = b[i, j] + p; s += b[i, j] } }"
     "total = s",
     "local self = {} local s = 0 local i = 0 local j self.b = {} "
     "while i < 100 do self.b[i] = {} j = 0 "
     "while j < 300 do self.b[i][j] = i + j; j = j + 1 end i = i + 1 end "
     "local p = 0 while p < 300 do i = 0 while i < 100 do j = 0 "
     "while j < 300 do self.b[i][j] = self.b[i][j] + p; s = s + self.b[i][j]; j = j + 1 end "
     "i = i + 1 end p = p + 1 end total = s"},
    {"strings",
     "var i, n, a, b, c, t; a = 'player'; b = ' one'; c = 'player one'; n = 0;"
     "for (i = 0; i < 5500000; i += 1) { t = a + b; if (t == c) n += 1; t = t + '!'; "
     "if (t < a) n -= 1 } total = n",
     "local a, b, c, n = 'player', ' one', 'player one', 0 "
     "local i = 0 "
     "while i < 5500000 do local t = a .. b; if t == c then n = n + 1 end; t = t .. '!'; "
     "if t < a then n = n - 1 end; i = i + 1 end total = n"},
};

CRoom room;
CInstance* self = nullptr;

void SetUp() {
  StartRunState();
  CurrentRoom = &room;
  self = room.AddInstanceWithId(100001, 0, 0, 0);
  AddScript("bench_add", "return argument0 + argument1");
  AddScript("bench_add3", "return argument0 + argument1 - argument2");
  AddScript("bench_fib",
            "if (argument0 < 2) return argument0; "
            "return bench_fib(argument0 - 1) + bench_fib(argument0 - 2)");
  if (!CompileScripts()) std::abort();
}

void BM_Ours(benchmark::State& state, const Workload* w) {
  CCode code(w->ours, false);
  if (!code.Compile()) {
    state.SkipWithError(CodeErrorText().c_str());
    return;
  }
  for (auto _ : state) {
    // Every repetition starts without the instance's variables, as Lua's
    // starts without its tables (outside the time measured).
    self->variables.Clear();
    RValue result;
    // Processor time, as Lua's os.clock measures it, so a busy machine
    // weighs on both sides alike.
    const std::clock_t start = std::clock();
    const bool ok = ExecuteCode(self, self, &code, result);
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    if (!ok) {
      state.SkipWithError(CodeErrorText().c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
}

// Runs the Lua program once and gives the seconds it measured, or a negative
// value when lua5.4 is not there. The file is this process's own, so runs
// of other checkouts side by side cannot swap programs.
double RunLua(const Workload* w) {
  const std::string path = "/tmp/kelvo_interpreter_bench_" + std::to_string(getpid()) + "_" +
                           std::string(w->name) + ".lua";
  {
    std::ofstream out(path);
    out << "local t0 = os.clock()\n"
        << w->lua << "\nprint(string.format('%.9f', os.clock() - t0))\n";
  }
  const std::string command = "lua5.4 " + path + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  char line[64] = {};
  const bool got = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  std::remove(path.c_str());
  if (!got || status != 0) return -1;
  return std::strtod(line, nullptr);
}

void BM_Lua(benchmark::State& state, const Workload* w) {
  for (auto _ : state) {
    const double seconds = RunLua(w);
    if (seconds < 0) {
      state.SkipWithError("lua5.4 is not available");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::PinToCurrentCpu();
  SetUp();
  for (const Workload& w : kWorkloads) {
    benchmark::RegisterBenchmark((std::string("Interpreter/") + w.name).c_str(), BM_Ours, &w)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark((std::string("Lua54/") + w.name).c_str(), BM_Lua, &w)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  // Defaults that the command line may override: five interleaved repetitions
  // of one run each.
  bench::InitializeWithDefaults(argc, argv, {"--benchmark_repetitions=5", bench::kInterleave});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf(
      "\nMedians of the repetitions, interpreter / Lua 5.4 (targets: loops and strings 1x; "
      "calls, recursion and arrays 1.5x):\n");
  for (const Workload& w : kWorkloads) {
    const std::string name = std::string("Interpreter/") + w.name;
    const double ours = reporter.Seconds(name);
    const double lua = reporter.Seconds(std::string("Lua54/") + w.name);
    if (ours <= 0 || lua <= 0) continue;
    std::printf("  %-10s %8.2f ms vs %8.2f ms  ratio %.2f  (%zu repetitions)\n", w.name, ours * 1e3,
                lua * 1e3, ours / lua, reporter.Count(name));
  }
  return 0;
}
