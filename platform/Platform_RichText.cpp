// The rich-text reader and its layout.
#include "platform/Platform_RichText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/Platform_Path.h"

namespace platform {
namespace {

// Groups nest deeper than this only in damaged or hostile files; the deeper
// groups still count, but take their parent's state without a copy.
constexpr size_t kMaxGroupDepth = 1024;
// Tab stops past this count are ignored, which bounds both the sort after each \tx and the copy of
// the list made for every group and paragraph.
constexpr size_t kMaxTabStops = 64;
constexpr int32_t kMaxHalfPoints = 2 * 1638;
constexpr int32_t kPlainTextHalfPoints = 20;  // a text file shows at 10 points
constexpr int32_t kMaxTwips = 31680;          // 22 inches

// Where the words and characters of a group go. A nested group inherits it, so everything inside a
// skipped or table group is treated the same way until that group closes.
enum class Destination { Text, Skip, FontTable, ColorTable };

struct ParagraphProps {
  RichTextAlign align = RichTextAlign::Left;
  int32_t left_indent = 0;
  int32_t right_indent = 0;
  int32_t first_indent = 0;
  int32_t space_before = 0;
  int32_t space_after = 0;
  std::vector<int32_t> tabs;
};

// The formatting a group inherits and gives up again. OpenGroup copies the top state and
// CloseGroup drops the copy, so a change made inside braces ends with them. Text being collected
// must not live here: a paragraph may span many groups.
struct GroupState {
  RichTextStyle style;  // style.font holds the font's number until the end
  ParagraphProps paragraph;
  Destination destination = Destination::Text;
  int32_t unicode_skip = 1;  // \uc: fallback characters after \uN
};

// Destinations whose contents are never shown.
constexpr std::string_view kSkippedDestinations[] = {
    "stylesheet",
    "info",
    "pict",
    "object",
    "header",
    "headerl",
    "headerr",
    "headerf",
    "footer",
    "footerl",
    "footerr",
    "footerf",
    "footnote",
    "annotation",
    "xe",
    "tc",
    "rxe",
    "txe",
    "fldinst",
    "themedata",
    "colorschememapping",
    "listtable",
    "listoverridetable",
    "revtbl",
    "rsidtbl",
    "latentstyles",
    "datastore",
    "xmlnstbl",
    "pgdsctbl",
    "nonshppict",
    "shp",
    "shpinst",
    "filetbl",
    "generator",
    "userprops",
    "docvar",
    "bkmkstart",
    "bkmkend",
    "mmathPr",
    "template",
    "atnid",
    "atnauthor",
    "pn",
    "falt",
    "panose",
    "sp",
};

bool IsSkippedDestination(std::string_view word) {
  return std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
         std::end(kSkippedDestinations);
}

// Bounds an indent, spacing or tab stop taken from the file to 2112 pixels either way, so a huge
// parameter cannot overflow the pixel sums of the layout.
int32_t ClampTwips(int32_t v) { return std::clamp(v, -kMaxTwips, kMaxTwips); }

// Turns the bytes into paragraphs of styled runs in one pass. Read sends each byte to a group,
// control or character handler; these change the top GroupState or add text to paragraph_, and
// EndParagraph moves that into doc_. Colours are looked up as \cf is met, but fonts stay as file
// numbers until Finish. Read moves doc_ out, so a Reader serves for one document.
class Reader {
 public:
  // Keeps only a view, so the bytes must outlive the reader.
  explicit Reader(std::string_view bytes) : in_(bytes) {}

  RichTextDocument Read() {
    // A bottom state that no brace opened, so State() is valid even for text outside every group.
    stack_.emplace_back();
    while (pos_ < in_.size()) {
      const unsigned char c = static_cast<unsigned char>(in_[pos_++]);
      switch (c) {
        case '{':
          OpenGroup();
          break;
        case '}':
          CloseGroup();
          break;
        case '\\':
          ControlSequence();
          break;
        case '\r':
        case '\n':
          // Raw line breaks merely wrap the source; paragraphs end at \par and its kin.
          break;
        default:
          Character(c);
          break;
      }
    }
    // Reached with text left over when the file breaks off before its last brace or has text after
    // it; without this the text would be lost.
    if (!paragraph_.runs.empty()) EndParagraph();
    Finish();
    return std::move(doc_);
  }

