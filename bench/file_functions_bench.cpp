// File built-ins in a scratch folder: reading a binary file byte by byte
// through the built-in (with its read-ahead block) beside one system call per
// byte, and registry and INI reads and writes, which re-read their file only
// when another writer changed it and rewrite it atomically on every write.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "functions/Function_File.h"
#include "runtime/Game_Data.h"

namespace {

// One mebibyte, 1 << 20 = 1048576 bytes, so one iteration of either byte-read benchmark makes that
// many reads.
constexpr int kFileSize = 1 << 20;

struct Scratch {
  Scratch() {
    // mkdtemp overwrites the trailing X characters in place, so the pattern has to be a writable
    // string, which then holds the folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "h7-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    // The benchmarks open data.bin and game.ini by relative name, so this must come before the
    // files are written below.
    std::filesystem::current_path(folder);
    ::setenv("KELVO_REGISTRY_FILE", (folder + "/registry").c_str(), 1);
    std::string bytes(kFileSize, '\0');
    // Narrowing keeps the low eight bits: i = 9 gives 279, stored as 23. As 31 is odd, each run of
    // 256 bytes holds every byte value once.
    for (int i = 0; i < kFileSize; ++i) bytes[i] = static_cast<char>(i * 31);
    std::ofstream("data.bin", std::ios::binary) << bytes;
    std::ofstream ini("game.ini", std::ios::binary);
    for (int s = 0; s < 10; ++s) {
      ini << "[Section" << s << "]\r\n";
      for (int k = 0; k < 20; ++k) ini << "key" << k << "=value " << k << "\r\n";
    }
  }
  ~Scratch() {
    // Steps out of the folder first, so the process is not left in a directory that no longer
    // exists.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
  }
  std::string folder;
};

// The folder is made on the first call and shared by every benchmark until normal exit, so what
// one writes the later ones find.
Scratch& Folder() {
  static Scratch scratch;
  return scratch;
}

// The values are copied into a full-size argument array without a bounds check, so a list may hold
// at most kMaxCallArguments.
RValue Call(FunctionRoutine routine, std::initializer_list<RValue> values) {
  std::array<RValue, kMaxCallArguments> args;
  int argc = 0;
  for (const RValue& v : values) args[static_cast<size_t>(argc++)] = v;
  RValue result;
  routine(nullptr, nullptr, argc, args.data(), result);
  return result;
}

RValue R(double x) { return RValue::Real(x); }
RValue S(const char* text) { return RValue::String(RString(text)); }

void BM_BinReadByteBuiltin(benchmark::State& state) {
  Folder();
  double file = Call(F_FileBinOpen, {S("data.bin"), R(0)}).real;
  // Filled once, outside the timing, so the loop below calls the routine directly and does not pay
  // for Call's array on every byte.
  std::array<RValue, kMaxCallArguments> args;
  args[0] = R(file);
  for (auto _ : state) {
    // Without the rewind, the second iteration would start at the end of the file.
    Call(F_FileBinSeek, {R(file), R(0)});
    double sum = 0;
    for (int i = 0; i < kFileSize; ++i) {
      RValue result;
      F_FileBinReadByte(nullptr, nullptr, 1, args.data(), result);
      sum += result.real;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
  Call(F_FileBinClose, {R(file)});
}
BENCHMARK(BM_BinReadByteBuiltin)->Unit(benchmark::kMillisecond);

// The same bytes with one pread per byte: what the built-in costs without its block.
void BM_BinReadBytePreadEach(benchmark::State& state) {
  Folder();
  int fd = ::open("data.bin", O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kFileSize; ++i) {
      unsigned char byte = 0;
      // The offset is passed explicitly, so no rewind is needed; a failed open also ends here, as
      // pread then returns -1.
      if (::pread(fd, &byte, 1, i) != 1) std::abort();
      sum += byte;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
  ::close(fd);
}
BENCHMARK(BM_BinReadBytePreadEach)->Unit(benchmark::kMillisecond);

void BM_RegistryReadReal(benchmark::State& state) {
  Folder();
  GameId = 1;
  for (int i = 0; i < 50; ++i)
    Call(F_RegistryWriteReal, {RValue::String(RString("value" + std::to_string(i))), R(i)});
  for (auto _ : state) benchmark::DoNotOptimize(Call(F_RegistryReadReal, {S("value25")}).real);
}
BENCHMARK(BM_RegistryReadReal);

void BM_RegistryWriteReal(benchmark::State& state) {
  Folder();
  GameId = 1;
  double x = 0;
  // The value changes on each pass (0, 1, 2), so no write in a run repeats the one before it.
  for (auto _ : state) Call(F_RegistryWriteReal, {S("value25"), R(x++)});
}
BENCHMARK(BM_RegistryWriteReal);

void BM_IniReadString(benchmark::State& state) {
  Folder();
  Call(F_IniOpen, {S("game.ini")});
  for (auto _ : state)
    benchmark::DoNotOptimize(Call(F_IniReadString, {S("section9"), S("KEY19"), S("")}));
  Call(F_IniClose, {});
}
BENCHMARK(BM_IniReadString);

void BM_IniWriteString(benchmark::State& state) {
  Folder();
  Call(F_IniOpen, {S("game.ini")});
  // From the second pass on, the key already holds this text. BM_IniReadString reads another
  // section, so its key is left alone.
  for (auto _ : state) Call(F_IniWriteString, {S("Section5"), S("key10"), S("changed")});
  Call(F_IniClose, {});
}
BENCHMARK(BM_IniWriteString);

}  // namespace

KELVO_BENCHMARK_MAIN()
