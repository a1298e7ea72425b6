// Text layout with fonts made by the test: line breaks, wrapping at a width,
// block sizes, the three alignments in both directions, transformed and
// coloured blocks, the fall-back to the default font; and the widths of
// real Arial text from the desktop's metric-compatible face.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Support_Color.h"
#include "base/Support_Stream.h"
#include "font_source_support.h"
#include "media/Font_Class.h"
#include "media/Font_Main.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Text.h"
#include "media/Graphics_Texture.h"
#include "platform/Platform_Services.h"
#include "recording_device_fixture.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace {

using gamewriter::FontRecord;
using Lines = std::vector<std::string>;

class TextTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    SetDrawColor(0xFFFFFF);
    SetDrawAlpha(1);
  }

  // Makes the font the current one, its texture on the recording device.
  int32_t UseFont(const FontRecord& record) {
    gamewriter::TableChapter chapter(540);
    chapter.Add("fnt_test", gamewriter::FontRecordBytes(record));
    gamewriter::ByteWriter out;
    gamewriter::WriteTableChapter(out, chapter);
    CStream stream(out.Data().data(), out.Size());
    EXPECT_TRUE(LoadFonts(stream));
    BuildFontTextures();
    SetDrawFont(0);
    EXPECT_EQ(DrawFont(), 0);
    rec->ClearLog();
    return 0;
  }

  // Every printable character 10 wide, "." 1 wide, cells 16 high.
  static FontRecord TenWide() {
    FontRecord record = FontRecord::SolidCells(32, 127, 8, 16, 10);
    record.glyphs['.'].advance = 1;
    return record;
  }

  std::vector<const platform::RecordingDevice::Call*> Draws() const {
    return rec->Calls("DrawPrimitiveUP");
  }
  // The top-left corner of the n-th glyph drawn, undoing the half-pixel shift.
  std::pair<double, double> GlyphAt(size_t n) const {
    const auto draws = Draws();
    EXPECT_LT(n, draws.size());
    if (n >= draws.size()) return {0, 0};
    return {draws[n]->vertices[0].x + 0.5, draws[n]->vertices[0].y + 0.5};
  }

  FakeFontSource faces;
  platform::ScopedServices scoped{{.fonts = &faces}};
};

}  // namespace

