// POSIX sockets behind the WinSock-shaped calls of Platform_Socket.h.
#include "platform/net/Platform_Socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace platform::net {
namespace {

// Wraps POSIX socket calls and turns the errno of a reported failure into a WinSock code, kept per
// thread. Success does not clear that code, so it has meaning only after a failure, or after a
// Connect whose caller cleared it first. Endpoints pass through ToSockaddr and FromSockaddr, which
// swap only the port, since the address is already in network order. A non-blocking connection
// goes through Connect, WaitWritable and ConnectSucceeded, in that order.
thread_local int last_error = 0;
std::atomic<int> startups{0};

void Fail(int err) { last_error = WsaFromErrno(err); }

sockaddr_in ToSockaddr(Ipv4Endpoint e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(e.port);
  a.sin_addr.s_addr = e.address;
  return a;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& a) {
  return Ipv4Endpoint{a.sin_addr.s_addr, ntohs(a.sin_port)};
}

// The options are bits and can be combined: kPeek | kDontWait is 5, which gives MSG_PEEK |
// MSG_DONTWAIT.
int RecvFlags(int options) {
  int flags = 0;
  if (options & kPeek) flags |= MSG_PEEK;
  if (options & kWaitAll) flags |= MSG_WAITALL;
  if (options & kDontWait) flags |= MSG_DONTWAIT;
  return flags;
}

bool SetOption(SocketHandle s, int level, int name, bool on) {
  const int v = on ? 1 : 0;
  if (::setsockopt(s, level, name, &v, sizeof v) < 0) {
    Fail(errno);
    return false;
  }
  return true;
}

std::size_t Clamp(std::size_t n) {
  // A single transfer never exceeds what the int32 results can report.
  return n > static_cast<std::size_t>(INT_MAX) ? static_cast<std::size_t>(INT_MAX) : n;
}

}  // namespace

int WsaFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case EINTR:
      return kWsaEintr;
    case EACCES:
    case EPERM:
      return kWsaEacces;
    case EFAULT:
      return kWsaEfault;
    case EINVAL:
      return kWsaEinval;
    case EMFILE:
    case ENFILE:
      return kWsaEmfile;
#if EAGAIN != EWOULDBLOCK
    // Where both names have the same value, a second label would be a duplicate case and not
    // compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return kWsaEwouldblock;
    case EINPROGRESS:
      return kWsaEinprogress;
    case EALREADY:
      return kWsaEalready;
    case EBADF:
    // A closed or invalid descriptor reports 10038 like a non-socket, since a WinSock caller knows
    // only socket handles.
    case ENOTSOCK:
      return kWsaEnotsock;
    case EDESTADDRREQ:
      return kWsaEdestaddrreq;
    case EMSGSIZE:
      return kWsaEmsgsize;
    case EPROTOTYPE:
      return kWsaEprototype;
    case ENOPROTOOPT:
      return kWsaEnoprotoopt;
    case EPROTONOSUPPORT:
      return kWsaEprotonosupport;
    case ESOCKTNOSUPPORT:
      return kWsaEsocktnosupport;
    case EOPNOTSUPP:
      return kWsaEopnotsupp;
    case EPFNOSUPPORT:
      return kWsaEpfnosupport;
    case EAFNOSUPPORT:
      return kWsaEafnosupport;
    case EADDRINUSE:
      return kWsaEaddrinuse;
    case EADDRNOTAVAIL:
      return kWsaEaddrnotavail;
    case ENETDOWN:
      return kWsaEnetdown;
    case ENETUNREACH:
      return kWsaEnetunreach;
    case ENETRESET:
      return kWsaEnetreset;
    case ECONNABORTED:
      return kWsaEconnaborted;
    case ECONNRESET:
    // Sending on a connection the peer has dropped can give EPIPE; callers see it as the same
    // reset, 10054.
    case EPIPE:
      return kWsaEconnreset;
    case ENOBUFS:
    case ENOMEM:
      return kWsaEnobufs;
    case EISCONN:
      return kWsaEisconn;
    case ENOTCONN:
      return kWsaEnotconn;
    case ESHUTDOWN:
      return kWsaEshutdown;
    case ETIMEDOUT:
      return kWsaEtimedout;
    case ECONNREFUSED:
      return kWsaEconnrefused;
    case ELOOP:
      return kWsaEloop;
    case ENAMETOOLONG:
      return kWsaEnametoolong;
    case EHOSTDOWN:
      return kWsaEhostdown;
    case EHOSTUNREACH:
      return kWsaEhostunreach;
    default:
      return kWsaEinval;
  }
}

