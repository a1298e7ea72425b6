// String built-ins and the text forms of reals: tables of exact results,
// including the empty-search and absurd-size cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "functions/Function_Math.h"
#include "math_test_support.h"

namespace string_functions_test {
namespace {

using builtin_test::Call;
using builtin_test::R;
using builtin_test::S;
using builtin_test::SameValue;

// Checks the string built-ins against tables of calls with exact results. RunCases takes a table
// row by row: CallNamed finds the routine in MathFunctionRows and calls it without any game or
// instance, then the value and the full list of reported errors are compared. The rows do not
// depend on one another, so they can be added or moved freely. Results too large to write out, and
// the round trip from real to text and back, are checked outside the tables.
constexpr double kInf = std::numeric_limits<double>::infinity();
using builtin_test::kNaN;

struct Case {
  const char* name;
  std::vector<RValue> args;
  RValue expected;
  // Null means that the call must report nothing; otherwise exactly this one message is expected.
  const char* error = nullptr;
};

RValue CallNamed(const char* name, const std::vector<RValue>& values) {
  FunctionRoutine routine = builtin_test::RoutineNamed(name, MathFunctionRows());
  // The array has a fixed size, so a case may hold at most kMaxCallArguments values. Slots beyond
  // those given keep their default value, and the routine learns the real number from the count
  // passed to it.
  std::array<RValue, kMaxCallArguments> args;
  for (size_t i = 0; i < values.size(); ++i) args[i] = values[i];
  RValue result;
  // No instances are passed, so this only suits built-ins that work on their arguments alone.
  routine(nullptr, nullptr, static_cast<int>(values.size()), args.data(), result);
  return result;
}

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A new capture for each case keeps one row's messages from being counted against the next.
    builtin_test::RuntimeErrorCapture errors;
    RValue got = CallNamed(c.name, c.args);
    // The loop variable refers into the vector itself, so the difference of the addresses is the
    // row number shown on failure. Taking the case by value would break this.
    EXPECT_TRUE(SameValue(c.expected, got)) << c.name << " case " << (&c - cases.data());
    std::vector<std::string> expected_errors;
    if (c.error) expected_errors.push_back(c.error);
    EXPECT_EQ(errors.messages(), expected_errors) << c.name << " case " << (&c - cases.data());
  }
}

// Whole numbers of up to ten digits print without decimals, other values with two, and numbers of
// more than ten digits before the point in scientific form: 9999999999 stays as it is, 12345678901
// becomes 1.23e+10. The digits are counted after rounding. A value that rounds to zero loses its
// minus sign, as -0.001 does, while -0.125 becomes -0.13.
TEST(StringOfReal, WholeNumbersTwoDecimalsAndScientific) {
  RunCases({
      {"string", {R(5)}, S("5")},
      {"string", {R(-3)}, S("-3")},
      {"string", {R(100000)}, S("100000")},
      {"string", {R(1e6)}, S("1000000")},
      {"string", {R(9999999999)}, S("9999999999")},
      {"string", {R(-0.0)}, S("0")},
      {"string", {R(3.14159)}, S("3.14")},
      {"string", {R(2.5)}, S("2.50")},
      {"string", {R(1.999)}, S("2.00")},
      {"string", {R(-0.5)}, S("-0.50")},
      {"string", {R(-0.001)}, S("0.00")},
      {"string", {R(0.125)}, S("0.13")},  // exact tie: away from zero
      {"string", {R(-0.125)}, S("-0.13")},
      {"string", {R(0.375)}, S("0.38")},
      {"string", {R(2.675)}, S("2.67")},  // the double lies below 2.675
      {"string", {R(1e-300)}, S("0.00")},
      {"string", {R(1234567890.5)}, S("1234567890.50")},
      {"string", {R(9999999999.999)}, S("1.00e+10")},  // rounding adds an 11th digit
      {"string", {R(12345678901.0)}, S("1.23e+10")},
      {"string", {R(-1e15)}, S("-1.00e+15")},
      {"string", {R(1.5e300)}, S("1.50e+300")},
      {"string", {R(kInf)}, S("inf")},
      {"string", {R(-kInf)}, S("-inf")},
      {"string", {R(kNaN)}, S("nan")},
      {"string", {S("text")}, S("text")},
  });
}

