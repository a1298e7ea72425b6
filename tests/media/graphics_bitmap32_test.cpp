// CBitmap32 constructors and edits, and the BMP reader and writer.
#include "base/Graphics_Bitmap32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <zlib.h>

#include "base/Support_Color.h"
#include "base/Support_Stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// A BMP file with a Windows info header of headerSize bytes (40, 108 or 124), an
// optional mask block after a 40-byte header, a palette and raw pixel bits.
Bytes MakeBmp(int32_t w, int32_t h, uint16_t bpp, uint32_t compression, const Bytes& palette,
              const Bytes& bits, const std::vector<uint32_t>& masks = {}, uint32_t colorsUsed = 0,
              uint32_t headerSize = 40) {
  Bytes info;
  Put32(info, headerSize);
  Put32(info, uint32_t(w));
  Put32(info, uint32_t(h));
  Put16(info, 1);
  Put16(info, bpp);
  Put32(info, compression);
  Put32(info, uint32_t(bits.size()));
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, colorsUsed);
  Put32(info, 0);
  if (headerSize > 40) {
    for (size_t k = 0; k < 4; ++k) Put32(info, k < masks.size() ? masks[k] : 0);
    info.resize(headerSize, 0);
  } else {
    for (uint32_t m : masks) Put32(info, m);
  }
  Bytes file{'B', 'M'};
  const uint32_t offset = uint32_t(14 + info.size() + palette.size());
  Put32(file, uint32_t(offset + bits.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), palette.begin(), palette.end());
  file.insert(file.end(), bits.begin(), bits.end());
  return file;
}

Bytes Palette(std::initializer_list<uint32_t> rgb) {
  Bytes p;
  for (uint32_t c : rgb) {
    p.push_back(uint8_t(c));
    p.push_back(uint8_t(c >> 8));
    p.push_back(uint8_t(c >> 16));
    p.push_back(0);
  }
  return p;
}

CBitmap32 Load(const Bytes& file) {
  CBitmap32 image;
  EXPECT_TRUE(LoadBMP(file.data(), file.size(), image));
  return image;
}

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

}  // namespace

