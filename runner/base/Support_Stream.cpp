// The game data stream: memory stream, typed encodings, compressed blocks,
// optional bitmaps and the seeded descrambler.
#include "base/Support_Stream.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/Graphics_Bitmap32.h"
#include "base/Scramble_Constants.h"
#include "platform/Platform_File.h"

static_assert(std::endian::native == std::endian::little, "the encodings are little-endian");

namespace {

// Room for a block's inflation beyond four times its size.
constexpr size_t kExtraRoom = 32768;
// The most that one call of zlib is given, in and out.
constexpr size_t kLargestPiece = size_t{1} << 30;
constexpr int64_t kMaxInflatedSize = std::numeric_limits<int32_t>::max();

[[noreturn]] void FailRead(const char* what) { throw StreamReadError(what); }

}  // namespace

CStream::CStream(const void* data, size_t size) {
  Write(data, size);
  position_ = 0;
}

CStream::~CStream() { Clear(); }

CStream::CStream(CStream&& other) noexcept { Swap(other); }

CStream& CStream::operator=(CStream&& other) noexcept {
  if (this != &other) {
    Clear();
    Swap(other);
  }
  return *this;
}

void CStream::Swap(CStream& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(position_, other.position_);
  std::swap(viewed_, other.viewed_);
}

void CStream::Clear() {
  if (!viewed_) std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = position_ = 0;
  viewed_ = false;
}

void CStream::ViewReadOnly(const void* data, size_t size) {
  Clear();
  data_ = static_cast<uint8_t*>(const_cast<void*>(data));
  size_ = capacity_ = static_cast<int64_t>(size);
  viewed_ = true;
}

void CStream::OwnMemory() {
  if (!viewed_) return;
  const uint8_t* viewed = data_;
  void* data = std::malloc(static_cast<size_t>(std::max<int64_t>(size_, 256)));
  if (data == nullptr) throw std::bad_alloc();
  if (size_ > 0) std::memcpy(data, viewed, static_cast<size_t>(size_));
  data_ = static_cast<uint8_t*>(data);
  capacity_ = std::max<int64_t>(size_, 256);
  viewed_ = false;
}

int64_t CStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = size_;
  SetPosition(base + offset);
  return position_;
}

void CStream::Reserve(int64_t capacity) {
  OwnMemory();
  if (capacity <= capacity_) return;
  // Grow to twice the size at least, so appending stays linear overall.
  int64_t grown = std::max<int64_t>(capacity, capacity_ * 2);
  grown = std::max<int64_t>(grown, 256);
  if (grown > static_cast<int64_t>(std::numeric_limits<ptrdiff_t>::max())) throw std::bad_alloc();
  void* data = std::realloc(data_, static_cast<size_t>(grown));
  if (data == nullptr) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(data);
  capacity_ = grown;
}

void CStream::ShrinkToFit() {
  if (viewed_) return;
  // Only worth a reallocation when a good part of the buffer is unused.
  if (capacity_ - size_ < 4096 || size_ == 0) return;
  void* data = std::realloc(data_, static_cast<size_t>(size_));
  if (data == nullptr) return;  // keeping the larger buffer is fine
  data_ = static_cast<uint8_t*>(data);
  capacity_ = size_;
}

void CStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  if (size > size_) {
    Reserve(size);
    std::memset(data_ + size_, 0, static_cast<size_t>(size - size_));
  }
  size_ = size;
}

