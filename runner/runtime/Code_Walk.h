// The interpreter's tree walk (Code_Exec) as the program runner
// (Code_Program) shares it: the run context, variable access by owner, and
// the walk of one node, which a program falls back on where a step is rare
// or an error has to be composed exactly as the walk composes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "script/Code_Error.h"
#include "runtime/Code_Exec.h"
#include "script/Code_Main.h"
#include "script/Code_Operator.h"
#include "runtime/Variable_Main.h"

class CVariableList;

// A declared local's slot (a register of a program) before its first write.
inline constexpr int32_t kUnsetLocal = -1;

struct RunContext {
  CInstance* self;
  CInstance* other;
  // One per declared local of the code (kind kUnsetLocal until written).
  RValue* slots;
  // Locals the code never declares, and the array cells of every local;
  // created by the first such write.
  std::unique_ptr<CVariableList> locals;
  const CCode* code;
};

// ---- Registers and the nesting of runs ----

// The registers of every run in progress (a walk's declared locals, a
// program's registers, the arguments of a walked call), taken and given
// back in nesting order from blocks that never move, so they cost no native
// stack and no allocation once the blocks have grown. Values not lent out
// are fresh (real 0, no string): temporaries and argument values start as
// real 0 without being written, and what a run leaves in its registers is
// made fresh when they are given back.
class RegisterStack {
 public:
  // Where to give values back to.
  struct Mark {
    RValue* top;
    RValue* limit;
    size_t block;
  };

  // `count` fresh values, and the mark to give them back with.
  [[gnu::always_inline]] RValue* Take(size_t count, Mark& mark) {
    mark = {top_, limit_, current_};
    RValue* values = top_;
    // Compared in bytes: no division by the size of a value.
    if (reinterpret_cast<uintptr_t>(limit_) - reinterpret_cast<uintptr_t>(top_) >=
        count * sizeof(RValue)) {
      top_ += count;
    } else {
      values = TakeFromLaterBlock(count);
    }
    return values;
  }

  // Makes the values fresh again.
  [[gnu::always_inline]] static void Refresh(RValue* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      RValue& value = values[i];
      if (!value.string.empty()) value.string = RString();
      value.kind = RValue::kReal;
      value.real = 0.0;
    }
  }

  // Goes back to the mark; the values given back must be fresh again.
  [[gnu::always_inline]] void Give(const Mark& mark) {
    top_ = mark.top;
    limit_ = mark.limit;
    current_ = mark.block;
  }

 private:
  // Room for `count` values at the start of a later block big enough, the
  // rest of the current one left unused until the runs after it end.
  RValue* TakeFromLaterBlock(size_t count);

  // Blocks that never move and never change size, so values stay where
  // they are; growing the vector moves the blocks, not their storage.
  std::vector<std::vector<RValue>> blocks_;
  size_t current_ = 0;
  // The first free value of the current block and its end (null before the
  // first block).
  RValue* top_ = nullptr;
  RValue* limit_ = nullptr;
};
extern RegisterStack RunRegisters;

// Registers lent for the length of a run or a call, made fresh and given
// back when it ends.
class LentRegisters {
 public:
  [[gnu::always_inline]] explicit LentRegisters(size_t count)
      : count_(count), values_(RunRegisters.Take(count, mark_)) {}
  [[gnu::always_inline]] ~LentRegisters() {
    RegisterStack::Refresh(values_ + fresh_, count_ - fresh_);
    RunRegisters.Give(mark_);
  }
  LentRegisters(const LentRegisters&) = delete;
  LentRegisters& operator=(const LentRegisters&) = delete;
  RValue* data() const noexcept { return values_; }
  // Marks `count` values from `from` unset: declared locals not yet written.
  void Unset(size_t from, size_t count) noexcept {
    for (size_t i = 0; i < count; ++i) values_[from + i].kind = kUnsetLocal;
  }
  // The user has left the first `count` values fresh: giving back skips
  // them.
  void LeftFresh(size_t count) noexcept { fresh_ = count; }

 private:
  size_t count_;
  size_t fresh_ = 0;
  RegisterStack::Mark mark_;
  RValue* values_;
};

// The nesting of runs: how many are in progress, and where the outermost
// one started on the native stack, from which the nested ones measure.
struct RunNesting {
  uintptr_t stack_base = 0;
  int32_t depth = 0;
};
extern RunNesting Runs;

[[gnu::always_inline]] inline uintptr_t StackHere() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}
// Whether the nest of runs has used up its native stack budget. The stack
// grows downwards on every target the runner supports.
[[gnu::always_inline]] inline bool InterpreterStackExhausted() {
  return Runs.stack_base - StackHere() > kInterpreterStackBudget;
}

// One run of a code object in progress: counted in the nesting, with the
// code kept alive until its last run returns, however the run ends (a
// failure unwinding through it included).
class RunOfCode {
 public:
  explicit RunOfCode(CCode* code) noexcept : code_(code) {
    ++Runs.depth;
    ++code->running;
  }
  ~RunOfCode() {
    --Runs.depth;
    if (--code_->running == 0 && code_->release_pending) delete code_;
  }
  RunOfCode(const RunOfCode&) = delete;
  RunOfCode& operator=(const RunOfCode&) = delete;

 private:
  CCode* code_;
};

// Where and what a variable node names.
struct RAccess {
  int32_t owner = 0;
  int32_t id = 0;
  int32_t index = 0;
  int32_t slot = -1;  // of a declared local, when known
};

