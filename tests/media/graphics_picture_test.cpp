// Picture decoders: icons, JPEG and GIF files made here with the libraries' writers.
#include "media/Graphics_Picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/picture_file_support.h"

namespace graphics_picture_test {
namespace {

using picture_files::Bytes;
using picture_files::GifImage;
using picture_files::MakeGif;
using picture_files::MakeJpeg;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

}  // namespace

TEST(PictureJpeg, DecodesColoursAndSize) {
  // Flat 8 x 8 blocks decode almost exactly: red block left, blue block right.
  std::vector<uint32_t> rgb(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) rgb[size_t(y * 16 + x)] = x < 8 ? 0xFF0000 : 0x0000FF;
  const Bytes file = MakeJpeg(16, 8, rgb);
  TBitmap bmp;
  ASSERT_TRUE(LoadPicture(file.data(), file.size(), bmp));
  EXPECT_EQ(bmp.width, 16);
  EXPECT_EQ(bmp.height, 8);
  EXPECT_EQ(bmp.pixelFormat, TPixelFormat::pf24bit);
  EXPECT_TRUE(Near(bmp.pixels[2 * 16 + 2], kRed, 6)) << std::hex << bmp.pixels[2 * 16 + 2];
  EXPECT_TRUE(Near(bmp.pixels[5 * 16 + 13], kBlue, 6)) << std::hex << bmp.pixels[5 * 16 + 13];

  // Truncated and garbage data fail cleanly.
  EXPECT_FALSE(LoadJPEG(file.data(), 20, bmp));
  EXPECT_TRUE(bmp.pixels.empty());
  const Bytes junk = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
  EXPECT_FALSE(LoadJPEG(junk.data(), junk.size(), bmp));
}

TEST(PictureGif, FirstFrameOnItsScreen) {
  // 3 x 2 screen; the image covers (1, 0) .. (2, 1) with one transparent pixel.
  const Bytes file = MakeGif(3, 2, {{1, 0, 2, 2, {1, 2, 0, 3}, 0, 0}});
  TBitmap bmp;
  ASSERT_TRUE(LoadPicture(file.data(), file.size(), bmp));
  ASSERT_EQ(bmp.width, 3);
  ASSERT_EQ(bmp.height, 2);
  EXPECT_TRUE(bmp.masked);
  EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{0, kRed, kGreen, 0, 0, kBlue}));
  // Laid on the key colour, the transparent parts take it.
  auto image = CBitmap32::CreateFromGraphic(&bmp, true, false);
  EXPECT_EQ(image->pixels[1], kRed);
  EXPECT_EQ(image->pixels[0] >> 24, 0u);
}

TEST(PictureGif, EveryFrameWithDisposalAndInterlace) {
  std::vector<GifPixelType> tall(9);
  for (int y = 0; y < 9; ++y) tall[size_t(y)] = GifPixelType(y % 4);
  const Bytes file = MakeGif(
      2, 9,
      {{0, 0, 1, 1, {1}, -1, DISPOSE_DO_NOT}, {1, 0, 1, 9, tall, -1, DISPOSE_BACKGROUND, true}});
  TGifAnimation gif;
  ASSERT_TRUE(LoadGIFAnimation(file.data(), file.size(), gif));
  EXPECT_EQ(gif.width, 2);
  EXPECT_EQ(gif.height, 9);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].disposal, DISPOSE_DO_NOT);
  EXPECT_EQ(gif.frames[0].delayCentiseconds, 7);
  EXPECT_EQ(gif.frames[1].disposal, DISPOSE_BACKGROUND);
  EXPECT_EQ(gif.frames[1].left, 1);
  const uint32_t colours[4] = {kBlack, kRed, kGreen, kBlue};
  for (int y = 0; y < 9; ++y) EXPECT_EQ(gif.frames[1].image.pixels[size_t(y)], colours[y % 4]) << y;

  TBitmap canvas;
  canvas.SetSize(2, 9);
  DrawGifFrame(gif.frames[0], canvas);
  DrawGifFrame(gif.frames[1], canvas);
  EXPECT_EQ(canvas.pixels[0], kRed);
  EXPECT_EQ(canvas.pixels[1], kBlack);
  EXPECT_EQ(canvas.pixels[3], kRed);
}

TEST(PictureGif, DamageAndHugeScreensFail) {
  Bytes file = MakeGif(3, 2, {{0, 0, 3, 2, {1, 1, 1, 1, 1, 1}, -1, 0}});
  TGifAnimation gif;
  // A logical screen of 65535 x 65535 is refused before anything is allocated.
  Bytes huge = file;
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
  EXPECT_FALSE(LoadGIFAnimation(huge.data(), huge.size(), gif));
  EXPECT_FALSE(LoadGIFAnimation(file.data(), 10, gif));
  const Bytes notGif = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_FALSE(LoadGIFAnimation(notGif.data(), notGif.size(), gif));
}