TEST(BmpDecode, EachDepthGivesTheSamePicture) {
  // 3 x 2 picture: top row red, green, blue; bottom row white, black, red.
  const std::vector<uint32_t> expect = {kRed, kGreen, kBlue, kWhite, kBlack, kRed};
  const Bytes pal = Palette({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000});

  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  // 24-bit, bottom-up, rows padded to 4 bytes.
  cases.push_back(
      {"24", MakeBmp(3, 2, 24, 0, {}, {0xFF, 0xFF, 0xFF, 0, 0,    0, 0,    0, 0xFF, 0, 0, 0,
                                       0,    0,    0xFF, 0, 0xFF, 0, 0xFF, 0, 0,    0, 0, 0})});
  // 24-bit top-down.
  cases.push_back({"24 top-down", MakeBmp(3, -2, 24, 0, {},
                                          {0,    0,    0xFF, 0, 0xFF, 0, 0xFF, 0, 0,    0, 0, 0,
                                           0xFF, 0xFF, 0xFF, 0, 0,    0, 0,    0, 0xFF, 0, 0, 0})});
  // 8-bit palette.
  cases.push_back({"8", MakeBmp(3, 2, 8, 0, pal, {3, 4, 0, 0, 0, 1, 2, 0}, {}, 5)});
  // 4-bit palette.
  cases.push_back({"4", MakeBmp(3, 2, 4, 0, pal, {0x34, 0x00, 0, 0, 0x01, 0x20, 0, 0}, {}, 5)});
  // 16-bit 5-5-5.
  cases.push_back({"16", MakeBmp(3, 2, 16, 0, {},
                                 {0xFF, 0x7F, 0x00, 0x00, 0x00, 0x7C, 0, 0, 0x00, 0x7C, 0xE0, 0x03,
                                  0x1F, 0x00, 0, 0})});
  // 16-bit 5-6-5 bit fields.
  cases.push_back({"16 bitfields", MakeBmp(3, 2, 16, 3, {},
                                           {0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF8, 0, 0, 0x00, 0xF8,
                                            0xE0, 0x07, 0x1F, 0x00, 0, 0},
                                           {0xF800, 0x07E0, 0x001F})});
  // 32-bit with the fourth byte as alpha 255.
  cases.push_back({"32", MakeBmp(3, 2, 32, 0, {},
                                 {0xFF, 0xFF, 0xFF, 0xFF, 0, 0,    0, 0xFF, 0,    0, 0xFF, 0xFF,
                                  0,    0,    0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0,    0xFF})});
  // 32-bit bit fields in a V4 header (masks inside it), blue in the high byte.
  cases.push_back(
      {"32 v4", MakeBmp(3, 2, 32, 3, {}, {0xFF, 0xFF, 0xFF, 0, 0, 0,    0, 0, 0xFF, 0, 0,    0,
                                          0xFF, 0,    0,    0, 0, 0xFF, 0, 0, 0,    0, 0xFF, 0},
                        {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, 0, 108)});
  // 8-bit RLE: bottom row as an encoded run pair plus a literal, top row as runs.
  cases.push_back({"rle8", MakeBmp(3, 2, 8, 1, pal,
                                   {0, 3, 3, 4, 0, 0, 0, 0, 1, 0, 1, 1, 1, 2, 0, 0, 0, 1}, {}, 5)});
  // 4-bit RLE: bottom row literal (3 nibbles), top row runs.
  cases.push_back(
      {"rle4",
       MakeBmp(3, 2, 4, 2, pal, {0, 3, 0x34, 0x00, 0, 0, 1, 0x00, 1, 0x11, 1, 0x22, 0, 1}, {}, 5)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBitmap32 image = Load(c.file);
    ASSERT_TRUE(image.exists);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, expect);
  }
}

TEST(BmpDecode, OneBitAndOs2Header) {
  // 1-bit 9 x 1: alternate colours, crossing a byte boundary.
  const Bytes pal = Palette({0x000000, 0xFFFFFF});
  CBitmap32 one = Load(MakeBmp(9, 1, 1, 0, pal, {0xAA, 0x80, 0, 0}, {}, 2));
  ASSERT_EQ(one.width, 9);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(one.pixels[x], x % 2 == 0 ? kWhite : kBlack) << x;

  // OS/2 1.x: 12-byte header, 3-byte palette entries, 8 bits, 2 x 1.
  Bytes f{'B', 'M'};
  Put32(f, 0);
  Put32(f, 0);
  Put32(f, 14 + 12 + 6);
  Put32(f, 12);
  Put16(f, 2);
  Put16(f, 1);
  Put16(f, 1);
  Put16(f, 8);
  f.insert(f.end(), {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});  // red, blue
  f.insert(f.end(), {1, 0, 0, 0});
  TBitmap bmp;
  ASSERT_TRUE(LoadBMP(f.data(), f.size(), bmp));
  EXPECT_EQ(bmp.pixelFormat, TPixelFormat::pf8bit);
  EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{kBlue, kRed}));
}

TEST(BmpDecode, ThirtyTwoBitKeepsAlpha) {
  CBitmap32 image = Load(MakeBmp(1, 1, 32, 0, {}, {1, 2, 3, 0x40}));
  EXPECT_EQ(image.pixels[0], 0x40030201u);
  // Other depths are opaque, whatever padding bytes hold.
  CBitmap32 deep = Load(MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0x40}));
  EXPECT_EQ(deep.pixels[0], 0xFF030201u);
}

TEST(BmpDecode, DamagedFilesFailWithoutAllocating) {
  const Bytes good = MakeBmp(2, 2, 24, 0, {}, Bytes(16, 0));
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"no magic", Bytes(good.begin() + 1, good.end())},
      {"header only", Bytes(good.begin(), good.begin() + 30)},
      {"short bits", Bytes(good.begin(), good.end() - 3)},
      {"zero width", MakeBmp(0, 2, 24, 0, {}, Bytes(16, 0))},
      {"negative width", MakeBmp(-2, 2, 24, 0, {}, Bytes(16, 0))},
      {"zero height", MakeBmp(2, 0, 24, 0, {}, Bytes(16, 0))},
      {"huge", MakeBmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, {}, Bytes(16, 0))},
      {"most negative height", MakeBmp(2, int32_t(0x80000000), 24, 0, {}, Bytes(16, 0))},
      {"huge rle", MakeBmp(60000, 60000, 8, 1, Palette({0}), {0, 1}, {}, 1)},
      {"bad depth", MakeBmp(2, 2, 7, 0, {}, Bytes(16, 0))},
      {"rle8 on 4 bits", MakeBmp(2, 2, 4, 1, Palette({0}), {0, 1}, {}, 1)},
      {"top-down rle", MakeBmp(2, -2, 8, 1, Palette({0}), {0, 1}, {}, 1)},
      {"unknown compression", MakeBmp(2, 2, 24, 9, {}, Bytes(16, 0))},
      {"palette of a million entries, short bits",
       MakeBmp(2, 2, 8, 0, {}, {0, 0, 0, 0}, {}, 1000000)},
  };
  // Bit fields announced after a 40-byte header, but the file ends first.
  Bytes masks = MakeBmp(1, 1, 16, 3, {}, {});
  cases.push_back({"masks past end", masks});
  // A header size larger than the file.
  Bytes big = good;
  big[14] = 0xFF;
  big[15] = 0xFF;
  cases.push_back({"header size", big});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBitmap32 image;
    image.Allocate(1, 1);
    EXPECT_FALSE(LoadBMP(c.file.data(), c.file.size(), image));
    EXPECT_FALSE(image.exists);
    EXPECT_TRUE(image.pixels.empty());
  }
}

