// The interpreter.
#include "runtime/Code_Exec.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Option_Main.h"
#include "base/Support_Number.h"
#include "runtime/Code_Program.h"
#include "runtime/Code_Walk.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Script_Main.h"
#include "runtime/Variable_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Operator.h"
#include "script/Code_Variable.h"

namespace code_exec {
namespace {

// Runs a code's token tree by recursion: Exec takes statements, Eval takes expressions, and both
// return a run code that callers must test before using a result. ExecuteCode is the way in; it
// clears the last error, then runs the built program or sets up the RunContext that the whole walk
// shares. Variables pass through Access, which finds owner and index, and then Read or Store,
// while declared locals are reached by slot. Shortcuts for reals come before the general operators
// and fall back to them when they decline. Break, continue, exit and errors all travel upward as
// return codes.
inline int32_t Fail(const RunContext& ctx, int32_t position, const char* message) {
  RecordCodeError(ctx.code, position, message);
  return run::kError;
}

// The slot of a local id, when the code declares it.
int32_t SlotOfLocal(const RunContext& ctx, int32_t id) {
  const std::vector<int32_t>& ids = ctx.code->local_ids;
  // The position in local_ids is the slot number, because ExecuteCode sizes the slots from the
  // same list. The first match wins.
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) return static_cast<int32_t>(i);
  }
  return -1;
}

// The stored local, or null when it is missing (no setting applied). A slot
// of -1 means not yet known.
[[gnu::always_inline]] inline RValue* FindLocal(const RunContext& ctx, int32_t id, int32_t index,
                                                int32_t slot) {
  // Slots hold only index 0 of a declared local. Cell 3 of the same local is in ctx.locals under
  // the same id with index 3.
  if (index == 0) {
    if (slot < 0) slot = SlotOfLocal(ctx, id);
    if (slot >= 0) {
      RValue& value = ctx.slots[slot];
      // A declared local that was never written ends the search here without a look in the list,
      // so the caller can treat it as missing.
      return value.kind == kUnsetLocal ? nullptr : &value;
    }
  }
  // ctx.locals stays null until a first store needs it. The const_cast lets AssignTo change the
  // found value in place; the list itself is not const.
  return ctx.locals ? const_cast<RValue*>(ctx.locals->Find(id, index)) : nullptr;
}

// Stores into a local as the variable lists store: an array cell brings the
// variable's scalar into being as real 0.
void StoreLocal(RunContext& ctx, int32_t id, int32_t index, int32_t slot, const RValue& value) {
  if (slot < 0) slot = SlotOfLocal(ctx, id);
  if (slot >= 0) {
    RValue& scalar = ctx.slots[slot];
    if (index == 0) {
      scalar = value;
      return;
    }
    // Tested before the scalar is touched, so a negative index leaves an unset local unset.
    if (index < 0) return;
    if (scalar.kind == kUnsetLocal) scalar = RValue();
  }
  // Made on first need, so code that uses only declared scalar locals never allocates a list.
  if (!ctx.locals) ctx.locals = std::make_unique<CVariableList>();
  ctx.locals->SetValue(id, index, value);
}

// Declared ahead because the walk is mutually recursive: EvalFast falls back to Eval, whose
// helpers call EvalFast for their operands.
int32_t Eval(RunContext& ctx, const RToken& node, RValue& out);
int32_t Exec(RunContext& ctx, const RToken& node, RValue& result);
int32_t AssignTo(RunContext& ctx, const RToken& node, const RAccess& a, RValue& value,
                 RValue& result);

// Eval with the commonest leaves, real constants and locals that exist,
// done without a call.
[[gnu::always_inline]] inline int32_t EvalFast(RunContext& ctx, const RToken& node, RValue& out) {
  if (node.kind == RToken::kConstant) {
    if (node.value.kind == RValue::kReal) {
      SetRealValue(out, node.value.real);
      return run::kNormal;
    }
  } else if (node.slot >= 0 && node.kind == RToken::kFixedVariable) {
    const RValue& value = ctx.slots[node.slot];
    // An unset local goes on to Eval, where Read either gives 0 or records the unknown variable.
    if (value.kind != kUnsetLocal) {
      CopyValue(out, value);
      return run::kNormal;
    }
  }
  return Eval(ctx, node, out);
}

