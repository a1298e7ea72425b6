// Performing events: the event search with its owner, the action-list
// interpreter (blocks, else, repeat, exit, questions, applies-to, relative),
// the event lists and collision pairs, and the library initialization code.
#include "runtime/Event_Main.h"

#include <array>
#include <memory>
#include <string>

#include "base/Support_Number.h"
#include "base/Support_Scope.h"
#include "runtime/Action_Class.h"
#include "runtime/Code_Exec.h"
#include "runtime/Event_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/TimeLine_Class.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"

namespace {

// A position beyond any list: the list stops there.
constexpr int32_t kStopPosition = 10000000;

// Highest event number filled per type; -1 fills none (collision events are
// served by the collision pairs).
constexpr std::array<int32_t, kEventTypeCount> kEventListMaximum = {0,  0,  12, 2,   -1, 128,
                                                                    61, 50, 0,  128, 128};

struct EventTables {
  std::array<std::array<std::vector<int32_t>, kEventNumberCount>, kEventTypeCount> lists;
  std::vector<RCollisionPair> pairs;
};

EventTables& Tables() {
  static EventTables tables;
  return tables;
}

const std::vector<int32_t> kNoObjects;

// Native stack that nested events and action lists may use, measured from
// the outermost list. Together with the interpreter's own budget (measured
// from its outermost run, which starts inside an event at the earliest) it
// stays well inside the main thread's stack.
constexpr size_t kEventStackBudget = size_t{3} << 20;
constexpr const char* kEventsTooDeepMessage =
    "Events and actions are nested too deeply (stack exhausted).";
uintptr_t list_stack_base = 0;
int32_t list_depth = 0;

inline uintptr_t StackHere() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }
// The stack grows downwards on every target the runner supports.
inline bool StackExhausted() { return list_stack_base - StackHere() > kEventStackBudget; }

// A recursion without end (an event that performs itself through actions):
// fatal, so that every level unwinds at once instead of retrying.
void ReportTooDeep() {
  ReportRuntimeError(kEventsTooDeepMessage, true);
  PendingChangeCode = kChangeAbort;
}

// The action list being run and where it lives. Built-ins may clear the
// event, delete its object or its time line while the list runs, so the
// runners ask Live() after everything they ran and never touch an action
// they held across a run unless it is still in its place. The event and its
// actions stay allocated while the run lasts (CEventRun), so comparing them
// with what the tables hold now never meets a freed address reused.
struct ListRun {
  CInstance* self;
  CInstance* other;
  CEvent* event;
  int32_t owner;   // object index, or time line index
  int32_t type;    // event type, or kTimeLineEvent
  int32_t number;  // the number the event is kept under, or the moment's step

  bool Live() const {
    if (type == kTimeLineEvent) {
      // By step: moments added or removed before it move its index.
      const CTimeLine* line = GetTimeLine(owner);
      return line != nullptr && line->GetMomentEvent(line->FindMoment(number)) == event;
    }
    const CObject* object = GetObjectResource(owner);
    if (object == nullptr) return false;
    const auto& events = object->Events(type);
    const auto it = events.find(number);
    return it != events.end() && it->second.get() == event;
  }
  int32_t Count() const { return event->Count(); }
  CAction* At(int32_t p) const { return event->GetAction(p); }
  // Whether the list must stop: a change is pending or the list is gone.
  bool Stopped() const { return ChangePending() || !Live(); }
  // Stopped, or the action that was at p is no longer there.
  bool Lost(int32_t p, const CAction* action) const { return Stopped() || At(p) != action; }
};

// The executors hold this many argument values; further arguments of a
// record are never evaluated.
constexpr int32_t kActionArgumentLimit = 7;

int32_t RunnableArguments(const CAction* action) {
  int32_t n = action->argument_count;
  if (n < 0) n = 0;
  if (n > kActionArgumentLimit) n = kActionArgumentLimit;
  return n;
}

bool IsTrue(const RValue& value) { return value.IsReal() && value.real >= 0.5; }

// The value of argument i into out; false when the action went away while
// its expression ran.
bool EvaluateArgument(const ListRun& run, int32_t p, const CAction* action, int32_t i,
                      CInstance* self, CInstance* other, RValue& out) {
  const size_t k = static_cast<size_t>(i);
  CCode* code = action->argument_codes[k].get();
  if (action->argument_kinds[k] == CAction::kArgumentConstant || code == nullptr) {
    out = action->argument_values[k];
    return true;
  }
  out = RValue();
  ExecuteCodeReporting(self, other, code, out);
  return !run.Lost(p, action);
}

