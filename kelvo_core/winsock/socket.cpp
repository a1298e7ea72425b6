// CSocket set-up, message framing and the class-wide address and text areas.
#include "kelvo_core/winsock/socket.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kelvo_core/winsock/buffer.h"

namespace net = platform::net;

net::Ipv4Endpoint CSocket::SenderAddr;

namespace {

char dotted_peer[16];
char dotted_host[16];
char dotted_sender[16];
std::string host_name;

const char* Dotted(char (&area)[16], std::uint32_t address) {
  const std::string text = net::FormatDotted(address);
  std::memcpy(area, text.c_str(), std::min(text.size() + 1, sizeof area));
  area[sizeof area - 1] = '\0';
  return area;
}

// Failure with a code of our own: -1 for the receive paths, whose callers
// read the code from lasterror(); the send paths return the code negated.
int Refuse(int code) {
  net::SetLastError(code);
  return -1;
}

int RefuseSend(int code) {
  net::SetLastError(code);
  return -code;
}

}  // namespace

CSocket::CSocket() : udp(false), format(0), separator{}, socket(net::kInvalidSocket) {}

CSocket::CSocket(net::SocketHandle accepted)
    : udp(false), format(0), separator{}, socket(accepted) {}

CSocket::~CSocket() {
  std::free(spare_);
  if (socket == net::kInvalidSocket) return;
  // A message accepted whole still owes its tail: give it a short, bounded
  // chance to leave before the connection goes.
  for (int tries = 0; !outbox_.empty() && tries < 20; ++tries) {
    if (FlushOutbox() || net::LastError() != net::kWsaEwouldblock) break;
    net::WaitWritable(socket, 50);
  }
  net::ShutdownSend(socket);
  net::CloseSocket(socket);
}

void CSocket::SetNonBlocking(bool on) {
  if (net::SetNonBlocking(socket, on)) nonblocking_ = on;
}

bool CSocket::tcpconnect(const char* host, int port, int mode) {
  if (socket != net::kInvalidSocket) return false;
  const net::SocketHandle s = net::OpenSocket(net::Transport::Tcp);
  if (s == net::kInvalidSocket) return false;
  net::Ipv4Endpoint remote;
  if (!net::ResolveHost(host, &remote.address)) {
    net::CloseSocket(s);
    return false;
  }
  remote.port = static_cast<std::uint16_t>(port);
  socket = s;
  if (mode == 2) SetNonBlocking(true);
  if (!net::Connect(s, remote)) {
    net::CloseSocket(s);
    socket = net::kInvalidSocket;
    nonblocking_ = false;
    return false;
  }
  if (mode == 1) SetNonBlocking(true);
  return true;
}

bool CSocket::tcplisten(int port, int backlog, int mode) {
  if (socket != net::kInvalidSocket) return false;
  const net::SocketHandle s = net::OpenSocket(net::Transport::Tcp);
  if (s == net::kInvalidSocket) return false;
  socket = s;
  // A restarted server must get its port back while old connections linger.
  net::SetReuseAddress(s);
  if (mode != 0) SetNonBlocking(true);
  if (!net::Bind(s, {0, static_cast<std::uint16_t>(port)}) || !net::Listen(s, backlog)) {
    net::CloseSocket(s);
    socket = net::kInvalidSocket;
    nonblocking_ = false;
    return false;
  }
  return true;
}

CSocket* CSocket::tcpaccept(int mode) {
  const net::SocketHandle c = net::Accept(socket, &SenderAddr);
  if (c == net::kInvalidSocket) return nullptr;
  auto* accepted = new CSocket(c);
  // WinSock hands the listener's blocking mode on to what it accepts.
  if (nonblocking_ || mode > 0) accepted->SetNonBlocking(true);
  return accepted;
}

bool CSocket::udpconnect(int port, int mode) {
  if (socket != net::kInvalidSocket) return false;
  const net::SocketHandle s = net::OpenSocket(net::Transport::Udp);
  if (s == net::kInvalidSocket) return false;
  socket = s;
  if (mode != 0) SetNonBlocking(true);
  if (!net::Bind(s, {0, static_cast<std::uint16_t>(port)})) {
    net::CloseSocket(s);
    socket = net::kInvalidSocket;
    nonblocking_ = false;
    return false;
  }
  udp = true;
  return true;
}

void CSocket::setsync(int mode) { SetNonBlocking(mode != 0); }

void CSocket::setnagle(bool flag) { net::SetNoDelay(socket, flag); }

bool CSocket::tcpconnected() {
  // A refused or never-made connection has no peer; a peek alone would read
  // that as alive. The peek never blocks, whatever the socket's mode.
  if (!net::PeerEndpoint(socket, nullptr)) return false;
  unsigned char byte;
  if (net::Receive(socket, &byte, 1, net::kPeek | net::kDontWait) < 0 &&
      net::LastError() != net::kWsaEwouldblock) {
    return false;
  }
  return true;
}

