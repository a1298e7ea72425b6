// The error collector: composed texts, line counting, first error only.
#include <gtest/gtest.h>

#include "script/Code_Error.h"
#include "script/Code_Main.h"

namespace {

std::string Record(std::string_view text, bool expression, int32_t position,
                   const char* message = "M.") {
  CCode code(text, expression);
  ClearCodeError();
  RecordCodeError(&code, position, message);
  return CodeErrorText();
}

TEST(CodeError, ProgramText) {
  EXPECT_EQ(Record("a = 1;\rb = #;\rc = 2", false, 12),
            "Error in code at line 2:\r   b = #;\r\rat position 5: M.");
}

TEST(CodeError, ExpressionText) {
  EXPECT_EQ(Record("1 + #", true, 5), "Error in expression:1 + #\r position 5: M.");
  // The whole text is shown even with line breaks; the column still counts by line.
  EXPECT_EQ(Record("1 +\r#", true, 5), "Error in expression:1 +\r#\r position 1: M.");
}

struct PlaceCase {
  const char* text;
  int32_t position;
  int32_t line;
  int32_t column;
  const char* line_text;
};

class LineCounting : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LineCounting, OnlyCarriageReturnsBreakLines) {
  const PlaceCase& c = GetParam();
  std::string expected = "Error in code at line " + std::to_string(c.line) + ":\r   " +
                         c.line_text + "\r\rat position " + std::to_string(c.column) + ": M.";
  EXPECT_EQ(Record(c.text, false, c.position), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCounting,
    ::testing::Values(PlaceCase{"ab\rcd", 4, 2, 1, "cd"},      // CR
                      PlaceCase{"ab\ncd", 4, 1, 4, "ab\ncd"},  // LF is an ordinary character
                      PlaceCase{"ab\r\ncd", 5, 2, 2, "\ncd"},  // CR LF: the LF is the first column
                      PlaceCase{"ab\r\ncd\r\nef", 9, 3, 2, "\nef"},
                      PlaceCase{"abc", 0, 1, 1, "abc"},  // clamped to 1
                      PlaceCase{"abc", -5, 1, 1, "abc"},
                      PlaceCase{"abc", 99, 1, 3, "abc"},  // clamped to the length
                      PlaceCase{"", 3, 1, 0, ""},         // empty text: position 0
                      PlaceCase{"ab\r", 3, 2, 0, "ab"},   // a position on the CR itself
                      PlaceCase{"a\r\rb", 4, 3, 1, "b"}));

TEST(CodeError, OnlyTheFirstErrorIsKept) {
  CCode code("abc", true);
  ClearCodeError();
  RecordCodeError(&code, 1, "first");
  RecordCodeError(&code, 2, "second");
  EXPECT_TRUE(CodeErrorFlag());
  EXPECT_EQ(CodeErrorText(), "Error in expression:abc\r position 1: first");
  ClearCodeError();
  EXPECT_FALSE(CodeErrorFlag());
  RecordCodeError(&code, 2, "third");
  EXPECT_EQ(CodeErrorText(), "Error in expression:abc\r position 2: third");
}

// Prefixes read from the last added to the first, before the text; a new
// error or a replaced text drops those not yet read.
TEST(CodeError, PrefixesGoBeforeTheTextLastFirst) {
  CCode code("abc", true);
  ClearCodeError();
  RecordCodeError(&code, 1, "first");
  PrefixCodeErrorText("inner:");
  PrefixCodeErrorText("outer:");
  EXPECT_EQ(CodeErrorText(), "outer:inner:Error in expression:abc\r position 1: first");
  PrefixCodeErrorText("top:");
  EXPECT_EQ(CodeErrorText(), "top:outer:inner:Error in expression:abc\r position 1: first");
  PrefixCodeErrorText("dropped:");
  ClearCodeError();
  RecordCodeError(&code, 2, "second");
  EXPECT_EQ(CodeErrorText(), "Error in expression:abc\r position 2: second");
  PrefixCodeErrorText("dropped:");
  SetCodeErrorText("plain");
  EXPECT_EQ(CodeErrorText(), "plain");
}

TEST(CodeError, TwoErrorsInOneCompilationReportTheFirst) {
  // The lexer stops at the first unknown character.
  CCode code("a = #; b = @", false);
  EXPECT_FALSE(code.Compile());
  EXPECT_EQ(CodeErrorText(),
            "Error in code at line 1:\r   a = #; b = @\r\rat position 5: Unexpected symbol.");
}

}  // namespace
