// Built-in functions for numbers, type tests and strings.
#include "functions/Function_Math.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/Function_Random.h"
#include "base/Support_Number.h"
#include "base/Support_RealText.h"
#include "runtime/Instance_Class.h"
#include "script/Code_Error.h"

namespace {

// Implements the script built-ins for arithmetic, type tests, conversions, byte strings and plane
// geometry, and lists them in one table for the caller. Each handler reads its operands from args
// and writes its answer to result; the two instance parameters go unused. Handlers that depend on
// the number of arguments use argc, while the others rely on the count given in their table row. A
// rejected argument goes through Fail, which reports it and leaves result as the caller set it up.
// Text results pass through SetText or SetBuiltText, and the latter turns an oversized length into
// the empty string instead of allocating it. Nothing here keeps state between calls.
constexpr double kPi = 3.14159265358979323846;

// Reports and then returns normally, so a handler has to leave right after it; hence the "return
// Fail(...)" form, which skips the computation and leaves result unwritten.
void Fail(const char* message) { ReportRuntimeError(message, false); }

// --- Text forms of reals --------------------------------------------------

const char* NonFiniteText(double x) {
  // NaN has to be tested first, because x > 0 is false for it and it would come out as "-inf".
  if (std::isnan(x)) return "nan";
  return x > 0 ? "inf" : "-inf";
}

// Fixed notation with `decimals` places, or scientific with as many when the
// integer part needs more than `max_integer_digits` digits. A result that
// prints as zero drops its minus sign.
std::string FixedOrScientific(double x, int decimals, int max_integer_digits) {
  // The digit counting below expects a number written in digits, so infinities and NaN leave here
  // with their own words.
  if (!std::isfinite(x)) return NonFiniteText(x);
  x = realtext::NudgeTie(x, decimals);
  char buffer[400];  // DBL_MAX in fixed notation with 18 decimals fits
  std::to_chars_result out =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  // The minus sign is skipped so that it does not count as an integer digit.
  const char* digits = buffer[0] == '-' ? buffer + 1 : buffer;
  const char* point = static_cast<const char*>(std::memchr(digits, '.', out.ptr - digits));
  // Digits are counted in the rounded text, not in x. With 2 decimals and a limit of 10,
  // 9999999999.999 becomes "10000000000.00", which has 11 integer digits, so it is written again
  // as "1.00e+10". Without decimals there is no point, and the count runs to the end of the text.
  if (out.ec != std::errc() || (point ? point : out.ptr) - digits > max_integer_digits) {
    out = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, decimals);
  }
  const char* end = out.ptr;
  std::string text(buffer, static_cast<size_t>(end - buffer));
  // Zero keeps no sign: "-0.00" and "-0.00e+00" become "0.00" and "0.00e+00".
  if (text[0] == '-' && text.find_first_of("123456789") >= text.find_first_of("eE")) {
    // For "-0.00" both searches find nothing and compare equal; for "-0.00e+00" no digit from 1 to
    // 9 is found, which counts as after the "e". In "-1.00e+10" the 1 stands before the "e", so
    // the sign stays. Comparing positions keeps exponent digits from passing as digits of the
    // value.
    text.erase(0, 1);
  }
  return text;
}

// --- Argument readers ----------------------------------------------------

inline double Num(const RValue* args, int i) { return args[i].real; }
// The view points into the argument's own string and is valid only while that argument is
// unchanged.
inline std::string_view Str(const RValue* args, int i) { return args[i].string.view(); }
inline int64_t Int(const RValue* args, int i) { return number::RoundToInt64(args[i].real); }

void SetText(RValue& result, std::string_view text) { result.SetString(RString(text)); }

// A string of `length` bytes written by `fill`; the empty string when the
// length is beyond `limit`. Results that only rearrange or drop the bytes of
// existing strings are limited by the string type alone; results that can
// multiply them (repeats, replacements, padding) by kMaxBuiltStringLength.
template <typename Fill>
void SetBuiltText(RValue& result, size_t length, Fill fill, size_t limit = kMaxBuiltStringLength) {
  // Tested before any memory is requested, so a huge length from a script costs nothing. The
  // string type's own maximum holds even when a caller passes a larger limit.
  if (length > limit || length > RString::kMaxLength) {
    result.SetString(RString());
    return;
  }
  char* text = nullptr;
  // The buffer starts with undefined content, so fill must write exactly length bytes. For length
  // 0 it is not called at all.
  RString s = RString::Uninitialized(length, &text);
  if (length) fill(text);
  result.SetString(std::move(s));
}