// An array index as the checks require it, into 0 .. 31999.
int32_t EvalIndex(RunContext& ctx, const RToken& node, int32_t& index) {
  RValue value;
  int32_t r = EvalFast(ctx, node, value);
  if (r != run::kNormal) return r;
  if (value.kind != RValue::kReal) return Fail(ctx, node.position, "Wrong type of array index");
  // Rounded and range-checked as a double, so huge values and NaN never wrap
  // into the range.
  const double rounded = std::nearbyint(value.real);
  // With the default rounding mode ties go to the even number, so 2.5 gives index 2. A value of
  // -0.4 rounds to negative zero, which is not below 0, and becomes index 0.
  if (rounded < 0) return Fail(ctx, node.position, "Negative array index");
  // Written as a negated comparison so that NaN, which passes the test above, fails here. 31999.5
  // rounds to 32000 and is refused too.
  if (!(rounded < kArrayRowLength)) return Fail(ctx, node.position, "Array index >= 32000");
  index = number::RoundToInt32(rounded);
  return run::kNormal;
}

// Turns a variable node into owner, id and one flat index without reading the variable. The owner
// is evaluated first and the indices then go left to right; each may call scripts with side
// effects, so this order is visible to the running code.
int32_t Access(RunContext& ctx, const RToken& node, RAccess& access) {
  access.id = node.id;
  access.index = 0;
  access.slot = node.slot;
  if (node.kind == RToken::kFixedVariable) {
    access.owner = node.owner;
    return run::kNormal;
  }
  const int32_t n = node.child_count();
  if (n == 0) {
    access.owner = owner::kUnprefixed;
    return run::kNormal;
  }
  const RToken& owner_node = node.children[0];
  // A constant real owner needs no evaluation and no temporary value.
  if (owner_node.kind == RToken::kConstant && owner_node.value.kind == RValue::kReal) {
    access.owner = OwnerOfReal(owner_node.value.real);
  } else {
    RValue owner_value;
    int32_t r = Eval(ctx, owner_node, owner_value);
    if (r != run::kNormal) return r;
    if (owner_value.kind != RValue::kReal)
      return Fail(ctx, owner_node.position, "Wrong type of variable index");
    access.owner = OwnerOfReal(owner_value.real);
  }
  if (n >= 2) {
    int32_t first = 0;
    int32_t r = EvalIndex(ctx, node.children[1], first);
    if (r != run::kNormal) return r;
    access.index = first;
    if (n >= 3) {
      int32_t second = 0;
      r = EvalIndex(ctx, node.children[2], second);
      if (r != run::kNormal) return r;
      // Two indices fold into one: [2, 5] becomes 2 * 32000 + 5 = 64005, and [0, 5] is the same
      // cell as [5]. The largest result, 1023999999, fits in int32_t because EvalIndex has limited
      // both parts.
      access.index = first * kArrayRowLength + second;
    }
  }
  return run::kNormal;
}

// Returns false for a missing variable without recording anything; Read decides whether that is an
// error.
bool Lookup(RunContext& ctx, const RAccess& a, RValue& out) {
  switch (a.owner) {
    case owner::kLocal:
      if (const RValue* found = FindLocal(ctx, a.id, a.index, a.slot)) {
        CopyValue(out, *found);
        return true;
      }
      return false;
    // An unprefixed name that is not a declared local means the current self, as an explicit self
    // does.
    case owner::kUnprefixed:
    case owner::kSelf:
      return GetInstanceVariable(ctx.self, a.id, a.index, out);
    case owner::kOther:
      return GetInstanceVariable(ctx.other, a.id, a.index, out);
    case owner::kGlobal:
      return GlobalVariables().GetValue(a.id, a.index, out);
    case owner::kNoone:
      return false;
    default:
      return GetVariableOf(a.owner, a.id, a.index, out);
  }
}

// A read by the rules of a variable read; failures are recorded at position.
int32_t Read(RunContext& ctx, const RAccess& a, int32_t position, RValue& out) {
  if (Lookup(ctx, a, out)) return run::kNormal;
  // The setting covers every way Lookup can fail, including the noone owner, and gives real 0
  // without creating the variable.
  if (GameSettings.TreatUninitializedAsZero) {
    out.SetReal(0.0);
    return run::kNormal;
  }
  std::string message = "Unknown variable ";
  message += VariableNameOfId(a.id);
  // A missing cell with index 0 gets the shorter message, since index 0 is the plain variable
  // itself.
  if (a.index != 0) message += " or array index out of bounds";
  RecordCodeError(ctx.code, position, message);
  return run::kError;
}

// The counterpart of Lookup, with the same choice of owner. False means that the target took no
// value, and AssignTo turns it into the error; local and global stores report success.
bool Store(RunContext& ctx, const RAccess& a, const RValue& value) {
  switch (a.owner) {
    case owner::kLocal:
      StoreLocal(ctx, a.id, a.index, a.slot, value);
      return true;
    case owner::kUnprefixed:
    case owner::kSelf:
      return SetInstanceVariable(ctx.self, a.id, a.index, value);
    case owner::kOther:
      return SetInstanceVariable(ctx.other, a.id, a.index, value);
    case owner::kGlobal:
      GlobalVariables().SetValue(a.id, a.index, value);
      return true;
    case owner::kNoone:
      return false;
    default:
      return SetVariableOf(a.owner, a.id, a.index, value);
  }
}

