// The lexer.
#include "script/Code_Phase1.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/Platform_Memory.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"

namespace {

// Byte classes, indexed by the unsigned byte.
enum : uint8_t { kLetter = 1, kDigit = 2, kHexDigit = 4 };

// Filled at compile time. A byte may carry several bits: 'B' is letter and hex digit (1 + 4 = 5),
// '7' is digit and hex digit (2 + 4 = 6). Bytes above 127 stay 0, so they can appear in strings
// and comments but not in names.
struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c = 'A'; c <= 'Z'; ++c) of[c] |= kLetter;
    for (int c = 'a'; c <= 'z'; ++c) of[c] |= kLetter;
    of[static_cast<int>('_')] |= kLetter;
    for (int c = '0'; c <= '9'; ++c) of[c] |= kDigit | kHexDigit;
    for (int c = 'A'; c <= 'F'; ++c) of[c] |= kHexDigit;
    for (int c = 'a'; c <= 'f'; ++c) of[c] |= kHexDigit;
  }
};
constexpr ByteClasses kClasses;

// The cast matters where char is signed: a byte such as 0xE9 would otherwise give a negative
// index.
inline uint8_t ClassOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

struct RKeyword {
  std::string_view text;
  int32_t kind;
};

// Exact case; "and", "or", "not", "div", "mod", "xor" are operators.
constexpr RKeyword kKeywords[] = {
    {"begin", tok::kBegin},
    {"end", tok::kEndBlock},
    {"if", tok::kIf},
    {"then", tok::kThen},
    {"else", tok::kElse},
    {"while", tok::kWhile},
    {"do", tok::kDo},
    {"for", tok::kFor},
    {"with", tok::kWith},
    {"until", tok::kUntil},
    {"repeat", tok::kRepeat},
    {"exit", tok::kExit},
    {"return", tok::kReturn},
    {"break", tok::kBreak},
    {"continue", tok::kContinue},
    {"switch", tok::kSwitch},
    {"case", tok::kCase},
    {"default", tok::kDefault},
    {"and", 201},
    {"or", 202},
    {"not", 203},
    {"div", 214},
    {"mod", 215},
    {"xor", 216},
    {"var", tok::kVar},
};

// The keywords by their first letter, so a name is compared with the few
// that start like it.
struct KeywordsByLetter {
  uint8_t first[27] = {};  // from 'a': index into order of the first keyword; 26 ends
  uint8_t order[std::size(kKeywords)] = {};
  // Groups the keyword indices by letter, in table order within a letter. One keyword starts with
  // 'a', two with 'b' and two with 'c', so first[3] is 5, and "do", "default" and "div" fill
  // order[5] to order[7]. A letter without keywords gets the same start as the next one, an empty
  // range.
  constexpr KeywordsByLetter() {
    size_t n = 0;
    for (int letter = 0; letter < 26; ++letter) {
      first[letter] = static_cast<uint8_t>(n);
      for (size_t k = 0; k < std::size(kKeywords); ++k) {
        if (kKeywords[k].text[0] == 'a' + letter) order[n++] = static_cast<uint8_t>(k);
      }
    }
    // Closes the range of 'z', as a lookup also reads the entry after its letter.
    first[26] = static_cast<uint8_t>(n);
  }
};
constexpr KeywordsByLetter kKeywordsByLetter;

// The match is exact, so "End" or "IF" is an ordinary name.
int32_t NameKind(std::string_view name) {
  // Keywords are 2 to 8 letters, all lower case.
  if (name.size() < 2 || name.size() > 8 || name[0] < 'a' || name[0] > 'z') return tok::kName;
  const int letter = name[0] - 'a';
  for (int i = kKeywordsByLetter.first[letter]; i < kKeywordsByLetter.first[letter + 1]; ++i) {
    const RKeyword& k = kKeywords[kKeywordsByLetter.order[i]];
    if (k.text == name) return k.kind;
  }
  return tok::kName;
}

// Two-character operators, tried in this order.
struct RPair {
  char a, b;
  int32_t kind;
};
// Different spellings share a token: "<>" and "!=" both give 207, "&&" the 201 of "and". At most
// three pairs may start with the same byte, the room in PairsByFirst::Seconds, and '<' already
// uses all three.
constexpr RPair kPairs[] = {
    {':', '=', 101}, {'+', '=', 102}, {'-', '=', 103}, {'*', '=', 104}, {'/', '=', 105},
    {'&', '&', 201}, {'|', '|', 202}, {'<', '=', 205}, {'=', '=', 206}, {'!', '=', 207},
    {'<', '>', 207}, {'>', '=', 208}, {'|', '=', 114}, {'&', '=', 115}, {'^', '=', 116},
    {'<', '<', 221}, {'>', '>', 222}, {'^', '^', 216},
};

