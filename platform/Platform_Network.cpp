// The sessions' network on POSIX sockets: one thread polls every link and an
// eventfd; senders write straight to the socket when nothing is queued ahead
// of them and leave the rest for the thread.
#include "platform/Platform_Network.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

struct Link {
  LinkId id = kNoLink;
  int fd = -1;
  LinkKind kind = LinkKind::kConnection;
  // Written by senders and the thread, under the mutex.
  // Frames waiting to be sent, one piece each; the first is sent from
  // out_start on.
  std::deque<std::vector<uint8_t>> out;
  size_t out_start = 0;
  size_t out_bytes = 0;
  bool closing = false;  // asked to close: sends what is queued, reports nothing
  bool reading = true;   // false: not read until resumed
  int64_t close_by = 0;  // when closing: dropped then even with bytes unsent
  // The thread's alone.
  std::vector<uint8_t> in;
  size_t in_start = 0;  // the unread bytes are in_start .. in_end
  size_t in_end = 0;
  bool read_ended = false;  // while stopping: the peer's end was seen
  size_t Pending() const { return out_bytes; }
};

sockaddr_in ToSockaddr(NetAddress a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = htons(a.port);
  s.sin_addr.s_addr = htonl(a.host);
  return s;
}

NetAddress FromSockaddr(const sockaddr_in& s) {
  return {ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)};
}

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetOption(int fd, int level, int name) {
  const int one = 1;
  ::setsockopt(fd, level, name, &one, sizeof one);
}

void TuneConnection(int fd) { SetOption(fd, IPPROTO_TCP, TCP_NODELAY); }

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace
}  // namespace platform_network

using platform_network::Link;
using platform_network::LinkKind;

