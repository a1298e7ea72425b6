// A first-wins map from names to numbers, shared by the name tables of the
// compiler (functions, constants, variables): a name keeps the number it was
// first inserted with, and lookups take a string_view without copying.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct RNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class CNameIndex {
 public:
  // Keeps the older number when the name is present; true when inserted.
  bool InsertFirst(std::string_view name, int32_t number) {
    return map_.try_emplace(std::string(name), number).second;
  }
  void Set(std::string_view name, int32_t number) { map_[std::string(name)] = number; }
  void Erase(std::string_view name) {
    auto it = map_.find(name);
    if (it != map_.end()) map_.erase(it);
  }
  // The number of the name, or -1.
  int32_t Find(std::string_view name) const {
    auto it = map_.find(name);
    return it == map_.end() ? -1 : it->second;
  }
  void Clear() { map_.clear(); }
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<std::string, int32_t, RNameHash, std::equal_to<>> map_;
};
