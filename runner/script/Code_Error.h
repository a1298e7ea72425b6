// The error collector: the first error of a compilation or of a run of code,
// composed with its line and position in the source text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CCode;

// Keeps the message unless an error is already recorded. The position is
// 1-based into the code's text and is clamped to it.
void RecordCodeError(const CCode* code, int32_t position, std::string_view message);

// Whether an error has been recorded since the flag was last cleared.
bool CodeErrorFlag();
// The composed text of the recorded error.
const std::string& CodeErrorText();
// Clears the flag; every compile phase and every run does so when it starts.
void ClearCodeError();
// Replaces the collected text (script calls wrap it with their name).
void SetCodeErrorText(std::string text);

// Line (from 1) and column of a 1-based position, counting carriage returns
// only as line breaks; a line feed is an ordinary character.
struct RTextPlace {
  int32_t line = 1;
  int32_t column = 0;
};
RTextPlace TextPlaceOf(std::string_view text, int32_t position);
