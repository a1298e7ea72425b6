// Action lists: reading and preparing them.
#include "runtime/Event_Class.h"

#include "base/Support_Stream.h"
#include "script/Code_Error.h"

CAction* CEvent::GetAction(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return actions_[size_t(index)].get();
}

void CEvent::AddCodeAction(std::string_view text) { actions_.push_back(CAction::CreateCode(text)); }

void CEvent::Clear() {
  // Moving leaves null pointers in actions_, so the clear below drops only empty slots and Count()
  // falls to 0 at once, even mid-run.
  if (running_ > 0) {
    for (auto& action : actions_) retired_.push_back(std::move(action));
  }
  actions_.clear();
}

void CEvent::Release(CEvent* event) {
  if (event == nullptr) return;
  if (event->running_ > 0) {
    event->release_pending_ = true;
    return;
  }
  delete event;
}

// Runs of one event can nest: with two open, the inner end takes running_ from 2 to 1 and frees
// nothing.
CEventRun::~CEventRun() {
  if (--event_->running_ > 0) return;
  // Deleting the event destroys retired_ with it, so nothing may touch event_ afterwards.
  if (event_->release_pending_) {
    delete event_;
    return;
  }
  event_->retired_.clear();
}

bool CEvent::LoadFromStream(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kRecordVersion) return false;
  // A zero or negative count gives an empty list and still succeeds.
  const int32_t n = stream.ReadInteger();
  // Every action record takes far more than four bytes.
  if (n > 0) stream.Require(int64_t(n) * 4);
  for (int32_t i = 0; i < n; ++i) {
    auto action = CAction::Create(CAction::kNormal);
    if (!action->LoadFromStream(stream)) return false;
    actions_.push_back(std::move(action));
  }
  return true;
}

bool CEvent::Compile() {
  for (int32_t i = 0; i < Count(); ++i) {
    // On failure the index stays at the action that failed.
    ActionContext.action_index = i;
    if (!actions_[size_t(i)]->Prepare()) return false;
  }
  return true;
}
