// Values and code objects.
#include <gtest/gtest.h>

#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script_support.h"

namespace {

// Pins down the value types and the life of a code object. Strings share one counted buffer
// between copies and split only when one of them is appended to. Code objects go through Compile
// once, which sets their kind and, for a constant expression, its folded value. A failed or
// repeated Compile reports through the shared error text.
TEST(RValue, SmallAndCheapToCopy) {
  EXPECT_LE(sizeof(RValue), 32u);
  RValue fresh;
  EXPECT_EQ(fresh.kind, RValue::kReal);
  EXPECT_EQ(fresh.real, 0.0);
  EXPECT_TRUE(fresh.string.empty());
  EXPECT_EQ(fresh.string.use_count(), 0u);  // the empty string holds no buffer
  EXPECT_STREQ(fresh.string.c_str(), "");

  RValue s = RValue::String(RString("hello"));
  RValue copy = s;
  EXPECT_EQ(s.string.use_count(), 2u);  // shared, not copied
  EXPECT_EQ(copy.string.data(), s.string.data());
  {
    RValue third = copy;
    EXPECT_EQ(s.string.use_count(), 3u);
  }
  EXPECT_EQ(s.string.use_count(), 2u);
  // A move hands the reference over instead of adding one, so the count stays at 2, held by s and
  // moved.
  RValue moved = std::move(copy);
  EXPECT_EQ(s.string.use_count(), 2u);
  EXPECT_EQ(moved.string, "hello");
  EXPECT_EQ(RString("").use_count(), 0u);
}

TEST(RString, HoldsBytesWithZeroTerminator) {
  // The explicit length of 4 matters: without it the constructor would stop at the embedded zero
  // and keep only "a".
  std::string bytes("a\0b\xFF", 4);
  RString s(bytes);
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s.view(), bytes);
  EXPECT_EQ(s.c_str()[4], '\0');
  EXPECT_EQ(s[3], 0xFF);  // unsigned
  // Bytes compare as unsigned, so 0xFF sorts after 'a' (0x61). As signed chars it would be -1 and
  // sort first.
  EXPECT_LT(Compare(RString("a"), RString("\xFF")), 0);
}

TEST(RString, AppendKeepsSharedCopiesIntact) {
  RString a("ab");
  RString b = a;
  // Both names share one buffer here, so the append must give a its own before writing, or b would
  // change too.
  a.Append("cd");
  EXPECT_EQ(a, "abcd");
  EXPECT_EQ(b, "ab");
  a.Append("");
  EXPECT_EQ(a, "abcd");
  RString empty;
  empty.Append("x");
  EXPECT_EQ(empty, "x");
}

struct KindCase {
  const char* text;
  bool expression;
  int32_t kind;
};

class CompileKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(CompileKinds, KindAfterCompile) {
  RCompileResult r = CompileText(GetParam().text, GetParam().expression);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.kind, GetParam().kind) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompileKinds,
                         ::testing::Values(KindCase{"", false, CCode::kProgram},
                                           KindCase{"a = 1", false, CCode::kProgram},
                                           KindCase{"", true, CCode::kConstantExpression},
                                           KindCase{"3*4+1", true, CCode::kConstantExpression},
                                           KindCase{"'a' + 'b'", true, CCode::kConstantExpression},
                                           KindCase{"x+1", true, CCode::kExpression},
                                           KindCase{"f1(1)", true, CCode::kExpression}));

TEST(CCode, ConstantExpressionKeepsItsValue) {
  CCode code("3*4+1", true);
  ASSERT_TRUE(code.Compile());
  EXPECT_EQ(code.kind, CCode::kConstantExpression);
  // Folding works the value out at compile time: 3*4 is 12, plus 1 is 13.
  EXPECT_EQ(code.constant.real, 13);
  CCode empty("", true);
  ASSERT_TRUE(empty.Compile());
  EXPECT_EQ(empty.constant.kind, RValue::kReal);
  EXPECT_EQ(empty.constant.real, 0);
}

TEST(CCode, RecompilingFailsAndKeepsTheTree) {
  CCode code("a = 1 + b", false);
  ASSERT_TRUE(code.Compile());
  std::string before = DumpTree(code.root);
  // A stale flag from an earlier, unreported failure must not hide the message.
  CCode bad("#", false);
  ASSERT_FALSE(bad.Compile());
  EXPECT_FALSE(code.Compile());
  EXPECT_EQ(CodeErrorText(),
            "Error in code at line 1:\r   a = 1 + b\r\rat position 1: Internal Error: Recompiling "
            "compiled code.");
  EXPECT_TRUE(code.compiled);
  // The refused second compile must leave the tree exactly as the first one built it.
  EXPECT_EQ(DumpTree(code.root), before);
}

TEST(CCode, FailedCompileStaysUncompiled) {
  // Folding meets the division by zero, so this fails in Compile rather than when the code runs.
  CCode code("a = 1 / 0", false);
  EXPECT_FALSE(code.Compile());
  EXPECT_FALSE(code.compiled);
  EXPECT_EQ(code.root.kind, RToken::kEmptyStatement);
  EXPECT_TRUE(code.root.children.empty());
}

TEST(ArgumentSlots, SixteenFreshValues) {
  EXPECT_EQ(ArgumentSlots.size(), 16u);
  for (const RValue& v : ArgumentSlots) EXPECT_EQ(v.kind, RValue::kReal);
}

TEST(OwnerOfReal, RoundsAndRefusesOutOfRange) {
  // Ties go to the even neighbour: 2.5 gives 2, while 100001.5 gives 100002.
  EXPECT_EQ(OwnerOfReal(2.5), 2);
  EXPECT_EQ(OwnerOfReal(-1.4), -1);
  EXPECT_EQ(OwnerOfReal(100001.5), 100002);
  EXPECT_EQ(OwnerOfReal(std::numeric_limits<double>::quiet_NaN()), owner::kNoone);
  EXPECT_EQ(OwnerOfReal(std::numeric_limits<double>::infinity()), owner::kNoone);
  // The value is 2^32 + 5, which would become 5 if only its low 32 bits were kept.
  EXPECT_EQ(OwnerOfReal(4294967301.0), owner::kNoone);  // never wraps onto 5
  EXPECT_EQ(OwnerOfReal(2147483647.0), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ(OwnerOfReal(-2147483648.0), -2147483647 - 1);
}

}  // namespace
