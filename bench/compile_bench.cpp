// Compile speed: a generated 1 MB corpus of script text (event-sized pieces,
// one code object each) through the whole compile path, beside `luac5.4 -p`
// over a Lua corpus of the same size and shape, measured in the same run.
#include <benchmark/benchmark.h>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "Bench_Pin_Cpu.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "functions/Variable_BuiltIn.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "start/Run_State.h"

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
  std::printf("medians of %zu repetitions:\n", reporter.Count("BM_CompileScripts"));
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
  benchmark::Shutdown();
  return 0;
}
