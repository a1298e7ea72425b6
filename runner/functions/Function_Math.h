// Built-in functions for numbers, type tests and strings, and the text forms
// of reals that `string`, `real` and `string_format` use (locale-free: "."
// is always the decimal point).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/Code_Function.h"

// Longest text the string built-ins build; a longer result (string_repeat,
// string_replace_all, the padding of string_format) gives the empty string.
inline constexpr size_t kMaxBuiltStringLength = size_t{1} << 28;

// The unit's 57 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> MathFunctionRows();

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

// The routines, in registration order; each follows the built-in call contract.
void F_IsReal(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_IsString(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Random(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Abs(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Round(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Floor(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Ceil(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Sign(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Frac(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Sqrt(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Sqr(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Exp(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Ln(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Log2(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Log10(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Sin(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Cos(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Tan(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_ArcSin(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_ArcCos(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_ArcTan(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_ArcTan2(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_DegToRad(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_RadToDeg(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Power(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_LogN(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Min(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Max(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Min3(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Max3(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Mean(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Median(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Choose(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Real(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_String(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_StringFormat(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_Chr(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_Ord(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_StringLength(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_StringPos(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_StringCopy(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_StringCharAt(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_StringDelete(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_StringInsert(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_StringLower(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_StringUpper(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_StringRepeat(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_StringLetters(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_StringDigits(CInstance* self, CInstance* other, int argc, const RValue* args,
                    RValue& result);
void F_StringLettersDigits(CInstance* self, CInstance* other, int argc, const RValue* args,
                           RValue& result);
void F_StringReplace(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_StringReplaceAll(CInstance* self, CInstance* other, int argc, const RValue* args,
                        RValue& result);
void F_StringCount(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_PointDistance(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result);
void F_PointDirection(CInstance* self, CInstance* other, int argc, const RValue* args,
                      RValue& result);
void F_LengthDirX(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
void F_LengthDirY(CInstance* self, CInstance* other, int argc, const RValue* args, RValue& result);
