// The handle tables and the network exports over them.
#include "kelvo_core/winsock/network.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kelvo_core/Core_Number.h"
#include "kelvo_core/winsock/buffer.h"
#include "kelvo_core/winsock/list.h"
#include "kelvo_core/winsock/network_exports.h"
#include "kelvo_core/winsock/socket.h"
#include "kelvo_core/winsock/tools.h"

namespace net = platform::net;

namespace network {

// Gives games sockets and buffers as plain numbers: an export that takes a handle truncates it,
// looks it up in a table and forwards the call to the CSocket or CBuffer found there. New objects
// enter through AddTo, which fills the lowest null entry first, while sys_init appends at the end.
// Closing or freeing nulls the entry instead of removing it, so other handles keep their index.
// One static object creates the tables and later destroys them, and NetworkTeardown empties them
// in between without shortening them.
CList* buffers = nullptr;
CList* sockets = nullptr;
CList* files = nullptr;

namespace {

// Boxing the handle lets a file sit in a CList, where null marks a free entry whatever value the
// handle itself has.
struct FileEntry {
  platform::net::FileHandle handle;
};

// With entries {A, null, C} the new object gets handle 1; with {A, B} it is appended, Add returns
// 3 and the handle is 2, the count before the call. Add reports failure only through an unchanged
// count, hence the comparison.
template <typename T>
int AddTo(CList* table, T* object) {
  if (table == nullptr) return -1;
  for (int i = 0; i < table->count; ++i) {
    if (table->items[i] == nullptr) {
      table->items[i] = object;
      return i;
    }
  }
  const int before = table->count;
  if (table->Add(object) == before) return -1;
  return before;
}

// The tables live from load to unload. They are plain pointers so that a
// teardown from another unit's destructor never meets a destroyed table.
struct TablesLifetime {
  TablesLifetime() {
    buffers = new CList;
    sockets = new CList;
    files = new CList;
  }
  ~TablesLifetime() {
    // Must come before the deletes, because destroying a CList frees its pointer array but not the
    // objects listed in it.
    NetworkTeardown();
    delete files;
    delete sockets;
    delete buffers;
    // Null tables make later lookups, additions and teardowns fall through their null checks
    // instead of touching freed lists.
    files = sockets = buffers = nullptr;
  }
} tables_lifetime;

}  // namespace

int AddBuffer(CBuffer* buffer) {
  const int handle = AddTo(buffers, buffer);
  if (handle < 0) delete buffer;
  return handle;
}

int AddSocket(CSocket* socket) {
  const int handle = AddTo(sockets, socket);
  if (handle < 0) delete socket;
  return handle;
}

int AddFile(platform::net::FileHandle file) {
  auto* entry = new FileEntry{file};
  const int handle = AddTo(files, entry);
  if (handle < 0) {
    CTools::BinClose(file);
    delete entry;
  }
  return handle;
}

}  // namespace network

void NetworkTeardown() {
  CSocket::SockExit();
  using network::buffers;
  using network::files;
  using network::sockets;
  if (buffers) {
    for (int i = 0; i < buffers->count; ++i) {
      delete static_cast<CBuffer*>(buffers->items[i]);
      buffers->items[i] = nullptr;
    }
  }
  if (sockets) {
    for (int i = 0; i < sockets->count; ++i) {
      delete static_cast<CSocket*>(sockets->items[i]);
      sockets->items[i] = nullptr;
    }
  }
  if (files) {
    for (int i = 0; i < files->count; ++i) {
      auto* entry = static_cast<network::FileEntry*>(files->items[i]);
      // The entry needs a null check here because its handle is read before the delete, which
      // would accept null by itself.
      if (entry) CTools::BinClose(entry->handle);
      delete entry;
      files->items[i] = nullptr;
    }
  }
}

