// CBuffer: the growable byte buffer in which games build and take apart
// network messages. Typed values are appended at the write position and read
// back from the read position, little-endian as on the host.
#pragma once

#include <cstdint>

class CBuffer {
 public:
  static constexpr int kInitialCapacity = 30;
  static constexpr int kTextLimit = 20000;

  CBuffer();
  ~CBuffer();
  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;

  // Appends n bytes at the write position; 0 (and nothing written) when n is
  // negative or the storage cannot grow, else n. A write that starts beyond
  // the contents zero-fills the gap first, so no stale memory becomes content.
  int StreamWrite(const void* bytes, int n);
  // Copies up to n bytes from the read position; returns the count copied.
  int StreamRead(void* destination, int n);

  int writebyte(std::uint8_t value);
  int writeshort(std::int16_t value);
  int writeushort(std::uint16_t value);
  int writeint(std::int32_t value);
  int writeuint(std::uint32_t value);
  int writefloat(float value);
  int writedouble(double value);
  int writechars(const char* text);
  int writestring(const char* text);

  // Typed reads; bytes missing at the end of the contents read as zero.
  std::uint8_t readbyte();
  std::int16_t readshort();
  std::uint16_t readushort();
  std::int32_t readint();
  std::uint32_t readuint();
  float readfloat();
  double readdouble();

  // Text reads return the shared area retval (or null when nothing matches);
  // the next text read of any buffer overwrites it.
  char* readchars(int n);
  char* readstring();
  char* readsep(const char* separator);

  int bytesleft() const { return size - readpos; }
  int addBuffer(const CBuffer* other);
  int addBuffer(const void* bytes, int n);
  void clear();
  void StreamSet(int unused);
  // The byte as a signed value; 0 outside the contents.
  std::int8_t operator[](int position) const;

  // Makes the contents exactly the n bytes given, with both positions 0 and
  // the write position at n: what clear followed by StreamWrite leaves, but
  // keeping the storage when its capacity would come out the same.
  void Replace(const void* bytes, int n);

  // Takes the first n bytes of storage (whose capacity is above n) as the
  // contents, positions as Replace leaves them, and hands the previous storage
  // back through the same arguments: a socket receives straight into storage
  // that the buffer then takes over, with no copy.
  void Exchange(unsigned char*& storage, std::int32_t& storage_capacity, int n);

  unsigned char* data;
  std::int32_t capacity;
  std::int32_t readpos;
  std::int32_t writepos;
  std::int32_t size;

  static char retval[kTextLimit + 1];
};
