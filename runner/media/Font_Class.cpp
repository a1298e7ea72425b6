// Fonts: atlas building, sprite fonts, the record, and drawing lines of glyphs.
#include "media/Font_Class.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/Graphics_Bitmap32.h"
#include "base/Support_Color.h"
#include "base/Support_Number.h"
#include "base/Support_Stream.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Texture.h"
#include "platform/Platform_Font.h"

namespace {

// Turns a desktop face or a sprite into per-character metrics and draws single lines with them. A
// desktop font goes through BuildAtlas, which renders and packs the glyphs, and then MakeTexture,
// which uploads the result; a font read from a record brings its atlas along and needs MakeTexture
// called afterwards. A sprite font has no atlas and reaches its frames through the shared
// callbacks given to SetFontSprites. The public drawing methods fill four corner colours and pass
// them to DrawLineGeneral, which moves the pen by CharAdvance and hands each character in range to
// DrawGlyph.
int32_t ClampCode(int32_t code) { return std::clamp(code, 0, 255); }

RFontSprites& FontSprites() {
  static RFontSprites sprites;
  return sprites;
}

// The side no atlas may exceed: ours, or less when the device allows less.
int32_t AtlasLimit() {
  int32_t limit = CFont::kMaxAtlasSize;
  if (const platform::Device* device = D3DDevice())
    limit = std::min(limit, device->MaxTextureSize());
  return limit;
}

// Places the cells row by row at the given atlas width; gives the atlas height.
int32_t LayOutCells(std::array<CFont::RGlyph, 256>& glyphs, int32_t first, int32_t last,
                    int32_t line_height, int32_t width) {
  int32_t px = 0, py = 0;
  for (int32_t code = first; code <= last; ++code) {
    CFont::RGlyph& g = glyphs[size_t(code)];
    if (px > 0 && px + g.w >= width) {
      py += line_height + 1;
      px = 0;
    }
    g.x = px;
    g.y = py;
    px += g.w + 1;
  }
  return py + line_height + 1;
}

}  // namespace

CFont::~CFont() { FreeTexture(); }

// The constructor runs this too, so texture needs its -1 initializer in the class: FreeTexture
// reads it here before anything else has set it.
void CFont::Clear() {
  name.clear();
  size = kDefaultSize;
  bold = false;
  italic = false;
  first = 32;
  last = 128;
  sprite = -1;
  glyphs = {};
  atlas_width = 0;
  atlas_height = 0;
  atlas.clear();
  FreeTexture();
}

void CFont::CreateSystem(const std::string& face_name, int32_t point_size, bool bold_flag,
                         bool italic_flag, int32_t first_code, int32_t last_code) {
  Clear();
  name = face_name;
  size = point_size;
  bold = bold_flag;
  italic = italic_flag;
  first = std::max(0, first_code);
  last = std::min(255, last_code);
  // A range entirely outside 0 .. 255 is empty, whichever end it lies beyond.
  if (first > 255 || last < 0) {
    first = 255;
    last = 0;
  }
  BuildAtlas();
  MakeTexture();
}

