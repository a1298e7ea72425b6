// Faces of the desktop by name: the Windows faces games name map to the
// metric-compatible Liberation faces, whose advances are those of the originals.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/Platform_Font.h"

namespace {

using platform::FontRequest;
using platform::GlyphImage;

std::unique_ptr<platform::FontFace> Open(const std::string& name, int32_t pixels, bool bold = false,
                                         bool italic = false) {
  FontRequest request;
  request.name = name;
  request.pixelSize = pixels;
  request.bold = bold;
  request.italic = italic;
  return platform::Fonts().Open(request);
}

GlyphImage Glyph(platform::FontFace& face, unsigned char code) {
  GlyphImage glyph;
  EXPECT_TRUE(face.Render(code, glyph)) << int(code);
  return glyph;
}

}  // namespace

TEST(FontSize, PointsBecomePixelsAtNinetySixDotsPerInch) {
  const struct {
    int32_t points, pixels;
  } cases[] = {{12, 16}, {10, 13}, {8, 11}, {9, 12}, {24, 32}, {1, 1}, {0, 0}, {-12, -16}};
  for (const auto& c : cases) EXPECT_EQ(platform::PointsToPixels(c.points), c.pixels) << c.points;
  EXPECT_GT(platform::PointsToPixels(std::numeric_limits<int32_t>::max()), 0);
}

TEST(FontSubstitution, WindowsFacesBecomeTheirLiberationTwins) {
  EXPECT_EQ(platform::SubstituteFamily("Arial"), "Liberation Sans");
  EXPECT_EQ(platform::SubstituteFamily("ARIAL"), "Liberation Sans");
  EXPECT_EQ(platform::SubstituteFamily("times new roman"), "Liberation Serif");
  EXPECT_EQ(platform::SubstituteFamily("Courier New"), "Liberation Mono");
  EXPECT_EQ(platform::SubstituteFamily("Arial Black"), "Arial Black");
  EXPECT_EQ(platform::SubstituteFamily("Verdana"), "Verdana");
}

// The advances of Arial, Times New Roman and Courier New in their 2048 design
// units, which the Liberation faces share: at every size the rendered advance is
// the scaled width rounded.
TEST(FontSource, WindowsFacesKeepTheirAdvanceWidths) {
  struct Width {
    unsigned char code;
    int32_t units;
  };
  const struct {
    const char* name;
    const char* family;
    std::vector<Width> widths;
  } faces[] = {
      {"Arial",
       "Liberation Sans",
       {{' ', 569},
        {'A', 1366},
        {'W', 1933},
        {'a', 1139},
        {'i', 455},
        {'m', 1706},
        {'0', 1139},
        {'.', 569},
        {0x80, 1139},
        {0xE9, 1139}}},
      {"Times New Roman",
       "Liberation Serif",
       {{' ', 512}, {'A', 1479}, {'W', 1933}, {'a', 909}, {'i', 569}, {'m', 1593}}},
      {"Courier New", "Liberation Mono", {{' ', 1229}, {'W', 1229}, {'i', 1229}, {0x80, 1229}}},
  };
  for (const auto& f : faces) {
    for (int32_t pixels : {11, 13, 16, 21, 32}) {
      auto face = Open(f.name, pixels);
      ASSERT_NE(face, nullptr) << f.name;
      ASSERT_EQ(face->FamilyName(), f.family);
      EXPECT_FALSE(face->SyntheticBold());
      for (const Width& w : f.widths) {
        const GlyphImage glyph = Glyph(*face, w.code);
        EXPECT_EQ(glyph.Advance(), (w.units * pixels + 1024) / 2048)
            << f.name << " " << pixels << "px code " << int(w.code);
      }
    }
  }
}

TEST(FontSource, GlyphsAreCoverageInsideTheirLine) {
  auto face = Open("Arial", 16);
  ASSERT_NE(face, nullptr);
  // The Windows ascent and descent of Arial (1854 and 434 units) at 16 pixels.
  EXPECT_EQ(face->Ascent(), 14);
  EXPECT_EQ(face->Descent(), 3);
  EXPECT_EQ(face->LineHeight(), 17);
  for (unsigned char code : {'H', 'E', 'l', 'g', 'j'}) {
    const GlyphImage glyph = Glyph(*face, code);
    ASSERT_GT(glyph.width, 0);
    ASSERT_EQ(glyph.coverage.size(), size_t(glyph.width) * size_t(glyph.height));
    EXPECT_EQ(glyph.b, glyph.width);
    EXPECT_GE(glyph.top, 0) << code;
    EXPECT_LE(glyph.top + glyph.height, face->LineHeight() + 1) << code;
    EXPECT_GT(*std::max_element(glyph.coverage.begin(), glyph.coverage.end()), 128) << code;
  }
  // Solid stems reach full coverage; antialiased edges lie between.
  const GlyphImage stem = Glyph(*face, 'H');
  EXPECT_EQ(*std::max_element(stem.coverage.begin(), stem.coverage.end()), 255);
  EXPECT_TRUE(std::any_of(stem.coverage.begin(), stem.coverage.end(),
                          [](unsigned char c) { return c > 0 && c < 255; }));
  // A descender reaches below the baseline, a capital stands on it.
  EXPECT_GT(Glyph(*face, 'g').top + Glyph(*face, 'g').height, face->Ascent());
  EXPECT_EQ(stem.top + stem.height, face->Ascent());
  const GlyphImage space = Glyph(*face, ' ');
  EXPECT_EQ(space.b, 0);
  EXPECT_TRUE(space.coverage.empty());
  // The Windows-1252 euro sign is a drawn glyph, not the missing-glyph box of U+0080.
  const GlyphImage euro = Glyph(*face, 0x80);
  const GlyphImage undefined = Glyph(*face, 0x81);
  EXPECT_NE(euro.coverage, undefined.coverage);
}

TEST(FontSource, RealStylesAreUsedAndMissingOnesMade) {
  auto regular = Open("Arial", 32);
  auto bold = Open("Arial", 32, true);
  auto italic = Open("Arial", 32, false, true);
  ASSERT_TRUE(regular && bold && italic);
  EXPECT_FALSE(bold->SyntheticBold());
  EXPECT_FALSE(italic->SyntheticItalic());
  EXPECT_GT(Glyph(*bold, 'l').width, Glyph(*regular, 'l').width);

  // A face with one style only gets bold and slant from the renderer.
  const std::string single = "DejaVu Math TeX Gyre";
  auto plain = Open(single, 32);
  if (!plain || plain->FamilyName() != single) GTEST_SKIP() << single << " is not installed";
  auto made_bold = Open(single, 32, true);
  auto made_italic = Open(single, 32, false, true);
  EXPECT_TRUE(made_bold->SyntheticBold());
  EXPECT_TRUE(made_italic->SyntheticItalic());
  EXPECT_GT(Glyph(*made_bold, 'l').width, Glyph(*plain, 'l').width);
  EXPECT_GT(Glyph(*made_italic, 'l').width, Glyph(*plain, 'l').width);
}

TEST(FontSource, UnknownNamesFallBackAndBadSizesOpenNothing) {
  auto fallback = Open("No Such Face Anywhere", 16);
  ASSERT_NE(fallback, nullptr);
  EXPECT_GT(fallback->LineHeight(), 0);
  EXPECT_EQ(Open("Arial", 0), nullptr);
  EXPECT_EQ(Open("Arial", -5), nullptr);
}
