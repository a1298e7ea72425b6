// Text layout and drawing.
#include "media/Graphics_Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "base/Support_Various.h"
#include "media/Font_Class.h"
#include "media/Font_Main.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"

namespace {

// Splits text into lines and measures or draws them as a block, using the font and alignment kept
// here. Measuring and drawing follow the same path: SelectFont picks the font, SplitText fills
// g_lines, and the lines are then walked one separation apart. The public drawing calls differ
// only in whether they go through DrawBlock or DrawBlockTransformed and in the TCorners they pass.
// g_lines is shared, so each of these calls overwrites the lines of the one before, and views into
// it must not be kept.
int32_t g_font = -1;
int32_t g_halign = 0;
int32_t g_valign = 0;
// Lines of the text being drawn; kept so drawing allocates nothing once warm.
TTextLines g_lines;

int32_t Saturate(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// The end of the word starting at pos: just past the next space or hyphen.
size_t WordEnd(std::string_view text, size_t pos, size_t end) {
  // The space or hyphen belongs to the word before it and counts in its width: "ab cd" gives "ab "
  // and "cd". A second space in a row is a word of its own.
  while (pos < end) {
    const char c = text[pos++];
    if (c == ' ' || c == '-') break;
  }
  return pos;
}

// Fills lines greedily. The first word of a line is taken whatever its width, so each round moves
// forward and a word wider than the wrap stands alone, uncut.
void WrapPiece(const CFont& font, std::string_view text, size_t start, size_t end, int32_t wrap,
               std::vector<TTextLines::Line>& lines) {
  size_t pos = start;
  while (pos < end) {
    const size_t line_start = pos;
    size_t next = WordEnd(text, pos, end);
    int64_t width = font.LineWidth(text.substr(pos, next - pos));
    pos = next;
    while (width < wrap && pos < end) {
      next = WordEnd(text, pos, end);
      const int64_t word = font.LineWidth(text.substr(pos, next - pos));
      // An exact fit stays on the line. With a wrap of 100 and words of 40, 35 and 30, the first
      // two make 75, and the third would make 105, so it starts the next line.
      if (width + word > wrap) break;
      width += word;
      pos = next;
    }
    lines.push_back({uint32_t(line_start), uint32_t(pos - line_start)});
  }
}

// Without gradient the colours and alpha here are ignored, and the current drawing colour and
// alpha apply. Colours run clockwise from the top left.
struct TCorners {
  bool gradient = false;
  uint32_t colors[4] = {};
  double alpha = 1;
};

void DrawBlock(std::string_view text, int32_t separation, int32_t wrap, double x, double y,
               const TCorners& corners) {
  const CFont& font = SelectFont();
  SplitText(font, text, wrap, g_lines);
  // Only a negative separation means the font's line height; 0 is taken as given and puts all
  // lines at the same y.
  const int64_t sep = separation < 0 ? font.LineHeight() : separation;
  // Counts a full separation for the last line too, unlike TextBlockHeight, which counts the
  // font's line height for it.
  const int64_t block = int64_t(g_lines.size()) * sep;
  if (g_valign == 1) y -= double(block / 2);
  if (g_valign == 2) y -= double(block);
  const uint32_t color = DrawingColor();
  const double alpha = DrawingAlpha();
  for (size_t i = 0; i < g_lines.size(); ++i) {
    const std::string_view line = g_lines[i];
    const int32_t width = font.LineWidth(line);
    const double dx = g_halign == 1 ? -(width / 2) : g_halign == 2 ? -double(width) : 0;
    // Every line gets the same four corner colours, so the gradient starts anew on each line and
    // does not span the block.
    if (corners.gradient)
      font.DrawLineColor(line, corners.colors[0], corners.colors[1], corners.colors[2],
                         corners.colors[3], corners.alpha, x + dx, y);
    else
      font.DrawLine(line, color, alpha, x + dx, y);
    y += double(sep);
  }
}

void DrawBlockTransformed(std::string_view text, int32_t separation, int32_t wrap, double x,
                          double y, double xscale, double yscale, double angle,
                          const TCorners& corners) {
  const CFont& font = SelectFont();
  SplitText(font, text, wrap, g_lines);
  const double sep = separation < 0 ? font.LineHeight() : separation;
  const double radians = angle * std::numbers::pi / 180;
  const double s = std::sin(radians), k = std::cos(radians);
  // The step from one line to the next, turned with the text. At angle 0 it is straight down by
  // yscale * sep; at 90 the text runs up the screen and the next line lies to its right.
  const double sx = s * yscale * sep, sy = k * yscale * sep;
  const double n = double(g_lines.size());
  if (g_valign == 1) {
    // Rounded to whole pixels, halves going to the even number in the default rounding mode: 22.5
    // becomes 22 but 7.5 becomes 8, where DrawBlock's integer halving gives 7.
    x -= std::nearbyint(n * sx / 2);
    y -= std::nearbyint(n * sy / 2);
  } else if (g_valign == 2) {
    x -= std::nearbyint(n * sx);
    y -= std::nearbyint(n * sy);
  }
  const uint32_t color = DrawingColor();
  const double alpha = DrawingAlpha();
  for (size_t i = 0; i < g_lines.size(); ++i) {
    const std::string_view line = g_lines[i];
    const double width = font.LineWidth(line);
    // An offset along the line, turned into x and y by k and -s below. A width of 30 at xscale 2,
    // aligned right, gives -60; at 90 degrees the line then starts 60 lower.
    const double dx = g_halign == 1   ? -std::nearbyint(xscale * width / 2)
                      : g_halign == 2 ? -std::nearbyint(xscale * width)
                                      : 0;
    if (corners.gradient)
      font.DrawLineTransformedColor(line, corners.colors[0], corners.colors[1], corners.colors[2],
                                    corners.colors[3], corners.alpha, x + dx * k, y - dx * s,
                                    xscale, yscale, angle);
    else
      font.DrawLineTransformed(line, color, alpha, x + dx * k, y - dx * s, xscale, yscale, angle);
    x += sx;
    y += sy;
  }
}

TCorners Gradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha) {
  TCorners corners;
  corners.gradient = true;
  corners.colors[0] = c1;
  corners.colors[1] = c2;
  corners.colors[2] = c3;
  corners.colors[3] = c4;
  corners.alpha = alpha;
  return corners;
}

}  // namespace