void CFont::BuildAtlas() {
  glyphs = {};
  atlas.clear();
  atlas_width = 0;
  atlas_height = 0;
  if (Empty()) return;
  const int32_t limit = AtlasLimit();
  // Counted in 64 bits, as are the areas compared with it; a limit of 4096 gives 16777216 pixels.
  const int64_t budget = int64_t(limit) * limit;
  const int32_t count = last - first + 1;
  std::vector<platform::GlyphImage> images(static_cast<size_t>(count));
  platform::FontRequest request;
  request.name = name;
  request.bold = bold;
  request.italic = italic;
  // A size too large for the atlas gives the largest font whose atlas still fits.
  int32_t pixels = std::min(platform::PointsToPixels(size > 0 ? size : kDefaultSize), limit);
  // Each retry lowers pixels by at least one, and 40 attempts bound the work. The images are
  // reused from one attempt to the next.
  for (int attempt = 0; attempt < 40 && pixels >= 1; ++attempt) {
    request.pixelSize = pixels;
    const std::unique_ptr<platform::FontFace> face = platform::Fonts().Open(request);
    // Without a face the atlas stays empty, so MakeTexture makes no texture.
    if (!face) return;
    const int32_t lh = std::max(0, face->LineHeight());
    // Glyphs are rendered only while their cells could still fit the atlas, so a
    // huge size never renders more than one atlas worth of pixels.
    int64_t area = 0;
    int32_t rendered = 0;
    while (rendered < count && area <= budget) {
      platform::GlyphImage& image = images[size_t(rendered)];
      // A failed render is replaced by a blank image; otherwise the slot could keep the picture of
      // an earlier, larger attempt.
      if (!face->Render(static_cast<unsigned char>(first + rendered), image))
        image = platform::GlyphImage{};
      // The same footprint LayOutCells will use: the cell width set below plus its gap column,
      // times the line height plus its gap row.
      area += (int64_t(std::max(image.b, 0)) + 2) * (int64_t(lh) + 1);
      ++rendered;
    }
    if (area > budget) {
      // Extrapolates the area of the rendered glyphs to the whole range. Area grows with the
      // square of the size, hence the root. If the estimate is four times the budget, scale is 0.5
      // and 100 pixels become 47, the 0.95 leaving some margin.
      const double scale = std::sqrt(double(budget) / (double(area) * count / rendered));
      pixels = std::min(pixels - 1, int32_t(pixels * scale * 0.95));
      continue;
    }
    for (int32_t i = 0; i < count; ++i) {
      const platform::GlyphImage& image = images[size_t(i)];
      RGlyph& g = glyphs[size_t(first + i)];
      g.w = std::max(image.b, 0) + 1;
      g.h = lh;
      g.advance = image.Advance();
      g.offset = image.a;
    }
    int32_t width = 64, height = 0;
    // The first width tried is 128. It doubles until the atlas is no taller than wide or the limit
    // is reached, and each pass places all cells anew.
    do {
      width *= 2;
      height = LayOutCells(glyphs, first, last, lh, width);
    } while (width < height && width < limit);
    // Doubling can overshoot a limit that is not a power of two: with 3000, 2048 may step to 4096.
    // The other case is a layout still taller than wide at the limit. Both retry at nine tenths of
    // the size, 100 becoming 90.
    if (width > limit || height > width) {
      pixels = std::min(pixels - 1, pixels * 9 / 10);
      continue;
    }
    atlas_width = width;
    atlas_height = height;
    atlas.assign(size_t(width) * size_t(height), 0);
    for (int32_t i = 0; i < count; ++i) {
      const platform::GlyphImage& image = images[size_t(i)];
      const RGlyph& g = glyphs[size_t(first + i)];
      // The black box starts at the cell's left; glyph pixels off the atlas are cut.
      for (int32_t row = 0; row < image.height; ++row) {
        const int32_t ay = g.y + image.top + row;
        if (ay < 0 || ay >= height) continue;
        for (int32_t col = 0; col < image.width; ++col) {
          const int32_t ax = g.x + col;
          if (ax < 0 || ax >= width) continue;
          unsigned char& cell = atlas[size_t(ay) * size_t(width) + size_t(ax)];
          // Keeps the stronger coverage, so where pixels of two glyphs meet, the later one does
          // not erase the earlier.
          cell = std::max(cell, image.coverage[size_t(row) * size_t(image.width) + size_t(col)]);
        }
      }
    }
    return;
  }
  // Nothing fits: the font measures as laid out last but draws nothing.
}

// Sprite fonts store just the sprite index, so a new table also changes how existing ones draw;
// their metrics stay as measured at creation.
void SetFontSprites(const RFontSprites& sprites) { FontSprites() = sprites; }

