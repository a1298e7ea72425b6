// The built-in variable table.
#include "script/Variable_Main.h"

#include <vector>

#include "platform/Platform_Message.h"
#include "script/Code_Names.h"

namespace {

// Stores the built-in variables as rows whose position is the variable's number, with an index
// from name to that number. Registration appends to both, so the order of the calls fixes the
// numbers, and lookups by name or number read them back.
struct VariableTable {
  std::vector<RBuiltinVariable> rows;
  CNameIndex index;
};

VariableTable& Table() {
  static VariableTable table;
  return table;
}

const std::string kUnknownBuiltin = "<unknown built-in variable>";

}  // namespace

int32_t RegisterVariable(std::string_view name, VariableGetter getter, VariableSetter setter,
                         bool writable) {
  // A full table shows an error message and returns -1, leaving rows and index unchanged.
  VariableTable& table = Table();
  if (table.rows.size() >= static_cast<size_t>(kMaxBuiltinVariables)) {
    platform::ShowMessage("INTERNAL ERROR: Adding too many variables",
                          platform::MessageKind::Error);
    return -1;
  }
  // Cut before both uses, so the row and the index hold the same shortened name.
  if (name.size() > kMaxVariableNameLength) name = name.substr(0, kMaxVariableNameLength);
  int32_t number = static_cast<int32_t>(table.rows.size());
  table.rows.push_back(RBuiltinVariable{std::string(name), getter, setter, writable});
  table.index.InsertFirst(name, number);
  return number;
}

int32_t FindBuiltinVariable(std::string_view name) { return Table().index.Find(name); }

// The pointer goes into the vector, so a later registration or clear can invalidate it.
const RBuiltinVariable* GetBuiltinVariable(int32_t number) {
  const VariableTable& table = Table();
  if (number < 0 || number >= static_cast<int32_t>(table.rows.size())) return nullptr;
  return &table.rows[static_cast<size_t>(number)];
}

const std::string& BuiltinVariableName(int32_t number) {
  const RBuiltinVariable* row = GetBuiltinVariable(number);
  return row ? row->name : kUnknownBuiltin;
}

int32_t BuiltinVariableCount() { return static_cast<int32_t>(Table().rows.size()); }

void ClearBuiltinVariables() {
  Table().rows.clear();
  Table().index.Clear();
}
