// CBuffer and CList: growth, byte-exact encodings, text reads and the gap
// and overflow guards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelvo_core/winsock/buffer.h"
#include "kelvo_core/winsock/list.h"

namespace {

std::vector<unsigned char> Contents(const CBuffer& b) {
  return std::vector<unsigned char>(b.data, b.data + b.size);
}

// Each capacity here is the write end plus 30. A write that exactly fills the storage already
// grows it: 1 + 29 bytes end at 30, which equals the capacity, so it becomes 60.
TEST(BufferGrowth, GrowsToWriteEndPlus30AndClearShrinks) {
  CBuffer b;
  EXPECT_EQ(b.capacity, 30);
  b.writebyte(1);
  EXPECT_EQ(b.capacity, 30);
  std::vector<unsigned char> more(29, 7);
  EXPECT_EQ(b.StreamWrite(more.data(), 29), 29);
  EXPECT_EQ(b.capacity, 60);
  std::vector<unsigned char> big(1000, 3);
  b.StreamWrite(big.data(), 1000);
  // The write end is 30 + 1000 = 1030, and 30 more gives 1060. The earlier capacity of 60 plays no
  // part in the sum.
  EXPECT_EQ(b.capacity, 30 + 1000 + 30);
  b.clear();
  EXPECT_EQ(b.capacity, 30);
  EXPECT_EQ(b.size, 0);
  EXPECT_EQ(b.readpos, 0);
  EXPECT_EQ(b.writepos, 0);
}

TEST(BufferEncoding, TypedWritesAreLittleEndianByteForByte) {
  CBuffer b;
  EXPECT_EQ(b.writebyte(0xAB), 1);
  EXPECT_EQ(b.writeshort(-2), 2);
  EXPECT_EQ(b.writeushort(0x1234), 2);
  EXPECT_EQ(b.writeint(-123456789), 4);
  EXPECT_EQ(b.writeuint(0xDEADBEEF), 4);
  EXPECT_EQ(b.writefloat(1.5f), 4);
  EXPECT_EQ(b.writedouble(-2.25), 8);
  EXPECT_EQ(b.writechars("hi"), 2);
  EXPECT_EQ(b.writestring("ab"), 3);
  // Worked values: -2 is FFFE, stored FE FF; -123456789 is F8A432EB, stored EB 32 A4 F8; 1.5f is
  // 3FC00000; -2.25 is C002 followed by six zero bytes. writechars adds no terminator, writestring
  // does, so the total is 30 bytes.
  const std::vector<unsigned char> expected = {
      0xAB, 0xFE, 0xFF, 0x34, 0x12, 0xEB, 0x32, 0xA4, 0xF8, 0xEF, 0xBE, 0xAD, 0xDE, 0x00, 0x00,
      0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xC0, 'h',  'i',  'a',  'b',  0x00};
  EXPECT_EQ(Contents(b), expected);

  EXPECT_EQ(b.readbyte(), 0xAB);
  EXPECT_EQ(b.readshort(), -2);
  EXPECT_EQ(b.readushort(), 0x1234);
  EXPECT_EQ(b.readint(), -123456789);
  EXPECT_EQ(b.readuint(), 0xDEADBEEFu);
  EXPECT_EQ(b.readfloat(), 1.5f);
  EXPECT_EQ(b.readdouble(), -2.25);
  EXPECT_STREQ(b.readchars(2), "hi");
  EXPECT_STREQ(b.readstring(), "ab");
  EXPECT_EQ(b.bytesleft(), 0);
}

TEST(BufferEncoding, TypedReadAtTheEndTakesWhatIsLeftAndZeroFills) {
  CBuffer b;
  b.writebyte(0x7F);
  b.writebyte(0x01);
  // Only 7F 01 is left for a four-byte read, so the missing high bytes count as zero and the
  // position stops at the end, not past it.
  EXPECT_EQ(b.readint(), 0x017F);
  EXPECT_EQ(b.readpos, 2);
  EXPECT_EQ(b.readint(), 0);
  EXPECT_EQ(b.readpos, 2);
}

TEST(BufferText, StringCharsAndSeparatorReads) {
  CBuffer b;
  b.writestring("ab");
  EXPECT_STREQ(b.readstring(), "ab");
  EXPECT_EQ(b.bytesleft(), 0);

  CBuffer unterminated;
  unterminated.writechars("ab");
  EXPECT_EQ(unterminated.readstring(), nullptr);
  // A string without its terminator is not consumed, so the same bytes can be read again once more
  // data has arrived.
  EXPECT_EQ(unterminated.readpos, 0);

  CBuffer sep;
  sep.writechars("a, b");
  EXPECT_STREQ(sep.readsep(", "), "a");
  // The separator is consumed along with the text before it, which leaves only "b". A separator
  // that is not found returns null and moves nothing.
  EXPECT_EQ(sep.bytesleft(), 1);
  EXPECT_EQ(sep.readsep(", "), nullptr);
  EXPECT_STREQ(sep.readsep(""), "");
  EXPECT_EQ(sep.bytesleft(), 1);
  EXPECT_STREQ(sep.readchars(5), "b");
  EXPECT_EQ(sep.bytesleft(), 0);
  // At the end of the data an empty separator gives null, although it gave "" while a byte was
  // left. readchars differs: a negative count gives null, a count too large gives what remains,
  // even if that is "".
  EXPECT_EQ(sep.readsep(""), nullptr);
  EXPECT_EQ(sep.readchars(-1), nullptr);
  EXPECT_STREQ(sep.readchars(3), "");
}

// Texts longer than the shared area come out in pieces; nothing is lost.
TEST(BufferText, LongTextsAreHandedOutInPiecesWithoutLoss) {
  const std::string text(20005, 'x');
  CBuffer b;
  b.writestring((text + "yz").c_str());
  EXPECT_EQ(std::strlen(b.readstring()), 20000u);
  // The first read stopped after 20000 characters without skipping any, so 5 x's and "yz" remain,
  // and this read also takes the terminator.
  EXPECT_STREQ(b.readstring(), "xxxxxyz");
  EXPECT_EQ(b.bytesleft(), 0);

  CBuffer s;
  s.writechars((text + "ab|c").c_str());
  EXPECT_EQ(std::strlen(s.readsep("|")), 20000u);
  EXPECT_STREQ(s.readsep("|"), "xxxxxab");
  EXPECT_STREQ(s.readchars(9), "c");
}

// A write after the position was moved past the contents must not turn old
// heap bytes into message bytes.
TEST(BufferPositions, GapBeforeAWriteIsZero) {
  CBuffer b;
  std::vector<unsigned char> junk(20, 0xEE);
  b.StreamWrite(junk.data(), 20);
  b.clear();  // the 30-byte storage stays, still holding 0xEE
  b.writebyte(1);
  b.writepos = 25;
  b.writebyte(2);
  b.writepos = 200;  // past the capacity: the storage grows, the gap is zeroed
  b.writebyte(3);
  ASSERT_EQ(b.size, 201);
  for (int i = 1; i < 200; ++i) {
    if (i == 25) continue;
    ASSERT_EQ(b.data[i], 0) << "byte " << i;
  }
  EXPECT_EQ(b.data[0], 1);
  EXPECT_EQ(b.data[25], 2);
  EXPECT_EQ(b.data[200], 3);
}

TEST(BufferPositions, WritesThatWouldOverflowInt32AreDropped) {
  CBuffer b;
  b.writebyte(9);
  b.writepos = 0x7FFFFFF0;
  // The write end 0x7FFFFFF4 still fits in an int, but adding the 30 spare bytes gives 0x80000012,
  // which does not. The write is dropped whole and the size stays 1.
  EXPECT_EQ(b.writeint(5), 0);
  EXPECT_EQ(b.size, 1);
  EXPECT_EQ(b.capacity, 30);
  EXPECT_EQ(b.StreamWrite("x", -1), 0);
}

TEST(BufferCopy, AppendingToItselfCopiesTheOldContents) {
  CBuffer b;
  std::vector<unsigned char> bytes(40);
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<unsigned char>(i);
  b.StreamWrite(bytes.data(), 40);
  // The first write left a capacity of 70, and the append ends at 80, so the storage has to grow
  // while it is also the source.
  EXPECT_EQ(b.addBuffer(&b), 40);
  ASSERT_EQ(b.size, 80);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(b.data[i], i % 40);
}

TEST(BufferIndex, SignedBytesAndZeroOutside) {
  CBuffer b;
  b.writebyte(0xFF);
  EXPECT_EQ(b[0], -1);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[-1], 0);
  b.StreamSet(123);
  // Position 123 lies outside the one-byte contents, so both positions go to 0. The write position
  // was 1 before, and the contents stay.
  EXPECT_EQ(b.readpos, 0);
  EXPECT_EQ(b.writepos, 0);
  EXPECT_EQ(b.size, 1);
}

