// Variable names and ids: built-in variables have their row number (below
// 100000); user variable names get 100000 + p in the order the compiler first
// meets them over the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kFirstUserVariableId = 100000;

// 100000 + the position of the name in the user list, appending it when new.
int32_t UserVariableId(std::string_view name);
// UserVariableId for an interned name (Code_Names.h).
int32_t UserVariableIdById(int32_t name);
// The name of a user variable id, or "<unknown variable>".
const std::string& UserVariableName(int32_t id);
// Names in the user list.
int32_t UserVariableCount();
// The built-in number when the name is a built-in variable, else UserVariableId.
int32_t VariableIdOfName(std::string_view name);
// VariableIdOfName for an interned name.
int32_t VariableIdOfNameId(int32_t name);
// BuiltinVariableName below 100000, else UserVariableName.
const std::string& VariableNameOfId(int32_t id);

// The table of built-in variables (runtime/Variable_Main) sits above the
// compiler, which asks it for names through these two; the runner's start
// installs them. Until then no name is a built-in variable.
// The finder takes a name by its interned number (script/Code_Names).
using BuiltinVariableFinder = int32_t (*)(int32_t name);
using BuiltinVariableNamer = const std::string& (*)(int32_t number);
void SetBuiltinVariableLookup(BuiltinVariableFinder find, BuiltinVariableNamer name);

// Empties the user list (the runner's reset: no code compiled with the old ids
// is left; within a run ids are never reused).
void ResetUserVariables();
