// Name resolution.
#include "script/Code_Phase2.h"

#include <string>

#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Names.h"
#include "script/Code_Variable.h"

double NumberValue(std::string_view text) {
  // Accumulated digit by digit, as the language has always read numbers;
  // a library conversion could differ in the last bit.
  double value = 0.0;
  double step = 1.0;
  bool hex = false;
  bool fraction = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '$') {
      hex = true;
    } else if (c == '.') {
      fraction = true;
    } else if (hex) {
      int digit;
      if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        digit = c - '0';
      }
      value = value * 16 + digit;
    } else if (fraction) {
      step = step / 10;
      double scaled = (c - '0') * step;
      value = value + scaled;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  return value;
}

namespace {

// Resolves a name token, looked up by its interned number in every table:
// the kind it takes, and its index or its value. False, with the error
// recorded, for an unknown call.
bool ResolveName(const CCode* code, int32_t& kind, int32_t name, std::string_view text,
                 int32_t position, bool called, int32_t& index, RValue& value) {
  if (called) {
    if (!FindFunctionById(name, index)) {
      std::string message = "Unknown function or script: ";
      message += text;
      RecordCodeError(code, position, message);
      return false;
    }
    kind = tok::kCall;
  } else if (FindConstantById(name, value)) {
    kind = tok::kConstant;
  } else {
    kind = tok::kVariable;
    index = VariableIdOfNameId(name);
  }
  return true;
}

// Resolves the token of the kind and text: the kind it takes, and its index
// or its value. False, with the error recorded, for an unknown call.
bool ResolveToken(const CCode* code, int32_t& kind, std::string_view text, int32_t position,
                  bool called, int32_t& index, RValue& value) {
  switch (kind) {
    case tok::kName:
      return ResolveName(code, kind, InternName(text), text, position, called, index, value);
    case tok::kNumber:
      kind = tok::kConstant;
      value.SetReal(NumberValue(text));
      return true;
    case tok::kString:
      kind = tok::kConstant;
      value.SetString(RString(text));
      return true;
    default:
      return true;
  }
}

}  // namespace

bool ResolveNames(const CCode* code, const RTokenList1& input, RTokenList2& output) {
  ClearCodeError();
  const std::vector<RToken1>& in = input.tokens;
  output.clear();
  output.resize(in.size());
  for (size_t k = 0; k < in.size(); ++k) {
    const RToken1& t = in[k];
    RToken2& out = output[k];
    out.kind = t.kind;
    out.position = t.position;
    const bool called = k + 1 < in.size() && in[k + 1].kind == tok::kOpenParen;
    if (!ResolveToken(code, out.kind, t.text, t.position, called, out.index, out.value)) {
      output.resize(k);
      return false;
    }
  }
  return true;
}

bool ResolveNames(const CCode* code, RCompactTokens& list) {
  ClearCodeError();
  const size_t count = list.size();
  for (size_t k = 0; k < count; ++k) {
    RCompactToken& t = list[k];
    if (t.kind != tok::kName) continue;
    const bool called = k + 1 < count && list[k + 1].kind == tok::kOpenParen;
    const std::string_view text = TokenText(list.text, t);
    // A named constant keeps its name's number, so its value is found again
    // where the parser needs it.
    const int32_t name = InternName(text);
    RValue value;
    int32_t index = 0;
    if (!ResolveName(code, t.kind, name, text, t.position, called, index, value)) return false;
    t.data = t.kind == tok::kConstant ? name : index;
  }
  return true;
}