TEST(StringFormat, DecimalsPaddingAndLimits) {
  RunCases({
      {"string_format", {R(3.14159), R(8), R(2)}, S("    3.14")},
      {"string_format", {R(3.14159), R(0), R(4)}, S("3.1416")},
      {"string_format", {R(-2.5), R(5), R(0)}, S("   -3")},
      {"string_format", {R(2.5), R(0), R(0)}, S("3")},
      {"string_format", {R(1.5), R(0), R(0)}, S("2")},
      {"string_format", {R(7), R(3), R(-4)}, S("  7")},
      {"string_format", {R(1.0 / 3), R(0), R(40)}, S("0.333333333333333315")},  // 18 at most
      {"string_format", {R(123456789012345678.0), R(0), R(1)}, S("123456789012345680.0")},
      {"string_format", {R(1e19), R(0), R(2)}, S("1.00e+19")},
      {"string_format", {R(-1e-9), R(0), R(3)}, S("0.000")},
      {"string_format", {R(kNaN), R(5), R(2)}, S("  nan")},
      {"string_format", {R(-kInf), R(0), R(2)}, S("-inf")},
      {"string_format", {S("as is"), R(20), R(2)}, S("as is")},
      // Padding beyond the text limit gives the empty text, never an allocation of it.
      {"string_format", {R(1), R(1e12), R(2)}, S("")},
      {"string_format", {R(1), R(kInf), R(2)}, S("")},
      {"string_format", {R(1), R(kNaN), R(kNaN)}, S("1")},
  });
}

// Spaces may surround the number, but tabs may not, unless the whole text is blank, which reads as
// 0. One side of the point may lack digits, but not both. The range is judged on the whole value
// and not on its parts: -1 with 400 zeros and e-800 is -1e-400, which underflows to 0, while
// 0.001e309 is 1e306 and fits although 1e309 alone would not.
TEST(RealOfString, StrictLocaleFreeGrammar) {
  // The DEL and "5" literals are kept apart because a hex escape takes in every hex digit that
  // follows it; joined, they would read as the single escape 7F5.
  RunCases({
      {"real", {S("12.5")}, R(12.5)},
      {"real", {S("  12.5  ")}, R(12.5)},
      {"real", {S("")}, R(0)},
      {"real", {S(" \t\r\n")}, R(0)},
      {"real", {S("-7")}, R(-7)},
      {"real", {S("+7")}, R(7)},
      {"real", {S("5.")}, R(5)},
      {"real", {S(".5")}, R(0.5)},
      {"real", {S("1e3")}, R(1000)},
      {"real", {S("1.5E-2")}, R(0.015)},
      {"real", {S("2e+2")}, R(200)},
      {"real", {S("007")}, R(7)},
      {"real", {S("1e-400")}, R(0)},
      {"real", {S("-0")}, R(0)},
      {"real", {R(4.25)}, R(4.25)},
      {"real", {S("1,5")}, R(0), "Error in function real()."},
      {"real", {S("\t12")}, R(0), "Error in function real()."},
      {"real", {S("12\t")}, R(0), "Error in function real()."},
      {"real", {S(".")}, R(0), "Error in function real()."},
      {"real", {S("-")}, R(0), "Error in function real()."},
      {"real", {S("1e")}, R(0), "Error in function real()."},
      {"real", {S("1 2")}, R(0), "Error in function real()."},
      {"real", {S("- 1")}, R(0), "Error in function real()."},
      {"real", {S("0x10")}, R(0), "Error in function real()."},
      {"real", {S("inf")}, R(0), "Error in function real()."},
      {"real", {S("nan")}, R(0), "Error in function real()."},
      {"real", {S("1e400")}, R(0), "Error in function real()."},
      {"real", {S("12abc")}, R(0), "Error in function real()."},
      {"real", {S("\x7F")}, R(0)},  // DEL is a control character
      {"real",
       {S("\x7F"
          "5")},
       R(0),
       "Error in function real()."},
  });
  // Underflow reads as 0 however it is written; overflow is an error.
  RunCases({
      {"real", {S("0." + std::string(400, '0') + "1")}, R(0)},
      {"real", {S(std::string(400, '0') + "1e-400")}, R(0)},
      {"real", {S("-1" + std::string(400, '0') + "e-800")}, R(0)},
      {"real", {S("1" + std::string(400, '0'))}, R(0), "Error in function real()."},
      {"real", {S("1" + std::string(400, '0') + "e-5")}, R(0), "Error in function real()."},
      {"real", {S("0.001e309")}, R(1e306)},
  });
}

