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

// Inflation works through pieces of this size, in and out.
constexpr size_t kInflatePiece = 32768;
constexpr int64_t kMaxInflatedSize = std::numeric_limits<int32_t>::max();

[[noreturn]] void FailRead(const char* what) { throw StreamReadError(what); }

}  // namespace

CStream::CStream(const void* data, size_t size) {
  Write(data, size);
  position_ = 0;
}

CStream::~CStream() { std::free(data_); }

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
}

void CStream::Clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = position_ = 0;
}

int64_t CStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = size_;
  SetPosition(base + offset);
  return position_;
}

void CStream::Reserve(int64_t capacity) {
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
  const int64_t end = position_ + static_cast<int64_t>(count);
  if (end > size_) SetSize(end);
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
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return false;
  CStream loaded(bytes.data(), bytes.size());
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

std::unique_ptr<CStream> CStream::ReadCompressedStream() {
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
  auto out = std::make_unique<CStream>();
  // Blocks usually inflate to a few times their size; reserving that up front
  // saves most regrowth, and reserve that is never touched costs no pages.
  out->Reserve(static_cast<int64_t>(count) * 4 + static_cast<int64_t>(kInflatePiece));
  int result = Z_OK;
  try {
    for (;;) {
      if (z.avail_in == 0 && input_left > 0) {
        const size_t piece = std::min(input_left, kInflatePiece);
        z.next_in = const_cast<Bytef*>(input);
        z.avail_in = static_cast<uInt>(piece);
        input += piece;
        input_left -= piece;
      }
      const int flush = (input_left == 0 && z.avail_in == 0) ? Z_FINISH : Z_NO_FLUSH;
      // Inflate into the next 32 KB of the output stream's own memory.
      out->Reserve(out->size_ + static_cast<int64_t>(kInflatePiece));
      z.next_out = out->data_ + out->size_;
      z.avail_out = static_cast<uInt>(kInflatePiece);
      result = inflate(&z, flush);
      out->size_ += static_cast<int64_t>(kInflatePiece - z.avail_out);
      if (result == Z_STREAM_END) break;
      // Stream positions of the format are int32: a block that inflates
      // beyond that is damaged (or made to exhaust memory), not a game.
      if (out->size_ > kMaxInflatedSize) {
        result = Z_DATA_ERROR;
        break;
      }
      // Z_OK always means progress; anything else (a damaged block, a missing
      // dictionary, input that ends before the stream does) is a failed read.
      if (result != Z_OK) break;
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) FailRead("damaged or truncated compressed block");
  out->ShrinkToFit();
  out->position_ = 0;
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
