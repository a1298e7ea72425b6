// The lexer: source text to tokens (kind, text, 1-based byte position),
// always ending with an end token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_Memory.h"
#include "script/Code_Main.h"

// Token kinds. Keyword and punctuation codes double as statement node kinds
// and assignment operators; operator codes are in Code_Operator.h.
namespace tok {
inline constexpr int32_t kEnd = -2;
inline constexpr int32_t kUnknown = -1;
inline constexpr int32_t kName = 0;
inline constexpr int32_t kNumber = 1;
inline constexpr int32_t kString = 2;
inline constexpr int32_t kConstant = 5;  // after name resolution
inline constexpr int32_t kCall = 6;
inline constexpr int32_t kVariable = 7;
inline constexpr int32_t kBegin = 11;
inline constexpr int32_t kEndBlock = 12;
inline constexpr int32_t kIf = 13;
inline constexpr int32_t kThen = 14;
inline constexpr int32_t kElse = 15;
inline constexpr int32_t kWhile = 16;
inline constexpr int32_t kDo = 17;
inline constexpr int32_t kFor = 18;
inline constexpr int32_t kUntil = 19;
inline constexpr int32_t kRepeat = 20;
inline constexpr int32_t kExit = 21;
inline constexpr int32_t kBreak = 22;
inline constexpr int32_t kContinue = 23;
inline constexpr int32_t kWith = 24;
inline constexpr int32_t kReturn = 25;
inline constexpr int32_t kSwitch = 26;
inline constexpr int32_t kCase = 27;
inline constexpr int32_t kDefault = 28;
inline constexpr int32_t kVar = 29;
inline constexpr int32_t kAssign = 101;
inline constexpr int32_t kPlusAssign = 102;
inline constexpr int32_t kMinusAssign = 103;
inline constexpr int32_t kTimesAssign = 104;
inline constexpr int32_t kDivideAssign = 105;
inline constexpr int32_t kOpenParen = 106;
inline constexpr int32_t kCloseParen = 107;
inline constexpr int32_t kSemicolon = 108;
inline constexpr int32_t kComma = 109;
inline constexpr int32_t kOpenBracket = 110;
inline constexpr int32_t kCloseBracket = 111;
inline constexpr int32_t kDot = 112;
inline constexpr int32_t kColon = 113;
inline constexpr int32_t kOrAssign = 114;
inline constexpr int32_t kAndAssign = 115;
inline constexpr int32_t kXorAssign = 116;
}  // namespace tok

struct RToken1 {
  int32_t kind = tok::kEnd;
  std::string_view text;  // into the list's working copy
  int32_t position = 0;
};

// The lexer reads a text as if this many blanks followed it.
inline constexpr size_t kTextPadding = 3;

struct RTokenList1 {
  std::string work;  // the source text and three blanks; token texts point here
  std::vector<RToken1> tokens;
};

// A token in twelve bytes, the form the compiler keeps its tokens in. The
// lexer leaves in `data` the length of the token's text, which starts at
// byte position - 1 of the text, or at byte position for a string (whose
// position is that of its opening quote); name resolution puts the
// function id, the variable id or the name's number for a named constant
// there instead, and leaves numbers and strings to be read by the parser.
struct RCompactToken {
  int32_t kind = tok::kEnd;
  int32_t position = 0;
  int32_t data = 0;
};

// The tokens of one text, in chunks of a fixed number of tokens, so that
// the parser can let go of those it has passed. A long text's chunks are
// large blocks.
class RCompactTokens {
 public:
  RCompactTokens() = default;
  RCompactTokens(const RCompactTokens&) = delete;
  RCompactTokens& operator=(const RCompactTokens&) = delete;
  ~RCompactTokens();

  std::string_view text;  // the code's, while it is compiled

  size_t size() const noexcept { return size_; }
  RCompactToken& operator[](size_t i) noexcept { return chunks_[i >> shift_][i & mask_]; }
  const RCompactToken& operator[](size_t i) const noexcept {
    return chunks_[i >> shift_][i & mask_];
  }
  RCompactToken& back() noexcept { return (*this)[size_ - 1]; }
  void push_back(const RCompactToken& token) {
    if ((size_ & mask_) == 0) AddChunk();
    chunks_[size_ >> shift_][size_ & mask_] = token;
    ++size_;
  }
  // Empties the list and sizes its chunks for a text of `bytes`.
  void Start(size_t bytes) noexcept;
  // Lets go of the chunks wholly before token i; those tokens are not read
  // again.
  void ReleaseBefore(size_t i) noexcept;
  // Empties the list, keeping up to kKeptChunks small chunks for the next
  // one.
  void clear() noexcept;

 private:
  // Chunks of 4096 tokens; 2^17 for a long text, each in a huge block.
  static constexpr size_t kSmallShift = 12;
  static constexpr size_t kLargeShift = 17;
  static_assert((size_t{1} << kLargeShift) * 12 <= platform::kHugePageBytes);
  static constexpr size_t kKeptChunks = 2;
  void AddChunk();
  void Drop(RCompactToken* chunk) noexcept;

  std::vector<RCompactToken*> chunks_;  // null once let go
  std::vector<RCompactToken*> spare_;   // small ones
  size_t size_ = 0;
  size_t released_ = 0;  // chunks let go
  size_t shift_ = kSmallShift;
  size_t mask_ = (size_t{1} << kSmallShift) - 1;
};

// The text of a token as the lexer left it, in the text (and the blanks
// after it, for an unclosed string).
inline std::string_view TokenText(std::string_view text, const RCompactToken& token) {
  const int32_t start = token.kind == tok::kString ? token.position : token.position - 1;
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(token.data));
}
// The text of a string token, the blanks an unclosed one takes included.
RString StringTokenText(std::string_view text, const RCompactToken& token);

// Both clear the collector's flag and scan the whole text. On an unknown
// character they record "Unexpected symbol." at it and give false, its
// token the last of the list.
bool Tokenize(const CCode* code, RCompactTokens& list);
bool Tokenize(const CCode* code, RTokenList1& list);
