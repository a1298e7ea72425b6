// The game data stream: encodings, compressed blocks, optional bitmaps and
// the seeded substitution.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "base/Graphics_Bitmap32.h"
#include "base/Scramble_Constants.h"
#include "base/Support_Stream.h"
#include "tests/support/scratch_folder_support.h"
#include "tools/writer/Game_Writer.h"

namespace {

CStream StreamOf(const std::string& bytes) { return CStream(bytes.data(), bytes.size()); }

std::string IntBytes(int32_t value) {
  gamewriter::ByteWriter w;
  w.Integer(value);
  return w.Take();
}

// Bytes that compress, but not to nothing: a repeating text with noise.
std::string NoisyText(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(size);
  const std::string words[] = {"sprite ", "room ", "instance ", "alarm ", "draw ", "step "};
  while (text.size() < size) {
    text += words[random() % 6];
    if (random() % 4 == 0) text += static_cast<char>(random() & 0xFF);
  }
  text.resize(size);
  return text;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// A compressed block as the stream stores it: count, then the zlib bytes.
std::string BlockOf(const std::string& packed) { return IntBytes(int32_t(packed.size())) + packed; }

}  // namespace

TEST(StreamEncodings, IntegersRealsAndBooleans) {
  CStream s;
  s.WriteInteger(-2);
  s.WriteInteger(INT32_MAX);
  s.WriteReal(-0.1);
  s.WriteBoolean(true);
  s.WriteBoolean(false);
  EXPECT_EQ(s.Size(), 4 + 4 + 8 + 4 + 4);
  // Little-endian on the wire, whatever the writer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 4), "\xFE\xFF\xFF\xFF");
  // true is stored as exactly 1.
  int32_t stored_true;
  std::memcpy(&stored_true, s.Memory() + 16, 4);
  EXPECT_EQ(stored_true, 1);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInteger(), -2);
  EXPECT_EQ(s.ReadInteger(), INT32_MAX);
  EXPECT_EQ(s.ReadReal(), -0.1);
  EXPECT_TRUE(s.ReadBoolean());
  EXPECT_FALSE(s.ReadBoolean());
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(StreamEncodings, BooleanIsTrueOnlyAboveZero) {
  const struct {
    int32_t stored;
    bool read;
  } cases[] = {{-1, false}, {0, false},         {1, true},
               {2, true},   {INT32_MIN, false}, {INT32_MAX, true}};
  for (const auto& c : cases) {
    CStream s = StreamOf(IntBytes(c.stored));
    EXPECT_EQ(s.ReadBoolean(), c.read) << c.stored;
  }
}

TEST(StreamEncodings, StringsRoundTripAndEmptyLengths) {
  CStream s;
  const std::string binary("a\0b\xFF", 4);
  s.WriteString(binary);
  s.WriteString("");
  s.SetPosition(0);
  EXPECT_EQ(s.ReadString(), binary);
  EXPECT_EQ(s.ReadString(), "");

  // A length of 0 or below is empty and consumes only the length.
  for (int32_t length : {0, -1, -100000, INT32_MIN}) {
    CStream t = StreamOf(IntBytes(length) + "xyz");
    std::string target = "old";
    t.ReadString(target);
    EXPECT_EQ(target, "") << length;
    EXPECT_EQ(t.Position(), 4) << length;
  }
}

TEST(StreamEncodings, ReadsPastTheEndFail) {
  CStream three = StreamOf("abc");
  EXPECT_THROW(three.ReadInteger(), StreamReadError);
  CStream seven = StreamOf("abcdefg");
  EXPECT_THROW(seven.ReadReal(), StreamReadError);
  // A string whose length exceeds what remains fails before allocating.
  CStream huge = StreamOf(IntBytes(INT32_MAX) + "abc");
  EXPECT_THROW(huge.ReadString(), StreamReadError);
  CStream short_string = StreamOf(IntBytes(4) + "abc");
  EXPECT_THROW(short_string.ReadString(), StreamReadError);
  CStream empty;
  EXPECT_THROW(empty.ReadBoolean(), StreamReadError);
  char buffer[4];
  EXPECT_EQ(StreamOf("ab").Read(buffer, 4), 2u);
}

TEST(StreamMemory, SeekSizeCopyAndFiles) {
  CStream s;
  s.Seek(6, SeekOrigin::Begin);
  s.Write("xy");
  EXPECT_EQ(s.Size(), 8);
  EXPECT_EQ(s.View(), std::string("\0\0\0\0\0\0xy", 8));
  EXPECT_EQ(s.Seek(-3, SeekOrigin::End), 5);
  EXPECT_EQ(s.Seek(1, SeekOrigin::Current), 6);
  s.SetSize(3);
  EXPECT_EQ(s.Size(), 3);
  EXPECT_EQ(s.Remaining(), 0);

  CStream source = StreamOf("0123456789");
  source.SetPosition(2);
  CStream copy;
  copy.CopyFrom(source, 3);
  EXPECT_EQ(copy.View(), "234");
  EXPECT_EQ(source.Position(), 5);
  EXPECT_THROW(copy.CopyFrom(source, 6), StreamReadError);
  copy.CopyFrom(source, 0);  // the whole source
  EXPECT_EQ(copy.View(), "2340123456789");

  const ScratchFolder folder;  // of its own: two runs of the tests at once never meet
  const std::string path = folder.Path("stream_file_test.bin");
  ASSERT_TRUE(copy.SaveToFile(path));
  CStream loaded = StreamOf("old");
  loaded.SetPosition(2);
  ASSERT_TRUE(loaded.LoadFromFile(path));
  EXPECT_EQ(loaded.View(), copy.View());
  EXPECT_EQ(loaded.Position(), 0);
  std::remove(path.c_str());
  EXPECT_FALSE(loaded.LoadFromFile(path));
  EXPECT_EQ(loaded.View(), copy.View());         // unchanged by the failed load
  EXPECT_FALSE(copy.SaveToFile(folder.Root()));  // never onto a folder
  EXPECT_FALSE(loaded.LoadFromFile(folder.Root()));
}

// A stream over bytes of another reads them where they are, and every way of
// changing it works on a copy of its own, leaving them as they were.
TEST(StreamMemory, AViewReadsInPlaceAndChangesOnlyItsOwnCopy) {
  const std::string raw = NoisyText(5000, 9);
  const std::string bytes = IntBytes(7) + BlockOf(gamewriter::Compress(raw)) + "0123456789";
  const struct {
    const char* what;
    void (*change)(CStream&);
    std::string after;  // the view's contents after the change, past the block
  } cases[] = {
      {"write", [](CStream& s) { s.Write("ab"); }, "ab23456789"},
      {"grow", [](CStream& s) { s.SetSize(s.Size() + 2); }, std::string("0123456789\0\0", 12)},
      {"memory", [](CStream& s) { s.Memory()[s.Position()] = 'M'; }, "M123456789"},
      {"descramble", [](CStream& s) { CStream::Descramble(s, 1, s.Position(), 1); },
       char(BuildDescrambleTables(1).inverse['0']) + std::string("123456789")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept = bytes;
    CStream view;
    view.ViewReadOnly(kept.data(), kept.size());
    EXPECT_EQ(std::as_const(view).Memory(), reinterpret_cast<const uint8_t*>(kept.data()));
    EXPECT_EQ(view.ReadInteger(), 7);
    EXPECT_TRUE(view.ReadCompressedStream()->View() == raw);
    const int64_t tail = view.Position();
    c.change(view);
    EXPECT_EQ(kept, bytes);  // the viewed bytes are untouched
    EXPECT_NE(std::as_const(view).Memory(), reinterpret_cast<const uint8_t*>(kept.data()));
    EXPECT_EQ(view.View().substr(size_t(tail)), c.after);
  }
  // Taking new contents, or going, leaves the viewed bytes alone too.
  const std::string kept = bytes;
  CStream view;
  view.ViewReadOnly(kept.data(), kept.size());
  CStream other = StreamOf("other");
  view.Swap(other);
  EXPECT_EQ(view.View(), "other");
  EXPECT_EQ(other.View(), bytes);
  other.Clear();
  EXPECT_EQ(kept, bytes);
}

TEST(StreamCompressed, InflatesBlocksOfEverySize) {
  // Sizes around the 32 KB pieces, incompressible data so the input spans
  // several pieces, and a block that inflates to nothing.
  const struct {
    std::string raw;
  } cases[] = {{""},
               {"a"},
               {NoisyText(32768, 1)},
               {NoisyText(32769, 2)},
               {NoisyText(300000, 3)},
               {RandomBytes(100000, 4)},
               {std::string(1 << 20, 'z')}};
  for (const auto& c : cases) {
    CStream s = StreamOf(BlockOf(gamewriter::Compress(c.raw)) + "tail");
    const auto inflated = s.ReadCompressedStream();
    ASSERT_EQ(inflated->Size(), static_cast<int64_t>(c.raw.size()));
    EXPECT_TRUE(inflated->View() == c.raw);
    EXPECT_EQ(inflated->Position(), 0);
    EXPECT_EQ(s.ReadInteger(), 0x6C696174);  // "tail": the position is right after the block
  }
}

// One target for block after block: each replaces what the one before left,
// whether it is larger or smaller, and a failed block throws as a read.
TEST(StreamCompressed, BlocksInflateIntoAReusedTarget) {
  const std::string big = NoisyText(200000, 6);
  const std::string small = "small";
  const std::string repeated(3 << 20, 'q');  // inflates far beyond the first room
  CStream s = StreamOf(BlockOf(gamewriter::Compress(big)) + BlockOf(gamewriter::Compress(small)) +
                       BlockOf(gamewriter::Compress(repeated)) + BlockOf(gamewriter::Compress("")) +
                       BlockOf("damaged"));
  CStream target = StreamOf("old contents");
  target.SetPosition(4);
  for (const std::string* raw : {&big, &small, &repeated}) {
    s.ReadCompressedInto(target);
    EXPECT_EQ(target.Size(), static_cast<int64_t>(raw->size()));
    EXPECT_TRUE(target.View() == *raw);
    EXPECT_EQ(target.Position(), 0);
  }
  s.ReadCompressedInto(target);
  EXPECT_EQ(target.Size(), 0);
  EXPECT_THROW(s.ReadCompressedInto(target), StreamReadError);
}

TEST(StreamCompressed, DamagedBlocksFailAsReads) {
  const std::string raw = NoisyText(70000, 5);
  const std::string packed = gamewriter::Compress(raw);
  std::string bad_adler = packed;
  bad_adler.back() = static_cast<char>(bad_adler.back() ^ 1);
  std::string bad_data = packed;
  for (size_t i = 10; i < 40; ++i) bad_data[i] = static_cast<char>(0xFF);
  std::string bad_header = packed;
  bad_header[0] = 0x00;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated stream", BlockOf(packed.substr(0, packed.size() / 2))},
      {"truncated by one byte", BlockOf(packed.substr(0, packed.size() - 1))},
      {"wrong checksum", BlockOf(bad_adler)},
      {"damaged deflate data", BlockOf(bad_data)},
      {"not a zlib header", BlockOf(bad_header)},
      {"empty block", BlockOf("")},
      {"negative count", IntBytes(-1) + packed},
      {"count beyond the end", IntBytes(int32_t(packed.size() + 1)) + packed},
      {"count of INT32_MAX", IntBytes(INT32_MAX) + packed},
      {"missing count", std::string("\x10\x00", 2)},
  };
  for (const auto& c : cases) {
    CStream s = StreamOf(c.bytes);
    EXPECT_THROW(s.ReadCompressedStream(), StreamReadError) << c.what;
  }
}

TEST(StreamBitmap, OptionalBitmaps) {
  const std::string bmp = gamewriter::MakeBmp(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 1, 2, 3});
  gamewriter::ByteWriter w;
  w.Bitmap(std::nullopt);
  w.Bitmap(bmp);
  w.Bitmap(std::string("BM not really a bitmap"));
  w.Integer(77);
  CStream s = StreamOf(w.Take());

