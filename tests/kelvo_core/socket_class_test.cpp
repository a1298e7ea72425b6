// CSocket against real peers on 127.0.0.1: wire formats byte for byte, split
// and joined messages, closed peers, refused connections, UDP datagrams and
// the WinSock behaviours games rely on.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelvo_core/winsock/buffer.h"
#include "kelvo_core/winsock/socket.h"
#include "net_peer_support.h"

namespace {

using net_test::Eventually;
using Bytes = std::vector<unsigned char>;

// Copies the whole buffer from its start, whatever the read position is, so checks do not depend
// on what was read before.
Bytes Contents(const CBuffer& b) { return Bytes(b.data, b.data + b.size); }

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A CSocket connected to a plain peer socket.
struct Pair {
  // Declared first so that it is already listening when the constructor body connects to its port.
  net_test::Listener listener;
  std::unique_ptr<CSocket> sock = std::make_unique<CSocket>();
  int peer = -1;
  // The mode goes straight to tcpconnect; the tests use 0 for a blocking socket and 1 for a
  // non-blocking one. If connecting fails, peer stays -1, so every test checks it before using the
  // pair.
  explicit Pair(int mode = 0) {
    if (sock->tcpconnect("127.0.0.1", listener.port, mode)) peer = listener.Accept();
    if (sock->socket >= 0) net_test::SetTimeouts(sock->socket);
  }
  // A test that closes the peer itself must set peer back to -1, otherwise the descriptor would be
  // closed a second time here.
  ~Pair() {
    if (peer >= 0) close(peer);
  }
  // Waits until the CSocket has bytes queued.
  bool Arrived() { return net_test::Readable(sock->socket); }
};

TEST(SocketFormats, LengthPrefixedWireBytes) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  CBuffer b;
  b.writechars("hello");
  b.readbyte();  // positions do not matter: the whole contents go out
  // The result counts the two prefix bytes as well, 2 + 5 = 7. On the wire the length is
  // little-endian and covers the payload only, hence 5, 0.
  EXPECT_EQ(p.sock->sendmessage("", 0, &b), 7);
  EXPECT_EQ(net_test::ReadExactly(p.peer, 7), (Bytes{5, 0, 'h', 'e', 'l', 'l', 'o'}));
}

TEST(SocketFormats, SeparatorWireBytesAndReceive) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  // SetFormat answers with the format that was in force before the call, here the initial 0.
  EXPECT_EQ(p.sock->SetFormat(1, "\r\n"), 0);
  CBuffer b;
  b.writechars("hi");
  EXPECT_EQ(p.sock->sendmessage("", 0, &b), 4);
  EXPECT_EQ(net_test::ReadExactly(p.peer, 4), (Bytes{'h', 'i', '\r', '\n'}));

  net_test::SendText(p.peer, "hi\r\nnext");
  ASSERT_TRUE(p.Arrived());
  CBuffer in;
  // The separator belongs to the message handed out, so \"hi\" arrives as 4 bytes. The text behind
  // it must not leak into this buffer.
  EXPECT_EQ(p.sock->receivemessage(0, &in), 4);
  EXPECT_EQ(Contents(in), (Bytes{'h', 'i', '\r', '\n'}));
  EXPECT_EQ(in.readpos, 0);
}

TEST(SocketFormats, RawSendsPayloadOnly) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  p.sock->SetFormat(2, "");
  CBuffer b;
  b.writechars("raw");
  EXPECT_EQ(p.sock->sendmessage("", 0, &b), 3);
  EXPECT_EQ(net_test::ReadExactly(p.peer, 3), ToBytes("raw"));
  // A format number the socket does not know is accepted here, but sending under it returns 0.
  p.sock->SetFormat(7, "");
  EXPECT_EQ(p.sock->sendmessage("", 0, &b), 0);
}

TEST(SocketFormats, SeparatorIsCutAndEmptyKeepsThePrevious) {
  CSocket s;
  const std::string long_sep(40, '#');
  EXPECT_EQ(s.SetFormat(1, ""), 0);
  EXPECT_STREQ(s.separator, "");
  s.SetFormat(1, long_sep.c_str());
  // Of the 40 characters given, 31 are kept, and the stored text is still terminated.
  EXPECT_EQ(std::string(s.separator), std::string(31, '#'));
  s.SetFormat(1, "|");
  // An empty separator leaves the stored one alone. The result is 1 because the format before this
  // call was already 1.
  EXPECT_EQ(s.SetFormat(1, ""), 1);
  EXPECT_STREQ(s.separator, "|");
}

