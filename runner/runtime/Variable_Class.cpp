// Variable lists and their saved record.
#include "runtime/Variable_Class.h"

#include <string>

#include "base/Option_Main.h"
#include "base/Support_Stream.h"

// Stores variables in one flat vector and reads, writes and saves them by id and array index. Slot
// and SetValue go through VariableForHint, which creates a missing variable, and then GrowCell,
// which makes room for the cell; Find and GetValue create nothing. Searches run from the end, so
// if a loaded record repeats an id, the later entry is found. Pointers and references handed out
// point into the vectors and may dangle once a variable is added or a row grows.
RVariable* CVariableList::FindVariable(int32_t id) {
  for (size_t i = items_.size(); i-- > 0;) {
    if (items_[i].id == id) return &items_[i];
  }
  return nullptr;
}

const RVariable* CVariableList::FindVariable(int32_t id) const {
  for (size_t i = items_.size(); i-- > 0;) {
    if (items_[i].id == id) return &items_[i];
  }
  return nullptr;
}

void CVariableList::Assign(const CVariableList& source) {
  if (this == &source) return;
  items_ = source.items_;
}

// The hint changes only on success, so a miss leaves the caller's old position in place.
const RVariable* CVariableList::FindAndHint(int32_t id, int32_t& hint) const {
  const RVariable* variable = FindVariable(id);
  if (variable != nullptr) hint = static_cast<int32_t>(variable - items_.data());
  return variable;
}

RVariable& CVariableList::VariableForHint(int32_t id, int32_t& hint) {
  RVariable* variable = FindVariable(id);
  if (variable == nullptr) {
    items_.push_back(RVariable{id, RValue(), {}});
    variable = &items_.back();
  }
  hint = static_cast<int32_t>(variable - items_.data());
  return *variable;
}

RValue& RVariable::GrowCell(size_t row, size_t cell) {
  if ((row | cell) == 0) return value;
  // Rows grow independently. For row 2, cell 5 in a fresh variable, rows becomes 3 long and row 2
  // gets 6 cells, while rows 0 and 1 stay empty.
  if (rows.size() < row + 1) rows.resize(row + 1);
  std::vector<RValue>& cells = rows[row];
  if (cells.size() < cell + 1) cells.resize(cell + 1);
  return cells[cell];
}

RValue* CVariableList::Slot(int32_t id, int32_t index) {
  // Tested before the lookup, so a negative index does not create the variable either.
  if (index < 0) return nullptr;
  int32_t hint = -1;
  // Index 31999 is row 0, cell 31999; index 32000 is row 1, cell 0.
  return &VariableForHint(id, hint).GrowCell(static_cast<size_t>(index / kArrayRowLength),
                                             static_cast<size_t>(index % kArrayRowLength));
}

void CVariableList::SetValue(int32_t id, int32_t index, const RValue& value) {
  if (RValue* slot = Slot(id, index)) *slot = value;
}

const RValue* CVariableList::Find(int32_t id, int32_t index) const {
  const RVariable* variable = FindVariable(id);
  if (variable == nullptr || index < 0) return nullptr;
  return variable->Cell(static_cast<size_t>(index / kArrayRowLength),
                        static_cast<size_t>(index % kArrayRowLength));
}

bool CVariableList::GetValue(int32_t id, int32_t index, RValue& value) const {
  if (const RValue* found = Find(id, index)) {
    value = *found;
    return true;
  }
  // The zero is only handed out, not stored, so Find still gives null afterwards.
  if (GameSettings.TreatUninitializedAsZero) {
    value.SetReal(0.0);
    return true;
  }
  return false;
}

// All three fields are written whatever the kind, so ReadValue can read them back without
// branching.
void WriteValue(CStream& stream, const RValue& value) {
  stream.WriteInteger(value.kind);
  stream.WriteReal(value.real);
  stream.WriteString(value.string.view());
}

RValue ReadValue(CStream& stream) {
  RValue value;
  value.kind = stream.ReadInteger();
  value.real = stream.ReadReal();
  std::string text;
  stream.ReadString(text);
  value.string = RString(text);
  return value;
}

void CVariableList::SaveToStream(CStream& stream) const {
  stream.WriteInteger(kVariableListVersion);
  stream.WriteInteger(count());
  for (const RVariable& variable : items_) {
    stream.WriteInteger(variable.id);
    WriteValue(stream, variable.value);
    stream.WriteInteger(static_cast<int32_t>(variable.rows.size()));
    for (const std::vector<RValue>& row : variable.rows) {
      stream.WriteInteger(static_cast<int32_t>(row.size()));
      for (const RValue& cell : row) WriteValue(stream, cell);
    }
  }
}

namespace {

// Smallest size of a saved value: kind, real and an empty string's length.
constexpr int64_t kMinValueBytes = 4 + 8 + 4;

// A count read from the stream sizes nothing until the rest of the stream
// could hold that many items.
int32_t ReadCount(CStream& stream, int64_t item_bytes) {
  const int32_t n = stream.ReadInteger();
  if (n < 0) throw StreamReadError("negative count in a variable list");
  // The product is 64-bit, so a large count cannot wrap to a small number and pass the check.
  stream.Require(static_cast<int64_t>(n) * item_bytes);
  return n;
}

}  // namespace

bool CVariableList::LoadFromStream(CStream& stream) {
  items_.clear();
  if (stream.ReadInteger() != kVariableListVersion) return false;
  // Filled aside and moved in at the end: an exception from a short stream or a negative count
  // leaves items_ empty, not half loaded.
  std::vector<RVariable> loaded;
  // The smallest variable takes 24 bytes: 4 for the id, 16 for the scalar and 4 for the row count.
  // A count of 1000 therefore needs 24000 bytes left.
  const int32_t n = ReadCount(stream, 4 + kMinValueBytes + 4);
  loaded.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    RVariable variable;
    variable.id = stream.ReadInteger();
    variable.value = ReadValue(stream);
    const int32_t rows = ReadCount(stream, 4);
    variable.rows.resize(static_cast<size_t>(rows));
    for (std::vector<RValue>& row : variable.rows) {
      const int32_t cells = ReadCount(stream, kMinValueBytes);
      row.reserve(static_cast<size_t>(cells));
      for (int32_t c = 0; c < cells; ++c) row.push_back(ReadValue(stream));
    }
    loaded.push_back(std::move(variable));
  }
  items_ = std::move(loaded);
  return true;
}