TEST(BmpDecode, RleSkipsAndStopsAtTheEdge) {
  const Bytes pal = Palette({0x000000, 0xFF0000});
  // 4 x 3: a delta moves to (2, 1); a run longer than the row is cut; no end marker.
  CBitmap32 image = Load(MakeBmp(4, 3, 8, 1, pal, {0, 2, 2, 1, 9, 1}, {}, 2));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(image.At(x, y), (y == 1 && x >= 2) ? kRed : kBlack) << x << "," << y;
}

TEST(BmpWrite, RoundTripsColoursAndDropsAlpha) {
  CBitmap32 image;
  image.Allocate(5, 3);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = 0x10000000u * (i % 8) + i * 0x030507u;
  const Bytes file = SaveBMP(image);
  CBitmap32 back = Load(file);
  ASSERT_EQ(back.width, 5);
  ASSERT_EQ(back.height, 3);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    EXPECT_EQ(back.pixels[i], 0xFF000000u | (image.pixels[i] & 0xFFFFFF)) << i;
}

TEST(Bitmap32, RecordPixelsAreCheckedAgainstTheBlock) {
  const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CBitmap32 image;
  EXPECT_TRUE(image.AssignRecordPixels(2, 1, bytes, 8));
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x04030201u, 0x08070605u}));
  EXPECT_FALSE(image.AssignRecordPixels(3, 1, bytes, 8));
  EXPECT_FALSE(image.exists);
  EXPECT_FALSE(image.AssignRecordPixels(-1, -1, bytes, 8));
  EXPECT_FALSE(image.AssignRecordPixels(0x40000000, 0x40000000, bytes, 8));
  EXPECT_TRUE(image.AssignRecordPixels(0, 5, bytes, 0));
  EXPECT_TRUE(image.exists);
}

TEST(Bitmap32, Constructors) {
  auto solid = CBitmap32::CreateSolid(0, -5, 0x0000FF);
  EXPECT_EQ(solid->width, 1);
  EXPECT_EQ(solid->height, 1);
  EXPECT_EQ(solid->pixels[0], kRed);

  auto big = CBitmap32::CreateSolid(32, 32, 0);
  EXPECT_FALSE(CBitmap32::CreatePart(big.get(), 16, 0, 17, 4)->exists);
  EXPECT_TRUE(CBitmap32::CreatePart(big.get(), 16, 0, 16, 4)->exists);
  EXPECT_FALSE(CBitmap32::CreatePart(big.get(), -1, 0, 1, 1)->exists);
  EXPECT_FALSE(CBitmap32::CreatePart(nullptr, 0, 0, 1, 1)->exists);

  CBitmap32 src;
  src.Allocate(3, 2);
  for (size_t i = 0; i < 6; ++i) src.pixels[i] = uint32_t(i);
  auto part = CBitmap32::CreatePart(&src, 1, 1, 2, 1);
  EXPECT_EQ(part->pixels, (std::vector<uint32_t>{4, 5}));
  EXPECT_EQ(CBitmap32::CreateCopy(&src)->pixels, src.pixels);
}

