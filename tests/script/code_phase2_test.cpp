// Name resolution: literals, names, calls and their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime/Variable_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Phase2.h"
#include "script/Code_Variable.h"
#include "script_support.h"

namespace {

// Checks how literal text becomes a number and how names in a token list become calls, constants
// and variables. The number tests compare NumberValue's result with doubles worked out here, bit
// for bit in the table. The name tests either run Tokenize and then ResolveNames through Resolve
// and look at single tokens, or use CompileText and look at the tree or the error. Resource names
// and user variable ids outlive a single code object, so a test that registers resource names
// clears them again.
struct NumberCase {
  const char* text;
  double value;
};

class NumberValues : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberValues, DigitByDigit) {
  double got = NumberValue(GetParam().text);
  // Bit-exact: the value is built step by step, not by a library conversion.
  EXPECT_EQ(std::memcmp(&got, &GetParam().value, sizeof got), 0)
      << GetParam().text << " gave " << got;
}

// Repeats the digit-by-digit sum so that its rounding errors are the expected ones. With whole 0
// and digits 1, 2, 3 it adds 1 * 0.1, 2 * 0.01 and 3 * 0.001, one after the other. Regrouping the
// operations may change the last bit and fail the comparison.
double Fraction(double whole, std::initializer_list<int> digits) {
  double value = whole, step = 1;
  for (int d : digits) {
    // The step comes from the previous step, so its rounding error is carried on to the next
    // digit.
    step = step / 10;
    double scaled = d * step;
    value = value + scaled;
  }
  return value;
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberValues,
                         ::testing::Values(NumberCase{"0", 0}, NumberCase{"42", 42},
                                           NumberCase{"1.2.3", 1.23}, NumberCase{"$", 0},
                                           NumberCase{"$ff", 255}, NumberCase{"$FF", 255},
                                           NumberCase{"$1F", 31}, NumberCase{"$10000", 65536},
                                           NumberCase{".5", 0.5}, NumberCase{"5.", 5},
                                           // 0.1 + 0.02 + 0.003: not the nearest double to 0.123
                                           NumberCase{"0.123", Fraction(0, {1, 2, 3})},
                                           NumberCase{"3.14159", Fraction(3, {1, 4, 1, 5, 9})},
                                           NumberCase{"9007199254740993", 9007199254740992.0}));

TEST(NumberValues, AccumulationDiffersFromTheNearestDouble) {
  // 0.3 built as 0 + 3 * 0.1 is 0.30000000000000004.
  EXPECT_NE(NumberValue("0.3"), 0.3);
  // Only the product rounds here; adding it to 0 is exact, so plain equality holds.
  EXPECT_EQ(NumberValue("0.3"), 3 * 0.1);
}

TEST(NumberValues, HugeLiteralsBecomeInfinity) {
  // A 1 with 400 zeros is far above the largest double, about 1.8e308.
  std::string text = "1" + std::string(400, '0');
  EXPECT_TRUE(std::isinf(NumberValue(text)));
}

// The flag reports ResolveNames alone; a failure in Tokenize is recorded as a test failure of its
// own.
RTokenList2 Resolve(std::string_view text, bool* ok) {
  CCode code(text, false);
  RTokenList1 tokens;
  EXPECT_TRUE(Tokenize(&code, tokens));
  RTokenList2 out;
  *ok = ResolveNames(&code, tokens, out);
  return out;
}

TEST(ResolveNames, NamesBecomeCallsConstantsAndVariables) {
  bool ok = false;
  RTokenList2 out = Resolve("f1(pi) + x + resolve_fresh_name + 'text' + 2", &ok);
  ASSERT_TRUE(ok);
  // Seven operands and names, two parentheses, four plus signs... counted by index: f1 is 0, pi 2,
  // x 5, the fresh name 7, the string 9, the number 11 and the end token 12.
  ASSERT_EQ(out.size(), 13u);
  int32_t f1;
  ASSERT_TRUE(FindFunction("f1", f1));
  EXPECT_EQ(out[0].kind, tok::kCall);
  EXPECT_EQ(out[0].index, f1);
  EXPECT_EQ(out[1].kind, tok::kOpenParen);
  EXPECT_EQ(out[2].kind, tok::kConstant);
  EXPECT_EQ(out[2].value.real, 3.141592653589793);
  EXPECT_EQ(out[5].kind, tok::kVariable);
  EXPECT_EQ(out[5].index, 0);  // x is built-in variable 0
  EXPECT_EQ(out[7].kind, tok::kVariable);
  EXPECT_EQ(out[7].index, UserVariableId("resolve_fresh_name"));
  EXPECT_EQ(out[9].kind, tok::kConstant);
  EXPECT_EQ(out[9].value.kind, RValue::kString);
  EXPECT_EQ(out[9].value.string, "text");
  EXPECT_EQ(out[11].value.real, 2);
  EXPECT_EQ(out[12].kind, tok::kEnd);
  EXPECT_EQ(out[9].position, 35);  // the opening quote
}

TEST(ResolveNames, UnknownCallFailsAndKeepsEarlierVariableIds) {
  // The name left of the failing call gets its id before the error is found, and keeps it. The
  // count rises by one only if no earlier code in the process has used that name.
  int32_t before = UserVariableCount();
  bool ok = true;
  Resolve("first_new_before_error = nosuch(1)", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(MessageOf(CodeErrorText()), "Unknown function or script: nosuch");
  // Positions count from 1: the name takes 22 characters, then come a blank, the equals sign and a
  // blank.
  EXPECT_EQ(PositionOf(CodeErrorText()), 26);
  EXPECT_EQ(UserVariableCount(), before + 1);
  EXPECT_EQ(UserVariableName(UserVariableId("first_new_before_error")), "first_new_before_error");
}

TEST(ResolveNames, BuiltinVariableCalledIsUnknownFunction) {
  RCompileResult r = CompileText("x(1)", false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(MessageOf(r.error), "Unknown function or script: x");
}

TEST(ResolveNames, ScriptsAreCallsAndBuiltinsWinOverThem) {
  SetResourceName(ResourceKind::kScript, 0, "scr_resolve");
  SetResourceName(ResourceKind::kScript, 1, "f1");
  SetResourceName(ResourceKind::kScript, 2, "scr_resolve");
  int32_t id = -1;
  EXPECT_TRUE(FindFunction("scr_resolve", id));
  EXPECT_EQ(id, kFirstScriptId + 0);  // the first of two equal names
  int32_t f1;
  ASSERT_TRUE(FindFunction("f1", id));
  // Script 1 has the same name, yet the id found lies below the script range, so it is the
  // built-in function.
  EXPECT_LT(id, kFirstScriptId);
  ClearResourceNames(ResourceKind::kScript);
  EXPECT_FALSE(FindFunction("scr_resolve", id));
  (void)f1;
}

TEST(ResolveNames, ResourceNamesHideVariablesAndConstants) {
  SetResourceName(ResourceKind::kObject, 3, "ball_resolve");
  SetResourceName(ResourceKind::kSprite, 5, "c_red");
  RCompileResult r = CompileText("ball_resolve.x + c_red", true);
  // Object 3 becomes the owner of x, and sprite 5 replaces the colour constant of the same name.
  // Once the names are cleared, the constant gives 255 again.
  EXPECT_EQ(r.tree, "(+ x@3 5)");
  ClearResourceNames(ResourceKind::kObject);
  ClearResourceNames(ResourceKind::kSprite);
  r = CompileText("c_red", true);
  EXPECT_EQ(r.tree, "255");
}

}  // namespace
