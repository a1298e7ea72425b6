// Fonts of the desktop by name: fontconfig finds the face, FreeType renders its
// glyphs in the terms games were laid out with (Windows' A, B and C widths, a line
// height from the face's ascent and descent, 8-bit characters in Windows-1252).
// The three Windows faces games name most are looked up as the metric-compatible
// Liberation faces, so text keeps its widths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One character of a face at its pixel size. The pen stands at the left of the
// cell; the black box starts a pixels right of it, is b pixels wide, and the next
// pen position lies c pixels right of the box (a and c may be negative).
struct GlyphImage {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  // Rows from the top of the line to the first row of the bitmap.
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  // width x height coverage values (0 none .. 255 full), rows top first.
  std::vector<unsigned char> coverage;

  int32_t Advance() const { return a + b + c; }
};

struct FontRequest {
  std::string name;  // 8-bit face name, as the game gives it
  int32_t pixelSize = 16;
  bool bold = false;
  bool italic = false;
};

// A face opened at one size.
class FontFace {
 public:
  virtual ~FontFace() = default;
  // The family that was found (UTF-8), e.g. "Liberation Sans" for "Arial".
  virtual std::string FamilyName() const = 0;
  // Pixels above and below the baseline; the line height is their sum.
  virtual int32_t Ascent() const = 0;
  virtual int32_t Descent() const = 0;
  int32_t LineHeight() const { return Ascent() + Descent(); }
  // Whether bold or italic are made by the renderer because the face lacks them.
  virtual bool SyntheticBold() const = 0;
  virtual bool SyntheticItalic() const = 0;
  // Renders an 8-bit character; false when the face cannot render it at all.
  virtual bool Render(unsigned char code, GlyphImage& out) = 0;
};

class FontSource {
 public:
  virtual ~FontSource() = default;
  // The closest face the desktop has for the request, or null when there is none.
  virtual std::unique_ptr<FontFace> Open(const FontRequest& request) = 0;
};

// The family a face name is looked up as: "Arial", "Times New Roman" and "Courier
// New" (any case) become their Liberation faces; other names stay as they are.
std::string SubstituteFamily(std::string_view name);

// The pixel size of a point size on a 96-dpi screen, round(points x 96 / 72).
int32_t PointsToPixels(int32_t points);

// Fontconfig and FreeType.
std::unique_ptr<FontSource> CreateSystemFontSource();

// The source in use: the services record's, or the desktop's when it holds none.
FontSource& Fonts();

}  // namespace platform
