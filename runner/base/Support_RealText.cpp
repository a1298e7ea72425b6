// Locale-free text forms of reals.
#include "base/Support_RealText.h"

#include <cmath>
#include <utility>

namespace realtext {

std::string NonFinite(double x) {
  if (std::isnan(x)) return "NAN";
  return x > 0 ? "INF" : "-INF";
}

double NudgeTie(double x, int decimals) {
  // Scaling by 10^decimals brings in only powers of 2 and odd factors of 5, so x is a tie exactly
  // when x * 2^(decimals + 1) is an odd integer. 0.125 at 2 decimals scales to 1, so it is nudged
  // and prints as 0.13, not 0.12.
  double scaled = std::ldexp(x, decimals + 1);
  if (scaled != std::trunc(scaled) || std::fabs(std::fmod(scaled, 2.0)) != 1.0) return x;
  return std::nextafter(x, std::copysign(INFINITY, x));
}

std::string ToChars(double x, std::chars_format format, int precision) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, format, precision);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

int DecimalExponent(double x, int digits) {
  // The printer does the rounding, so a carry counts: 9999999999.96 at 10 digits prints as
  // 1.000000000e+10 and gives 10, not 9.
  std::string s = ToChars(x, std::chars_format::scientific, digits - 1);
  size_t e = s.find('e');
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
  return exponent;
}

std::string Scientific(double x, int digits, bool plusSign) {
  std::string s = ToChars(x, std::chars_format::scientific, digits - 1);
  size_t e = s.find('e');
  std::string mantissa = s.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  int exponent = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
  std::string out = std::move(mantissa);
  out += 'E';
  if (exponent < 0)
    out += '-';
  else if (plusSign)
    out += '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (plusSign && magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

bool PrintsAsZero(const std::string& text) {
  for (char c : text)
    if (c >= '1' && c <= '9') return false;
  return true;
}

std::string FourDecimals(double x) { return FixedDecimals(x, 4); }

std::string FixedDecimals(double x, int wanted) {
  // Has to come first: DecimalExponent looks for an 'e', which the text of an infinity or NaN
  // lacks.
  if (!std::isfinite(x)) return NonFinite(x);
  wanted = wanted < 0 ? 0 : wanted > 10 ? 10 : wanted;
  const int exponent = x == 0 ? 0 : DecimalExponent(x, 10);
  if (exponent >= 10) return Scientific(x, 10, true);
  // At most 10 significant digits, padded with zeros to the decimals wanted.
  const int decimals = exponent >= 10 - wanted ? 9 - exponent : wanted;
  // With 4 wanted, 123456789.5 has exponent 8, so one decimal is printed and three zeros follow:
  // 123456789.5000.
  std::string text = ToChars(NudgeTie(x, decimals), std::chars_format::fixed, decimals);
  if (decimals < wanted) {
    // Fixed format with no decimals prints no point, so the padding needs its own.
    if (decimals == 0 && wanted > 0) text += '.';
    text.append(static_cast<size_t>(wanted - decimals), '0');
  }
  // -0.00001 at 4 decimals prints as -0.0000 and loses its sign here.
  if (text[0] == '-' && PrintsAsZero(text)) text.erase(0, 1);
  return text;
}

}  // namespace realtext
