// Compiling arbitrary text: every text either compiles or records one error
// whose position lies inside the text; nothing crashes or reads out of range.
#include <gtest/gtest.h>

#include <random>

#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script_support.h"

namespace {

// Many pieces are unfinished on purpose, such as calls without a closing bracket, lone quotes and
// open comments, so that the parser often meets the end of the text in the middle of something.
const char* const kPieces[] = {
    "a",       "b",    "x",     "f1(",    "f2(",    "fany(", "(",      ")",    "[",      "]",
    ",",       ";",    "{",     "}",      "=",      "+=",    "==",     "+",    "-",      "*",
    "/",       "div",  "!",     "~",      ".",      "1",     "2.5",    "$1F",  "'s'",    "\"t\"",
    "if",      "else", "while", "do",     "until",  "for",   "repeat", "with", "switch", "case",
    "default", ":",    "var",   "return", "exit",   "break", " ",      "\r\n", "/*",     "*/",
    "//",      "&&",   "<<",    "'",      "global", "other"};

TEST(CompileRobustness, RandomTokenSoupNeverCrashes) {
  // A fixed seed repeats the same sequence, so a failing text can be produced again.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  int compiled = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(rng); n > 0; --n) {
      text += kPieces[pick(rng)];
      // The space keeps neighbouring pieces apart: "1" and "2.5" stay two numbers instead of
      // joining into 12.5.
      text += ' ';
    }
    for (bool expression : {false, true}) {
      CCode code(text, expression);
      if (code.Compile()) {
        ++compiled;
        EXPECT_TRUE(code.compiled);
        continue;
      }
      ASSERT_TRUE(CodeErrorFlag()) << text;
      int position = PositionOf(CodeErrorText());
      EXPECT_GE(position, 0) << text;
      // The position may equal the length, since an error can lie at the end of the text.
      EXPECT_LE(position, static_cast<int>(text.size())) << text;
    }
  }
  // Without this the loop would also pass if the compiler refused every text.
  EXPECT_GT(compiled, 0);
}

TEST(CompileRobustness, RandomBytesNeverCrash) {
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 63, starting with the empty text. Even lengths are compiled as
    // expressions and odd ones as programs.
    std::string text(static_cast<size_t>(round % 64), '\0');
    for (char& c : text) c = static_cast<char>(byte(rng));
    CCode code(text, round % 2 == 0);
    if (!code.Compile()) {
      EXPECT_TRUE(CodeErrorFlag());
    }
  }
}

TEST(CompileRobustness, ErrorLineOverCrLfText) {
  RCompileResult r = CompileText("a = 1;\r\nb = 2;\r\nc = #;", false);
  ASSERT_FALSE(r.ok);
  // A line starts right after the CR, so the LF is its first character and counts: with it, # is
  // the sixth character and not the fifth.
  EXPECT_EQ(r.error, "Error in code at line 3:\r   \nc = #;\r\rat position 6: Unexpected symbol.");
  r = CompileText("a = 1;\nb = #;", false);  // LF alone does not start a line
  EXPECT_EQ(r.error,
            "Error in code at line 1:\r   a = 1;\nb = #;\r\rat position 12: Unexpected symbol.");
  // With CR alone no LF is left over, so the same statement reports position 5.
  r = CompileText("a = 1;\rb = #;", false);
  EXPECT_EQ(r.error, "Error in code at line 2:\r   b = #;\r\rat position 5: Unexpected symbol.");
}

}  // namespace