// The caller's argument slots and relative flag, put back when a code action
// ends however it ends.
class SavedArguments {
 public:
  explicit SavedArguments(int32_t count) : count_(count), relative_(RelativeFlag) {
    for (int32_t i = 0; i < count_; ++i) saved_[size_t(i)] = ArgumentSlots[size_t(i)];
  }
  ~SavedArguments() {
    for (int32_t i = 0; i < count_; ++i) ArgumentSlots[size_t(i)] = std::move(saved_[size_t(i)]);
    RelativeFlag = relative_;
  }
  SavedArguments(const SavedArguments&) = delete;
  SavedArguments& operator=(const SavedArguments&) = delete;

 private:
  int32_t count_;
  bool relative_;
  std::array<RValue, kActionArgumentLimit> saved_;
};

// Execution 2: the arguments go to the argument slots, then the code runs.
// Gives the truth of the code's result.
bool ExecuteCodeAction(const ListRun& run, int32_t p, CAction* action, CInstance* self,
                       CInstance* other) {
  const int32_t n = RunnableArguments(action);
  SavedArguments saved(n);
  RelativeFlag = action->relative_allowed && action->relative;
  for (int32_t i = 0; i < n; ++i) {
    RValue value;
    if (!EvaluateArgument(run, p, action, i, self, other, value)) return false;
    ArgumentSlots[size_t(i)] = std::move(value);
  }
  CCode* code = action->code.get();
  if (code == nullptr) return false;
  RValue result;
  ExecuteCodeReporting(self, other, code, result);
  return IsTrue(result);
}

// Runs the action at p for self and other; gives the truth of its result
// (the not flag left to the caller).
bool ExecuteAction(const ListRun& run, int32_t p, CInstance* self, CInstance* other) {
  CAction* action = run.At(p);
  if (action == nullptr) return false;
  switch (action->execution) {
    case CAction::kFunction: {
      // Only built-ins: the loader never keeps a script id here.
      const RFunction* function =
          action->function_id < kFirstScriptId ? GetFunction(action->function_id) : nullptr;
      if (function == nullptr || function->routine == nullptr) return false;
      RelativeFlag = action->relative_allowed && action->relative;
      const int32_t n = RunnableArguments(action);
      // Built-ins may read past argc (the interpreter passes 16 values too).
      RValue args[kMaxCallArguments];
      for (int32_t i = 0; i < n; ++i)
        if (!EvaluateArgument(run, p, action, i, self, other, args[i])) return false;
      RValue result;
      function->routine(self, other, n, args, result);
      return IsTrue(result);
    }
    case CAction::kRunCode:
      return ExecuteCodeAction(run, p, action, self, other);
    default:
      return false;
  }
}

bool ExecuteQuestion(const ListRun& run, int32_t p, CInstance* self, CInstance* other) {
  const CAction* action = run.At(p);
  if (action == nullptr) return false;
  const bool negate = action->negate;
  return ExecuteAction(run, p, self, other) != negate;
}

int32_t RunAction(const ListRun& run, int32_t p);

// Skips the action at p with what it governs: a block, or a question or
// repeat together with the action or block after it (an else that follows
// is not part of it). Iterative, so a long chain of questions or deeply
// nested blocks cannot exhaust the stack.
int32_t SkipAction(const ListRun& run, int32_t p) {
  const int32_t count = run.Count();
  int32_t depth = 0;  // blocks entered and not yet closed
  while (true) {
    if (p >= count) return kStopPosition;
    const CAction* action = run.At(p);
    if (depth > 0 && action->kind == CAction::kEndBlock) {
      ++p;
      if (--depth == 0) return p;
      continue;
    }
    // A governing question or repeat takes the unit after it along.
    while (action->kind != CAction::kBeginBlock &&
           (action->question || action->kind == CAction::kRepeat)) {
      if (++p >= count) return kStopPosition;
      action = run.At(p);
    }
    ++p;
    if (action->kind == CAction::kBeginBlock)
      ++depth;
    else if (depth == 0)
      return p;
  }
}

int32_t RunBlock(const ListRun& run, int32_t p) {
  int32_t q = p + 1;
  while (q < run.Count() && run.At(q)->kind != CAction::kEndBlock) {
    q = RunAction(run, q);
    if (q >= kStopPosition || ChangePending()) return kStopPosition;
  }
  if (q >= run.Count()) return kStopPosition;
  return q + 1;
}

// Calls visit(instance) for the live instances of object `target` (and its
// descendants) that it had when the action started, while it gives true.
// False when the action at p was lost meanwhile.
template <typename Visit>
bool ForTargetInstances(const ListRun& run, int32_t p, int32_t target, Visit visit) {
  const CAction* action = run.At(p);
  CRoom* room = CurrentRoom;
  if (room == nullptr) return true;
  bool lost = false;
  ForEachLiveInstanceAtStart(ObjectInstances{*room, target}, [&](CInstance* instance) {
    const bool go_on = visit(instance);
    lost = run.Lost(p, action);
    return go_on && !lost;
  });
  return !lost;
}