// The argument slot that a fixed variable of self or other names when it is
// argument0 .. argument15, which read their slot whatever the instance; else
// null.
[[gnu::always_inline]] inline const RValue* ArgumentOf(const RToken& node) {
  // The unsigned cast lets one comparison check both ends of the range. An id one below the start
  // gives -1, which becomes 4294967295 and is refused like an id past the last slot.
  const uint32_t slot = static_cast<uint32_t>(node.id - ArgumentRowsStart);
  if (ArgumentRowsStart < 0 || slot >= static_cast<uint32_t>(kArgumentSlotCount)) return nullptr;
  if (node.owner != owner::kUnprefixed && node.owner != owner::kSelf && node.owner != owner::kOther)
    return nullptr;
  return &ArgumentSlots[slot];
}

// Pure real computation: the real that an expression of real constants,
// declared locals and argument slots holding reals, and the operators
// RealFastPath computes gives, found without building a value. It gives up on anything else, and
// on what the general path must judge (a string, a local not yet written, a
// zero divisor). Such expressions only compute, so evaluating them again
// through the general path is safe.

// Operator nesting followed before the rest is left to the general path,
// which watches the stack.
constexpr int kPureRealDepth = 16;

// A real constant, or a declared local or argument slot holding a real: the
// leaves of a pure real computation.
[[gnu::always_inline]] inline bool PureRealLeaf(const RunContext& ctx, const RToken& node,
                                                double& out) {
  if (node.kind == RToken::kConstant) {
    if (node.value.kind != RValue::kReal) return false;
    out = node.value.real;
    return true;
  }
  if (node.kind != RToken::kFixedVariable) return false;
  const RValue* value = node.slot >= 0 ? &ctx.slots[node.slot] : ArgumentOf(node);
  // This also rejects an unset local, whose kind is kUnsetLocal, and so leaves it to the general
  // path.
  if (value == nullptr || value->kind != RValue::kReal) return false;
  out = value->real;
  return true;
}

// The pure real computation of a binary node; leaves are taken without a call.
bool TryPureBinary(const RunContext& ctx, const RToken& node, double& out, int depth) {
  // The root has depth 0, so operators at depths 0 to 15 are followed. One deeper operator makes
  // the whole attempt fail, not just its own part.
  if (depth >= kPureRealDepth || node.child_count() < 2) return false;
  const RToken& left = node.children[0];
  const RToken& right = node.children[1];
  double right_real;
  if (!PureRealLeaf(ctx, left, out) &&
      !(left.kind == RToken::kBinary && TryPureBinary(ctx, left, out, depth + 1)))
    return false;
  if (!PureRealLeaf(ctx, right, right_real) &&
      !(right.kind == RToken::kBinary && TryPureBinary(ctx, right, right_real, depth + 1)))
    return false;
  // out holds the left operand and becomes the result. For (2 + 3) * 4 the inner call leaves 5 in
  // out, right_real is 4 and out ends as 20. After a false return out may hold a partial value, so
  // callers must ignore it.
  return RealFastPath(node.id, out, right_real);
}

// EvalFast, trying a pure real computation first.
[[gnu::always_inline]] inline int32_t EvalRoot(RunContext& ctx, const RToken& node, RValue& out) {
  // Tried only where an expression starts. EvalBinary uses EvalFast for its operands, so a long
  // chain that cannot be done this way is not tried again at every level below.
  if (node.kind == RToken::kBinary) {
    double real;
    if (TryPureBinary(ctx, node, real, 0)) {
      SetRealValue(out, real);
      return run::kNormal;
    }
  }
  return EvalFast(ctx, node, out);
}

