// Interned names and the name tables of the compiler.
#include "script/Code_Names.h"

#include <deque>
#include <unordered_map>

namespace code_names {
namespace {

struct Interned {
  std::deque<std::string> names;  // never moves an element, so views stay valid
  // Each key views the text held in names, so an entry must be keyed by the kept string, not by a
  // caller's text that may go away first.
  std::unordered_map<std::string_view, int32_t> numbers;
};

Interned& Names() {
  static Interned interned;
  return interned;
}

}  // namespace
}  // namespace code_names

int32_t InternName(std::string_view name) {
  code_names::Interned& interned = code_names::Names();
  auto it = interned.numbers.find(name);
  if (it != interned.numbers.end()) return it->second;
  // The number is the name's index before it is appended, so the first name gets 0 and
  // InternedName can index the deque directly.
  const auto number = static_cast<int32_t>(interned.names.size());
  const std::string& kept = interned.names.emplace_back(name);
  interned.numbers.emplace(kept, number);
  return number;
}

int32_t FindInternedName(std::string_view name) {
  const code_names::Interned& interned = code_names::Names();
  auto it = interned.numbers.find(name);
  return it == interned.numbers.end() ? -1 : it->second;
}

const std::string& InternedName(int32_t name) {
  return code_names::Names().names[static_cast<size_t>(name)];
}

bool CNameIndex::InsertFirstById(int32_t name, int32_t number) {
  const auto at = static_cast<size_t>(name);
  // The gap is filled with -1: entering name 7 in an empty table makes eight entries, and 0 to 6
  // still read as absent.
  if (at >= numbers_.size()) numbers_.resize(at + 1, -1);
  int32_t& entry = numbers_[at];
  if (entry >= 0) return false;
  entry = number;
  entered_.push_back(name);
  ++count_;
  return true;
}

void CNameIndex::Clear() {
  // Resets just the entered slots, so the cost follows the names held, not the table's length.
  for (int32_t name : entered_) numbers_[static_cast<size_t>(name)] = -1;
  entered_.clear();
  count_ = 0;
}
