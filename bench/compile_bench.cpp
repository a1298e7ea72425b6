// Compile speed: a generated 1 MB corpus of script text (event-sized pieces,
// one code object each) through the whole compile path, beside `luac5.4 -p`
// over a Lua corpus of the same size and shape, measured in the same run.
//
// Then one code object of 10 KB, 100 KB, 1 MB and 10 MB of the same pieces
// (each with a local of its own, so the declared names grow with the text):
// time per MB from the text to the program its first run builds and back to
// nothing, minor page faults per MB (fresh memory costs much per page on
// some machines), and peak memory per MB. The peak is counted by this
// program's own malloc family, which every allocation of the process goes
// through, and the platform's count of its large blocks: the largest number
// of bytes held at once (the heap's as malloc_usable_size gives them) above
// those held before, from the copy of the text into the code object to the
// built program. It is taken once per size in a forked
// child that has compiled nothing before, so no memory kept from an earlier
// compile hides any.
#include <benchmark/benchmark.h>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "Bench_Pin_Cpu.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "functions/Variable_BuiltIn.h"
#include "runtime/Code_Program.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "start/Run_State.h"
#include "tests/support/heap_count_support.h"

namespace {

constexpr size_t kCorpusBytes = 1 << 20;

// The runner's start, and the resource names the corpus uses.
void SetUpTables() {
  StartRunState();
  SetResourceName(ResourceKind::kObject, 0, "obj_player");
  SetResourceName(ResourceKind::kObject, 1, "obj_enemy");
  SetResourceName(ResourceKind::kObject, 2, "obj_bullet");
  SetResourceName(ResourceKind::kSprite, 0, "spr_ball");
}

std::string Piece(int n) {
  std::string k = std::to_string(n % 500);
  return "// step event " + std::to_string(n) + "\r\n" +
         "var i, j, total;\r\n"
         "total = 0;\r\n"
         "for (i = 0; i < 10; i += 1) {\r\n"
         "  if (x > room_width / 2 && speed > 0) { hspeed = -hspeed; } else { vspeed += gravity * "
         "0.5; }\r\n"
         "  total += score_" +
         k + "[i] * 2 + bonus_" + k +
         " - $1F;\r\n"
         "}\r\n"
         "with (obj_enemy) { if (distance_to_point(other.x, other.y) < 64) instance_destroy(); "
         "}\r\n"
         "switch (state_" +
         k +
         ") {\r\n"
         "  case 0: state_" +
         k +
         " = 1; break;\r\n"
         "  case 1: name_" +
         k +
         " = 'player ' + string(total); break;\r\n"
         "  default: state_" +
         k +
         " = 0;\r\n"
         "}\r\n"
         "while (alpha_" +
         k + " > 0.1) alpha_" + k +
         " -= 0.05;\r\n"
         "repeat (3) { instance_create(random(640), random(480), obj_bullet); }\r\n"
         "global.hits_" +
         k + " = max(global.hits_" + k +
         ", total, 3 * 4 + 1) mod 7;\r\n"
         "draw_sprite(spr_ball, -1, x + lengthx_" +
         k + ", y - 16);\r\n";
}

std::string LuaPiece(int n) {
  std::string k = std::to_string(n % 500);
  return "-- step event " + std::to_string(n) + "\r\n" + "function step_" + std::to_string(n) +
         "(self, other)\r\n"
         "local i, j, total\r\n"
         "total = 0\r\n"
         "for i = 0, 9 do\r\n"
         "  if self.x > room_width / 2 and self.speed > 0 then self.hspeed = -self.hspeed else "
         "self.vspeed = self.vspeed + gravity * 0.5 end\r\n"
         "  total = total + score_" +
         k + "[i] * 2 + bonus_" + k +
         " - 0x1F\r\n"
         "end\r\n"
         "for _, e in ipairs(obj_enemy) do if distance_to_point(e, other.x, other.y) < 64 then "
         "instance_destroy(e) end end\r\n"
         "if state_" +
         k + " == 0 then state_" + k +
         " = 1\r\n"
         "elseif state_" +
         k + " == 1 then name_" + k +
         " = 'player ' .. tostring(total)\r\n"
         "else state_" +
         k +
         " = 0 end\r\n"
         "while alpha_" +
         k + " > 0.1 do alpha_" + k + " = alpha_" + k +
         " - 0.05 end\r\n"
         "for r = 1, 3 do instance_create(random(640), random(480), obj_bullet) end\r\n"
         "global.hits_" +
         k + " = math.max(global.hits_" + k +
         ", total, 3 * 4 + 1) % 7\r\n"
         "draw_sprite(spr_ball, -1, self.x + lengthx_" +
         k +
         ", self.y - 16)\r\n"
         "end\r\n";
}

template <typename Make>
std::vector<std::string> Corpus(Make make, size_t* bytes) {
  std::vector<std::string> pieces;
  *bytes = 0;
  for (int n = 0; *bytes < kCorpusBytes; ++n) {
    pieces.push_back(make(n));
    *bytes += pieces.back().size();
  }
  return pieces;
}

void BM_CompileScripts(benchmark::State& state) {
  size_t bytes = 0;
  std::vector<std::string> corpus = Corpus(Piece, &bytes);
  for (auto _ : state) {
    for (const std::string& text : corpus) {
      CCode code(text, false);
      if (!code.Compile()) {
        state.SkipWithError(CodeErrorText().c_str());
        return;
      }
      benchmark::DoNotOptimize(code.root.kind);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CompileScripts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sizes of one code object, in bytes of text.
constexpr int64_t kOneCodeSizes[] = {10'000, 100'000, 1'000'000, 10'000'000};

// One program of the corpus's pieces up to `bytes`, each piece also
// declaring a local named after it.
std::string OneCodeText(size_t bytes) {
  std::string text;
  for (int n = 0; text.size() < bytes; ++n) {
    const std::string local = "t_" + std::to_string(n);
    text += Piece(n);
    text += "var " + local + "; " + local + " = total;\r\n";
  }
  return text;
}

// From the text to the program the code's first run builds; false, with the
// message waiting, when it does not compile.
bool CompileToProgram(const std::string& text) {
  CCode code(text, false);
  if (!code.Compile()) return false;
  benchmark::DoNotOptimize(ProgramToRun(code));
  return true;
}

// Minor page faults of the process so far: memory the system hands over
// fresh, at a cost per page that depends much on the machine.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void BM_CompileOne(benchmark::State& state) {
  const std::string text = OneCodeText(static_cast<size_t>(state.range(0)));
  const long faults = MinorFaults();
  for (auto _ : state) {
    if (!CompileToProgram(text)) {
      state.SkipWithError(CodeErrorText().c_str());
      return;
    }
  }
  const double mb =
      static_cast<double>(state.iterations()) * static_cast<double>(text.size()) / 1e6;
  state.counters["faults_per_MB"] = static_cast<double>(MinorFaults() - faults) / mb;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CompileOne)
    ->Arg(kOneCodeSizes[0])
    ->Arg(kOneCodeSizes[1])
    ->Arg(kOneCodeSizes[2])
    ->Arg(kOneCodeSizes[3])
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Peak bytes held per MB of text while one code object of the size is
// compiled to its program, in a forked child that has compiled nothing; 0
// when the child fails.
double PeakBytesPerMb(size_t bytes) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    const std::string text = OneCodeText(bytes);
    const size_t before = heap_count::Held();
    heap_count::MarkPeak();
    double per_mb = 0;
    if (CompileToProgram(text)) {
      per_mb = static_cast<double>(heap_count::Peak() - before) /
               (static_cast<double>(text.size()) / 1e6);
    }
    const ssize_t written = write(pipe_ends[1], &per_mb, sizeof per_mb);
    _exit(written == sizeof per_mb ? 0 : 1);
  }
  close(pipe_ends[1]);
  double per_mb = 0;
  if (pid < 0 || read(pipe_ends[0], &per_mb, sizeof per_mb) != sizeof per_mb) per_mb = 0;
  close(pipe_ends[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return per_mb;
}

std::string LuaCorpusFile(size_t* bytes) {
  std::vector<std::string> corpus = Corpus(LuaPiece, bytes);
  std::string path = "/tmp/kelvo_compile_bench_" + std::to_string(getpid()) + ".lua";
  std::ofstream out(path, std::ios::binary);
  for (const std::string& piece : corpus) out << piece;
  return path;
}

extern "C" char** environ;

// Runs `luac5.4 -p path` without a shell; true when it parsed the file.
bool RunLuac(const std::string& path) {
  std::string program = "luac5.4", flag = "-p";
  char* args[] = {program.data(), flag.data(), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "luac5.4", nullptr, nullptr, args, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// luac over the corpus; with range 0 over an empty file, which gives the
// cost of starting the process, to be taken off the corpus time.
void BM_Luac(benchmark::State& state) {
  size_t bytes = 0;
  std::string path = LuaCorpusFile(&bytes);
  if (state.range(0) == 0) {
    std::ofstream(path, std::ios::binary | std::ios::trunc);
    bytes = 0;
  }
  for (auto _ : state) {
    if (!RunLuac(path)) {
      state.SkipWithError("luac5.4 -p did not run (is lua5.4 installed?)");
      break;
    }
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Luac)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::PinToCurrentCpu();
  SetUpTables();
  // Before anything is compiled here, so each child starts from nothing.
  std::vector<double> peaks, text_mb;
  for (int64_t size : kOneCodeSizes) {
    peaks.push_back(PeakBytesPerMb(static_cast<size_t>(size)));
    text_mb.push_back(static_cast<double>(OneCodeText(static_cast<size_t>(size)).size()) / 1e6);
  }
  bench::InitializeWithDefaults(argc, argv, {bench::kFiveRepetitions, bench::kInterleave});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  size_t bytes = 0;
  Corpus(Piece, &bytes);
  const double mb = static_cast<double>(bytes) / 1e6;
  // Seconds per corpus, each the median of the repetitions.
  const double ours = reporter.Seconds("BM_CompileScripts");
  const double luac = reporter.Seconds("BM_Luac/1");
  const double luac_start = reporter.Seconds("BM_Luac/0");
  // The one-code runs alone when the filter leaves out the corpus.
  const size_t repetitions =
      std::max(reporter.Count("BM_CompileScripts"),
               reporter.Count("BM_CompileOne/" + std::to_string(kOneCodeSizes[0])));
  std::printf("medians of %zu repetitions:\n", repetitions);
  if (ours > 0) std::printf("script compile: %.1f MB/s\n", mb / ours);
  if (ours > 0 && luac > 0) {
    std::printf("luac5.4 -p:     %.1f MB/s with process start, ratio %.2fx\n", mb / luac,
                luac / ours);
    const double parse = luac - luac_start;
    if (luac_start > 0 && parse > 0) {
      std::printf("luac5.4 -p:     %.1f MB/s without process start (%.1f ms), ratio %.2fx\n",
                  mb / parse, luac_start * 1e3, parse / ours);
    }
  }
  std::printf("one code object, text to program:\n");
  double fastest = 0, slowest = 0, least = 0, most = 0;
  for (size_t i = 0; i < std::size(kOneCodeSizes); ++i) {
    const int64_t size = kOneCodeSizes[i];
    const double seconds = reporter.Seconds("BM_CompileOne/" + std::to_string(size));
    if (seconds <= 0) continue;
    const double ms_per_mb = seconds * 1e3 / text_mb[i];
    const double mb_per_mb = peaks[i] / 1e6;
    const double faults =
        reporter.Counter("BM_CompileOne/" + std::to_string(size), "faults_per_MB");
    std::printf("  %8lld bytes: %7.1f ms per MB, peak %6.1f MB per MB, %6.0f page faults per MB\n",
                static_cast<long long>(size), ms_per_mb, mb_per_mb, faults);
    fastest = fastest == 0 ? ms_per_mb : std::min(fastest, ms_per_mb);
    slowest = std::max(slowest, ms_per_mb);
    least = least == 0 ? mb_per_mb : std::min(least, mb_per_mb);
    most = std::max(most, mb_per_mb);
  }
  if (fastest > 0 && least > 0) {
    std::printf("  spread across the sizes: time per MB %.2fx, peak memory per MB %.2fx\n",
                slowest / fastest, most / least);
  }
  benchmark::Shutdown();
  return 0;
}
