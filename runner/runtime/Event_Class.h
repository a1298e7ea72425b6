// CEvent: an owned list of actions (an object's event or a time-line moment).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/Action_Class.h"

class CStream;

class CEvent {
 public:
  static constexpr int32_t kRecordVersion = 400;

  int32_t Count() const { return static_cast<int32_t>(actions_.size()); }
  bool Empty() const { return actions_.empty(); }
  // None when the index is out of range.
  CAction* GetAction(int32_t index) const;
  void AddAction(std::unique_ptr<CAction> action) { actions_.push_back(std::move(action)); }
  void AddCodeAction(std::string_view text);
  void Clear() { actions_.clear(); }
  // The action-list record; false on a wrong version or a failing action.
  bool LoadFromStream(CStream& stream);
  // Prepares every action with the action index of the error context set to
  // its position; false at the first failure.
  bool Compile();

 private:
  std::vector<std::unique_ptr<CAction>> actions_;
};