// Evaluates the arguments into lent registers and then branches on the id: below kFirstScriptId it
// names a function, from there on a script. The registers stay lent until this returns, which
// keeps args valid for the whole call.
[[gnu::noinline]] int32_t Call(RunContext& ctx, const RToken& node, RValue& out) {
  static_assert(kMaxCallArguments == kArgumentSlotCount);
  // The full count is taken even for a call with few arguments, because a script uses the same
  // registers as its complete argument frame.
  LentRegisters arguments(kArgumentSlotCount);
  RValue* const args = arguments.data();
  int32_t argc = node.child_count();
  // Arguments past the limit are dropped before evaluation, so calls inside them never run.
  if (argc > kMaxCallArguments) argc = kMaxCallArguments;
  for (int32_t i = 0; i < argc; ++i) {
    int32_t r = EvalRoot(ctx, node.children[static_cast<size_t>(i)], args[i]);
    if (r != run::kNormal) return r;
  }
  if (node.id < kFirstScriptId) {
    // A fresh value keeps what out held before from leaking through when a routine sets no result.
    // A missing function or routine also ends here, as a successful call that returns real 0.
    RValue result;
    const RFunction* function = GetFunction(node.id);
    if (function != nullptr && function->routine != nullptr)
      function->routine(ctx.self, ctx.other, argc, args, result);
    out = std::move(result);
    return run::kNormal;
  }
  const int32_t index = node.id - kFirstScriptId;
  CScript* script = GetScript(index);
  if (script == nullptr || !script->code) {
    // A script that is gone records nothing of its own.
    if (!CodeErrorFlag()) RecordCodeError(ctx.code, node.position, "Unknown script");
    return run::kError;
  }
  // The evaluated arguments, the unused ones real 0, are the script's frame:
  // nothing is copied.
  return RunScriptOnFrame(index, script->code.get(), ctx.self, ctx.other, args, out) ? run::kNormal
                                                                                     : run::kError;
}

// Argument slots are answered first and skip Access and Read, so neither the instance nor the zero
// setting plays a part in them.
[[gnu::noinline]] int32_t EvalVariable(RunContext& ctx, const RToken& node, RValue& out) {
  if (const RValue* argument = ArgumentOf(node)) {
    CopyValue(out, *argument);
    return run::kNormal;
  }
  RAccess a;
  int32_t r = Access(ctx, node, a);
  if (r != run::kNormal) return r;
  return Read(ctx, a, node.position, out);
}

[[gnu::noinline]] int32_t EvalUnary(RunContext& ctx, const RToken& node, RValue& out) {
  const RToken& operand = node.children[0];
  // The operand is evaluated straight into out and UnaryOperation then changes it in place, so
  // there is no second value.
  int32_t r = Eval(ctx, operand, out);
  if (r != run::kNormal) return r;
  return UnaryOperation(ctx.code, operand.position, node.id, out) ? run::kNormal : run::kError;
}

// The left operand is evaluated into out, which then collects the result. The right one is
// evaluated whatever the left gave: no operator skips its right side, and calls in it take place.
[[gnu::noinline]] int32_t EvalBinary(RunContext& ctx, const RToken& node, RValue& out) {
  // Long operator chains nest as deep as they are long.
  if (InterpreterStackExhausted()) return Fail(ctx, node.position, kNestedTooDeeplyMessage);
  int32_t r = EvalFast(ctx, node.children[0], out);
  if (r != run::kNormal) return r;
  const RToken& right_node = node.children[1];
  // A real right operand is kept as a bare double: no value to build and free.
  if (out.kind == RValue::kReal) {
    double right_real;
    bool have = false;
    if (right_node.kind == RToken::kConstant) {
      if (right_node.value.kind == RValue::kReal) {
        right_real = right_node.value.real;
        have = true;
      }
    } else if (right_node.slot >= 0 && right_node.kind == RToken::kFixedVariable) {
      if (const RValue& value = ctx.slots[right_node.slot]; value.kind == RValue::kReal) {
        right_real = value.real;
        have = true;
      }
    }
    // When RealFastPath declines, the code below evaluates the right side again as a full value
    // and still needs the left operand in out, so a declined call must leave it unchanged. Only
    // constants and slots get here, so the second evaluation has no side effects.
    if (have && RealFastPath(node.id, out.real, right_real)) return run::kNormal;
  }
  RValue right;
  r = EvalFast(ctx, right_node, right);
  if (r != run::kNormal) return r;
  if (out.kind == RValue::kReal && right.kind == RValue::kReal &&
      RealFastPath(node.id, out.real, right.real))
    return run::kNormal;
  return BinaryOperation(ctx.code, right_node.position, node.id, out, right) ? run::kNormal
                                                                             : run::kError;
}

int32_t Eval(RunContext& ctx, const RToken& node, RValue& out) {
  switch (node.kind) {
    case RToken::kConstant:
      CopyValue(out, node.value);
      return run::kNormal;
    case RToken::kCall:
      return Call(ctx, node, out);
    case RToken::kFixedVariable:
    case RToken::kVariable:
      return EvalVariable(ctx, node, out);
    case RToken::kUnary:
      // Too few children leads to the common failure below instead of a read past the end of
      // children.
      if (node.child_count() < 1) break;
      return EvalUnary(ctx, node, out);
    case RToken::kBinary:
      if (node.child_count() < 2) break;
      return EvalBinary(ctx, node, out);
    default:
      break;
  }
  return Fail(ctx, node.position, "(Sub-)expression expected.");
}