 private:
  GroupState& State() { return stack_.back(); }

  void OpenGroup() {
    skip_fallback_ = 0;
    ++depth_;
    if (stack_.size() < kMaxGroupDepth) stack_.push_back(stack_.back());
  }

  void CloseGroup() {
    skip_fallback_ = 0;
    // A stray closing brace is ignored, so the bottom state is never popped.
    if (depth_ == 0) return;
    // The document's group ends: its last paragraph takes the properties
    // still in force.
    if (depth_ == 1 && !paragraph_.runs.empty()) EndParagraph();
    --depth_;
    // A font entry may end with its group instead of a semicolon. After a semicolon the number is
    // already -1, and this call adds nothing.
    if (State().destination == Destination::FontTable) EndFontEntry();
    // depth_ counts every open group, stack_ only those that got a copy. With depth_ back at 1023
    // and 1024 states held, the group just closed had none of its own, so nothing is popped.
    if (stack_.size() > depth_ + 1 && stack_.size() > 1) stack_.pop_back();
  }

  // A control word with its parameter, or a control symbol.
  void ControlSequence() {
    if (pos_ >= in_.size()) return;
    const unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (std::isalpha(c) == 0) {
      ++pos_;
      Symbol(c);
      return;
    }
    const size_t start = pos_;
    // A word stops at 32 letters; letters beyond that are read as ordinary text.
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) != 0 &&
           pos_ - start < 32)
      ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    bool has_param = false;
    int32_t param = 0;
    if (pos_ < in_.size() &&
        (in_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(in_[pos_])) != 0)) {
      const size_t digits = pos_;
      size_t end = pos_ + 1;
      // Sign and digits together stop at 12 characters, which fit an int64_t; the clamp below then
      // brings the value into 32 bits instead of letting it wrap.
      while (end < in_.size() && std::isdigit(static_cast<unsigned char>(in_[end])) != 0 &&
             end - digits < 12)
        ++end;
      int64_t value = 0;
      std::from_chars(in_.data() + digits, in_.data() + end, value);
      param = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
      has_param = true;
      pos_ = end;
    }
    // One blank after a control word belongs to the word. In "\b  x" the first is dropped here and
    // the second is text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    Word(word, has_param, param);
  }

  void Symbol(unsigned char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Character(c);
        return;
      case '\'': {
        // Two hexadecimal digits give a byte of the code page.
        unsigned value = 0;
        size_t n = 0;
        // Stops at the first character that is no hex digit and leaves it to be read as text; with
        // no digit at all nothing is shown.
        while (n < 2 && pos_ < in_.size()) {
          const char h = in_[pos_];
          unsigned digit = 0;
          if (h >= '0' && h <= '9')
            digit = unsigned(h - '0');
          else if (h >= 'a' && h <= 'f')
            digit = unsigned(h - 'a' + 10);
          else if (h >= 'A' && h <= 'F')
            digit = unsigned(h - 'A' + 10);
          else
            break;
          value = value * 16 + digit;
          ++pos_;
          ++n;
        }
        // Goes through Character, so the byte may land in a font name or count as one fallback
        // character, just like a plain byte.
        if (n > 0) Character(static_cast<unsigned char>(value));
        return;
      }
      case '*':
        // Remembered until the next control word, which Word then skips with its group unless it
        // is one of those tested before the mark.
        ignorable_ = true;
        return;
      case '~':
        Emit(0xA0);
        return;
      case '_':
        Emit('-');
        return;
      case '\r':
      case '\n':
        Word("par", false, 0);
        return;
      default:
        // \- (optional hyphen), \: (index entries) and the rest show
        // nothing, but count as a fallback character.
        SkippingFallback();
        return;
    }
  }

  bool SkippingFallback() {
    if (skip_fallback_ <= 0) return false;
    --skip_fallback_;
    return true;
  }

  void Word(std::string_view word, bool has_param, int32_t param) {
    const bool ignorable = std::exchange(ignorable_, false);
    GroupState& s = State();
    if (s.destination == Destination::Skip) return;
    if (word == "fonttbl") {
      s.destination = Destination::FontTable;
      font_number_ = -1;
      font_name_.clear();
      return;
    }
    if (word == "colortbl") {
      s.destination = Destination::ColorTable;
      ResetColor();
      return;
    }
    // These groups hold text to show, so they return before the \* test that would hide them.
    if (word == "fldrslt" || word == "field" || word == "listtext" || word == "pntext") return;
    if (ignorable || IsSkippedDestination(word)) {
      // A word after \* that is not handled above hides its group: {\*\foo bar} shows nothing,
      // while {\foo bar} shows "bar".
      s.destination = Destination::Skip;
      return;
    }
    if (s.destination == Destination::FontTable) {
      if (word == "f" && has_param) {
        // A new \f closes the entry before it, so fonts listed in one group without braces of
        // their own are still kept apart.
        EndFontEntry();
        font_number_ = param;
      }
      return;
    }
    if (s.destination == Destination::ColorTable) {
      const int32_t v = std::clamp(param, 0, 255);
      if (word == "red") red_ = v, color_given_ = true;
      if (word == "green") green_ = v, color_given_ = true;
      if (word == "blue") blue_ = v, color_given_ = true;
      return;
    }
    if (word == "u" && has_param) {
      Unicode(param);
      // Set after Unicode has emitted the character, so the count applies to what follows it.
      skip_fallback_ = s.unicode_skip;
      return;
    }
    if (SkippingFallback()) return;
    // A toggle without a parameter, or with any but 0, switches on: \b and \b1 set bold, \b0
    // clears it.
    const bool on = !has_param || param != 0;
    RichTextStyle& st = s.style;
    ParagraphProps& p = s.paragraph;
    if (word == "par" || word == "sect" || word == "page" || word == "row") {
      EndParagraph();
    } else if (word == "line") {
      Emit('\n');
    } else if (word == "tab" || word == "cell" || word == "nestcell") {
      Emit('\t');
    } else if (word == "plain") {
      st = RichTextStyle{};
      st.font = default_font_number_;
    } else if (word == "b") {
      st.bold = on;
    } else if (word == "i") {
      st.italic = on;
    } else if (word == "ulnone") {
      // Has to come before the prefix test on "ul", which "ulnone" would pass and so turn
      // underlining on.
      st.underline = false;
    } else if (word.substr(0, 2) == "ul" && word.size() <= 7 && word != "ulc") {
      st.underline = on;
    } else if (word == "strike" || word == "striked") {
      st.strikeout = on;
    } else if (word == "fs" && has_param) {
      if (param > 0) st.size = std::min(param, kMaxHalfPoints);
    } else if (word == "cf") {
      // Looks the colour up at once, so the colour table must come before its use. Entry 0, a
      // missing parameter and a number past the table all give -1, meaning no colour of its own.
      st.color =
          has_param && param > 0 && size_t(param) < colors_.size() ? colors_[size_t(param)] : -1;
    } else if (word == "f" && has_param) {
      st.font = param;
    } else if (word == "deff" && has_param) {
      // Also sets the current style, which groups opened later inherit; \plain returns to this
      // number.
      default_font_number_ = param;
      st.font = param;
    } else if (word == "uc" && has_param) {
      s.unicode_skip = std::clamp(param, 0, 16);
    } else if (word == "pard") {
      p = ParagraphProps{};
    } else if (word == "ql") {
      p.align = RichTextAlign::Left;
    } else if (word == "qc") {
      p.align = RichTextAlign::Center;
    } else if (word == "qr") {
      p.align = RichTextAlign::Right;
    } else if (word == "qj") {
      p.align = RichTextAlign::Justify;
    } else if (word == "li") {
      p.left_indent = ClampTwips(param);
    } else if (word == "ri") {
      p.right_indent = ClampTwips(param);
    } else if (word == "fi") {
      p.first_indent = ClampTwips(param);
    } else if (word == "sb") {
      p.space_before = std::max(0, ClampTwips(param));
    } else if (word == "sa") {
      p.space_after = std::max(0, ClampTwips(param));
    } else if (word == "tx" && has_param && param > 0) {
      if (p.tabs.size() < kMaxTabStops) {
        p.tabs.push_back(ClampTwips(param));
        // LineBuilder::Tab takes the first stop beyond the pen, which is the nearest one only
        // while the list is sorted.
        std::sort(p.tabs.begin(), p.tabs.end());
      }
    } else if (word == "deftab" && has_param && param > 0) {
      doc_.default_tab = ClampTwips(param);
    } else if (word == "bin" && has_param) {
      // Binary data: skipped whole.
      pos_ += std::min<size_t>(size_t(std::max(0, param)), in_.size() - pos_);
    } else if (word == "emdash") {
      Emit(0x2014);
    } else if (word == "endash") {
      Emit(0x2013);
    } else if (word == "bullet") {
      Emit(0x2022);
    } else if (word == "lquote") {
      Emit(0x2018);
    } else if (word == "rquote") {
      Emit(0x2019);
    } else if (word == "ldblquote") {
      Emit(0x201C);
    } else if (word == "rdblquote") {
      Emit(0x201D);
    } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
      Emit(' ');
    }
  }

  void Unicode(int32_t param) {
    uint32_t cp = param < 0 ? uint32_t(param + 65536) : uint32_t(param);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      high_surrogate_ = cp;
      return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      if (high_surrogate_ == 0) return;
      cp = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (cp - 0xDC00);
    }
    high_surrogate_ = 0;
    if (cp > 0x10FFFF) return;
    Emit(cp);
  }

  // A byte of text in the document's code page.
  void Character(unsigned char c) {
    GroupState& s = State();
    if (s.destination == Destination::Skip) return;
    if (s.destination == Destination::FontTable) {
      if (c == ';') {
        EndFontEntry();
      } else if (font_name_.size() < 256) {
        font_name_.push_back(static_cast<char>(c));
      }
      return;
    }
    if (s.destination == Destination::ColorTable) {
      if (c == ';') {
        // A semicolon closes an entry even when no component was given, since \cf counts
        // positions. "{\colortbl;\red255\green0\blue0;}" gives -1 and 255, red being the low byte,
        // so \cf1 is red.
        colors_.push_back(color_given_ ? red_ + 256 * green_ + 65536 * blue_ : -1);
        ResetColor();
      }
      return;
    }
    if (SkippingFallback()) return;
    if (c < 0x80) {
      Emit(c);
    } else {
      // Bytes from 0x80 up are converted one at a time as Windows-1252.
      AppendText(Windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1)));
    }
  }

  // Adds one code point as UTF-8. Line breaks and tabs come through here too, as '\n' and '\t'
  // inside a run, and LayoutRichText acts on them later.
  void Emit(uint32_t cp) {
    if (State().destination != Destination::Text) return;
    std::string utf8;
    AppendUtf8(utf8, char32_t(cp));
    AppendText(utf8);
  }

  void AppendText(std::string_view utf8) {
    if (State().destination != Destination::Text) return;
    const RichTextStyle& style = State().style;
    // Starts a run only where the style changes, so switching a style on and off again with no
    // text between leaves one run.
    if (paragraph_.runs.empty() || !(paragraph_.runs.back().style == style))
      paragraph_.runs.push_back(RichTextRun{std::string(), style});
    paragraph_.runs.back().text.append(utf8);
  }

  // The properties in force at the end of a paragraph hold for all of it, wherever they were set.
  // With no runs it still adds an empty paragraph, which the layout shows as a blank line in
  // end_style.
  void EndParagraph() {
    const ParagraphProps& p = State().paragraph;
    paragraph_.align = p.align;
    paragraph_.left_indent = p.left_indent;
    paragraph_.right_indent = p.right_indent;
    paragraph_.first_indent = p.first_indent;
    paragraph_.space_before = p.space_before;
    paragraph_.space_after = p.space_after;
    paragraph_.tabs = p.tabs;
    paragraph_.end_style = State().style;
    doc_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = RichTextParagraph{};
  }

  // Stores the collected name under font_number_ and clears both. font_numbers_ and doc_.fonts
  // grow together, so a position in one is the index in the other. For "{\f3 Arial;}" the
  // semicolon stores 3 and "Arial"; the brace then finds -1 and stores nothing.
  void EndFontEntry() {
    if (font_number_ >= 0) {
      std::string name = font_name_;
      while (!name.empty() && (name.back() == ' ' || name.back() == ';')) name.pop_back();
      size_t lead = name.find_first_not_of(' ');
      name = lead == std::string::npos ? std::string() : name.substr(lead);
      font_numbers_.push_back(font_number_);
      doc_.fonts.push_back(name);
    }
    font_number_ = -1;
    font_name_.clear();
  }

  void ResetColor() {
    red_ = green_ = blue_ = 0;
    color_given_ = false;
  }

  // Font numbers become indices into the font table.
  int32_t FontIndex(int32_t number) const {
    // The first entry wins when a number is listed twice; -1 stands for a number not in the table.
    for (size_t i = 0; i < font_numbers_.size(); ++i)
      if (font_numbers_[i] == number) return static_cast<int32_t>(i);
    return -1;
  }

  // Replaces font numbers by indices once the whole file is read, so a table that comes after its
  // use still counts. It must run once: a second pass would take the indices for numbers.
  void Finish() {
    doc_.default_font = FontIndex(default_font_number_);
    for (RichTextParagraph& p : doc_.paragraphs) {
      for (RichTextRun& r : p.runs) r.style.font = FontIndex(r.style.font);
      p.end_style.font = FontIndex(p.end_style.font);
    }
  }

  std::string_view in_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  std::vector<GroupState> stack_;
  RichTextDocument doc_;
  RichTextParagraph paragraph_;
  bool ignorable_ = false;
  int32_t skip_fallback_ = 0;
  uint32_t high_surrogate_ = 0;
  int32_t default_font_number_ = 0;
  std::vector<int32_t> font_numbers_;
  int32_t font_number_ = -1;
  std::string font_name_;
  std::vector<int32_t> colors_;
  int32_t red_ = 0, green_ = 0, blue_ = 0;
  bool color_given_ = false;
};

