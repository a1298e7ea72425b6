// Multiplayer messages between two processes on 127.0.0.1: round trips and
// messages per second through the sessions (this process hosts, a forked
// one joins and answers), against a plain TCP ping-pong of the same bytes
// (the encoded message behind a 4-byte length) between two processes.
// Prints the ratios of the medians.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bench_Median.h"
#include "Bench_Options.h"
#include "tests/kelvo_core/net_peer_support.h"
#include "media/DPlay_Low.h"
#include "media/DPlay_Main.h"
#include "runtime/Game_Data.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Messages per batch of the throughput runs: the answering side confirms
// each batch with one message.
constexpr int kBatch = 1000;
constexpr int32_t kEcho = 1, kCount = 2, kQuit = 3;

// The value of a message of `size` string bytes; 0 is a real.
RValue Payload(int64_t size) {
  return size == 0 ? RValue::Real(1.25) : RValue::String(std::string(size_t(size), 'm'));
}

using net_test::FreePort;
using net_test::Loopback;

bool Before(SteadyClock::time_point deadline) { return SteadyClock::now() < deadline; }

// This program run again as the other side, with `args` after its name
// (a new program image, so the two share no pages that writes would have to
// copy); killed if still there at the end.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    args.insert(args.begin(), "mplay_bench");
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    int status;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (!Before(deadline)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(1000);
    }
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

constexpr char kSessionPeerOption[] = "--session-peer";
constexpr char kPlainPeerOption[] = "--plain-peer";

// --- Through the sessions -----------------------------------------------------

// The joined side: answers every echo request with the same message, and
// confirms every kBatch counted messages, until told to quit.
int SessionPeerProcess(uint16_t port) {
  const std::string address = "127.0.0.1:" + std::to_string(port);
  SetSessionSearchTime(200);
  if (!InitTcpipConnection(address)) return 1;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (FindSessions() == 0)
    if (!Before(deadline)) return 2;
  if (!JoinSession(0, "peer")) return 3;
  int64_t counted = 0;
  while (SessionState() != kSessionNone) {
    if (!ReceivePlayerMessage(0)) {
      WaitForArrivals(100);
      continue;
    }
    const int32_t id = ReceivedMessageId();
    if (id == kQuit) break;
    if (id == kEcho) {
      SendPlayerMessageGuaranteed(ReceivedMessagePlayer(), kEcho, ReceivedMessageValue());
    } else if (id == kCount && ++counted % kBatch == 0) {
      SendPlayerMessageGuaranteed(ReceivedMessagePlayer(), kCount, RValue::Real(double(counted)));
    }
  }
  EndConnection();
  return 0;
}

// Hosts a session on a free port and waits for the forked peer; its id, or
// 0 when it did not come.
int32_t HostAndWaitForPeer(uint16_t port) {
  if (!InitTcpipConnection("127.0.0.1:" + std::to_string(port))) return 0;
  if (!CreateSession("bench", 0, "host")) return 0;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (FindPlayers() < 2)
    if (!Before(deadline)) return 0;
  return FoundPlayerId(1);
}

// Waits for the next message of that id; false after a few seconds.
bool Await(int32_t id) {
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (!(ReceivePlayerMessage(0) && ReceivedMessageId() == id)) {
    if (!Before(deadline)) return false;
    WaitForArrivals(100);
  }
  return true;
}

// Hosts a session that the other process joins, then runs `exchange` once
// before timing (so buffers have grown and the peer is running) and once
// per iteration.
template <typename Exchange>
void InSession(benchmark::State& state, const char* failure, Exchange exchange) {
  const uint16_t port = uint16_t(FreePort());
  Child child({kSessionPeerOption, std::to_string(port)});
  const int32_t peer = child.Started() ? HostAndWaitForPeer(port) : 0;
  if (peer == 0) {
    state.SkipWithError("the peer did not join");
    EndConnection();
    return;
  }
  const RValue value = Payload(state.range(0));
  if (!exchange(peer, value)) state.SkipWithError(failure);
  for (auto _ : state) {
    if (!exchange(peer, value)) {
      state.SkipWithError(failure);
      break;
    }
  }
  SendPlayerMessageGuaranteed(peer, kQuit, RValue::Real(0));
  EndConnection();
}

void BM_SessionRoundTrip(benchmark::State& state) {
  InSession(state, "no answer", [](int32_t peer, const RValue& value) {
    return SendPlayerMessageGuaranteed(peer, kEcho, value) && Await(kEcho);
  });
}

