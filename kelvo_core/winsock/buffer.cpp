// CBuffer storage, typed values and text reads.
#include "kelvo_core/winsock/buffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// One text area shared by all buffers: each text read, on whichever buffer, overwrites the last
// result. Copy the text before the next read. The extra byte holds the terminator.
char CBuffer::retval[CBuffer::kTextLimit + 1];

namespace {

// Capacity never exceeds this, so every position and size fits int32.
constexpr std::int64_t kMaxCapacity = INT_MAX;

// Starts from zeroed bytes, so a short read still gives a defined value. With two bytes left, an
// int takes both and its other two bytes are zero. The copy also avoids unaligned access.
template <typename T>
T ReadValue(CBuffer& b) {
  unsigned char bytes[sizeof(T)] = {};
  b.StreamRead(bytes, sizeof(T));
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// Stores the machine's own byte order. The result is the full size or 0, because StreamWrite never
// writes part of a value.
template <typename T>
int WriteValue(CBuffer& b, T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  return b.StreamWrite(bytes, sizeof(T)) == static_cast<int>(sizeof(T)) ? sizeof(T) : 0;
}

char* Text(const unsigned char* from, int n) {
  std::memcpy(CBuffer::retval, from, static_cast<std::size_t>(n));
  CBuffer::retval[n] = '\0';
  return CBuffer::retval;
}

}  // namespace

CBuffer::CBuffer()
    : data(static_cast<unsigned char*>(std::malloc(kInitialCapacity))),
      capacity(kInitialCapacity),
      readpos(0),
      writepos(0),
      size(0) {}

CBuffer::~CBuffer() { std::free(data); }

// Writes at writepos, not at the end, and either stores all n bytes or changes nothing. The sum is
// made in 64 bits and the limit includes the growth margin, so the later casts to int32 cannot
// overflow.
int CBuffer::StreamWrite(const void* bytes, int n) {
  if (n < 0 || data == nullptr) return 0;
  if (n == 0) return 0;
  const std::int64_t end = static_cast<std::int64_t>(writepos) + n;
  if (writepos < 0 || end + kInitialCapacity > kMaxCapacity) return 0;
  const auto* from = static_cast<const unsigned char*>(bytes);
  std::vector<unsigned char> snapshot;
  // An exact fit grows too, so a write leaves capacity above the end it reached.
  if (end >= capacity) {
    // The source may lie in our own storage (a buffer appended to itself).
    if (from >= data && from < data + capacity) {
      snapshot.assign(from, from + n);
      from = snapshot.data();
    }
    const std::int64_t grown = end + kInitialCapacity;
    // The result goes to a separate pointer because a failed realloc leaves the old block valid
    // and still owned by data.
    auto* bigger = static_cast<unsigned char*>(std::realloc(data, static_cast<std::size_t>(grown)));
    if (bigger == nullptr) return 0;
    data = bigger;
    capacity = static_cast<std::int32_t>(grown);
  }
  // A write position beyond the content would expose uninitialised bytes, so the gap is zeroed
  // first.
  if (writepos > size) std::memset(data + size, 0, static_cast<std::size_t>(writepos - size));
  // Source and target may overlap when a buffer is written to itself without growing, which memcpy
  // does not allow.
  std::memmove(data + writepos, from, static_cast<std::size_t>(n));
  writepos = static_cast<std::int32_t>(end);
  // Overwriting in the middle keeps the tail: with size 10, three bytes written at 2 leave
  // writepos at 5 and size at 10.
  if (writepos > size) size = writepos;
  return n;
}

int CBuffer::StreamRead(void* destination, int n) {
  const int k = std::min(n, size - readpos);
  if (k <= 0 || readpos < 0) return 0;
  std::memcpy(destination, data + readpos, static_cast<std::size_t>(k));
  readpos += k;
  return k;
}

int CBuffer::writebyte(std::uint8_t value) { return WriteValue(*this, value); }
int CBuffer::writeshort(std::int16_t value) { return WriteValue(*this, value); }
int CBuffer::writeushort(std::uint16_t value) { return WriteValue(*this, value); }
int CBuffer::writeint(std::int32_t value) { return WriteValue(*this, value); }
int CBuffer::writeuint(std::uint32_t value) { return WriteValue(*this, value); }
int CBuffer::writefloat(float value) { return WriteValue(*this, value); }
int CBuffer::writedouble(double value) { return WriteValue(*this, value); }

int CBuffer::writechars(const char* text) {
  if (text == nullptr) return 0;
  const std::size_t n = std::strlen(text);
  if (n > static_cast<std::size_t>(INT_MAX)) return 0;
  return StreamWrite(text, static_cast<int>(n));
}

// Null is stored as an empty string, a single terminator, so a matching readstring stays in step.
// writechars stores no terminator, so its reader must know the length.
int CBuffer::writestring(const char* text) {
  if (text == nullptr) text = "";
  const std::size_t n = std::strlen(text);
  if (n >= static_cast<std::size_t>(INT_MAX)) return 0;
  // Text and terminator go in as one write, so a failed growth drops both.
  return StreamWrite(text, static_cast<int>(n) + 1);
}

std::uint8_t CBuffer::readbyte() { return ReadValue<std::uint8_t>(*this); }
std::int16_t CBuffer::readshort() { return ReadValue<std::int16_t>(*this); }
std::uint16_t CBuffer::readushort() { return ReadValue<std::uint16_t>(*this); }
std::int32_t CBuffer::readint() { return ReadValue<std::int32_t>(*this); }
std::uint32_t CBuffer::readuint() { return ReadValue<std::uint32_t>(*this); }
float CBuffer::readfloat() { return ReadValue<float>(*this); }
double CBuffer::readdouble() { return ReadValue<double>(*this); }

// Past the end this gives an empty text, and null only for a negative n. At most kTextLimit
// characters are taken, so longer runs need repeated calls.
char* CBuffer::readchars(int n) {
  if (n < 0) return nullptr;
  int k = std::min({n, kTextLimit, size - readpos});
  if (k < 0 || readpos < 0) k = 0;
  char* text = Text(data + (k > 0 ? readpos : 0), k);
  readpos += k;
  return text;
}

// Without a terminator it returns null and leaves readpos alone, so the read can be repeated once
// more data has been added.
char* CBuffer::readstring() {
  if (readpos < 0 || readpos >= size) return nullptr;
  const unsigned char* start = data + readpos;
  const void* zero = std::memchr(start, 0, static_cast<std::size_t>(size - readpos));
  if (zero == nullptr) return nullptr;
  const int length = static_cast<int>(static_cast<const unsigned char*>(zero) - start);
  if (length <= kTextLimit) {
    readpos += length + 1;
    return Text(start, length);
  }
  // Longer than the text area: hand out what fits and leave the rest (and its
  // terminator) for the next read, so no character is lost.
  readpos += kTextLimit;
  return Text(start, kTextLimit);
}

// Consumes the separator but does not return it: "ab;cd" with ";" gives "ab" and moves readpos by
// 3. No match gives null and an empty separator gives empty text, both without moving.
char* CBuffer::readsep(const char* separator) {
  if (readpos < 0 || readpos >= size) return nullptr;
  const std::size_t s = separator ? std::strlen(separator) : 0;
  if (s == 0) return Text(data, 0);
  const unsigned char* start = data + readpos;
  const unsigned char* end = data + size;
  const auto* sep = reinterpret_cast<const unsigned char*>(separator);
  const unsigned char* hit = std::search(start, end, sep, sep + s);
  if (hit == end) return nullptr;
  const int length = static_cast<int>(hit - start);
  if (length <= kTextLimit) {
    readpos += length + static_cast<int>(s);
    return Text(start, length);
  }
  // As readstring: the rest of the text and the separator stay to be read.
  readpos += kTextLimit;
  return Text(start, kTextLimit);
}

// Copies the other buffer's whole content whatever its read position. Appending a buffer to itself
// works, because the size is taken first and StreamWrite handles its own storage as a source.
int CBuffer::addBuffer(const CBuffer* other) {
  if (other == nullptr) return 0;
  const int n = other->size;
  return StreamWrite(other->data, n) == n ? n : 0;
}

int CBuffer::addBuffer(const void* bytes, int n) { return StreamWrite(bytes, n); }

// Returns to the initial capacity to release a large block. If the smaller allocation fails, the
// old block is kept and only the positions are reset.
void CBuffer::clear() {
  if (capacity > kInitialCapacity) {
    auto* fresh = static_cast<unsigned char*>(std::malloc(kInitialCapacity));
    if (fresh != nullptr) {
      std::free(data);
      data = fresh;
      capacity = kInitialCapacity;
    }
  }
  readpos = 0;
  writepos = 0;
  size = 0;
}

// Rewinds both positions but keeps size, so the content can be read again and new writes overwrite
// it from the start. The argument is ignored.
void CBuffer::StreamSet(int) {
  readpos = 0;
  writepos = 0;
}

// Bytes come back signed, so 200 reads as -56. Outside the content the result is 0, the same as
// for a stored zero.
std::int8_t CBuffer::operator[](int position) const {
  if (position < 0 || position >= size) return 0;
  return static_cast<std::int8_t>(data[position]);
}

// The source must lie outside this buffer, since the old block may be freed before the copy. If
// allocation fails, the previous content stays.
void CBuffer::Replace(const void* bytes, int n) {
  if (n < 0 || static_cast<std::int64_t>(n) + kInitialCapacity > kMaxCapacity) return;
  const int target = n >= kInitialCapacity ? n + kInitialCapacity : kInitialCapacity;
  if (capacity != target) {
    auto* fresh = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(target)));
    if (fresh == nullptr) return;
    std::free(data);
    data = fresh;
    capacity = target;
  }
  if (n > 0) std::memcpy(data, bytes, static_cast<std::size_t>(n));
  readpos = 0;
  writepos = n;
  size = n;
}

// Swaps ownership without copying. The incoming block must come from malloc, as this class later
// frees or reallocates it, and n must not exceed its capacity. The caller then owns the old block.
void CBuffer::Exchange(unsigned char*& storage, std::int32_t& storage_capacity, int n) {
  std::swap(data, storage);
  std::swap(capacity, storage_capacity);
  readpos = 0;
  writepos = n;
  size = n;
}
