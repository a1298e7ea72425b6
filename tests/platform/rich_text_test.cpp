// The rich-text reader on small documents, and the layout of its paragraphs
// with a measure of fixed-width characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform_RichText.h"

namespace platform {
namespace {

// The runs of one paragraph as "text" pieces, to compare whole paragraphs.
std::vector<std::string> Texts(const RichTextParagraph& p) {
  std::vector<std::string> out;
  for (const RichTextRun& r : p.runs) out.push_back(r.text);
  return out;
}

TEST(RichTextReader, FontAndColourTablesNameTheRunsFacesAndColours) {
  // The leading semicolon in the colour table leaves entry 0 empty, so \cf1 picks red and \cf2
  // blue. The nested \panose group must not leak into the third font's name. One blank ends a
  // control word and is not text, so the two blanks after \cf0 leave " auto" with a single one.
  const RichTextDocument doc = ReadRichText(
      "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New "
      "Roman;}{\\f2\\fmodern{\\*\\panose 02070309020205020404}Courier New;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "Plain \\f0\\cf1 red Arial \\f2\\cf2 blue Courier\\cf0  auto\\par}");
  ASSERT_EQ(doc.fonts, (std::vector<std::string>{"Arial", "Times New Roman", "Courier New"}));
  // The closing \par ends the only paragraph and must not start an empty second one.
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  const RichTextParagraph& p = doc.paragraphs[0];
  // Two control words in a row, such as \f0\cf1, start one new run. No empty run appears between
  // them.
  ASSERT_EQ(Texts(p), (std::vector<std::string>{"Plain ", "red Arial ", "blue Courier", " auto"}));
  EXPECT_EQ(doc.FontName(p.runs[0].style), "Times New Roman");  // \deff1
  EXPECT_EQ(p.runs[0].style.color, -1);
  EXPECT_EQ(doc.FontName(p.runs[1].style), "Arial");
  EXPECT_EQ(p.runs[1].style.color, 255);  // BGR: red in the low byte
  EXPECT_EQ(doc.FontName(p.runs[2].style), "Courier New");
  // Blue sits in the high byte: 255 << 16 is 0xFF0000.
  EXPECT_EQ(p.runs[2].style.color, 0xFF0000);
  EXPECT_EQ(p.runs[3].style.color, -1);  // \cf0 is the automatic colour
}

TEST(RichTextReader, CharacterFormattingFollowsGroupsAndPlain) {
  const RichTextDocument doc =
      ReadRichText("{\\rtf1 a{\\b b{\\i c}\\ul d\\ul0 }e\\fs40 f\\strike g\\strike0\\plain h}");
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  const std::vector<RichTextRun>& r = doc.paragraphs[0].runs;
  ASSERT_EQ(Texts(doc.paragraphs[0]),
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_FALSE(r[0].style.bold);
  EXPECT_TRUE(r[1].style.bold && !r[1].style.italic);
  EXPECT_TRUE(r[2].style.bold && r[2].style.italic);
  EXPECT_TRUE(r[3].style.bold && r[3].style.underline && !r[3].style.italic);
  EXPECT_FALSE(r[4].style.bold || r[4].style.underline);  // the group closed
  // No \fs comes before "e", so it has the reader's default of 24 half-points, or 12 points.
  EXPECT_EQ(r[4].style.size, 24);
  EXPECT_EQ(r[5].style.size, 40);
  EXPECT_TRUE(r[6].style.strikeout);
  // \plain has to undo \fs40 as well as the switches, because the whole style is compared with a
  // fresh one.
  EXPECT_EQ(r[7].style, RichTextStyle{});
}

TEST(RichTextReader, ParagraphsKeepAlignmentIndentsAndTabStopsUntilPard) {
  // \par only ends a paragraph, while \pard resets its properties. The second paragraph therefore
  // stays centred, and the third starts again from the left. The stops are given as 1440 then 720
  // to show that the reader sorts them.
  const RichTextDocument doc = ReadRichText(
      "{\\rtf1\\pard\\qc\\li720\\ri360\\fi-180\\sb120\\sa240 centred\\par second\\par"
      "\\pard\\tx1440\\tx720 left\\tab tabbed\\line broken\\par\\qr right}");
  ASSERT_EQ(doc.paragraphs.size(), 4u);
  const RichTextParagraph& c = doc.paragraphs[0];
  EXPECT_EQ(c.align, RichTextAlign::Center);
  EXPECT_EQ(c.left_indent, 720);
  EXPECT_EQ(c.right_indent, 360);
  EXPECT_EQ(c.first_indent, -180);
  EXPECT_EQ(c.space_before, 120);
  EXPECT_EQ(c.space_after, 240);
  EXPECT_EQ(doc.paragraphs[1].align, RichTextAlign::Center);  // \par keeps the properties
  const RichTextParagraph& t = doc.paragraphs[2];
  EXPECT_EQ(t.align, RichTextAlign::Left);
  EXPECT_EQ(t.tabs, (std::vector<int32_t>{720, 1440}));
  // \tab and \line become characters inside the run. They split neither the run nor the paragraph,
  // and the layout acts on them later.
  EXPECT_EQ(Texts(t), (std::vector<std::string>{"left\ttabbed\nbroken"}));
  EXPECT_EQ(doc.paragraphs[3].align, RichTextAlign::Right);  // the last paragraph without \par
}

struct CharacterCase {
  // The fragment goes inside the {\rtf1 ...} group that the test adds, so its own braces must
  // balance or be escaped.
  const char* rtf;
  const char* text;  // UTF-8
};

class RichTextCharacters : public testing::TestWithParam<CharacterCase> {};

TEST_P(RichTextCharacters, EscapesBecomeTheirCharacters) {
  // The blank after \rtf1 ends that control word. Without it, a case that starts with a letter
  // would be read as part of the word.
  const RichTextDocument doc = ReadRichText(std::string("{\\rtf1 ") + GetParam().rtf + "}");
  // PlainText ends the paragraph with a newline even though no case has a \par, hence the one
  // added to the expected text.
  EXPECT_EQ(doc.PlainText(), std::string(GetParam().text) + "\n") << GetParam().rtf;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextCharacters,
    testing::Values(
        CharacterCase{"caf\\'e9", "caf\xC3\xA9"},  // Windows-1252 byte
        CharacterCase{"\\'80uro",
                      "\xE2\x82\xAC"
                      "uro"},  // 0x80 is the euro sign
        CharacterCase{"\\u8364?5",
                      "\xE2\x82\xAC"
                      "5"},  // fallback skipped
        CharacterCase{"\\uc2\\u8364??x",
                      "\xE2\x82\xAC"
                      "x"},  // two fallback characters
        CharacterCase{"\\uc0\\u945 b",
                      "\xCE\xB1"
                      "b"},                                        // none
        CharacterCase{"\\u-3913?", "\xEF\x82\xB7"},                // negative: + 65536
        CharacterCase{"\\u-10179?\\u-8704?", "\xF0\x9F\x98\x80"},  // a surrogate pair
        CharacterCase{"a\\\\b\\{c\\}", "a\\b{c}"}, CharacterCase{"x\\~y\\_z\\-w", "x\xC2\xA0y-zw"},
        CharacterCase{"\\emdash\\endash\\bullet", "\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2"},
        CharacterCase{"\\lquote\\rquote\\ldblquote\\rdblquote",
                      "\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"},
        CharacterCase{"line\r\nbreaks in source\nvanish", "linebreaks in sourcevanish"}));

TEST(RichTextReader, SkipsPicturesObjectsAndIgnorableDestinationsButShowsFieldResults) {
  // \* marks a destination that a reader may skip if it does not know it, so "hidden" is dropped.
  // A field shows its \fldrslt text but not its instruction. \bin4 skips the four bytes "{}}}" by
  // count. Read as braces, they would close the document before "F".
  const RichTextDocument doc = ReadRichText(
      "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}A"
      "{\\pict\\pngblip 89504e47}B{\\object{\\objdata 0102}}C"
      "{\\*\\generator Writer;}{\\*\\unknownthing hidden}D"
      "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}E"
      "{\\header top}\\bin4 {}}}F}");
  EXPECT_EQ(doc.PlainText(), "ABCDlinkEF\n");
}

TEST(RichTextReader, PlainTextIsOneParagraphPerLine) {
  // Text without an {\rtf header is taken literally. \r\n counts as one break, as do a lone \n and
  // a lone \r, and the break at the end opens no fifth paragraph.
  const RichTextDocument doc = ReadRichText("first\r\nsecond\nthird\rfourth\r\n");
  ASSERT_EQ(doc.paragraphs.size(), 4u);
  EXPECT_EQ(doc.PlainText(), "first\nsecond\nthird\nfourth\n");
  // Plain text starts at 20 half-points, unlike RTF, where the default is 24.
  EXPECT_EQ(doc.paragraphs[0].runs[0].style.size, 20);  // 10 points
  EXPECT_EQ(ReadRichText("").paragraphs.size(), 1u);    // an empty text is an empty line
  // The blank line between the two breaks is a paragraph of its own.
  EXPECT_EQ(ReadRichText("a\n\nb").paragraphs.size(), 3u);
}

TEST(RichTextReader, DamagedInputEndsWithoutHarm) {
  // Unbalanced braces, a control word at the end, a truncated escape, deep
  // nesting and a \bin longer than the text.
  for (const std::string& rtf :
       {std::string("{\\rtf1 a}}}}b"), std::string("{\\rtf1 a\\"), std::string("{\\rtf1 x\\'4"),
        std::string("{\\rtf1 ") + std::string(100000, '{') + "deep" + std::string(10, '}'),
        std::string("{\\rtf1 a\\bin99999999 b}"), std::string("{\\rtf1 \\fs-5 \\u99999999 z}")}) {
    const RichTextDocument doc = ReadRichText(rtf);
    // The bound is loose because these cases check only that reading returns with little output.
    // Two paragraphs are allowed since text after the document's closing brace, as in the first
    // case, forms a second one. The message is cut to 40 characters because one input holds
    // 100,000 braces.
    EXPECT_LE(doc.paragraphs.size(), 2u) << rtf.substr(0, 40);
  }
  // Text beyond the document's end still shows, as a paragraph of its own.
  EXPECT_EQ(ReadRichText("{\\rtf1 ab}}}}cd}").PlainText(), "ab\ncd\n");
  // A negative size is ignored, so the run keeps the default of 24.
  EXPECT_EQ(ReadRichText("{\\rtf1 \\fs-5 z}").paragraphs[0].runs[0].style.size, 24);
}

// Every character 10 pixels wide; ascent 8 and descent 2 at 12 points, more
// for larger sizes.
class FixedMeasure final : public RichTextMeasure {
 public:
  // Counts bytes, so a character is 10 pixels wide only in ASCII text, which is all the layout
  // cases use.
  int32_t TextWidth(const RichTextDocument&, const RichTextStyle&, std::string_view text) override {
    return 10 * static_cast<int32_t>(text.size());
  }
  // Sizes are in half-points: 24 gives an ascent of 8, and 48 gives 16.
  int32_t Ascent(const RichTextDocument&, const RichTextStyle& style) override {
    return style.size / 3;
  }
  int32_t Descent(const RichTextDocument&, const RichTextStyle&) override { return 2; }
};

// One placed fragment, not a whole line: a tab or a change of style splits a line into several of
// these with the same y.
struct Line {
  int32_t x;
  // The top of the line, shared by its fragments whatever their size. In the case with the tallest
  // run, "a" and "B" both have y 0, and "d" follows at 18, which is ascent 16 plus descent 2.
  int32_t y;
  std::string text;
  bool operator==(const Line&) const = default;
};

std::vector<Line> Lines(const RichTextLayout& layout) {
  std::vector<Line> out;
  for (const RichTextFragment& f : layout.fragments) out.push_back({f.x, f.y, f.text});
  return out;
}

// GoogleTest finds this by argument lookup and uses it to print readable fragments when a
// comparison fails. It must stay in the same namespace as Line.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{" << l.x << ", " << l.y << ", \"" << l.text << "\"}";
}

struct LayoutCase {
  const char* name;
  const char* rtf;
  // In pixels. A blank at the end of a line may stick out: "aaa bbb " is 80 wide but fits in 75,
  // because only the 70 up to its last letter count.
  int32_t width;
  // Alignment and indents show up in x. Centred "ab " starts at (100 - 20) / 2 = 40, without its
  // blank. With \li300 and \fi150 the first line starts at 20 + 10 = 30 and the next at 20. After
  // the stop at 900 twips, 60 pixels, the following tab goes to 96, the next multiple of 48.
  std::vector<Line> lines;
  // Includes empty paragraphs and spacing. In the spacing case "a", "b" and the empty paragraph
  // take 30, \sb150 adds 10, "c" takes 10 and \sa300 adds 20, which makes 70.
  int32_t height;
};

class RichTextLayoutCases : public testing::TestWithParam<LayoutCase> {};

TEST_P(RichTextLayoutCases, PlacesTheLines) {
  const LayoutCase& c = GetParam();
  FixedMeasure measure;
  const RichTextLayout layout = LayoutRichText(ReadRichText(c.rtf), c.width, measure);
  // The name goes into the message because the generated test names are only index numbers.
  EXPECT_EQ(Lines(layout), c.lines) << c.name;
  EXPECT_EQ(layout.height, c.height) << c.name;
}

// A line at 12 points is 10 pixels high (ascent 8, descent 2).
INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextLayoutCases,
    testing::Values(LayoutCase{"words wrap at blanks",
                               "{\\rtf1 aaa bbb ccc\\par}",
                               75,
                               {{0, 0, "aaa bbb "}, {0, 10, "ccc"}},
                               20},
                    LayoutCase{"a word wider than the line breaks between characters",
                               "{\\rtf1 abcdefghij\\par}",
                               40,
                               {{0, 0, "abcd"}, {0, 10, "efgh"}, {0, 20, "ij"}},
                               30},
                    LayoutCase{"centred and right-aligned lines leave out trailing blanks",
                               "{\\rtf1\\qc ab \\par\\qr cd\\par}",
                               100,
                               {{40, 0, "ab "}, {80, 10, "cd"}},
                               20},
                    LayoutCase{"indents in twips (15 per pixel at 96 dpi)",
                               "{\\rtf1\\li300\\fi150 aa bb\\par}",
                               60,
                               {{30, 0, "aa "}, {20, 10, "bb"}},
                               20},
                    LayoutCase{"tabs go to the stops, then every half inch",
                               "{\\rtf1\\tx900 a\\tab b\\tab c\\par}",
                               400,
                               {{0, 0, "a"}, {60, 0, "b"}, {96, 0, "c"}},
                               10},
                    LayoutCase{"line breaks, empty paragraphs and spacing",
                               "{\\rtf1 a\\line b\\par\\par\\sb150\\sa300 c\\par}",
                               100,
                               {{0, 0, "a"}, {0, 10, "b"}, {0, 40, "c"}},
                               70},
                    LayoutCase{"the tallest run sets the line's height",
                               "{\\rtf1 a\\fs48 B\\fs24  c\\par d\\par}",
                               100,
                               {{0, 0, "a"}, {10, 0, "B"}, {20, 0, " c"}, {0, 18, "d"}},
                               28}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::to_string(info.index); });

TEST(RichTextLayout, FragmentsShareTheirLinesBaseline) {
  FixedMeasure measure;
  const RichTextLayout layout =
      LayoutRichText(ReadRichText("{\\rtf1 a\\fs48 B\\par}"), 100, measure);
  ASSERT_EQ(layout.fragments.size(), 2u);
  // The baseline is the line's top plus its largest ascent, 0 + 16. The small "a" has an ascent of
  // only 8 but is moved down to stand level with "B".
  EXPECT_EQ(layout.fragments[0].baseline, 16);
  EXPECT_EQ(layout.fragments[1].baseline, 16);
  EXPECT_EQ(layout.lines, 1);
}

// There are 1440 twips or 144 half-points to an inch, so twips are divided by 15 and half-points
// multiplied by 2/3. Negative twips must work too, since \fi can be negative.
TEST(RichTextUnits, TwipsAndHalfPointsInPixelsAt96Dpi) {
  EXPECT_EQ(TwipsToPixels(1440), 96);
  EXPECT_EQ(TwipsToPixels(720), 48);
  EXPECT_EQ(TwipsToPixels(-150), -10);
  EXPECT_EQ(HalfPointsToPixels(24), 16);  // 12 points
  EXPECT_EQ(HalfPointsToPixels(20), 13);  // 10 points: 13.33
  EXPECT_EQ(HalfPointsToPixels(21), 14);
}

}  // namespace
}  // namespace platform
