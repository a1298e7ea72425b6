// The built-in variable table.
#include "runtime/Variable_Main.h"

#include <vector>

#include "platform/Platform_Message.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Variable_Class.h"
#include "script/Code_Names.h"

namespace variable_main {
namespace {

// A row's position in rows is the number that index gives for its name, so rows are appended or
// all cleared together, and no single row is removed.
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
}  // namespace variable_main

int32_t RegisterVariable(std::string_view name, VariableGetter getter, VariableSetter setter,
                         bool writable) {
  variable_main::VariableTable& table = variable_main::Table();
  if (table.rows.size() >= static_cast<size_t>(kMaxBuiltinVariables)) {
    platform::ShowMessage("INTERNAL ERROR: Adding too many variables",
                          platform::MessageKind::Error);
    return -1;
  }
  // Cut before both storing and indexing, so the two agree: a 70-character name is known by its
  // first 64 characters.
  if (name.size() > kMaxVariableNameLength) name = name.substr(0, kMaxVariableNameLength);
  // Taken before the push, when the size equals the position the new row will get.
  int32_t number = static_cast<int32_t>(table.rows.size());
  table.rows.push_back(RBuiltinVariable{std::string(name), getter, setter, writable});
  table.index.InsertFirst(name, number);
  return number;
}

int32_t FindBuiltinVariable(std::string_view name) {
  return variable_main::Table().index.Find(name);
}

int32_t FindBuiltinVariableById(int32_t name) {
  return variable_main::Table().index.FindById(name);
}

// The pointer is into the row vector, so a later registration may invalidate it.
const RBuiltinVariable* GetBuiltinVariable(int32_t number) {
  const variable_main::VariableTable& table = variable_main::Table();
  if (number < 0 || number >= static_cast<int32_t>(table.rows.size())) return nullptr;
  return &table.rows[static_cast<size_t>(number)];
}

const std::string& BuiltinVariableName(int32_t number) {
  const RBuiltinVariable* row = GetBuiltinVariable(number);
  return row ? row->name : variable_main::kUnknownBuiltin;
}

int32_t BuiltinVariableCount() { return static_cast<int32_t>(variable_main::Table().rows.size()); }

int32_t ArgumentRowsStart = -1;

void MarkArgumentRows(int32_t first) {
  // The whole block must already be registered: with sixteen slots, first = 10 needs at least 26
  // rows. Otherwise the mark is removed.
  const bool fits = first >= 0 && first + kArgumentSlotCount <= BuiltinVariableCount();
  ArgumentRowsStart = fits ? first : -1;
}

void ClearBuiltinVariables() {
  ArgumentRowsStart = -1;
  variable_main::Table().rows.clear();
  variable_main::Table().index.Clear();
}

bool SetVariableAccess(int32_t number, VariableGetter getter, VariableSetter setter) {
  variable_main::VariableTable& table = variable_main::Table();
  if (number < 0 || number >= static_cast<int32_t>(table.rows.size())) return false;
  // Any new access inside the marked block ends the mark, even if the same functions are installed
  // again, so MarkArgumentRows has to come after such calls. The row's writable flag is not
  // changed here.
  if (ArgumentRowsStart >= 0 && number >= ArgumentRowsStart &&
      number < ArgumentRowsStart + kArgumentSlotCount)
    ArgumentRowsStart = -1;
  table.rows[static_cast<size_t>(number)].getter = getter;
  table.rows[static_cast<size_t>(number)].setter = setter;
  return true;
}

// ---- Access by instance, by owner and in the global scope ----

namespace variable_main {
namespace {

// Ids up to this one are served by the built-in rows.
constexpr int32_t kLastBuiltinId = 9999;

// Holds positions in the room's instance list, not ids or pointers, so an entry that no longer
// fits is noticed by comparing ids.
struct InstanceCache {
  int32_t first = -1;
  int32_t second = -1;
  int64_t searches = 0;
};

InstanceCache& Cache() {
  static InstanceCache cache;
  return cache;
}

}  // namespace
}  // namespace variable_main

CVariableList& GlobalVariables() {
  static CVariableList globals;
  return globals;
}

// A null instance is passed on to a built-in getter, which decides what to do with it, but gives
// false for an id above 9999. Negative ids take the built-in path and fail in GetBuiltinVariable.
bool GetInstanceVariable(CInstance* instance, int32_t id, int32_t array_index, RValue& value) {
  if (id <= variable_main::kLastBuiltinId) {
    const RBuiltinVariable* row = GetBuiltinVariable(id);
    return row != nullptr && row->getter != nullptr && row->getter(instance, array_index, value);
  }
  return instance != nullptr && instance->variables.GetValue(id, array_index, value);
}

bool SetInstanceVariable(CInstance* instance, int32_t id, int32_t array_index,
                         const RValue& value) {
  if (id <= variable_main::kLastBuiltinId) {
    const RBuiltinVariable* row = GetBuiltinVariable(id);
    // Both conditions count: a row marked writable but without a setter still refuses the write.
    if (row == nullptr || !row->writable || row->setter == nullptr) return false;
    return row->setter(instance, array_index, value);
  }
  if (instance == nullptr) return false;
  instance->variables.SetValue(id, array_index, value);
  return true;
}

CInstance* FindInstanceById(int32_t instance_id) {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return nullptr;
  variable_main::InstanceCache& cache = variable_main::Cache();
  CInstance* hit = room->GetInstance(cache.first);
  if (hit != nullptr && hit->id == instance_id) return hit;
  hit = room->GetInstance(cache.second);
  if (hit != nullptr && hit->id == instance_id) return hit;
  // The last found position moves back before the search. With first 4 and second 9, finding the
  // instance at 2 leaves first 2 and second 4. After a miss both hold the old first.
  cache.second = cache.first;
  ++cache.searches;
  // Newest first, deleted ones included, and the index is what the cache
  // keeps: no room walk fits this search.
  for (int32_t i = room->InstanceCount(); i-- > 0;) {
    CInstance* instance = room->GetInstance(i);
    if (instance->id == instance_id) {
      cache.first = i;
      return instance;
    }
  }
  return nullptr;
}

int64_t InstanceSearchCount() { return variable_main::Cache().searches; }
void ResetInstanceCache() { variable_main::Cache() = variable_main::InstanceCache(); }

bool GetVariableOf(int32_t owner, int32_t id, int32_t array_index, RValue& value) {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return false;
  CInstance* target = nullptr;
  if (owner == owner::kAll) {
    target = FirstLiveInstance(RoomInstances{*room});
  } else if (owner < 0) {
    return false;
  } else if (owner >= owner::kFirstInstanceId) {
    target = FindInstanceById(owner);
    // FindInstanceById also finds deleted instances, so they are filtered out here.
    if (target != nullptr && target->deleted) target = nullptr;
  } else {
    target = FirstLiveInstance(ObjectInstances{*room, owner});
  }
  return target != nullptr && GetInstanceVariable(target, id, array_index, value);
}

bool SetVariableOf(int32_t owner, int32_t id, int32_t array_index, const RValue& value) {
  CRoom* room = CurrentRoom;
  // Tested before the room, so a bad owner gives false even when no room is current, while other
  // writes then give true and store nothing.
  if (owner < 0 && owner != owner::kAll) return false;
  if (room == nullptr) return true;
  if (owner >= owner::kFirstInstanceId) {
    CInstance* target = FindInstanceById(owner);
    if (target == nullptr || target->deleted) return true;
    return SetInstanceVariable(target, id, array_index, value);
  }
  // Setters may create or destroy instances; those created are set too.
  bool result = true;
  auto set = [&](CInstance* instance) {
    // Each call overwrites the result, so the last instance written decides it; with no live
    // instance it stays true.
    result = SetInstanceVariable(instance, id, array_index, value);
  };
  if (owner == owner::kAll) {
    ForEachLiveInstance(RoomInstances{*room}, set);
  } else {
    ForEachLiveInstance(ObjectInstances{*room, owner}, set);
  }
  return result;
}