void CFont::CreateFromSprite(int32_t sprite_index, int32_t first_code, bool proportional,
                             int32_t separation) {
  Clear();
  const RFontSprites& sprites = FontSprites();
  int32_t width = 0, height = 0, frames = 0;
  if (sprites.describe == nullptr || !sprites.describe(sprite_index, width, height, frames)) return;
  sprite = sprite_index;
  first = ClampCode(first_code);
  // First code 32 with 96 frames gives last 127. No frames gives last = first - 1, an empty font.
  // The 64-bit sum keeps a huge frame count from overflowing.
  last = int32_t(std::min<int64_t>(255, int64_t(first) + frames - 1));
  for (int32_t code = first; code <= last; ++code) {
    RGlyph& g = glyphs[size_t(code)];
    g.h = height;
    TRect32 box{0, 0, width, height};
    if (proportional) {
      const CBitmap32* frame = sprites.frame(sprite_index, code - first);
      const TRect32 bounds = frame != nullptr ? frame->OpaqueBounds() : TRect32{};
      // An empty frame (a space, typically) has no opaque bounds: it keeps the
      // whole frame's width, so the pen never moves backwards over it.
      if (bounds.left <= bounds.right) box = bounds;
    }
    // Any separation a script gives: the sum is taken in 64 bits and held to 32.
    g.advance = number::ClampToInt32(int64_t(box.right) - box.left + separation);
    // Shifts the frame left by its blank columns, so the opaque part begins at the pen: a left
    // bound of 3 gives -3.
    g.offset = -box.left;
  }
}

bool CFont::Read(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kRecordVersion) return false;
  stream.ReadString(name);
  size = stream.ReadInteger();
  bold = stream.ReadBoolean();
  italic = stream.ReadBoolean();
  // Both codes index the glyph array later, so they are held to 0 .. 255 here. A first above last
  // is kept and means an empty font.
  first = ClampCode(stream.ReadInteger());
  last = ClampCode(stream.ReadInteger());
  // Six 4-byte integers for each of 256 glyphs, 6144 bytes, whatever range the font covers.
  stream.Require(int64_t(glyphs.size()) * 6 * 4);
  for (RGlyph& g : glyphs) {
    g.x = stream.ReadInteger();
    g.y = stream.ReadInteger();
    g.w = stream.ReadInteger();
    g.h = stream.ReadInteger();
    g.advance = stream.ReadInteger();
    g.offset = stream.ReadInteger();
  }
  const int32_t width = stream.ReadInteger();
  const int32_t height = stream.ReadInteger();
  const std::unique_ptr<CStream> block = stream.ReadCompressedStream();
  // The size comes from the data, so it is checked against the unpacked block before that many
  // bytes are copied. On failure the metrics already read are cleared too.
  const int64_t count = CBitmap32::CheckedPixelCount(width, height);
  if (count < 0 || block->Size() < count) {
    Clear();
    return false;
  }
  atlas_width = width;
  atlas_height = height;
  atlas.assign(block->Memory(), block->Memory() + count);
  return true;
}

// Can be called again, since the old texture goes first and the atlas stays in memory. Sprite
// fonts, nameless fonts and fonts without an atlas end with texture -1.
void CFont::MakeTexture() {
  FreeTexture();
  if (sprite == -1 && !name.empty() && !atlas.empty())
    texture = TextureFromAlphaMap(atlas_width, atlas_height, atlas.data());
}

void CFont::FreeTexture() {
  // The :: picks the global function; the bare name would be this method. Resetting to -1 makes a
  // second call harmless.
  if (texture >= 0) ::FreeTexture(texture);
  texture = -1;
}

// A code outside the range moves the pen like a space, or like the first character when the range
// has no space: with 65 .. 90, code 97 takes the advance of 65.
int32_t CFont::CharAdvance(unsigned char code) const {
  if (Empty()) return 0;
  if (HasCode(code)) return glyphs[code].advance;
  if (HasCode(' ')) return glyphs[' '].advance;
  return glyphs[size_t(first)].advance;
}

