// CTools helpers.
#include "kelvo_core/winsock/tools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "kelvo_core/winsock/buffer.h"
#include "kelvo_core/winsock/md5.h"
#include "platform/net/Platform_NetSystem.h"
#include "platform/net/Platform_Socket.h"

namespace net = platform::net;

namespace {

// Stateless helpers over caller-owned buffers, text and file handles; digests, cipher and matching
// are computed here or in CalculateMD5, while adapter, address and file work is passed on to the
// platform net layer. Functions that return text write it into the static arrays below and hand
// out a pointer to them. Such a result therefore lasts only until the same function runs again,
// and concurrent calls to one function would overwrite each other's text. The two MD5 functions
// have separate arrays, so a caller can hold one result of each.
char mac_text[32];
char md5_buffer_text[33];
char md5_string_text[33];
char dotted_text[16];

}  // namespace

const char* CTools::getmacaddress() {
  // Cleared first, so a failed lookup yields the empty text rather than the previous call's
  // address.
  mac_text[0] = '\0';
  if (const auto mac = net::FirstAdapterAddress()) {
    std::snprintf(mac_text, sizeof mac_text, "%02X-%02X-%02X-%02X-%02X-%02X", (*mac)[0], (*mac)[1],
                  (*mac)[2], (*mac)[3], (*mac)[4], (*mac)[5]);
  }
  return mac_text;
}

const char* CTools::md5buffer(const CBuffer* buffer) {
  // A negative size is clamped to 0, since the cast would otherwise turn it into a huge unsigned
  // length.
  CalculateMD5(buffer->data, static_cast<std::uint32_t>(std::max(buffer->size, 0)),
               md5_buffer_text);
  return md5_buffer_text;
}

const char* CTools::md5string(const char* text) {
  if (text == nullptr) text = "";
  CalculateMD5(reinterpret_cast<const unsigned char*>(text),
               static_cast<std::uint32_t>(std::strlen(text)), md5_string_text);
  return md5_string_text;
}

std::uint32_t CTools::ip2uint(const char* text) { return net::ParseDotted(text); }

const char* CTools::uint2ip(std::uint32_t value) {
  const std::string text = net::FormatDotted(value);
  std::snprintf(dotted_text, sizeof dotted_text, "%s", text.c_str());
  return dotted_text;
}

bool CTools::netconnected() { return net::HasNetworkConnection(); }

void CTools::encryptedbuffer(CBuffer* buffer, const char* key) {
  // At most 256 key bytes count, one for each state entry; a null or empty key leaves the buffer
  // as it is.
  const std::size_t length = key ? std::min<std::size_t>(std::strlen(key), 256) : 0;
  if (length == 0) return;
  const auto* k = reinterpret_cast<const unsigned char*>(key);
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    // Shorter keys repeat: with a 3-byte key, entry 4 uses key byte 1.
    j = (j + s[i] + k[static_cast<std::size_t>(i) % length]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  int i = 0, j = 0;
  for (int n = 0; n < buffer->size; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    buffer->data[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

bool CTools::comparematch(const char* text, const char* pattern) {
  auto* t = reinterpret_cast<const unsigned char*>(text ? text : "");
  auto* p = reinterpret_cast<const unsigned char*>(pattern ? pattern : "");
  while (*t && *p != '*') {
    if (*p != *t && *p != '?') return false;
    ++p;
    ++t;
  }
  // From here on the pattern always holds a star to fall back to.
  const unsigned char* after_star = nullptr;
  // Where the text resumes after a mismatch, so the latest star swallows one more byte. For "a*bc"
  // against "abbc", the star first takes nothing, fails at the second 'b', then takes one 'b' and
  // matches.
  const unsigned char* retry = nullptr;
  while (*t) {
    if (*p == '*') {
      // A star that ends the pattern accepts whatever text is left.
      if (!*++p) return true;
      after_star = p;
      retry = t + 1;
    } else if (*p == *t || *p == '?') {
      ++p;
      ++t;
    } else {
      p = after_star;
      t = retry++;
    }
  }
  while (*p == '*') ++p;
  return !*p;
}

// For the bytes "abc", a ends at 295 and b at 589, giving 0x024D0127.
std::uint32_t CTools::adler32(const CBuffer* buffer) {
  constexpr std::uint32_t kMod = 65521;
  constexpr int kRun = 5552;  // the longest run whose sums stay below 2^32
  std::uint32_t a = 1, b = 0;
  const unsigned char* p = buffer->data;
  for (int left = std::max(buffer->size, 0); left > 0;) {
    const int run = std::min(left, kRun);
    for (int i = 0; i < run; ++i) {
      a += p[i];
      b += a;
    }
    a %= kMod;
    b %= kMod;
    p += run;
    left -= run;
  }
  return (b << 16) | a;
}

CTools::FileHandle CTools::BinOpen(const char* path, int mode) {
  const auto access = mode == 0   ? net::FileAccess::Read
                      : mode == 1 ? net::FileAccess::Write
                                  : net::FileAccess::ReadWrite;
  return net::OpenFile(path, access);
}

bool CTools::BinClose(FileHandle file) { return net::CloseFile(file); }

int CTools::BinWrite(FileHandle file, const CBuffer* buffer) {
  // Also keeps the subtraction below positive before it is cast to an unsigned size.
  if (buffer->readpos < 0 || buffer->readpos >= buffer->size) return 0;
  return static_cast<int>(net::WriteFile(file, buffer->data + buffer->readpos,
                                         static_cast<std::size_t>(buffer->size - buffer->readpos)));
}

int CTools::BinRead(FileHandle file, int n, CBuffer* buffer) {
  // Read in pieces so the count, which comes from the caller, never sizes an
  // allocation beyond what the file really holds.
  unsigned char piece[65536];
  int total = 0;
  while (total < n) {
    const std::size_t want = static_cast<std::size_t>(std::min<int>(n - total, sizeof piece));
    const std::size_t got = net::ReadFile(file, piece, want);
    if (got == 0) break;
    if (buffer->StreamWrite(piece, static_cast<int>(got)) != static_cast<int>(got)) break;
    total += static_cast<int>(got);
    // A short read is taken as the end of the file.
    if (got < want) break;
  }
  return total;
}

int CTools::BinGetPos(FileHandle file) { return static_cast<int>(net::FileOffset(file)); }

int CTools::BinSetPos(FileHandle file, int offset) {
  return static_cast<int>(net::SetFileOffset(file, offset));
}

int CTools::BinFileSize(FileHandle file) {
  return static_cast<int>(static_cast<std::uint32_t>(net::FileSize(file)));
}