TEST_F(TextTest, TextIsSplitAtBreaksAndWrappedByWords) {
  UseFont(TenWide());
  const struct {
    const char* text;
    int32_t wrap;
    Lines lines;
  } cases[] = {
      {"one#two", -1, {"one", "two"}},
      {"one\\#two", -1, {"one#two"}},
      {"a\\\\#b", -1, {"a\\#b"}},
      {"one##two", -1, {"one", "", "two"}},
      {"one##two", 100, {"one", "two"}},
      {"a\r\nb", -1, {"a", "", "b"}},
      {"a\rb\nc", -1, {"a", "b", "c"}},
      {"end#", -1, {"end"}},
      {"#", -1, {""}},
      {"", -1, {}},
      {"", 50, {}},
      // Words of 30 and 30 do not fit 50; 30 and 20 fit exactly.
      {"ab abc", 50, {"ab ", "abc"}},
      {"ab ab", 50, {"ab ab"}},
      // Spaces and hyphens close their words and count in the width.
      {"a b c d", 40, {"a b ", "c d"}},
      {"ab-cd-ef", 30, {"ab-", "cd-", "ef"}},
      // A word wider than the width stands alone.
      {"abcdefgh ij", 30, {"abcdefgh ", "ij"}},
      {"ab cd", 0, {"ab ", "cd"}},
      {"one two#three four", 80, {"one two", "three ", "four"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitText(c.text, c.wrap), c.lines) << '"' << c.text << "\" at " << c.wrap;
}

TEST_F(TextTest, BlocksMeasureTheirWidestLineAndTheirLines) {
  FontRecord record = TenWide();
  UseFont(record);
  const struct {
    const char* text;
    int32_t separation, wrap;
    int32_t width, height;
  } cases[] = {
      {"", -1, -1, 1, 1},
      {"abc", -1, -1, 30, 16},
      {"ab#abcd", -1, -1, 40, 32},
      {"a#b#c", 20, -1, 10, 56},
      {"a#b#c", 0, -1, 10, 16},
      {"aaa bbb ccc", -1, 45, 40, 48},
      {"aaa bbb ccc", 30, 45, 40, 76},
      {"...", -1, -1, 3, 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBlockWidth(c.text, c.wrap), c.width) << c.text;
    EXPECT_EQ(TextBlockHeight(c.text, c.separation, c.wrap), c.height) << c.text;
  }
}

TEST_F(TextTest, AlignmentsPlaceEveryLine) {
  UseFont(TenWide());
  // 101 pixels wide: centred it starts 50 left of x, right-aligned 101 left.
  const std::string line = "aaaaaaaaaa.";
  const struct {
    int32_t halign, valign;
    double x0, y0;
  } cases[] = {
      {0, 0, 200, 100},
      {1, 0, 150, 100},
      {2, 0, 99, 100},
      // Three lines 15 apart: the middle moves up by 45 div 2, the bottom by 45.
      {0, 1, 200, 78},
      {0, 2, 200, 55},
      {2, 2, 99, 55},
  };
  for (const auto& c : cases) {
    SetTextHAlign(c.halign);
    SetTextVAlign(c.valign);
    rec->ClearLog();
    DrawTextBlock(line + "#a#" + line, 15, -1, 200, 100);
    ASSERT_EQ(Draws().size(), 23u);
    EXPECT_DOUBLE_EQ(GlyphAt(0).first, c.x0) << c.halign << c.valign;
    EXPECT_DOUBLE_EQ(GlyphAt(0).second, c.y0) << c.halign << c.valign;
    // The second line is one character wide and 15 lower.
    const double x1 = c.halign == 0 ? 200 : c.halign == 1 ? 195 : 190;
    EXPECT_DOUBLE_EQ(GlyphAt(11).first, x1);
    EXPECT_DOUBLE_EQ(GlyphAt(11).second, c.y0 + 15);
    EXPECT_DOUBLE_EQ(GlyphAt(12).second, c.y0 + 30);
  }
  const struct { int32_t given, stored; } kinds[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
  for (const auto& k : kinds) {
    SetTextHAlign(k.given);
    SetTextVAlign(k.given);
    EXPECT_EQ(TextHAlign(), k.stored);
    EXPECT_EQ(TextVAlign(), k.stored);
  }
}

TEST_F(TextTest, PlainBlocksUseTheDrawingColourAndColourBlocksTheirCorners) {
  UseFont(TenWide());
  SetDrawColor(0x0000FF);
  SetDrawAlpha(0.5);
  DrawTextBlock("ab", -1, -1, 0, 0);
  for (const auto* draw : Draws())
    for (const auto& v : draw->vertices) EXPECT_EQ(v.color, 0x80FF0000u);
  rec->ClearLog();
  // Each line spans the gradient on its own: both end in blue at the right.
  DrawTextBlockColor("ab#abcd", -1, -1, 0, 0, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 6u);
  EXPECT_EQ(draws[1]->vertices[1].color, 0xFF0000FFu);
  EXPECT_EQ(draws[5]->vertices[1].color, 0xFF0000FFu);
  EXPECT_EQ(draws[2]->vertices[0].color, 0xFFFF0000u);
  EXPECT_EQ(draws[3]->vertices[1].color, ColorToARGB(BlendColors(0x0000FF, 0xFF0000, 0.5), 1));
}

TEST_F(TextTest, TransformedBlocksRoundTheirOffsetsAndStepAlongTheAngle) {
  UseFont(TenWide());
  const std::string line = "aaaaaaaaaa.";
  // Centred at x scale 1.5: 151.5 / 2 rounds to 76 (plain layout would use 50).
  SetTextHAlign(1);
  SetTextVAlign(1);
  DrawTextBlockTransformed(line + "#a#a", 17, -1, 300, 200, 1.5, 1, 0);
  // Three lines 17 apart: 51 / 2 = 25.5 rounds to 26 (ties to even), not 25.
  EXPECT_DOUBLE_EQ(GlyphAt(0).first, 300 - 76);
  EXPECT_DOUBLE_EQ(GlyphAt(0).second, 200 - 26);
  EXPECT_DOUBLE_EQ(GlyphAt(1).first, 300 - 76 + 15);
  EXPECT_DOUBLE_EQ(GlyphAt(12).second, 200 - 26 + 34);

  // Turned 90 degrees, right-aligned: each line runs up the screen, ending at
  // (x, y), and the next line lies to its right.
  SetTextHAlign(2);
  SetTextVAlign(0);
  rec->ClearLog();
  DrawTextBlockTransformed("ab#c", 20, -1, 100, 100, 1, 1, 90);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  // The first glyph's anchor is 20 below the point; half-pixel corners rotate with it.
  EXPECT_NEAR(draws[0]->vertices[0].x, 100 - 0.5, 1e-4);
  EXPECT_NEAR(draws[0]->vertices[0].y, 120 + 0.5, 1e-4);
  EXPECT_NEAR(draws[1]->vertices[0].y, 110 + 0.5, 1e-4);
  EXPECT_NEAR(draws[2]->vertices[0].x, 120 - 0.5, 1e-4);
  EXPECT_NEAR(draws[2]->vertices[0].y, 110 + 0.5, 1e-4);
}

TEST_F(TextTest, ADeletedFontFallsBackToTheDefaultFont) {
  UseFont(TenWide());
  EXPECT_EQ(TextBlockWidth("abc", -1), 30);
  ASSERT_TRUE(DeleteFont(0));
  // The default is Arial at 12 points, characters 32 .. 127, from the font source.
  faces.requests.clear();
  const CFont& fallback = DefaultFont();
  EXPECT_EQ(&SelectFont(), &fallback);
  EXPECT_EQ(fallback.name, "Arial");
  EXPECT_EQ(fallback.first, 32);
  EXPECT_EQ(fallback.last, 127);
  ASSERT_FALSE(faces.requests.empty());
  EXPECT_EQ(faces.requests.back().name, "Arial");
  EXPECT_EQ(faces.requests.back().pixelSize, 16);
  EXPECT_EQ(TextBlockWidth("abc", -1), 3 * fallback.CharAdvance('a'));
  SetDrawFont(0);
  EXPECT_EQ(DrawFont(), -1);
  SetDrawFont(57);
  EXPECT_EQ(DrawFont(), -1);
  // The default font keeps its texture on the device it was made for.
  EXPECT_TRUE(TextureExists(fallback.texture));
  rec->ClearLog();
  DrawTextBlock("a", -1, -1, 0, 0);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(platform::TextureHandle(Draws()[0]->args[4]), TextureSurface(fallback.texture));
}

TEST(TextDesktopFont, ArialTextHasTheWidthsOfArial) {
  platform::RecordingDevice* rec = nullptr;
  platform::ScopedServices services{{.device = platform::FakeFactory(rec)}};
  StartRunState();
  ASSERT_TRUE(InitDevice(0, 640, 480, false));
  // Arial's advances at 16 pixels (12 points): H 1479, e 1139, l 455, o 1139, space
  // 569 and W 1933 design units of 2048, each rounded.
  const int32_t font = AddFont("Arial", 12, false, false, 32, 127);
  SetDrawFont(font);
  EXPECT_EQ(TextBlockWidth("Hello", -1), 12 + 9 + 4 + 4 + 9);
  EXPECT_EQ(TextBlockWidth("Hello World", -1), 38 + 4 + 15 + 9 + 5 + 4 + 9);
  EXPECT_EQ(TextBlockHeight("Hello#World", -1, -1), 2 * 17);
  // The same face is the default font.
  SetDrawFont(-1);
  EXPECT_EQ(TextBlockWidth("Hello", -1), 38);
  // Bold Arial at 10 points (13 pixels) is wider than plain.
  const int32_t bold = AddFont("Arial", 10, true, false, 32, 127);
  const int32_t plain = AddFont("Arial", 10, false, false, 32, 127);
  EXPECT_GT(GetFont(bold)->LineWidth("Hello World"), GetFont(plain)->LineWidth("Hello World"));
  EXPECT_TRUE(TextureExists(GetFont(font)->texture));
  ResetRunState();
}
