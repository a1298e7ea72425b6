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

  // The value at index row * 32000 + cell (the scalar at 0, 0), or null
  // when the row or the cell is missing.
  const RValue* Cell(size_t row, size_t cell) const {
    if ((row | cell) == 0) return &value;
    if (row >= rows.size() || cell >= rows[row].size()) return nullptr;
    return &rows[row][cell];
  }
  RValue* Cell(size_t row, size_t cell) {
    return const_cast<RValue*>(static_cast<const RVariable*>(this)->Cell(row, cell));
  }
  // The value at row, cell, the rows and cells grown as needed (new ones
  // real 0).
  RValue& GrowCell(size_t row, size_t cell);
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

  // The variable, looked for first at position `hint`, which is then set
  // to where it was found: a caller that keeps its hint finds a variable
  // again without a search. Null when there is none.
  const RVariable* FindNear(int32_t id, int32_t& hint) const {
    const auto at = static_cast<size_t>(static_cast<uint32_t>(hint));
    if (at < items_.size() && items_[at].id == id) return &items_[at];
    return FindAndHint(id, hint);
  }
  RVariable* FindNear(int32_t id, int32_t& hint) {
    return const_cast<RVariable*>(static_cast<const CVariableList*>(this)->FindNear(id, hint));
  }
  // The value at index row * 32000 + cell, created as SetValue would, the
  // variable found as FindNear finds it.
  RValue& SlotNear(int32_t id, size_t row, size_t cell, int32_t& hint) {
    const auto at = static_cast<size_t>(static_cast<uint32_t>(hint));
    RVariable& variable =
        at < items_.size() && items_[at].id == id ? items_[at] : VariableForHint(id, hint);
    RValue* value = variable.Cell(row, cell);
    return value != nullptr ? *value : variable.GrowCell(row, cell);
  }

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
  const RVariable* FindAndHint(int32_t id, int32_t& hint) const;
  // The variable, created when missing, its position left in hint.
  RVariable& VariableForHint(int32_t id, int32_t& hint);

  std::vector<RVariable> items_;
};

// One value as kind (int32), real (double), string, in this order.
void WriteValue(CStream& stream, const RValue& value);
RValue ReadValue(CStream& stream);
