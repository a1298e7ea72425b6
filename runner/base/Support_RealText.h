// Text forms of reals that never depend on the user's locale: the pieces the
// file built-ins, INI files and 3D model files print numbers with. Every form
// uses "." as its decimal separator; callers that must show the locale's
// separator put it in afterwards.
#pragma once

#include <charconv>
#include <string>

namespace realtext {

// "NAN", "INF" or "-INF".
std::string NonFinite(double x);

// x, or the next double away from zero when x is an exact binary tie at the
// last of `decimals` printed places: ties round away from zero, as people
// (and the original formatting) round; the printer would round them to even.
double NudgeTie(double x, int decimals);

// std::to_chars with a precision; "0" should it ever fail.
std::string ToChars(double x, std::chars_format format, int precision);

// The decimal exponent of the leading digit after rounding to `digits`
// significant digits.
int DecimalExponent(double x, int digits);

// "1.5E20", "-2E-7": `digits` significant digits, the mantissa without
// trailing zeros, the exponent without "+" unless plusSign (then with at
// least two digits: "1E+20", "1E+05").
std::string Scientific(double x, int digits, bool plusSign);

// True when the text holds no digit other than 0.
bool PrintsAsZero(const std::string& text);

// Exactly 4 decimals and at most 10 significant digits (fewer decimals are
// printed and padded with zeros when the integer part is long); from 10^10 on,
// 10 significant digits in exponent form. A value that prints as zero has no
// sign. "3.5000", "123456790.0000", "1.23456789E+10".
std::string FourDecimals(double x);
// The same with `decimals` decimals (0 to 10) in place of 4.
std::string FixedDecimals(double x, int decimals);

}  // namespace realtext