struct SocketPeers::Impl {
  std::mutex mutex;
  std::map<LinkId, std::shared_ptr<Link>> links;
  LinkId next_id = 1;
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
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto link = std::make_shared<Link>();
    link->fd = fd;
    link->kind = kind;
    {
      std::lock_guard<std::mutex> lock(mutex);
      link->id = next_id++;
      links[link->id] = link;
    }
    Wake();
    return link->id;
  }

  std::shared_ptr<Link> Find(LinkId id) {
    auto it = links.find(id);
    return it == links.end() ? nullptr : it->second;
  }

  // Writes queued bytes until the socket would block; false when it failed.
  static bool Flush(Link& link) {
    constexpr size_t kPieces = 64;
    while (link.out_bytes > 0) {
      iovec parts[kPieces];
      size_t count = 0;
      for (auto it = link.out.begin(); it != link.out.end() && count < kPieces; ++it, ++count) {
        const size_t skip = count == 0 ? link.out_start : 0;
        parts[count] = {it->data() + skip, it->size() - skip};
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
        const size_t left = link.out.front().size() - link.out_start;
        if (sent < left) {
          link.out_start += sent;
          break;
        }
        sent -= left;
        link.out.pop_front();
        link.out_start = 0;
      }
    }
    return true;
  }

  // Removes a link and closes its socket; tells the handler when the link
  // ended by itself.
  void Drop(LinkId id) {
    bool report = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = links.find(id);
      if (it == links.end()) return;
      report = !it->second->closing && it->second->kind == LinkKind::kConnection;
      ::close(it->second->fd);
      links.erase(it);
    }
    if (report && handler) handler->OnClosed(id);
  }

  void Accept(Link& listener) {
    for (int i = 0; i < 64; ++i) {
      const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      platform_network::TuneConnection(fd);
      const LinkId id = Add(fd, LinkKind::kConnection);
      handler->OnAccepted(listener.id, id);
    }
  }

  void ReadDatagrams(Link& socket) {
    uint8_t data[NetworkPeers::kMaxDatagram];
    for (int i = 0; i < 64; ++i) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(socket.fd, data, sizeof data, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (len < sizeof from || from.sin_family != AF_INET) continue;
      handler->OnDatagram(socket.id, platform_network::FromSockaddr(from),
                          std::span<const uint8_t>(data, size_t(n)));
    }
  }

  // Reads what arrived and reports every whole frame; false when the link
  // ended (the peer closed it, it failed, or a frame's length was wrong).
  // The buffer only grows (to at most a frame and a chunk), so reads never
  // clear memory they are about to fill.
  bool ReadFrames(Link& link) {
    constexpr size_t kChunk = 65536;
    bool stop = false;  // reading was stopped: no more rounds
    for (int round = 0; round < 16; ++round) {
      if (link.in.size() - link.in_end < kChunk) {
        std::copy(link.in.begin() + std::ptrdiff_t(link.in_start),
                  link.in.begin() + std::ptrdiff_t(link.in_end), link.in.begin());
        link.in_end -= link.in_start;
        link.in_start = 0;
        if (link.in.size() - link.in_end < kChunk) link.in.resize(link.in_end + kChunk);
      }
      const size_t room = link.in.size() - link.in_end;
      ssize_t n;
      do {
        n = ::recv(link.fd, link.in.data() + link.in_end, room, MSG_DONTWAIT);
      } while (n < 0 && errno == EINTR);
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      link.in_end += size_t(n);
      while (link.in_end - link.in_start >= 4) {
        const uint8_t* head = link.in.data() + link.in_start;
        const uint32_t length = platform_network::LittleEndian32(head);
        if (length == 0 || length > NetworkPeers::kMaxFrame) return false;
        if (link.in_end - link.in_start < 4 + size_t(length)) break;
        handler->OnFrame(link.id, std::span<const uint8_t>(head + 4, length));
        link.in_start += 4 + size_t(length);
        std::lock_guard<std::mutex> lock(mutex);
        if (link.closing) return true;
        if (!link.reading) stop = true;
      }
      if (stop || size_t(n) < room) return true;
    }
    return true;
  }

  void Run() {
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
          if (link->closing && (link->Pending() == 0 || now >= link->close_by)) {
            finished.push_back(id);
            continue;
          }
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
            closing = link->closing;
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
    std::vector<std::shared_ptr<Link>> connections;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (auto it = links.begin(); it != links.end();) {
        if (it->second->kind == LinkKind::kConnection) {
          connections.push_back(it->second);
          ++it;
        } else {
          ::close(it->second->fd);
          it = links.erase(it);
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
        for (auto& link : connections) {
          if (link->read_ended) continue;
          if (!Flush(*link)) {
            link->read_ended = true;
            continue;
          }
          flushing = flushing || link->Pending() > 0;
        }
        if (!flushing && !shut) {
          for (auto& link : connections) ::shutdown(link->fd, SHUT_WR);
          shut = true;
        }
        for (auto& link : connections) {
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
        ssize_t n;
        do {
          n = ::recv(waiting[i]->fd, discard, sizeof discard, MSG_DONTWAIT);
        } while (n > 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
          waiting[i]->read_ended = true;
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [id, link] : links) ::close(link->fd);
    links.clear();
  }
};

namespace platform_network {
namespace {

// A link's own endpoint or its peer's (by getsockname or getpeername);
// empty when there is none.
template <typename Query>
NetAddress Endpoint(SocketPeers::Impl& impl, LinkId id, Query query) {
  std::lock_guard<std::mutex> lock(impl.mutex);
  std::shared_ptr<Link> link = impl.Find(id);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (!link || query(link->fd, reinterpret_cast<sockaddr*>(&a), &len) < 0) return {};
  return FromSockaddr(a);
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
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (auto& [id, link] : impl_->links) ::close(link->fd);
  impl_->links.clear();
}

LinkId SocketPeers::Listen(NetAddress local) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return kNoLink;
  platform_network::SetOption(fd, SOL_SOCKET, SO_REUSEADDR);
  const sockaddr_in a = platform_network::ToSockaddr(local);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0 || ::listen(fd, 64) < 0) {
    ::close(fd);
    return kNoLink;
  }
  return impl_->Add(fd, LinkKind::kListener);
}

LinkId SocketPeers::OpenDatagram(NetAddress local, bool broadcast) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoLink;
  if (broadcast) platform_network::SetOption(fd, SOL_SOCKET, SO_BROADCAST);
  const sockaddr_in a = platform_network::ToSockaddr(local);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) {
    ::close(fd);
    return kNoLink;
  }
  return impl_->Add(fd, LinkKind::kDatagram);
}