const char* CSocket::tcpip() {
  if (!net::PeerEndpoint(socket, &SenderAddr)) return nullptr;
  return Dotted(dotted_peer, SenderAddr.address);
}

int CSocket::SetFormat(int mode, const char* text) {
  const int previous = format;
  format = mode;
  if (mode == 1 && text != nullptr && *text != '\0') {
    // Longer separators are cut to what the field holds.
    const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(kSeparatorMax));
    std::memcpy(separator, text, n);
    separator[n] = '\0';
  }
  return previous;
}

bool CSocket::Spare(int n) {
  if (spare_capacity_ > n) return true;
  // Sized as a buffer grows for n bytes, so a delivered buffer looks grown.
  const std::int32_t grown = n + CBuffer::kInitialCapacity;
  auto* bigger = static_cast<unsigned char*>(std::realloc(spare_, static_cast<std::size_t>(grown)));
  if (bigger == nullptr) return false;
  spare_ = bigger;
  spare_capacity_ = grown;
  return true;
}

void CSocket::Deliver(CBuffer* buffer, int n) {
  if (buffer->data == nullptr) return;
  buffer->Exchange(spare_, spare_capacity_, n);
}

unsigned char* CSocket::Scratch() {
  if (scratch_.empty()) scratch_.resize(kTextScan);
  return scratch_.data();
}

bool CSocket::FlushOutbox() {
  while (!outbox_.empty()) {
    const long r = net::Send(socket, outbox_.data(), outbox_.size());
    if (r < 0) return false;
    outbox_.erase(outbox_.begin(), outbox_.begin() + r);
  }
  return true;
}

int CSocket::SendFrame(const unsigned char* head, int nhead, const unsigned char* body, int nbody) {
  // Bytes still owed from an earlier message go first; while they cannot,
  // the new message is refused as would-block rather than interleaved.
  if (!outbox_.empty() && !FlushOutbox()) return -net::LastError();
  const long total = static_cast<long>(nhead) + nbody;
  long sent = net::Send(socket, head, static_cast<std::size_t>(nhead), body,
                        static_cast<std::size_t>(nbody));
  if (sent < 0) return -net::LastError();
  if (total == 0) return 0;
  while (sent < total) {
    const long from_head = std::max(0L, static_cast<long>(nhead) - sent);
    const unsigned char* rest_head = head + (nhead - from_head);
    const long from_body = total - sent - from_head;
    const unsigned char* rest_body = body + (nbody - from_body);
    if (!Blocking()) {
      // Keep the tail; the frame is accepted whole and leaves on later calls.
      outbox_.insert(outbox_.end(), rest_head, rest_head + from_head);
      outbox_.insert(outbox_.end(), rest_body, rest_body + from_body);
      break;
    }
    const long r = net::Send(socket, rest_head, static_cast<std::size_t>(from_head), rest_body,
                             static_cast<std::size_t>(from_body));
    if (r <= 0) return -net::LastError();
    sent += r;
  }
  return static_cast<int>(total);
}

int CSocket::sendmessage(const char* ip, int port, CBuffer* buffer) {
  const auto* payload = buffer->data;
  const int size = buffer->size;
  if (udp) {
    const int n = std::min(size, kMaxDatagram);
    const net::Ipv4Endpoint to{net::ParseDotted(ip), static_cast<std::uint16_t>(port)};
    const long r = net::SendTo(socket, payload, static_cast<std::size_t>(n), to);
    return r < 0 ? -net::LastError() : static_cast<int>(r);
  }
  switch (format) {
    case 0: {
      // The prefix cannot carry a larger size; sending it anyway would
      // desynchronise the peer's stream.
      if (size > kMaxFramed) return RefuseSend(net::kWsaEmsgsize);
      const unsigned char prefix[2] = {static_cast<unsigned char>(size),
                                       static_cast<unsigned char>(size >> 8)};
      return SendFrame(prefix, 2, payload, size);
    }
    case 1:
      return SendFrame(payload, size, reinterpret_cast<const unsigned char*>(separator),
                       static_cast<int>(std::strlen(separator)));
    case 2:
      return SendFrame(payload, size, nullptr, 0);
    default:
      return 0;
  }
}

