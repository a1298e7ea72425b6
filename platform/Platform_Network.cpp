// The sessions' network on POSIX sockets (set up through net/Platform_Socket):
// one thread polls every link and an eventfd; senders write straight to the
// socket when nothing is queued ahead of them and leave the rest for the
// thread. Queued frames are shared, never copied per connection.
#include "platform/Platform_Network.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Platform_Services.h"
#include "platform/net/Platform_NetSystem.h"
#include "platform/net/Platform_Socket.h"

namespace platform {
namespace platform_network {
namespace {

enum class LinkKind { kListener, kConnection, kDatagram };

// A frame waiting on one connection, and since when.
struct Piece {
  SharedFrame frame;
  int64_t queued_at = 0;
};

struct Link {
  LinkId id = kNoLink;
  int fd = -1;
  LinkKind kind = LinkKind::kConnection;
  // Written by senders and the thread, under the mutex.
  // Frames waiting to be sent; the first is sent from out_start on.
  std::deque<Piece> out;
  size_t out_start = 0;
  size_t out_bytes = 0;
  bool closing = false;         // asked to close: sends what is queued, reports nothing
  bool cut = false;             // cut off to make room: dropped and reported by the thread
  bool reading = true;          // false: not read until resumed
  int64_t close_by = 0;         // when closing: dropped then even with bytes unsent
  int64_t listen_again_at = 0;  // a listener out of descriptors: left alone until then
  // The thread's alone: the start of a frame that has not come whole.
  std::vector<uint8_t> in;
  bool read_ended = false;  // while stopping: the peer's end was seen
  size_t Pending() const { return out_bytes; }
};

net::Ipv4Endpoint ToEndpoint(NetAddress a) { return {htonl(a.host), a.port}; }
NetAddress FromEndpoint(net::Ipv4Endpoint e) { return {ntohl(e.address), e.port}; }

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The 4 bytes before a frame's body of that length.
std::array<uint8_t, 4> LengthPrefix(size_t length) {
  return {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t DescriptorBudget() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const size_t most = limit.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : size_t(limit.rlim_cur);
  const size_t reserve = std::max(NetworkPeers::kReservedDescriptors, most / 4);
  return most > reserve ? most - reserve : 0;
}

}  // namespace
}  // namespace platform_network

using platform_network::Link;
using platform_network::LinkKind;
using platform_network::Piece;

SharedFrame MakeFrame(std::span<const uint8_t> head, std::span<const uint8_t> tail) {
  const size_t length = head.size() + tail.size();
  if (length == 0 || length > NetworkPeers::kMaxFrame) return nullptr;
  auto frame = std::make_shared<FrameBytes>();
  frame->wire.resize(4 + length);
  const auto prefix = platform_network::LengthPrefix(length);
  uint8_t* p = std::copy(prefix.begin(), prefix.end(), frame->wire.data());
  if (!head.empty()) std::memcpy(p, head.data(), head.size());
  if (!tail.empty()) std::memcpy(p + head.size(), tail.data(), tail.size());
  return frame;
}

struct SocketPeers::Impl {
  std::mutex mutex;
  std::map<LinkId, std::shared_ptr<Link>> links;
  LinkId next_id = 1;
  size_t connections = 0;
  const size_t connection_limit = platform_network::DescriptorBudget();
  // The bytes of the frames that wait on any connection, each counted once.
  size_t queued_bytes = 0;
  // What every connection reads goes through this buffer of the thread's.
  std::vector<uint8_t> read_buffer;
  // The room the connections' starts of frames take (their `in`).
  std::atomic<size_t> unfinished_bytes{0};
  int wake = -1;
  std::thread thread;
  std::atomic<bool> stopping{false};
  int flush_ms = 0;
  NetworkHandler* handler = nullptr;

  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
  }

  LinkId Add(int fd, LinkKind kind) {
    net::SetNonBlocking(fd, true);
    auto link = std::make_shared<Link>();
    link->fd = fd;
    link->kind = kind;
    {
      std::lock_guard<std::mutex> lock(mutex);
      link->id = next_id++;
      links[link->id] = link;
      if (kind == LinkKind::kConnection) ++connections;
    }
    Wake();
    return link->id;
  }

  std::shared_ptr<Link> Find(LinkId id) {
    auto it = links.find(id);
    return it == links.end() ? nullptr : it->second;
  }