void SetDrawFont(int32_t index) {
  g_font = FontExists(index) ? index : -1;
  // Called only for its effect: the default font is made now and not in the middle of the first
  // drawing.
  if (g_font < 0) DefaultFont();
}

int32_t DrawFont() { return g_font; }

// 1 centres and 2 aligns right; other values become 0, left, so the drawing code has only these
// three cases to handle.
void SetTextHAlign(int32_t kind) { g_halign = kind == 1 || kind == 2 ? kind : 0; }
void SetTextVAlign(int32_t kind) { g_valign = kind == 1 || kind == 2 ? kind : 0; }
int32_t TextHAlign() { return g_halign; }
int32_t TextVAlign() { return g_valign; }

// Makes no font, unlike SetDrawFont with a bad index; that waits for the next SelectFont.
void ResetTextDrawing() {
  g_font = -1;
  g_halign = 0;
  g_valign = 0;
}

// The reference is good until a call finds a new device and makes the font again, so fetch it anew
// for each use. While there is no device, an existing font is kept and the old generation stays
// recorded, which brings the remake once a device is back.
const CFont& DefaultFont() {
  static std::unique_ptr<CFont> font;
  static uint64_t generation = 0;
  // A font made for another device holds a texture id that now names nothing of
  // its own, so it is made again rather than freed.
  if (!font || (generation != DeviceGeneration() && D3DDevice() != nullptr)) {
    if (font) font->texture = -1;
    font = std::make_unique<CFont>();
    font->CreateSystem("Arial", 12, false, false, 32, 127);
    generation = DeviceGeneration();
  }
  return *font;
}