TEST(SocketFormats, EmptySeparatorSendsThePayloadAlone) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  p.sock->SetFormat(1, "");
  CBuffer b;
  b.writechars("abc");
  EXPECT_EQ(p.sock->sendmessage("", 0, &b), 3);
  EXPECT_EQ(net_test::ReadExactly(p.peer, 3), ToBytes("abc"));
}

// A size the 16-bit prefix cannot carry is refused before anything is sent.
TEST(SocketFormats, OversizedLengthPrefixedMessageIsRefused) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  CBuffer big;
  Bytes payload(65536, 0x42);
  big.StreamWrite(payload.data(), 65536);
  // A failed send returns the negated error code, while lasterror gives the same code as a
  // positive number. 65536 is the first size that no longer fits into 16 bits.
  EXPECT_EQ(p.sock->sendmessage("", 0, &big), -10040);
  EXPECT_EQ(CSocket::lasterror(), 10040);
  // A prefix sent before the size check would leave the peer waiting for a payload that does not
  // come, so nothing at all may arrive.
  EXPECT_FALSE(net_test::Readable(p.peer, 100));

  CBuffer max;
  max.StreamWrite(payload.data(), 65535);
  // The largest size that fits: both prefix bytes are 0xFF and the total is 65535 + 2.
  EXPECT_EQ(p.sock->sendmessage("", 0, &max), 65537);
  const Bytes got = net_test::ReadExactly(p.peer, 65537);
  ASSERT_EQ(got.size(), 65537u);
  EXPECT_EQ(got[0], 0xFF);
  EXPECT_EQ(got[1], 0xFF);
}

// Pieces of length-prefixed messages, and two messages in one write, come out
// as whole messages one by one.
TEST(SocketReassembly, NonBlockingSplitAndJoinedMessages) {
  Pair p(1);
  ASSERT_GE(p.peer, 0);
  CBuffer in;
  in.writechars("old");
  EXPECT_EQ(p.sock->receivemessage(0, &in), -1);
  EXPECT_EQ(CSocket::lasterror(), 10035);

  // The cuts fall in awkward places: between the two prefix bytes, and twice inside the payload.
  // Each incomplete receive must keep what it has read so far and report 10035, the WinSock code
  // for an operation that would block.
  const Bytes pieces[] = {{5}, {0, 'h', 'e'}, {'l'}};
  for (const Bytes& piece : pieces) {
    net_test::SendAll(p.peer, piece);
    ASSERT_TRUE(p.Arrived());
    EXPECT_EQ(p.sock->receivemessage(0, &in), -1);
    EXPECT_EQ(CSocket::lasterror(), 10035);
    EXPECT_EQ(Contents(in), ToBytes("old"));  // untouched until a message is whole
  }
  // Completes \"hello\" and carries the whole of the next frame, so one read from the system can
  // hold two messages. The second one must be kept for the next call and not be lost or appended
  // to the first.
  net_test::SendAll(p.peer, {'l', 'o', 6, 0, 'w', 'o', 'r', 'l', 'd', '!'});
  // The call is repeated because the bytes may still be on their way, in which case it fails with
  // 10035 and changes nothing.
  ASSERT_TRUE(Eventually([&] { return p.sock->receivemessage(0, &in) == 5; }));
  EXPECT_EQ(Contents(in), ToBytes("hello"));
  ASSERT_TRUE(Eventually([&] { return p.sock->receivemessage(0, &in) == 6; }));
  EXPECT_EQ(Contents(in), ToBytes("world!"));
  EXPECT_EQ(p.sock->receivemessage(0, &in), -1);
  EXPECT_EQ(CSocket::lasterror(), 10035);
}