// Snaps a component within 0.0001 of a whole number to it (and -0 to 0).
double SnapNearInteger(double v) {
  // Makes up for rounding in the trigonometric functions: 10 * cos(90 degrees) comes out near
  // 6e-16 and becomes 0. Adding 0.0 turns -0 into +0. For NaN and infinities the difference is
  // NaN, the test fails and v is returned as it is.
  double whole = std::nearbyint(v);
  if (std::fabs(v - whole) < 0.0001) return whole + 0.0;
  return v;
}

// Rounded 1-based string index/count arguments, saturated to the string's size
// range so arithmetic on them cannot overflow.
int64_t ClampedInt(double v) {
  int64_t n = number::RoundToInt64(v);
  // The limit of 2^40 is far above the string lengths used here yet far below the int64 range, so
  // sums such as length - from + 1 stay exact.
  constexpr int64_t kLimit = int64_t{1} << 40;
  return n < -kLimit ? -kLimit : (n > kLimit ? kLimit : n);
}

// Whether a text of the number grammar (no sign) has a magnitude below 1:
// its first non-zero digit, moved by the exponent, lies after the point.
bool IsBelowOne(std::string_view number) {
  // Traced for "0.005e2": the two zeros after the point take place to -2, the 5 makes it -3, and
  // the exponent 2 gives -1, so the number (0.5) is below one. For "250e-3" the digits after the 2
  // raise place to 2, and 2 - 3 = -1 gives the same answer.
  int64_t place = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  bool after_point = false;
  size_t i = 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    char c = number[i];
    if (c == '.') {
      after_point = true;
    } else if (!found && c != '0') {
      found = true;
      // Zeros before the point leave place at 0, so a first digit found there starts at 0 and each
      // later integer digit adds one.
      place = after_point ? place - 1 : 0;
    } else if (found && !after_point) {
      ++place;
    } else if (!found && after_point) {
      --place;
    }
  }
  if (!found) return true;  // zero
  int64_t exponent = 0;
  if (i < number.size()) {
    bool negative = false;
    for (++i; i < number.size(); ++i) {
      if (number[i] == '-') negative = true;
      // Further digits are dropped once the exponent reaches 2^40. It can then be at most about
      // ten times that, so neither the multiplication nor the final sum overflows.
      if (number[i] >= '0' && number[i] <= '9' && exponent < (int64_t{1} << 40)) {
        exponent = exponent * 10 + (number[i] - '0');
      }
    }
    if (negative) exponent = -exponent;
  }
  return place + exponent < 0;
}

}  // namespace

// Whole numbers below 1e10 in magnitude print without decimals, and the rest with two: 5 gives
// "5", 2.5 gives "2.50" and 1e10 gives "1.00e+10". The magnitude test also keeps the cast to
// int64_t in range, and going through an integer prints -0 as "0".
std::string RealToText(double x) {
  if (!std::isfinite(x)) return NonFiniteText(x);
  if (x == std::trunc(x) && std::fabs(x) < 1e10) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(x));
    return std::string(buffer, end);
  }
  return FixedOrScientific(x, 2, 10);
}

// Clamping decimals to 0..18 is what keeps the fixed buffer in FixedOrScientific large enough.
// Values whose integer part needs more than 18 digits come out in scientific form.
std::string RealToFixedText(double x, int32_t decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  return FixedOrScientific(x, decimals, 18);
}