  // Under the mutex: `frame` waits on `link`, `sent` of its bytes already gone.
  void Queue(Link& link, const SharedFrame& frame, size_t sent) {
    if (link.out.empty()) link.out_start = sent;
    link.out.push_back({frame, platform_network::SteadyMilliseconds()});
    link.out_bytes += frame->wire.size() - sent;
    if (frame->waiting_on++ == 0) queued_bytes += frame->wire.size();
  }
  // Under the mutex: the first frame waiting on `link` is done with.
  void PopFront(Link& link) {
    const SharedFrame& frame = link.out.front().frame;
    if (--frame->waiting_on == 0) queued_bytes -= frame->wire.size();
    link.out.pop_front();
    link.out_start = 0;
  }
  void ReleaseQueue(Link& link) {
    while (!link.out.empty()) PopFront(link);
    link.out_bytes = 0;
  }
  // Under the mutex: whether `length` more bytes fit in what all connections
  // may hold, once the connections that hold the most were cut off while
  // they hold more than `sender` would: those that take nothing in make
  // room, not the one that is sent to.
  bool MakeRoom(const Link& sender, size_t length, bool& cut) {
    while (queued_bytes + length > NetworkPeers::kMaxQueuedBytesInAll) {
      Link* most = nullptr;
      for (auto& [id, link] : links)
        if (link.get() != &sender && link->kind == LinkKind::kConnection && !link->cut &&
            (!most || link->out_bytes > most->out_bytes))
          most = link.get();
      if (!most || most->out_bytes <= sender.out_bytes + length) return false;
      ReleaseQueue(*most);
      most->cut = cut = true;
    }
    return true;
  }

  // Sends `frame`, or when there is none the frame of `head` and `tail`
  // (made into one only when it has to wait).
  bool Send(LinkId id, const SharedFrame& frame, std::span<const uint8_t> head,
            std::span<const uint8_t> tail) {
    const size_t length = frame ? frame->wire.size() : 4 + head.size() + tail.size();
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      std::shared_ptr<Link> link = Find(id);
      if (!link || link->kind != LinkKind::kConnection || link->closing || link->cut) return false;
      if (link->Pending() + length > NetworkPeers::kMaxQueuedBytes) return false;
      // A frame another connection waits on already takes no more room.
      const bool counted = frame && frame->waiting_on > 0;
      size_t sent = 0;
      if (link->Pending() == 0) {
        // Straight to the socket; a failed socket is found by the thread's
        // next poll.
        const auto prefix = platform_network::LengthPrefix(length - 4);
        const long n = frame ? net::Send(link->fd, frame->wire.data(), length)
                             : WritePieces(link->fd, {prefix, head, tail});
        sent = n > 0 ? size_t(n) : 0;
        if (sent == length) return true;
        // What went out cannot be taken back: the rest waits in any case.
        wake = true;
        if (!counted) MakeRoom(*link, length, wake);
      } else if (!counted && !MakeRoom(*link, length, wake)) {
        if (wake) Wake();
        return false;
      }
      Queue(*link, frame ? frame : MakeFrame(head, tail), sent);
    }
    if (wake) Wake();
    return true;
  }