TEST(SocketReassembly, BlockingReceiveWaitsForTheWholeMessage) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  // The frame goes out byte by byte with pauses, so the receiving side has to read many times
  // before the message is whole. The descriptor is captured by value, and the thread is joined
  // before Pair closes it.
  std::thread writer([fd = p.peer] {
    Bytes frame = {10, 0};
    for (char c : std::string("0123456789")) frame.push_back(static_cast<unsigned char>(c));
    for (unsigned char byte : frame) {
      net_test::SendAll(fd, {byte});
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  CBuffer in;
  EXPECT_EQ(p.sock->receivemessage(0, &in), 10);
  writer.join();
  EXPECT_EQ(Contents(in), ToBytes("0123456789"));
}

TEST(SocketReassembly, RawReceiveHandsOnBytesOfATornMessageFirst) {
  Pair p(1);
  ASSERT_GE(p.peer, 0);
  net_test::SendAll(p.peer, {3, 0, 'a'});
  ASSERT_TRUE(p.Arrived());
  CBuffer in;
  // Receiving under the length-prefixed format takes the three bytes out of the system's queue,
  // though no message is complete. The loop ends when that queue is empty, so the bytes are then
  // held by the CSocket alone.
  ASSERT_TRUE(Eventually([&] {
    p.sock->receivemessage(0, &in);
    return !net_test::Readable(p.sock->socket, 0);
  }));
  net_test::SendText(p.peer, "bc");
  // A length above 0 asks for raw bytes even though the format is still 0. The held bytes come out
  // first, starting with the torn prefix itself.
  EXPECT_EQ(p.sock->receivemessage(2, &in), 2);
  EXPECT_EQ(Contents(in), (Bytes{3, 0}));
  // Ten bytes are asked for, but only the held \"a\" is returned. Held bytes are not joined with
  // the \"bc\" still waiting in the system.
  ASSERT_TRUE(Eventually([&] { return p.sock->receivemessage(10, &in) == 1; }));
  EXPECT_EQ(Contents(in), ToBytes("a"));
}

TEST(SocketText, IncompleteMessageStaysQueuedWithWouldBlock) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  p.sock->SetFormat(1, "\r\n");
  net_test::SendText(p.peer, "hi");
  ASSERT_TRUE(p.Arrived());
  CBuffer in;
  // The socket is blocking, yet an unfinished text message is reported at once as 10035 instead of
  // being waited for. The length-prefixed format behaves differently and waits.
  EXPECT_EQ(p.sock->receivemessage(0, &in), -1);
  EXPECT_EQ(CSocket::lasterror(), 10035);
  net_test::SendText(p.peer, "\r\n");
  ASSERT_TRUE(Eventually([&] { return p.sock->receivemessage(0, &in) == 4; }));
  EXPECT_EQ(Contents(in), ToBytes("hi\r\n"));
}

TEST(SocketText, ScanWithoutSeparatorReportsMessageTooLong) {
  Pair p(1);
  ASSERT_GE(p.peer, 0);
  p.sock->SetFormat(1, "\n");
  net_test::SendAll(p.peer, Bytes(70000, 'x'));
  CBuffer in;
  // Early calls may see only part of the data and report 10035, so the test repeats until the scan
  // gives up with 10040, the WinSock code for a message that is too long. The output buffer must
  // still be empty then.
  ASSERT_TRUE(Eventually(
      [&] { return p.sock->receivemessage(0, &in) == -1 && CSocket::lasterror() == 10040; }));
  EXPECT_EQ(in.size, 0);
}

TEST(SocketClosed, PeerCloseReadsAsZeroInEveryFormat) {
  for (int format : {0, 1, 2}) {
    Pair p;
    ASSERT_GE(p.peer, 0);
    p.sock->SetFormat(format, "\n");
    close(p.peer);
    p.peer = -1;
    ASSERT_TRUE(p.Arrived());
    EXPECT_TRUE(p.sock->tcpconnected()) << format;  // an orderly close still answers true
    CBuffer in;
    // The raw format is asked for 100 bytes because a raw request for 0 bytes returns 0 on an open
    // connection too, and would not show that the close was seen.
    EXPECT_EQ(p.sock->receivemessage(format == 2 ? 100 : 0, &in), 0) << format;
  }
}

TEST(SocketClosed, PeerClosingInsideAMessageReadsAsZero) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  // The prefix announces 9 bytes and only 2 follow before the close. The result must be 0, and the
  // fragment must not show up in the buffer.
  net_test::SendAll(p.peer, {9, 0, 'p', 'a'});
  close(p.peer);
  p.peer = -1;
  CBuffer in;
  EXPECT_EQ(p.sock->receivemessage(0, &in), 0);
  EXPECT_EQ(in.size, 0);
}

