// Fonts: the record and the fonts chapter, the font table, the metrics of
// character codes, atlases built from desktop faces, sprite fonts, and the
// quads a line of text becomes on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/Support_Color.h"
#include "base/Support_Stream.h"
#include "font_source_support.h"
#include "media/Font_Class.h"
#include "media/Font_Main.h"
#include "media/Graphics_Texture.h"
#include "platform/Platform_Services.h"
#include "recording_device_fixture.h"
#include "runtime/Sprite_Class.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace {

using gamewriter::FontRecord;

bool ReadRecord(CFont& font, const FontRecord& record) {
  const std::string bytes = gamewriter::FontRecordBytes(record);
  CStream stream(bytes.data(), bytes.size());
  try {
    return font.Read(stream);
  } catch (const StreamReadError&) {
    return false;
  }
}

// A font of codes first .. last whose advance is the code itself.
FontRecord AdvanceIsCode(int32_t first, int32_t last) {
  FontRecord record = FontRecord::SolidCells(first, last, 2, 3, 1);
  for (int32_t c = 0; c < 256; ++c) record.glyphs[size_t(c)].advance = c;
  return record;
}

// An 8 x 4 frame whose opaque pixels are the columns left .. right (none when left > right).
gamewriter::Image32 Columns(int32_t left, int32_t right) {
  gamewriter::Image32 image;
  image.width = 8;
  image.height = 4;
  image.pixels.assign(32, 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = left; x <= right; ++x) image.pixels[size_t(y * 8 + x)] = 0xFFFFFFFF;
  return image;
}

class FontTest : public RecordingTest {
 protected:
  // Puts a sprite of 8 x 4 frames with the origin (2, 1) in sprite slot 0.
  int32_t AddSprite(const std::vector<gamewriter::Image32>& frames) {
    gamewriter::SpriteRecord record;
    record.width = 8;
    record.height = 4;
    record.xoffset = 2;
    record.yoffset = 1;
    record.frames = frames;
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    ResizeSprites(1);
    EXPECT_TRUE(ReadSprite(stream, 0, "spr_font"));
    GetSprite(0)->BuildTextures();
    return 0;
  }

  std::vector<const platform::RecordingDevice::Call*> Draws() const {
    return rec->Calls("DrawPrimitiveUP");
  }

  FakeFontSource faces;
  platform::ScopedServices scoped{{.fonts = &faces}};
};

}  // namespace

// --- The record and the chapter ----------------------------------------------

TEST_F(FontTest, RecordCarriesItsFieldsMetricsAndAtlas) {
  FontRecord record = FontRecord::SolidCells(40, 45, 3, 5, 4);
  record.name = "Verdana";
  record.size = 14;
  record.bold = true;
  record.glyphs[42].offset = -2;
  CFont font;
  ASSERT_TRUE(ReadRecord(font, record));
  EXPECT_EQ(font.name, "Verdana");
  EXPECT_EQ(font.size, 14);
  EXPECT_TRUE(font.bold);
  EXPECT_FALSE(font.italic);
  EXPECT_EQ(font.first, 40);
  EXPECT_EQ(font.last, 45);
  EXPECT_EQ(font.sprite, -1);
  EXPECT_EQ(font.Glyph(42).x, 8);
  EXPECT_EQ(font.Glyph(42).w, 3);
  EXPECT_EQ(font.Glyph(42).h, 5);
  EXPECT_EQ(font.Glyph(42).advance, 4);
  EXPECT_EQ(font.Glyph(42).offset, -2);
  EXPECT_EQ(font.atlas_width, record.atlas_width);
  EXPECT_EQ(font.atlas_height, 5);
  EXPECT_EQ(std::string(font.atlas.begin(), font.atlas.end()), record.atlas);
  // The texture comes later, when the device is there.
  EXPECT_EQ(font.texture, -1);
  font.MakeTexture();
  EXPECT_TRUE(TextureExists(font.texture));
}