// Makes one paragraph of each line, ended by CR, LF or CR LF. "a\r\nb\n" gives "a" (next start 3)
// and "b" (next start 5, the end), then stops without a third. Empty input gives one empty
// paragraph.
RichTextDocument ReadPlainText(std::string_view bytes) {
  RichTextDocument doc;
  RichTextStyle style;
  style.size = kPlainTextHalfPoints;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    RichTextParagraph p;
    p.end_style = style;
    if (end > start) p.runs.push_back({Windows1252ToUtf8(bytes.substr(start, end - start)), style});
    // A final line break ends the last line; it starts no empty one.
    if (end == bytes.size() && end == start && !doc.paragraphs.empty()) break;
    doc.paragraphs.push_back(std::move(p));
    if (end == bytes.size()) break;
    start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
  }
  return doc;
}

// --- Layout --------------------------------------------------------------------

size_t Utf8Length(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, text.size() - i);
}

// Fills lines from left to right and writes finished fragments to the layout. x_ is the pen and y_
// the top of the current line. Fragments wait in fragments_ until FinishLine, since only then are
// the line's height and alignment shift known. Each paragraph goes through StartParagraph, its
// words, tabs and breaks, then EndParagraph; para_ points at the caller's paragraph meanwhile.
class LineBuilder {
 public:
  LineBuilder(const RichTextDocument& doc, RichTextMeasure& measure, RichTextLayout& out)
      : doc_(doc), measure_(measure), out_(out) {}