// The value becomes the real, holding no string any more, as a copy of a
// real value would leave it.
[[gnu::always_inline]] inline void SetRealValue(RValue& value, double real) {
  value.kind = RValue::kReal;
  value.real = real;
  if (!value.string.empty()) value.string = RString();
}

// A copy of the value; a real is copied without touching string counts.
[[gnu::always_inline]] inline void CopyValue(RValue& to, const RValue& from) {
  if (from.kind == RValue::kReal) {
    SetRealValue(to, from.real);
  } else {
    to = from;
  }
}

// The common operators on two reals, computed in place exactly as
// BinaryOperation computes them; false leaves the rest to it.
[[gnu::always_inline]] inline bool RealFastPath(int32_t operator_token, double& left,
                                                double right) {
  switch (operator_token) {
    case op::kPlus:
      left = left + right;
      return true;
    case op::kMinus:
      left = left - right;
      return true;
    case op::kTimes:
      left = left * right;
      return true;
    case op::kLess:
      left = left < right ? 1.0 : 0.0;
      return true;
    case op::kLessEqual:
      left = left <= right ? 1.0 : 0.0;
      return true;
    case op::kGreater:
      left = left > right ? 1.0 : 0.0;
      return true;
    case op::kGreaterEqual:
      left = left >= right ? 1.0 : 0.0;
      return true;
    case op::kAssign:
    case op::kEqual:
      left = left == right ? 1.0 : 0.0;
      return true;
    case op::kNotEqual:
      left = !(left == right) ? 1.0 : 0.0;
      return true;
    case op::kDivide:
      if (right == 0) return false;
      left = left / right;
      return true;
    case op::kDiv:
      if (right == 0) return false;
      left = WholeQuotient(left, right);
      return true;
    case op::kMod:
      if (right == 0) return false;
      left = left - WholeQuotient(left, right) * right;
      return true;
    case op::kAnd:
      left = left >= 0.5 && right >= 0.5 ? 1.0 : 0.0;
      return true;
    case op::kOr:
      left = left >= 0.5 || right >= 0.5 ? 1.0 : 0.0;
      return true;
    case op::kXor:
      left = (left >= 0.5) != (right >= 0.5) ? 1.0 : 0.0;
      return true;
    default:
      return false;
  }
}

// Whether a switch value and a case label match: the same kind and an equal
// value (reals exactly, strings with exact case).
inline bool SameValue(const RValue& a, const RValue& b) {
  if (a.kind != b.kind) return false;
  return a.kind == RValue::kReal ? a.real == b.real : a.string == b.string;
}

// A with statement (node) once its target is evaluated into value: runs body
// (a callable giving the body's code) for every instance the target names,
// self being the instance and other the previous self, and gives the
// statement's code. Over a list a break ends the statement and a continue
// goes on to the next instance; for a single instance a continue ends the
// body and every other code is passed on (a break leaves the loop around).
template <typename Body>
int32_t RunWith(RunContext& ctx, const RToken& node, const RValue& value, Body&& body) {
  auto fail = [&](int32_t position, const char* message) {
    RecordCodeError(ctx.code, position, message);
    return run::kError;
  };
  if (value.kind != RValue::kReal) return fail(node.children[0].position, "Object id expected");
  const int32_t t = OwnerOfReal(value.real);
  CInstance* single = nullptr;
  switch (t) {
    case owner::kLocal:
      return fail(node.position, "Cannot use local in with statement.");
    case owner::kGlobal:
      return fail(node.position, "Cannot use global in with statement.");
    case owner::kNoone:
      return run::kNormal;
    case owner::kOther:
      single = ctx.other;
      break;
    case owner::kSelf:
    case owner::kUnprefixed:
      single = ctx.self;
      break;
    default:
      break;
  }
  if (single == nullptr && t >= owner::kFirstInstanceId) {
    single = FindInstanceById(t);
    if (single == nullptr || single->deleted) return run::kNormal;
  }
  auto run_for = [&](CInstance* target) {
    CInstance* const self = ctx.self;
    CInstance* const other = ctx.other;
    ctx.other = self;
    ctx.self = target;
    const int32_t r = body();
    ctx.self = self;
    ctx.other = other;
    return r;
  };
  if (single != nullptr) {
    if (single->deleted) return run::kNormal;
    const int32_t r = run_for(single);
    return r == run::kContinue ? run::kNormal : r;
  }
  CRoom* room = CurrentRoom;
  if (room == nullptr || t < owner::kAll) return run::kNormal;
  // Instances the body creates are not visited.
  int32_t code = run::kNormal;
  auto visit = [&](CInstance* target) {
    const int32_t r = run_for(target);
    if (r == run::kNormal || r == run::kContinue) return true;
    code = r == run::kBreak ? run::kNormal : r;
    return false;
  };
  if (t == owner::kAll) {
    ForEachLiveInstanceAtStart(RoomInstances{*room}, visit);
  } else {
    ForEachLiveInstanceAtStart(ObjectInstances{*room, t}, visit);
  }
  return code;
}

// Evaluates an expression node, or runs a statement node, as the walk does.
int32_t WalkEval(RunContext& ctx, const RToken& node, RValue& out);
int32_t WalkExec(RunContext& ctx, const RToken& node, RValue& result);
// A variable read by the rules of the walk; failures are recorded at
// position.
int32_t ReadVariable(RunContext& ctx, const RAccess& access, int32_t position, RValue& out);
// An assignment node (101) once its target is accessed and its value
// evaluated: a compound operator applied, the store, and the value left in
// result. Messages as the walk records them.
int32_t AssignValue(RunContext& ctx, const RToken& node, const RAccess& access, RValue& value,
                    RValue& result);