// The real is compared with the printed text and not with x, since string keeps only two decimals:
// -2.5e-7 prints as 0.00 and can only come back as 0. The value 1e15 takes the scientific form
// through the same trip.
TEST(RealOfString, ReadsBackWhatStringWrote) {
  for (double x : {0.0, 1.0, -3.0, 3.14, -0.5, 12345.67, 1e15, -2.5e-7}) {
    RValue text = Call(F_String, {R(x)});
    RValue back = Call(F_Real, {text});
    // The standard parser serves as an independent reading of the same text.
    double printed = std::stod(text.string.str());
    EXPECT_EQ(back.real, printed) << text.string.str();
  }
}

// chr takes its number modulo 256 after rounding: 321 - 256 is 65, the letter A, and -1 is 255.
// The zero character needs a view with an explicit length, as a plain literal would end at it. ord
// reads the first byte as unsigned, so \xE9 is 233. Positions count from 1, leaving 0 for "not
// found", and an empty search text is found nowhere. Counted matches do not overlap, so "aaa"
// holds "aa" once.
TEST(StringFunctions, CharactersAndSearch) {
  RunCases({
      {"chr", {R(65)}, S("A")},
      {"chr", {R(321)}, S("A")},
      {"chr", {R(66.5)}, S("B")},  // ties to even
      {"chr", {R(-1)}, S("\xFF")},
      {"chr", {R(0)}, S(std::string_view("\0", 1))},
      {"ord", {S("")}, R(0)},
      {"ord", {S("\xE9t\xE9")}, R(233)},
      {"string_length", {S("hello")}, R(5)},
      {"string_length", {S("")}, R(0)},
      {"string_pos", {S("lo"), S("hello")}, R(4)},
      {"string_pos", {S("x"), S("hello")}, R(0)},
      {"string_pos", {S(""), S("hello")}, R(0)},
      {"string_pos", {S(""), S("")}, R(0)},
      {"string_count", {S("aa"), S("aaaa")}, R(2)},
      {"string_count", {S("aa"), S("aaa")}, R(1)},
      {"string_count", {S(""), S("aaaa")}, R(0)},
      {"string_count", {S("b"), S("abcabc")}, R(2)},
  });
}

// The built-ins treat an index outside the text differently. string_copy and string_char_at take
// anything below 1 as 1 without shortening the count, so index -5 with count 2 still gives "ab";
// string_insert moves the index to the nearer end; string_delete changes nothing. Counts are cut
// to what is left, so 1e300 means the rest of the text, and a count of zero or less selects
// nothing.
TEST(StringFunctions, CopyDeleteInsertIndexRules) {
  RunCases({
      {"string_copy", {S("abcdef"), R(0), R(2)}, S("ab")},
      {"string_copy", {S("abcdef"), R(-5), R(2)}, S("ab")},
      {"string_copy", {S("abcdef"), R(3), R(2)}, S("cd")},
      {"string_copy", {S("abcdef"), R(5), R(99)}, S("ef")},
      {"string_copy", {S("abcdef"), R(2), R(0)}, S("")},
      {"string_copy", {S("abcdef"), R(2), R(-1)}, S("")},
      {"string_copy", {S("abc"), R(5), R(1)}, S("")},
      {"string_copy", {S("abc"), R(2.5), R(1)}, S("b")},
      {"string_copy", {S("abc"), R(1), R(1e300)}, S("abc")},
      {"string_copy", {S("abc"), R(kNaN), R(kNaN)}, S("")},
      {"string_char_at", {S("abc"), R(2)}, S("b")},
      {"string_char_at", {S("abc"), R(0)}, S("a")},
      {"string_char_at", {S("abc"), R(4)}, S("")},
      {"string_char_at", {S(""), R(1)}, S("")},
      {"string_delete", {S("abcdef"), R(2), R(3)}, S("aef")},
      {"string_delete", {S("abcdef"), R(5), R(10)}, S("abcd")},
      {"string_delete", {S("abcdef"), R(0), R(2)}, S("abcdef")},
      {"string_delete", {S("abcdef"), R(7), R(2)}, S("abcdef")},
      {"string_delete", {S("abcdef"), R(2), R(0)}, S("abcdef")},
      {"string_delete", {S("abcdef"), R(1), R(-1e300)}, S("abcdef")},
      {"string_delete", {S("abcdef"), R(1), R(6)}, S("")},
      {"string_insert", {S("x"), S("abc"), R(10)}, S("abcx")},
      {"string_insert", {S("x"), S("abc"), R(0)}, S("xabc")},
      {"string_insert", {S("x"), S("abc"), R(2)}, S("axbc")},
      {"string_insert", {S("x"), S("abc"), R(4)}, S("abcx")},
      {"string_insert", {S(""), S(""), R(1)}, S("")},
  });
}

