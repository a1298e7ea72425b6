// The table of built-in functions.
#include "script/Code_Function.h"

#include <memory>
#include <vector>

#include "script/Code_Constant.h"
#include "script/Code_Names.h"

namespace {

// Holds the built-in functions as rows whose position is their id, beside an index from name to
// id, and resolves call names. RegisterFunction fills rows and index together, so registration
// order fixes the ids; lookups try the index first and then the script resources.
struct FunctionTable {
  std::vector<RFunction> rows;
  CNameIndex index;
};

FunctionTable& Table() {
  static FunctionTable table;
  return table;
}

}  // namespace

int32_t RegisterFunction(std::string_view name, FunctionRoutine routine, int32_t argument_count) {
  FunctionTable& table = Table();
  // Cut before both uses, so the row and the index hold the same name.
  if (name.size() > kMaxFunctionNameLength) name = name.substr(0, kMaxFunctionNameLength);
  int32_t id = static_cast<int32_t>(table.rows.size());
  table.rows.push_back(RFunction{std::string(name), routine, argument_count});
  table.index.InsertFirst(name, id);
  return id;
}

void RegisterFunctionRows(std::span<const RFunctionRow> rows) {
  for (const RFunctionRow& row : rows) RegisterFunction(row.name, row.routine, row.argument_count);
}

int32_t FunctionCount() { return static_cast<int32_t>(Table().rows.size()); }

// The pointer goes into the vector, so registering another function or clearing the table can
// invalidate it.
const RFunction* GetFunction(int32_t id) {
  const FunctionTable& table = Table();
  if (id < 0 || id >= static_cast<int32_t>(table.rows.size())) return nullptr;
  return &table.rows[static_cast<size_t>(id)];
}

int32_t FunctionArgCount(int32_t id) {
  const RFunction* row = GetFunction(id);
  return row ? row->argument_count : -100;
}

bool FindFunction(std::string_view name, int32_t& id) {
  return FindFunctionById(FindInternedName(name), id);
}

bool FindFunctionById(int32_t name, int32_t& id) {
  int32_t found = Table().index.FindById(name);
  if (found >= 0) {
    id = found;
    return true;
  }
  // Reached only when no built-in has the name, so a built-in hides a script of the same name.
  // Script index 3 gives id 100003.
  int32_t script = FindResourceNameById(ResourceKind::kScript, name);
  if (script >= 0) {
    id = kFirstScriptId + script;
    return true;
  }
  return false;
}

void ClearFunctionTable() {
  Table().rows.clear();
  Table().index.Clear();
}
