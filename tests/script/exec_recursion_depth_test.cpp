// Script recursion depth: how many nested script calls fit the
// interpreter's stack budget. Each level's native stack is kept small, so a
// few thousand levels fit.
#include <string>

#include "exec_fixture.h"

namespace exec_test {
namespace {

struct DepthCase {
  const char* name;
  const char* script;
};

// Each script calls itself argument0 times; both reached more than 3400
// levels within the 4 MiB budget in an optimized build.
const DepthCase kDepthCases[] = {
    {"down", "if (argument0 > 0) return down(argument0 - 1) + 1; return 0"},
    {"down_with_locals",
     "var a; a = argument0; if (a > 0) { var b; b = down_with_locals(a - 1); return b + a } "
     "return 0"},
};

class RecursionDepth : public ExecTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(RecursionDepth, ThreeThousandLevelsFitTheBudget) {
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "frame sizes of unoptimized or instrumented builds differ";
#endif
  const int32_t index = AddScript(GetParam().name, GetParam().script);
  ASSERT_TRUE(GetScript(index)->Compile()) << CodeErrorText();
  const Outcome outcome = Run(std::string("r = ") + GetParam().name + "(3000)");
  ASSERT_TRUE(outcome.ok) << outcome.error.substr(
      outcome.error.size() > 300 ? outcome.error.size() - 300 : 0);
  EXPECT_GT(Get("r").real, 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, RecursionDepth, ::testing::ValuesIn(kDepthCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exec_test