TEST(SocketConnect, RefusedConnection) {
  net_test::DeadPort dead;
  CSocket blocking;
  // A blocking connect knows the outcome before it returns, so it can answer false with 10061, the
  // WinSock code for a refused connection. The handle must not be left set after the failure.
  EXPECT_FALSE(blocking.tcpconnect("127.0.0.1", dead.port, 0));
  EXPECT_EQ(CSocket::lasterror(), 10061);
  EXPECT_EQ(blocking.socket, platform::net::kInvalidSocket);

  CSocket background;
  // With mode 2 the refusal may be known at once or only later, depending on the system. Both are
  // accepted: either the call fails with 10061, or tcpconnected turns false after a while.
  if (background.tcpconnect("127.0.0.1", dead.port, 2)) {
    EXPECT_TRUE(Eventually([&] { return !background.tcpconnected(); }));
  } else {
    EXPECT_EQ(CSocket::lasterror(), 10061);
  }
  CSocket unknown;
  EXPECT_FALSE(unknown.tcpconnect(net_test::kUnresolvableHost, dead.port, 0));
}

TEST(SocketConnect, BackgroundConnectCompletes) {
  net_test::Listener listener;
  CSocket s;
  ASSERT_TRUE(s.tcpconnect("127.0.0.1", listener.port, 2));
  EXPECT_NE(fcntl(s.socket, F_GETFL) & O_NONBLOCK, 0);
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  // In this mode tcpconnect can return true while the connection is still being set up, so the
  // test polls until it is usable before sending.
  ASSERT_TRUE(Eventually([&] { return s.tcpconnected(); }));
  CBuffer b;
  b.writechars("up");
  EXPECT_EQ(s.sendmessage("", 0, &b), 4);
  EXPECT_EQ(net_test::ReadExactly(peer, 4), (Bytes{2, 0, 'u', 'p'}));
  close(peer);
}

TEST(SocketConnect, ConnectedQueryNeverBlocks) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  // Blocking socket, nothing queued: the answer must come at once.
  auto answer = std::async(std::launch::async, [&] { return p.sock->tcpconnected(); });
  if (answer.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    // The future from std::async waits for its task when it is destroyed. Without this shutdown a
    // blocked call would hang the whole run at the end of the test instead of failing it.
    shutdown(p.sock->socket, SHUT_RDWR);  // unblock it so the test can end
    FAIL() << "tcpconnected blocked";
  }
  EXPECT_TRUE(answer.get());
  CSocket never;
  EXPECT_FALSE(never.tcpconnected());
  const char* peer = p.sock->tcpip();
  ASSERT_NE(peer, nullptr);
  EXPECT_STREQ(peer, "127.0.0.1");
  // A socket that was not connected has no peer address, and the answer is a null pointer, not an
  // empty text.
  EXPECT_EQ(never.tcpip(), nullptr);
}

