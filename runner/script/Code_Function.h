// The table of built-in functions: rows in registration order, a row's
// position being the function's id. The compiler resolves call names against
// it and the interpreter and the action executors call routines through it.
//
// Filling the table: every built-in unit gives one list of its rows in their
// fixed order, from which its count follows, e.g.
//
//   constexpr RFunctionRow kRows[] = {{"random", F_Random, 1}, {"min", F_Min, kAnyArgumentCount}};
//   std::span<const RFunctionRow> MathFunctionRows() { return kRows; }
//
// and the runner's start-up (RegisterBuiltins) registers those lists once, in
// the fixed order of the units, before any code is compiled. The order of the
// rows and of the units fixes the ids.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/Code_Main.h"

class CInstance;

// The call contract of a built-in routine. `args` holds at least `argc`
// meaningful values (the interpreter passes an array of 16). `result` has been
// set to real 0 by the caller; the routine may overwrite it. A routine reads
// each argument's real or string part as it needs, reports a bad argument with
// ReportRuntimeError (non-fatal) and returns normally: callers treat every
// built-in call as completed.
using FunctionRoutine = void (*)(CInstance* self, CInstance* other, int argc, const RValue* args,
                                 RValue& result);

// Argument count of a function that takes any number from 0 to 16.
inline constexpr int32_t kAnyArgumentCount = -1;
// Most arguments a call may pass.
inline constexpr int32_t kMaxCallArguments = 16;
// Ids from here on are scripts: 100000 + script index.
inline constexpr int32_t kFirstScriptId = 100000;
// Longest function name; longer names are cut.
inline constexpr size_t kMaxFunctionNameLength = 64;

struct RFunction {
  std::string name;
  FunctionRoutine routine = nullptr;
  int32_t argument_count = 0;  // exact count, or kAnyArgumentCount
};

// One row of a unit's list of built-in functions.
struct RFunctionRow {
  const char* name;
  FunctionRoutine routine;
  int32_t argument_count;  // exact count, or kAnyArgumentCount
};

// Appends a row and gives its id. A name already present stays found at its
// first row.
int32_t RegisterFunction(std::string_view name, FunctionRoutine routine, int32_t argument_count);
// Appends every row of a unit's list, in list order.
void RegisterFunctionRows(std::span<const RFunctionRow> rows);

// Rows in the table.
int32_t FunctionCount();
// The row of an id, or null outside the table.
const RFunction* GetFunction(int32_t id);
// The argument count of a row, or -100 outside the table.
int32_t FunctionArgCount(int32_t id);
// The first row with exactly that name gives its id; otherwise a script of that
// name gives 100000 + its index. False when neither knows the name.
bool FindFunction(std::string_view name, int32_t& id);
// FindFunction for an interned name (Code_Names.h).
bool FindFunctionById(int32_t name, int32_t& id);

// Empties the table (tests only; ids restart at 0).
void ClearFunctionTable();