  EXPECT_EQ(s.ReadBitmap(), nullptr);
  EXPECT_EQ(s.Position(), 4);  // only the flag
  const auto bitmap = s.ReadBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width, 3);
  EXPECT_EQ(bitmap->height, 2);
  EXPECT_EQ(bitmap->pixels[0] & 0xFFFFFF, 0xFF0000u);
  // A damaged picture is none, and the stream goes on after its block.
  EXPECT_EQ(s.ReadBitmap(), nullptr);
  EXPECT_EQ(s.ReadInteger(), 77);

  // A damaged block (not a damaged picture) is a failed read.
  gamewriter::ByteWriter truncated;
  truncated.Boolean(true);
  truncated.Integer(100);
  truncated.Bytes("short");
  CStream t = StreamOf(truncated.Take());
  EXPECT_THROW(t.ReadBitmap(), StreamReadError);
}

// Seeds across the whole int32 range, the negative ones included.
const int32_t kSeeds[] = {0,        1,         -1,        249,          250,      -250,
                          -7,       255,       -256,      1234567,      -1234567, 87654321,
                          -2 << 20, INT32_MAX, INT32_MIN, INT32_MIN + 1};

TEST(Substitution, IsAPermutationThatKeepsZero) {
  for (int32_t seed : kSeeds) {
    const DescrambleTables t = BuildDescrambleTables(seed);
    EXPECT_EQ(t.forward[0], 0) << seed;
    EXPECT_EQ(t.inverse[0], 0) << seed;
    EXPECT_EQ(std::set<uint8_t>(t.forward.begin(), t.forward.end()).size(), 256u) << seed;
    bool identity = true;
    for (int v = 0; v < 256; ++v) {
      EXPECT_EQ(t.inverse[t.forward[v]], v) << seed;
      identity = identity && t.forward[v] == v;
    }
    EXPECT_FALSE(identity) << "seed " << seed << " scrambles nothing";
  }
}