TEST(Bitmap32, FromBitmapsOfEachFormat) {
  TBitmap b;
  b.SetSize(2, 1);
  b.pixels = {0x12345678, 0x00ABCDEF};
  b.pixelFormat = TPixelFormat::pf32bit;
  EXPECT_EQ(CBitmap32::CreateFrom32BitBitmap(&b, false, false)->pixels, b.pixels);
  EXPECT_FALSE(CBitmap32::CreateFrom24BitBitmap(&b, false, false)->exists);
  // Another format is converted to 24 bits: alpha is lost.
  EXPECT_EQ(CBitmap32::CreateFromBitmap(&b, false, false)->pixels,
            (std::vector<uint32_t>{0xFF345678, 0xFFABCDEF}));
  b.pixelFormat = TPixelFormat::pf24bit;
  EXPECT_FALSE(CBitmap32::CreateFrom32BitBitmap(&b, false, false)->exists);
  EXPECT_FALSE(CBitmap32::CreateFromBitmap(nullptr, false, false)->exists);
}

TEST(Bitmap32, GraphicsAreLaidOnTheKeyColour) {
  // A masked picture: the transparent pixel takes the key colour, which is then keyed out
  // (the key is the bottom-left pixel, here the transparent one).
  TBitmap icon;
  icon.SetSize(2, 1);
  icon.masked = true;
  icon.pixels = {0x00FFFFFF, 0xFF0000FF};
  auto keyed = CBitmap32::CreateFromGraphic(&icon, true, false);
  ASSERT_EQ(keyed->width, 2);
  EXPECT_EQ(keyed->pixels[0], 0x000000FFu);  // keyed, bled from its opaque neighbour
  EXPECT_EQ(keyed->pixels[1], kBlue);
  auto plain = CBitmap32::CreateFromGraphic(&icon, false, false);
  EXPECT_EQ(plain->pixels[0], kBlack);
  EXPECT_EQ(plain->pixels[1], kBlue);
  // An unmasked picture's alpha byte is not a mask.
  icon.masked = false;
  EXPECT_EQ(CBitmap32::CreateFromGraphic(&icon, false, false)->pixels[0], kWhite);
  // An empty picture still gives a 1 x 1 image.
  TBitmap none;
  EXPECT_EQ(CBitmap32::CreateFromGraphic(&none, false, false)->width, 1);
}

TEST(Bitmap32, RemoveBackgroundKeysEveryMatchingColour) {
  CBitmap32 image;
  image.Allocate(3, 2, kRed);
  image.At(1, 0) = kGreen;
  image.At(2, 0) = 0x20FF0000;  // red, half transparent: keyed whatever its alpha
  image.RemoveBackground();
  EXPECT_EQ(image.At(1, 0), kGreen);
  EXPECT_EQ(image.At(0, 0), 0x0000FF00u);  // takes its opaque right neighbour's colour
  EXPECT_EQ(image.At(2, 0), 0x0000FF00u);  // left neighbour
  EXPECT_EQ(image.At(1, 1), 0x0000FF00u);  // above
  EXPECT_EQ(image.At(0, 1), 0x00FF0000u);  // no opaque neighbour: keeps its colour
}

TEST(Bitmap32, SmoothEdgesTakesThirtyTwoPerTransparentNeighbour) {
  CBitmap32 image;
  image.Allocate(3, 3, 0x00000000);
  image.At(1, 1) = kWhite;
  image.SmoothEdges();
  EXPECT_EQ(image.At(1, 1) >> 24, 31u);

  CBitmap32 edge;
  edge.Allocate(3, 3, kWhite);
  for (int x = 0; x < 3; ++x) edge.At(x, 0) = 0;
  edge.SmoothEdges();
  EXPECT_EQ(edge.At(1, 1) >> 24, 159u);
  EXPECT_EQ(edge.At(0, 2) >> 24, 255u);

  // Smoothing alone does nothing.
  auto solid = CBitmap32::CreateSolid(2, 2, 0);
  TBitmap b;
  b.SetSize(2, 2);
  auto same = CBitmap32::CreateFrom24BitBitmap(&b, false, true);
  EXPECT_EQ(same->pixels, std::vector<uint32_t>(4, kBlack));
}

