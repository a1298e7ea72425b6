// The network of the multiplayer sessions: TCP listeners and connections that
// carry length-prefixed frames, and UDP sockets, all served by one background
// thread that tells a handler what arrives. Sends may come from any thread;
// the handler is called on the network thread only.
//
// A connection's frames travel as a 32-bit little-endian body length (1 to
// kMaxFrame) and the body. A peer that announces a length outside that range
// cannot be followed any further and is cut off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// An IPv4 endpoint, the address in host byte order (127.0.0.1 is 0x7F000001).
struct NetAddress {
  uint32_t host = 0;
  uint16_t port = 0;
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};
inline constexpr uint32_t kAnyHost = 0;
inline constexpr uint32_t kLoopbackHost = 0x7F000001;
inline constexpr uint32_t kBroadcastHost = 0xFFFFFFFF;
inline bool IsLoopbackHost(uint32_t host) { return (host >> 24) == 127; }

// A listener, connection or datagram socket of one network; never reused.
using LinkId = int32_t;
inline constexpr LinkId kNoLink = -1;

// A frame's bytes as they go out, its 4-byte length first. Made once, it is
// queued on every connection it is sent to without being copied. A frame is
// for the connections of one network, which counts them under its lock.
struct FrameBytes {
  std::vector<uint8_t> wire;
  mutable size_t waiting_on = 0;  // connections it waits on
};
using SharedFrame = std::shared_ptr<const FrameBytes>;
// The frame of `head` followed by `tail`; null unless together they are 1 to
// NetworkPeers::kMaxFrame bytes.
SharedFrame MakeFrame(std::span<const uint8_t> head, std::span<const uint8_t> tail = {});

// Whether a wait should end early (a quit was asked for); none: never.
using CancelCheck = std::function<bool()>;

// What the network thread reports. Calls come one at a time, in the order
// things arrived on each link.
class NetworkHandler {
 public:
  virtual ~NetworkHandler() = default;
  // A connection came in on a listener.
  virtual void OnAccepted(LinkId listener, LinkId connection) = 0;
  // One whole frame's body.
  virtual void OnFrame(LinkId connection, std::span<const uint8_t> frame) = 0;
  // One datagram.
  virtual void OnDatagram(LinkId socket, NetAddress from, std::span<const uint8_t> data) = 0;
  // The peer closed the connection, it failed or broke the framing; the link
  // is gone. Links the handler closed itself are not reported.
  virtual void OnClosed(LinkId connection) = 0;
  // After each round of arrivals the thread has reported (one wake-up of
  // the thread may bring many frames).
  virtual void OnArrivalsDone() {}
  // About every kTickMilliseconds.
  virtual void OnTick(int64_t now_ms) = 0;
};

class NetworkPeers {
 public:
  static constexpr size_t kMaxFrame = 65536;
  // Bytes a connection may have waiting to be sent; a send beyond fails.
  static constexpr size_t kMaxQueuedBytes = size_t{8} << 20;
  // The room the system gives each connection for bytes its peer has not
  // taken yet (it keeps twice this): fixed, so that peers that read nothing
  // do not make it hold megabytes each beyond what the queues count.
  static constexpr int kSocketSendBytes = 256 << 10;
  // Bytes all connections together may have waiting, a frame queued on
  // several counted once. A frame that would pass it makes room: the
  // connections holding the most are cut off (reported as closed) while
  // they hold more than the sender, and when none does the send fails. (What
  // a connection could not send at once still waits, so the bound may be
  // passed by that part of a frame.)
  static constexpr size_t kMaxQueuedBytesInAll = size_t{64} << 20;
  // Longest datagram read; longer ones are cut and so fail their checks.
  static constexpr size_t kMaxDatagram = 2048;
  static constexpr int kTickMilliseconds = 50;
  // How long a closed connection may still send what it had queued.
  static constexpr int kCloseLingerMilliseconds = 2000;
  // Reads go through one buffer of the network thread's; a connection keeps
  // only the start of a frame that has not come whole (at most 4 +
  // kMaxFrame bytes), and gives back more than this much once it is whole.
  static constexpr size_t kKeptReadBytes = 4096;
  // How long a listener is left alone when no descriptor was free to take a
  // connection it holds.
  static constexpr int kAcceptPauseMilliseconds = 100;
  // Descriptors the process keeps for everything but the network's
  // connections (the game's files, sounds and libraries): a quarter of its
  // limit, at least this many.
  static constexpr size_t kReservedDescriptors = 128;

  virtual ~NetworkPeers() = default;

  // Starts the network thread, which reports to `handler` until Stop.
  virtual bool Start(NetworkHandler& handler) = 0;
  // Sends what connections still have queued for up to `flush_ms`, lets
  // their peers see an orderly end, closes every link and ends the thread.
  // No handler call comes after it returns. Never called from the handler.
  virtual void Stop(int flush_ms) = 0;

