// IPv4 sockets for the network library, on POSIX, with the behaviour games
// written against WinSock 1.1 expect: every failure leaves a WinSock error
// code (10035 would-block, 10054 reset, ...) in a per-thread last error, sends
// never raise SIGPIPE, listeners may rebind over TIME_WAIT, and non-blocking
// mode is tracked so accepted sockets can inherit their listener's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::net {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// WinSock error codes the library reports (games compare against them).
enum WsaError : int {
  kWsaEintr = 10004,
  kWsaEbadf = 10009,
  kWsaEacces = 10013,
  kWsaEfault = 10014,
  kWsaEinval = 10022,
  kWsaEmfile = 10024,
  kWsaEwouldblock = 10035,
  kWsaEinprogress = 10036,
  kWsaEalready = 10037,
  kWsaEnotsock = 10038,
  kWsaEdestaddrreq = 10039,
  kWsaEmsgsize = 10040,
  kWsaEprototype = 10041,
  kWsaEnoprotoopt = 10042,
  kWsaEprotonosupport = 10043,
  kWsaEsocktnosupport = 10044,
  kWsaEopnotsupp = 10045,
  kWsaEpfnosupport = 10046,
  kWsaEafnosupport = 10047,
  kWsaEaddrinuse = 10048,
  kWsaEaddrnotavail = 10049,
  kWsaEnetdown = 10050,
  kWsaEnetunreach = 10051,
  kWsaEnetreset = 10052,
  kWsaEconnaborted = 10053,
  kWsaEconnreset = 10054,
  kWsaEnobufs = 10055,
  kWsaEisconn = 10056,
  kWsaEnotconn = 10057,
  kWsaEshutdown = 10058,
  kWsaEtimedout = 10060,
  kWsaEconnrefused = 10061,
  kWsaEloop = 10062,
  kWsaEnametoolong = 10063,
  kWsaEhostdown = 10064,
  kWsaEhostunreach = 10065,
  kWsaHostNotFound = 11001,
};

// An IPv4 endpoint: the address in network byte order (as inet_addr gives
// it) and the port in host order.
struct Ipv4Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

enum class Transport { Tcp, Udp };

// Receive options.
inline constexpr int kPeek = 1;      // leave the bytes queued
inline constexpr int kWaitAll = 2;   // a blocking receive waits for all n bytes
inline constexpr int kDontWait = 4;  // never block, whatever the socket's mode

// The WinSock code for an errno value (unknown values give 10022).
int WsaFromErrno(int err);

// The calling thread's last error, as WinSock's WSAGetLastError.
int LastError();
void SetLastError(int code);

// Counts start-ups and clean-ups; POSIX needs neither.
void Startup();
void Cleanup();

SocketHandle OpenSocket(Transport transport);
void CloseSocket(SocketHandle s);
void ShutdownSend(SocketHandle s);
bool SetNonBlocking(SocketHandle s, bool on);
bool IsNonBlocking(SocketHandle s);
bool SetNoDelay(SocketHandle s, bool on);
// Fixes the room the system keeps for bytes sent but not yet taken by the
// peer (it keeps twice `bytes`, for its own bookkeeping), instead of letting
// it grow as it sees fit.
bool SetSendBuffer(SocketHandle s, int bytes);
bool SetReuseAddress(SocketHandle s);
// Lets a datagram socket send to broadcast addresses.
bool SetBroadcast(SocketHandle s);

bool Bind(SocketHandle s, Ipv4Endpoint local);
bool Listen(SocketHandle s, int backlog);
// The accepted socket, or kInvalidSocket; peer receives the remote endpoint.
SocketHandle Accept(SocketHandle s, Ipv4Endpoint* peer);
// True when connected or (non-blocking) under way; a connect that is still in
// progress counts as success, as WinSock's would-block does for its callers.
bool Connect(SocketHandle s, Ipv4Endpoint remote);
bool PeerEndpoint(SocketHandle s, Ipv4Endpoint* peer);
// Waits up to ms milliseconds for room to send; false when none came.
bool WaitWritable(SocketHandle s, int ms);
// After a non-blocking connect became writable: whether it succeeded (the
// last error says why not).
bool ConnectSucceeded(SocketHandle s);
bool LocalEndpoint(SocketHandle s, Ipv4Endpoint* local);

// Byte counts or -1 with the last error set. Gathers up to two pieces into one
// send call, so a frame and its payload leave as one write.
long Send(SocketHandle s, const void* a, std::size_t na, const void* b = nullptr,
          std::size_t nb = 0);
long SendTo(SocketHandle s, const void* data, std::size_t n, Ipv4Endpoint remote);
long Receive(SocketHandle s, void* data, std::size_t n, int options = 0);
long ReceiveFrom(SocketHandle s, void* data, std::size_t n, Ipv4Endpoint* sender, int options = 0);

// Name resolution for IPv4 (names and dotted texts); false when it fails.
bool ResolveHost(const char* host, std::uint32_t* address);
// inet_addr: a dotted address in network order, 0xFFFFFFFF when not one.
std::uint32_t ParseDotted(const char* text);
// inet_ntoa: the dotted text of an address in network order.
std::string FormatDotted(std::uint32_t address);
// The machine's host name, whole.
std::string HostName();

}  // namespace platform::net
