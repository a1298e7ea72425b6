// CSocket: one TCP or UDP socket that sends and receives whole messages
// between the wire and a CBuffer. Over TCP a message is framed by a 16-bit
// little-endian length (format 0), ended by a separator text (format 1), or
// not framed at all (format 2); over UDP a message is one datagram of at most
// 8195 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/net/Platform_Socket.h"

class CBuffer;

class CSocket {
 public:
  static constexpr int kMaxDatagram = 8195;
  static constexpr int kMaxFramed = 65535;  // what the 16-bit prefix can carry
  static constexpr int kTextScan = 65536;   // bytes looked at for a separator
  static constexpr int kSeparatorMax = 31;

  CSocket();
  explicit CSocket(platform::net::SocketHandle accepted);
  ~CSocket();
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;

  // Mode 0 blocking, 1 non-blocking once connected, 2 non-blocking connect.
  bool tcpconnect(const char* host, int port, int mode);
  bool tcplisten(int port, int backlog, int mode);
  // The accepted connection (non-blocking when the listener is or mode > 0),
  // or null; the peer's address goes to SenderAddr.
  CSocket* tcpaccept(int mode);
  bool udpconnect(int port, int mode);
  void setsync(int mode);
  void setnagle(bool flag);
  // False when the socket has no peer or the connection failed; never blocks.
  bool tcpconnected();
  const char* tcpip();
  int SetFormat(int mode, const char* separator);

  // Bytes sent (prefix or separator included), or minus the WinSock error.
  int sendmessage(const char* ip, int port, CBuffer* buffer);
  // Bytes received into the buffer (> 0), 0 when the peer closed, -1 on
  // failure with lasterror() telling why (10035: nothing complete yet).
  int receivemessage(int length, CBuffer* buffer);
  int receivetext(char* area, int maximum);
  int peekmessage(int length, CBuffer* buffer);

  // Bytes of accepted messages still waiting for room in the socket.
  int queued() const { return static_cast<int>(outbox_.size()); }

  static int lasterror();
  static const char* GetIp(const char* host);
  static const char* lastinIP();
  static int lastinPort();
  static const char* myhost();
  static int SockStart();
  static int SockExit();

  bool udp;
  std::int32_t format;
  char separator[kSeparatorMax + 1];
  platform::net::SocketHandle socket;

  static platform::net::Ipv4Endpoint SenderAddr;
  static constexpr int SenderAddrSize = 16;

 private:
  bool Blocking() const { return !nonblocking_; }
  void SetNonBlocking(bool on);
  int ReceiveFramed(CBuffer* buffer);
  int ReceiveRaw(int length, CBuffer* buffer);
  // Sends the frame's pieces; a non-blocking socket that takes only part of
  // them keeps the rest queued so the stream never loses a frame's tail.
  int SendFrame(const unsigned char* head, int nhead, const unsigned char* body, int nbody);
  // Pushes out bytes left over from an earlier partial send; false when some
  // remain (the socket would block) or the send failed.
  bool FlushOutbox();
  unsigned char* Scratch();
  // Grows the spare storage so it holds n bytes (keeping what it holds).
  bool Spare(int n);
  // Hands the first n spare bytes to the buffer, taking its storage as spare.
  void Deliver(CBuffer* buffer, int n);

  bool nonblocking_ = false;
  // A length-prefixed message that has partly arrived: frame_have_ bytes,
  // the first two in prefix_ and the payload so far in spare_.
  unsigned char prefix_[2] = {};
  int frame_have_ = 0;
  // Storage that receives land in before a buffer takes it over (malloc'd,
  // swapped with the buffer's own on delivery).
  unsigned char* spare_ = nullptr;
  std::int32_t spare_capacity_ = 0;
  std::vector<unsigned char> outbox_;
  std::vector<unsigned char> scratch_;
};
