// Built-in functions for numbers, type tests and strings, and the text forms
// of reals that `string`, `real` and `string_format` use (locale-free: "."
// is always the decimal point).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/Code_Function.h"

// Longest text the string built-ins build; a longer result (string_repeat,
// string_replace_all, the padding of string_format) gives the empty string.
inline constexpr size_t kMaxBuiltStringLength = size_t{1} << 28;

// Registers the 57 functions in their fixed order (this fixes their ids).
void RegisterMathFunctions();
// Number of functions RegisterMathFunctions adds.
inline constexpr int32_t kMathFunctionCount = 57;

// `string` of a real: a whole number as a plain integer, anything else with
// two decimals; more than 10 digits before the point switch to the form
// "1.23e+10". NaN and the infinities read "nan", "inf" and "-inf".
std::string RealToText(double x);

// `string_format` of a real without the padding: `decimals` (clamped to
// 0..18) digits after the point, scientific beyond 18 digits before it.
std::string RealToFixedText(double x, int32_t decimals);

// `real` of a text: true with the number, or true with 0 for a text that is
// blank; false (value 0) for a text that is not a decimal number, also for one
// too large for a double.
bool TextToReal(std::string_view text, double& value);

// The routines, in registration order.
#define KELVO_MATH_FUNCTIONS(X)                                                                    \
  X(F_IsReal)                                                                                      \
  X(F_IsString) X(F_Random) X(F_Abs) X(F_Round) X(F_Floor) X(F_Ceil) X(F_Sign) X(F_Frac) X(F_Sqrt) \
      X(F_Sqr) X(F_Exp) X(F_Ln) X(F_Log2) X(F_Log10) X(F_Sin) X(F_Cos) X(F_Tan) X(F_ArcSin)        \
          X(F_ArcCos) X(F_ArcTan) X(F_ArcTan2) X(F_DegToRad) X(F_RadToDeg) X(F_Power) X(F_LogN)    \
              X(F_Min) X(F_Max) X(F_Min3) X(F_Max3) X(F_Mean) X(F_Median) X(F_Choose) X(F_Real)    \
                  X(F_String) X(F_StringFormat) X(F_Chr) X(F_Ord) X(F_StringLength) X(F_StringPos) \
                      X(F_StringCopy) X(F_StringCharAt) X(F_StringDelete) X(F_StringInsert)        \
                          X(F_StringLower) X(F_StringUpper) X(F_StringRepeat) X(F_StringLetters)   \
                              X(F_StringDigits) X(F_StringLettersDigits) X(F_StringReplace)        \
                                  X(F_StringReplaceAll) X(F_StringCount) X(F_PointDistance)        \
                                      X(F_PointDirection) X(F_LengthDirX) X(F_LengthDirY)

#define KELVO_DECLARE_ROUTINE(name) \
  void name(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
KELVO_MATH_FUNCTIONS(KELVO_DECLARE_ROUTINE)
#undef KELVO_DECLARE_ROUTINE