int32_t RunNormalAction(const ListRun& run, int32_t p) {
  ActionContext.action_index = p;
  const CAction* action = run.At(p);
  if (action->kind == CAction::kExit) return kStopPosition;
  const int32_t target = action->applies_to_allowed ? action->applies_to : owner::kSelf;
  if (target == owner::kSelf) {
    ExecuteAction(run, p, run.self, run.other);
  } else if (target == owner::kOther) {
    ExecuteAction(run, p, run.other, run.self);
  } else if (target >= 0) {
    const bool kept = ForTargetInstances(run, p, target, [&](CInstance* instance) {
      ExecuteAction(run, p, instance, run.other);
      return true;
    });
    if (!kept) return kStopPosition;
  }
  if (run.Stopped()) return kStopPosition;
  return p + 1;
}

int32_t RunQuestion(const ListRun& run, int32_t p) {
  ActionContext.action_index = p;
  const CAction* action = run.At(p);
  const int32_t target = action->applies_to_allowed ? action->applies_to : owner::kSelf;
  bool truth = true;
  if (target == owner::kSelf) {
    truth = ExecuteQuestion(run, p, run.self, run.other);
  } else if (target == owner::kOther) {
    truth = ExecuteQuestion(run, p, run.other, run.self);
  } else if (target >= 0) {
    // The AND over the instances, true when there are none.
    const bool kept = ForTargetInstances(run, p, target, [&](CInstance* instance) {
      truth = ExecuteQuestion(run, p, instance, run.other);
      return truth;
    });
    if (!kept) return kStopPosition;
  }
  if (run.Stopped()) return kStopPosition;
  int32_t r = truth ? RunAction(run, p + 1) : SkipAction(run, p + 1);
  if (r >= kStopPosition || run.Stopped()) return kStopPosition;
  if (r < run.Count() && run.At(r)->kind == CAction::kElse) {
    r = truth ? SkipAction(run, r + 1) : RunAction(run, r + 1);
    if (run.Stopped()) return kStopPosition;
  }
  return r;
}

int32_t RunRepeat(const ListRun& run, int32_t p) {
  ActionContext.action_index = p;
  const CAction* action = run.At(p);
  RValue value;
  if (action->argument_count > 0 &&
      !EvaluateArgument(run, p, action, 0, run.self, run.other, value))
    return kStopPosition;
  if (run.Stopped()) return kStopPosition;
  const int32_t n = number::RoundToInt32(value.IsReal() ? value.real : 0.0);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t r = RunAction(run, p + 1);
    if (r >= kStopPosition || run.Lost(p, action)) return kStopPosition;
  }
  return SkipAction(run, p + 1);
}

int32_t RunAction(const ListRun& run, int32_t p) {
  if (run.Stopped() || p < 0 || p >= run.Count()) return kStopPosition;
  if (StackExhausted()) {
    ReportTooDeep();
    return kStopPosition;
  }
  const CAction* action = run.At(p);
  if (action->kind == CAction::kBeginBlock) return RunBlock(run, p);
  if (action->kind == CAction::kRepeat) return RunRepeat(run, p);
  if (action->question) return RunQuestion(run, p);
  return RunNormalAction(run, p);
}

// Runs the whole list with the action context naming it; object, type and
// number are put back afterwards (the action index keeps its last value).
void RunList(const ListRun& run, int32_t context_object, int32_t context_type,
             int32_t context_number) {
  if (list_depth == 0) list_stack_base = StackHere();
  if (StackExhausted()) {
    ReportTooDeep();
    return;
  }
  const CEventRun running(run.event);
  const RActionContext saved = ActionContext;
  ActionContext.object_index = context_object;
  ActionContext.event_type = context_type;
  ActionContext.event_number = context_number;
  ++list_depth;
  // Also when a failure unwinds through the list: the next outermost event
  // must find the depth and the context as they were.
  const ScopeExit leave([&saved] {
    --list_depth;
    ActionContext.object_index = saved.object_index;
    ActionContext.event_type = saved.event_type;
    ActionContext.event_number = saved.event_number;
  });
  for (int32_t p = 0; p < run.Count();) {
    p = RunAction(run, p);
    if (run.Stopped()) break;
  }
}

// Objects whose own event or an ancestor's has at least one action of type, in index order: the
// lists are built over these alone, so objects without events (the many a game may add and
// delete) cost one look each.
std::vector<int32_t> ObjectsWithType(int32_t type) {
  const int32_t count = ObjectResourceCount();
  std::vector<int32_t> objects;
  for (int32_t i = 0; i < count; ++i) {
    const CObject* object = GetObjectResource(i);
    if (object != nullptr && object->HasEventTypeWithParents(type)) objects.push_back(i);
  }
  return objects;
}