TEST_F(FontTest, DamagedRecordsFailTheRead) {
  struct Case {
    const char* what;
    void (*damage)(FontRecord&);
  };
  const Case cases[] = {
      {"another version", [](FontRecord& r) { r.version = 541; }},
      {"an atlas block shorter than its size", [](FontRecord& r) { r.atlas.pop_back(); }},
      {"a negative atlas width", [](FontRecord& r) { r.atlas_width = -4; }},
      {"an atlas too large for any block",
       [](FontRecord& r) {
         r.atlas_width = 1 << 20;
         r.atlas_height = 1 << 20;
       }},
  };
  for (const Case& c : cases) {
    FontRecord record = FontRecord::SolidCells(32, 40, 2, 2, 3);
    c.damage(record);
    CFont font;
    EXPECT_FALSE(ReadRecord(font, record)) << c.what;
    EXPECT_TRUE(font.atlas.empty()) << c.what;
  }
}

TEST_F(FontTest, RecordRangeIsClampedAndAnInvertedRangeIsEmpty) {
  CFont font;
  FontRecord wide = AdvanceIsCode(0, 255);
  wide.first = -5;
  wide.last = 300;
  ASSERT_TRUE(ReadRecord(font, wide));
  EXPECT_EQ(font.first, 0);
  EXPECT_EQ(font.last, 255);
  EXPECT_EQ(font.CharAdvance(255), 255);

  FontRecord inverted = AdvanceIsCode(100, 50);
  ASSERT_TRUE(ReadRecord(font, inverted));
  font.MakeTexture();
  EXPECT_TRUE(font.Empty());
  EXPECT_EQ(font.CharAdvance(70), 0);
  EXPECT_EQ(font.LineWidth("abc"), 0);
  EXPECT_EQ(font.LineHeight(), 0);
  rec->ClearLog();
  font.DrawLine("abc", 0xFFFFFF, 1, 0, 0);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(FontTest, ChapterTableAddsDeletesAndReplaces) {
  gamewriter::TableChapter chapter(540);
  chapter.Add("fnt_small", gamewriter::FontRecordBytes(FontRecord::SolidCells(32, 40, 2, 2, 3)));
  chapter.AddEmpty();
  chapter.Add("fnt_big", gamewriter::FontRecordBytes(FontRecord::SolidCells(32, 40, 4, 4, 5)));
  gamewriter::ByteWriter out;
  gamewriter::WriteTableChapter(out, chapter);
  CStream stream(out.Data().data(), out.Size());
  ASSERT_TRUE(LoadFonts(stream));
  EXPECT_EQ(FontCount(), 3);
  EXPECT_EQ(FontCapacity(), 3);
  EXPECT_FALSE(FontExists(1));
  EXPECT_EQ(FontName(1), "<undefined>");
  EXPECT_EQ(FindFont("fnt_big"), 2);
  EXPECT_EQ(FindFont("FNT_BIG"), -1);
  EXPECT_EQ(GetFont(2)->CharAdvance('A'), 5);

  EXPECT_EQ(AddFont("Arial", 10, false, false, 32, 127), 3);
  EXPECT_EQ(FontName(3), "__newfont3");
  EXPECT_EQ(FontCapacity(), 8);
  EXPECT_EQ(AddSpriteFont(7, 32, true, 1), 4);
  EXPECT_EQ(FontName(4), "__newfont4");
  EXPECT_EQ(FontCapacity(), 8);

  EXPECT_TRUE(DeleteFont(2));
  EXPECT_FALSE(DeleteFont(2));
  EXPECT_FALSE(DeleteFont(9));
  EXPECT_EQ(FontName(2), "<undefined>");
  EXPECT_EQ(FindFont("fnt_big"), -1);
  EXPECT_EQ(AddFont("Arial", 10, false, false, 32, 127), 5);

  // Replacing keeps the slot's name; a slot outside the table is refused.
  EXPECT_TRUE(ReplaceFont(0, "Courier New", 20, true, false, 48, 57));
  EXPECT_EQ(FontName(0), "fnt_small");
  EXPECT_EQ(GetFont(0)->name, "Courier New");
  EXPECT_EQ(GetFont(0)->first, 48);
  EXPECT_FALSE(ReplaceFont(6, "Arial", 10, false, false, 32, 127));
  EXPECT_FALSE(ReplaceSpriteFont(-1, 0, 32, false, 0));
  EXPECT_TRUE(ReplaceFont(1, "Arial", 10, false, false, 32, 127));
  EXPECT_TRUE(FontExists(1));
}

TEST_F(FontTest, ChapterFailsOnAFailingRecord) {
  FontRecord bad = FontRecord::SolidCells(32, 40, 2, 2, 3);
  bad.version = 500;
  gamewriter::TableChapter chapter(540);
  chapter.Add("fnt_ok", gamewriter::FontRecordBytes(FontRecord::SolidCells(32, 40, 2, 2, 3)));
  chapter.Add("fnt_bad", gamewriter::FontRecordBytes(bad));
  gamewriter::ByteWriter out;
  gamewriter::WriteTableChapter(out, chapter);
  CStream stream(out.Data().data(), out.Size());
  EXPECT_FALSE(LoadFonts(stream));
  gamewriter::TableChapter other(541);
  gamewriter::ByteWriter other_out;
  gamewriter::WriteTableChapter(other_out, other);
  CStream other_stream(other_out.Data().data(), other_out.Size());
  EXPECT_FALSE(LoadFonts(other_stream));
}

// --- Metrics -------------------------------------------------------------------

TEST_F(FontTest, CodesOutsideTheRangeAdvanceLikeTheSpaceOrTheFirstCharacter) {
  const struct {
    int32_t first, last;
    unsigned char code;
    int32_t advance;
  } cases[] = {
      {32, 127, 10, 32}, {32, 127, 200, 32}, {32, 127, 'q', 'q'},
      {65, 90, 10, 65},  {65, 90, 'z', 65},  {65, 90, 'Q', 'Q'},
  };
  for (const auto& c : cases) {
    CFont font;
    ASSERT_TRUE(ReadRecord(font, AdvanceIsCode(c.first, c.last)));
    EXPECT_EQ(font.CharAdvance(c.code), c.advance) << c.first << ".." << c.last << " " << c.code;
  }
  CFont font;
  ASSERT_TRUE(ReadRecord(font, AdvanceIsCode(65, 90)));
  EXPECT_EQ(font.LineWidth("AB\ncd"), 65 + 66 + 65 + 65 + 65);
  EXPECT_EQ(font.LineHeight(), 3);
  // Widths that would overflow saturate.
  FontRecord huge = AdvanceIsCode(65, 90);
  huge.glyphs['A'].advance = 2000000000;
  ASSERT_TRUE(ReadRecord(font, huge));
  EXPECT_EQ(font.LineWidth("AAAA"), std::numeric_limits<int32_t>::max());
}

// --- Atlases of desktop faces ----------------------------------------------------

TEST_F(FontTest, AtlasWidensUntilItIsNoTallerThanWide) {
  // Cells 10 wide on rows 34 high: eleven to a row at width 128 give 9 rows (306
  // pixels), so the atlas is laid out again at 256 with 23 cells to a row.
  faces.shape = [](unsigned char, int32_t) { return FakeFontSource::Shape{0, 9, 1, 33}; };
  faces.line_height = [](int32_t) { return 33; };
  CFont font;
  font.CreateSystem("Fake", 12, false, false, 32, 126);
  EXPECT_EQ(font.atlas_width, 256);
  EXPECT_EQ(font.atlas_height, 5 * 34);
  EXPECT_LE(font.atlas_height, font.atlas_width);
  EXPECT_EQ(font.Glyph(32 + 22).x, 22 * 11);
  EXPECT_EQ(font.Glyph(32 + 23).x, 0);
  EXPECT_EQ(font.Glyph(32 + 23).y, 34);
  EXPECT_EQ(font.Glyph(126).y, 4 * 34);
  for (int32_t code = 32; code <= 126; ++code) {
    const CFont::RGlyph& g = font.Glyph(static_cast<unsigned char>(code));
    EXPECT_EQ(g.w, 10);
    EXPECT_EQ(g.h, 33);
    EXPECT_EQ(g.advance, 10);
    // Every cell is covered, the gap column after it is not.
    EXPECT_EQ(font.atlas[size_t(g.y + 32) * 256 + size_t(g.x + 8)], 255);
    EXPECT_EQ(font.atlas[size_t(g.y) * 256 + size_t(g.x + 9)], 0);
  }
  EXPECT_TRUE(TextureExists(font.texture));
  const RTexture* texture = TextureEntry(font.texture);
  EXPECT_EQ(texture->imageWidth, 256);
  EXPECT_EQ(texture->imageHeight, 170);
}

TEST_F(FontTest, AWideCellStartsItsOwnRowAndIsAlwaysPlaced) {
  faces.shape = [](unsigned char code, int32_t) {
    return FakeFontSource::Shape{code == 'B' ? -3 : 1, code == 'B' ? 200 : 10, 2, 10};
  };
  faces.line_height = [](int32_t) { return 10; };
  CFont font;
  font.CreateSystem("Fake", 12, false, false, 'A', 'C');
  EXPECT_EQ(font.atlas_width, 128);
  EXPECT_EQ(font.Glyph('A').x, 0);
  EXPECT_EQ(font.Glyph('A').y, 0);
  EXPECT_EQ(font.Glyph('B').x, 0);
  EXPECT_EQ(font.Glyph('B').y, 11);
  EXPECT_EQ(font.Glyph('C').x, 0);
  EXPECT_EQ(font.Glyph('C').y, 22);
  EXPECT_EQ(font.atlas_height, 33);
  // A, B and C widths: the cell is the black box plus one, the pen moves A + B + C.
  EXPECT_EQ(font.Glyph('B').w, 201);
  EXPECT_EQ(font.Glyph('B').advance, 199);
  EXPECT_EQ(font.Glyph('B').offset, -3);
  EXPECT_EQ(font.Glyph('A').advance, 13);
  EXPECT_EQ(font.Glyph('A').offset, 1);
  // The part of B beyond the atlas is cut; what is inside is covered.
  EXPECT_EQ(font.atlas[size_t(11) * 128 + 127], 255);
}

TEST_F(FontTest, PointSizesBecomePixelSizesAndBadSizesTheDefault) {
  const struct {
    int32_t points, pixels;
  } cases[] = {{12, 16}, {24, 32}, {9, 12}, {0, 16}, {-3, 16}};
  for (const auto& c : cases) {
    faces.requests.clear();
    CFont font;
    font.CreateSystem("Georgia", c.points, true, true, 32, 127);
    ASSERT_EQ(faces.requests.size(), 1u) << c.points;
    EXPECT_EQ(faces.requests[0].pixelSize, c.pixels) << c.points;
    EXPECT_EQ(faces.requests[0].name, "Georgia");
    EXPECT_TRUE(faces.requests[0].bold);
    EXPECT_TRUE(faces.requests[0].italic);
    EXPECT_EQ(font.size, c.points);
  }
}

TEST_F(FontTest, HugeSizesGiveTheLargestFontWhoseAtlasFits) {
  rec->maxTextureSize = 1024;
  CFont font;
  font.CreateSystem("Fake", 100000, false, false, 32, 127);
  ASSERT_FALSE(faces.requests.empty());
  EXPECT_LE(faces.requests.front().pixelSize, 1024);
  EXPECT_LE(font.atlas_width, 1024);
  EXPECT_LE(font.atlas_height, font.atlas_width);
  EXPECT_TRUE(TextureExists(font.texture));
  // Cells of these glyphs fit a 1024 atlas up to about 120 pixels; the font comes
  // close to that rather than settling for any size that fits.
  EXPECT_GE(faces.requests.back().pixelSize, 100) << faces.requests.size();
  EXPECT_LE(faces.requests.back().pixelSize, 127);
  // Never more than a few atlases worth of glyph pixels were rendered on the way.
  EXPECT_LT(faces.rendered_pixels, int64_t(8) * 1024 * 1024);
}

TEST_F(FontTest, RangesAreClampedAndAnEmptyRangeBuildsNothing) {
  CFont font;
  font.CreateSystem("Fake", 12, false, false, -20, 400);
  EXPECT_EQ(font.first, 0);
  EXPECT_EQ(font.last, 255);
  faces.requests.clear();
  font.CreateSystem("Fake", 12, false, false, 90, 80);
  EXPECT_TRUE(font.Empty());
  EXPECT_TRUE(faces.requests.empty());
  EXPECT_EQ(font.texture, -1);
  font.CreateSystem("Fake", 12, false, false, 300, 400);
  EXPECT_TRUE(font.Empty());
}

// --- Sprite fonts ----------------------------------------------------------------

TEST_F(FontTest, SpriteFontsTakeTheirRangeFromTheFrames) {
  const int32_t sprite = AddSprite(std::vector<gamewriter::Image32>(10, Columns(0, 7)));
  const struct {
    int32_t first_asked, first, last;
  } cases[] = {{250, 250, 255}, {65, 65, 74}, {-3, 0, 9}, {400, 255, 255}};
  for (const auto& c : cases) {
    CFont font;
    font.CreateFromSprite(sprite, c.first_asked, false, 0);
    EXPECT_EQ(font.sprite, sprite);
    EXPECT_EQ(font.first, c.first) << c.first_asked;
    EXPECT_EQ(font.last, c.last) << c.first_asked;
    EXPECT_TRUE(font.name.empty());
    EXPECT_EQ(font.texture, -1);
  }
  CFont missing;
  missing.CreateFromSprite(5, 40, true, 2);
  EXPECT_EQ(missing.sprite, -1);
  EXPECT_EQ(missing.first, 32);
  EXPECT_EQ(missing.last, 128);
}

TEST_F(FontTest, ProportionalSpriteFontsMeasureOpaqueColumnsAndEmptyFramesNeverGoBack) {
  const int32_t sprite = AddSprite({Columns(2, 5), Columns(1, 0), Columns(0, 7)});
  CFont proportional;
  proportional.CreateFromSprite(sprite, 'a', true, 2);
  // Right is inclusive: columns 2 .. 5 advance 5 + 2 - 2.
  EXPECT_EQ(proportional.Glyph('a').advance, 5);
  EXPECT_EQ(proportional.Glyph('a').offset, -2);
  EXPECT_EQ(proportional.Glyph('a').h, 4);
  // An empty frame moves the pen by the whole frame and the separation.
  EXPECT_EQ(proportional.Glyph('b').advance, 10);
  EXPECT_EQ(proportional.Glyph('b').offset, 0);
  EXPECT_EQ(proportional.Glyph('c').advance, 9);
  CFont fixed;
  fixed.CreateFromSprite(sprite, 'a', false, -1);
  for (unsigned char code : {'a', 'b', 'c'}) {
    EXPECT_EQ(fixed.Glyph(code).advance, 7);
    EXPECT_EQ(fixed.Glyph(code).offset, 0);
  }
}

// Any separation a script gives: the advance is held to 32 bits, never wrapped round.
TEST_F(FontTest, HugeSeparationsGiveTheFarthestAdvance) {
  const int32_t sprite = AddSprite({Columns(2, 5), Columns(1, 0)});
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    bool proportional;
    int32_t separation;
    int32_t a, b;  // the advances of the two glyphs
  } cases[] = {
      {true, kMax, kMax, kMax},         {false, kMax, kMax, kMax},
      {true, kMin, kMin + 3, kMin + 8}, {false, kMin, kMin + 8, kMin + 8},
      {true, kMax - 3, kMax, kMax},
  };
  for (const auto& c : cases) {
    CFont font;
    font.CreateFromSprite(sprite, 'a', c.proportional, c.separation);
    EXPECT_EQ(font.Glyph('a').advance, c.a) << c.proportional << " " << c.separation;
    EXPECT_EQ(font.Glyph('b').advance, c.b) << c.proportional << " " << c.separation;
  }
}

