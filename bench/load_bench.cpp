// Loading a game of about 38 MB of inflated blocks (included files and a
// large game data block, far beyond the caches) through LoadGameExecutable,
// against plain zlib inflating the same blocks into one buffer reused for
// every block (no new memory at all), the reference the ratio is taken
// against. Both are given in MB/s of inflated bytes. Plain zlib into a fresh
// buffer per block, kept for the round (as a loader keeps what it inflates),
// is shown beside.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "base/Support_File.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/Game_Executable.h"
#include "runtime/Script_Main.h"
#include "start/Run_State.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace {

namespace fs = std::filesystem;

// Text-like bytes that compress about 3:1: words from a small vocabulary,
// numbers and now and then a random byte.
std::string GameLikeBytes(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "instance_create(", "x + ", "sprite_index", "; ",      "if (",       "alarm[0] = ",
      "room_speed",       ")\n",  "draw_text(",   "global.", "with (obj_", " {\n"};
  std::mt19937 random(seed);
  std::string out;
  out.reserve(size + 32);
  while (out.size() < size) {
    out += words[random() % 12];
    out += std::to_string(random() % 100000);
    if (random() % 3 == 0) out += static_cast<char>(random() & 0xFF);
  }
  out.resize(size);
  return out;
}

struct Fixture {
  std::string path;
  std::vector<std::string> blocks;  // every compressed block of the file
  std::vector<size_t> inflated_sizes;
  size_t inflated_total = 0;
  size_t compressed_total = 0;

  Fixture() {
    constexpr int kFiles = 10;
    constexpr size_t kFileSize = 2 << 20;
    gamewriter::GameBuilder game;
    game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
    // The game data block carries large texts too, so descrambling is measured.
    for (int i = 0; i < 8; ++i) game.library_init.push_back(GameLikeBytes(2 << 20, 1000 + i));
    gamewriter::ContainerBuilder file;
    file.overwrite = true;
    file.target = 1;
    for (int i = 0; i < kFiles; ++i) {
      file.files.push_back({"data_" + std::to_string(i) + ".bin", GameLikeBytes(kFileSize, i)});
    }
    file.game_data = game.GameData();
    auto add = [this](const std::string& raw) {
      blocks.push_back(gamewriter::Compress(raw));
      inflated_sizes.push_back(raw.size());
      inflated_total += raw.size();
      compressed_total += blocks.back().size();
    };
    add(file.library_contents);
    for (const auto& f : file.files) add(f.contents);
    add(file.game_data);
    path = (fs::temp_directory_path() / ("load_bench_" + std::to_string(::getpid()) + ".game"))
               .string();
    file.WriteFile(path);
  }
  ~Fixture() { std::remove(path.c_str()); }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_LoadGameExecutable(benchmark::State& state) {
  Fixture& f = TheFixture();
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  StartRunState();
  const std::string extension_library =
      (fs::path(TempDirectory()) / gamewriter::ContainerBuilder{}.library_name).string();
  for (auto _ : state) {
    // Every run of a game extracts its files into a temporary folder of its
    // own, so each load here starts without them (and without the extension
    // library), as a first load does.
    state.PauseTiming();
    for (const std::string& file : IncludedFiles) std::remove(file.c_str());
    std::remove(extension_library.c_str());
    state.ResumeTiming();
    if (!LoadGameExecutable(f.path)) {
      const std::vector<std::string> texts = sink.Texts();
      const std::string why = texts.empty() ? "the game did not load" : texts.back();
      state.SkipWithError(why.c_str());
      break;
    }
  }
  for (const std::string& file : IncludedFiles) std::remove(file.c_str());
  ResetRunState();
  state.counters["MBps"] = benchmark::Counter(double(f.inflated_total) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["compressed_MB"] = double(f.compressed_total) / 1e6;
}

bool Inflate(const std::string& block, unsigned char* out, size_t size) {
  uLongf length = static_cast<uLongf>(size);
  return uncompress(out, &length, reinterpret_cast<const Bytef*>(block.data()),
                    static_cast<uLong>(block.size())) == Z_OK &&
         length == size;
}

void BM_PlainZlib(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    std::vector<std::unique_ptr<unsigned char[]>> outputs;
    for (size_t i = 0; i < f.blocks.size(); ++i) {
      outputs.push_back(std::make_unique_for_overwrite<unsigned char[]>(f.inflated_sizes[i]));
      if (!Inflate(f.blocks[i], outputs.back().get(), f.inflated_sizes[i])) {
        state.SkipWithError("inflation failed");
      }
    }
    benchmark::DoNotOptimize(outputs.data());
  }
  state.counters["MBps"] = benchmark::Counter(double(f.inflated_total) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainZlibReusedBuffer(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<unsigned char> out;
  for (auto _ : state) {
    for (size_t i = 0; i < f.blocks.size(); ++i) {
      out.resize(f.inflated_sizes[i]);
      if (!Inflate(f.blocks[i], out.data(), out.size())) state.SkipWithError("inflation failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["MBps"] = benchmark::Counter(double(f.inflated_total) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_LoadGameExecutable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainZlibReusedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A load takes a few hundred milliseconds: by default each run lasts three
  // seconds. A minimum time given on the command line comes later and wins.
  bench::InitializeWithDefaults(
      argc, argv, {"--benchmark_min_time=3", bench::kFiveRepetitions, bench::kInterleave});
  TheFixture();
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const Fixture& f = TheFixture();
  const double load = reporter.Counter("BM_LoadGameExecutable", "MBps");
  const double reused = reporter.Counter("BM_PlainZlibReusedBuffer", "MBps");
  const double fresh = reporter.Counter("BM_PlainZlib", "MBps");
  std::printf("compressed blocks: %.1f MB, inflated: %.1f MB\n", f.compressed_total / 1e6,
              f.inflated_total / 1e6);
  std::printf("medians of %zu repetitions:\n", reporter.Count("BM_LoadGameExecutable"));
  std::printf(
      "LoadGameExecutable: %.1f MB/s; plain zlib into one reused buffer: %.1f MB/s, ratio %.2f\n",
      load, reused, reused > 0 ? load / reused : 0.0);
  std::printf("plain zlib into a fresh buffer per block: %.1f MB/s, ratio %.2f\n", fresh,
              fresh > 0 ? load / fresh : 0.0);
  benchmark::Shutdown();
  return 0;
}
