// Rich text as games keep it (their information text, the text files they
// show): the part of RTF that word processors write for plain documents,
// read into paragraphs of styled runs, and the layout of those paragraphs in
// a given width.
//
// Read: the font and colour tables, bold, italic, underline, strike-out,
// size, colour, font, paragraphs, alignment, indents, spacing, tab stops,
// tabs and line breaks, escaped characters (\'hh in Windows-1252) and Unicode
// characters (\uN with its fallback skipped). Pictures, objects, fields'
// instructions, headers, footers, notes, style sheets and every destination
// marked \* are skipped; a field shows its result. Text that does not start
// with "{\rtf" is plain text, one paragraph per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RichTextStyle {
  int32_t font = -1;   // index into the document's fonts; -1: the default font
  int32_t size = 24;   // half-points
  int32_t color = -1;  // BGR; -1: the window's text colour
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool operator==(const RichTextStyle&) const = default;
};

// Text in UTF-8; a tab is '\t', a line break inside the paragraph '\n'.
struct RichTextRun {
  std::string text;
  RichTextStyle style;
};

enum class RichTextAlign { Left, Center, Right, Justify };

// Lengths in twips (1/1440 inch).
struct RichTextParagraph {
  RichTextAlign align = RichTextAlign::Left;
  int32_t left_indent = 0;
  int32_t right_indent = 0;
  int32_t first_indent = 0;  // of the first line, from the left indent
  int32_t space_before = 0;
  int32_t space_after = 0;
  std::vector<int32_t> tabs;  // stops from the left indent, ascending
  std::vector<RichTextRun> runs;
  // The style at the paragraph's end, which sizes a paragraph without text.
  RichTextStyle end_style;
};

struct RichTextDocument {
  std::vector<std::string> fonts;  // face names (8-bit)
  int32_t default_font = -1;       // index into fonts
  int32_t default_tab = 720;       // twips between default tab stops
  std::vector<RichTextParagraph> paragraphs;

  // The name of a style's face ("Arial" when the document names none).
  std::string FontName(const RichTextStyle& style) const;
  // The text without styles, paragraphs ended by '\n'.
  std::string PlainText() const;
};

bool IsRichText(std::string_view bytes);
RichTextDocument ReadRichText(std::string_view bytes);

// Pixels of twips at 96 dpi, and of a size in half-points.
int32_t TwipsToPixels(int32_t twips);
int32_t HalfPointsToPixels(int32_t half_points);

// What laying out asks of the fonts that draw the text.
class RichTextMeasure {
 public:
  virtual ~RichTextMeasure() = default;
  // Width in pixels of UTF-8 text without tabs or breaks.
  virtual int32_t TextWidth(const RichTextDocument& document, const RichTextStyle& style,
                            std::string_view text) = 0;
  virtual int32_t Ascent(const RichTextDocument& document, const RichTextStyle& style) = 0;
  virtual int32_t Descent(const RichTextDocument& document, const RichTextStyle& style) = 0;
};

// A piece of one line in one style; x from the left edge, y of the line's top.
struct RichTextFragment {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t baseline = 0;  // from the line's top
  std::string text;
  RichTextStyle style;
};

struct RichTextLayout {
  std::vector<RichTextFragment> fragments;
  int32_t height = 0;  // of everything laid out
  int32_t lines = 0;
};

// Lays the paragraphs out in `width` pixels: words wrap at blanks, a word
// wider than a line is broken between characters, tabs go to the next stop,
// lines are aligned as their paragraph says (justified lines are set flush
// left).
RichTextLayout LayoutRichText(const RichTextDocument& document, int32_t width,
                              RichTextMeasure& measure);

}  // namespace platform