// Constant evaluation rejects any out-of-range table access, so building the
// tables at compile time for the extreme seeds proves every position in range.
static_assert(scramble::ForwardTable(INT32_MIN)[0] == 0);
static_assert(scramble::ForwardTable(-1)[0] == 0);
static_assert(scramble::ForwardTable(INT32_MAX)[0] == 0);

TEST(Substitution, SeedsGiveDifferentTables) {
  std::set<std::array<uint8_t, 256>> tables;
  for (int32_t seed : kSeeds) tables.insert(BuildDescrambleTables(seed).forward);
  EXPECT_GT(tables.size(), std::size(kSeeds) / 2);
}

TEST(Substitution, DescrambleUndoesTheWriter) {
  const std::string plain = RandomBytes(5000, 9);
  for (int32_t seed : kSeeds) {
    std::string scrambled = plain;
    gamewriter::Scramble(scrambled, seed, 0);
    CStream s = StreamOf(scrambled);
    CStream::Descramble(s, seed, 0, 0);
    EXPECT_TRUE(s.View() == plain) << seed;
  }
}

TEST(Substitution, DescrambleRanges) {
  const std::string plain = RandomBytes(64, 11);
  const int32_t seed = 4242;
  const auto inverse = BuildDescrambleTables(seed).inverse;
  auto expect = [&](int64_t first, int64_t end) {
    std::string out = plain;
    for (int64_t i = first; i < end; ++i) out[i] = char(inverse[uint8_t(plain[i])]);
    return out;
  };
  const struct {
    int64_t start, length;
    int64_t first, end;  // the range actually changed
  } cases[] = {
      {10, 5, 10, 15},   // inside
      {10, 0, 10, 64},   // 0: to the end
      {10, -3, 10, 64},  // negative: to the end
      {60, 10, 60, 64},  // clipped at the end
      {64, 0, 64, 64},   // start at the end: nothing
      {64, 5, 64, 64},   // beyond the end: nothing
      {0, 64, 0, 64},    // all
      {-4, 6, 0, 2},     // clipped at the start
  };
  for (const auto& c : cases) {
    CStream s = StreamOf(plain);
    s.SetPosition(7);
    CStream::Descramble(s, seed, c.start, c.length);
    EXPECT_TRUE(s.View() == expect(c.first, c.end)) << c.start << "," << c.length;
    EXPECT_EQ(s.Position(), 7);
  }
}