// Checks the whole text against the grammar first and only then lets from_chars convert it, so
// forms that from_chars accepts by itself, such as "inf" or "nan", are refused. Returns false for
// text that is no number or is too large for a double; value is then 0.
bool TextToReal(std::string_view text, double& value) {
  value = 0;
  // Blank and control characters at both ends only matter for the emptiness test.
  size_t first = 0;
  size_t last = text.size();
  // The cast matters where char is signed: bytes from 128 up would be negative and pass as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 127; };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  // Empty or blank text counts as the number 0, not as an error.
  if (first == last) return true;

  // The grammar: spaces, sign, digits [. digits], [e|E [sign] digits], spaces.
  size_t i = 0;
  const size_t n = text.size();
  auto is_digit = [&](size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  while (i < n && text[i] == ' ') ++i;
  // start marks the first character after the sign. from_chars does not accept a leading "+", so
  // the sign is kept apart and applied at the end.
  size_t start = i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    start = ++i;
  }
  // Digits on both sides of the point share one count, so "5." and ".5" are numbers while "."
  // alone is not.
  size_t digit_count = 0;
  while (is_digit(i)) ++i, ++digit_count;
  if (i < n && text[i] == '.') {
    ++i;
    while (is_digit(i)) ++i, ++digit_count;
  }
  if (digit_count == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
    if (!is_digit(i)) return false;
    while (is_digit(i)) ++i;
  }
  const size_t stop = i;
  while (i < n && text[i] == ' ') ++i;
  // Only spaces may surround the number. A tab beside digits fails here or at the digit count,
  // although text made only of tabs was accepted above as blank.
  if (i != n) return false;

  double magnitude = 0;
  auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + stop, magnitude);
  // The same error code covers both ends of the range, so the text itself has to tell them apart:
  // "1e-400" becomes 0, while "1e400" is refused.
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large has no double.
    if (!IsBelowOne(text.substr(start, stop - start))) return false;
    magnitude = 0;
  } else if (ec != std::errc() || ptr != text.data() + stop) {
    return false;
  }
  // Zero is never negated, so "-0" gives plain 0.
  value = negative && magnitude != 0 ? -magnitude : magnitude;
  return true;
}

// --- Type tests and numbers ----------------------------------------------

void F_IsReal(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(args[0].IsReal() ? 1 : 0);
}

void F_IsString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(args[0].IsString() ? 1 : 0);
}

void F_Random(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(random_gen::RandomReal(Num(args, 0)));
}

void F_Abs(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::fabs(Num(args, 0)));
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
void F_Round(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::nearbyint(Num(args, 0)));
}

void F_Floor(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::floor(Num(args, 0)));
}

void F_Ceil(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::ceil(Num(args, 0)));
}

// NaN fails both comparisons and gives 0.
void F_Sign(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double x = Num(args, 0);
  result.SetReal(x > 0 ? 1 : (x < 0 ? -1 : 0));
}

// The fraction keeps the sign of x: -2.75 gives -0.75. Infinity is handled apart because infinity
// minus infinity would be NaN.
void F_Frac(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double x = Num(args, 0);
  result.SetReal(std::isinf(x) ? 0.0 : x - std::trunc(x));
}

void F_Sqrt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::sqrt(Num(args, 0)));
}

void F_Sqr(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double x = Num(args, 0);
  result.SetReal(x * x);
}

void F_Exp(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::exp(Num(args, 0)));
}

void F_Ln(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double x = Num(args, 0);
  if (x <= 0) return Fail("Error in function ln().");
  result.SetReal(std::log(x));
}

void F_Log2(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double x = Num(args, 0);
  if (x <= 0) return Fail("Error in function log2().");
  result.SetReal(std::log2(x));
}

void F_Log10(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double x = Num(args, 0);
  if (x <= 0) return Fail("Error in function log10().");
  result.SetReal(std::log10(x));
}

void F_Sin(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::sin(Num(args, 0)));
}

void F_Cos(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::cos(Num(args, 0)));
}

void F_Tan(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::tan(Num(args, 0)));
}

void F_ArcSin(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double x = Num(args, 0);
  // Written as a negated range test so that NaN, which fails every comparison, is reported too.
  if (!(x >= -1 && x <= 1)) return Fail("Error in function arcsin().");
  result.SetReal(std::asin(x));
}

void F_ArcCos(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double x = Num(args, 0);
  if (!(x >= -1 && x <= 1)) return Fail("Error in function arccos().");
  result.SetReal(std::acos(x));
}

void F_ArcTan(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(std::atan(Num(args, 0)));
}

// Takes y before x, as std::atan2 does, and returns radians.
void F_ArcTan2(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double y = Num(args, 0);
  double x = Num(args, 1);
  // Every pair of numbers has an angle (0 for the origin); only NaN has none.
  if (std::isnan(x) || std::isnan(y)) return Fail("Error in function arctan2().");
  result.SetReal(std::atan2(y, x));
}

void F_DegToRad(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(Num(args, 0) * kPi / 180);
}

void F_RadToDeg(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(Num(args, 0) * 180 / kPi);
}