  void StartParagraph(const RichTextParagraph& p, int32_t width) {
    para_ = &p;
    left_ = TwipsToPixels(p.left_indent);
    // At least one pixel wide, so indents that meet or cross still leave a line to fill.
    right_ = std::max(left_ + 1, width - TwipsToPixels(p.right_indent));
    // Only the first line uses first_indent. With 360 twips left and -360 first it starts at 24 -
    // 24 = 0, and StartLine puts later lines at 24.
    line_start_ = std::clamp(left_ + TwipsToPixels(p.first_indent), 0, right_ - 1);
    x_ = line_start_;
    y_ += TwipsToPixels(p.space_before);
  }

  void EndParagraph() {
    FinishLine(para_->end_style);
    y_ += TwipsToPixels(para_->space_after);
  }

  void Word(std::string_view text, const RichTextStyle& style) {
    // Only the word without its blanks has to fit; the blanks may run past the edge. For a string
    // of blanks find_last_not_of gives npos, and adding 1 makes the length 0.
    std::string_view trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
    // An empty line is never finished here, or a word too wide for any line would leave a blank
    // one above it.
    if (x_ + Width(trimmed, style) > right_ && x_ > line_start_) {
      FinishLine(style);
      StartLine();
    }
    // A word wider than the line is broken between characters, at least
    // one on each line.
    while (!trimmed.empty() && x_ + Width(trimmed, style) > right_) {
      size_t fit = Utf8Length(trimmed, 0);
      while (fit < trimmed.size()) {
        const size_t next = fit + Utf8Length(trimmed, fit);
        if (x_ + Width(trimmed.substr(0, next), style) > right_) break;
        fit = next;
      }
      // What is left is a single character wider than the line. It is placed anyway, since further
      // new lines would never make it fit.
      if (fit >= trimmed.size()) break;
      Place(trimmed.substr(0, fit), style, 0);
      FinishLine(style);
      StartLine();
      text.remove_prefix(fit);
      trimmed.remove_prefix(fit);
    }
    Place(text, style, Width(text, style) - Width(trimmed, style));
  }