void BuildEventList(int32_t type, int32_t maximum) {
  auto& lists = Tables().lists[size_t(type)];
  for (auto& list : lists) list.clear();
  if (maximum < 0) return;
  const std::vector<int32_t> candidates = ObjectsWithType(type);
  for (int32_t number = 0; number <= maximum && number < kEventNumberCount; ++number) {
    for (int32_t i : candidates)
      if (FindObjectEvent(i, type, number) != nullptr) lists[size_t(number)].push_back(i);
  }
}

void BuildCollisionPairs() {
  auto& pairs = Tables().pairs;
  pairs.clear();
  const int32_t count = ObjectResourceCount();
  for (int32_t i : ObjectsWithType(kCollisionEvent)) {
    for (int32_t j = 0; j < count; ++j)
      if (FindObjectEvent(i, kCollisionEvent, j) != nullptr) pairs.push_back({i, j});
  }
}

}  // namespace

void BuildEventLists() {
  for (int32_t type = 0; type < kEventTypeCount; ++type)
    BuildEventList(type, kEventListMaximum[size_t(type)]);
  BuildCollisionPairs();
}

const std::vector<int32_t>& EventList(int32_t type, int32_t number) {
  if (type < 0 || type >= kEventTypeCount || number < 0 || number >= kEventNumberCount)
    return kNoObjects;
  return Tables().lists[size_t(type)][size_t(number)];
}

const std::vector<RCollisionPair>& CollisionPairs() { return Tables().pairs; }

CEvent* FindEventWithOwner(int32_t object_index, int32_t type, int32_t number, int32_t& owner) {
  return FindObjectEvent(object_index, type, number, &owner);
}

namespace {

// The number under which owner keeps event: the number asked for, except
// for a collision event found through an ancestor of the other object.
int32_t KeyOf(int32_t owner, int32_t type, int32_t number, const CEvent* event) {
  const CObject* object = GetObjectResource(owner);
  if (object == nullptr || object->GetEvent(type, number) == event) return number;
  for (const auto& [key, kept] : object->Events(type))
    if (kept.get() == event) return key;
  return number;
}

}  // namespace

void ExecuteEvent(CInstance* self, CInstance* other, int32_t object_index, int32_t type,
                  int32_t number) {
  if (ChangePending()) return;
  int32_t owner = -1;
  CEvent* event = FindEventWithOwner(object_index, type, number, owner);
  if (event == nullptr) return;
  const int32_t key = KeyOf(owner, type, number, event);
  RunList(ListRun{self, other, event, owner, type, key}, owner, type, number);
}

void ExecuteInstanceEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number) {
  if (ChangePending() || instance == nullptr) return;
  ExecuteEvent(instance, other, instance->object_index, type, number);
}

void ExecuteEventForAll(int32_t type, int32_t number) {
  if (ChangePending()) return;
  CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  ForEachLiveInstanceAtStart(RoomInstances{*room}, [&](CInstance* instance) {
    ExecuteEvent(instance, instance, instance->object_index, type, number);
    return !ChangePending();
  });
}

void ExecuteMoment(CInstance* self, CInstance* other, int32_t time_line, int32_t moment) {
  if (ChangePending()) return;
  CTimeLine* line = GetTimeLine(time_line);
  if (line == nullptr) return;
  CEvent* event = line->GetMomentEvent(moment);
  if (event == nullptr) return;
  const int32_t step = line->MomentStep(moment);
  RunList(ListRun{self, other, event, time_line, kTimeLineEvent, step}, time_line, kTimeLineEvent,
          step);
}

void ExecuteInheritedEvent(CInstance* self, CInstance* other) {
  const int32_t parent = InheritedEventParent(ActionContext.object_index, ActionContext.event_type);
  if (parent < 0) return;
  ExecuteEvent(self, other, parent, ActionContext.event_type, ActionContext.event_number);
}

void RunLibraryInitCode() {
  for (const std::string& text : LibraryInitCode) {
    // After a fatal error the game ends: nothing more is started.
    if (ChangePending() || ErrorAborted()) return;
    if (text.empty()) continue;
    std::unique_ptr<CCode, CCodeRelease> code(CCode::Create(text, false));
    if (!code->Compile()) {
      ReportError("COMPILATION ERROR in library initialization code\r" + CodeErrorText(), true);
      ClearCodeError();
      continue;
    }
    CInstance instance(0, 0, 0, 0);
    RValue result;
    ExecuteCodeReporting(&instance, &instance, code.get(), result);
  }
}
