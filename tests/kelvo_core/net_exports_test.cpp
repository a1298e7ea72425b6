// The network exports as a game reaches them: kelvo_core.so loaded with
// dlopen, every call through a looked-up symbol.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "net_peer_support.h"
#include "tests/support/build_paths_support.h"

namespace net_exports_test {
namespace {

using D0 = double (*)();
using D1 = double (*)(double);
using D2 = double (*)(double, double);
using D3 = double (*)(double, double, double);
using S0 = const char* (*)();
using S1 = const char* (*)(double);
using SD = const char* (*)(const char*, double);
using DS = double (*)(const char*);
using DSD = double (*)(const char*, double);
using DSDD = double (*)(const char*, double, double);
using SS = const char* (*)(const char*);
using DSS = double (*)(const char*, const char*);
using DDSDD = double (*)(double, const char*, double, double);
using DDDS = double (*)(double, double, const char*);
using SDD = const char* (*)(double, double);

// Drives the library the way a host program does, by looking up C symbols and passing numbers and
// strings. Each test opens the library, reaches exports through Fn, and names buffers and sockets
// by numeric handles that live inside the library. Because handle numbers are checked exactly,
// tests depend on starting with empty tables and on the order in which objects are created. Later
// tests run real loopback connections against another export, a plain socket or a Python script,
// and the last group checks that each way of shutting down ends those connections.
const char* const kExports[] = {
    "sock_connect",     "sock_listen",  "sock_accept",    "sock_ip",        "sock_nsync",
    "sock_connected",   "sock_send",    "sock_receive",   "sock_format",    "sock_sync",
    "sock_close",       "sock_myhost",  "sock_compareip", "sock_start",     "sock_exit",
    "sock_hostip",      "buff_wbyte",   "buff_wshort",    "buff_wushort",   "buff_wint",
    "buff_wuint",       "buff_wfloat",  "buff_wdouble",   "buff_wchars",    "buff_wstring",
    "buff_rbyte",       "buff_rshort",  "buff_rushort",   "buff_rint",      "buff_ruint",
    "buff_rfloat",      "buff_rdouble", "buff_rchars",    "buff_rstring",   "buff_rsep",
    "buff_getpos",      "buff_setpos",  "buff_size",      "buff_bytesleft", "buff_clear",
    "buff_create",      "buff_free",    "buff_copy",      "sys_init",       "sys_free",
    "sys_netconnected", "sys_ip2uint",  "sys_uint2ip",
};

// Loads a fresh copy of the library for each test.
class NetExports : public ::testing::Test {
 protected:
  // RTLD_NOW resolves undefined functions at load time, so a missing dependency fails here with a
  // dlerror text and not in the middle of a test.
  void SetUp() override {
    lib_ = dlopen(kelvo_test::BuiltFile("kelvo_core.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
  }
  // The handle is null when loading failed, since gtest still runs TearDown then, and also after a
  // test that unloads the library itself.
  void TearDown() override {
    if (lib_) dlclose(lib_);
  }
  // A looked-up symbol carries no type, so F must match the export's real argument order; a wrong
  // alias still compiles and passes garbage.
  template <typename F>
  F Fn(const char* name) {
    void* sym = dlsym(lib_, (std::string("kelvo_core_online_") + name).c_str());
    EXPECT_NE(sym, nullptr) << name;
    return reinterpret_cast<F>(sym);
  }
  // The bytes of a buffer, read back through the exports without moving the
  // caller's view: the size, then each byte from a copy.
  std::vector<unsigned char> Bytes(double buffer) {
    // A new buffer has its own read position, starting at 0, and buff_copy takes the destination
    // first. The whole contents arrive wherever the source's positions stand.
    const double copy = Fn<D0>("buff_create")();
    Fn<D2>("buff_copy")(copy, buffer);
    std::vector<unsigned char> out;
    const int n = static_cast<int>(Fn<D1>("buff_size")(copy));
    for (int i = 0; i < n; ++i)
      out.push_back(static_cast<unsigned char>(Fn<D1>("buff_rbyte")(copy)));
    // Freeing gives the slot back, so calling this helper does not shift the handles that later
    // creates return.
    Fn<D1>("buff_free")(copy);
    return out;
  }
  void* lib_ = nullptr;
};

TEST_F(NetExports, AllFortyEightAreExported) {
  for (const char* name : kExports) {
    EXPECT_NE(dlsym(lib_, (std::string("kelvo_core_online_") + name).c_str()), nullptr) << name;
  }
  // Pins the list's length, so a name dropped from the table cannot go unnoticed.
  EXPECT_EQ(std::size(kExports), 48u);
  // Internals stay hidden.
  EXPECT_EQ(dlsym(lib_, "NetworkTeardown"), nullptr);
  // This is the mangled form of CBuffer::writebyte(unsigned char); C++ members must not be visible
  // beside the C exports.
  EXPECT_EQ(dlsym(lib_, "_ZN7CBuffer10writebyteEh"), nullptr);
}

// Buffers and sockets are numbered separately, each from 0. Buffer 0 works but cannot be freed.
// Create fills a freed slot before growing the table, while sys_init grows it: with 2 freed,
// sys_init takes buffer 3, then create returns 2 and after that 4.
TEST_F(NetExports, HandleNumbering) {
  auto create = Fn<D0>("buff_create");
  auto free_ = Fn<D1>("buff_free");
  EXPECT_EQ(create(), 0);
  EXPECT_EQ(Fn<D0>("sys_init")(), 1);  // takes buffer 1 and socket 0
  EXPECT_EQ(create(), 2);
  EXPECT_EQ(free_(0), 0);
  EXPECT_EQ(free_(0.7), 0);  // 0 after truncation: still refused
  EXPECT_EQ(free_(1), 1);
  EXPECT_EQ(free_(1), 0);  // a freed handle is bad
  EXPECT_EQ(create(), 1);
  EXPECT_EQ(free_(99), 0);
  // sys_init appends without reusing the free entry.
  EXPECT_EQ(free_(2), 1);
  Fn<D0>("sys_init")();
  EXPECT_EQ(create(), 2);
  EXPECT_EQ(create(), 4);
}

TEST_F(NetExports, HandlesTruncateTowardZero) {
  auto create = Fn<D0>("buff_create");
  create();
  create();
  auto wbyte = Fn<D2>("buff_wbyte");
  auto size = Fn<D1>("buff_size");
  EXPECT_EQ(wbyte(1, 1.9), 1);
  EXPECT_EQ(size(1), 1);
  EXPECT_EQ(wbyte(1, -0.5), 1);
  EXPECT_EQ(size(0), 1);
  EXPECT_EQ(wbyte(1, 2), 0);
  EXPECT_EQ(wbyte(1, NAN), 0);
  EXPECT_EQ(wbyte(1, 1e12), 0);
}

// The length of bytes doubles as the expected return value of the write.
struct WriteCase {
  const char* fn;
  double value;
  std::vector<unsigned char> bytes;
};

TEST_F(NetExports, WriteConversionsByteForByte) {
  // Bytes are little-endian. Signed 16- and 32-bit writes turn an out-of-range value into the
  // type's minimum: 40000 as a short gives 0x8000, not the wrapped 0x9C40. Unsigned writes wrap:
  // 70000 is 0x11170, which leaves 0x1170, stored as 70 11. A byte keeps the low 8 bits, so 300
  // (0x12C) becomes 0x2C, or 44. A double too large for a float becomes infinity with its sign
  // kept.
  const WriteCase cases[] = {
      {"buff_wbyte", 300, {44}},
      {"buff_wbyte", -1, {255}},
      {"buff_wbyte", 2.9, {2}},
      {"buff_wbyte", 40000, {0x00}},  // beyond 16 bits: 0x8000, low byte 0
      {"buff_wbyte", NAN, {0x00}},
      {"buff_wshort", 40000, {0x00, 0x80}},
      {"buff_wshort", -1.9, {0xFF, 0xFF}},
      {"buff_wushort", 70000, {0x70, 0x11}},
      {"buff_wushort", -1, {0xFF, 0xFF}},
      {"buff_wint", -2.5, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"buff_wint", 3e9, {0x00, 0x00, 0x00, 0x80}},
      {"buff_wuint", 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"buff_wuint", 4294967296.0 + 5, {0x05, 0x00, 0x00, 0x00}},
      {"buff_wuint", -1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"buff_wfloat", 1.5, {0x00, 0x00, 0xC0, 0x3F}},
      {"buff_wfloat", 1e300, {0x00, 0x00, 0x80, 0x7F}},
      {"buff_wfloat", -1e300, {0x00, 0x00, 0x80, 0xFF}},
      {"buff_wdouble", -2.25, {0, 0, 0, 0, 0, 0, 0x02, 0xC0}},
  };
  for (const WriteCase& c : cases) {
    const double b = Fn<D0>("buff_create")();
    EXPECT_EQ(Fn<D2>(c.fn)(c.value, b), static_cast<double>(c.bytes.size())) << c.fn;
    EXPECT_EQ(Bytes(b), c.bytes) << c.fn << " of " << c.value;
    Fn<D1>("buff_free")(b);
  }
}

TEST_F(NetExports, ReadsTextsAndPositions) {
  const double b = Fn<D0>("buff_create")();
  // wstring counts its terminating zero, so "ab" takes 3 bytes; wchars stores the 4 characters
  // alone. Nothing in the buffer marks types, so the reads below must follow the order of the
  // writes.
  EXPECT_EQ(Fn<DSD>("buff_wstring")("ab", b), 3);
  EXPECT_EQ(Fn<DSD>("buff_wchars")("x, y", b), 4);
  EXPECT_EQ(Fn<D2>("buff_wint")(-7, b), 4);
  EXPECT_EQ(Fn<D2>("buff_wuint")(4000000000.0, b), 4);
  EXPECT_EQ(Fn<D2>("buff_wfloat")(0.25, b), 4);
  EXPECT_STREQ(Fn<S1>("buff_rstring")(b), "ab");
  // Reading up to a separator also consumes it, which is why the next single character is "y" and
  // not the comma.
  EXPECT_STREQ(Fn<SD>("buff_rsep")(", ", b), "x");
  EXPECT_STREQ(Fn<SDD>("buff_rchars")(1, b), "y");
  EXPECT_EQ(Fn<D1>("buff_rint")(b), -7);
  // 4000000000 is above the signed 32-bit maximum, so it survives only if the read stays unsigned.
  EXPECT_EQ(Fn<D1>("buff_ruint")(b), 4000000000.0);
  EXPECT_EQ(Fn<D1>("buff_rfloat")(b), 0.25);
  // An exhausted buffer and an unknown handle both give null, so a caller cannot tell them apart
  // by the result.
  EXPECT_EQ(Fn<S1>("buff_rstring")(b), nullptr);
  EXPECT_EQ(Fn<S1>("buff_rstring")(77), nullptr);

  const double c = Fn<D0>("buff_create")();
  for (int i = 0; i < 6; ++i) Fn<D2>("buff_wbyte")(i, c);
  Fn<D1>("buff_rbyte")(c);
  Fn<D1>("buff_rbyte")(c);
  // The first argument picks the position: 0 is the write side, at 6 after six bytes, and 1 is the
  // read side, at 2 after two reads.
  EXPECT_EQ(Fn<D2>("buff_getpos")(0, c), 6);
  EXPECT_EQ(Fn<D2>("buff_getpos")(1, c), 2);
  EXPECT_EQ(Fn<D1>("buff_bytesleft")(c), 4);
  // The return value echoes the argument untruncated, while both positions move to 3.
  EXPECT_EQ(Fn<D2>("buff_setpos")(3.5, c), 3.5);
  EXPECT_EQ(Fn<D2>("buff_getpos")(0, c), 3);
  EXPECT_EQ(Fn<D2>("buff_getpos")(1, c), 3);
  EXPECT_EQ(Fn<D2>("buff_setpos")(-1, c), 0);  // refused: positions stay
  EXPECT_EQ(Fn<D2>("buff_getpos")(1, c), 3);
  // A write past the end leaves a gap of zeros, never old memory.
  Fn<D2>("buff_setpos")(10, c);
  // The byte lands at index 10: six old bytes, zeros at 6 to 9, then the 9, eleven in all.
  Fn<D2>("buff_wbyte")(9, c);
  EXPECT_EQ(Bytes(c), (std::vector<unsigned char>{0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 9}));
  EXPECT_EQ(Fn<D1>("buff_clear")(c), 1);
  EXPECT_EQ(Fn<D1>("buff_size")(c), 0);
  EXPECT_EQ(Fn<D1>("buff_clear")(55), 0);
}

TEST_F(NetExports, CopyOntoItselfDoublesTheContents) {
  const double b = Fn<D0>("buff_create")();
  Fn<DSD>("buff_wchars")("abcdefghijklmnopqrstuvwxyz0123456789", b);
  // Source and destination share one storage here, so growing it must not disturb the 36 bytes
  // still being read. The result is 72 bytes, with the second half equal to the first.
  EXPECT_EQ(Fn<D2>("buff_copy")(b, b), 1);
  EXPECT_EQ(Fn<D1>("buff_size")(b), 72);
  Fn<D2>("buff_setpos")(36, b);
  EXPECT_STREQ(Fn<SDD>("buff_rchars")(36, b), "abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_EQ(Fn<D2>("buff_copy")(b, 40), 0);
}

TEST_F(NetExports, SystemHelpers) {
  // The address bytes stay in network order and are read as a little-endian number: 7F 00 00 01
  // becomes 0x0100007F, or 16777343.
  EXPECT_EQ(Fn<DS>("sys_ip2uint")("127.0.0.1"), 16777343);
  EXPECT_EQ(Fn<DS>("sys_ip2uint")("x"), 4294967295.0);
  EXPECT_STREQ(Fn<S1>("sys_uint2ip")(16777343), "127.0.0.1");
  // Values past 32 bits wrap, so adding 2^32 names the same address.
  EXPECT_STREQ(Fn<S1>("sys_uint2ip")(4294967296.0 + 16777343), "127.0.0.1");
  EXPECT_EQ(Fn<DSS>("sock_compareip")("192.168.1.7", "192.168.*.?"), 1);
  // The pattern must cover the whole address; a matching prefix is not enough.
  EXPECT_EQ(Fn<DSS>("sock_compareip")("192.168.1.7", "192.168.1"), 0);
  const double connected = Fn<D0>("sys_netconnected")();
  // The answer depends on the machine's network, so either value passes.
  EXPECT_TRUE(connected == 0 || connected == 1);
  EXPECT_GT(std::strlen(Fn<S0>("sock_myhost")()), 0u);
  EXPECT_STREQ(Fn<SS>("sock_hostip")("localhost"), "127.0.0.1");
  EXPECT_EQ(Fn<D0>("sock_start")(), 1);
  EXPECT_EQ(Fn<D0>("sock_exit")(), 1);
}

TEST_F(NetExports, BadHandles) {
  const double b = Fn<D0>("buff_create")();
  auto send = Fn<DDSDD>("sock_send");
  auto receive = Fn<D3>("sock_receive");
  // Both handles are bad here, and -1 rather than -2 shows which check wins.
  EXPECT_EQ(send(3, "", 0, 9), -1);  // the socket is tested first
  EXPECT_EQ(receive(3, 0, b), -1);
  EXPECT_EQ(Fn<D1>("sock_connected")(3), 0);
  EXPECT_EQ(Fn<D2>("sock_nsync")(3, 1), 0);
  EXPECT_EQ(Fn<DDDS>("sock_format")(3, 1, "|"), -1);
  EXPECT_EQ(Fn<D2>("sock_sync")(3, 1), -1);
  EXPECT_EQ(Fn<D1>("sock_close")(3), -1);
  EXPECT_EQ(Fn<D2>("sock_accept")(3, 0), -1);
  EXPECT_EQ(Fn<S1>("sock_ip")(3), nullptr);
  // A live but unconnected socket gets past the first check, which makes the buffer error -2
  // reachable.
  Fn<D0>("sys_init")();  // socket 0: never connected
  EXPECT_EQ(send(0, "", 0, 42), -2);
  EXPECT_EQ(receive(0, 0, 42), -2);
  EXPECT_EQ(Fn<D1>("sock_connected")(0), 0);
  EXPECT_EQ(Fn<D2>("sock_accept")(0, 0), -1);
}

TEST_F(NetExports, TcpConversationThroughTheExports) {
  auto listen = Fn<D3>("sock_listen");
  auto connect = Fn<DSDD>("sock_connect");
  auto accept = Fn<D2>("sock_accept");
  auto send = Fn<DDSDD>("sock_send");
  auto receive = Fn<D3>("sock_receive");
  const int port = net_test::FreePort();
  const double server = listen(port, 5, 1);
  ASSERT_GE(server, 0);
  EXPECT_EQ(accept(server, 1), -1);  // nothing pending on a non-blocking listener
  const double client = connect("127.0.0.1", port, 0);
  ASSERT_GE(client, 0);
  double conn = -1;
  // The listener does not block and the connection arrives in its own time, so accept is polled;
  // the lambda keeps the last handle in conn.
  ASSERT_TRUE(net_test::Eventually([&] { return (conn = accept(server, 1)) >= 0; }));
  EXPECT_STREQ(Fn<S1>("sock_ip")(conn), "127.0.0.1");
  EXPECT_EQ(Fn<D2>("sock_nsync")(client, 1), 1);
  EXPECT_EQ(Fn<D1>("sock_connected")(client), 1);

  const double out = Fn<D0>("buff_create")();
  const double in = Fn<D0>("buff_create")();
  // -10035 is the negated Winsock would-block code, returned on this platform too: no message yet,
  // try again. The polling loops below wait for anything else.
  EXPECT_EQ(receive(conn, 0, in), -10035);
  Fn<DSD>("buff_wstring")("hello", out);
  Fn<D2>("buff_wdouble")(3.25, out);
  // The contents are 6 bytes for "hello" with its zero plus 8 for the double, 14 in all. The send
  // adds a 2-byte length prefix and reports 16, while the receiver strips the prefix and reports
  // 14.
  EXPECT_EQ(send(client, "", 0, out), 16);
  double got = 0;
  ASSERT_TRUE(net_test::Eventually([&] { return (got = receive(conn, 0, in)) != -10035; }));
  EXPECT_EQ(got, 14);
  EXPECT_STREQ(Fn<S1>("buff_rstring")(in), "hello");
  EXPECT_EQ(Fn<D1>("buff_rdouble")(in), 3.25);

  // Separator format both ways.
  EXPECT_EQ(Fn<DDDS>("sock_format")(client, 1, "\n"), 0);
  // Both ends must switch, because the format decides how the sender marks a message's end and how
  // the receiver finds it.
  EXPECT_EQ(Fn<DDDS>("sock_format")(conn, 1, "\n"), 0);
  Fn<D1>("buff_clear")(out);
  Fn<DSD>("buff_wchars")("line", out);
  // Four characters plus the separator. The receiver also counts 5 because it leaves the separator
  // in the buffer, where buff_rsep can find it.
  EXPECT_EQ(send(client, "", 0, out), 5);
  ASSERT_TRUE(net_test::Eventually([&] { return (got = receive(conn, 0, in)) != -10035; }));
  EXPECT_EQ(got, 5);
  EXPECT_STREQ(Fn<SD>("buff_rsep")("\n", in), "line");

  // Closing one side: the other reads 0, then the closed handle is bad.
  EXPECT_EQ(Fn<D1>("sock_close")(client), 1);
  ASSERT_TRUE(net_test::Eventually([&] { return (got = receive(conn, 0, in)) != -10035; }));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(Fn<D1>("sock_close")(client), -1);
  // The peer's closing does not retire this side's handle; conn stays valid until it is closed or
  // sys_free runs.
  EXPECT_EQ(Fn<D2>("sock_sync")(conn, 0), 1);

  const double nan = Fn<D0>("sys_free")();
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_EQ(Fn<D1>("buff_size")(in), 0);  // every handle is gone
  EXPECT_EQ(Fn<D1>("sock_close")(conn), -1);
  EXPECT_EQ(Fn<D1>("sock_close")(server), -1);
  EXPECT_EQ(Fn<D0>("buff_create")(), 0);  // handles are free again
}

TEST_F(NetExports, RefusedConnectAndResetPeer) {
  net_test::DeadPort dead;
  EXPECT_EQ(Fn<DSDD>("sock_connect")("127.0.0.1", dead.port, 0), -1);
  // A failed name lookup gives the same -1 as a refused connection.
  EXPECT_EQ(Fn<DSDD>("sock_connect")(net_test::kUnresolvableHost, dead.port, 0), -1);

  // A peer that resets the connection: the receive reports 0, not an error.
  net_test::Listener listener;
  const double client = Fn<DSDD>("sock_connect")("127.0.0.1", listener.port, 1);
  ASSERT_GE(client, 0);
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  // Lingering switched on with a zero timeout makes close send a reset instead of the normal end
  // of stream.
  linger hard{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(peer);
  const double in = Fn<D0>("buff_create")();
  double got = -10035;
  ASSERT_TRUE(net_test::Eventually(
      [&] { return (got = Fn<D3>("sock_receive")(client, 0, in)) != -10035; }));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(Fn<D1>("sock_connected")(client), 0);
  // Sending into the reset connection fails with a negated code, no SIGPIPE.
  Fn<D2>("buff_wbyte")(1, in);
  EXPECT_LT(Fn<DDSDD>("sock_send")(client, "", 0, in), 0);
}

// A Python client talks to a server made of exports: it sends a message in
// pieces and expects the reply joined with another.
TEST_F(NetExports, PythonClientAgainstExportServer) {
  const int port = net_test::FreePort();
  const double server = Fn<D3>("sock_listen")(port, 5, 1);
  ASSERT_GE(server, 0);
  // The frame is a 2-byte little-endian length plus 13 bytes, 15 in all, sent as five pieces of 3.
  // The first piece holds the length and a single message byte, so the receiver must join pieces
  // before it can report a message. The script's read loop likewise splits the two replies by
  // length, even if TCP delivers them together.
  const char* source = R"(
import socket, struct, sys, time
c = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=10)
msg = b'split message'
frame = struct.pack('<H', len(msg)) + msg
for i in range(0, len(frame), 3):
    c.sendall(frame[i:i+3])
    time.sleep(0.005)
def read(n):
    data = b''
    while len(data) < n:
        part = c.recv(n - len(data))
        if not part:
            raise SystemExit(1)
        data += part
    return data
for _ in range(2):
    n = struct.unpack('<H', read(2))[0]
    print(read(n).decode(), flush=True)
c.close()
)";
  net_test::PythonPeer py(source, std::to_string(port));
  double conn = -1;
  // Python may take seconds to start on a loaded machine.
  ASSERT_TRUE(
      net_test::Eventually([&] { return (conn = Fn<D2>("sock_accept")(server, 0)) >= 0; }, 60000));
  EXPECT_EQ(Fn<D2>("sock_sync")(conn, 0), 1);  // accepted non-blocking, like its listener
  const double in = Fn<D0>("buff_create")();
  // One call is enough because the socket now blocks until the whole message is in; without the
  // switch above it could return -10035.
  EXPECT_EQ(Fn<D3>("sock_receive")(conn, 0, in), 13);
  // Asking for 100 characters returns just the 13 that are there.
  EXPECT_STREQ(Fn<SDD>("buff_rchars")(100, in), "split message");
  const double out = Fn<D0>("buff_create")();
  Fn<DSD>("buff_wchars")("reply one", out);
  Fn<DDSDD>("sock_send")(conn, "", 0, out);
  Fn<D1>("buff_clear")(out);
  Fn<DSD>("buff_wchars")("reply two", out);
  Fn<DDSDD>("sock_send")(conn, "", 0, out);
  EXPECT_EQ(py.Line(), "reply one");
  EXPECT_EQ(py.Line(), "reply two");
  // The script exits with 1 if the connection ends before both replies, so 0 confirms a complete
  // exchange.
  EXPECT_EQ(py.Wait(), 0);
}

}  // namespace

namespace {

// Every way the library ends its network objects closes the connections:
// sys_free, a full engine closure and unloading the library.
class NetExportsTeardown : public NetExports {
 protected:
  // A connection from the library to a plain peer; returns the peer's end.
  int Connected(net_test::Listener& listener) {
    // Connecting before accepting works on one thread because the system completes the handshake
    // in the listener's queue. In a freshly loaded library this socket gets handle 0, which the
    // tests below rely on.
    if (Fn<DSDD>("sock_connect")("127.0.0.1", listener.port, 0) < 0) return -1;
    return listener.Accept();
  }
  // A recv of 0 means the other side closed in order. Waiting for readability first keeps recv
  // from hanging when the connection is still open.
  static bool PeerSeesEnd(int peer) {
    unsigned char byte;
    return net_test::Readable(peer) && recv(peer, &byte, 1, 0) == 0;
  }
};

TEST_F(NetExportsTeardown, SysFree) {
  net_test::Listener listener;
  const int peer = Connected(listener);
  ASSERT_GE(peer, 0);
  Fn<D0>("sys_free")();
  EXPECT_TRUE(PeerSeesEnd(peer));
  EXPECT_EQ(Fn<D1>("sock_close")(0), -1);
  close(peer);
}

TEST_F(NetExportsTeardown, FullClosureButNotPartial) {
  // Looked up directly because Fn adds the network prefix, which this export does not have.
  auto closure = reinterpret_cast<D1>(dlsym(lib_, "kelvo_core_closure"));
  ASSERT_NE(closure, nullptr);
  net_test::Listener listener;
  const int peer = Connected(listener);
  ASSERT_GE(peer, 0);
  const double b = Fn<D0>("buff_create")();
  Fn<D2>("buff_wbyte")(5, b);
  // Zero is the partial closure: the buffer keeps its byte and the peer sees nothing within the
  // short wait.
  closure(0.0);
  EXPECT_EQ(Fn<D1>("buff_size")(b), 1);
  EXPECT_FALSE(net_test::Readable(peer, 50));
  // Any truncation would turn 0.5 into 0 and make this partial; unlike handles, the argument
  // counts as full here.
  closure(0.5);
  EXPECT_TRUE(PeerSeesEnd(peer));
  EXPECT_EQ(Fn<D1>("buff_size")(b), 0);
  EXPECT_EQ(Fn<D1>("sock_close")(0), -1);
  close(peer);
}

TEST_F(NetExportsTeardown, Unload) {
  net_test::Listener listener;
  const int peer = Connected(listener);
  ASSERT_GE(peer, 0);
  // From here no export can be called, so the peer's own descriptor is the only evidence that
  // unloading closed the connection.
  dlclose(lib_);
  // Keeps TearDown from closing the same library handle a second time.
  lib_ = nullptr;
  EXPECT_TRUE(PeerSeesEnd(peer));
  close(peer);
}

}  // namespace
}  // namespace net_exports_test