  void Tab(const RichTextStyle& style) {
    Metrics(style);
    int32_t stop = -1;
    // Explicit stops come first, measured from the left indent. Beyond the last, default stops
    // follow at each multiple of the step: with 720 twips (48 pixels) and the pen 50 pixels in,
    // the next is (50 / 48 + 1) * 48 = 96.
    for (int32_t t : para_->tabs) {
      const int32_t at = left_ + TwipsToPixels(t);
      if (at > x_) {
        stop = at;
        break;
      }
    }
    if (stop < 0) {
      // A default tab under 8 twips rounds to 0 pixels; the minimum of 1 prevents a division by
      // zero.
      const int32_t step = std::max(1, TwipsToPixels(doc_.default_tab));
      stop = left_ + ((x_ - left_) / step + 1) * step;
    }
    if (stop > right_) {
      FinishLine(style);
      StartLine();
      return;
    }
    x_ = stop;
    content_end_ = x_;
  }

  void Break(const RichTextStyle& style) {
    Metrics(style);
    FinishLine(style);
    StartLine();
  }

  int32_t Height() const { return y_; }

 private:
  int32_t Width(std::string_view text, const RichTextStyle& style) {
    return text.empty() ? 0 : measure_.TextWidth(doc_, style, text);
  }

  void StartLine() {
    x_ = left_;
    line_start_ = left_;
  }