  // One gathering write of the pieces; the bytes written, or -1.
  static long WritePieces(int fd, std::initializer_list<std::span<const uint8_t>> pieces) {
    iovec parts[4];
    size_t count = 0;
    for (std::span<const uint8_t> piece : pieces)
      if (!piece.empty()) parts[count++] = {const_cast<uint8_t*>(piece.data()), piece.size()};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = count;
    ssize_t n;
    do {
      n = ::sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return long(n);
  }

  // Writes queued bytes until the socket would block; false when it failed.
  bool Flush(Link& link) {
    constexpr size_t kPieces = 64;
    while (link.out_bytes > 0) {
      iovec parts[kPieces];
      size_t count = 0;
      for (auto it = link.out.begin(); it != link.out.end() && count < kPieces; ++it, ++count) {
        const size_t skip = count == 0 ? link.out_start : 0;
        const std::vector<uint8_t>& wire = it->frame->wire;
        parts[count] = {const_cast<uint8_t*>(wire.data()) + skip, wire.size() - skip};
      }
      msghdr m{};
      m.msg_iov = parts;
      m.msg_iovlen = count;
      const ssize_t n = ::sendmsg(link.fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
      size_t sent = size_t(n);
      link.out_bytes -= sent;
      while (sent > 0) {
        const size_t left = link.out.front().frame->wire.size() - link.out_start;
        if (sent < left) {
          link.out_start += sent;
          break;
        }
        sent -= left;
        PopFront(link);
      }
    }
    return true;
  }

  // Under the mutex: forgets a link and closes its socket.
  void Forget(std::map<LinkId, std::shared_ptr<Link>>::iterator it) {
    ReleaseQueue(*it->second);
    unfinished_bytes -= it->second->in.capacity();
    if (it->second->kind == LinkKind::kConnection) --connections;
    net::CloseSocket(it->second->fd);
    links.erase(it);
  }

  // Removes a link; tells the handler when the link ended by itself.
  void Drop(LinkId id) {
    bool report = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = links.find(id);
      if (it == links.end()) return;
      report = !it->second->closing && it->second->kind == LinkKind::kConnection;
      Forget(it);
    }
    if (report && handler) handler->OnClosed(id);
  }

  void Accept(Link& listener) {
    for (int i = 0; i < 64; ++i) {
      const net::SocketHandle fd = net::Accept(listener.fd, nullptr);
      if (fd == net::kInvalidSocket) {
        const int error = net::LastError();
        if (error == net::kWsaEconnaborted) continue;
        // Out of descriptors the connection stays in the listener's queue,
        // which stays ready: left alone for a while, or the thread would
        // spin on it.
        if (error == net::kWsaEmfile || error == net::kWsaEnobufs) {
          std::lock_guard<std::mutex> lock(mutex);
          listener.listen_again_at =
              platform_network::SteadyMilliseconds() + NetworkPeers::kAcceptPauseMilliseconds;
        }
        return;
      }
      bool full;
      {
        std::lock_guard<std::mutex> lock(mutex);
        full = connections >= connection_limit;
      }
      if (full) {
        net::CloseSocket(fd);
        continue;
      }
      net::SetNoDelay(fd, true);
      net::SetSendBuffer(fd, NetworkPeers::kSocketSendBytes);
      const LinkId id = Add(fd, LinkKind::kConnection);
      handler->OnAccepted(listener.id, id);
    }
  }

  void ReadDatagrams(Link& socket) {
    uint8_t data[NetworkPeers::kMaxDatagram];
    for (int i = 0; i < 64; ++i) {
      net::Ipv4Endpoint from{};
      const long n = net::ReceiveFrom(socket.fd, data, sizeof data, &from, net::kDontWait);
      if (n < 0) return;
      handler->OnDatagram(socket.id, platform_network::FromEndpoint(from),
                          std::span<const uint8_t>(data, size_t(n)));
    }
  }

  // Reads what arrived and reports every whole frame; false when the link
  // ended (the peer closed it, it failed, or a frame's length was wrong).
  // Reads go through the thread's one buffer, which only grows, so they
  // never clear memory they are about to fill; the connection keeps only
  // the start of a frame that has not come whole.
  bool ReadFrames(Link& link) {
    constexpr size_t kChunk = 65536;
    std::vector<uint8_t>& buffer = read_buffer;
    if (buffer.empty()) buffer.resize(4 + NetworkPeers::kMaxFrame + kChunk);
    // The unread bytes are start .. end.
    size_t start = 0, end = link.in.size();
    std::copy(link.in.begin(), link.in.end(), buffer.begin());
    bool alive = true;
    bool stop = false;  // reading was stopped: no more rounds
    for (int round = 0; round < 16 && !stop; ++round) {
      if (buffer.size() - end < kChunk) {
        // What is left is less than a frame: a chunk fits after it.
        std::copy(buffer.begin() + std::ptrdiff_t(start), buffer.begin() + std::ptrdiff_t(end),
                  buffer.begin());
        end -= start;
        start = 0;
      }
      const size_t room = buffer.size() - end;
      const long n = net::Receive(link.fd, buffer.data() + end, room, net::kDontWait);
      if (n == 0) return false;
      if (n < 0) {
        alive = net::LastError() == net::kWsaEwouldblock;
        break;
      }
      end += size_t(n);
      while (end - start >= 4) {
        const uint8_t* head = buffer.data() + start;
        const uint32_t length = platform_network::LittleEndian32(head);
        if (length == 0 || length > NetworkPeers::kMaxFrame) return false;
        if (end - start < 4 + size_t(length)) break;
        handler->OnFrame(link.id, std::span<const uint8_t>(head + 4, length));
        start += 4 + size_t(length);
        std::lock_guard<std::mutex> lock(mutex);
        if (link.closing) {
          Keep(link, {});
          return true;
        }
        // What the buffer holds whole is still reported, so that what a
        // connection keeps stays less than a frame.
        if (!link.reading) stop = true;
      }
      if (size_t(n) < room) break;
    }
    Keep(link, std::span<const uint8_t>(buffer.data() + start, end - start));
    return alive;
  }

  // The start of a frame a connection keeps until the rest comes; more room
  // than a small one needs is given back.
  void Keep(Link& link, std::span<const uint8_t> start) {
    const size_t before = link.in.capacity();
    if (before > NetworkPeers::kKeptReadBytes && start.size() <= NetworkPeers::kKeptReadBytes)
      std::vector<uint8_t>(start.begin(), start.end()).swap(link.in);
    else
      link.in.assign(start.begin(), start.end());
    unfinished_bytes += link.in.capacity();
    unfinished_bytes -= before;
  }

  void Run() {
    ::pthread_setname_np(::pthread_self(), "kelvo-network");
    std::vector<pollfd> fds;
    std::vector<LinkId> ids;
    int64_t next_tick = platform_network::SteadyMilliseconds();
    while (!stopping.load()) {
      fds.assign(1, pollfd{wake, POLLIN, 0});
      ids.assign(1, kNoLink);
      std::vector<LinkId> finished;
      const int64_t now = platform_network::SteadyMilliseconds();
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [id, link] : links) {
          if (link->cut || (link->closing && (link->Pending() == 0 || now >= link->close_by))) {
            finished.push_back(id);
            continue;
          }
          if (link->kind == LinkKind::kListener && now < link->listen_again_at) continue;
          short events = link->closing || !link->reading ? 0 : POLLIN;
          if (link->Pending() > 0) events |= POLLOUT;
          // A connection neither read nor written is left out, or its
          // peer's end would wake the thread again and again.
          if (events == 0 && link->kind == LinkKind::kConnection && !link->closing) continue;
          fds.push_back(pollfd{link->fd, events, 0});
          ids.push_back(id);
        }
      }
      for (LinkId id : finished) Drop(id);
      const int wait = int(std::max<int64_t>(0, next_tick - now));
      if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(wake, &count, sizeof count);
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        std::shared_ptr<Link> link;
        {
          std::lock_guard<std::mutex> lock(mutex);
          link = Find(ids[i]);
        }
        if (!link) continue;
        if (link->kind == LinkKind::kListener) {
          Accept(*link);
        } else if (link->kind == LinkKind::kDatagram) {
          ReadDatagrams(*link);
        } else {
          bool alive = true;
          if (fds[i].revents & POLLOUT) {
            std::lock_guard<std::mutex> lock(mutex);
            alive = Flush(*link);
          }
          bool closing, reading;
          {
            std::lock_guard<std::mutex> lock(mutex);
            closing = link->closing || link->cut;
            reading = link->reading;
          }
          if (alive && !closing && reading && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            alive = ReadFrames(*link);
          else if (closing && (fds[i].revents & (POLLHUP | POLLERR)))
            alive = false;
          if (!alive) Drop(link->id);
        }
      }
      handler->OnArrivalsDone();
      const int64_t after = platform_network::SteadyMilliseconds();
      if (after >= next_tick) {
        handler->OnTick(after);
        next_tick = after + NetworkPeers::kTickMilliseconds;
      }
    }
    Finish();
  }

  // Sends what is queued, shuts each connection's sending side and waits for
  // the peers to close theirs (so nothing unread turns into a reset that
  // could lose the last frames), all within the flush time; then closes all.
  // Listeners and datagram sockets go at once, so their ports are free again
  // while the connections finish.
  void Finish() {
    const int64_t deadline = platform_network::SteadyMilliseconds() + flush_ms;
    std::vector<std::shared_ptr<Link>> connections_left;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (auto it = links.begin(); it != links.end();) {
        if (it->second->kind == LinkKind::kConnection) {
          connections_left.push_back(it->second);
          ++it;
        } else {
          Forget(it++);
        }
      }
    }
    bool shut = false;
    while (true) {
      std::vector<pollfd> fds;
      std::vector<Link*> waiting;
      {
        std::lock_guard<std::mutex> lock(mutex);
        bool flushing = false;
        for (auto& link : connections_left) {
          if (link->read_ended) continue;
          if (!Flush(*link)) {
            link->read_ended = true;
            continue;
          }
          flushing = flushing || link->Pending() > 0;
        }
        if (!flushing && !shut) {
          for (auto& link : connections_left) net::ShutdownSend(link->fd);
          shut = true;
        }
        for (auto& link : connections_left) {
          if (link->read_ended) continue;
          fds.push_back(pollfd{link->fd, short(shut ? POLLIN : POLLOUT), 0});
          waiting.push_back(link.get());
        }
      }
      const int64_t left = deadline - platform_network::SteadyMilliseconds();
      if (fds.empty() || left <= 0) break;
      if (::poll(fds.data(), fds.size(), int(left)) < 0 && errno != EINTR) break;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!shut || fds[i].revents == 0) continue;
        uint8_t discard[4096];
        long n;
        do {
          n = net::Receive(waiting[i]->fd, discard, sizeof discard, net::kDontWait);
        } while (n > 0);
        if (n == 0 || (n < 0 && net::LastError() != net::kWsaEwouldblock &&
                       net::LastError() != net::kWsaEintr))
          waiting[i]->read_ended = true;
      }
    }
    CloseAll();
  }

  void CloseAll() {
    std::lock_guard<std::mutex> lock(mutex);
    while (!links.empty()) Forget(links.begin());
  }
};

