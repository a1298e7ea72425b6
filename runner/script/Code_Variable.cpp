// Variable names and ids.
#include "script/Code_Variable.h"

#include <vector>

#include "runtime/Variable_Main.h"
#include "script/Code_Names.h"

namespace {

struct UserNames {
  std::vector<std::string> names;
  CNameIndex index;
};

UserNames& Names() {
  static UserNames names;
  return names;
}

const std::string kUnknownVariable = "<unknown variable>";

}  // namespace

int32_t UserVariableId(std::string_view name) {
  UserNames& user = Names();
  int32_t p = user.index.Find(name);
  if (p < 0) {
    p = static_cast<int32_t>(user.names.size());
    user.names.emplace_back(name);
    user.index.InsertFirst(name, p);
  }
  return kFirstUserVariableId + p;
}

const std::string& UserVariableName(int32_t id) {
  const UserNames& user = Names();
  int64_t p = static_cast<int64_t>(id) - kFirstUserVariableId;
  if (p < 0 || p >= static_cast<int64_t>(user.names.size())) return kUnknownVariable;
  return user.names[static_cast<size_t>(p)];
}

int32_t UserVariableCount() { return static_cast<int32_t>(Names().names.size()); }

int32_t VariableIdOfName(std::string_view name) {
  int32_t number = FindBuiltinVariable(name);
  return number >= 0 ? number : UserVariableId(name);
}

const std::string& VariableNameOfId(int32_t id) {
  return id < kFirstUserVariableId ? BuiltinVariableName(id) : UserVariableName(id);
}

void ResetUserVariables() {
  Names().names.clear();
  Names().index.Clear();
}
