// Microsecond timing, a wait that keeps the windows responsive, the line
// breaks of message texts, and fonts described by text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Takes the time base of CurrentMicroseconds from the platform clock.
void InitTiming();
// Microseconds since the last InitTiming.
int64_t CurrentMicroseconds();
// Waits n microseconds (nothing for n <= 0): a blocking wait that leaves
// about a millisecond, in pieces of at most 50 ms with the window messages
// pumped between them, then pumping until the time has come. Ends early when
// the clock goes back, a quit signal has come or stop, asked after each
// pump, says so.
void SleepMicroseconds(int64_t n, const std::function<bool()>& stop = nullptr);

// The runner's message texts: "#" is a line break (a carriage return alone),
// "\#" a literal "#"; everything else, backslashes included, stays.
std::string ConvertLineBreaks(std::string_view text);
// The same into out (its buffer reused).
void ConvertLineBreaks(std::string_view text, std::string& out);

// A font as a text gives it.
struct TFontRecord {
  std::string Name = "Arial";
  int32_t Size = 10;  // points
  int32_t Color = 0;  // a Windows BGR colour value
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool operator==(const TFontRecord&) const = default;
};

// Reads "name,size,colour,bold,italic,underline,strikeout" (items may be
// quoted, "" inside quotes being a quote). Missing items, an empty name and
// a size or colour that is not a decimal integer keep the defaults; a style
// is on exactly when its item is "1".
TFontRecord CreateFontFromText(std::string_view text);
