// The parser: recursive descent over resolved tokens into the code object's
// tree, checking argument counts of calls and the number of array indices.
#pragma once

#include "script/Code_Main.h"
#include "script/Code_Phase2.h"

// Both clear the collector's flag and give true when no error was recorded.
// They let go of the tokens they have passed (the tokens are not read again).
bool ParseProgram(const CCode* code, RCompactTokens& tokens, RToken& root);
bool ParseExpression(const CCode* code, RCompactTokens& tokens, RToken& root);
