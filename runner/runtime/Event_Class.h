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

  CEvent() = default;
  ~CEvent() = default;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  int32_t Count() const { return static_cast<int32_t>(actions_.size()); }
  bool Empty() const { return actions_.empty(); }
  // None when the index is out of range.
  CAction* GetAction(int32_t index) const;
  void AddAction(std::unique_ptr<CAction> action) { actions_.push_back(std::move(action)); }
  void AddCodeAction(std::string_view text);
  // Empties the list. While the list runs, its actions are kept aside until
  // the last run ends, so the action running now is never freed under it.
  void Clear();
  // The action-list record; false on a wrong version or a failing action.
  bool LoadFromStream(CStream& stream);
  // Prepares every action with the action index of the error context set to
  // its position; false at the first failure.
  bool Compile();

  // Frees the event, or, while it runs, marks it so that the last run frees
  // it when it ends. Owners free events through this.
  static void Release(CEvent* event);

 private:
  friend class CEventRun;
  std::vector<std::unique_ptr<CAction>> actions_;
  // Actions cleared away while the list ran.
  std::vector<std::unique_ptr<CAction>> retired_;
  int32_t running_ = 0;
  bool release_pending_ = false;
};

// Deleter for owners that keep events in a std::unique_ptr.
struct CEventRelease {
  void operator()(CEvent* event) const { CEvent::Release(event); }
};
using CEventPtr = std::unique_ptr<CEvent, CEventRelease>;

// One run of an event's list, for the length of the scope: clearing or
// freeing the event meanwhile leaves the event and its actions in place
// until the last run ends.
class CEventRun {
 public:
  explicit CEventRun(CEvent* event) : event_(event) { ++event_->running_; }
  ~CEventRun();
  CEventRun(const CEventRun&) = delete;
  CEventRun& operator=(const CEventRun&) = delete;

 private:
  CEvent* event_;
};
