// Pixel tests of drawn text on the GL device: desktop Arial and a sprite font,
// in colours, with alpha, with a gradient and turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Support_Stream.h"
#include "gl_pixels_fixture.h"
#include "media/Font_Class.h"
#include "media/Font_Main.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Text.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

using gltest::Near;
using gltest::Pixel;

namespace {

constexpr uint32_t kBlack = 0xFF000000;

struct Box {
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int32_t lit = 0;
  bool Empty() const { return lit == 0; }
};

class TextPixels : public GLPixelsTest {
 protected:
  // The 640 x 480 back buffer, rows top first.
  std::vector<uint32_t> Screen() const {
    std::vector<uint32_t> pixels(640 * 480);
    D3DDevice()->ReadPixels(0, platform::Rect{0, 0, 640, 480}, pixels.data());
    return pixels;
  }
  // The bounding box of the pixels that are not black.
  static Box LitBox(const std::vector<uint32_t>& pixels) {
    Box box;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x)
        if (pixels[size_t(y * 640 + x)] != kBlack) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
          ++box.lit;
        }
    return box;
  }
};

}  // namespace

TEST_F(TextPixels, ArialTextCoversItsBlockInTheDrawingColour) {
  SetDrawFont(AddFont("Arial", 12, false, false, 32, 127));
  SetDrawColor(0x0000FF);  // red
  const std::string text = "HIH";
  DrawTextBlock(text, -1, -1, 100, 50);
  const std::vector<uint32_t> screen = Screen();
  const Box box = LitBox(screen);
  ASSERT_FALSE(box.Empty());
  // Everything drawn lies inside the block the text measures.
  EXPECT_GE(box.left, 100);
  EXPECT_LT(box.right, 100 + TextBlockWidth(text, -1));
  EXPECT_GE(box.top, 50);
  EXPECT_LT(box.bottom, 50 + TextBlockHeight(text, -1, -1));
  // Capitals stand on the baseline, 14 pixels below the top of the line.
  EXPECT_EQ(box.bottom, 50 + 13);
  // Stems are fully covered, so they show the pure colour; every lit pixel is a
  // shade of red only.
  int32_t full = 0;
  for (uint32_t p : screen) {
    if (p == kBlack) continue;
    EXPECT_EQ(p & 0x0000FFFF, 0u) << std::hex << p;
    if (p == 0xFFFF0000) ++full;
  }
  EXPECT_GT(full, 20);
}

TEST_F(TextPixels, AlphaAndGradientsReachTheGlyphs) {
  SetDrawFont(AddFont("Arial", 20, true, false, 32, 127));
  SetDrawColor(0xFFFFFF);
  SetDrawAlpha(0.5);
  DrawTextBlock("I", -1, -1, 10, 10);
  uint32_t brightest = 0;
  for (uint32_t p : Screen()) brightest = std::max(brightest, p & 0xFF);
  EXPECT_NEAR(int(brightest), 128, 2);

  ClearToColor(0);
  SetDrawAlpha(1);
  // Red at the left end of the line, blue at the right.
  DrawTextBlockColor("IIIIIIIIII", -1, -1, 10, 100, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1);
  const std::vector<uint32_t> screen = Screen();
  const Box box = LitBox(screen);
  ASSERT_FALSE(box.Empty());
  auto column_colour = [&](int32_t x) {
    for (int32_t y = box.top; y <= box.bottom; ++y)
      if (screen[size_t(y * 640 + x)] != kBlack) return screen[size_t(y * 640 + x)];
    return kBlack;
  };
  const uint32_t left = column_colour(box.left + 1), right = column_colour(box.right - 1);
  EXPECT_GT((left >> 16) & 0xFF, left & 0xFF) << std::hex << left;
  EXPECT_GT(right & 0xFF, (right >> 16) & 0xFF) << std::hex << right;
}

TEST_F(TextPixels, TurnedTextRunsUpTheScreen) {
  SetDrawFont(AddFont("Arial", 12, false, false, 32, 127));
  const std::string text = "HHHHHHHH";
  DrawTextBlockTransformed(text, -1, -1, 300, 300, 1, 1, 90);
  const Box turned = LitBox(Screen());
  ASSERT_FALSE(turned.Empty());
  const int32_t width = TextBlockWidth(text, -1);
  // The line runs upwards from the point; the glyphs' tops face left.
  EXPECT_GT(turned.bottom - turned.top, 2 * (turned.right - turned.left));
  EXPECT_LE(turned.bottom, 300);
  EXPECT_GE(turned.top, 300 - width - 1);
  EXPECT_GE(turned.left, 299);
  EXPECT_LE(turned.right, 300 + 17);

  ClearToColor(0);
  DrawTextBlockTransformed(text, -1, -1, 300, 300, 2, 2, 0);
  const Box scaled = LitBox(Screen());
  EXPECT_NEAR(scaled.right - scaled.left, 2 * (turned.bottom - turned.top), 3);
}

TEST_F(TextPixels, SpriteFontsDrawTheirFrames) {
  gamewriter::SpriteRecord record;
  record.width = 4;
  record.height = 6;
  record.transparent = false;
  for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
    gamewriter::Image32 frame;
    frame.width = 4;
    frame.height = 6;
    frame.pixels.assign(24, colour);
    // The last column is clear, so a proportional font measures 3 columns.
    for (int32_t y = 0; y < 6; ++y) frame.pixels[size_t(y * 4 + 3)] = 0;
    record.frames.push_back(frame);
  }
  const std::string bytes = gamewriter::SpriteRecordBytes(record);
  CStream stream(bytes.data(), bytes.size());
  ResizeSprites(1);
  ASSERT_TRUE(ReadSprite(stream, 0, "spr_digits"));
  GetSprite(0)->BuildTextures();
  SetDrawFont(AddSpriteFont(0, '0', true, 1));
  // Columns 0 .. 2 advance 2 + 1 - 0 = 3: the glyphs sit side by side.
  DrawTextBlock("012", -1, -1, 20, 30);
  EXPECT_EQ(Pixel(20, 30), 0xFFFF0000u);
  EXPECT_EQ(Pixel(22, 35), 0xFFFF0000u);
  EXPECT_EQ(Pixel(23, 30), 0xFF00FF00u);
  EXPECT_EQ(Pixel(26, 30), 0xFF0000FFu);
  EXPECT_EQ(Pixel(28, 30), 0xFF0000FFu);
  EXPECT_EQ(Pixel(29, 30), kBlack);
  EXPECT_EQ(Pixel(20, 36), kBlack);
  // Tinted: the frame's colour times the drawing colour.
  ClearToColor(0);
  SetDrawColor(0x00FFFF);  // yellow keeps red and green
  DrawTextBlock("1", -1, -1, 20, 30);
  EXPECT_EQ(Pixel(20, 30), 0xFF00FF00u);
  SetDrawColor(0xFF0000);  // blue removes green
  DrawTextBlock("1", -1, -1, 20, 30);
  EXPECT_EQ(Pixel(20, 30), kBlack);
}