// --- Drawing lines ------------------------------------------------------------------

TEST_F(FontTest, LinesDrawEachCharacterFromItsCellAtThePenAndItsOffset) {
  FontRecord record = FontRecord::SolidCells('A', 'C', 3, 5, 4);
  record.glyphs['B'].offset = 2;
  CFont font;
  ASSERT_TRUE(ReadRecord(font, record));
  font.MakeTexture();
  const RTexture* texture = TextureEntry(font.texture);
  ASSERT_NE(texture, nullptr);
  rec->ClearLog();
  // "z" is outside the range: not drawn, the pen moves by the first character's advance.
  font.DrawLine("AzB", 0x0000FF, 0.5, 10, 20);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  const auto& a = draws[0]->vertices;
  EXPECT_FLOAT_EQ(a[0].x, 9.5f);
  EXPECT_FLOAT_EQ(a[0].y, 19.5f);
  EXPECT_FLOAT_EQ(a[2].x, 12.5f);
  EXPECT_FLOAT_EQ(a[2].y, 24.5f);
  EXPECT_FLOAT_EQ(a[0].u, 0);
  EXPECT_FLOAT_EQ(a[2].u, 3.0f / float(texture->textureWidth));
  EXPECT_EQ(a[0].color, 0x80FF0000u);
  const auto& b = draws[1]->vertices;
  // Pen 10 + 4 + 4, offset 2; the cell of B starts at 4 in the atlas.
  EXPECT_FLOAT_EQ(b[0].x, 19.5f);
  EXPECT_FLOAT_EQ(b[0].u, 4.0f / float(texture->textureWidth));
  EXPECT_FLOAT_EQ(b[2].u, 7.0f / float(texture->textureWidth));
}

