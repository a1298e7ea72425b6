// A scope guard: runs its action when the scope is left, by a return or by an
// exception passing through, so that a depth or mark raised on entry is put
// back on every way out.
#pragma once

#include <utility>

template <typename Action>
class ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ~ScopeExit() { action_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Action action_;
};