uint8_t* CStream::GrowForWrite(size_t count) {
  OwnMemory();
  const int64_t end = position_ + static_cast<int64_t>(count);
  if (end > size_) {
    // Only a gap before the position reads as zeros; the rest is written
    // at once.
    Reserve(end);
    if (position_ > size_) std::memset(data_ + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = end;
  }
  return data_ + position_;
}

size_t CStream::Read(void* buffer, size_t count) {
  const size_t n = std::min<size_t>(count, static_cast<size_t>(Remaining()));
  if (n > 0) std::memcpy(buffer, data_ + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

void CStream::Require(int64_t count) const {
  if (count < 0 || count > Remaining()) FailRead("read past the end of the stream");
}

void CStream::ReadBuffer(void* buffer, size_t count) {
  if (count > static_cast<size_t>(Remaining())) FailRead("read past the end of the stream");
  Read(buffer, count);
}

void CStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  std::memcpy(GrowForWrite(count), buffer, count);
  position_ += static_cast<int64_t>(count);
}

void CStream::CopyFrom(CStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  source.Require(count);
  Write(source.data_ + source.position_, static_cast<size_t>(count));
  source.position_ += count;
}

bool CStream::LoadFromFile(const std::string& path) {
  platform::FileHandle file;
  if (!file.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting))
    return false;
  // Read straight into the stream's memory. The size is only a hint (a
  // device or pipe has none): the file is read until its end.
  CStream loaded;
  try {
    const int64_t hint = file.Size();
    loaded.Reserve(hint > 0 && hint < (int64_t{1} << 40) ? hint + 1 : int64_t{1} << 16);
    for (;;) {
      if (loaded.size_ == loaded.capacity_) loaded.Reserve(loaded.capacity_ + 1);
      const int64_t n = file.Read(loaded.data_ + loaded.size_,
                                  static_cast<size_t>(loaded.capacity_ - loaded.size_));
      if (n < 0) return false;
      if (n == 0) break;
      loaded.size_ += n;
    }
  } catch (const std::bad_alloc&) {
    // A file larger than the memory there is fails like one that cannot be read.
    return false;
  }
  Swap(loaded);
  position_ = 0;
  return true;
}

bool CStream::SaveToFile(const std::string& path) const {
  return platform::WriteWholeFile(
      path, std::string_view(reinterpret_cast<const char*>(data_), static_cast<size_t>(size_)));
}

int32_t CStream::ReadInteger() {
  int32_t value;
  ReadBuffer(&value, sizeof value);
  return value;
}

double CStream::ReadReal() {
  double value;
  ReadBuffer(&value, sizeof value);
  return value;
}

bool CStream::ReadBoolean() { return ReadInteger() > 0; }

void CStream::ReadString(std::string& target) {
  const int32_t length = ReadInteger();
  target.clear();
  if (length <= 0) return;
  Require(length);
  target.assign(reinterpret_cast<const char*>(data_ + position_), static_cast<size_t>(length));
  position_ += length;
}

std::string CStream::ReadString() {
  std::string value;
  ReadString(value);
  return value;
}

void CStream::ReadCompressedInto(CStream& target) {
  const int32_t count = ReadInteger();
  if (count < 0) FailRead("negative compressed block size");
  Require(count);
  // The block is inflated straight from this stream's memory; the position
  // moves past it whatever the outcome.
  const uint8_t* input = data_ + position_;
  size_t input_left = static_cast<size_t>(count);
  position_ += count;

  z_stream z{};
  if (inflateInit(&z) != Z_OK) FailRead("cannot start inflation");
  CStream* const out = &target;
  out->size_ = 0;
  out->position_ = 0;
  // The whole block is inflated in one call into memory that will most
  // likely hold all of it (blocks usually inflate to a few times their size;
  // reserve that is never touched costs no pages), so zlib needs no window
  // of its own; a block that needs more gets twice the room and goes on.
  out->Reserve(static_cast<int64_t>(count) * 4 + static_cast<int64_t>(kExtraRoom));
  int result = Z_OK;
  try {
    for (;;) {
      // zlib counts in 32 bits: the input and the room are given in pieces
      // of at most 1 GB.
      if (z.avail_in == 0 && input_left > 0) {
        const size_t piece = std::min(input_left, kLargestPiece);
        z.next_in = const_cast<Bytef*>(input);
        z.avail_in = static_cast<uInt>(piece);
        input += piece;
        input_left -= piece;
      }
      if (out->size_ == out->capacity_) out->Reserve(out->capacity_ + 1);
      const size_t room = std::min(static_cast<size_t>(out->capacity_ - out->size_), kLargestPiece);
      z.next_out = out->data_ + out->size_;
      z.avail_out = static_cast<uInt>(room);
      result = inflate(&z, input_left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out->size_ += static_cast<int64_t>(room - z.avail_out);
      if (result == Z_STREAM_END) break;
      // Stream positions of the format are int32: a block that inflates
      // beyond that is damaged (or made to exhaust memory), not a game.
      if (out->size_ > kMaxInflatedSize) {
        result = Z_DATA_ERROR;
        break;
      }
      // Z_OK means progress; Z_BUF_ERROR with the room used up asks for
      // more room. Anything else (a damaged block, a missing dictionary,
      // input that ends before the stream does) is a failed read.
      if (result == Z_BUF_ERROR && z.avail_out == 0) continue;
      if (result != Z_OK) break;
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) FailRead("damaged or truncated compressed block");
}

std::unique_ptr<CStream> CStream::ReadCompressedStream() {
  auto out = std::make_unique<CStream>();
  ReadCompressedInto(*out);
  out->ShrinkToFit();
  return out;
}

std::unique_ptr<TBitmap> CStream::ReadBitmap() {
  if (!ReadBoolean()) return nullptr;
  const std::unique_ptr<CStream> block = ReadCompressedStream();
  auto bitmap = std::make_unique<TBitmap>();
  if (!LoadBMP(block->Memory(), static_cast<size_t>(block->Size()), *bitmap)) return nullptr;
  return bitmap;
}

void CStream::WriteInteger(int32_t value) { Write(&value, sizeof value); }

void CStream::WriteReal(double value) { Write(&value, sizeof value); }

void CStream::WriteBoolean(bool value) { WriteInteger(static_cast<int32_t>(value) & 0x7F); }

void CStream::WriteString(std::string_view value) {
  if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("string too long for the stream");
  }
  WriteInteger(static_cast<int32_t>(value.size()));
  Write(value.data(), value.size());
}

void CStream::Descramble(CStream& stream, int32_t seed, int64_t start, int64_t length) {
  const int64_t size = stream.Size();
  int64_t first = std::max<int64_t>(start, 0);
  int64_t count = length <= 0 ? size - start : length - (first - start);
  count = std::min<int64_t>(count, size - first);
  if (count <= 0) return;
  const DescrambleTables tables = BuildDescrambleTables(seed);
  uint8_t* p = stream.Memory() + first;
  for (int64_t i = 0; i < count; ++i) p[i] = tables.inverse[p[i]];
}

DescrambleTables BuildDescrambleTables(int32_t seed) {
  DescrambleTables tables;
  tables.forward = scramble::ForwardTable(seed);
  tables.inverse[0] = 0;
  for (int v = 1; v < 256; ++v) tables.inverse[tables.forward[v]] = static_cast<uint8_t>(v);
  return tables;
}