// Only the ASCII letters and digits are recognised: bytes such as \xC9 pass through the case
// functions unchanged and are dropped by the filters. The repeat count is rounded with ties to
// even, so 2.5 gives two copies, and a count of zero or less gives none.
TEST(StringFunctions, CaseFiltersAndRepeat) {
  RunCases({
      {"string_lower", {S("AbC-\xC9z")}, S("abc-\xC9z")},
      {"string_upper", {S("AbC-\xE9z")}, S("ABC-\xE9Z")},
      {"string_letters", {S("a1-B2_\xE9z")}, S("aBz")},
      {"string_digits", {S("a1-B2_\xB2z9")}, S("129")},
      {"string_lettersdigits", {S("a1-B2 _z")}, S("a1B2z")},
      {"string_repeat", {S("ab"), R(3)}, S("ababab")},
      {"string_repeat", {S("ab"), R(2.5)}, S("abab")},
      {"string_repeat", {S("ab"), R(0)}, S("")},
      {"string_repeat", {S("ab"), R(-4)}, S("")},
      {"string_repeat", {S(""), R(1e9)}, S("")},
      // Sizes beyond the text limit give the empty text without allocating.
      {"string_repeat", {S("ab"), R(1e12)}, S("")},
      {"string_repeat", {S("ab"), R(kInf)}, S("")},
      {"string_repeat", {S("ab"), R(kNaN)}, S("")},
  });
  RValue big = CallNamed("string_repeat", {S("xyz"), R(1000000)});
  // Three bytes a million times over are still within the text limit, so a large but reasonable
  // result is really built.
  EXPECT_EQ(big.string.size(), 3000000u);
}

// The search goes from left to right and resumes behind the text just put in, so replacing "a" by
// "aa" ends and turns "aXa" into "aaXaa". Matches do not overlap: "aaa" has one "aa" and a single
// "a" left over. Case counts, so "B" is not found in "abc".
TEST(StringFunctions, ReplaceFirstAndAll) {
  RunCases({
      {"string_replace", {S("a-b-c"), S("-"), S("+")}, S("a+b-c")},
      {"string_replace", {S("abc"), S("B"), S("x")}, S("abc")},
      {"string_replace_all", {S("a-b-c"), S("-"), S("+")}, S("a+b+c")},
      {"string_replace_all", {S("aaaa"), S("aa"), S("b")}, S("bb")},
      {"string_replace_all", {S("aaa"), S("aa"), S("b")}, S("ba")},
      {"string_replace_all", {S("abab"), S("ab"), S("")}, S("")},
      {"string_replace_all", {S("aXa"), S("a"), S("aa")}, S("aaXaa")},
      {"string_replace_all", {S("xyz"), S("xyz"), S("1")}, S("1")},
      // An empty pattern occurs nowhere: nothing changes, and nothing loops.
      {"string_replace", {S("abc"), S(""), S("x")}, S("abc")},
      {"string_replace_all", {S("abc"), S(""), S("x")}, S("abc")},
      {"string_replace_all", {S(""), S(""), S("x")}, S("")},
  });
  // A result beyond the text limit is refused before it is built.
  RValue wide = CallNamed("string_repeat", {S("a"), R(1 << 20)});
  // Each of the 2^20 letters would become 2^10, which makes 2^30 bytes, or about a thousand
  // million. Both inputs are well within the limit on their own; only their product is not.
  RValue with = CallNamed("string_repeat", {S("b"), R(1 << 10)});
  EXPECT_TRUE(SameValue(S(""), CallNamed("string_replace_all", {wide, S("a"), with})));
}

}  // namespace
}  // namespace string_functions_test