int32_t CFont::LineWidth(std::string_view text) const {
  int64_t width = 0;
  // The cast matters where char is signed: byte 233 would otherwise arrive as -23.
  for (char c : text) width += CharAdvance(static_cast<unsigned char>(c));
  return int32_t(std::clamp<int64_t>(width, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// Both ways of creating a font give all characters in range one height, so the first speaks for
// the line.
int32_t CFont::LineHeight() const { return Empty() ? 0 : glyphs[size_t(first)].h; }

// The caller must have checked HasCode: for a sprite font, code - first becomes the frame number.
// Sprites take the angle in degrees, the texture call in radians.
void CFont::DrawGlyph(unsigned char code, double x, double y, double xscale, double yscale,
                      double angle, const uint32_t colors[4], double alpha, bool general) const {
  if (sprite >= 0) {
    const RFontSprites& sprites = FontSprites();
    if (sprites.draw != nullptr)
      sprites.draw(sprite, code - first, general, x, y, xscale, yscale, angle, colors, alpha);
    return;
  }
  if (texture < 0) return;
  const RGlyph& g = glyphs[code];
  DrawTextureGeneral(texture, colors[0], colors[1], g.x, g.y, g.w, g.h, x, y, xscale, yscale,
                     angle * std::numbers::pi / 180, colors[2], colors[3], alpha);
}

void CFont::DrawLineGeneral(std::string_view text, const uint32_t corners[4], bool gradient,
                            double alpha, double x, double y, double xscale, double yscale,
                            double angle) const {
  const double radians = angle * std::numbers::pi / 180;
  const double s = std::sin(radians), k = std::cos(radians);
  const double total = gradient ? LineWidth(text) : 0;
  double sum = 0;
  uint32_t colors[4] = {corners[0], corners[1], corners[2], corners[3]};
  for (char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    const int32_t advance = CharAdvance(code);
    if (HasCode(code)) {
      if (gradient) {
        // The glyph's left and right edges as fractions of the line. Advances 10 and 30 give 0 to
        // 0.25, then 0.25 to 1. A zero total would divide by zero, so both become 0.
        const double l = total != 0 ? sum / total : 0;
        const double r = total != 0 ? (sum + advance) / total : 0;
        colors[0] = BlendColors(corners[0], corners[1], l);
        colors[1] = BlendColors(corners[0], corners[1], r);
        colors[2] = BlendColors(corners[3], corners[2], r);
        colors[3] = BlendColors(corners[3], corners[2], l);
      }
      const double offset = xscale * glyphs[code].offset;
      DrawGlyph(code, x + offset * k, y - offset * s, xscale, yscale, angle, colors, alpha,
                gradient);
    }
    // The pen follows the turned baseline, y falling as the angle rises: at 90 degrees it goes
    // straight up. This runs for characters outside the range as well, which leave a gap.
    x += advance * k * xscale;
    y -= advance * s * xscale;
    sum += advance;
  }
}

void CFont::DrawLine(std::string_view text, uint32_t color, double alpha, double x,
                     double y) const {
  const uint32_t corners[4] = {color, color, color, color};
  DrawLineGeneral(text, corners, false, alpha, x, y, 1, 1, 0);
}

void CFont::DrawLineTransformed(std::string_view text, uint32_t color, double alpha, double x,
                                double y, double xscale, double yscale, double angle) const {
  const uint32_t corners[4] = {color, color, color, color};
  DrawLineGeneral(text, corners, false, alpha, x, y, xscale, yscale, angle);
}

void CFont::DrawLineColor(std::string_view text, uint32_t color_top_left, uint32_t color_top_right,
                          uint32_t color_bottom_right, uint32_t color_bottom_left, double alpha,
                          double x, double y) const {
  const uint32_t corners[4] = {color_top_left, color_top_right, color_bottom_right,
                               color_bottom_left};
  DrawLineGeneral(text, corners, true, alpha, x, y, 1, 1, 0);
}

void CFont::DrawLineTransformedColor(std::string_view text, uint32_t color_top_left,
                                     uint32_t color_top_right, uint32_t color_bottom_right,
                                     uint32_t color_bottom_left, double alpha, double x, double y,
                                     double xscale, double yscale, double angle) const {
  const uint32_t corners[4] = {color_top_left, color_top_right, color_bottom_right,
                               color_bottom_left};
  DrawLineGeneral(text, corners, true, alpha, x, y, xscale, yscale, angle);
}