// Each image of an animation becomes a frame the size of its logical screen:
// one animation holds no more pixels than one picture may, counting the
// screen once per image and the images themselves, however few bytes the
// file takes.
TEST(PictureGif, AnAnimationHoldsNoMorePixelsThanOnePicture) {
  struct Case {
    const char* name;
    int screen;  // the logical screen is screen x screen
    int images;
    int side;  // each image is side x side, of colour 1
    bool loads;
  };
  const Case cases[] = {
      {"one image on the largest screen", 8192, 1, 1, true},
      {"a second image on it", 8192, 2, 1, false},
      {"200 one-pixel images on it", 8192, 200, 1, false},
      {"16 images on a quarter of that screen", 2048, 16, 1, true},
      {"17 images on it", 2048, 17, 1, false},
      {"17 images as large as that screen on a small one", 1, 17, 2048, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GifImage image{
        0, 0, c.side, c.side, std::vector<GifPixelType>(size_t(c.side) * size_t(c.side), 1), -1, 0};
    const Bytes file = MakeGif(c.screen, c.screen, std::vector<GifImage>(size_t(c.images), image));
    TGifAnimation gif;
    EXPECT_EQ(LoadGIFAnimation(file.data(), file.size(), gif), c.loads);
    EXPECT_EQ(gif.frames.size(), c.loads ? size_t(c.images) : 0u);
  }
}

namespace {

// An icon file of one w x h image of the given depth: a DIB with doubled height, its
// colour bits, then an AND mask.
Bytes MakeIcon(int w, int h, int bpp, const Bytes& colourBits, const Bytes& mask) {
  Bytes dib;
  Put32(dib, 40);
  Put32(dib, uint32_t(w));
  Put32(dib, uint32_t(h * 2));
  Put16(dib, 1);
  Put16(dib, uint16_t(bpp));
  for (int k = 0; k < 6; ++k) Put32(dib, 0);
  dib.insert(dib.end(), colourBits.begin(), colourBits.end());
  dib.insert(dib.end(), mask.begin(), mask.end());
  Bytes file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 1);
  file.push_back(uint8_t(w));
  file.push_back(uint8_t(h));
  file.push_back(0);
  file.push_back(0);
  Put16(file, 1);
  Put16(file, uint16_t(bpp));
  Put32(file, uint32_t(dib.size()));
  Put32(file, 22);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

}  // namespace

TEST(PictureIcon, MaskAndAlpha) {
  // 2 x 2, 24 bits (rows bottom-up, padded): bottom row blue, green; top red, red.
  // Mask: top-right transparent.
  const Bytes bits = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
  const Bytes mask = {0x00, 0, 0, 0, 0x40, 0, 0, 0};
  const Bytes file = MakeIcon(2, 2, 24, bits, mask);
  TBitmap bmp;
  ASSERT_TRUE(LoadPicture(file.data(), file.size(), bmp));
  EXPECT_TRUE(bmp.masked);
  EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{kRed, 0x00FF0000, kBlue, kGreen}));

  // 32 bits with alpha: the alpha is the mask; the AND mask is not consulted.
  const Bytes bits32 = {0, 0, 0xFF, 0x80, 0, 0, 0xFF, 0xFF};
  const Bytes file32 = MakeIcon(2, 1, 32, bits32, {0xC0, 0, 0, 0});
  ASSERT_TRUE(LoadICO(file32.data(), file32.size(), bmp));
  EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{0x80FF0000, kRed}));
  // Drawn on black the half-transparent pixel blends.
  auto image = CBitmap32::CreateFromGraphic(&bmp, false, false);
  EXPECT_EQ(image->pixels[0], 0xFF800000u);

  // Damage: an entry pointing past the end, an odd height, a PNG image.
  Bytes bad = file;
  bad[18] = 0xFF;
  EXPECT_FALSE(LoadICO(bad.data(), bad.size(), bmp));
  Bytes odd = file;
  odd[22 + 8] = 3;
  EXPECT_FALSE(LoadICO(odd.data(), odd.size(), bmp));
  Bytes png = file;
  png[22] = 0x89, png[23] = 'P', png[24] = 'N', png[25] = 'G';
  EXPECT_FALSE(LoadICO(png.data(), png.size(), bmp));
}

TEST(Picture, MetafilesAndUnknownDataFail) {
  const Bytes emf = {1, 0, 0, 0, 0x6C, 0, 0, 0};
  const Bytes wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
  const Bytes text = {'h', 'e', 'l', 'l', 'o'};
  TBitmap bmp;
  EXPECT_EQ(DetectPicture(emf.data(), emf.size()), TPictureKind::Metafile);
  EXPECT_EQ(DetectPicture(wmf.data(), wmf.size()), TPictureKind::Metafile);
  EXPECT_FALSE(LoadPicture(emf.data(), emf.size(), bmp));
  EXPECT_FALSE(LoadPicture(wmf.data(), wmf.size(), bmp));
  EXPECT_FALSE(LoadPicture(text.data(), text.size(), bmp));
  EXPECT_FALSE(LoadPictureFile("/nonexistent/picture.bmp", bmp));
}
}  // namespace graphics_picture_test
