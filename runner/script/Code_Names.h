// Interned names and the name tables of the compiler. Every distinct name a
// table holds or the compiler looks up gets a number once (numbers are never
// taken back), and the tables of functions, constants, variables and
// resources are indexed by that number: a name in the text is hashed once,
// however many tables it is then looked up in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The number of the name, adding it when new.
int32_t InternName(std::string_view name);
// The number of the name, or -1 when it was never interned.
int32_t FindInternedName(std::string_view name);
// The name of a number from InternName.
const std::string& InternedName(int32_t name);

// A first-wins map from names to numbers: a name keeps the number it was
// first inserted with.
class CNameIndex {
 public:
  // Keeps the older number when the name is present; true when inserted.
  bool InsertFirst(std::string_view name, int32_t number) {
    return InsertFirstById(InternName(name), number);
  }
  bool InsertFirstById(int32_t name, int32_t number);
  // The number of the name, or -1.
  int32_t Find(std::string_view name) const { return FindById(FindInternedName(name)); }
  int32_t FindById(int32_t name) const {
    return name >= 0 && static_cast<size_t>(name) < numbers_.size()
               ? numbers_[static_cast<size_t>(name)]
               : -1;
  }
  void Clear();
  size_t size() const { return count_; }

 private:
  std::vector<int32_t> numbers_;  // by name number; -1 for none
  std::vector<int32_t> entered_;  // name numbers given an entry, for Clear
  size_t count_ = 0;
};