TEST(Bitmap32, AlphaFromBitmapResizeAndBounds) {
  CBitmap32 image;
  image.Allocate(2, 2, kWhite);
  CBitmap32 mask;
  mask.Allocate(1, 3, 0xFF306090);  // brightness (0x30+0x60+0x90)/3 = 0x60
  image.SetAlphaFromBitmap(&mask);
  EXPECT_EQ(image.At(0, 0), 0x60FFFFFFu);
  EXPECT_EQ(image.At(0, 1), 0x60FFFFFFu);
  EXPECT_EQ(image.At(1, 0), kWhite);

  CBitmap32 row;
  row.Allocate(2, 1);
  row.pixels = {1, 2};
  row.Resize(4, 1);
  EXPECT_EQ(row.pixels, (std::vector<uint32_t>{1, 1, 2, 2}));
  row.Resize(1, 1);
  EXPECT_EQ(row.pixels, (std::vector<uint32_t>{1}));

  CBitmap32 clear;
  clear.Allocate(10, 10, 0);
  EXPECT_EQ(clear.OpaqueBounds(), (TRect32{9, 9, 0, 0}));
  clear.At(3, 7) = 0x01000000;
  clear.At(5, 2) = 0x01000000;
  EXPECT_EQ(clear.OpaqueBounds(), (TRect32{3, 2, 5, 7}));
  EXPECT_EQ(CBitmap32().OpaqueBounds(), TRect32{});
}

TEST(Bitmap32, Gradients) {
  const uint32_t black = 0x000000, white = 0xFFFFFF;
  auto horizontal = CBitmap32::CreateGradient(4, 2, black, white, 0);
  EXPECT_EQ(horizontal->At(0, 0), kBlack);
  EXPECT_EQ(horizontal->At(2, 1), 0xFF808080u);  // 127.5 rounds to the even 128
  EXPECT_EQ(horizontal->At(3, 0), 0xFFBFBFBFu);  // 191.25
  auto vertical = CBitmap32::CreateGradient(1, 2, black, white, 1);
  EXPECT_EQ(vertical->At(0, 1), 0xFF808080u);
  // Rectangles shrink inward: the centre of a 5 x 5 takes the last step.
  auto boxes = CBitmap32::CreateGradient(5, 5, black, white, 2);
  EXPECT_EQ(boxes->At(0, 0), kBlack);
  EXPECT_EQ(boxes->At(2, 2), kWhite);
  EXPECT_EQ(boxes->At(1, 1), 0xFF808080u);
  // Ellipses leave the corners at colour 1.
  auto round = CBitmap32::CreateGradient(9, 9, black, white, 3);
  EXPECT_EQ(round->At(0, 0), kBlack);
  EXPECT_EQ(round->At(4, 4), kWhite);
  // Mirrored columns meet in the middle.
  auto mirrored = CBitmap32::CreateGradient(4, 1, black, white, 4);
  EXPECT_EQ(mirrored->pixels, (std::vector<uint32_t>{kBlack, 0xFF808080u, kWhite, 0xFF808080u}));
  auto rows = CBitmap32::CreateGradient(1, 1, black, white, 5);
  EXPECT_EQ(rows->pixels[0], kBlack);
  auto other = CBitmap32::CreateGradient(2, 2, white, white, 9);
  EXPECT_EQ(other->pixels, std::vector<uint32_t>(4, kBlack));
}

namespace {

// A stream holding one image record with the given fields and pixel bytes.
CStream RecordStream(int32_t version, bool exists, int32_t w, int32_t h, const Bytes& pixels) {
  CStream s;
  s.WriteInteger(version);
  s.WriteBoolean(exists);
  s.WriteInteger(w);
  s.WriteInteger(h);
  uLongf packedSize = compressBound(uLong(pixels.size()));
  Bytes packed(packedSize);
  compress(packed.data(), &packedSize, pixels.data(), uLong(pixels.size()));
  s.WriteInteger(int32_t(packedSize));
  s.Write(packed.data(), packedSize);
  s.WriteInteger(12345);  // whatever follows the record
  s.SetPosition(0);
  return s;
}

}  // namespace

TEST(Bitmap32, StreamRecord) {
  CStream good = RecordStream(540, true, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  auto image = CBitmap32::CreateFromStream(good);
  EXPECT_TRUE(image->exists);
  EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0x04030201u, 0x08070605u}));
  EXPECT_EQ(good.ReadInteger(), 12345);

  CStream other = RecordStream(541, true, 2, 1, {});
  EXPECT_FALSE(CBitmap32::CreateFromStream(other)->exists);
  EXPECT_EQ(other.Position(), 4);  // nothing read after the version

  CStream short_ = RecordStream(540, true, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_THROW(CBitmap32::CreateFromStream(short_), StreamReadError);
  CStream negative = RecordStream(540, true, -2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_THROW(CBitmap32::CreateFromStream(negative), StreamReadError);
  CStream huge = RecordStream(540, true, 0x7FFFFFFF, 0x7FFFFFFF, {1});
  EXPECT_THROW(CBitmap32::CreateFromStream(huge), StreamReadError);
}