  // A TCP listener bound to `local` (port 0: one the system picks).
  virtual LinkId Listen(NetAddress local) = 0;
  // A UDP socket bound to `local`, allowed to send to broadcast addresses
  // when asked.
  virtual LinkId OpenDatagram(NetAddress local, bool broadcast) = 0;
  // A connection to `remote`, waited for up to `timeout_ms` on the calling
  // thread, or until `cancelled` says so; kNoLink when it failed.
  virtual LinkId Connect(NetAddress remote, int timeout_ms, const CancelCheck& cancelled) = 0;

  // Queues one frame; false when the link is gone or closing, when it would
  // hold more than kMaxQueuedBytes unsent, or when all connections together
  // would hold more than kMaxQueuedBytesInAll and none that holds more than
  // this one is left to cut off.
  virtual bool SendFrame(LinkId connection, const SharedFrame& frame) = 0;
  // The same for a frame of one piece (1 to kMaxFrame bytes), or two.
  virtual bool SendFrame(LinkId connection, std::span<const uint8_t> frame) = 0;
  virtual bool SendFrame(LinkId connection, std::span<const uint8_t> head,
                         std::span<const uint8_t> tail) = 0;
  virtual bool SendDatagram(LinkId socket, NetAddress to, std::span<const uint8_t> data) = 0;
  // The connections whose oldest unsent frame has waited `ms` or longer.
  virtual std::vector<LinkId> Lagging(int64_t ms) = 0;
  // The bytes waiting to be sent on all connections together, as
  // kMaxQueuedBytesInAll counts them.
  virtual size_t QueuedBytesInAll() = 0;
  // The bytes waiting to be sent on one connection (0 when it is gone).
  virtual size_t QueuedBytes(LinkId connection) = 0;
  // The bytes all connections hold of frames not yet whole.
  virtual size_t UnfinishedReadBytes() = 0;
  // How many connections this network holds at most: the process's limit of
  // open descriptors less kReservedDescriptors (or a quarter of the limit,
  // when more). Connections that come in beyond it are closed at once.
  virtual size_t ConnectionLimit() = 0;
  // Stops or resumes reading a connection: while stopped, what its peer
  // sends waits in the socket and then in the peer's queue, so a receiver
  // that cannot keep up slows its sender down instead of dropping frames.
  virtual void SetReading(LinkId connection, bool reading) = 0;
  // Closes a link; a connection first sends what it has queued.
  virtual void Close(LinkId link) = 0;

  // The endpoints of a link: its own, and for a connection its peer's.
  virtual NetAddress LocalAddress(LinkId link) = 0;
  virtual NetAddress PeerAddress(LinkId link) = 0;

  // The IPv4 address of a host name or dotted text; false when none.
  virtual bool Resolve(const std::string& host, uint32_t& address) = 0;
  // The IPv4 addresses of the machine's interfaces that are up, loopback
  // included, in the order the system lists them.
  virtual std::vector<uint32_t> InterfaceAddresses() = 0;
  // Milliseconds on a clock that never goes back (the one OnTick reports).
  virtual int64_t NowMilliseconds() = 0;
};

// The real network: POSIX sockets, poll and an eventfd to wake the thread
// (named "kelvo-network").
class SocketPeers : public NetworkPeers {
 public:
  SocketPeers();
  ~SocketPeers() override;
  bool Start(NetworkHandler& handler) override;
  void Stop(int flush_ms) override;
  LinkId Listen(NetAddress local) override;
  LinkId OpenDatagram(NetAddress local, bool broadcast) override;
  LinkId Connect(NetAddress remote, int timeout_ms, const CancelCheck& cancelled) override;
  bool SendFrame(LinkId connection, const SharedFrame& frame) override;
  bool SendFrame(LinkId connection, std::span<const uint8_t> frame) override;
  bool SendFrame(LinkId connection, std::span<const uint8_t> head,
                 std::span<const uint8_t> tail) override;
  bool SendDatagram(LinkId socket, NetAddress to, std::span<const uint8_t> data) override;
  std::vector<LinkId> Lagging(int64_t ms) override;
  size_t QueuedBytesInAll() override;
  size_t QueuedBytes(LinkId connection) override;
  size_t UnfinishedReadBytes() override;
  size_t ConnectionLimit() override;
  void SetReading(LinkId connection, bool reading) override;
  void Close(LinkId link) override;
  NetAddress LocalAddress(LinkId link) override;
  NetAddress PeerAddress(LinkId link) override;
  bool Resolve(const std::string& host, uint32_t& address) override;
  std::vector<uint32_t> InterfaceAddresses() override;
  int64_t NowMilliseconds() override;

  struct Impl;  // the sockets and the thread, known to the .cpp alone

 private:
  std::unique_ptr<Impl> impl_;
};

// A network from the services record's factory, or the real one.
std::unique_ptr<NetworkPeers> MakeNetworkPeers();

}  // namespace platform