// Stores a value and also passes it on in result, so a program that ends without a return leaves
// its last assigned or called value there. For targets other than declared locals the owner and
// indices are evaluated before the right side.
[[gnu::noinline]] int32_t Assign(RunContext& ctx, const RToken& node, RValue& result) {
  if (node.child_count() < 2) return Fail(ctx, node.position, "Cannot assign to the variable");
  const RToken& target = node.children[0];
  if (target.kind != RToken::kVariable && target.kind != RToken::kFixedVariable)
    return Fail(ctx, node.position, "Cannot assign to the variable");
  RValue value;
  if (target.slot >= 0 && target.kind == RToken::kFixedVariable) {
    // A declared local: nothing to evaluate for the target, and its slot
    // stays where it is while the value is computed.
    RValue& slot = ctx.slots[target.slot];
    int32_t r = EvalRoot(ctx, node.children[1], value);
    if (r != run::kNormal) return r;
    if (node.id == op::kAssign) {
      // Copy first, then move: the other way round the slot would receive a moved-from value.
      CopyValue(slot, value);
      result = std::move(value);
      return run::kNormal;
    }
    // The old value is read only after the right side has run, so a change made there counts. With
    // x at 5, x += 3 takes current from 5 to 8 and writes 8 to both slot and result. An unset
    // local is not real and goes on to AssignTo.
    if (slot.kind == RValue::kReal && value.kind == RValue::kReal) {
      double current = slot.real;
      // RealFastPath works on a copy, so the local keeps its value if the operator is declined.
      if (RealFastPath(CompoundAssignmentOperator(node.id), current, value.real)) {
        slot.real = current;
        SetRealValue(result, current);
        return run::kNormal;
      }
    }
  }
  RAccess a;
  int32_t r = Access(ctx, target, a);
  if (r != run::kNormal) return r;
  // For a declared local the value was already evaluated above; doing it again would run its calls
  // twice.
  if (!(target.slot >= 0 && target.kind == RToken::kFixedVariable)) {
    r = EvalRoot(ctx, node.children[1], value);
    if (r != run::kNormal) return r;
  }
  return AssignTo(ctx, node, a, value, result);
}

// The rest of an assignment once its target is accessed and its value
// evaluated.
int32_t AssignTo(RunContext& ctx, const RToken& node, const RAccess& a, RValue& value,
                 RValue& result) {
  if (node.id != op::kAssign) {
    const int32_t binary = CompoundAssignmentOperator(node.id);
    // A real local updated by a real operator is changed in place; the
    // store to a local cannot fail.
    if (a.owner == owner::kLocal && value.kind == RValue::kReal) {
      // Here found may also be an array cell in ctx.locals, which Assign's shortcut for slots does
      // not cover.
      if (RValue* found = FindLocal(ctx, a.id, a.index, a.slot);
          found != nullptr && found->kind == RValue::kReal) {
        double current = found->real;
        if (RealFastPath(binary, current, value.real)) {
          SetRealValue(*found, current);
          SetRealValue(result, current);
          return run::kNormal;
        }
      }
    }
    RValue current;
    // A compound assignment reads its target by the normal rules. For a missing x, x += 1 gives 1
    // when uninitialized variables count as zero and is an error otherwise.
    const int32_t r = Read(ctx, a, node.position, current);
    if (r != run::kNormal) return r;
    // The old value is the left operand: with x at 10, x -= 3 gives 7. BinaryOperation runs only
    // if either side is not real or the fast path declined.
    if (!(current.kind == RValue::kReal && value.kind == RValue::kReal &&
          RealFastPath(binary, current.real, value.real)) &&
        !BinaryOperation(ctx.code, node.position, binary, current, value))
      return run::kError;
    // From here value is what must be stored, so plain and compound assignment share the rest.
    value = std::move(current);
  }
  if (a.owner == owner::kLocal) {
    // A local that exists takes the value in place.
    if (RValue* found = FindLocal(ctx, a.id, a.index, a.slot)) {
      CopyValue(*found, value);
      result = std::move(value);
      return run::kNormal;
    }
  }
  // A local that does not exist yet also comes here, and StoreLocal creates it.
  if (!Store(ctx, a, value)) return Fail(ctx, node.position, "Cannot assign to the variable");
  result = std::move(value);
  return run::kNormal;
}

