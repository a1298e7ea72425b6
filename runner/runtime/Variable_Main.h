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
// FindBuiltinVariable for an interned name (Code_Names.h).
int32_t FindBuiltinVariableById(int32_t name);
// The row's name, or "<unknown built-in variable>" outside the table.
const std::string& BuiltinVariableName(int32_t number);
// The row, or null outside the table.
const RBuiltinVariable* GetBuiltinVariable(int32_t number);
int32_t BuiltinVariableCount();

// Empties the table (tests only).
void ClearBuiltinVariables();

// Installs the getter and setter of a registered row (the units that own the
// state behind a built-in variable do so at start). False outside the table.
bool SetVariableAccess(int32_t number, VariableGetter getter, VariableSetter setter);

// The row number of argument0 while argument0 .. argument15 are sixteen rows
// in a row that read and write the argument slots 0 .. 15, else -1; the
// interpreter then reads those slots without the table. Clearing the table,
// or giving one of those rows other access, ends it.
extern int32_t ArgumentRowsStart;
// Marks the sixteen rows from `first` as the argument rows.
void MarkArgumentRows(int32_t first);

// ---- Access by instance, by owner and in the global scope ----

class CVariableList;

// The variables of the global scope (owner -5), kept for the whole run.
CVariableList& GlobalVariables();

// Ids up to 9999 call the built-in row's getter (false outside the table or
// without one); larger ids read the instance's own list.
bool GetInstanceVariable(CInstance* instance, int32_t id, int32_t array_index, RValue& value);
// Ids up to 9999 call the row's setter when it is writable, else give false;
// larger ids write the instance's own list and give true.
bool SetInstanceVariable(CInstance* instance, int32_t id, int32_t array_index, const RValue& value);

// Owners all (-3), an object index (0..99999, with its descendants) or an
// instance id (100000 and up) in the current room. Reading picks the first
// live instance; writing goes to every designated live instance (through an
// id that names none nothing is written and the result is true). Other
// negative owners give false.
bool GetVariableOf(int32_t owner, int32_t id, int32_t array_index, RValue& value);
bool SetVariableOf(int32_t owner, int32_t id, int32_t array_index, const RValue& value);

// The live-or-deleted instance of the current room with that id, found
// through two remembered list positions before searching from the end.
CInstance* FindInstanceById(int32_t instance_id);
// Searches made by FindInstanceById since the last reset (tests, benchmarks).
int64_t InstanceSearchCount();
void ResetInstanceCache();
