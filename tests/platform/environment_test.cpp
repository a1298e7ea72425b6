// The environment as game code reads it, and the user's decimal separator,
// read without touching the process's own locale.
#include "platform/Platform_Environment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "tests/support/scoped_env_support.h"

namespace platform {
namespace {

TEST(Environment, VariablesAreReadAsTheSystemHoldsThem) {
  ScopedEnv set("KELVO_ENV_TEST", "caf\xc3\xa9=1");
  ScopedEnv empty("KELVO_ENV_EMPTY", "");
  ScopedEnv unset("KELVO_ENV_UNSET", nullptr);
  struct Case {
    std::string name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"KELVO_ENV_TEST", "caf\xc3\xa9=1"},
      {"KELVO_ENV_EMPTY", ""},
      {"KELVO_ENV_UNSET", std::nullopt},
      {"kelvo_env_test", std::nullopt},  // the system tells case apart
      {"", std::nullopt},
      {"KELVO_ENV_TEST=caf", std::nullopt},
      {std::string("KELVO_ENV_TEST\0X", 16), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(EnvironmentVariable(c.name), c.value) << c.name;

  int seen = 0;
  for (const auto& [name, value] : EnvironmentVariables()) {
    if (name == "KELVO_ENV_TEST") {
      EXPECT_EQ(value, "caf\xc3\xa9=1");
    }
    seen += name == "KELVO_ENV_TEST" || name == "KELVO_ENV_EMPTY";
    EXPECT_NE(name, "KELVO_ENV_UNSET");
  }
  EXPECT_EQ(seen, 2);
}

TEST(Environment, TheDecimalSeparatorLeavesTheProcessLocaleAlone) {
  // The separator is read once, at the first call; each test runs in a process of its own.
  ScopedEnv locale("LC_ALL", "C");
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  EXPECT_EQ(LocaleDecimalSeparator(), '.');
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
}

}  // namespace
}  // namespace platform