namespace platform_network {
namespace {

// A link's own endpoint or its peer's; empty when there is none.
template <typename Query>
NetAddress Endpoint(SocketPeers::Impl& impl, LinkId id, Query query) {
  std::lock_guard<std::mutex> lock(impl.mutex);
  std::shared_ptr<Link> link = impl.Find(id);
  net::Ipv4Endpoint e{};
  if (!link || !query(link->fd, &e)) return {};
  return FromEndpoint(e);
}

}  // namespace
}  // namespace platform_network

SocketPeers::SocketPeers() : impl_(std::make_unique<Impl>()) {
  impl_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

SocketPeers::~SocketPeers() {
  Stop(0);
  if (impl_->wake >= 0) ::close(impl_->wake);
}

bool SocketPeers::Start(NetworkHandler& handler) {
  if (impl_->thread.joinable() || impl_->wake < 0) return false;
  impl_->handler = &handler;
  impl_->stopping = false;
  try {
    impl_->thread = std::thread([this] { impl_->Run(); });
  } catch (...) {
    impl_->handler = nullptr;
    return false;
  }
  return true;
}

void SocketPeers::Stop(int flush_ms) {
  if (impl_->thread.joinable()) {
    impl_->flush_ms = flush_ms;
    impl_->stopping = true;
    impl_->Wake();
    impl_->thread.join();
  }
  impl_->handler = nullptr;
  impl_->CloseAll();
}

LinkId SocketPeers::Listen(NetAddress local) {
  const net::SocketHandle fd = net::OpenSocket(net::Transport::Tcp);
  if (fd == net::kInvalidSocket) return kNoLink;
  net::SetReuseAddress(fd);
  if (!net::Bind(fd, platform_network::ToEndpoint(local)) || !net::Listen(fd, 64)) {
    net::CloseSocket(fd);
    return kNoLink;
  }
  return impl_->Add(fd, LinkKind::kListener);
}

LinkId SocketPeers::OpenDatagram(NetAddress local, bool broadcast) {
  const net::SocketHandle fd = net::OpenSocket(net::Transport::Udp);
  if (fd == net::kInvalidSocket) return kNoLink;
  if ((broadcast && !net::SetBroadcast(fd)) ||
      !net::Bind(fd, platform_network::ToEndpoint(local))) {
    net::CloseSocket(fd);
    return kNoLink;
  }
  return impl_->Add(fd, LinkKind::kDatagram);
}

LinkId SocketPeers::Connect(NetAddress remote, int timeout_ms, const CancelCheck& cancelled) {
  // The wait is cut into slices, so a cancellation is seen soon.
  constexpr int kSliceMilliseconds = 50;
  const net::SocketHandle fd = net::OpenSocket(net::Transport::Tcp);
  if (fd == net::kInvalidSocket) return kNoLink;
  bool ok = net::SetNonBlocking(fd, true) && net::Connect(fd, platform_network::ToEndpoint(remote));
  const int64_t deadline = platform_network::SteadyMilliseconds() + timeout_ms;
  while (ok) {
    const int64_t left = deadline - platform_network::SteadyMilliseconds();
    if (left <= 0 || (cancelled && cancelled()))
      ok = false;
    else if (net::WaitWritable(fd, int(std::min<int64_t>(left, kSliceMilliseconds))))
      break;
  }
  if (!ok || !net::ConnectSucceeded(fd)) {
    net::CloseSocket(fd);
    return kNoLink;
  }
  net::SetNoDelay(fd, true);
  net::SetSendBuffer(fd, NetworkPeers::kSocketSendBytes);
  return impl_->Add(fd, LinkKind::kConnection);
}

bool SocketPeers::SendFrame(LinkId connection, const SharedFrame& frame) {
  if (!frame || frame->wire.size() <= 4 || frame->wire.size() > 4 + kMaxFrame) return false;
  return impl_->Send(connection, frame, {}, {});
}

bool SocketPeers::SendFrame(LinkId connection, std::span<const uint8_t> frame) {
  return SendFrame(connection, frame, {});
}

bool SocketPeers::SendFrame(LinkId connection, std::span<const uint8_t> head,
                            std::span<const uint8_t> tail) {
  const size_t length = head.size() + tail.size();
  if (length == 0 || length > kMaxFrame) return false;
  return impl_->Send(connection, nullptr, head, tail);
}

bool SocketPeers::SendDatagram(LinkId socket, NetAddress to, std::span<const uint8_t> data) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::shared_ptr<Link> link = impl_->Find(socket);
  if (!link || link->kind != LinkKind::kDatagram) return false;
  return net::SendTo(link->fd, data.data(), data.size(), platform_network::ToEndpoint(to)) ==
         long(data.size());
}