TEST_F(FontTest, TransformedLinesMoveThePenAlongTheAngleAndScaleTheGlyphs) {
  FontRecord record = FontRecord::SolidCells('A', 'B', 3, 5, 4);
  record.glyphs['B'].offset = 1;
  CFont font;
  ASSERT_TRUE(ReadRecord(font, record));
  font.MakeTexture();
  rec->ClearLog();
  // Turned 90 degrees: the pen goes up the screen by advance x xscale per character.
  font.DrawLineTransformed("AB", 0xFFFFFF, 1, 100, 100, 2, 3, 90);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  // B's anchor is the pen (100, 92) moved along the line by offset x xscale.
  const auto& b = draws[1]->vertices;
  // The top-left corner sits half a pixel up and left of the anchor before turning.
  EXPECT_NEAR(b[0].x, 100 - 0.5, 1e-4);
  EXPECT_NEAR(b[0].y, 92 - 2 + 0.5, 1e-4);
  // The glyph's width (3 x 2) runs up the screen, its height (5 x 3) to the right.
  EXPECT_NEAR(b[1].y - b[0].y, -6, 1e-4);
  EXPECT_NEAR(b[3].x - b[0].x, 15, 1e-4);
}

TEST_F(FontTest, GradientLinesSpanTheWholeLineFromLeftToRight) {
  CFont font;
  ASSERT_TRUE(ReadRecord(font, FontRecord::SolidCells('A', 'B', 3, 5, 4)));
  font.MakeTexture();
  rec->ClearLog();
  // Red at the left, blue at the right above; green below at both ends.
  font.DrawLineColor("AB", 0x0000FF, 0xFF0000, 0x00FF00, 0x00FF00, 1, 0, 0);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  const uint32_t half = ColorToARGB(BlendColors(0x0000FF, 0xFF0000, 0.5), 1);
  EXPECT_EQ(draws[0]->vertices[0].color, 0xFFFF0000u);
  EXPECT_EQ(draws[0]->vertices[1].color, half);
  EXPECT_EQ(draws[1]->vertices[0].color, half);
  EXPECT_EQ(draws[1]->vertices[1].color, 0xFF0000FFu);
  for (const auto* draw : draws) {
    EXPECT_EQ(draw->vertices[2].color, 0xFF00FF00u);
    EXPECT_EQ(draw->vertices[3].color, 0xFF00FF00u);
  }
}