// Consulted after the longer forms have failed. Braces give the same tokens as "begin" and "end",
// and a lone "=" the same as ":=", so the later phases can't tell them apart.
struct SingleTable {
  int16_t kind[256];
  constexpr SingleTable() : kind() {
    for (auto& k : kind) k = tok::kUnknown;
    kind[static_cast<int>('!')] = 203;
    kind[static_cast<int>('&')] = 218;
    kind[static_cast<int>('(')] = tok::kOpenParen;
    kind[static_cast<int>(')')] = tok::kCloseParen;
    kind[static_cast<int>('*')] = 212;
    kind[static_cast<int>('+')] = 210;
    kind[static_cast<int>(',')] = tok::kComma;
    kind[static_cast<int>('-')] = 211;
    kind[static_cast<int>('.')] = tok::kDot;
    kind[static_cast<int>('/')] = 213;
    kind[static_cast<int>(':')] = tok::kColon;
    kind[static_cast<int>(';')] = tok::kSemicolon;
    kind[static_cast<int>('<')] = 204;
    kind[static_cast<int>('=')] = tok::kAssign;
    kind[static_cast<int>('>')] = 209;
    kind[static_cast<int>('[')] = tok::kOpenBracket;
    kind[static_cast<int>(']')] = tok::kCloseBracket;
    kind[static_cast<int>('^')] = 219;
    kind[static_cast<int>('{')] = tok::kBegin;
    kind[static_cast<int>('|')] = 217;
    kind[static_cast<int>('}')] = tok::kEndBlock;
    kind[static_cast<int>('~')] = 220;
  }
};
constexpr SingleTable kSingles;

// The two-character operators by their first byte: the token of the pair
// that the second byte completes, or 0.
struct PairsByFirst {
  struct Seconds {
    char second[3] = {};
    int16_t kind[3] = {};
  };
  Seconds of[256] = {};
  constexpr PairsByFirst() {
    for (const RPair& p : kPairs) {
      Seconds& s = of[static_cast<unsigned char>(p.a)];
      int n = 0;
      while (s.kind[n] != 0) ++n;
      s.second[n] = p.b;
      s.kind[n] = static_cast<int16_t>(p.kind);
    }
  }
  // A zero kind ends the used slots and also means "no pair"; this works because no pair has token
  // 0.
  int32_t Kind(char a, char b) const {
    const Seconds& s = of[static_cast<unsigned char>(a)];
    for (int n = 0; n < 3 && s.kind[n] != 0; ++n) {
      if (s.second[n] == b) return s.kind[n];
    }
    return 0;
  }
};
constexpr PairsByFirst kPairsByFirst;

}  // namespace

// For an unclosed string token.data counts blanks that the text doesn't hold. With the text "ab
// after an opening quote and nothing more, the length is 5 but only 2 bytes exist, so 3 blanks are
// written behind them. A length above RString::kMaxLength gets the existing bytes without blanks.
RString StringTokenText(std::string_view text, const RCompactToken& token) {
  const std::string_view part = TokenText(text, token);
  const auto length = static_cast<size_t>(token.data);
  if (part.size() == length || length > RString::kMaxLength) return RString(part);
  char* out = nullptr;
  RString string = RString::Uninitialized(length, &out);
  std::memcpy(out, part.data(), part.size());
  std::memset(out + part.size(), ' ', length - part.size());
  return string;
}

// clear() may move small chunks to spare_, so the spares are freed after it.
RCompactTokens::~RCompactTokens() {
  clear();
  for (RCompactToken* chunk : spare_) ::operator delete(chunk);
}

// Called by push_back when the size reaches a multiple of the chunk size. The memory is raw; a
// token is readable only once push_back has stored it.
void RCompactTokens::AddChunk() {
  RCompactToken* chunk;
  if (shift_ == kLargeShift) {
    chunk = static_cast<RCompactToken*>(platform::TakeHugeBlock());
  } else if (!spare_.empty()) {
    chunk = spare_.back();
    spare_.pop_back();
  } else {
    // Made once, so that keeping a chunk never allocates.
    if (spare_.capacity() < kKeptChunks) spare_.reserve(kKeptChunks);
    chunk = static_cast<RCompactToken*>(
        ::operator new((size_t{1} << kSmallShift) * sizeof(RCompactToken)));
  }
  chunks_.push_back(chunk);
}

// shift_ tells which allocator the chunk came from, so it must still have the value the chunk was
// taken under.
void RCompactTokens::Drop(RCompactToken* chunk) noexcept {
  if (chunk == nullptr) return;
  if (shift_ == kLargeShift) {
    platform::GiveHugeBlock(chunk);
  } else if (spare_.size() < spare_.capacity()) {
    // Stays within the reserved capacity, so this can't allocate or throw inside a noexcept
    // function.
    spare_.push_back(chunk);
  } else {
    ::operator delete(chunk);
  }
}

// The old chunks go first, while shift_ still describes them. Large chunks start at 3 * 131072 =
// 393216 bytes of text.
void RCompactTokens::Start(size_t bytes) noexcept {
  clear();
  // A token takes three bytes of text or so.
  shift_ = bytes / 3 >= (size_t{1} << kLargeShift) ? kLargeShift : kSmallShift;
  mask_ = (size_t{1} << shift_) - 1;
}

