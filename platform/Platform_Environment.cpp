// The environment and the user's numeric locale on POSIX.
#include "platform/Platform_Environment.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/Platform_Path.h"

// A null-terminated array of "name=value" strings, which POSIX leaves to the program to declare.
// EnvironmentVariables walks it.
extern char** environ;

namespace platform {

namespace {

char ReadLocaleDecimalSeparator() {
  locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return '.';
  const char* radix = ::nl_langinfo_l(RADIXCHAR, locale);
  // Exactly one byte is accepted: "," gives ',', while an empty or multi-byte separator gives '.'.
  // It is copied before the locale is freed because radix points into the locale's data.
  char separator = radix && radix[0] && !radix[1] ? radix[0] : '.';
  ::freelocale(locale);
  return separator;
}

// A time-formatting locale object for a locale name; released with it.
class TimeLocale {
 public:
  explicit TimeLocale(const std::string& name)
      : locale_(::newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0))) {}
  ~TimeLocale() {
    if (locale_ != static_cast<locale_t>(0)) ::freelocale(locale_);
  }
  // A copy would free the same locale object twice.
  TimeLocale(const TimeLocale&) = delete;
  TimeLocale& operator=(const TimeLocale&) = delete;

  // False for the C and POSIX locales (whatever their character set) and
  // when the locale is not there: the fixed forms are used then.
  bool Usable() const {
    if (locale_ == static_cast<locale_t>(0)) return false;
    // Asks glibc for the name of the locale actually loaded, so "" is judged by what the user's
    // settings resolved to.
    const std::string_view name = ::nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), locale_);
    // The "C." prefix catches names such as "C.UTF-8".
    return !(name.empty() || name == "C" || name == "POSIX" || name.substr(0, 2) == "C.");
  }
  // The time formatted in the locale as UTF-8 converted to 8-bit text.
  std::string Format(const char* format, const std::tm& time) const {
    char buffer[128];
    // Returns the length without the terminator, or 0 when the text does not fit the buffer, which
    // makes the result empty.
    const size_t n = ::strftime_l(buffer, sizeof buffer, format, &time, locale_);
    return Utf8ToWindows1252(std::string_view(buffer, n));
  }

 private:
  locale_t locale_;
};

// Day of the week (0 Sunday) of a Gregorian date, for the locale forms that
// name it.
int WeekdayOf(int32_t year, int32_t month, int32_t day) {
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day comes last. For 2004-02-29, y
  // is 2003 and the sum is 2003 + 500 - 20 + 5 + 3 + 29 = 2520, which leaves 0 modulo 7: a Sunday.
  int32_t y = month < 3 ? year - 1 : year;
  if (month < 1 || month > 12) return 0;
  // The second step of adding 7 and reducing again keeps the result in 0 to 6 when the sum is
  // negative.
  return int((y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7 + 7) % 7;
}

std::string Digits(int32_t value, int width) {
  char buffer[16];
  // The width is a minimum: 5 at width 2 gives "05", and 12345 at width 4 keeps its five digits.
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

}  // namespace

std::optional<std::string> EnvironmentVariable(const std::string& name) {
  // The explicit length 2 keeps the zero byte in the search set. Without this test a name with a
  // zero byte inside would be cut there by c_str() and find a shorter variable.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos)
    return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::pair<std::string, std::string>> EnvironmentVariables() {
  std::vector<std::pair<std::string, std::string>> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view pair = *entry;
    // Splits at the first "=", so "A=b=c" gives the name A and the value b=c.
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    variables.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
  }
  return variables;
}

char LocaleDecimalSeparator() {
  // Initialised on the first call, so later changes to the environment are not seen.
  static const char separator = ReadLocaleDecimalSeparator();
  return separator;
}

std::string DateTextIn(const std::string& locale_name, int32_t year, int32_t month, int32_t day) {
  const TimeLocale locale(locale_name);
  if (!locale.Usable()) return Digits(year, 4) + "-" + Digits(month, 2) + "-" + Digits(day, 2);
  std::tm time{};
  // std::tm counts years from 1900 and months from 0: 2004-02-29 becomes 104, 1 and 29.
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  // strftime does not work out the weekday itself, and a locale's date form may include it.
  time.tm_wday = WeekdayOf(year, month, day);
  return locale.Format("%x", time);
}

std::string TimeTextIn(const std::string& locale_name, int32_t hour, int32_t minute,
                       int32_t second) {
  const TimeLocale locale(locale_name);
  if (!locale.Usable()) return Digits(hour, 2) + ":" + Digits(minute, 2) + ":" + Digits(second, 2);
  std::tm time{};
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return locale.Format("%X", time);
}

std::string LocaleDateText(int32_t year, int32_t month, int32_t day) {
  return DateTextIn("", year, month, day);
}

std::string LocaleTimeText(int32_t hour, int32_t minute, int32_t second) {
  return TimeTextIn("", hour, minute, second);
}

}  // namespace platform
