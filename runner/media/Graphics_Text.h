// Text layout and drawing with the current font: lines split at "#", CR and
// LF, wrapped by words at a width, measured as blocks, aligned horizontally
// and vertically, and drawn plainly, transformed or with a four-corner colour
// gradient. Without a game font the default font (Arial, 12 points) is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFont;

// The lines of a text: its converted bytes and where each line lies in them.
struct TTextLines {
  struct Line {
    uint32_t start = 0;
    uint32_t length = 0;
  };
  std::string text;
  std::vector<Line> lines;

  std::string_view operator[](size_t i) const {
    return std::string_view(text).substr(lines[i].start, lines[i].length);
  }
  size_t size() const { return lines.size(); }
};

// The current font: a font index, or -1 for the default font.
void SetDrawFont(int32_t index);
int32_t DrawFont();
// 0 left, 1 centre, 2 right / 0 top, 1 middle, 2 bottom; other kinds become 0.
void SetTextHAlign(int32_t kind);
void SetTextVAlign(int32_t kind);
int32_t TextHAlign();
int32_t TextVAlign();
// Current font -1, alignments left and top.
void ResetTextDrawing();

// The font the next operation uses: the current font while it exists, else the
// default font (made when first needed).
const CFont& SelectFont();
const CFont& DefaultFont();

// Splits with the given font (wrap width below 0: no wrapping) into out, whose
// buffers are reused.
void SplitText(const CFont& font, std::string_view text, int32_t wrap_width, TTextLines& out);
// The same with the selected font, as separate strings.
std::vector<std::string> SplitText(std::string_view text, int32_t wrap_width);

// Separation below 0 means the line height; a wrap width below 0 means no wrapping.
int32_t TextBlockWidth(std::string_view text, int32_t wrap_width);
int32_t TextBlockHeight(std::string_view text, int32_t separation, int32_t wrap_width);

// Drawn in the drawing colour and alpha, or with the corner colours (BGR: top-left,
// top-right, bottom-right, bottom-left) and the given alpha; angles in degrees.
void DrawTextBlock(std::string_view text, int32_t separation, int32_t wrap_width, double x,
                   double y);
void DrawTextBlockTransformed(std::string_view text, int32_t separation, int32_t wrap_width,
                              double x, double y, double xscale, double yscale, double angle);
void DrawTextBlockColor(std::string_view text, int32_t separation, int32_t wrap_width, double x,
                        double y, uint32_t color_top_left, uint32_t color_top_right,
                        uint32_t color_bottom_right, uint32_t color_bottom_left, double alpha);
void DrawTextBlockTransformedColor(std::string_view text, int32_t separation, int32_t wrap_width,
                                   double x, double y, double xscale, double yscale, double angle,
                                   uint32_t color_top_left, uint32_t color_top_right,
                                   uint32_t color_bottom_right, uint32_t color_bottom_left,
                                   double alpha);
