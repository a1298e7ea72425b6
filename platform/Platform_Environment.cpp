// The environment and the user's numeric locale on POSIX.
#include "platform/Platform_Environment.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

char ReadLocaleDecimalSeparator() {
  locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return '.';
  const char* radix = ::nl_langinfo_l(RADIXCHAR, locale);
  char separator = radix && radix[0] && !radix[1] ? radix[0] : '.';
  ::freelocale(locale);
  return separator;
}

}  // namespace

std::optional<std::string> EnvironmentVariable(const std::string& name) {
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
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    variables.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
  }
  return variables;
}

char LocaleDecimalSeparator() {
  static const char separator = ReadLocaleDecimalSeparator();
  return separator;
}

}  // namespace platform