// A condition's real, or a failure with the message when it is a string.
[[gnu::always_inline]] inline int32_t Condition(RunContext& ctx, const RToken& node,
                                                const char* message, double& truth) {
  // If the attempt fails, truth may hold a partial number. It is overwritten below, or an error is
  // returned and the caller does not use it.
  if (node.kind == RToken::kBinary && TryPureBinary(ctx, node, truth, 0)) return run::kNormal;
  RValue value;
  int32_t r = EvalFast(ctx, node, value);
  if (r != run::kNormal) return r;
  if (value.kind != RValue::kReal) return Fail(ctx, node.position, message);
  truth = value.real;
  return run::kNormal;
}

// What a loop does with its body's code: go on (true) or end with `code`.
inline bool LoopGoesOn(int32_t body, int32_t& code) {
  if (body == run::kNormal || body == run::kContinue) return true;
  // Break turns into kNormal, so it ends only the innermost loop. Exit and error codes pass
  // through and end the outer loops as well.
  code = body == run::kBreak ? run::kNormal : body;
  return false;
}

[[gnu::noinline]] int32_t With(RunContext& ctx, const RToken& node, RValue& result) {
  if (node.child_count() < 2) return Fail(ctx, node.position, "Statement expected.");
  RValue value;
  int32_t r = Eval(ctx, node.children[0], value);
  if (r != run::kNormal) return r;
  const RToken& body = node.children[1];
  // The lambda holds ctx by reference, so each run of the body sees the context as RunWith has it
  // at that moment. The body's code goes back to RunWith, which answers for the whole statement.
  return RunWith(ctx, node, value, [&] { return Exec(ctx, body, result); });
}

[[gnu::noinline]] int32_t Switch(RunContext& ctx, const RToken& node, RValue& result) {
  const int32_t n = node.child_count();
  if (n < 1) return run::kNormal;
  RValue value;
  int32_t r = Eval(ctx, node.children[0], value);
  if (r != run::kNormal) return r;
  int32_t start = -1;
  // Labels are tried in written order and the first hit ends the search, so case expressions after
  // it are never evaluated. A default counts as a hit when it is reached, even with cases still to
  // come.
  for (int32_t i = 1; i < n && start < 0; ++i) {
    const RToken& label = node.children[static_cast<size_t>(i)];
    if (label.kind == RToken::kDefault) {
      // Execution begins after the label. If the label is the last child, start equals n and
      // nothing runs.
      start = i + 1;
    } else if (label.kind == RToken::kCase && label.child_count() > 0) {
      RValue case_value;
      if (Eval(ctx, label.children[0], case_value) != run::kNormal) return run::kError;
      if (SameValue(case_value, value)) start = i + 1;
    }
  }
  if (start < 0) return run::kNormal;
  for (int32_t i = start; i < n; ++i) {
    const RToken& statement = node.children[static_cast<size_t>(i)];
    // Later labels are stepped over, so a case without a break falls through into the next one's
    // statements.
    if (statement.kind == RToken::kCase || statement.kind == RToken::kDefault) continue;
    r = Exec(ctx, statement, result);
    if (r == run::kBreak) return run::kNormal;
    // Only break is used up by the switch. Continue goes up to the loop around it.
    if (r != run::kNormal) return r;
  }
  return run::kNormal;
}