  // Raises the line's height to fit a style. Ascent and descent grow separately, so fragments of
  // different sizes share one baseline.
  void Metrics(const RichTextStyle& style) {
    ascent_ = std::max(ascent_, measure_.Ascent(doc_, style));
    descent_ = std::max(descent_, measure_.Descent(doc_, style));
  }

  // Adds text at the pen, joining the last fragment when the style matches and nothing lies
  // between; a tab leaves a gap and so starts a new one. trailing is the width of the final
  // blanks, which moves the pen but stays out of content_end_.
  void Place(std::string_view text, const RichTextStyle& style, int32_t trailing) {
    Metrics(style);
    const int32_t width = Width(text, style);
    if (!fragments_.empty() && fragments_.back().style == style &&
        fragments_.back().x + fragments_.back().width == x_) {
      fragments_.back().text.append(text);
      fragments_.back().width += width;
    } else {
      RichTextFragment f;
      f.x = x_;
      f.width = width;
      f.text = std::string(text);
      f.style = style;
      fragments_.push_back(std::move(f));
    }
    x_ += width;
    content_end_ = x_ - trailing;
  }

  // Aligns and emits the waiting fragments, then moves y_ down. The pen stays put, so StartLine or
  // StartParagraph must follow before more text.
  void FinishLine(const RichTextStyle& style) {
    // A line with nothing on it takes its height from the given style.
    if (ascent_ == 0 && descent_ == 0) Metrics(style);
    int32_t shift = 0;
    const int32_t used = content_end_ - line_start_;
    // Trailing blanks do not count as used. From 0 to 200 with content ending at 120 the room is
    // 80: centred text moves 40, right-aligned 80. Justified text is not moved.
    const int32_t room = right_ - line_start_ - used;
    if (room > 0 && para_->align == RichTextAlign::Center) shift = room / 2;
    if (room > 0 && para_->align == RichTextAlign::Right) shift = room;
    for (RichTextFragment& f : fragments_) {
      f.x += shift;
      f.y = y_;
      f.baseline = ascent_;
      out_.fragments.push_back(std::move(f));
    }
    fragments_.clear();
    y_ += ascent_ + descent_;
    ascent_ = descent_ = 0;
    content_end_ = left_;
    ++out_.lines;
  }

