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

bool ResolveNames(const CCode* code, const RTokenList1& input, RTokenList2& output) {
  ClearCodeError();
  const std::vector<RToken1>& in = input.tokens;
  output.clear();
  output.resize(in.size());
  for (size_t k = 0; k < in.size(); ++k) {
    const RToken1& t = in[k];
    RToken2& out = output[k];
    out.position = t.position;
    switch (t.kind) {
      case tok::kName: {
        // Looked up by its interned number in every table.
        const int32_t name = InternName(t.text);
        if (k + 1 < in.size() && in[k + 1].kind == tok::kOpenParen) {
          int32_t id;
          if (!FindFunctionById(name, id)) {
            std::string message = "Unknown function or script: ";
            message += t.text;
            RecordCodeError(code, t.position, message);
            output.resize(k);
            return false;
          }
          out.kind = tok::kCall;
          out.index = id;
        } else if (FindConstantById(name, out.value)) {
          out.kind = tok::kConstant;
        } else {
          out.kind = tok::kVariable;
          out.index = VariableIdOfNameId(name);
        }
        break;
      }
      case tok::kNumber:
        out.kind = tok::kConstant;
        out.value.SetReal(NumberValue(t.text));
        break;
      case tok::kString:
        out.kind = tok::kConstant;
        out.value.SetString(RString(t.text));
        break;
      default:
        out.kind = t.kind;
        break;
    }
  }
  return true;
}