int32_t Exec(RunContext& ctx, const RToken& node, RValue& result) {
  switch (node.kind) {
    case RToken::kCall:
      return Call(ctx, node, result);
    case RToken::kAssign:
      return Assign(ctx, node, result);
    case RToken::kBlock:
      // Blocks are where nested statements deepen the recursion, so the stack is checked here and
      // deep nesting ends as a recorded error.
      if (InterpreterStackExhausted()) return Fail(ctx, node.position, kNestedTooDeeplyMessage);
      for (const RToken& statement : node.children) {
        // Assignments, the commonest statements, skip the dispatch.
        int32_t r = statement.kind == RToken::kAssign ? Assign(ctx, statement, result)
                                                      : Exec(ctx, statement, result);
        // Any code but kNormal stops the block at once, which is how break, continue and exit skip
        // the remaining statements.
        if (r != run::kNormal) return r;
      }
      return run::kNormal;
    case RToken::kIf: {
      if (node.child_count() < 2) break;
      double truth = 0;
      int32_t r = Condition(ctx, node.children[0], "Expression expected", truth);
      if (r != run::kNormal) return r;
      // If has its own truth test; the loops below use IsTrue. Keep the two apart.
      if (IsTrueForIf(truth)) return Exec(ctx, node.children[1], result);
      if (node.child_count() > 2) return Exec(ctx, node.children[2], result);
      return run::kNormal;
    }
    case RToken::kWhile: {
      if (node.child_count() < 2) break;
      for (;;) {
        double truth = 0;
        int32_t r = Condition(ctx, node.children[0], "Boolean expression expected", truth);
        if (r != run::kNormal) return r;
        if (!IsTrue(truth)) return run::kNormal;
        int32_t code = run::kNormal;
        if (!LoopGoesOn(Exec(ctx, node.children[1], result), code)) return code;
      }
    }
    case RToken::kDo: {
      if (node.child_count() < 2) break;
      for (;;) {
        int32_t code = run::kNormal;
        // The body runs before the first test, and a continue in it still goes on to the
        // condition. The loop ends when the condition is true, the reverse of while.
        if (!LoopGoesOn(Exec(ctx, node.children[0], result), code)) return code;
        double truth = 0;
        int32_t r = Condition(ctx, node.children[1], "Boolean expression expected", truth);
        if (r != run::kNormal) return r;
        if (IsTrue(truth)) return run::kNormal;
      }
    }
    case RToken::kFor: {
      if (node.child_count() < 4) break;
      // The first statement and the step write their results here. With result instead, the step's
      // i += 1 would replace the value that the body left.
      RValue own;
      int32_t r = Exec(ctx, node.children[0], own);
      if (r != run::kNormal) return r;
      for (;;) {
        double truth = 0;
        r = Condition(ctx, node.children[1], "Expression expected", truth);
        if (r != run::kNormal) return r;
        if (!IsTrue(truth)) return run::kNormal;
        int32_t code = run::kNormal;
        // The body is child 3 and runs before the step, child 2. A continue counts as going on, so
        // the step still takes place.
        if (!LoopGoesOn(Exec(ctx, node.children[3], result), code)) return code;
        r = Exec(ctx, node.children[2], own);
        if (r != run::kNormal) return r;
      }
    }
    case RToken::kRepeat: {
      if (node.child_count() < 2) break;
      RValue count;
      int32_t r = Eval(ctx, node.children[0], count);
      if (r != run::kNormal) return r;
      if (count.kind != RValue::kReal)
        return Fail(ctx, node.children[0].position, "Repeat count must be a number");
      // The count is evaluated once, so changing its variables in the body does not alter the
      // number of rounds. Zero or a negative count runs nothing.
      const int64_t times = number::RoundToInt64(count.real);
      for (int64_t i = 0; i < times; ++i) {
        int32_t code = run::kNormal;
        if (!LoopGoesOn(Exec(ctx, node.children[1], result), code)) return code;
      }
      return run::kNormal;
    }
    case RToken::kWith:
      return With(ctx, node, result);
    case RToken::kSwitch:
      return Switch(ctx, node, result);
    case RToken::kExit:
      return run::kExit;
    case RToken::kReturn:
      // A return with a value fills result and then ends the code just as exit does. Without a
      // value, result keeps what it held.
      if (node.child_count() > 0 && EvalRoot(ctx, node.children[0], result) != run::kNormal)
        return run::kError;
      return run::kExit;
    case RToken::kBreak:
      return run::kBreak;
    case RToken::kContinue:
      return run::kContinue;
    case RToken::kVar:
      // Nothing to do at run time: ExecuteCode has already made the slots from the code's
      // local_ids.
      return run::kNormal;
    case RToken::kCase:
      // Switch steps over its own labels, so one that reaches Exec stands somewhere else.
      return Fail(ctx, node.position, "Case statement only allowed inside switch statement.");
    case RToken::kDefault:
      return Fail(ctx, node.position, "Default statement only allowed inside switch statement.");
    default:
      break;
  }
  return Fail(ctx, node.position, "Statement expected.");
}

bool EvaluateConstant(CCode& code, RValue& result) {
  // ExecuteCode refuses null instances for code that is not already constant, so an empty one
  // serves as both self and other and goes away on return. On failure result is the string ERROR.
  CInstance temporary;
  result = RValue();
  return ExecuteCodeOrError(&temporary, &temporary, &code, result);
}

}  // namespace
}  // namespace code_exec