TEST(SocketListen, AcceptedSocketsInheritNonBlockingListeners) {
  CSocket listener;
  // Port 0 lets the system choose a free port, which PortOf then reads back, so tests do not
  // collide over a fixed number.
  ASSERT_TRUE(listener.tcplisten(0, 5, 1));
  const int port = net_test::PortOf(listener.socket);
  EXPECT_EQ(listener.tcpaccept(0), nullptr);
  EXPECT_EQ(CSocket::lasterror(), 10035);
  const int client = net_test::ConnectTo(port);
  ASSERT_GE(client, 0);
  std::unique_ptr<CSocket> accepted;
  ASSERT_TRUE(Eventually([&] {
    // tcpaccept returns either null or a new CSocket that the caller owns, so it goes straight
    // into the unique_ptr.
    accepted.reset(listener.tcpaccept(0));
    return accepted != nullptr;
  }));
  // The accept asked for mode 0, so the non-blocking flag can only have come from the listener.
  EXPECT_NE(fcntl(accepted->socket, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_STREQ(CSocket::lastinIP(), "127.0.0.1");
  // The address and port of the latest caller are kept for the class as a whole, not for each
  // socket, so they must be read before another accept or datagram replaces them.
  EXPECT_EQ(CSocket::lastinPort(), net_test::PortOf(client));
  CBuffer in;
  EXPECT_EQ(accepted->receivemessage(0, &in), -1);
  EXPECT_EQ(CSocket::lasterror(), 10035);
  close(client);
}

TEST(SocketListen, BlockingListenerAcceptsBlockingUnlessAsked) {
  CSocket listener;
  ASSERT_TRUE(listener.tcplisten(0, 5, 0));
  const int port = net_test::PortOf(listener.socket);
  // Both clients can connect before any accept, because the system completes connections into the
  // listen queue. That lets a single thread play both sides here.
  const int c1 = net_test::ConnectTo(port);
  const int c2 = net_test::ConnectTo(port);
  std::unique_ptr<CSocket> a(listener.tcpaccept(0));
  std::unique_ptr<CSocket> b(listener.tcpaccept(1));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(fcntl(a->socket, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(b->socket, F_GETFL) & O_NONBLOCK, 0);
  close(c1);
  close(c2);
}

TEST(SocketListen, PortInUseIsReported) {
  CSocket first, second;
  ASSERT_TRUE(first.tcplisten(0, 5, 0));
  // 10048 is the WinSock code for an address already in use. The failed socket must also give up
  // its handle.
  EXPECT_FALSE(second.tcplisten(net_test::PortOf(first.socket), 5, 0));
  EXPECT_EQ(CSocket::lasterror(), 10048);
  EXPECT_EQ(second.socket, platform::net::kInvalidSocket);
}

// A server restarted on its port while its old connection lingers in
// TIME_WAIT gets the port back, as on WinSock.
TEST(SocketListen, RelistenOverTimeWait) {
  // Held by pointers so that the test decides when each side closes; the order of the closes below
  // is the point of the test.
  auto listener = std::make_unique<CSocket>();
  ASSERT_TRUE(listener->tcplisten(0, 5, 0));
  const int port = net_test::PortOf(listener->socket);
  const int client = net_test::ConnectTo(port);
  std::unique_ptr<CSocket> served(listener->tcpaccept(0));
  ASSERT_TRUE(served);
  served.reset();  // the server closes first: its side waits in TIME_WAIT
  // Waits for the end of the stream, so the server's close has reached the client before the
  // client closes as well.
  net_test::ReadExactly(client, 1);
  close(client);
  listener.reset();
  CSocket again;
  EXPECT_TRUE(again.tcplisten(port, 5, 0));
}

TEST(SocketUdp, DatagramsUpToTheLimit) {
  CSocket a, b;
  ASSERT_TRUE(a.udpconnect(0, 0));
  ASSERT_TRUE(b.udpconnect(0, 1));
  EXPECT_TRUE(a.udp);
  net_test::SetTimeouts(a.socket);
  const int port_a = net_test::PortOf(a.socket);
  const int port_b = net_test::PortOf(b.socket);

  CBuffer in;
  EXPECT_EQ(b.receivemessage(0, &in), -1);
  EXPECT_EQ(CSocket::lasterror(), 10035);

  // The limit is 8195 bytes: one size below it, one exactly at it, and one above. The datagram of
  // 9000 bytes is cut, and the send reports the cut length.
  for (int size : {1, 8195, 9000}) {
    CBuffer out;
    // A changing pattern, kept to one byte by the cast, so that lost or shifted bytes would show
    // up in the comparison.
    for (int i = 0; i < size; ++i) out.writebyte(static_cast<std::uint8_t>(i * 7));
    const int expected = std::min(size, 8195);
    EXPECT_EQ(b.sendmessage("127.0.0.1", port_a, &out), expected);
    EXPECT_EQ(a.receivemessage(0, &in), expected);
    ASSERT_EQ(in.size, expected);
    EXPECT_EQ(Bytes(in.data, in.data + expected), Bytes(out.data, out.data + expected));
    // For UDP the sender's address and port are recorded with each datagram received, in the same
    // class-wide fields that accept uses.
    EXPECT_EQ(CSocket::lastinPort(), port_b);
    EXPECT_STREQ(CSocket::lastinIP(), "127.0.0.1");
  }
  CBuffer ping;
  ping.writechars("ping");
  EXPECT_EQ(a.sendmessage("127.0.0.1", port_b, &ping), 4);
  ASSERT_TRUE(net_test::Readable(b.socket));
  EXPECT_EQ(b.peekmessage(0, &in), 4);
  EXPECT_EQ(b.peekmessage(0, &in), 4);  // peeking consumes nothing
  EXPECT_EQ(b.receivemessage(0, &in), 4);
  EXPECT_EQ(Contents(in), ToBytes("ping"));
}

TEST(SocketReceive, RefusedLengths) {
  Pair p;
  ASSERT_GE(p.peer, 0);
  CBuffer in;
  p.sock->SetFormat(2, "");
  EXPECT_EQ(p.sock->receivemessage(-3, &in), -1);
  EXPECT_EQ(CSocket::lasterror(), 10022);
  // This socket is blocking and has nothing queued, so a request for 0 bytes must return without
  // touching the network or it would wait.
  EXPECT_EQ(p.sock->receivemessage(0, &in), 0);
  p.sock->SetFormat(5, "");
  // Receiving under an unknown format is an error with 10022, the WinSock code for an invalid
  // argument, whereas sending under one just returns 0.
  EXPECT_EQ(p.sock->receivemessage(0, &in), -1);
  EXPECT_EQ(CSocket::lasterror(), 10022);
}

// A non-blocking sender whose socket fills up keeps every accepted frame
// whole: the tail waits in the socket and the next frame is refused until it
// has gone out.
void FillThenDrain(bool by_close) {
  Pair p(1);
  ASSERT_GE(p.peer, 0);
  const int small = 4096;
  // Small buffers on both ends make the socket fill after few frames, since the peer reads nothing
  // yet. The system may round the sizes up, so the loop below does not count on an exact number.
  setsockopt(p.sock->socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(p.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // Frames go out until the socket takes only part of one.
  int accepted = 0;
  for (int i = 0; i < 500 && p.sock->queued() == 0; ++i) {
    CBuffer frame;
    Bytes payload(60000, static_cast<unsigned char>(i));
    frame.StreamWrite(payload.data(), 60000);
    const int r = p.sock->sendmessage("", 0, &frame);
    if (r == -10035) continue;  // full at a frame boundary: try again
    // A frame that went out only in part still reports its full size, 60000 + 2, because the
    // socket has taken charge of the tail.
    ASSERT_EQ(r, 60002);
    ++accepted;
  }
  ASSERT_GT(p.sock->queued(), 0);
  if (!by_close) {
    // While a tail waits, a new frame is refused rather than interleaved.
    CBuffer next;
    next.writechars("next");
    const int r = p.sock->sendmessage("", 0, &next);
    // The tail may have left in the meantime, so the refusal is only required while something is
    // still queued. If \"next\" did get through, its length of 4 stops the reader without raising
    // its count.
    if (p.sock->queued() > 0) {
      EXPECT_EQ(r, -10035);
    }
  }
  // The count is passed through a promise so that the wait for it can have a time limit, which
  // joining a thread cannot.
  std::promise<int> frames;
  // The reader has to run beside the sender, because the queued tail can only leave once the peer
  // takes data. It stops at the end of the stream or at the first frame whose length or content is
  // wrong, so a torn frame lowers the count.
  std::thread reader([&] {
    int n = 0;
    for (;;) {
      const Bytes head = net_test::ReadExactly(p.peer, 2);
      if (head.size() < 2) break;
      const size_t len = head[0] | head[1] << 8;
      const Bytes body = net_test::ReadExactly(p.peer, len);
      if (body.size() != len || len != 60000) break;
      bool same = true;
      for (unsigned char c : body) same = same && c == static_cast<unsigned char>(n);
      if (!same) break;
      ++n;
    }
    frames.set_value(n);
  });
  if (by_close) {
    p.sock.reset();  // closing gives the queued tail its chance to leave
  } else {
    CSocket& s = *p.sock;
    s.SetFormat(2, "");
    CBuffer empty;
    // An empty raw message adds no bytes of its own, so calling this repeatedly just pushes out
    // the tail until the send reports 0.
    EXPECT_TRUE(Eventually([&] { return s.sendmessage("", 0, &empty) == 0; }));
    // Ends only the sending direction. The reader then sees the end of the stream and finishes,
    // while the CSocket itself stays open.
    shutdown(s.socket, SHUT_WR);
  }
  auto result = frames.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), accepted);
  reader.join();
}

TEST(SocketSend, NonBlockingPartialSendsNeverTearFrames) {
  {
    SCOPED_TRACE("tail flushed by a later send");
    FillThenDrain(false);
  }
  {
    SCOPED_TRACE("tail flushed on close");
    FillThenDrain(true);
  }
}

TEST(SocketHost, NameAndAddressLookups) {
  EXPECT_GT(std::string(CSocket::myhost()).size(), 0u);
  EXPECT_STREQ(CSocket::GetIp("127.0.0.1"), "127.0.0.1");
  // The name must resolve to the IPv4 form even on a machine where it also has an IPv6 address.
  EXPECT_STREQ(CSocket::GetIp("localhost"), "127.0.0.1");
  EXPECT_EQ(CSocket::GetIp(net_test::kUnresolvableHost), nullptr);
}

// A Python peer that frames its replies in one-byte writes and joins two
// replies into one write.
TEST(SocketPython, LengthPrefixedEchoThroughPython) {
  // The script prints its port first, reads three framed messages and answers each with its text
  // reversed. The first reply goes out one byte at a time and the other two in a single write, so
  // the client has to both join and split.
  const char* source = R"(
import socket, struct, sys, time
srv = socket.socket()
srv.bind(('127.0.0.1', 0))
srv.listen(1)
srv.settimeout(10)
print(srv.getsockname()[1], flush=True)
c, _ = srv.accept()
c.settimeout(10)
def read(n):
    data = b''
    while len(data) < n:
        part = c.recv(n - len(data))
        if not part:
            raise SystemExit(1)
        data += part
    return data
msgs = []
for _ in range(3):
    n = struct.unpack('<H', read(2))[0]
    msgs.append(read(n))
first = struct.pack('<H', len(msgs[0])) + msgs[0][::-1]
for b in first:
    c.sendall(bytes([b]))
    time.sleep(0.002)
c.sendall(b''.join(struct.pack('<H', len(m)) + m[::-1] for m in msgs[1:]))
print('ok', flush=True)
c.close()
)";
  net_test::PythonPeer py(source);
  const int port = std::atoi(py.Line().c_str());
  ASSERT_GT(port, 0);
  CSocket s;
  ASSERT_TRUE(s.tcpconnect("127.0.0.1", port, 0));
  net_test::SetTimeouts(s.socket);
  const std::string texts[] = {"first message", "", "third"};
  for (const std::string& t : texts) {
    CBuffer out;
    out.writechars(t.c_str());
    // Each send reports the text length plus the two prefix bytes, so the empty text still sends 2
    // bytes and reaches the peer as a message.
    EXPECT_EQ(s.sendmessage("", 0, &out), static_cast<int>(t.size()) + 2);
  }
  CBuffer in;
  EXPECT_EQ(s.receivemessage(0, &in), 13);
  EXPECT_EQ(Contents(in), ToBytes("egassem tsrif"));
  // The empty message reads as 0 and leaves the buffer as it was.
  EXPECT_EQ(s.receivemessage(0, &in), 0);
  EXPECT_EQ(Contents(in), ToBytes("egassem tsrif"));
  EXPECT_EQ(s.receivemessage(0, &in), 5);
  EXPECT_EQ(Contents(in), ToBytes("driht"));
  // An empty message and a closed connection both read as 0. Waiting for this line confirms that
  // the script sent every reply, so the 0 below stands for the close.
  EXPECT_EQ(py.Line(), "ok");
  EXPECT_EQ(s.receivemessage(0, &in), 0);
}

}  // namespace