LinkId SocketPeers::Connect(NetAddress remote, int timeout_ms) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return kNoLink;
  const sockaddr_in a = platform_network::ToSockaddr(remote);
  int err = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) {
    err = errno;
    if (err == EINPROGRESS || err == EINTR) {
      const int64_t deadline = platform_network::SteadyMilliseconds() + timeout_ms;
      pollfd p{fd, POLLOUT, 0};
      int r;
      do {
        const int64_t left = deadline - platform_network::SteadyMilliseconds();
        r = left > 0 ? ::poll(&p, 1, int(left)) : 0;
      } while (r < 0 && errno == EINTR);
      socklen_t len = sizeof err;
      if (r != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = ETIMEDOUT;
    }
  }
  if (err != 0) {
    ::close(fd);
    return kNoLink;
  }
  platform_network::TuneConnection(fd);
  return impl_->Add(fd, LinkKind::kConnection);
}

bool SocketPeers::SendFrame(LinkId connection, std::span<const uint8_t> frame) {
  return SendFrame(connection, frame, {});
}

bool SocketPeers::SendFrame(LinkId connection, std::span<const uint8_t> head,
                            std::span<const uint8_t> tail) {
  const size_t length = head.size() + tail.size();
  if (length == 0 || length > kMaxFrame) return false;
  const uint8_t prefix[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                             uint8_t(length >> 24)};
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::shared_ptr<Link> link = impl_->Find(connection);
    if (!link || link->kind != LinkKind::kConnection || link->closing) return false;
    if (link->Pending() + 4 + length > kMaxQueuedBytes) return false;
    size_t sent = 0;
    if (link->Pending() == 0) {
      iovec parts[3] = {{const_cast<uint8_t*>(prefix), 4},
                        {const_cast<uint8_t*>(head.data()), head.size()},
                        {const_cast<uint8_t*>(tail.data()), tail.size()}};
      msghdr m{};
      m.msg_iov = parts;
      m.msg_iovlen = tail.empty() ? 2 : 3;
      ssize_t n;
      do {
        n = ::sendmsg(link->fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
      } while (n < 0 && errno == EINTR);
      // A failed socket is found by the thread's next poll.
      sent = n > 0 ? size_t(n) : 0;
      if (sent == 4 + length) return true;
    }
    // What the socket did not take waits as one piece.
    std::vector<uint8_t>& piece = link->out.emplace_back();
    piece.reserve(4 + length - sent);
    auto append = [&](std::span<const uint8_t> part, size_t offset) {
      if (sent >= offset + part.size()) return;
      const size_t skip = sent > offset ? sent - offset : 0;
      piece.insert(piece.end(), part.begin() + std::ptrdiff_t(skip), part.end());
    };
    wake = link->Pending() == 0;
    append(std::span<const uint8_t>(prefix, 4), 0);
    append(head, 4);
    append(tail, 4 + head.size());
    link->out_bytes += piece.size();
  }
  if (wake) impl_->Wake();
  return true;
}

bool SocketPeers::SendDatagram(LinkId socket, NetAddress to, std::span<const uint8_t> data) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::shared_ptr<Link> link = impl_->Find(socket);
  if (!link || link->kind != LinkKind::kDatagram) return false;
  const sockaddr_in a = platform_network::ToSockaddr(to);
  ssize_t n;
  do {
    n = ::sendto(link->fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (n < 0 && errno == EINTR);
  return n == ssize_t(data.size());
}

bool SocketPeers::HasRoom(LinkId connection, size_t frame_bytes) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::shared_ptr<Link> link = impl_->Find(connection);
  return link && link->kind == LinkKind::kConnection && !link->closing && frame_bytes >= 1 &&
         frame_bytes <= kMaxFrame && link->Pending() + 4 + frame_bytes <= kMaxQueuedBytes;
}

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
  return platform_network::Endpoint(*impl_, link, ::getsockname);
}

NetAddress SocketPeers::PeerAddress(LinkId link) {
  return platform_network::Endpoint(*impl_, link, ::getpeername);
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
