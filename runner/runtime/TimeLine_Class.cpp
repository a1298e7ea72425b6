// Time lines: moments, their records and the time-line table.
#include "runtime/TimeLine_Class.h"

#include <algorithm>

#include "base/Support_Stream.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"

// Holds time lines in a shared table and loads, prepares, edits and finds them by index or name.
// Within a time line, a moment's step and its event sit at the same position in two vectors, so
// every change must touch both. LoadTimeLines sizes the table and hands the present entries to
// ReadTimeLine, which also publishes their resource names. CompileTimeLines then walks the table
// and sets the shared ActionContext before each part is prepared.
void CTimeLine::Clear() {
  steps_.clear();
  events_.clear();
}

bool CTimeLine::LoadFromStream(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kRecordVersion) return false;
  // A negative count skips the check and the loop and loads as an empty time line. The product is
  // 64-bit because 200000000 moments would need 2400000000 bytes, more than an int32_t holds.
  const int32_t n = stream.ReadInteger();
  // Each moment takes a step and an action list of at least eight bytes.
  if (n > 0) stream.Require(int64_t(n) * 12);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t step = stream.ReadInteger();
    CEventPtr event(new CEvent());
    // The event is read before either vector grows, so a failure here leaves both at equal length,
    // still holding the earlier moments.
    if (!event->LoadFromStream(stream)) return false;
    steps_.push_back(step);
    events_.push_back(std::move(event));
  }
  return true;
}

bool CTimeLine::Compile() {
  ActionContext.event_type = kTimeLineEvent;
  for (int32_t i = 0; i < Count(); ++i) {
    // The number is the step, not the position: with moments at 0 and 30, the second is prepared
    // as number 30.
    ActionContext.event_number = steps_[size_t(i)];
    if (!events_[size_t(i)]->Compile()) return false;
  }
  return true;
}

CEvent* CTimeLine::GetMomentEvent(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return events_[size_t(index)].get();
}

// Step 0 is also a valid answer, so a caller that must tell the two apart checks the index against
// Count first.
int32_t CTimeLine::MomentStep(int32_t index) const {
  if (index < 0 || index >= Count()) return 0;
  return steps_[size_t(index)];
}

int32_t CTimeLine::FindMoment(int32_t step) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (steps_[size_t(i)] == step) return i;
  return -1;
}

// With steps 0, 10 and 20, position 10.5 gives index 2 and position 20.5 gives 3, the count.
int32_t CTimeLine::FirstMomentFrom(double position) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (double(steps_[size_t(i)]) >= position) return i;
  return Count();
}

// A binary search, so steps_ must be ascending. For steps 5, 10 and 20, step 10 gives 1, 11 gives
// 2 and 25 gives 3.
int32_t CTimeLine::LowerBound(int32_t step) const {
  return static_cast<int32_t>(std::lower_bound(steps_.begin(), steps_.end(), step) -
                              steps_.begin());
}

void CTimeLine::AddMoment(int32_t step) {
  const int32_t b = LowerBound(step);
  // A moment already at this step keeps its actions; no second one is added.
  if (b < Count() && steps_[size_t(b)] == step) return;
  steps_.insert(steps_.begin() + b, step);
  events_.insert(events_.begin() + b, CEventPtr(new CEvent()));
}

void CTimeLine::DeleteMoment(int32_t step) {
  const int32_t i = LowerBound(step);
  if (i >= Count() || steps_[size_t(i)] != step) return;
  steps_.erase(steps_.begin() + i);
  events_.erase(events_.begin() + i);
}

// --- The time-line table ------------------------------------------------------

namespace {

// A null slot is an index without a time line; names has the same length as slots.
struct TimeLineTable {
  std::vector<std::unique_ptr<CTimeLine>> slots;
  std::vector<std::string> names;
};

TimeLineTable& TimeLineTableRef() {
  static TimeLineTable table;
  return table;
}

const std::string kUndefinedTimeLine = "<undefined>";

}  // namespace

void ClearTimeLines() {
  TimeLineTableRef().slots.clear();
  TimeLineTableRef().names.clear();
  ClearResourceNames(ResourceKind::kTimeLine);
}

void ResizeTimeLines(int32_t count) {
  ClearTimeLines();
  if (count < 0) count = 0;
  TimeLineTableRef().slots.resize(size_t(count));
  TimeLineTableRef().names.resize(size_t(count));
}

bool ReadTimeLine(CStream& stream, int32_t index, const std::string& name) {
  if (index < 0 || index >= TimeLineCount()) return false;
  // The record is read into a separate object, so a failed load leaves the slot and its name as
  // they were.
  auto line = std::make_unique<CTimeLine>();
  if (!line->LoadFromStream(stream)) return false;
  TimeLineTableRef().slots[size_t(index)] = std::move(line);
  TimeLineTableRef().names[size_t(index)] = name;
  SetResourceName(ResourceKind::kTimeLine, index, name);
  return true;
}

bool LoadTimeLines(CStream& stream) {
  ClearTimeLines();
  if (stream.ReadInteger() != 500) return false;
  const int32_t count = stream.ReadInteger();
  if (count > 0) stream.Require(int64_t(count) * 4);
  ResizeTimeLines(count);
  for (int32_t i = 0; i < count; ++i) {
    // An absent entry still uses up its index: flags true, false, true fill slots 0 and 2.
    if (!stream.ReadBoolean()) continue;
    const std::string name = stream.ReadString();
    if (!ReadTimeLine(stream, i, name)) return false;
  }
  return true;
}

bool CompileTimeLines() {
  for (int32_t i = 0; i < TimeLineCount(); ++i) {
    CTimeLine* line = GetTimeLine(i);
    if (!line) continue;
    // Set before Compile, which fills in only the event type and number.
    ActionContext.object_index = i;
    if (!line->Compile()) return false;
  }
  return true;
}

int32_t TimeLineCount() { return static_cast<int32_t>(TimeLineTableRef().slots.size()); }

bool TimeLineExists(int32_t index) {
  return index >= 0 && index < TimeLineCount() && TimeLineTableRef().slots[size_t(index)] != nullptr;
}

CTimeLine* GetTimeLine(int32_t index) {
  return TimeLineExists(index) ? TimeLineTableRef().slots[size_t(index)].get() : nullptr;
}

const std::string& TimeLineName(int32_t index) {
  return TimeLineExists(index) ? TimeLineTableRef().names[size_t(index)] : kUndefinedTimeLine;
}

int32_t FindTimeLine(std::string_view name) {
  for (int32_t i = 0; i < TimeLineCount(); ++i)
    if (TimeLineExists(i) && TimeLineTableRef().names[size_t(i)] == name) return i;
  return -1;
}

// Appends even when deleted slots exist; with three slots the new name is "__newtimeline3".
int32_t NewTimeLine() {
  const int32_t index = TimeLineCount();
  TimeLineTableRef().slots.push_back(std::make_unique<CTimeLine>());
  TimeLineTableRef().names.push_back("__newtimeline" + std::to_string(index));
  SetResourceName(ResourceKind::kTimeLine, index, TimeLineTableRef().names.back());
  return index;
}

bool DeleteTimeLine(int32_t index) {
  if (!TimeLineExists(index)) return false;
  // The slot is emptied but not removed, so the indices of later time lines stay valid.
  TimeLineTableRef().slots[size_t(index)].reset();
  TimeLineTableRef().names[size_t(index)].clear();
  EraseResourceName(ResourceKind::kTimeLine, index);
  return true;
}