// Falls back whenever GetFont finds nothing, without changing g_font.
const CFont& SelectFont() {
  if (const CFont* font = GetFont(g_font)) return *font;
  return DefaultFont();
}

void SplitText(const CFont& font, std::string_view text, int32_t wrap_width, TTextLines& out) {
  // The lines hold offsets into this converted copy, not into the caller's text, so out.text must
  // stay unchanged as long as they are used.
  ConvertLineBreaks(text, out.text);
  out.lines.clear();
  const std::string_view all(out.text);
  const size_t n = all.size();
  // Pieces end at every CR and every LF; a break at the very end starts nothing.
  for (size_t start = 0; start < n;) {
    size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = n;
    // Negative means no wrapping, while 0 puts each word on its own line. An empty piece gives an
    // empty line here but none from WrapPiece.
    if (wrap_width < 0)
      out.lines.push_back({uint32_t(start), uint32_t(end - start)});
    else
      WrapPiece(font, all, start, end, wrap_width, out.lines);
    // Steps over the break itself. Without a further break end is n, so start passes n and the
    // loop stops.
    start = end + 1;
  }
}

std::vector<std::string> SplitText(std::string_view text, int32_t wrap_width) {
  // Uses lines of its own and returns copies, so g_lines is left alone and the result outlives
  // later calls.
  TTextLines lines;
  SplitText(SelectFont(), text, wrap_width, lines);
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) out.emplace_back(lines[i]);
  return out;
}

int32_t TextBlockWidth(std::string_view text, int32_t wrap_width) {
  const CFont& font = SelectFont();
  SplitText(font, text, wrap_width, g_lines);
  // Empty text measures 1, not 0, as it does in TextBlockHeight.
  int32_t width = 1;
  for (size_t i = 0; i < g_lines.size(); ++i) width = std::max(width, font.LineWidth(g_lines[i]));
  return width;
}

int32_t TextBlockHeight(std::string_view text, int32_t separation, int32_t wrap_width) {
  const CFont& font = SelectFont();
  SplitText(font, text, wrap_width, g_lines);
  if (g_lines.size() == 0) return 1;
  const int64_t sep = separation < 0 ? font.LineHeight() : separation;
  // The last line counts its full height and those before it one separation each: three lines of
  // height 16 set 20 apart give 16 + 40 = 56. Summed in 64 bits and then limited, so a huge
  // separation cannot wrap round.
  return Saturate(font.LineHeight() + sep * int64_t(g_lines.size() - 1));
}

void DrawTextBlock(std::string_view text, int32_t separation, int32_t wrap_width, double x,
                   double y) {
  DrawBlock(text, separation, wrap_width, x, y, TCorners{});
}

void DrawTextBlockTransformed(std::string_view text, int32_t separation, int32_t wrap_width,
                              double x, double y, double xscale, double yscale, double angle) {
  DrawBlockTransformed(text, separation, wrap_width, x, y, xscale, yscale, angle, TCorners{});
}

// The alpha given here replaces the drawing alpha, while font and alignment still come from the
// shared state.
void DrawTextBlockColor(std::string_view text, int32_t separation, int32_t wrap_width, double x,
                        double y, uint32_t color_top_left, uint32_t color_top_right,
                        uint32_t color_bottom_right, uint32_t color_bottom_left, double alpha) {
  DrawBlock(
      text, separation, wrap_width, x, y,
      Gradient(color_top_left, color_top_right, color_bottom_right, color_bottom_left, alpha));
}

void DrawTextBlockTransformedColor(std::string_view text, int32_t separation, int32_t wrap_width,
                                   double x, double y, double xscale, double yscale, double angle,
                                   uint32_t color_top_left, uint32_t color_top_right,
                                   uint32_t color_bottom_right, uint32_t color_bottom_left,
                                   double alpha) {
  DrawBlockTransformed(
      text, separation, wrap_width, x, y, xscale, yscale, angle,
      Gradient(color_top_left, color_top_right, color_bottom_right, color_bottom_left, alpha));
}