bool ExecuteCode(CInstance* self, CInstance* other, CCode* code, RValue& result) {
  // Cleared at every entry, nested ones included, so an error text needed later must be copied
  // before more code is run.
  ClearCodeError();
  if (code == nullptr || !code->compiled) {
    RecordCodeError(code, 0, "Internal Error: Executing non-compiled code.");
    return false;
  }
  // Answered before the instance check, so constant code works with null instances.
  if (code->kind == CCode::kConstantExpression) {
    result = code->constant;
    return true;
  }
  if (self == nullptr || other == nullptr) {
    RecordCodeError(code, 0, "Internal Error: Executing code for nil instance.");
    return false;
  }
  // Only the outermost run sets the base, and it must do so before the check below. A nested run
  // that set it again would hide the depth already used.
  if (Runs.depth == 0) Runs.stack_base = StackHere();
  if (InterpreterStackExhausted()) {
    RecordCodeError(code, 0, kNestedTooDeeplyMessage);
    return false;
  }
  // Lives until the function returns, so the built program and the tree walk both run inside it.
  // The refusals above come before it.
  const RunOfCode run(code);
  int32_t r = run::kNormal;
  {
    // The code's program once built; walking the tree is the reference it
    // is tested against.
    const CProgram* program = ProgramToRun(*code);
    if (program) return RunCodeProgram(self, other, code, *program, result) != run::kError;
    const size_t locals = code->local_ids.size();
    LentRegisters slots(locals);
    // Marks every declared local as not yet written. Without this, reading one too early could
    // find a value instead of the missing-variable case.
    slots.Unset(0, locals);
    // Each run has its own context and slots, so a script that calls itself does not share locals
    // with its caller.
    RunContext ctx{self, other, slots.data(), nullptr, code};
    const RToken& root = code->root;
    if (code->kind == CCode::kExpression) {
      r = code_exec::Eval(ctx, root, result);
    } else if (root.kind == RToken::kBlock) {
      r = code_exec::Exec(ctx, root, result);
    } else if (root.kind != RToken::kEmptyProgram) {
      r = code_exec::Fail(ctx, root.position, "This is not a program.");
    }
  }
  // Exit counts as success, and so does a break or continue outside any loop, which simply ends
  // the code. An empty program succeeds and leaves result as it was.
  return r != run::kError;
}

bool ExecuteCodeReporting(CInstance* self, CInstance* other, CCode* code, RValue& result) {
  if (ExecuteCode(self, other, code, result)) return true;
  // The report may run code of its own; it reads a copy of the text.
  const std::string text = CodeErrorText();
  ClearCodeError();
  ReportRuntimeError(text, false);
  // Cleared again because the report may have left an error of its own. The caller learns of the
  // failure only from the false return.
  ClearCodeError();
  return false;
}

// Gives the caller a usable string instead of a report. The recorded error is not cleared, so its
// text can still be read afterwards.
bool ExecuteCodeOrError(CInstance* self, CInstance* other, CCode* code, RValue& result) {
  if (ExecuteCode(self, other, code, result)) return true;
  result = RValue::String("ERROR");
  return false;
}

// EvaluateConstant has internal linkage, so it is handed over as a pointer.
void InstallConstantEvaluator() { SetConstantEvaluator(&code_exec::EvaluateConstant); }

int32_t WalkEval(RunContext& ctx, const RToken& node, RValue& out) { return code_exec::Eval(ctx, node, out); }

int32_t WalkExec(RunContext& ctx, const RToken& node, RValue& result) {
  return code_exec::Exec(ctx, node, result);
}

// Gives callers outside the unnamed namespace the same rules for missing variables and the same
// messages as the tree walk.
int32_t ReadVariable(RunContext& ctx, const RAccess& access, int32_t position, RValue& out) {
  return code_exec::Read(ctx, access, position, out);
}

// The access must be resolved and the value evaluated already. Value may be moved into result or
// replaced by the combined one, so do not use it afterwards.
int32_t AssignValue(RunContext& ctx, const RToken& node, const RAccess& access, RValue& value,
                    RValue& result) {
  return code_exec::AssignTo(ctx, node, access, value, result);
}

// One stack and one nesting record serve all runs, so nested runs take their registers from the
// same blocks.
RegisterStack RunRegisters;
RunNesting Runs;

// Starts a further block instead of enlarging the current one, because outer runs hold pointers
// into it. Adding to blocks_ may move the inner vectors but not their elements, so those pointers
// stay good.
RValue* RegisterStack::TakeFromLaterBlock(size_t count) {
  constexpr size_t kBlockSize = 4096;
  // A null top_ means that no block is in use yet and current_ may itself be taken; otherwise the
  // search starts after the current block. Blocks too small for count are passed over.
  if (top_ != nullptr) ++current_;
  while (current_ < blocks_.size() && blocks_[current_].size() < count) ++current_;
  // A request for 16 makes a block of 4096, while one for 5000 gets a block of exactly 5000.
  if (current_ == blocks_.size()) blocks_.emplace_back(std::max(count, kBlockSize));
  std::vector<RValue>& block = blocks_[current_];
  // The first count values go to the caller. After a request for 16 in a new block of 4096, 4080
  // remain between top_ and limit_.
  top_ = block.data() + count;
  limit_ = block.data() + block.size();
  return block.data();
}