// With small chunks, i = 5000 gives 5000 >> 12 = 1: chunk 0 goes, and tokens from 4096 on stay.
// The null left behind keeps later chunks at their index. A smaller i than before does nothing.
void RCompactTokens::ReleaseBefore(size_t i) noexcept {
  const size_t before = std::min(i >> shift_, chunks_.size());
  for (; released_ < before; ++released_) Drop(std::exchange(chunks_[released_], nullptr));
}

void RCompactTokens::clear() noexcept {
  for (RCompactToken*& chunk : chunks_) Drop(std::exchange(chunk, nullptr));
  chunks_.clear();
  // A long pointer array is given up too, not only its chunks.
  if (chunks_.capacity() > kKeptChunks) std::vector<RCompactToken*>().swap(chunks_);
  size_ = 0;
  released_ = 0;
  text = {};
}

// Each round skips blanks, then takes one comment or token. The order of the tests matters:
// comments come before the "/" operators, numbers like ".5" before the dot, and pairs before
// single characters.
bool Tokenize(const CCode* code, RCompactTokens& list) {
  ClearCodeError();
  list.Start(code->text.size());
  list.text = code->text;
  const std::string_view w = list.text;
  const size_t n = w.size();
  // The text is read as if three blanks followed it: the end token stands
  // after them, and an unclosed string takes them in.
  const size_t padded = n + kTextPadding;
  size_t i = 0;  // 0-based index; positions are i + 1

  auto push = [&](int32_t kind, size_t start, size_t length) {
    list.push_back(
        RCompactToken{kind, static_cast<int32_t>(start + 1), static_cast<int32_t>(length)});
  };

  for (;;) {
    while (i < n && static_cast<unsigned char>(w[i]) <= 32) ++i;
    if (i >= n) {
      push(tok::kEnd, padded, 0);
      return true;
    }
    const char c = w[i];
    const char next = i + 1 < n ? w[i + 1] : '\0';
    if (c == '/' && next == '/') {
      while (i < n && w[i] != '\r' && w[i] != '\n') ++i;
      // At the end of the text this leaves i at n + 1, which the i >= n test accepts.
      ++i;
      continue;
    }
    if (c == '/' && next == '*') {
      // The star of the opening may close the comment: "/*/" is complete.
      while (i + 1 < n && !(w[i] == '*' && w[i + 1] == '/')) ++i;
      // An unclosed comment runs to the end of the text without an error.
      i += 2;
      continue;
    }
    const uint8_t cls = ClassOf(c);
    if (cls & kLetter) {
      size_t start = i;
      while (i < n && (ClassOf(w[i]) & (kLetter | kDigit))) ++i;
      std::string_view name(w.data() + start, i - start);
      push(NameKind(name), start, i - start);
      continue;
    }
    if (c == '$') {
      // A "$" without digits is still a number token, of length 1, which NumberValue reads as 0.
      size_t start = i++;
      while (i < n && (ClassOf(w[i]) & kHexDigit)) ++i;
      push(tok::kNumber, start, i - start);
      continue;
    }
    if ((cls & kDigit) || (c == '.' && (ClassOf(next) & kDigit))) {
      // Further dots stay in the token: "1.2.3" is one number, and NumberValue skips the second
      // dot, giving about 1.23.
      size_t start = i;
      while (i < n && ((ClassOf(w[i]) & kDigit) || w[i] == '.')) ++i;
      push(tok::kNumber, start, i - start);
      continue;
    }
    if (c == '"' || c == '\'') {
      // There are no escapes: the string ends at the next quote of its own kind, and may hold the
      // other kind and line breaks.
      size_t start = ++i;
      while (i < n && w[i] != c) ++i;
      // An unclosed string takes the rest, the blanks after the text
      // included. Its position is the quote's.
      push(tok::kString, start - 1, (i < n ? i : padded) - start);
      if (i < n) ++i;
      continue;
    }
    if (i + 1 < n) {
      if (const int32_t pair = kPairsByFirst.Kind(c, next)) {
        push(pair, i, 2);
        i += 2;
        continue;
      }
    }
    int32_t kind = kSingles.kind[static_cast<unsigned char>(c)];
    // Pushed even when unknown, as the error below takes its position from the list's last token.
    push(kind, i, 1);
    ++i;
    if (kind == tok::kUnknown) {
      RecordCodeError(code, list.back().position, "Unexpected symbol.");
      return false;
    }
  }
}

// The token texts are views into list.work, so it gets its blanks before any view is made and must
// not change afterwards. The end token starts exactly at its end and has an empty text. After a
// failed scan the tokens found so far are still copied.
bool Tokenize(const CCode* code, RTokenList1& list) {
  RCompactTokens compact;
  const bool scanned = Tokenize(code, compact);
  list.work.assign(code->text);
  list.work.append(kTextPadding, ' ');
  list.tokens.clear();
  list.tokens.reserve(compact.size());
  for (size_t k = 0; k < compact.size(); ++k) {
    const RCompactToken& t = compact[k];
    list.tokens.push_back(RToken1{t.kind, TokenText(list.work, t), t.position});
  }
  return scanned;
}
