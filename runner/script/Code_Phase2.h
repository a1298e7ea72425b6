// Name resolution: every name becomes a call, a constant or a variable, and
// every literal a constant, so the parser never looks at text again.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "script/Code_Main.h"
#include "script/Code_Phase1.h"

struct RToken2 {
  int32_t kind = tok::kEnd;
  int32_t index = 0;  // function id, variable id or 0
  RValue value;       // of a constant
  int32_t position = 0;
};

using RTokenList2 = std::vector<RToken2>;

// Converts the tokens one for one. On an unknown call name records
// "Unknown function or script: " + name and gives false; user variable ids
// handed out before the error stay.
bool ResolveNames(const CCode* code, const RTokenList1& input, RTokenList2& output);
// The same in place, for names only: the token's data becomes the function
// id, the variable id or, for a named constant, the name's number; numbers
// and strings stay as the lexer left them, for the parser to read.
bool ResolveNames(const CCode* code, RCompactTokens& list);

// The value of a number token's text, accumulated digit by digit in double
// precision: "$" starts hexadecimal, the first "." starts the fraction.
double NumberValue(std::string_view text);