int LastError() { return last_error; }
void SetLastError(int code) { last_error = code; }

void Startup() { startups.fetch_add(1, std::memory_order_relaxed); }
void Cleanup() { startups.fetch_sub(1, std::memory_order_relaxed); }

SocketHandle OpenSocket(Transport transport) {
  const int s = transport == Transport::Tcp
                    ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                    : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    Fail(errno);
    return kInvalidSocket;
  }
  return s;
}

void CloseSocket(SocketHandle s) {
  if (s >= 0) ::close(s);
}

void ShutdownSend(SocketHandle s) {
  // Ends only the sending half: the peer reads to the end of the stream, while this side can still
  // receive.
  if (s >= 0) ::shutdown(s, SHUT_WR);
}

bool SetNonBlocking(SocketHandle s, bool on) {
  const int flags = ::fcntl(s, F_GETFL);
  // The current flags are read first and written back with one bit changed, so that other status
  // flags survive.
  if (flags < 0 || ::fcntl(s, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool IsNonBlocking(SocketHandle s) {
  const int flags = ::fcntl(s, F_GETFL);
  // A failed query counts as blocking and leaves the last error alone.
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

bool SetNoDelay(SocketHandle s, bool on) { return SetOption(s, IPPROTO_TCP, TCP_NODELAY, on); }

bool SetSendBuffer(SocketHandle s, int bytes) {
  if (::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) < 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool SetReuseAddress(SocketHandle s) { return SetOption(s, SOL_SOCKET, SO_REUSEADDR, true); }

bool SetBroadcast(SocketHandle s) { return SetOption(s, SOL_SOCKET, SO_BROADCAST, true); }

bool Bind(SocketHandle s, Ipv4Endpoint local) {
  const sockaddr_in a = ToSockaddr(local);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool Listen(SocketHandle s, int backlog) {
  if (::listen(s, backlog) < 0) {
    Fail(errno);
    return false;
  }
  return true;
}

SocketHandle Accept(SocketHandle s, Ipv4Endpoint* peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // On Linux the new socket does not take over the listener's O_NONBLOCK, so it starts out
  // blocking; a caller that wants the listener's mode copies it with IsNonBlocking and
  // SetNonBlocking.
  const int c = ::accept4(s, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  if (c < 0) {
    Fail(errno);
    return kInvalidSocket;
  }
  if (peer) *peer = FromSockaddr(a);
  return c;
}

bool Connect(SocketHandle s, Ipv4Endpoint remote) {
  const sockaddr_in a = ToSockaddr(remote);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return true;
  int err = errno;
  // Calling connect again after an interruption would not restart it but report EALREADY, hence
  // the wait. A non-blocking socket skips this and is reported below as under way.
  if (err == EINTR && !IsNonBlocking(s)) {
    // An interrupted blocking connect goes on in the background: wait for it
    // to finish and take its outcome, as a blocking caller expects.
    pollfd p{s, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    socklen_t len = sizeof err;
    // SO_ERROR gives the outcome of the finished attempt: 0 when connected, otherwise an errno
    // value that goes through the same translation as a direct failure.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
    if (err == 0) return true;
  }
  if (err == EINPROGRESS || err == EAGAIN || err == EINTR) {
    // The result is true although nothing is connected yet; the code 10035 is what tells this case
    // from an immediate connection, which leaves the last error as it was.
    last_error = kWsaEwouldblock;
    return true;
  }
  Fail(err);
  return false;
}

bool PeerEndpoint(SocketHandle s, Ipv4Endpoint* peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getpeername(s, reinterpret_cast<sockaddr*>(&a), &len) < 0) {
    Fail(errno);
    return false;
  }
  if (peer) *peer = FromSockaddr(a);
  return true;
}

bool WaitWritable(SocketHandle s, int ms) {
  pollfd p{s, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  // A timeout gives r == 0 and so false, without setting the last error. A failed connect can also
  // make the socket writable, so true here does not yet mean connected. A negative ms waits
  // without limit.
  return r == 1 && (p.revents & POLLOUT) != 0;
}

bool ConnectSucceeded(SocketHandle s) {
  int err = 0;
  socklen_t len = sizeof err;
  // Reading SO_ERROR also clears it, so the outcome must be taken once and remembered: a second
  // call after a failure could find 0 and report success.
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
  if (err != 0) Fail(err);
  return err == 0;
}

bool LocalEndpoint(SocketHandle s, Ipv4Endpoint* local) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) < 0) {
    Fail(errno);
    return false;
  }
  if (local) *local = FromSockaddr(a);
  return true;
}

long Send(SocketHandle s, const void* a, std::size_t na, const void* b, std::size_t nb) {
  iovec parts[2] = {{const_cast<void*>(a), Clamp(na)}, {const_cast<void*>(b), Clamp(nb)}};
  msghdr m{};
  m.msg_iov = parts;
  // With nb of 0 the second piece is left out, so b may be null.
  m.msg_iovlen = nb > 0 ? 2 : 1;
  ssize_t r;
  do {
    // MSG_NOSIGNAL turns the SIGPIPE of a broken connection, which would end the process by
    // default, into an ordinary EPIPE error.
    r = ::sendmsg(s, &m, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    Fail(errno);
    return -1;
  }
  // The count runs over both pieces and may fall short on a stream: with na 4 and nb 100, a result
  // of 50 means all of a and 46 bytes of b were taken.
  return static_cast<long>(r);
}

long SendTo(SocketHandle s, const void* data, std::size_t n, Ipv4Endpoint remote) {
  const sockaddr_in a = ToSockaddr(remote);
  ssize_t r;
  do {
    r = ::sendto(s, data, Clamp(n), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    Fail(errno);
    return -1;
  }
  return static_cast<long>(r);
}

long Receive(SocketHandle s, void* data, std::size_t n, int options) {
  ssize_t r;
  do {
    r = ::recv(s, data, Clamp(n), RecvFlags(options));
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    Fail(errno);
    return -1;
  }
  // On a stream, 0 for a non-empty buffer means the peer has finished sending; on a datagram
  // socket it can be an empty datagram.
  return static_cast<long>(r);
}

long ReceiveFrom(SocketHandle s, void* data, std::size_t n, Ipv4Endpoint* sender, int options) {
  // Zeroed so that an address the system does not fill in fails the AF_INET test below, and
  // *sender then keeps the caller's value.
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ssize_t r;
  do {
    r = ::recvfrom(s, data, Clamp(n), RecvFlags(options), reinterpret_cast<sockaddr*>(&a), &len);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    Fail(errno);
    return -1;
  }
  // A connected stream socket leaves the address untouched.
  if (sender && len >= sizeof a && a.sin_family == AF_INET) *sender = FromSockaddr(a);
  return static_cast<long>(r);
}

bool ResolveHost(const char* host, std::uint32_t* address) {
  if (host == nullptr) {
    last_error = kWsaHostNotFound;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  // getaddrinfo returns its own error codes rather than errno values, so its failures are set
  // directly as 11001 instead of passing through Fail.
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    last_error = kWsaHostNotFound;
    return false;
  }
  bool ok = false;
  // The first IPv4 entry wins; *address is written only on success.
  for (addrinfo* p = found; p; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      *address = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
      ok = true;
      break;
    }
  }
  ::freeaddrinfo(found);
  if (!ok) last_error = kWsaHostNotFound;
  return ok;
}

std::uint32_t ParseDotted(const char* text) {
  if (text == nullptr) return INADDR_NONE;
  return ::inet_addr(text);
}

std::string FormatDotted(std::uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::string HostName() {
  char name[256] = {};
  // The last byte is held back from gethostname and stays zero, so the text is terminated even if
  // a name fills the rest.
  if (::gethostname(name, sizeof name - 1) < 0) {
    Fail(errno);
    return {};
  }
  return name;
}

}  // namespace platform::net