namespace {

int Handle(double value) { return kelvo::TruncInt32(value); }

// Round-to-nearest narrowing as the FPU does it, without the undefined
// behaviour of converting an out-of-range double in C++.
float ToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // Halfway between FLT_MAX and the next step (2^128) rounds to infinity.
  constexpr double kOverflow = static_cast<double>(FLT_MAX) + 0x1p103;
  // FLT_MAX is 2^128 - 2^104, so the limit is 2^128 - 2^103. The exact tie counts as overflow
  // because round-to-even picks the step above FLT_MAX.
  if (value >= kOverflow) return std::numeric_limits<float>::infinity();
  if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
  // Values between FLT_MAX and the limit round back down to FLT_MAX; after these two lines the
  // cast only sees values within float's range.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// Truncation means 2.9 names entry 2 and -0.5 names entry 0. item() does the range check, so a
// negative, too large or freed handle comes back as null.
CBuffer* Buffer(double handle) {
  return network::buffers ? static_cast<CBuffer*>(network::buffers->item(Handle(handle))) : nullptr;
}

CSocket* Socket(double handle) {
  return network::sockets ? static_cast<CSocket*>(network::sockets->item(Handle(handle))) : nullptr;
}

}  // namespace

// Sockets.

double kelvo_core_online_sock_connect(const char* host, double port, double mode) {
  auto* s = new CSocket;
  // Mode 2 makes the socket non-blocking before connecting, mode 1 only once connected; other
  // modes leave it blocking.
  if (!s->tcpconnect(host, kelvo::TruncInt32(port), kelvo::TruncInt32(mode))) {
    delete s;
    return -1;
  }
  // A handle is assigned only after the connection call succeeds, and if the table cannot grow,
  // AddSocket destroys the socket and yields the same -1.
  return network::AddSocket(s);
}

double kelvo_core_online_sock_listen(double port, double backlog, double mode) {
  auto* s = new CSocket;
  if (!s->tcplisten(kelvo::TruncInt32(port), kelvo::TruncInt32(backlog), kelvo::TruncInt32(mode))) {
    delete s;
    return -1;
  }
  return network::AddSocket(s);
}

double kelvo_core_online_sock_accept(double sock, double mode) {
  CSocket* s = Socket(sock);
  if (s == nullptr) return -1;
  CSocket* accepted = s->tcpaccept(kelvo::TruncInt32(mode));
  // No connection also ends here, for instance when a non-blocking listener has nobody waiting, so
  // -1 does not by itself mean a bad handle.
  if (accepted == nullptr) return -1;
  return network::AddSocket(accepted);
}

const char* kelvo_core_online_sock_ip(double sock) {
  CSocket* s = Socket(sock);
  return s ? s->tcpip() : nullptr;
}

double kelvo_core_online_sock_nsync(double sock, double flag) {
  CSocket* s = Socket(sock);
  if (s == nullptr) return 0;
  // The flag is passed on to SetNoDelay, so non-zero turns small-packet coalescing off and 0 turns
  // it on.
  s->setnagle(kelvo::TruncInt32(flag) != 0);
  return 1;
}

double kelvo_core_online_sock_connected(double sock) {
  CSocket* s = Socket(sock);
  return s ? kelvo::Truth(s->tcpconnected()) : 0;
}

double kelvo_core_online_sock_send(double sock, const char* ip, double port, double buffer) {
  CSocket* s = Socket(sock);
  if (s == nullptr) return -1;
  CBuffer* b = Buffer(buffer);
  if (b == nullptr) return -2;
  const int r = s->sendmessage(ip, kelvo::TruncInt32(port), b);
  // A successful count covers the framing too: in format 0 a 10-byte buffer returns 12. On a
  // non-blocking TCP socket it may include bytes still queued in the CSocket for later calls.
  return r < 0 ? -CSocket::lasterror() : r;
}