  const RichTextDocument& doc_;
  RichTextMeasure& measure_;
  RichTextLayout& out_;
  const RichTextParagraph* para_ = nullptr;
  std::vector<RichTextFragment> fragments_;
  int32_t left_ = 0, right_ = 0, line_start_ = 0;
  int32_t x_ = 0, y_ = 0, content_end_ = 0;
  int32_t ascent_ = 0, descent_ = 0;
};

}  // namespace

// Falls back from the style's own font to the document's default, then to Arial, passing over
// unknown indices and empty names.
std::string RichTextDocument::FontName(const RichTextStyle& style) const {
  if (style.font >= 0 && size_t(style.font) < fonts.size() && !fonts[size_t(style.font)].empty())
    return fonts[size_t(style.font)];
  if (default_font >= 0 && size_t(default_font) < fonts.size() &&
      !fonts[size_t(default_font)].empty())
    return fonts[size_t(default_font)];
  return "Arial";
}

std::string RichTextDocument::PlainText() const {
  std::string out;
  for (const RichTextParagraph& p : paragraphs) {
    for (const RichTextRun& r : p.runs) out += r.text;
    out += '\n';
  }
  return out;
}

// The signature must be the very first bytes; even a blank ahead of it makes the file plain text.
bool IsRichText(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

RichTextDocument ReadRichText(std::string_view bytes) {
  if (!IsRichText(bytes)) return ReadPlainText(bytes);
  return Reader(bytes).Read();
}

// 1440 twips are an inch and 96 pixels, hence 15 to a pixel.
int32_t TwipsToPixels(int32_t twips) {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(twips) / 15.0));
}

// A size in half points at 96 pixels to the inch: 24 gives 16, and the 20 of plain text gives 13.
int32_t HalfPointsToPixels(int32_t half_points) {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(half_points) * 96.0 / 144.0));
}

RichTextLayout LayoutRichText(const RichTextDocument& document, int32_t width,
                              RichTextMeasure& measure) {
  RichTextLayout layout;
  LineBuilder lines(document, measure, layout);
  for (const RichTextParagraph& p : document.paragraphs) {
    lines.StartParagraph(p, width);
    for (const RichTextRun& run : p.runs) {
      const std::string_view text = run.text;
      size_t i = 0;
      while (i < text.size()) {
        const char c = text[i];
        if (c == '\t') {
          lines.Tab(run.style);
          ++i;
          continue;
        }
        if (c == '\n') {
          lines.Break(run.style);
          ++i;
          continue;
        }
        // A word with the blanks that follow it.
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n')
          ++end;
        while (end < text.size() && text[end] == ' ') ++end;
        // Each call takes at least one character: tabs and breaks were handled above, and a run
        // that starts with blanks passes them as a word of their own.
        lines.Word(text.substr(i, end - i), run.style);
        i = end;
      }
    }
    lines.EndParagraph();
  }
  layout.height = lines.Height();
  return layout;
}

}  // namespace platform