TEST(BufferReplace, MatchesClearThenWrite) {
  // 29, 30 and 31 straddle the initial capacity, where growth starts, and 0 checks that an empty
  // replacement still drops the old 40 bytes.
  for (int n : {0, 5, 29, 30, 31, 500}) {
    std::vector<unsigned char> bytes(n, 0x5A);
    CBuffer a, b;
    a.StreamWrite("0123456789012345678901234567890123456789", 40);
    b.StreamWrite("0123456789012345678901234567890123456789", 40);
    a.clear();
    a.StreamWrite(bytes.data(), n);
    b.Replace(bytes.data(), n);
    EXPECT_EQ(a.capacity, b.capacity) << n;
    EXPECT_EQ(a.size, b.size) << n;
    EXPECT_EQ(a.writepos, b.writepos) << n;
    EXPECT_EQ(a.readpos, b.readpos) << n;
    EXPECT_EQ(Contents(a), Contents(b)) << n;
  }
}

TEST(ListEntries, AddRemoveFindAndGrowth) {
  CList l;
  EXPECT_EQ(l.capacity, 5);
  int v[7];
  // Add returns the new count, not the index. The sixth entry exceeds the capacity of 5, which
  // then grows by 5.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(l.Add(&v[i]), i + 1);
  EXPECT_EQ(l.capacity, 10);
  l.Remove(static_cast<void*>(&v[2]));
  EXPECT_EQ(l.count, 6);
  // Removal closes the gap, so v[3] moves from index 3 to index 2 and indexes held from before are
  // stale.
  EXPECT_EQ(l.item(2), &v[3]);
  EXPECT_EQ(l.find(&v[2]), nullptr);
  EXPECT_EQ(l.find(&v[4]), &v[4]);
  l.set(0, nullptr);
  EXPECT_EQ(l[0], nullptr);
  // set does not extend the list: an index outside it is ignored, and item returns null there.
  l.set(99, &v[0]);
  EXPECT_EQ(l.item(99), nullptr);
  EXPECT_EQ(l.item(-1), nullptr);
  l.Remove(1);
  EXPECT_EQ(l.item(1), &v[3]);

  CList one(0);
  EXPECT_EQ(one.capacity, 1);
  one.Add(&v[0]);
  one.Add(&v[1]);
  EXPECT_EQ(one.capacity, 6);
  one.Remove(0);
  one.Remove(0);
  EXPECT_EQ(one.count, 0);
  // Once emptied, the list falls back to a capacity of 5, not to the 1 it was built with.
  EXPECT_EQ(one.capacity, 5);
}

}  // namespace
