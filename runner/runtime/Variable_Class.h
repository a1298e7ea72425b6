// The variables of one owner: an instance's own variables or the game's
// global ones. A flat list searched from its end, each variable a scalar plus
// rows of array cells that only grow.
#pragma once

#include <cstdint>
#include <vector>

#include "script/Code_Main.h"

class CStream;

// Cells per array row: index i is row i / 32000, cell i % 32000; index 0 is
// the scalar value.
inline constexpr int32_t kArrayRowLength = 32000;
// Version of the saved list record.
inline constexpr int32_t kVariableListVersion = 440;

struct RVariable {
  int32_t id = 0;
  RValue value;
  std::vector<std::vector<RValue>> rows;
};

class CVariableList {
 public:
  CVariableList() = default;
  CVariableList(const CVariableList& other) { Assign(other); }
  CVariableList& operator=(const CVariableList& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  // Forgets every variable.
  void Clear() { items_.clear(); }
  // Clear, then a deep copy of the source in its order.
  void Assign(const CVariableList& source);
  // Stores a copy, creating the variable (scalar real 0, no rows) and growing
  // its rows and cells as needed. A negative index stores nothing.
  void SetValue(int32_t id, int32_t index, const RValue& value);
  // Copies the stored value out and gives true; a missing variable, row or
  // cell gives real 0 and true under TreatUninitializedAsZero, else false.
  bool GetValue(int32_t id, int32_t index, RValue& value) const;
  // The stored value, or null when it is missing (no setting applied).
  const RValue* Find(int32_t id, int32_t index) const;
  // The stored value, created as SetValue would; null for a negative index.
  RValue* Slot(int32_t id, int32_t index);

  // The record of version 440; loading another version leaves the list empty
  // and gives false (nothing after the version is read). A truncated record
  // fails with StreamReadError and leaves the list empty.
  void SaveToStream(CStream& stream) const;
  bool LoadFromStream(CStream& stream);

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  const std::vector<RVariable>& items() const { return items_; }

 private:
  RVariable* FindVariable(int32_t id);
  const RVariable* FindVariable(int32_t id) const;

  std::vector<RVariable> items_;
};

// One value as kind (int32), real (double), string, in this order.
void WriteValue(CStream& stream, const RValue& value);
RValue ReadValue(CStream& stream);