void F_Power(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double base = Num(args, 0);
  double exponent = Num(args, 1);
  // Refuses the two cases with no finite real answer: a negative base with a fractional exponent,
  // and zero with a negative exponent. A negative base with a whole exponent is fine: -2 to the
  // power 3 is -8.
  if ((base < 0 && exponent != std::trunc(exponent)) || (base == 0 && exponent < 0)) {
    return Fail("Error in function power().");
  }
  result.SetReal(std::pow(base, exponent));
}

void F_LogN(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double base = Num(args, 0);
  double x = Num(args, 1);
  // Base 1 is refused because its logarithm is 0 and would be the divisor below. The base comes
  // first: base 2 with x = 8 gives 3.
  if (base <= 0 || x <= 0 || base == 1) return Fail("Error in function logn().");
  result.SetReal(std::log(x) / std::log(base));
}

// --- Choices among the arguments -------------------------------------------

namespace {

// The first argument, replaced by each later one that is strictly smaller
// (below = true) or larger, compared by the current result's kind.
void Extreme(int argc, const RValue* args, RValue& result, bool below) {
  // Without arguments there is no args[0] to start from, and result stays as the caller set it.
  if (argc <= 0) return;
  const RValue* best = &args[0];
  for (int i = 1; i < argc; ++i) {
    // Equal values compare as 0, so the earliest of them is kept. A later NaN also compares as 0
    // against a real and is not picked, but a NaN in first place stays the result.
    int c = best->IsReal() ? (args[i].real < best->real ? -1 : (args[i].real > best->real ? 1 : 0))
                           : Compare(args[i].string, best->string);
    if (below ? c < 0 : c > 0) best = &args[i];
  }
  result = *best;
}

}  // namespace

void F_Min(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  Extreme(argc, args, result, true);
}

void F_Max(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  Extreme(argc, args, result, false);
}

void F_Min3(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Extreme(3, args, result, true);
}

void F_Max3(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Extreme(3, args, result, false);
}

void F_Mean(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  // Guards the division by argc as well as the empty list.
  if (argc <= 0) return;
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i].real;
  result.SetReal(sum / argc);
}

// The first argument x (in argument order) with fewer than h arguments below
// it and at least h at or below it, h = ceil(n / 2): the lower middle of the
// sorted reals, so an odd count gives its middle element.
void F_Median(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  // For 3, 1, 2, 4 h is 2. The 3 has two arguments below it and fails, the 1 has only itself at or
  // below it and fails, and the 2 has one below and two at or below, so it is returned. Counting
  // in this way needs no sorted copy, at the cost of a quadratic number of comparisons.
  const int h = (argc + 1) / 2;
  for (int i = 0; i < argc; ++i) {
    int below = 0;
    int at_most = 0;
    for (int k = 0; k < argc; ++k) {
      below += args[k].real < args[i].real;
      at_most += args[k].real <= args[i].real;
    }
    // A NaN argument counts nothing at or below itself and so cannot be chosen. If no argument
    // qualifies, or there are none, result is left untouched.
    if (below < h && at_most >= h) {
      result = args[i];
      return;
    }
  }
}

void F_Choose(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  // Keeps the lookup below away from an empty argument list.
  if (argc <= 0) return;
  result = args[random_gen::RandomInteger(argc)];
}

// --- Conversions ----------------------------------------------------------

void F_Real(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (args[0].IsReal()) {
    result.SetReal(args[0].real);
    return;
  }
  double value = 0;
  // Blank text converts to 0 without an error, since TextToReal accepts it.
  if (!TextToReal(Str(args, 0), value)) return Fail("Error in function real().");
  result.SetReal(value);
}

void F_String(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (args[0].IsString()) {
    result = args[0];
    return;
  }
  SetText(result, RealToText(args[0].real));
}

// Arguments are the value, the total width and the number of decimals. The text is padded on the
// left and never cut: 3.14159 with width 8 and 2 decimals gives four spaces and "3.14". A string
// value is returned as it is, without padding.
void F_StringFormat(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (args[0].IsString()) {
    result = args[0];
    return;
  }
  std::string text = RealToFixedText(args[0].real, number::RoundToInt32(Num(args, 2)));
  int64_t total = ClampedInt(Num(args, 1));
  // Comparing as signed numbers first means a negative or too small width gives no padding, where
  // a plain unsigned subtraction would wrap round.
  size_t pad =
      total > static_cast<int64_t>(text.size()) ? static_cast<size_t>(total) - text.size() : 0;
  SetBuiltText(result, pad + text.size(), [&](char* out) {
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text.data(), text.size());
  });
}