void BM_SessionThroughput(benchmark::State& state) {
  InSession(state, "the batch was not confirmed", [](int32_t peer, const RValue& value) {
    for (int i = 0; i < kBatch; ++i) {
      // A full connection refuses: give the network thread time to send
      // while the peer reads, then try again.
      while (!SendPlayerMessageGuaranteed(peer, kCount, value))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return Await(kCount);
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

// --- Plain TCP ----------------------------------------------------------------

bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool ReceiveAll(int fd, uint8_t* data, size_t n) {
  return n == 0 || recv(fd, data, n, MSG_WAITALL) == ssize_t(n);
}

// One length-prefixed frame into `body`.
bool ReceiveFrame(int fd, std::vector<uint8_t>& body) {
  uint8_t head[4];
  if (!ReceiveAll(fd, head, 4)) return false;
  body.resize(size_t(head[0]) | size_t(head[1]) << 8 | size_t(head[2]) << 16 |
              size_t(head[3]) << 24);
  return ReceiveAll(fd, body.data(), body.size());
}

std::vector<uint8_t> Framed(const std::vector<uint8_t>& body) {
  const uint32_t n = uint32_t(body.size());
  std::vector<uint8_t> out(4 + body.size());
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(n >> (8 * i));
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}

// The other process: echoes frames (`echo`) or confirms every kBatch.
int PlainPeerProcess(int listener, bool echo) {
  const int fd = accept(listener, nullptr, nullptr);
  close(listener);
  if (fd < 0) return 1;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<uint8_t> body;
  const std::vector<uint8_t> confirm = Framed({1});
  for (int64_t counted = 1; ReceiveFrame(fd, body); ++counted) {
    if (echo ? !SendAll(fd, Framed(body)) : (counted % kBatch == 0 && !SendAll(fd, confirm))) break;
  }
  close(fd);
  return 0;
}

// A connection to a forked plain peer; -1 when there is none.
int ConnectPlainPeer(bool echo, std::unique_ptr<Child>& child) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  child = std::make_unique<Child>(
      std::vector<std::string>{kPlainPeerOption, std::to_string(listener), echo ? "1" : "0"});
  close(listener);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Connects to the other process (echoing, or confirming batches), then runs
// `exchange` with the message's frame once before timing (the other process
// starts meanwhile) and once per iteration.
template <typename Exchange>
void OverTcp(benchmark::State& state, bool echo, int32_t id, Exchange exchange) {
  std::unique_ptr<Child> child;
  const int fd = ConnectPlainPeer(echo, child);
  if (fd < 0) {
    state.SkipWithError("no connection");
    return;
  }
  const std::vector<uint8_t> frame =
      Framed(EncodeMessage(kUserMessageFlag, id, Payload(state.range(0))));
  std::vector<uint8_t> back;
  if (!exchange(fd, frame, back)) state.SkipWithError("no answer");
  for (auto _ : state) {
    if (!exchange(fd, frame, back)) {
      state.SkipWithError("no answer");
      break;
    }
  }
  close(fd);
}

void BM_TcpRoundTrip(benchmark::State& state) {
  OverTcp(state, true, kEcho,
          [](int fd, const std::vector<uint8_t>& frame, std::vector<uint8_t>& back) {
            return SendAll(fd, frame) && ReceiveFrame(fd, back);
          });
}

void BM_TcpThroughput(benchmark::State& state) {
  OverTcp(state, false, kCount,
          [](int fd, const std::vector<uint8_t>& frame, std::vector<uint8_t>& back) {
            for (int i = 0; i < kBatch; ++i)
              if (!SendAll(fd, frame)) return false;
            return ReceiveFrame(fd, back);
          });
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

// String bytes of the message's value; 0 is a real (a 14-byte message).
#define PAYLOADS ->Arg(0)->Arg(100)->Arg(1000)->Arg(32000)->UseRealTime()
BENCHMARK(BM_SessionRoundTrip) PAYLOADS;
BENCHMARK(BM_TcpRoundTrip) PAYLOADS;
BENCHMARK(BM_SessionThroughput) PAYLOADS;
BENCHMARK(BM_TcpThroughput) PAYLOADS;

}  // namespace

int main(int argc, char** argv) {
  // Both sides must carry the same game identifier; any will do.
  for (size_t i = 0; i < GameIdentifier.size(); ++i) GameIdentifier[i] = uint8_t(i * 31 + 7);
  if (argc == 3 && std::string(argv[1]) == kSessionPeerOption)
    return SessionPeerProcess(uint16_t(std::atoi(argv[2])));
  if (argc == 4 && std::string(argv[1]) == kPlainPeerOption)
    return PlainPeerProcess(std::atoi(argv[2]), std::string(argv[3]) == "1");
  bench::InitializeWithDefaults(
      argc, argv,
      {"--benchmark_repetitions=5", bench::kInterleave, "--benchmark_report_aggregates_only=true"});
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"0", "100", "1000", "32000"}) {
    const std::string arg = std::string("/") + size;
    const double session = reporter.Seconds("BM_SessionRoundTrip" + arg);
    const double plain = reporter.Seconds("BM_TcpRoundTrip" + arg);
    if (session > 0 && plain > 0)
      std::printf("round trip, %s string bytes: session / plain TCP (medians): %.2fx\n", size,
                  session / plain);
    const double sent = reporter.Counter("BM_SessionThroughput" + arg, "items_per_second");
    const double plain_sent = reporter.Counter("BM_TcpThroughput" + arg, "items_per_second");
    if (sent > 0 && plain_sent > 0)
      std::printf("messages per second, %s string bytes: session / plain TCP (medians): %.2fx\n",
                  size, sent / plain_sent);
  }
  benchmark::Shutdown();
  return 0;
}
