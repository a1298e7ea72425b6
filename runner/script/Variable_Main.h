// The built-in variable table: rows in registration order, a row's position
// being the variable's number. Getters and setters serve reads and writes of
// an instance or of the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/Code_Main.h"

class CInstance;

// Gives true when it produced a value.
using VariableGetter = bool (*)(CInstance* instance, int32_t array_index, RValue& value);
// Gives true when it accepted the value.
using VariableSetter = bool (*)(CInstance* instance, int32_t array_index, const RValue& value);

inline constexpr int32_t kMaxBuiltinVariables = 500;
inline constexpr size_t kMaxVariableNameLength = 64;

struct RBuiltinVariable {
  std::string name;
  VariableGetter getter = nullptr;
  VariableSetter setter = nullptr;
  bool writable = false;
};

// Appends a row; with the table full it shows "INTERNAL ERROR: Adding too many
// variables" and adds nothing. Gives the row's number, or -1 when refused.
int32_t RegisterVariable(std::string_view name, VariableGetter getter, VariableSetter setter,
                         bool writable);
// The number of the first row with exactly that name, or -1.
int32_t FindBuiltinVariable(std::string_view name);
// The row's name, or "<unknown built-in variable>" outside the table.
const std::string& BuiltinVariableName(int32_t number);
// The row, or null outside the table.
const RBuiltinVariable* GetBuiltinVariable(int32_t number);
int32_t BuiltinVariableCount();

// Empties the table (tests only).
void ClearBuiltinVariables();