double kelvo_core_online_sock_receive(double sock, double length, double buffer) {
  CSocket* s = Socket(sock);
  if (s == nullptr) return -1;
  CBuffer* b = Buffer(buffer);
  if (b == nullptr) return -2;
  const int r = s->receivemessage(kelvo::TruncInt32(length), b);
  if (r >= 0) return r;
  const int error = CSocket::lasterror();
  // A reset connection is reported as 0, like an orderly close by the peer. An empty
  // length-prefixed message also gives 0.
  return error == net::kWsaEconnreset ? 0 : -error;
}

double kelvo_core_online_sock_format(double sock, double mode, const char* separator) {
  CSocket* s = Socket(sock);
  if (s == nullptr) return -1;
  // The result is the format that was in force before the call, not a success flag.
  return s->SetFormat(kelvo::TruncInt32(mode), separator);
}

double kelvo_core_online_sock_sync(double sock, double mode) {
  CSocket* s = Socket(sock);
  if (s == nullptr) return -1;
  s->setsync(kelvo::TruncInt32(mode));
  return 1;
}

double kelvo_core_online_sock_close(double sock) {
  CSocket* s = Socket(sock);
  if (s == nullptr) return -1;
  // The entry is emptied before the delete so that the handle never names a destroyed socket; a
  // later AddSocket may give out the same number again.
  network::sockets->set(Handle(sock), nullptr);
  delete s;
  return 1;
}

const char* kelvo_core_online_sock_myhost() { return CSocket::myhost(); }

double kelvo_core_online_sock_compareip(const char* text, const char* pattern) {
  return kelvo::Truth(CTools::comparematch(text, pattern));
}

double kelvo_core_online_sock_start() { return CSocket::SockStart(); }

double kelvo_core_online_sock_exit() { return CSocket::SockExit(); }

const char* kelvo_core_online_sock_hostip(const char* host) { return CSocket::GetIp(host); }

// Buffers.

double kelvo_core_online_buff_wbyte(double value, double buffer) {
  CBuffer* b = Buffer(buffer);
  // Only the low eight bits are kept: 300 is stored as 44 and -1 as 255.
  return b ? b->writebyte(static_cast<std::uint8_t>(kelvo::TruncInt16(value))) : 0;
}

double kelvo_core_online_buff_wshort(double value, double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->writeshort(kelvo::TruncInt16(value)) : 0;
}

double kelvo_core_online_buff_wushort(double value, double buffer) {
  CBuffer* b = Buffer(buffer);
  // Goes through 32 bits because 40000 does not fit a signed short; -1 wraps to 65535.
  return b ? b->writeushort(static_cast<std::uint16_t>(kelvo::TruncInt32(value))) : 0;
}

double kelvo_core_online_buff_wint(double value, double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->writeint(kelvo::TruncInt32(value)) : 0;
}

double kelvo_core_online_buff_wuint(double value, double buffer) {
  CBuffer* b = Buffer(buffer);
  // Goes through 64 bits so that values above 2147483647, up to 4294967295, keep their bits.
  return b ? b->writeuint(static_cast<std::uint32_t>(kelvo::TruncInt64(value))) : 0;
}

double kelvo_core_online_buff_wfloat(double value, double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->writefloat(ToFloat(value)) : 0;
}

double kelvo_core_online_buff_wdouble(double value, double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->writedouble(value) : 0;
}

double kelvo_core_online_buff_wchars(const char* text, double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->writechars(text) : 0;
}

double kelvo_core_online_buff_wstring(const char* text, double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->writestring(text) : 0;
}

double kelvo_core_online_buff_rbyte(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readbyte() : 0;
}

double kelvo_core_online_buff_rshort(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readshort() : 0;
}

double kelvo_core_online_buff_rushort(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readushort() : 0;
}

double kelvo_core_online_buff_rint(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readint() : 0;
}

double kelvo_core_online_buff_ruint(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readuint() : 0;
}

double kelvo_core_online_buff_rfloat(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readfloat() : 0;
}

double kelvo_core_online_buff_rdouble(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readdouble() : 0;
}

