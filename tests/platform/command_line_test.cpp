// Windows command lines split into argv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform_Process.h"

namespace platform {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b  c", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {R"(C:\dir\file.txt)", {R"(C:\dir\file.txt)"}},
      {R"("C:\Program Files\x\")", {R"(C:\Program Files\x")"}},  // \" is a literal quote
      {R"(a\\"b c")", {R"(a\b c)"}},                             // 2 backslashes: 1, quote acts
      {R"(a\\\"b)", {R"(a\"b)"}},                                // 3 backslashes: 1 and a quote
      {R"(a\\\\"b")", {R"(a\\b)"}},
      {R"(a\\b)", {R"(a\\b)"}},   // not before a quote: literal
      {R"("a""b")", {R"(a"b)"}},  // "" inside quotes is a literal quote
      {"\"unterminated arg", {"unterminated arg"}},
      {"trailing\\", {"trailing\\"}},
      {"; rm -rf / && echo", {";", "rm", "-rf", "/", "&&", "echo"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

}  // namespace
}  // namespace platform