int CSocket::ReceiveFramed(CBuffer* buffer) {
  const int flags = Blocking() ? net::kWaitAll : 0;
  for (;;) {
    long r;
    if (frame_have_ < 2) {
      r = net::Receive(socket, prefix_ + frame_have_, static_cast<std::size_t>(2 - frame_have_),
                       flags);
    } else {
      const int n = prefix_[0] | prefix_[1] << 8;
      if (frame_have_ == 2 + n) break;
      if (!Spare(n)) return Refuse(net::kWsaEnobufs);
      const int got = frame_have_ - 2;
      r = net::Receive(socket, spare_ + got, static_cast<std::size_t>(n - got), flags);
    }
    if (r < 0) return -1;  // what arrived stays for the next call
    if (r == 0) {
      frame_have_ = 0;  // the peer closed; a torn message cannot complete
      return 0;
    }
    frame_have_ += static_cast<int>(r);
  }
  const int n = frame_have_ - 2;
  frame_have_ = 0;
  if (n > 0) Deliver(buffer, n);
  return n;
}

int CSocket::ReceiveRaw(int length, CBuffer* buffer) {
  if (length == 0) return 0;
  const int n = std::min(length, kTextScan);
  if (frame_have_ > 0) {
    // Bytes of a torn length-prefixed message come first, in stream order;
    // what is left of them is read as the start of the next message.
    std::vector<unsigned char> torn(prefix_, prefix_ + std::min(frame_have_, 2));
    if (frame_have_ > 2) torn.insert(torn.end(), spare_, spare_ + (frame_have_ - 2));
    const int k = std::min(n, frame_have_);
    buffer->Replace(torn.data(), k);
    frame_have_ -= k;
    for (int i = 0; i < frame_have_ && i < 2; ++i) prefix_[i] = torn[k + i];
    if (frame_have_ > 2) std::memcpy(spare_, torn.data() + k + 2, frame_have_ - 2);
    return k;
  }
  if (!Spare(n)) return Refuse(net::kWsaEnobufs);
  const long r = net::Receive(socket, spare_, static_cast<std::size_t>(n));
  if (r > 0) Deliver(buffer, static_cast<int>(r));
  return static_cast<int>(r);
}

int CSocket::receivemessage(int length, CBuffer* buffer) {
  if (!outbox_.empty()) FlushOutbox();
  if (udp) {
    if (!Spare(kMaxDatagram)) return Refuse(net::kWsaEnobufs);
    const long r = net::ReceiveFrom(socket, spare_, kMaxDatagram, &SenderAddr);
    if (r > 0) Deliver(buffer, static_cast<int>(r));
    return static_cast<int>(r);
  }
  if (length > 0 || (format == 2 && length == 0)) return ReceiveRaw(length, buffer);
  if (length < 0) return Refuse(net::kWsaEinval);
  if (format == 0) return ReceiveFramed(buffer);
  if (format == 1) {
    unsigned char* area = Scratch();
    const int r = receivetext(reinterpret_cast<char*>(area), kTextScan);
    if (r > 0) buffer->Replace(area, r);
    return r;
  }
  return Refuse(net::kWsaEinval);
}

int CSocket::receivetext(char* area, int maximum) {
  if (area == nullptr || maximum <= 0) return Refuse(net::kWsaEinval);
  const long r = net::Receive(socket, area, static_cast<std::size_t>(maximum), net::kPeek);
  if (r < 0) return -1;
  if (r == 0) return 0;  // the peer closed and nothing is left
  const std::size_t s = std::strlen(separator);
  const char* end = area + r;
  const char* sep = separator;
  const char* hit = std::search(static_cast<const char*>(area), end, sep, sep + s);
  if (hit == end) {
    // No whole message yet: it stays queued. A full scan without a separator
    // can never complete, which is reported as too long instead.
    return Refuse(r >= maximum ? net::kWsaEmsgsize : net::kWsaEwouldblock);
  }
  const std::size_t take = static_cast<std::size_t>(hit - area) + s;
  if (take == 0) return 0;
  const long got = net::Receive(socket, area, take);
  return static_cast<int>(got);
}

int CSocket::peekmessage(int length, CBuffer* buffer) {
  if (length < 0) return Refuse(net::kWsaEinval);
  const int n = length == 0 ? kTextScan : std::min(length, kTextScan);
  unsigned char* area = Scratch();
  const long r =
      net::ReceiveFrom(socket, area, static_cast<std::size_t>(n), &SenderAddr, net::kPeek);
  if (r < 0) return -1;
  buffer->Replace(area, static_cast<int>(r));
  return static_cast<int>(r);
}

int CSocket::lasterror() { return net::LastError(); }

const char* CSocket::GetIp(const char* host) {
  std::uint32_t address;
  if (!net::ResolveHost(host, &address)) return nullptr;
  return Dotted(dotted_host, address);
}

const char* CSocket::lastinIP() { return Dotted(dotted_sender, SenderAddr.address); }

int CSocket::lastinPort() { return SenderAddr.port; }

const char* CSocket::myhost() {
  host_name = net::HostName();
  return host_name.c_str();
}

int CSocket::SockStart() {
  net::Startup();
  return 1;
}

int CSocket::SockExit() {
  net::Cleanup();
  return 1;
}
