// CStream: the in-memory byte stream through which the game executable, the
// game data, every resource chapter and saved games are read and written,
// with the typed encodings they share, compressed blocks, optional bitmaps
// and the descrambler of a byte range.
//
// Encodings: integers are int32 little-endian, reals 8-byte IEEE doubles,
// booleans an int32 (true when > 0, written as 1 or 0), strings an int32
// length then that many bytes (empty when the length is <= 0), compressed
// blocks an int32 byte count then one zlib stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct TBitmap;

// A read that needs more bytes than remain, a negative or oversized count, or
// a compressed block that does not inflate to its end. It ends the whole load;
// the loader's top catches it and reports the file as corrupted.
class StreamReadError : public std::runtime_error {
 public:
  explicit StreamReadError(const std::string& what) : std::runtime_error(what) {}
};

enum class SeekOrigin { Begin, Current, End };

class CStream {
 public:
  CStream() = default;
  CStream(const void* data, size_t size);
  ~CStream();
  CStream(CStream&& other) noexcept;
  CStream& operator=(CStream&& other) noexcept;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // --- The memory stream ---------------------------------------------------

  int64_t Size() const { return size_; }
  int64_t Position() const { return position_; }
  // The position may lie beyond the end; a write there grows the stream, the
  // gap holding zeros. Negative positions become 0.
  void SetPosition(int64_t position) { position_ = position < 0 ? 0 : position; }
  int64_t Seek(int64_t offset, SeekOrigin origin);
  // Bytes between the position and the end (0 when the position is beyond).
  int64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }
  // Grows (with zeros) or cuts the stream; the position is kept.
  void SetSize(int64_t size);
  void Clear();

  // Reads up to count bytes and returns how many were read.
  size_t Read(void* buffer, size_t count);
  // Reads exactly count bytes or fails with StreamReadError.
  void ReadBuffer(void* buffer, size_t count);
  // Fails with StreamReadError unless count bytes remain (count < 0 fails).
  void Require(int64_t count) const;
  void Write(const void* buffer, size_t count);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // Writes count bytes of source from its position (advancing it); a count
  // of 0 copies the whole source from its start. Fails with StreamReadError
  // when the source holds fewer bytes.
  void CopyFrom(CStream& source, int64_t count);
  // Replaces the contents with the file's bytes, position 0; false when the
  // file cannot be read (the stream is then left as it was).
  bool LoadFromFile(const std::string& path);
  // Writes the whole stream to the file, replacing it atomically, never onto
  // anything but a regular file; false on failure (the old file stays).
  bool SaveToFile(const std::string& path) const;
  // Exchanges contents and positions.
  void Swap(CStream& other) noexcept;
  // Replaces the contents with size bytes at data, position 0, without
  // copying them: reads see them there, which must stay until the stream is
  // given other contents or goes. They are never written: a write, a new
  // size or the writable memory first copies them into memory of its own.
  void ViewReadOnly(const void* data, size_t size);

  uint8_t* Memory() {
    OwnMemory();
    return data_;
  }
  const uint8_t* Memory() const { return data_; }
  std::string_view View() const {
    return {reinterpret_cast<const char*>(data_), static_cast<size_t>(size_)};
  }

  // --- Typed reads (StreamReadError when the bytes are not there) ----------

  int32_t ReadInteger();
  double ReadReal();
  bool ReadBoolean();
  // Empties the target, then reads the string into it.
  void ReadString(std::string& target);
  std::string ReadString();
  // A compressed block inflated into a new stream at position 0.
  std::unique_ptr<CStream> ReadCompressedStream();
  // A compressed block inflated into target (another stream), which it
  // replaces, at position 0; target's memory is reused, so a reader of many
  // blocks that are done with one by one takes no new memory for each.
  void ReadCompressedInto(CStream& target);
  // An optional bitmap: a boolean, then when true a compressed block holding a
  // BMP file. A BMP that does not decode gives none; the block is consumed in
  // both cases.
  std::unique_ptr<TBitmap> ReadBitmap();

  // --- Typed writes --------------------------------------------------------

  void WriteInteger(int32_t value);
  void WriteReal(double value);
  void WriteBoolean(bool value);
  void WriteString(std::string_view value);

  // Replaces every byte at offsets start .. start + length - 1 of the stream's
  // memory by its inverse-table entry for the seed. A length <= 0 covers the
  // rest of the stream; the range is clipped to the stream. The position is
  // not changed.
  static void Descramble(CStream& stream, int32_t seed, int64_t start, int64_t length);

 private:
  // Copies viewed contents into memory of the stream's own.
  void OwnMemory();
  void Reserve(int64_t capacity);
  // Gives back the unused part of a buffer that grew while appending.
  void ShrinkToFit();
  // Makes room for count more bytes at the position and returns where they go.
  uint8_t* GrowForWrite(size_t count);

  uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
  int64_t position_ = 0;
  bool viewed_ = false;  // data_ is another's (ViewReadOnly), never written or freed
};

// The seeded byte substitution: the forward table scrambles, the inverse table
// undoes it. Both are permutations of 0..255 that keep 0 at 0.
struct DescrambleTables {
  std::array<uint8_t, 256> forward;
  std::array<uint8_t, 256> inverse;
};

DescrambleTables BuildDescrambleTables(int32_t seed);
