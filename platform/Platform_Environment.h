// The process's environment and the user's locale, as game code may read
// them: it never calls getenv or the C locale functions itself (the rule of
// platform/Platform_File.h).
#pragma once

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

}  // namespace platform
