// Loopback TCP throughput of length-prefixed messages: kelvo_core's exports
// (loaded with dlopen, as a game reaches them) against a plain POSIX loop
// that frames and reads the same bytes. Prints the ratio of the two.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "tests/kelvo_core/net_peer_support.h"
#include "tests/support/build_paths_support.h"

namespace {

using D0 = double (*)();
using D1 = double (*)(double);
using D2 = double (*)(double, double);
using D3 = double (*)(double, double, double);
using DSD = double (*)(const char*, double);
using DSDD = double (*)(const char*, double, double);
using DDSDD = double (*)(double, const char*, double, double);

using net_test::FreePort;
using net_test::Loopback;

// Opens the library when constructed and closes it when destroyed, so pointers handed out by Fn
// are usable only while this object lives. RTLD_NOW resolves the library's undefined functions at
// load, which keeps lazy binding out of the timed loop.
struct Library {
  void* handle = dlopen(kelvo_test::BuiltFile("kelvo_core.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  template <typename F>
  F Fn(const char* name) {
    // Fn<D0>("buff_create") looks up kelvo_core_online_buff_create. Nothing checks the cast, so F
    // has to match the export's real signature.
    return reinterpret_cast<F>(dlsym(handle, (std::string("kelvo_core_online_") + name).c_str()));
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
};

void BM_Exports(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Library lib;
  if (!lib.handle) {
    state.SkipWithError("kelvo_core.so did not load");
    return;
  }
  auto create = lib.Fn<D0>("buff_create");
  auto wbyte = lib.Fn<D2>("buff_wbyte");
  auto send = lib.Fn<DDSDD>("sock_send");
  auto receive = lib.Fn<D3>("sock_receive");
  const int port = FreePort();
  const double server = lib.Fn<D3>("sock_listen")(port, 5, 0);
  const double client = lib.Fn<DSDD>("sock_connect")("127.0.0.1", port, 0);
  const double conn = lib.Fn<D2>("sock_accept")(server, 0);
  // A negative result from any of the three calls counts as failure.
  if (server < 0 || client < 0 || conn < 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  lib.Fn<D2>("sock_nsync")(client, 1);
  const double out = create();
  const double in = create();
  for (int i = 0; i < size; ++i) wbyte(i, out);
  for (auto _ : state) {
    // The send result includes the two length bytes, the receive result does not: 66 and 64 for a
    // 64-byte message. The buffer is filled once and sent again in each iteration.
    if (send(client, "", 0, out) != size + 2 || receive(conn, 0, in) != size) {
      state.SkipWithError("transfer failed");
      break;
    }
  }
  // Counts payload only, as the plain loop does, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  // Has to run before lib goes out of scope, because its destructor unloads the code being called.
  lib.Fn<D0>("sys_free")();
}

void BM_PlainSockets(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 5);
  socklen_t len = sizeof a;
  // Writes the address actually bound, port included, back into a, which connect then uses.
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // The kernel completes the handshake from the listen backlog, so a single thread can connect
  // first and accept afterwards.
  if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const int conn = accept(listener, nullptr, nullptr);
  const int one = 1;
  // Turns off Nagle's algorithm, which could hold back small segments until earlier data is
  // acknowledged.
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<unsigned char> frame(size + 2), in(size);
  // The length goes low byte first: 1024 becomes 0, 4. Two bytes hold at most 65535, the largest
  // size registered below.
  frame[0] = static_cast<unsigned char>(size);
  frame[1] = static_cast<unsigned char>(size >> 8);
  for (int i = 0; i < size; ++i) frame[i + 2] = static_cast<unsigned char>(i);
  for (auto _ : state) {
    unsigned char prefix[2];
    // One thread plays both ends, so the whole frame must be accepted by send before reading
    // begins. MSG_WAITALL keeps recv from returning early with part of a message, and MSG_NOSIGNAL
    // turns a broken connection into an error return instead of a SIGPIPE.
    if (send(client, frame.data(), frame.size(), MSG_NOSIGNAL) != size + 2 ||
        recv(conn, prefix, 2, MSG_WAITALL) != 2 ||
        recv(conn, in.data(), size, MSG_WAITALL) != size) {
      state.SkipWithError("transfer failed");
      break;
    }
    benchmark::DoNotOptimize(in.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  close(conn);
  close(client);
  close(listener);
}

BENCHMARK(BM_Exports)->Arg(64)->Arg(1024)->Arg(8192)->Arg(65535)->UseRealTime();
BENCHMARK(BM_PlainSockets)->Arg(64)->Arg(1024)->Arg(8192)->Arg(65535)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Shared machines are noisy: by default both loops run interleaved several
  // times and the ratio compares medians. Options given on the command line
  // come later and win.
  bench::InitializeWithDefaults(
      argc, argv,
      {"--benchmark_repetitions=7", bench::kInterleave, "--benchmark_report_aggregates_only=true"});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These sizes repeat the Arg values registered above and form part of the benchmark names looked
  // up.
  for (const char* size : {"64", "1024", "8192", "65535"}) {
    const double exports = reporter.Counter(std::string("BM_Exports/") + size, "bytes_per_second");
    const double plain =
        reporter.Counter(std::string("BM_PlainSockets/") + size, "bytes_per_second");
    // Skips a size lacking a positive rate on either side, which also avoids dividing by zero.
    if (exports <= 0 || plain <= 0) continue;
    std::printf("exports / plain sockets, %s-byte messages (medians): %.2fx\n", size,
                exports / plain);
  }
  benchmark::Shutdown();
  return 0;
}
