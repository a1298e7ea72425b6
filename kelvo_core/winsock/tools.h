// CTools: the network library's stateless helpers: the adapter's hardware
// address, MD5 digests, dotted-address conversions, the connection state,
// RC4, wildcard matching, Adler-32 and raw files to and from buffers.
#pragma once

#include <cstdint>

#include "platform/net/Platform_RawFile.h"

class CBuffer;

class CTools {
 public:
  using FileHandle = platform::net::FileHandle;

  // "%02X-%02X-%02X-%02X-%02X-%02X" of the first adapter, or the empty text.
  static const char* getmacaddress();
  static const char* md5buffer(const CBuffer* buffer);
  static const char* md5string(const char* text);
  // inet_addr's value: the first number is the lowest byte; 4294967295 when
  // the text is not a dotted address.
  static std::uint32_t ip2uint(const char* text);
  static const char* uint2ip(std::uint32_t value);
  // A passive look at the machine's interfaces; no outside host is probed.
  static bool netconnected();
  // RC4 in place over the buffer's contents; applying it twice restores them.
  static void encryptedbuffer(CBuffer* buffer, const char* key);
  // '*' matches any run (also empty), '?' one byte; bytes compare exactly.
  static bool comparematch(const char* text, const char* pattern);
  static std::uint32_t adler32(const CBuffer* buffer);

  // Mode 0 read, 1 write, other read and write; the file is created when
  // missing. The invalid handle on failure.
  static FileHandle BinOpen(const char* path, int mode);
  static bool BinClose(FileHandle file);
  // Writes the unread bytes; the buffer's positions stay.
  static int BinWrite(FileHandle file, const CBuffer* buffer);
  // Appends up to n bytes at the write position; 0 for a negative n.
  static int BinRead(FileHandle file, int n, CBuffer* buffer);
  static int BinGetPos(FileHandle file);
  static int BinSetPos(FileHandle file, int offset);
  static int BinFileSize(FileHandle file);
};
