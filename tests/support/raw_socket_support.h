// Test helpers for the sessions' network: a raw peer that speaks its framing
// over plain POSIX sockets on 127.0.0.1 (so tests can send what no
// well-behaved peer would), datagrams, free ports, and bounded waits.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/Platform_Network.h"

namespace raw_socket {

inline constexpr int kWaitMs = 5000;

inline platform::NetAddress Loopback(uint16_t port) { return {platform::kLoopbackHost, port}; }

// True once `done` holds, checked every few milliseconds for at most `ms`.
inline bool Eventually(const std::function<bool()>& done, int ms = kWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline sockaddr_in Sockaddr(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port that was free on 127.0.0.1 for both TCP and UDP a moment ago.
inline uint16_t FreePort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Sockaddr(0);
    bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len);
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    const bool free = bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(udp);
    close(tcp);
    if (free) return ntohs(a.sin_port);
  }
  return 0;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int x : values) v.push_back(uint8_t(x));
  return v;
}

inline std::vector<uint8_t> Concat(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  std::vector<uint8_t> v(a.begin(), a.end());
  v.insert(v.end(), b.begin(), b.end());
  return v;
}

// A frame's bytes as they go on the wire: the body's length, then the body.
inline std::vector<uint8_t> Framed(std::span<const uint8_t> body) {
  const uint32_t n = uint32_t(body.size());
  std::vector<uint8_t> out(4 + body.size());
  for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(n >> (8 * i));
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}

// One TCP connection of raw frames, every read bounded.
class RawPeer {
 public:
  RawPeer() = default;
  explicit RawPeer(int fd) : fd_(fd) {}
  RawPeer(RawPeer&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RawPeer& operator=(RawPeer&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~RawPeer() {
    if (fd_ >= 0) close(fd_);
  }

  // Connects to 127.0.0.1 at `port`, from `source` (another address of the
  // loopback network, 127.0.0.2 say, passes for another computer) and with a
  // receive buffer of `receive_buffer` bytes when above 0.
  bool Connect(uint16_t port, uint32_t source = INADDR_LOOPBACK, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (source != INADDR_LOOPBACK) {
      sockaddr_in from = Sockaddr(0);
      from.sin_addr.s_addr = htonl(source);
      if (bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) return false;
    }
    const sockaddr_in a = Sockaddr(port);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return false;
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
  bool SendRaw(std::span<const uint8_t> bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Sends what the socket takes of `bytes` within `ms`; the count sent, or
  // -1 once the connection failed.
  ssize_t SendSome(std::span<const uint8_t> bytes, int ms) {
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, ms) != 1) return 0;
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : n;
  }
  bool SendFrame(std::span<const uint8_t> body) { return SendRaw(Framed(body)); }
  // The next frame's body; nothing when none comes in time or the peer closed.
  std::optional<std::vector<uint8_t>> ReadFrame(int ms = kWaitMs) {
    uint8_t head[4];
    if (!ReadExactly(head, 4, ms)) return std::nullopt;
    const uint32_t n = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                       uint32_t(head[3]) << 24;
    if (n == 0 || n > platform::NetworkPeers::kMaxFrame) return std::nullopt;
    std::vector<uint8_t> body(n);
    if (!ReadExactly(body.data(), n, ms)) return std::nullopt;
    return body;
  }
  // The next frame whose first byte is `kind`, skipping others.
  template <typename Kind>
  std::optional<std::vector<uint8_t>> ReadFrameOf(Kind kind, int ms = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      auto frame = ReadFrame(ms);
      if (!frame) return std::nullopt;
      if (!frame->empty() && (*frame)[0] == uint8_t(kind)) return frame;
    }
    return std::nullopt;
  }
  // Whether the peer closed the connection within the wait.
  bool Closed(int ms = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    uint8_t scratch[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      const ssize_t n = recv(fd_, scratch, sizeof scratch, 0);
      if (n <= 0) return true;
    }
    return false;
  }
  // Whether the peer has closed the connection (or it failed), not waiting.
  bool ClosedNow() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return false;
    uint8_t scratch[4096];
    return recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT) <= 0;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

 private:
  bool ReadExactly(uint8_t* data, size_t n, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    size_t got = 0;
    while (got < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(left)) != 1) return false;
      const ssize_t r = recv(fd_, data + got, n - got, 0);
      if (r <= 0) return false;
      got += size_t(r);
    }
    return true;
  }
  int fd_ = -1;
};

// A UDP socket on 127.0.0.1 for the search's datagrams.
class RawDatagrams {
 public:
  explicit RawDatagrams(uint16_t port = 0) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Sockaddr(port);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~RawDatagrams() { close(fd_); }
  bool SendTo(uint16_t port, std::span<const uint8_t> data) {
    const sockaddr_in a = Sockaddr(port);
    return sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&a),
                  sizeof a) == ssize_t(data.size());
  }
  // The next datagram and where it came from; nothing within the wait.
  std::optional<std::vector<uint8_t>> Receive(int ms, uint16_t* from = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return std::nullopt;
    std::vector<uint8_t> data(4096);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const ssize_t n =
        recvfrom(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return std::nullopt;
    data.resize(size_t(n));
    if (from) *from = ntohs(a.sin_port);
    return data;
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A TCP listener on 127.0.0.1 for a test peer that plays the host.
class RawListener {
 public:
  explicit RawListener(uint16_t port = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Sockaddr(port);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~RawListener() { close(fd_); }
  std::optional<RawPeer> Accept(int ms = kWaitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return std::nullopt;
    const int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return std::nullopt;
    return RawPeer(c);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace raw_socket
