// Loopback peers for the network tests: plain POSIX sockets on 127.0.0.1,
// ports from binding port 0, and every wait bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace net_test {

inline constexpr int kWaitMs = 5000;

// A host name that fails to resolve without any query leaving the machine:
// its 64-character label is refused before a DNS request is built.
inline constexpr const char* kUnresolvableHost =
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.invalid";

inline void SetTimeouts(int fd, int ms = kWaitMs) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

inline sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline int PortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A TCP listener on 127.0.0.1 and a port the system picked.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 8);
    port = PortOf(fd);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  // The next connection, or -1 when none comes within the wait.
  int Accept(int ms = kWaitMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return -1;
    const int c = accept(fd, nullptr, nullptr);
    if (c >= 0) SetTimeouts(c);
    return c;
  }
};

// A port nobody listens on: bound, never listening, so connects are refused.
struct DeadPort {
  int fd = -1;
  int port = 0;
  DeadPort() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    port = PortOf(fd);
  }
  ~DeadPort() { close(fd); }
};

// A free port: bound to learn it, then released for the code under test.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int port = PortOf(fd);
  close(fd);
  return port;
}

inline int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  SetTimeouts(fd);
  sockaddr_in a = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline void SendAll(int fd, const std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r <= 0) return;
    done += static_cast<size_t>(r);
  }
}

inline void SendText(int fd, const std::string& text) {
  SendAll(fd, std::vector<unsigned char>(text.begin(), text.end()));
}

// Reads exactly n bytes (fewer when the peer closes or the wait runs out).
inline std::vector<unsigned char> ReadExactly(int fd, size_t n) {
  std::vector<unsigned char> out(n);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = recv(fd, out.data() + done, n - done, 0);
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  out.resize(done);
  return out;
}

// True once fn() holds, polling every millisecond up to the wait.
inline bool Eventually(const std::function<bool()>& fn, int ms = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (fn()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return fn();
}

// Waits until the descriptor has bytes to read.
inline bool Readable(int fd, int ms = kWaitMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// A Python program run with python3 in the background; its standard output
// is read line by line. The program bounds its own waits.
class PythonPeer {
 public:
  explicit PythonPeer(const std::string& source, const std::string& args = "") {
    char path[] = "/tmp/kelvo_net_peer_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
      (void)!write(fd, source.data(), source.size());
      close(fd);
      path_ = path;
      const std::string cmd = "timeout 30 python3 " + path_ + " " + args;
      pipe_ = popen(cmd.c_str(), "r");
    }
  }
  ~PythonPeer() {
    if (pipe_) pclose(pipe_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  // The next line without its line end; empty at the end of the output.
  std::string Line() {
    char line[70000];
    if (!pipe_ || !fgets(line, sizeof line, pipe_)) return {};
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  int Wait() {
    if (!pipe_) return -1;
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    return status;
  }

 private:
  std::string path_;
  FILE* pipe_ = nullptr;
};

}  // namespace net_test
