// The lexer: token kinds, texts and positions.
#include <gtest/gtest.h>

#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/Code_Phase1.h"

namespace {

// "kind:text@position" for every token but the end token, which is "end@p".
std::string Scan(std::string_view text, bool* ok = nullptr) {
  CCode code(text, false);
  RTokenList1 list;
  bool result = Tokenize(&code, list);
  // Callers that care only about the tokens leave the pointer null.
  if (ok) *ok = result;
  std::string out;
  for (const RToken1& t : list.tokens) {
    if (!out.empty()) out += " ";
    if (t.kind == tok::kEnd) {
      // The lexer reads three blanks after the text and the end token follows them, so it stands
      // at the length plus 4: "a=b" ends at 7 and the empty text at 4.
      out += "end@" + std::to_string(t.position);
    } else {
      out += std::to_string(t.kind) + ":" + std::string(t.text) + "@" + std::to_string(t.position);
    }
  }
  return out;
}

// A source text and the whole token list expected for it, in the form Scan writes.
struct LexCase {
  const char* text;
  const char* tokens;
};

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokens) {
  bool ok = false;
  EXPECT_EQ(Scan(GetParam().text, &ok), GetParam().tokens) << GetParam().text;
  EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LexerTable,
    ::testing::Values(
        LexCase{"a=b", "0:a@1 101:=@2 0:b@3 end@7"}, LexCase{"", "end@4"},
        LexCase{"x<>y", "0:x@1 207:<>@2 0:y@4 end@8"},
        LexCase{"x!=y", "0:x@1 207:!=@2 0:y@4 end@8"},
        LexCase{"x< >y", "0:x@1 204:<@2 209:>@4 0:y@5 end@9"}, LexCase{"$1F", "1:$1F@1 end@7"},
        LexCase{"$", "1:$@1 end@5"}, LexCase{"$ff+1", "1:$ff@1 210:+@4 1:1@5 end@9"},
        LexCase{"1.2.3", "1:1.2.3@1 end@9"}, LexCase{".5", "1:.5@1 end@6"},
        LexCase{"a.b", "0:a@1 112:.@2 0:b@3 end@7"}, LexCase{"'ab''cd'", "2:ab@1 2:cd@5 end@12"},
        LexCase{"\"it's\" 'say \"hi\"'", "2:it's@1 2:say \"hi\"@8 end@21"},
        LexCase{"/*/x", "0:x@4 end@8"}, LexCase{"a /* b */ c", "0:a@1 0:c@11 end@15"},
        LexCase{"a // rest", "0:a@1 end@13"}, LexCase{"a//c\rb", "0:a@1 0:b@6 end@10"},
        LexCase{"a//c\nb", "0:a@1 0:b@6 end@10"}, LexCase{"/* open", "end@11"},
        LexCase{"BEGIN begin End end", "0:BEGIN@1 11:begin@7 0:End@13 12:end@17 end@23"},
        LexCase{"and or not div mod xor",
                "201:and@1 202:or@5 203:not@8 214:div@12 215:mod@16 216:xor@20 end@26"},
        LexCase{
            "if then else while do for until repeat exit break continue with return switch case "
            "default var",
            "13:if@1 14:then@4 15:else@9 16:while@14 17:do@20 18:for@23 19:until@27 20:repeat@33 "
            "21:exit@40 22:break@45 23:continue@51 24:with@60 25:return@65 26:switch@72 "
            "27:case@79 28:default@84 29:var@92 end@98"},
        LexCase{":= += -= *= /= && || <= == != <> >= |= &= ^= << >> ^^",
                "101::=@1 102:+=@4 103:-=@7 104:*=@10 105:/=@13 201:&&@16 202:||@19 205:<=@22 "
                "206:==@25 207:!=@28 207:<>@31 208:>=@34 114:|=@37 115:&=@40 116:^=@43 221:<<@46 "
                "222:>>@49 216:^^@52 end@57"},
        LexCase{"! & ( ) * + , - . / : ; < = > [ ] ^ { | } ~",
                "203:!@1 218:&@3 106:(@5 107:)@7 212:*@9 210:+@11 109:,@13 211:-@15 112:.@17 "
                "213:/@19 113::@21 108:;@23 204:<@25 101:=@27 209:>@29 110:[@31 111:]@33 219:^@35 "
                "11:{@37 217:|@39 12:}@41 220:~@43 end@47"},
        LexCase{"a_1 _b9", "0:a_1@1 0:_b9@5 end@11"},
        LexCase{"\x01\x1F\tx\r\ny", "0:x@4 0:y@7 end@11"},
        LexCase{"a<<=b", "0:a@1 221:<<@2 101:=@4 0:b@5 end@9"}));

// With no closing quote the string runs through the three blanks added after the text and takes
// them into its value.
TEST(Lexer, UnclosedStringKeepsTheThreeBlanks) { EXPECT_EQ(Scan("'ab"), "2:ab   @1 end@7"); }

struct BadCase {
  const char* text;
  int position;
};

class LexerErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(LexerErrors, UnexpectedSymbol) {
  CCode code(GetParam().text, false);
  RTokenList1 list;
  EXPECT_FALSE(Tokenize(&code, list));
  // The lexer stops at the bad character, but still adds a token of unknown kind for it, so the
  // list ends there without an end token.
  EXPECT_EQ(list.tokens.back().kind, tok::kUnknown);
  EXPECT_EQ(list.tokens.back().position, GetParam().position);
  std::string expected =
      "at position " + std::to_string(GetParam().position) + ": Unexpected symbol.";
  // Only the tail of the message is searched for, as its front quotes the source line, which
  // differs from case to case. These texts have a single line, so the column equals the token's
  // position.
  EXPECT_NE(CodeErrorText().find(expected), std::string::npos) << CodeErrorText();
}

INSTANTIATE_TEST_SUITE_P(Cases, LexerErrors,
                         ::testing::Values(BadCase{"#", 1}, BadCase{"a = #3", 5},
                                           BadCase{"x = 1 @ 2", 7}, BadCase{"a\\b", 2},
                                           BadCase{"`", 1}, BadCase{"?", 1},
                                           // bytes above 127 are not blanks or letters
                                           BadCase{"a\xA0", 2}, BadCase{"\xE9t\xE9", 1},
                                           BadCase{"\x7F", 1}));

TEST(Lexer, BytesAbove127InsideStringsAndCommentsAreKept) {
  bool ok = false;
  // The comment's 0xFF leaves no token, yet still counts towards the end position: nine bytes plus
  // 4 is 13.
  EXPECT_EQ(Scan("'\xE9\xA0' // \xFF", &ok), "2:\xE9\xA0@1 end@13");
  EXPECT_TRUE(ok);
}

TEST(Lexer, ClearsAStaleErrorFlag) {
  CCode bad("#", false);
  RTokenList1 list;
  ASSERT_FALSE(Tokenize(&bad, list));
  // Makes sure the flag really is set, or the check after the second run would prove nothing.
  ASSERT_TRUE(CodeErrorFlag());
  CCode good("a", false);
  // The list goes in again as the failed run left it. Only the result and the flag are checked
  // afterwards.
  EXPECT_TRUE(Tokenize(&good, list));
  EXPECT_FALSE(CodeErrorFlag());
}

}  // namespace