const char* kelvo_core_online_buff_rchars(double count, double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readchars(kelvo::TruncInt32(count)) : nullptr;
}

const char* kelvo_core_online_buff_rstring(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readstring() : nullptr;
}

const char* kelvo_core_online_buff_rsep(const char* separator, double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->readsep(separator) : nullptr;
}

double kelvo_core_online_buff_getpos(double which, double buffer) {
  CBuffer* b = Buffer(buffer);
  if (b == nullptr) return 0;
  // Selector 0 asks for the write position and any other value for the read position; 0.5
  // truncates to 0 and so counts as the former.
  return kelvo::TruncInt32(which) == 0 ? b->writepos : b->readpos;
}

double kelvo_core_online_buff_setpos(double position, double buffer) {
  CBuffer* b = Buffer(buffer);
  if (b == nullptr) return 0;
  // Negative positions would address memory before the storage: refused.
  const std::int32_t p = kelvo::TruncInt32(position);
  if (p < 0) return 0;
  // Both positions move together, while size stays as it is. A position past the contents is
  // accepted, and the next write then zero-fills the gap.
  b->readpos = p;
  b->writepos = p;
  // Returns the argument untruncated: 3.7 sets both positions to 3 but returns 3.7.
  return position;
}

double kelvo_core_online_buff_size(double buffer) {
  CBuffer* b = Buffer(buffer);
  return b ? b->size : 0;
}

double kelvo_core_online_buff_bytesleft(double buffer) {
  CBuffer* b = Buffer(buffer);
  // Turns negative once the read position lies past the contents: size 10 with position 15 gives
  // -5.
  return b ? b->bytesleft() : 0;
}

double kelvo_core_online_buff_clear(double buffer) {
  CBuffer* b = Buffer(buffer);
  if (b == nullptr) return 0;
  b->clear();
  return 1;
}

double kelvo_core_online_buff_create() { return network::AddBuffer(new CBuffer); }

double kelvo_core_online_buff_free(double buffer) {
  // Buffer 0 is the one games share by convention; it cannot be freed.
  if (Handle(buffer) == 0) return 0;
  CBuffer* b = Buffer(buffer);
  if (b == nullptr) return 0;
  network::buffers->set(Handle(buffer), nullptr);
  delete b;
  return 1;
}

double kelvo_core_online_buff_copy(double destination, double source) {
  CBuffer* to = Buffer(destination);
  CBuffer* from = Buffer(source);
  if (to == nullptr || from == nullptr) return 0;
  to->addBuffer(from);
  return 1;
}

// System.

double kelvo_core_online_sys_init() {
  CSocket::SockStart();
  // Appended without reusing free entries, as games count on the handles.
  if (network::buffers) {
    auto* b = new CBuffer;
    const int before = network::buffers->count;
    // On empty tables the first call yields handle 0. Teardown keeps the table length, so a table
    // that had 3 entries gets its new buffer at handle 3. An unchanged count means the list did
    // not take the object, which must then be deleted here.
    if (network::buffers->Add(b) == before) delete b;
  }
  if (network::sockets) {
    // This socket is not open yet; it takes up a handle all the same, as the buffer above does.
    auto* s = new CSocket;
    const int before = network::sockets->count;
    if (network::sockets->Add(s) == before) delete s;
  }
  return 1;
}

double kelvo_core_online_sys_free() {
  NetworkTeardown();
  return std::numeric_limits<double>::quiet_NaN();
}

double kelvo_core_online_sys_netconnected() { return kelvo::Truth(CTools::netconnected()); }

double kelvo_core_online_sys_ip2uint(const char* ip) { return CTools::ip2uint(ip); }

const char* kelvo_core_online_sys_uint2ip(double value) {
  // The 64-bit step keeps addresses whose top bit is set, which as numbers exceed the signed
  // 32-bit range.
  return CTools::uint2ip(static_cast<std::uint32_t>(kelvo::TruncInt64(value)));
}
