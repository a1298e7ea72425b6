// Timing, waiting, message line breaks and fonts from text.
#include "base/Support_Various.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_QuitSignal.h"

namespace {

int64_t g_time_base = 0;

// The last part of a wait pumps the messages between naps of at most this
// long, the last of which ends at the target: the wait sleeps to its end
// rather than keep a core busy.
constexpr int64_t kNapMicros = 500;
// The longest a wait blocks before it pumps the messages again.
constexpr int64_t kPollMicros = 50'000;

// start + n for n > 0, or the end of time when that lies beyond it.
int64_t Later(int64_t start, int64_t n) {
  return start > std::numeric_limits<int64_t>::max() - n ? std::numeric_limits<int64_t>::max()
                                                         : start + n;
}

// Splits a comma text: items separated by commas, blanks around an item
// dropped, a double-quoted item taken with "" as a quote.
std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = text.size();
  if (n == 0) return items;
  while (true) {
    while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    std::string item;
    if (i < n && text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(text[i++]);
      }
      while (i < n && text[i] != ',') ++i;
    } else {
      while (i < n && text[i] != ',') item.push_back(text[i++]);
      while (!item.empty() && static_cast<unsigned char>(item.back()) <= ' ') item.pop_back();
    }
    items.push_back(std::move(item));
    if (i >= n) break;
    ++i;  // the comma
  }
  return items;
}

bool ParseInteger(const std::string& item, int32_t& value) {
  const char* first = item.data();
  const char* last = item.data() + item.size();
  if (first != last && *first == '+') ++first;
  int32_t parsed = 0;
  auto [end, error] = std::from_chars(first, last, parsed);
  if (error != std::errc() || end != last || first == last) return false;
  value = parsed;
  return true;
}

}  // namespace

void InitTiming() { g_time_base = platform::NowMicroseconds(); }

int64_t CurrentMicroseconds() { return platform::NowMicroseconds() - g_time_base; }

void SleepMicroseconds(int64_t n, const std::function<bool()>& stop) {
  if (n <= 0) return;
  const int64_t start = CurrentMicroseconds();
  const int64_t target = Later(start, n);
  // Ends the wait: the clock went back, a quit signal came or the caller says so.
  auto ended = [&](int64_t now) {
    return now < start || platform::QuitSignal() != 0 || (stop && stop());
  };
  if (n >= 2000) {
    // All but about a millisecond blocks, in pieces between which the
    // messages are pumped.
    const int64_t blocked = Later(start, (n - 1000) / 1000 * 1000);
    for (int64_t now = start; now < blocked;) {
      platform::WaitMicroseconds(std::min(blocked - now, kPollMicros));
      now = CurrentMicroseconds();
      if (now >= blocked) break;
      platform::Pump();
      now = CurrentMicroseconds();
      if (ended(now)) return;
    }
  }
  while (true) {
    platform::Pump();
    int64_t now = CurrentMicroseconds();
    if (ended(now) || now >= target) break;
    platform::WaitMicroseconds(std::min(target - now, kNapMicros));
  }
}

std::string ConvertLineBreaks(std::string_view text) {
  std::string out;
  ConvertLineBreaks(text, out);
  return out;
}

void ConvertLineBreaks(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '#') {
      out.push_back(c);
    } else if (i > 0 && text[i - 1] == '\\') {
      out.back() = '#';  // the backslash just copied
    } else {
      out.push_back('\r');
    }
  }
}

TFontRecord CreateFontFromText(std::string_view text) {
  TFontRecord font;
  std::vector<std::string> items = SplitCommaText(text);
  if (items.size() > 0 && !items[0].empty()) font.Name = items[0];
  if (items.size() > 1) ParseInteger(items[1], font.Size);
  if (items.size() > 2) ParseInteger(items[2], font.Color);
  bool* styles[] = {&font.Bold, &font.Italic, &font.Underline, &font.StrikeOut};
  for (size_t k = 0; k < 4; ++k)
    if (items.size() > 3 + k) *styles[k] = items[3 + k] == "1";
  return font;
}
