// Variable names and ids.
#include "script/Code_Variable.h"

#include <vector>

#include "script/Code_Names.h"

namespace {

// Keeps a run-wide list of user variable names in which a name's position plus 100000 is its id.
// Every name-to-id path ends in the interned number: the text versions intern first, then the
// built-in finder is asked, and only a name it doesn't claim reaches the user list, which appends
// it when new. The way back splits on the same 100000 boundary.
struct UserNames {
  std::vector<std::string> names;
  CNameIndex index;
};

UserNames& Names() {
  static UserNames names;
  return names;
}

const std::string kUnknownVariable = "<unknown variable>";

struct BuiltinLookup {
  BuiltinVariableFinder find = nullptr;
  BuiltinVariableNamer name = nullptr;
};

BuiltinLookup& Builtins() {
  static BuiltinLookup lookup;
  return lookup;
}

}  // namespace

int32_t UserVariableId(std::string_view name) { return UserVariableIdById(InternName(name)); }

int32_t UserVariableIdById(int32_t name) {
  UserNames& user = Names();
  int32_t p = user.index.FindById(name);
  if (p < 0) {
    // The position is taken before the append, so the first name gets 100000 and the second
    // 100001.
    p = static_cast<int32_t>(user.names.size());
    user.names.push_back(InternedName(name));
    user.index.InsertFirstById(name, p);
  }
  return kFirstUserVariableId + p;
}

const std::string& UserVariableName(int32_t id) {
  const UserNames& user = Names();
  // Widened to 64 bits so that a very negative id can't overflow in the subtraction.
  int64_t p = static_cast<int64_t>(id) - kFirstUserVariableId;
  if (p < 0 || p >= static_cast<int64_t>(user.names.size())) return kUnknownVariable;
  return user.names[static_cast<size_t>(p)];
}

int32_t UserVariableCount() { return static_cast<int32_t>(Names().names.size()); }

int32_t VariableIdOfName(std::string_view name) { return VariableIdOfNameId(InternName(name)); }

int32_t VariableIdOfNameId(int32_t name) {
  const BuiltinLookup& builtins = Builtins();
  // 0 is a valid built-in number, so a negative result means "not built-in".
  int32_t number = builtins.find ? builtins.find(name) : -1;
  return number >= 0 ? number : UserVariableIdById(name);
}

const std::string& VariableNameOfId(int32_t id) {
  if (id >= kFirstUserVariableId) return UserVariableName(id);
  static const std::string kUnknownBuiltin = "<unknown built-in variable>";
  const BuiltinLookup& builtins = Builtins();
  return builtins.name ? builtins.name(id) : kUnknownBuiltin;
}

void SetBuiltinVariableLookup(BuiltinVariableFinder find, BuiltinVariableNamer name) {
  Builtins() = BuiltinLookup{find, name};
}

void ResetUserVariables() {
  Names().names.clear();
  Names().index.Clear();
}