void F_Chr(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The code is rounded and then reduced to its low byte, so 321 gives byte 65 ("A") and -1 gives
  // byte 255.
  char c = static_cast<char>(static_cast<uint64_t>(Int(args, 0)) & 0xFF);
  SetText(result, std::string_view(&c, 1));
}

// Looks at the first byte only; the empty string has none and gives 0.
void F_Ord(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const RString& s = args[0].string;
  result.SetReal(s.empty() ? 0 : s[0]);
}

// --- Strings --------------------------------------------------------------

void F_StringLength(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(static_cast<double>(args[0].string.size()));
}

// The text to look for comes first. The answer counts from 1, leaving 0 for "not found": "lo" in
// "hello" is found at offset 3 and gives 4. For an empty sub result is left as it was.
void F_StringPos(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view sub = Str(args, 0);
  std::string_view str = Str(args, 1);
  if (sub.empty()) return;  // the empty text occurs nowhere
  size_t at = str.find(sub);
  result.SetReal(at == std::string_view::npos ? 0 : static_cast<double>(at + 1));
}

namespace {

// count characters of str from the 1-based index, by the copy rules.
std::string_view CopyRange(std::string_view str, double index, double count) {
  int64_t from = ClampedInt(index);
  int64_t n = ClampedInt(count);
  // An index below 1 is moved to 1 without shortening the count: "hello" from -1 for 3 gives
  // "hel".
  if (from < 1) from = 1;
  const int64_t length = static_cast<int64_t>(str.size());
  if (from > length || n < 0) return {};
  // Cuts the count to what is left: "hello" from 4 for 10 leaves 5 - 4 + 1 = 2 characters, "lo".
  if (n > length - from + 1) n = length - from + 1;
  return str.substr(static_cast<size_t>(from - 1), static_cast<size_t>(n));
}

}  // namespace

void F_StringCopy(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view part = CopyRange(Str(args, 0), Num(args, 1), Num(args, 2));
  // A part as long as the source can only be the whole source, so comparing sizes is enough.
  if (part.size() == args[0].string.size()) {
    result.SetString(args[0].string);  // the whole text: share it
  } else {
    SetText(result, part);
  }
}

// Follows the copy rules, so an index of 0 or less gives the first character and one past the end
// gives the empty string.
void F_StringCharAt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, CopyRange(Str(args, 0), Num(args, 1), 1));
}

void F_StringDelete(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view str = Str(args, 0);
  const int64_t length = static_cast<int64_t>(str.size());
  int64_t from = ClampedInt(Num(args, 1));
  int64_t n = ClampedInt(Num(args, 2));
  // Unlike copying, an index below 1 is not moved to the start: the string is returned unchanged.
  if (from < 1 || from > length || n <= 0) {
    result.SetString(args[0].string);
    return;
  }
  // For "abcdef" from 2 for 3, n stays 3, and "a" is joined with the text from offset 4, giving
  // "aef". The cut keeps that offset from passing the end of the string, where substr would throw.
  if (n > length - from + 1) n = length - from + 1;
  std::string text(str.substr(0, static_cast<size_t>(from - 1)));
  text.append(str.substr(static_cast<size_t>(from - 1 + n)));
  SetText(result, text);
}

void F_StringInsert(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view sub = Str(args, 0);
  std::string_view str = Str(args, 1);
  int64_t at = ClampedInt(Num(args, 2));
  if (at < 1) at = 1;
  // A position past the end appends. Position p puts sub before the p-th character: "XY" into
  // "abc" at 2 has split 1 and gives "aXYbc".
  if (at > static_cast<int64_t>(str.size())) at = static_cast<int64_t>(str.size()) + 1;
  const size_t split = static_cast<size_t>(at - 1);
  SetBuiltText(
      result, str.size() + sub.size(),
      [&](char* out) {
        std::memcpy(out, str.data(), split);
        std::memcpy(out + split, sub.data(), sub.size());
        std::memcpy(out + split + sub.size(), str.data() + split, str.size() - split);
      },
      RString::kMaxLength);
}

