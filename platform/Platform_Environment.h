// The process's environment and the user's locale, as game code may read
// them: it never calls getenv or the C locale functions itself (the rule of
// platform/Platform_File.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The value of the variable spelt exactly so (UTF-8 as the system holds
// it); nothing when it is not set. An empty name, or one holding "=" or a
// zero byte, is never set.
std::optional<std::string> EnvironmentVariable(const std::string& name);

// Every variable as name and value, in the environment's own order.
std::vector<std::pair<std::string, std::string>> EnvironmentVariables();

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC,
// LANG), '.' unless that locale names another single byte. Read once, from a
// locale object of its own: the process's locale, which the number printers
// and parsers rely on, is never changed.
char LocaleDecimalSeparator();

// A date and a time of day in the user's date and time forms (LC_ALL,
// LC_TIME, LANG), as 8-bit text. The C and POSIX locales, and a locale that
// cannot be had, give the fixed forms "2004-02-29" and "13:05:09".
std::string LocaleDateText(int32_t year, int32_t month, int32_t day);
std::string LocaleTimeText(int32_t hour, int32_t minute, int32_t second);
// The same in a locale named as setlocale names them ("" for the user's).
std::string DateTextIn(const std::string& locale_name, int32_t year, int32_t month, int32_t day);
std::string TimeTextIn(const std::string& locale_name, int32_t hour, int32_t minute,
                       int32_t second);

}  // namespace platform