std::vector<LinkId> SocketPeers::Lagging(int64_t ms) {
  const int64_t since = platform_network::SteadyMilliseconds() - ms;
  std::vector<LinkId> lagging;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (const auto& [id, link] : impl_->links)
    if (!link->closing && !link->cut && !link->out.empty() && link->out.front().queued_at <= since)
      lagging.push_back(id);
  return lagging;
}

size_t SocketPeers::QueuedBytesInAll() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->queued_bytes;
}

size_t SocketPeers::QueuedBytes(LinkId connection) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::shared_ptr<Link> link = impl_->Find(connection);
  return link ? link->out_bytes : 0;
}

size_t SocketPeers::UnfinishedReadBytes() { return impl_->unfinished_bytes.load(); }

size_t SocketPeers::ConnectionLimit() { return impl_->connection_limit; }

void SocketPeers::SetReading(LinkId connection, bool reading) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::shared_ptr<Link> link = impl_->Find(connection);
    if (!link || link->reading == reading) return;
    link->reading = reading;
  }
  impl_->Wake();
}

void SocketPeers::Close(LinkId link) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::shared_ptr<Link> found = impl_->Find(link);
    if (!found) return;
    found->closing = true;
    found->close_by = platform_network::SteadyMilliseconds() + kCloseLingerMilliseconds;
  }
  impl_->Wake();
}

NetAddress SocketPeers::LocalAddress(LinkId link) {
  return platform_network::Endpoint(*impl_, link, net::LocalEndpoint);
}

NetAddress SocketPeers::PeerAddress(LinkId link) {
  return platform_network::Endpoint(*impl_, link, net::PeerEndpoint);
}

bool SocketPeers::Resolve(const std::string& host, uint32_t& address) {
  uint32_t network_order = 0;
  if (!net::ResolveHost(host.c_str(), &network_order)) return false;
  address = ntohl(network_order);
  return true;
}

std::vector<uint32_t> SocketPeers::InterfaceAddresses() { return net::InterfaceIpv4Addresses(); }

int64_t SocketPeers::NowMilliseconds() { return platform_network::SteadyMilliseconds(); }

std::unique_ptr<NetworkPeers> MakeNetworkPeers() {
  if (Services().network) return Services().network();
  return std::make_unique<SocketPeers>();
}

}  // namespace platform