TEST_F(FontTest, SpriteFontsDrawFramesAboutTheSpriteOrigin) {
  const uint32_t colours[] = {0xFF111111, 0xFF222222};
  std::vector<gamewriter::Image32> frames;
  for (uint32_t colour : colours) {
    gamewriter::Image32 frame = Columns(0, 7);
    frame.pixels.assign(32, colour);
    frames.push_back(frame);
  }
  const int32_t sprite = AddSprite(frames);
  CFont font;
  font.CreateFromSprite(sprite, '0', false, 1);
  rec->ClearLog();
  font.DrawLine("10", 0xFFFFFF, 1, 50, 60);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  // "1" is frame 1, drawn with the origin (2, 1) at the pen; "0" follows 9 pixels on.
  EXPECT_EQ(platform::TextureHandle(draws[0]->args[4]),
            TextureSurface(GetSprite(sprite)->FrameTexture(1)));
  EXPECT_FLOAT_EQ(draws[0]->vertices[0].x, 50 - 2 - 0.5f);
  EXPECT_FLOAT_EQ(draws[0]->vertices[0].y, 60 - 1 - 0.5f);
  EXPECT_FLOAT_EQ(draws[1]->vertices[0].x, 59 - 2 - 0.5f);
  EXPECT_EQ(platform::TextureHandle(draws[1]->args[4]),
            TextureSurface(GetSprite(sprite)->FrameTexture(0)));
}