namespace {

// Rewrites a string byte by byte at the same length. Bytes reach map as unsigned values, so range
// tests also work for bytes above 127.
template <typename Map>
void MapBytes(const RValue& arg, RValue& result, Map map) {
  std::string_view str = arg.string.view();
  SetBuiltText(
      result, str.size(),
      [&](char* out) {
        for (size_t i = 0; i < str.size(); ++i)
          out[i] = static_cast<char>(map(static_cast<unsigned char>(str[i])));
      },
      RString::kMaxLength);
}

// Collects the accepted bytes in their order. The result cannot be longer than the source, so no
// length limit is checked.
template <typename Keep>
void KeepBytes(const RValue& arg, RValue& result, Keep keep) {
  std::string text;
  for (unsigned char c : arg.string.view()) {
    if (keep(c)) text.push_back(static_cast<char>(c));
  }
  SetText(result, text);
}

inline bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void F_StringLower(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Adding 32 turns an ASCII capital into its small letter (65 to 97). Other bytes, including
  // those above 127, pass unchanged, whatever the locale.
  MapBytes(args[0], result, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
}

void F_StringUpper(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  MapBytes(args[0], result, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
}

void F_StringRepeat(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view str = Str(args, 0);
  int64_t count = ClampedInt(Num(args, 1));
  // The empty text has to leave here because its size is the divisor in the limit test below.
  if (count <= 0 || str.empty()) {
    result.SetString(RString());
    return;
  }
  // Checked before multiplying: count is at most 2^40, so the product could overflow.
  if (static_cast<uint64_t>(count) > kMaxBuiltStringLength / str.size()) {
    result.SetString(RString());
    return;
  }
  SetBuiltText(result, str.size() * static_cast<size_t>(count), [&](char* out) {
    for (int64_t i = 0; i < count; ++i, out += str.size()) std::memcpy(out, str.data(), str.size());
  });
}

void F_StringLetters(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  KeepBytes(args[0], result, IsLetter);
}

void F_StringDigits(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  KeepBytes(args[0], result, IsDigit);
}

void F_StringLettersDigits(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  KeepBytes(args[0], result, [](unsigned char c) { return IsLetter(c) || IsDigit(c); });
}

namespace {

// Replaces the first (all = false) or every non-overlapping occurrence of sub,
// scanning left to right. An empty sub changes nothing.
void Replace(const RValue* args, RValue& result, bool all) {
  std::string_view str = Str(args, 0);
  std::string_view sub = Str(args, 1);
  std::string_view with = Str(args, 2);
  // An empty sub would be found again at the same place forever in the counting loop, so it is
  // treated as not found.
  size_t at = sub.empty() ? std::string_view::npos : str.find(sub);
  if (at == std::string_view::npos) {
    result.SetString(args[0].string);
    return;
  }
  // Matches are counted first so that the result can be built in one allocation of exact size.
  // Replacing every "aa" in "aaaaa" by "b" finds matches at 0 and 2, keeps 5 - 4 = 1 byte and
  // builds "bba", 3 bytes long.
  size_t count = 1;
  if (all) {
    for (size_t k = str.find(sub, at + sub.size()); k != std::string_view::npos;
         k = str.find(sub, k + sub.size())) {
      ++count;
    }
  }
  // Every size here is below 2^32, so the product cannot overflow; SetBuiltText
  // refuses an absurd total before anything is allocated.
  const size_t kept = str.size() - count * sub.size();
  SetBuiltText(result, kept + count * with.size(), [&](char* out) {
    size_t from = 0;
    for (size_t done = 0; done < count; ++done) {
      // Searching from the end of the previous match finds the same places as the counting above,
      // so a match exists on each of the count rounds and the buffer is filled exactly. Inserted
      // text is not searched again.
      size_t k = done == 0 ? at : str.find(sub, from);
      std::memcpy(out, str.data() + from, k - from);
      out += k - from;
      std::memcpy(out, with.data(), with.size());
      out += with.size();
      from = k + sub.size();
    }
    std::memcpy(out, str.data() + from, str.size() - from);
  });
}

}  // namespace

void F_StringReplace(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Replace(args, result, false);
}

void F_StringReplaceAll(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Replace(args, result, true);
}

// Takes the text to look for first and counts matches that do not overlap: "aa" occurs twice in
// "aaaa".
void F_StringCount(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view sub = Str(args, 0);
  std::string_view str = Str(args, 1);
  // Without this exit the loop below would not end, since an empty sub is found at every position
  // and k would not advance.
  if (sub.empty()) return;
  double count = 0;
  for (size_t k = str.find(sub); k != std::string_view::npos; k = str.find(sub, k + sub.size())) {
    ++count;
  }
  result.SetReal(count);
}

// --- Points and directions ------------------------------------------------

void F_PointDistance(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double dx = Num(args, 2) - Num(args, 0);
  double dy = Num(args, 3) - Num(args, 1);
  result.SetReal(std::sqrt(dx * dx + dy * dy));
}

// The vector handed on runs from the first point to the second, so swapping the points reverses
// the direction.
void F_PointDirection(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(VectorDirection(Num(args, 2) - Num(args, 0), Num(args, 3) - Num(args, 1)));
}

// The angle is in degrees. Snapping makes right angles exact: length 10 at 90 degrees gives 0.
void F_LengthDirX(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(SnapNearInteger(Num(args, 0) * std::cos(Num(args, 1) * kPi / 180)));
}

// The sine is negated because y grows downwards: length 10 at 90 degrees gives -10, which is up.
void F_LengthDirY(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(SnapNearInteger(-Num(args, 0) * std::sin(Num(args, 1) * kPi / 180)));
}

// Each row holds the script name, the handler and the argument count. Fixed-count handlers index
// args without looking at argc, so a count smaller than what the handler reads would let it run
// past the arguments; kAnyArgumentCount belongs only to handlers that use argc. The table is
// static, so the returned span stays valid after the call.
std::span<const RFunctionRow> MathFunctionRows() {
  static constexpr RFunctionRow kRows[] = {
      {"is_real", F_IsReal, 1},
      {"is_string", F_IsString, 1},
      {"random", F_Random, 1},
      {"abs", F_Abs, 1},
      {"round", F_Round, 1},
      {"floor", F_Floor, 1},
      {"ceil", F_Ceil, 1},
      {"sign", F_Sign, 1},
      {"frac", F_Frac, 1},
      {"sqrt", F_Sqrt, 1},
      {"sqr", F_Sqr, 1},
      {"exp", F_Exp, 1},
      {"ln", F_Ln, 1},
      {"log2", F_Log2, 1},
      {"log10", F_Log10, 1},
      {"sin", F_Sin, 1},
      {"cos", F_Cos, 1},
      {"tan", F_Tan, 1},
      {"arcsin", F_ArcSin, 1},
      {"arccos", F_ArcCos, 1},
      {"arctan", F_ArcTan, 1},
      {"arctan2", F_ArcTan2, 2},
      {"degtorad", F_DegToRad, 1},
      {"radtodeg", F_RadToDeg, 1},
      {"power", F_Power, 2},
      {"logn", F_LogN, 2},
      {"min", F_Min, kAnyArgumentCount},
      {"max", F_Max, kAnyArgumentCount},
      {"min3", F_Min3, 3},
      {"max3", F_Max3, 3},
      {"mean", F_Mean, kAnyArgumentCount},
      {"median", F_Median, kAnyArgumentCount},
      {"choose", F_Choose, kAnyArgumentCount},
      {"real", F_Real, 1},
      {"string", F_String, 1},
      {"string_format", F_StringFormat, 3},
      {"chr", F_Chr, 1},
      {"ord", F_Ord, 1},
      {"string_length", F_StringLength, 1},
      {"string_pos", F_StringPos, 2},
      {"string_copy", F_StringCopy, 3},
      {"string_char_at", F_StringCharAt, 2},
      {"string_delete", F_StringDelete, 3},
      {"string_insert", F_StringInsert, 3},
      {"string_lower", F_StringLower, 1},
      {"string_upper", F_StringUpper, 1},
      {"string_repeat", F_StringRepeat, 2},
      {"string_letters", F_StringLetters, 1},
      {"string_digits", F_StringDigits, 1},
      {"string_lettersdigits", F_StringLettersDigits, 1},
      {"string_replace", F_StringReplace, 3},
      {"string_replace_all", F_StringReplaceAll, 3},
      {"string_count", F_StringCount, 2},
      {"point_distance", F_PointDistance, 4},
      {"point_direction", F_PointDirection, 4},
      {"lengthdir_x", F_LengthDirX, 2},
      {"lengthdir_y", F_LengthDirY, 2},
  };
  return kRows;
}
