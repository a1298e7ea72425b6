// Programs: a code object's tree compiled into instructions over registers,
// and the loop that runs them.
//
// Registers are the values of one run, lent from the interpreter's register
// stack: the argument areas first (16 values per nesting of calls in
// argument lists, each call's arguments evaluated straight into the frame
// the callee runs on), then the declared locals (their slots), then the
// temporaries. An operand is a register, a constant of the program or an
// argument slot.
//
// Every instruction computes the common case itself (reals, locals that
// exist, strings joined in place) and falls back on the tree walk, or on its
// parts, where the walk's own message or rule must decide: an instruction
// whose operands are leaves (constants, declared locals, argument slots) can
// hand its whole node to the walk, because reading leaves changes nothing.
#include "runtime/Code_Program.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Support_Number.h"
#include "platform/Platform_Memory.h"
#include "runtime/Code_Exec.h"
#include "runtime/Code_Walk.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Script_Main.h"
#include "runtime/Variable_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Operator.h"
#include "script/Code_Variable.h"

namespace code_program {
namespace {

// The operators that the instructions on two operands come in one kind per
// (their real case then compiles to one machine operation); Any stands for
// the others, decided by the instruction's operator token.
// clang-format off
#define KELVO_OPERATORS(X, family)            \
  X(family, Plus, op::kPlus)                  \
  X(family, Minus, op::kMinus)                \
  X(family, Times, op::kTimes)                \
  X(family, Divide, op::kDivide)              \
  X(family, Mod, op::kMod)                    \
  X(family, Less, op::kLess)                  \
  X(family, LessEqual, op::kLessEqual)        \
  X(family, Greater, op::kGreater)            \
  X(family, GreaterEqual, op::kGreaterEqual)  \
  X(family, Equal, op::kEqual)                \
  X(family, NotEqual, op::kNotEqual)          \
  X(family, Any, 0)
// The families of those instructions, each one kind per operator, the
// operator token in sub:
//   BinaryLeaf      a := operand b (sub) operand c; node the binary node
//   Binary          a := a (sub) operand c; node the binary node
//   SetLocalBinary  local a := operand b (sub) operand c; result d
//   OpLocal         local a (sub)= operand b; result d
//   JumpBinary      operand b (sub) operand c is the condition; jump to d
// and the same five with a register on the left and a real constant on the
// right, whose kind needs no check.
#define KELVO_FAMILIES(X)                        \
  KELVO_OPERATORS(X, BinaryLeaf)                 \
  KELVO_OPERATORS(X, Binary)                     \
  KELVO_OPERATORS(X, SetLocalBinary)             \
  KELVO_OPERATORS(X, OpLocal)                    \
  KELVO_OPERATORS(X, JumpBinary)                 \
  KELVO_OPERATORS(X, BinaryLeafConstant)         \
  KELVO_OPERATORS(X, BinaryConstant)             \
  KELVO_OPERATORS(X, SetLocalBinaryConstant)     \
  KELVO_OPERATORS(X, OpLocalConstant)            \
  KELVO_OPERATORS(X, JumpBinaryConstant)
// clang-format on

enum Op : uint8_t {
  kJump,         // to d
  kReturn,       // the code a
  kFail,         // message e at position b
  kMove,         // a := operand b (the leaf node)
  kUnaryLeaf,    // a := (sub) operand b; node the unary node
  kUnary,        // a := (sub) a
  kCallBuiltin,  // a := routine d (argument values from register b, c of them)
  kCallScript,   // a := script d (argument values from register b, c of them)
  kLoadFixed,    // a := the fixed variable node
  kOwner,        // register a, the owner node's value, becomes its owner
  kIndex,        // register a, an index node's value, becomes the checked index
  kIndexLeaf,    // a := the checked index of operand b (the leaf index node)
  kLoadAccess,   // a := the variable node at owner b, indices c and e
  kLoadSelf,     // a := the user variable of self of the fixed variable node
  kSelfCell,     // a := a cell of self's user variable, indices operands b and c
  kSetLocal,     // local a := operand b; result d; node the assignment
  kAssign,       // target of the node (owner b, indices c and e) := operand a; result d
  kJumpTruth,    // operand a is the condition node's value; jump to d by its truth
  kSwitchCase,   // register a equals operand b: jump to d
  kRepeatStart,  // register a, the count node's value, becomes the count
  kRepeatNext,   // a count left in register a: one fewer, jump to d
  kWith,         // target in register a; body from the next instruction; break c, end d
  kEvalTree,     // a := the walk of the node
  kExecTree,     // the walk of the statement node, result a; break c, continue e, end d
// clang-format off
#define KELVO_KIND(family, name, token) k##family##name,
  KELVO_FAMILIES(KELVO_KIND)
#undef KELVO_KIND
  kOpCount
  // clang-format on
};

constexpr int32_t kOperatorKinds = kBinaryPlus - kBinaryLeafPlus;

// The kind of the family `first` for the operator token.
uint8_t OfOperator(Op first, int32_t token) {
  int32_t index = 0;
  // "=" inside an expression compares like "==".
  if (token == op::kAssign) token = op::kEqual;
#define KELVO_INDEX(family, name, value)                                        \
  if (value == 0 || value == token) return static_cast<uint8_t>(first + index); \
  ++index;
  KELVO_OPERATORS(KELVO_INDEX, )
#undef KELVO_INDEX
  return static_cast<uint8_t>(first + index - 1);
}

bool InFamily(uint8_t kind, Op first) { return kind >= first && kind < first + kOperatorKinds; }

bool IsJumpBinary(uint8_t kind) {
  return InFamily(kind, kJumpBinaryPlus) || InFamily(kind, kJumpBinaryConstantPlus);
}

// The real case of an instruction of operator kind `Token` (0 for Any).
template <int32_t Token>
[[gnu::always_inline]] inline bool RealOperator(int32_t token, double& left, double right) {
  return RealFastPath(Token != 0 ? Token : token, left, right);
}

// The same with a constant on the right, known before the left operand.
template <int32_t Token>
[[gnu::always_inline]] inline bool RealOperatorByConstant(int32_t token, double& left,
                                                          double right) {
  if constexpr (Token == op::kMod) {
    if (right == 0) return false;
    left = left - WholeQuotientByKnown(left, right) * right;
    return true;
  } else {
    return RealOperator<Token>(token, left, right);
  }
}

// Instruction flags.
constexpr uint16_t kJumpWhenTrue = 1;
constexpr uint16_t kIfTruth = 2;          // the if statement's truth (> 0.5), not the loops'
constexpr uint16_t kTemporary = 4;        // the value operand is a temporary, free to move
constexpr uint16_t kStaticOwner = 8;      // b is the owner itself, not its register
constexpr uint16_t kFreshArguments = 16;  // a call whose argument values are not kept clean
constexpr uint16_t kSelfTarget = 32;      // the variable is a user variable of self
constexpr uint16_t kTwoIndices = 64;      // a cell named by two indices

// Operands: the byte offset of a value in its space (the registers, the
// program's constants, the argument slots), the space in the top bits.
constexpr int32_t kSpaceShift = 28;
constexpr int32_t kConstantSpace = 1 << kSpaceShift;
constexpr int32_t kArgumentSpace = 2 << kSpaceShift;
constexpr int32_t kOffsetMask = (1 << kSpaceShift) - 1;
constexpr int32_t kValueSize = static_cast<int32_t>(sizeof(RValue));
// Registers and constants a program may have.
constexpr int32_t kMaxValues = kOffsetMask / kValueSize;
constexpr int32_t RegisterOperand(int32_t r) { return r * kValueSize; }
// Destinations: a register, or the run's result, or (for the results of a
// for loop's own statements, which nobody sees) nowhere.
constexpr int32_t kResult = -1;
constexpr int32_t kDiscard = -2;
constexpr int32_t kNoRegister = -1;

struct RInstruction {
  uint8_t op = kReturn;
  uint8_t sub = 0;  // operator token
  uint16_t flags = 0;
  int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  // Where the instruction last found its variable in self's list.
  mutable int32_t place = 0;
  const RToken* node = nullptr;
};

enum Message : int32_t {
  kStatementExpected,
  kExpressionExpectedSub,
  kCannotAssign,
  kCaseOutside,
  kDefaultOutside,
  kNotAProgram,
  kExpressionExpected,
  kBooleanExpected,
  kRepeatCount,
  kObjectIdExpected,
  kLocalInWith,
  kGlobalInWith,
  kOwnerType,
  kIndexType,
  kIndexNegative,
  kIndexTooLarge,
  kUnknownScript,
  kNestedTooDeeply,
};

const char* const kMessages[] = {
    "Statement expected.",
    "(Sub-)expression expected.",
    "Cannot assign to the variable",
    "Case statement only allowed inside switch statement.",
    "Default statement only allowed inside switch statement.",
    "This is not a program.",
    "Expression expected",
    "Boolean expression expected",
    "Repeat count must be a number",
    "Object id expected",
    "Cannot use local in with statement.",
    "Cannot use global in with statement.",
    "Wrong type of variable index",
    "Wrong type of array index",
    "Negative array index",
    "Array index >= 32000",
    "Unknown script",
    kNestedTooDeeplyMessage,
};

bool tree_walking = false;

}  // namespace
}  // namespace code_program

class CProgram {
 public:
  // Of the number they are, counted before they are written.
  std::vector<code_program::RInstruction, platform::LargeBlockAllocator<code_program::RInstruction>>
      code;
  std::vector<RValue> constants;
  std::vector<FunctionRoutine> routines;
  int32_t registers = 0;
  // The argument values of calls, 16 per nesting of calls: real 0 except
  // while a call's arguments are evaluated and the call runs.
  int32_t areas = 0;
  int32_t area_count = 0;
  // The declared locals, after the areas: their slots in a run, unset when
  // it starts.
  int32_t locals_from = 0;
  int32_t locals = 0;
  // ArgumentRowsStart when built: argument slots are operands only while
  // the rows still read them.
  int32_t argument_rows = -1;
  // Whether running it may write argument slots (through argument
  // variables, or through code a call runs).
  bool writes_arguments = true;
  bool usable = false;
};

namespace code_program {
namespace {

// ---- Building ----

// Nesting of statements and expressions that a program follows; deeper
// parts are walked (the walk watches the stack).
constexpr int32_t kMaxNesting = 200;

// Builds a program from the tree; a counting builder writes no
// instructions, only counts them.
class Builder {
 public:
  Builder(const CCode& code, CProgram& program, bool counting)
      : code_(code), p_(program), counting_(counting) {}

  // The deepest nesting of calls in argument values, up to where the walk
  // takes over.
  static int32_t CallNesting(const RToken& n, int32_t depth) {
    if (depth > kMaxNesting) return 0;
    int32_t deepest = 0;
    for (const RToken& child : n.children)
      deepest = std::max(deepest, CallNesting(child, depth + 1));
    return deepest + (n.kind == RToken::kCall ? 1 : 0);
  }

  // The instructions built.
  size_t count() const { return static_cast<size_t>(count_); }

  // Builds for the tree's CallNesting.
  bool Build(int32_t call_nesting) {
    p_.argument_rows = ArgumentRowsStart;
    const RToken& root = code_.root;
    // The argument areas first, then the declared locals.
    p_.area_count = std::min(call_nesting, kMaxValues / kArgumentSlotCount);
    p_.areas = 0;
    p_.locals_from = p_.area_count * kArgumentSlotCount;
    // Too many to run as a program.
    if (code_.local_ids.size() > static_cast<size_t>(kMaxValues)) return false;
    const auto locals = static_cast<int32_t>(code_.local_ids.size());
    next_ = high_ = p_.locals_from + locals;
    if (code_.kind != CCode::kProgram) {
      Expr(root, kResult);
    } else if (root.kind == RToken::kBlock) {
      Stmt(root, kResult);
    } else if (root.kind != RToken::kEmptyProgram) {
      Fail(root.position, kNotAProgram);
    }
    Return(run::kNormal);
    p_.writes_arguments = false;
    for (RInstruction& in : p_.code) {
      p_.writes_arguments = p_.writes_arguments || WritesArguments(in);
      if (IsJumpBinary(in.op)) {
        in.d = labels_[static_cast<size_t>(in.d)];
        continue;
      }
      switch (in.op) {
        case kJump:
        case kJumpTruth:
        case kSwitchCase:
        case kRepeatNext:
          in.d = labels_[static_cast<size_t>(in.d)];
          break;
        case kWith:
          in.c = labels_[static_cast<size_t>(in.c)];
          in.d = labels_[static_cast<size_t>(in.d)];
          break;
        case kExecTree:
          in.c = labels_[static_cast<size_t>(in.c)];
          in.e = labels_[static_cast<size_t>(in.e)];
          in.d = labels_[static_cast<size_t>(in.d)];
          break;
        default:
          break;
      }
    }
    p_.registers = high_;
    p_.locals = locals;
    return high_ <= kMaxValues && p_.constants.size() <= static_cast<size_t>(kMaxValues);
  }

 private:
  enum class TargetKind { kLoop, kSwitch, kWith };
  struct Target {
    TargetKind kind;
    int32_t break_label;
    int32_t continue_label;
  };

  // ---- Registers, labels, instructions ----

  // Whether the instruction may write the run's argument slots: a store to
  // a built-in variable, a built-in call (a routine may set variables by
  // name), or a walk of the tree. A script call runs on a frame of its own.
  static bool WritesArguments(const RInstruction& in) {
    switch (in.op) {
      case kCallBuiltin:
      case kEvalTree:
      case kExecTree:
        return true;
      case kAssign:
        return in.node->children[0].id < kFirstUserVariableId;
      default:
        return false;
    }
  }

  int32_t Temp() {
    const int32_t r = next_++;
    if (next_ > high_) high_ = next_;
    return r;
  }

  int32_t Label() {
    labels_.push_back(-1);
    return static_cast<int32_t>(labels_.size() - 1);
  }
  void Bind(int32_t label) { labels_[static_cast<size_t>(label)] = Here(); }
  int32_t Here() const { return count_; }

  RInstruction& Emit(uint8_t op, const RToken* node = nullptr) {
    RInstruction& in = counting_ ? (uncounted_ = RInstruction()) : p_.code.emplace_back();
    ++count_;
    in.op = op;
    in.node = node;
    return in;
  }
  void Jump(int32_t label) { Emit(kJump).d = label; }
  void Return(int32_t code) { Emit(kReturn).a = code; }
  void Fail(int32_t position, Message message) {
    RInstruction& in = Emit(kFail);
    in.b = position;
    in.e = message;
  }

  // A destination that takes a value: the discarded result of a for loop's
  // own statements goes to a temporary that nothing reads.
  int32_t Into(int32_t dst) { return dst != kDiscard ? dst : Temp(); }

  // ---- Operands ----

  // The operand of a leaf: a constant, a declared local, or an argument slot
  // read without the variable table. Reading one changes nothing, so a step
  // on leaves may read them again through the walk.
  bool Leaf(const RToken& n, int32_t& operand) {
    if (!IsLeaf(n)) return false;
    if (n.kind == RToken::kConstant) {
      operand = kConstantSpace | Constant(n.value) * kValueSize;
    } else if (n.slot >= 0) {
      operand = RegisterOperand(p_.locals_from + n.slot);
    } else {
      operand = kArgumentSpace | (n.id - p_.argument_rows) * kValueSize;
    }
    return true;
  }

  // The index of a constant among the program's: a real or a text written
  // before shares the place it took (constants are only read). Equal texts
  // so hold one buffer, which a comparison of them finds at once.
  int32_t Constant(const RNodeValue& value) {
    // Operands of programs too large to run are never used.
    const auto index = static_cast<int32_t>(std::min<size_t>(p_.constants.size(), kMaxValues));
    if (value.kind != RValue::kReal) {
      // The view names the text of the buffer the constant holds.
      const auto [place, fresh] = texts_.try_emplace(value.string.view(), index);
      if (!fresh) return place->second;
      p_.constants.push_back(value);
      return index;
    }
    const uint64_t bits = std::bit_cast<uint64_t>(value.real);
    if (reals_.size() < 2 * (p_.constants.size() + 1)) GrowReals();
    const size_t mask = reals_.size() - 1;
    for (size_t at = Hash(bits) & mask;; at = (at + 1) & mask) {
      RealPlace& place = reals_[at];
      if (place.index < 0) {
        place = {bits, index};
        p_.constants.push_back(value);
        return index;
      }
      if (place.bits == bits) return place.index;
    }
  }
  struct RealPlace {
    uint64_t bits = 0;
    int32_t index = -1;
  };
  static size_t Hash(uint64_t bits) {
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15u) >> 32);
  }
  void GrowReals() {
    std::vector<RealPlace> grown(std::max<size_t>(16, reals_.size() * 2));
    for (const RealPlace& place : reals_) {
      if (place.index < 0) continue;
      size_t at = Hash(place.bits) & (grown.size() - 1);
      while (grown[at].index >= 0) at = (at + 1) & (grown.size() - 1);
      grown[at] = place;
    }
    reals_.swap(grown);
  }

  bool IsLeaf(const RToken& n) const {
    if (n.kind == RToken::kConstant) return true;
    if (n.kind != RToken::kFixedVariable) return false;
    if (n.slot >= 0) return true;
    // argument0 .. argument15 of self or other read their slot, as the walk
    // reads them.
    const int32_t start = p_.argument_rows;
    const int64_t slot = static_cast<int64_t>(n.id) - start;
    return start >= 0 && slot >= 0 && slot < kArgumentSlotCount &&
           (n.owner == owner::kUnprefixed || n.owner == owner::kSelf || n.owner == owner::kOther);
  }

  static bool IsRegister(int32_t operand) {
    return (static_cast<uint32_t>(operand) >> kSpaceShift) == 0;
  }
  bool IsRealConstant(int32_t operand) const {
    if ((static_cast<uint32_t>(operand) >> kSpaceShift) != 1) return false;
    const size_t index = static_cast<size_t>((operand & kOffsetMask) / kValueSize);
    return index < p_.constants.size() && p_.constants[index].kind == RValue::kReal;
  }
  // Moves an instruction of family `generic` to its kind of family
  // `constant` where its left operand (none to check: -1) is a register and
  // its right one a real constant.
  void PreferConstant(RInstruction& in, Op generic, Op constant, int32_t left,
                      int32_t right) const {
    if ((left == -1 || IsRegister(left)) && IsRealConstant(right))
      in.op = static_cast<uint8_t>(in.op - generic + constant);
  }

  bool IsLeafBinary(const RToken& n) const {
    return n.kind == RToken::kBinary && n.id >= 0 && n.id <= 0xFF && n.child_count() == 2 &&
           IsLeaf(n.children[0]) && IsLeaf(n.children[1]);
  }

  // The operand holding the node's value: a leaf itself, or a new temporary
  // it is computed into (the caller gives temporaries back).
  int32_t Value(const RToken& n, bool& temporary) {
    int32_t operand;
    temporary = false;
    if (Leaf(n, operand)) return operand;
    temporary = true;
    const int32_t t = Temp();
    Expr(n, t);
    return RegisterOperand(std::min(t, kMaxValues));
  }

  // ---- Expressions ----

  // Code that leaves the node's value in dst (a register or the result),
  // writing it as the walk writes its target.
  void Expr(const RToken& n, int32_t dst) {
    dst = Into(dst);
    // Operator tokens fit a byte; a node naming another is the walk's to
    // judge.
    const bool operator_fits = n.id >= 0 && n.id <= 0xFF;
    if (depth_ >= kMaxNesting ||
        ((n.kind == RToken::kUnary || n.kind == RToken::kBinary) && !operator_fits)) {
      Emit(kEvalTree, &n).a = dst;
      return;
    }
    ++depth_;
    const int32_t mark = next_;
    int32_t operand;
    switch (n.kind) {
      case RToken::kConstant:
      case RToken::kFixedVariable:
        if (Leaf(n, operand)) {
          RInstruction& in = Emit(kMove, &n);
          in.a = dst;
          in.b = operand;
        } else {
          Emit(IsSelfUserVariable(n) ? kLoadSelf : kLoadFixed, &n).a = dst;
        }
        break;
      case RToken::kVariable:
        Variable(n, dst);
        break;
      case RToken::kCall:
        Call(n, dst);
        break;
      case RToken::kUnary:
        if (n.child_count() < 1) {
          Fail(n.position, kExpressionExpectedSub);
        } else if (Leaf(n.children[0], operand)) {
          RInstruction& in = Emit(kUnaryLeaf, &n);
          in.a = dst;
          in.b = operand;
          in.sub = static_cast<uint8_t>(n.id);
        } else {
          Expr(n.children[0], dst);
          RInstruction& in = Emit(kUnary, &n);
          in.a = dst;
          in.sub = static_cast<uint8_t>(n.id);
        }
        break;
      case RToken::kBinary:
        if (n.child_count() < 2) {
          Fail(n.position, kExpressionExpectedSub);
        } else if (IsLeafBinary(n)) {
          RInstruction& in = Emit(OfOperator(kBinaryLeafPlus, n.id), &n);
          in.a = dst;
          in.sub = static_cast<uint8_t>(n.id);
          Leaf(n.children[0], in.b);
          Leaf(n.children[1], in.c);
          PreferConstant(in, kBinaryLeafPlus, kBinaryLeafConstantPlus, in.b, in.c);
        } else {
          // The left operand goes into the destination first, as in the
          // walk, and is checked before the right one is evaluated.
          Expr(n.children[0], dst);
          bool temporary;
          const int32_t right = Value(n.children[1], temporary);
          RInstruction& in = Emit(OfOperator(kBinaryPlus, n.id), &n);
          in.a = dst;
          in.c = right;
          in.sub = static_cast<uint8_t>(n.id);
          PreferConstant(in, kBinaryPlus, kBinaryConstantPlus, -1, right);
        }
        break;
      default:
        Fail(n.position, kExpressionExpectedSub);
        break;
    }
    next_ = mark;
    --depth_;
  }

  // The owner and indices of a variable node into registers, evaluated and
  // checked in the walk's order; fills owner (b, or the owner itself with
  // kStaticOwner) and index registers (c, e) of the instruction to come.
  struct AccessRegisters {
    int32_t owner = owner::kUnprefixed;
    bool static_owner = true;
    int32_t first = kNoRegister;
    int32_t second = kNoRegister;
  };
  AccessRegisters Access(const RToken& n) {
    AccessRegisters regs;
    const int32_t count = n.child_count();
    if (count == 0) return regs;
    const RToken& owner_node = n.children[0];
    if (owner_node.kind == RToken::kConstant && owner_node.value.kind == RValue::kReal) {
      regs.owner = OwnerOfReal(owner_node.value.real);
    } else {
      regs.static_owner = false;
      regs.owner = Temp();
      Expr(owner_node, regs.owner);
      Emit(kOwner, &owner_node).a = regs.owner;
    }
    if (count >= 2) {
      regs.first = Index(n.children[1]);
      if (count >= 3) regs.second = Index(n.children[2]);
    }
    return regs;
  }
  // A new register holding the checked value of an index node.
  int32_t Index(const RToken& n) {
    const int32_t r = Temp();
    int32_t operand;
    if (Leaf(n, operand)) {
      RInstruction& in = Emit(kIndexLeaf, &n);
      in.a = r;
      in.b = operand;
    } else {
      Expr(n, r);
      Emit(kIndex, &n).a = r;
    }
    return r;
  }

  // Whether the variable node names a user variable of self through a
  // constant owner (none, or self).
  static bool IsSelfUserVariable(const RToken& n) {
    if (n.id < kFirstUserVariableId || n.slot >= 0) return false;
    int32_t owner = n.owner;
    if (n.kind == RToken::kVariable) {
      if (n.child_count() == 0) return false;
      const RToken& owner_node = n.children[0];
      if (owner_node.kind != RToken::kConstant || owner_node.value.kind != RValue::kReal)
        return false;
      owner = OwnerOfReal(owner_node.value.real);
    } else if (n.kind != RToken::kFixedVariable) {
      return false;
    }
    return owner == owner::kUnprefixed || owner == owner::kSelf;
  }
  static void SetAccess(RInstruction& in, const AccessRegisters& regs) {
    in.b = regs.owner;
    if (regs.static_owner) in.flags |= kStaticOwner;
    in.c = regs.first;
    in.e = regs.second;
  }

  void Variable(const RToken& n, int32_t dst) {
    const int32_t count = n.child_count();
    if (IsSelfUserVariable(n) && count >= 2 && count <= 3 && IsLeaf(n.children[1]) &&
        (count == 2 || IsLeaf(n.children[2]))) {
      // Reading leaves and a variable of self changes nothing: where the
      // indices are not plain, the walk reads the node with its messages.
      RInstruction& in = Emit(kSelfCell, &n);
      in.a = dst;
      Leaf(n.children[1], in.b);
      if (count == 3) {
        Leaf(n.children[2], in.c);
        in.flags |= kTwoIndices;
      }
      return;
    }
    const AccessRegisters regs = Access(n);
    RInstruction& in = Emit(kLoadAccess, &n);
    in.a = dst;
    SetAccess(in, regs);
    if (IsSelfUserVariable(n)) in.flags |= kSelfTarget;
  }

  void Call(const RToken& n, int32_t dst) {
    static_assert(kMaxCallArguments == kArgumentSlotCount);
    // The argument values go to the area of this nesting, which is clean.
    int32_t base = p_.areas + call_depth_ * kArgumentSlotCount;
    const bool in_area = call_depth_ < p_.area_count;
    if (!in_area) {
      base = next_;
      for (int32_t i = 0; i < kArgumentSlotCount; ++i) Temp();
    }
    const int32_t argc = std::min(n.child_count(), kMaxCallArguments);
    ++call_depth_;
    for (int32_t i = 0; i < argc; ++i) Expr(n.children[static_cast<size_t>(i)], base + i);
    --call_depth_;
    RInstruction* in;
    if (n.id < kFirstScriptId) {
      const RFunction* function = GetFunction(n.id);
      in = &Emit(kCallBuiltin, &n);
      in->d = static_cast<int32_t>(p_.routines.size());
      p_.routines.push_back(function != nullptr ? function->routine : nullptr);
    } else {
      in = &Emit(kCallScript, &n);
      in->d = n.id - kFirstScriptId;
    }
    in->a = dst;
    in->b = base;
    in->c = argc;
    if (!in_area) in->flags |= kFreshArguments;
  }

  // ---- Statements ----

  void Stmt(const RToken& n, int32_t res) {
    if (depth_ >= kMaxNesting) {
      Tree(n, res);
      return;
    }
    ++depth_;
    const int32_t mark = next_;
    // A statement without the children its kind needs is no statement.
    if (n.child_count() < ChildrenNeeded(n.kind)) {
      Fail(n.position, kStatementExpected);
      --depth_;
      return;
    }
    switch (n.kind) {
      case RToken::kCall:
        Call(n, Into(res));
        break;
      case RToken::kAssign:
        Assign(n, res);
        break;
      case RToken::kBlock:
        for (const RToken& statement : n.children) Stmt(statement, res);
        break;
      case RToken::kIf: {
        const int32_t otherwise = Label();
        Condition(n.children[0], kIfTruth, kExpressionExpected, false, otherwise);
        Stmt(n.children[1], res);
        if (n.child_count() > 2) {
          const int32_t end = Label();
          Jump(end);
          Bind(otherwise);
          Stmt(n.children[2], res);
          Bind(end);
        } else {
          Bind(otherwise);
        }
        break;
      }
      case RToken::kWhile: {
        const int32_t body = Label(), test = Label(), end = Label();
        Jump(test);
        Bind(body);
        Loop(n.children[1], res, end, test);
        Bind(test);
        Condition(n.children[0], 0, kBooleanExpected, true, body);
        Bind(end);
        break;
      }
      case RToken::kDo: {
        const int32_t body = Label(), test = Label(), end = Label();
        Bind(body);
        Loop(n.children[0], res, end, test);
        Bind(test);
        Condition(n.children[1], 0, kBooleanExpected, false, body);
        Bind(end);
        break;
      }
      case RToken::kFor: {
        // The initial and step statements belong to the enclosing
        // statement: their break or continue leaves this loop.
        const int32_t body = Label(), step = Label(), test = Label(), end = Label();
        Stmt(n.children[0], kDiscard);
        Jump(test);
        Bind(body);
        Loop(n.children[3], res, end, step);
        Bind(step);
        Stmt(n.children[2], kDiscard);
        Bind(test);
        Condition(n.children[1], 0, kExpressionExpected, true, body);
        Bind(end);
        break;
      }
      case RToken::kRepeat: {
        const int32_t count = Temp();
        Expr(n.children[0], count);
        Emit(kRepeatStart, &n.children[0]).a = count;
        const int32_t body = Label(), test = Label(), end = Label();
        Jump(test);
        Bind(body);
        Loop(n.children[1], res, end, test);
        Bind(test);
        RInstruction& next = Emit(kRepeatNext);
        next.a = count;
        next.d = body;
        Bind(end);
        break;
      }
      case RToken::kWith: {
        const int32_t target = Temp();
        Expr(n.children[0], target);
        const int32_t broken = Label(), end = Label();
        RInstruction& with = Emit(kWith, &n);
        with.a = target;
        with.c = broken;
        with.d = end;
        next_ = mark;
        targets_.push_back({TargetKind::kWith, -1, -1});
        Stmt(n.children[1], res);
        targets_.pop_back();
        Return(run::kNormal);
        // A break out of a single instance's body breaks what encloses
        // the with statement.
        Bind(broken);
        Break();
        Bind(end);
        break;
      }
      case RToken::kSwitch:
        Switch(n, res);
        break;
      case RToken::kExit:
        Return(run::kExit);
        break;
      case RToken::kReturn:
        if (n.child_count() > 0) Expr(n.children[0], Into(res));
        Return(run::kExit);
        break;
      case RToken::kBreak:
        Break();
        break;
      case RToken::kContinue:
        Continue();
        break;
      case RToken::kVar:
        break;
      case RToken::kCase:
        Fail(n.position, kCaseOutside);
        break;
      case RToken::kDefault:
        Fail(n.position, kDefaultOutside);
        break;
      default:
        Fail(n.position, kStatementExpected);
        break;
    }
    next_ = mark;
    --depth_;
  }

  static int32_t ChildrenNeeded(int32_t kind) {
    switch (kind) {
      case RToken::kIf:
      case RToken::kWhile:
      case RToken::kDo:
      case RToken::kRepeat:
      case RToken::kWith:
        return 2;
      case RToken::kFor:
        return 4;
      default:
        return 0;
    }
  }

  // A loop body: break ends the loop, continue goes on to its next turn.
  void Loop(const RToken& body, int32_t res, int32_t end, int32_t next) {
    targets_.push_back({TargetKind::kLoop, end, next});
    Stmt(body, res);
    targets_.pop_back();
  }

  void Break() {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
      if (it->kind == TargetKind::kWith) break;
      Jump(it->break_label);
      return;
    }
    Return(run::kBreak);
  }

  void Continue() {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
      if (it->kind == TargetKind::kSwitch) continue;
      if (it->kind == TargetKind::kWith) break;
      Jump(it->continue_label);
      return;
    }
    Return(run::kContinue);
  }

  // A statement left to the walk; its break and continue act here.
  void Tree(const RToken& n, int32_t res) {
    const int32_t broken = Label(), next = Label(), end = Label();
    RInstruction& in = Emit(kExecTree, &n);
    in.a = Into(res);
    in.c = broken;
    in.e = next;
    in.d = end;
    Bind(broken);
    Break();
    Bind(next);
    Continue();
    Bind(end);
  }

  // A jump to `label` when the condition's truth (by the if statement's rule
  // or the loops') is `when`; a string fails with the message.
  void Condition(const RToken& n, uint16_t truth, Message message, bool when, int32_t label) {
    const uint16_t flags = truth | (when ? kJumpWhenTrue : 0);
    const int32_t mark = next_;
    RInstruction* in;
    if (IsLeafBinary(n)) {
      in = &Emit(OfOperator(kJumpBinaryPlus, n.id), &n);
      in->sub = static_cast<uint8_t>(n.id);
      Leaf(n.children[0], in->b);
      Leaf(n.children[1], in->c);
      PreferConstant(*in, kJumpBinaryPlus, kJumpBinaryConstantPlus, in->b, in->c);
    } else {
      bool temporary;
      const int32_t value = Value(n, temporary);
      in = &Emit(kJumpTruth, &n);
      in->a = value;
    }
    in->flags = flags;
    in->e = message;
    in->d = label;
    next_ = mark;
  }

  void Switch(const RToken& n, int32_t res) {
    const int32_t count = n.child_count();
    if (count < 1) return;
    const int32_t value = Temp();
    Expr(n.children[0], value);
    std::vector<int32_t> starts(static_cast<size_t>(count), -1);
    const int32_t end = Label();
    bool stopped = false;
    for (int32_t i = 1; i < count && !stopped; ++i) {
      const RToken& label = n.children[static_cast<size_t>(i)];
      if (label.kind == RToken::kDefault) {
        starts[static_cast<size_t>(i)] = Label();
        Jump(starts[static_cast<size_t>(i)]);
        stopped = true;
      } else if (label.kind == RToken::kCase && label.child_count() > 0) {
        const int32_t mark = next_;
        bool temporary;
        const int32_t operand = Value(label.children[0], temporary);
        starts[static_cast<size_t>(i)] = Label();
        RInstruction& in = Emit(kSwitchCase, &label);
        in.a = value;
        in.b = operand;
        in.d = starts[static_cast<size_t>(i)];
        next_ = mark;
      }
    }
    if (!stopped) Jump(end);
    targets_.push_back({TargetKind::kSwitch, end, -1});
    for (int32_t i = 1; i < count; ++i) {
      const RToken& statement = n.children[static_cast<size_t>(i)];
      if (starts[static_cast<size_t>(i)] >= 0) Bind(starts[static_cast<size_t>(i)]);
      if (statement.kind == RToken::kCase || statement.kind == RToken::kDefault) continue;
      Stmt(statement, res);
    }
    targets_.pop_back();
    Bind(end);
  }

  void Assign(const RToken& n, int32_t res) {
    if (n.child_count() < 2) {
      Fail(n.position, kCannotAssign);
      return;
    }
    const RToken& target = n.children[0];
    const RToken& value = n.children[1];
    if (target.kind != RToken::kVariable && target.kind != RToken::kFixedVariable) {
      Fail(n.position, kCannotAssign);
      return;
    }
    if (target.kind == RToken::kFixedVariable && target.slot >= 0) {
      // A declared local: its register is the target.
      if (n.id == op::kAssign && IsLeafBinary(value)) {
        RInstruction& in = Emit(OfOperator(kSetLocalBinaryPlus, value.id), &n);
        in.a = p_.locals_from + target.slot;
        in.d = res;
        in.sub = static_cast<uint8_t>(value.id);
        Leaf(value.children[0], in.b);
        Leaf(value.children[1], in.c);
        PreferConstant(in, kSetLocalBinaryPlus, kSetLocalBinaryConstantPlus, in.b, in.c);
        return;
      }
      bool temporary;
      const int32_t operand = Value(value, temporary);
      // An operator the language lacks (0) fails in the walk's words.
      const int32_t binary = CompoundAssignmentOperator(n.id);
      RInstruction& in =
          Emit(n.id == op::kAssign ? uint8_t{kSetLocal} : OfOperator(kOpLocalPlus, binary), &n);
      in.a = p_.locals_from + target.slot;
      in.b = operand;
      in.d = res;
      in.sub = static_cast<uint8_t>(binary);
      if (temporary) in.flags |= kTemporary;
      if (in.op != kSetLocal) PreferConstant(in, kOpLocalPlus, kOpLocalConstantPlus, -1, operand);
      return;
    }
    AccessRegisters regs;
    if (target.kind == RToken::kVariable) regs = Access(target);
    bool temporary;
    const int32_t operand = Value(value, temporary);
    RInstruction& in = Emit(kAssign, &n);
    if (target.kind == RToken::kVariable) SetAccess(in, regs);
    in.a = operand;
    in.d = res;
    if (temporary) in.flags |= kTemporary;
    if (IsSelfUserVariable(target)) in.flags |= kSelfTarget;
  }

  const CCode& code_;
  CProgram& p_;
  const bool counting_;
  int32_t count_ = 0;
  RInstruction uncounted_;  // what a counting builder writes instructions to
  int32_t next_ = 0;
  int32_t high_ = 0;
  int32_t depth_ = 0;
  int32_t call_depth_ = 0;
  std::vector<int32_t> labels_;
  std::vector<Target> targets_;
  std::vector<RealPlace> reals_;                         // the real constants' places by their bits
  std::unordered_map<std::string_view, int32_t> texts_;  // the text constants' places
};

// ---- Running ----

struct RMachine {
  RunContext& ctx;
  const CProgram& program;
  RValue* const result;
  RValue* const regs;
  const RValue* base[3];

  const RValue* Operand(int32_t operand) const {
    const auto bits = static_cast<uint32_t>(operand);
    return reinterpret_cast<const RValue*>(
        reinterpret_cast<const char*>(base[bits >> kSpaceShift]) + (bits & kOffsetMask));
  }
  // A register operand.
  RValue* Register(int32_t operand) const {
    return reinterpret_cast<RValue*>(reinterpret_cast<char*>(regs) + operand);
  }
  // The real of a constant operand known to be one.
  double ConstantReal(int32_t operand) const {
    return reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(base[1]) +
                                           (operand & kOffsetMask))
        ->real;
  }
  // The result of an assignment, unless it is discarded.
  void SetResult(int32_t res, double value) const {
    if (res == kResult) SetRealValue(*result, value);
  }
  // A temporary register named as an operand.
  RValue* Temporary(int32_t operand) const { return const_cast<RValue*>(Operand(operand)); }
  RValue& Dst(int32_t dst) const { return dst >= 0 ? regs[dst] : *result; }
  int32_t Fail(int32_t position, Message message) const {
    RecordCodeError(ctx.code, position, kMessages[message]);
    return run::kError;
  }
};

int32_t Run(RMachine& m, const RInstruction* ip);

// The value of a leaf operand that is an unset local, read by the walk into
// `into` (its message, or 0 by the game's setting). Null when that failed.
[[gnu::noinline]] const RValue* ReadUnsetLeaf(RMachine& m, const RToken& leaf, RValue& into) {
  return WalkEval(m.ctx, leaf, into) == run::kNormal ? &into : nullptr;
}

inline bool UnaryReal(int32_t op, double& value) {
  switch (op) {
    case op::kNot:
      value = value < 0.5 ? 1.0 : 0.0;
      return true;
    case op::kPlus:
      return true;
    case op::kMinus:
      value = -value;
      return true;
    default:
      return false;
  }
}

// Whether the string of `target` may be rewritten in place: no holder of
// its buffer must keep the old text but `also`, which the step overwrites.
inline bool Rewritable(const RString& target, const RValue* also) {
  const uint32_t holders = target.use_count();
  return holders == 1 || (holders == 2 && also != nullptr && also->string.SharesBufferWith(target));
}

// Joins two strings into `out`'s own buffer where that changes nothing
// anyone else sees; false leaves everything to the general path.
inline bool JoinInPlace(RValue& out, const RValue& left, const RValue& right, const RValue* also) {
  if (!Rewritable(out.string, also)) return false;
  if (&out != &left && left.string.SharesBufferWith(out.string)) return false;
  if (!out.string.ConcatenateInPlace(left.string.view(), right.string.view())) return false;
  out.kind = RValue::kString;
  return true;
}

// A comparison of two strings, byte by byte as the operators compare them;
// false for an operator that is no comparison.
inline bool CompareStrings(int32_t op, const RString& left, const RString& right, double& out) {
  int c;
  switch (op) {
    case op::kAssign:
    case op::kEqual:
      out = left == right ? 1.0 : 0.0;
      return true;
    case op::kNotEqual:
      out = left == right ? 0.0 : 1.0;
      return true;
    case op::kLess:
    case op::kLessEqual:
    case op::kGreaterEqual:
    case op::kGreater:
      c = Compare(left, right);
      out = (op == op::kLess        ? c < 0
             : op == op::kLessEqual ? c <= 0
             : op == op::kGreater   ? c > 0
                                    : c >= 0)
                ? 1.0
                : 0.0;
      return true;
    default:
      return false;
  }
}

// The operator on two values that are not both reals, into out, which holds
// a copy of the left one; a string left behind by a real result is let go.
inline bool BinaryOnValues(const CCode* code, int32_t position, int32_t op, RValue& out,
                           const RValue& right) {
  if (!BinaryOperation(code, position, op, out, right)) return false;
  if (out.kind == RValue::kReal && !out.string.empty()) out.string = RString();
  return true;
}

[[gnu::noinline]] int32_t BinaryLeafSlow(RMachine& m, const RInstruction& in) {
  const RValue* left = m.Operand(in.b);
  const RValue* right = m.Operand(in.c);
  RValue& out = m.Dst(in.a);
  if (left->kind == kUnsetLocal || right->kind == kUnsetLocal)
    return WalkEval(m.ctx, *in.node, out);
  if (in.sub == op::kPlus && left->kind == RValue::kString && right->kind == RValue::kString &&
      JoinInPlace(out, *left, *right, nullptr))
    return run::kNormal;
  double compared;
  if (left->kind == RValue::kString && right->kind == RValue::kString &&
      CompareStrings(in.sub, left->string, right->string, compared)) {
    SetRealValue(out, compared);
    return run::kNormal;
  }
  CopyValue(out, *left);
  return BinaryOnValues(m.ctx.code, in.node->children[1].position, in.sub, out, *right)
             ? run::kNormal
             : run::kError;
}

[[gnu::noinline]] int32_t BinarySlow(RMachine& m, const RInstruction& in) {
  RValue& out = m.Dst(in.a);
  const RValue* right = m.Operand(in.c);
  const RToken& right_node = in.node->children[1];
  RValue read;
  if (right->kind == kUnsetLocal && !(right = ReadUnsetLeaf(m, right_node, read)))
    return run::kError;
  return BinaryOnValues(m.ctx.code, right_node.position, in.sub, out, *right) ? run::kNormal
                                                                              : run::kError;
}

// The value of the assignment's value operand, as a value the store may
// take (and move into the result): a temporary itself, else a copy in
// `copy`.
RValue* AssignedValue(RMachine& m, const RInstruction& in, int32_t operand, RValue& copy) {
  if (in.flags & kTemporary) return m.Temporary(operand);
  const RValue* value = m.Operand(operand);
  if (value->kind == kUnsetLocal)
    return const_cast<RValue*>(ReadUnsetLeaf(m, in.node->children[1], copy));
  CopyValue(copy, *value);
  return &copy;
}

RAccess AccessOf(const RMachine& m, const RInstruction& in, const RToken& target) {
  RAccess a;
  a.id = target.id;
  a.slot = target.slot;
  if (target.kind == RToken::kFixedVariable) {
    a.owner = target.owner;
    return a;
  }
  a.owner = (in.flags & kStaticOwner) ? in.b : static_cast<int32_t>(m.regs[in.b].real);
  if (in.c >= 0) {
    a.index = static_cast<int32_t>(m.regs[in.c].real);
    if (in.e >= 0) a.index = a.index * kArrayRowLength + static_cast<int32_t>(m.regs[in.e].real);
  }
  return a;
}

// The general assignment, from a value operand on.
[[gnu::noinline]] int32_t AssignSlow(RMachine& m, const RInstruction& in, int32_t operand) {
  const RToken& target = in.node->children[0];
  RValue copy;
  RValue* value = AssignedValue(m, in, operand, copy);
  if (value == nullptr) return run::kError;
  RValue discarded;
  RValue& result = in.d == kDiscard ? discarded : m.Dst(in.d);
  return AssignValue(m.ctx, *in.node, AccessOf(m, in, target), *value, result);
}

[[gnu::noinline]] int32_t SetLocalBinarySlow(RMachine& m, const RInstruction& in) {
  const RValue* left = m.Operand(in.b);
  const RValue* right = m.Operand(in.c);
  RValue* also = in.d == kDiscard ? nullptr : &m.Dst(in.d);
  if (in.sub == op::kPlus && left->kind == RValue::kString && right->kind == RValue::kString) {
    RValue& target = m.regs[in.a];
    if (JoinInPlace(target, *left, *right, also)) {
      if (also != nullptr) *also = target;
      return run::kNormal;
    }
  }
  RValue discarded;
  return WalkExec(m.ctx, *in.node, also != nullptr ? *also : discarded);
}

[[gnu::noinline]] int32_t OpLocalSlow(RMachine& m, const RInstruction& in) {
  RValue& target = m.regs[in.a];
  const RValue* value = m.Operand(in.b);
  if (in.sub == op::kPlus && target.kind == RValue::kString && value->kind == RValue::kString &&
      target.string.size() <= RString::kMaxLength - value->string.size()) {
    RValue* also = in.d == kDiscard ? nullptr : &m.Dst(in.d);
    if (!(Rewritable(target.string, also) &&
          target.string.ConcatenateInPlace(target.string.view(), value->string.view())))
      target.string.Append(value->string.view());
    if (also != nullptr) *also = target;
    return run::kNormal;
  }
  return AssignSlow(m, in, in.b);
}

[[gnu::noinline]] int32_t Condition(RMachine& m, const RInstruction& in, bool& truth) {
  RValue scratch;
  const RValue* value;
  if (IsJumpBinary(in.op)) {
    const RValue* left = m.Operand(in.b);
    const RValue* right = m.Operand(in.c);
    double compared;
    if (left->kind == RValue::kString && right->kind == RValue::kString &&
        CompareStrings(in.sub, left->string, right->string, compared)) {
      truth = compared != 0;
      return run::kNormal;
    }
    if (left->kind == kUnsetLocal || right->kind == kUnsetLocal) {
      if (WalkEval(m.ctx, *in.node, scratch) != run::kNormal) return run::kError;
    } else {
      CopyValue(scratch, *left);
      if (!BinaryOnValues(m.ctx.code, in.node->children[1].position, in.sub, scratch, *right))
        return run::kError;
    }
    value = &scratch;
  } else {
    value = m.Operand(in.a);
    if (value->kind == kUnsetLocal && !(value = ReadUnsetLeaf(m, *in.node, scratch)))
      return run::kError;
  }
  if (value->kind != RValue::kReal) return m.Fail(in.node->position, static_cast<Message>(in.e));
  truth = (in.flags & kIfTruth) ? IsTrueForIf(value->real) : IsTrue(value->real);
  return run::kNormal;
}

// Whether a case label that is an unset local matches the switch value.
[[gnu::noinline]] int32_t UnsetCaseMatches(RMachine& m, const RInstruction& in, bool& same) {
  RValue read;
  const RValue* label = ReadUnsetLeaf(m, in.node->children[0], read);
  if (label == nullptr) return run::kError;
  same = SameValue(m.regs[in.a], *label);
  return run::kNormal;
}

// Makes argument values real 0 again.
inline void ClearArguments(RValue* args, int32_t from, int32_t to) {
  for (RValue* value = args + from; value != args + to; ++value) SetRealValue(*value, 0.0);
}

[[gnu::noinline]] int32_t CallBuiltin(RMachine& m, const RInstruction& in) {
  RValue* const args = m.regs + in.b;
  if (in.flags & kFreshArguments) ClearArguments(args, in.c, kArgumentSlotCount);
  RValue& out = m.Dst(in.a);
  SetRealValue(out, 0.0);
  if (FunctionRoutine routine = m.program.routines[static_cast<size_t>(in.d)])
    routine(m.ctx.self, m.ctx.other, in.c, args, out);
  // A routine only reads its arguments.
  ClearArguments(args, 0, in.c);
  return run::kNormal;
}

// Whether a run of the code may write its argument slots; true when its
// program is to be built, rebuilt or walked.
bool MayWriteArguments(const CCode& code) {
  const CProgram* program = code.program.get();
  return program == nullptr || !program->usable || program->writes_arguments ||
         program->argument_rows != ArgumentRowsStart || tree_walking;
}

// Runs the program on registers lent for the run: the argument areas and
// the temporaries real 0, the declared locals unset; `arguments` are the
// argument slots.
[[gnu::always_inline]] inline int32_t RunOnRegisters(CInstance* self, CInstance* other, CCode* code,
                                                     const CProgram& program,
                                                     const RValue* arguments, RValue& result) {
  LentRegisters registers(static_cast<size_t>(program.registers));
  const auto locals_from = static_cast<size_t>(program.locals_from);
  registers.Unset(locals_from, static_cast<size_t>(program.locals));
  RValue* const regs = registers.data();
  RunContext ctx{self, other, regs + locals_from, nullptr, code};
  RMachine m{ctx, program, &result, regs, {regs, program.constants.data(), arguments}};
  const int32_t r = Run(m, program.code.data());
  // A run that ends well leaves its argument areas as it found them.
  if (r != run::kError) registers.LeftFresh(locals_from);
  return r;
}

// Runs the program of a script's code on `frame` as its argument slots:
// what ExecuteCodeOrError does for a code object whose program is built and
// runnable, without the checks that cannot fail here.
[[gnu::always_inline]] inline bool RunScriptProgram(const RMachine& m, CCode* code,
                                                    const CProgram& program, RValue* frame,
                                                    RValue& result) {
  ClearCodeError();
  const RunOfCode run(code);
  const ArgumentFrame arguments(frame);
  SetRealValue(result, 0.0);
  return RunOnRegisters(m.ctx.self, m.ctx.other, code, program, frame, result) != run::kError;
}

[[gnu::noinline]] int32_t CallScript(RMachine& m, const RInstruction& in) {
  CScript* script = GetScript(in.d);
  if (script == nullptr || !script->code) {
    // A script that is gone records nothing of its own.
    if (!CodeErrorFlag()) return m.Fail(in.node->position, kUnknownScript);
    return run::kError;
  }
  RValue* const args = m.regs + in.b;
  if (in.flags & kFreshArguments) ClearArguments(args, in.c, kArgumentSlotCount);
  CCode* code = script->code.get();
  RValue& out = m.Dst(in.a);
  const CProgram* program = code->program.get();
  bool ok;
  bool writes;
  if (program != nullptr && program->usable && program->argument_rows == ArgumentRowsStart &&
      !tree_walking && code->compiled && !InterpreterStackExhausted()) {
    writes = program->writes_arguments;
    ok = RunScriptProgram(m, code, *program, args, out);
    if (!ok) ScriptRunFailed(in.d, out);
  } else {
    // Asked first: the run may free the code.
    writes = MayWriteArguments(*code);
    ok = RunScriptOnFrame(in.d, code, m.ctx.self, m.ctx.other, args, out);
  }
  ClearArguments(args, 0, writes ? kArgumentSlotCount : in.c);
  return ok ? run::kNormal : run::kError;
}

[[gnu::noinline]] int32_t LoadFixed(RMachine& m, const RInstruction& in) {
  const RToken& n = *in.node;
  RAccess a;
  a.owner = n.owner;
  a.id = n.id;
  a.slot = n.slot;
  return ReadVariable(m.ctx, a, n.position, m.Dst(in.a));
}

[[gnu::noinline]] int32_t LoadAccess(RMachine& m, const RInstruction& in) {
  return ReadVariable(m.ctx, AccessOf(m, in, *in.node), in.node->position, m.Dst(in.a));
}

// The index a value names when it is a real inside the array bounds,
// rounded as the checks round it; false leaves the value to the checks and
// their messages.
[[gnu::always_inline]] inline bool PlainIndex(const RValue& value, int32_t& index) {
  if (value.kind != RValue::kReal) return false;
  const double x = value.real;
  if (!(x >= 0 && x < kArrayRowLength)) return false;
  auto whole = static_cast<int32_t>(x);
  if (whole != x) {
    const double rounded = std::nearbyint(x);
    if (!(rounded < kArrayRowLength)) return false;
    whole = static_cast<int32_t>(rounded);
  }
  index = whole;
  return true;
}

// Row and cell of an array index of one index (row 0) or two.
struct RCell {
  size_t row = 0;
  size_t cell = 0;
};

// The row and cell that the checked index registers c and e of a variable
// instruction name (none: the scalar).
[[gnu::always_inline]] inline RCell CellOfRegisters(const RMachine& m, const RInstruction& in) {
  RCell at;
  if (in.c < 0) return at;
  const auto first = static_cast<size_t>(m.regs[in.c].real);
  if (in.e < 0) {
    at.cell = first;
  } else {
    at.row = first;
    at.cell = static_cast<size_t>(m.regs[in.e].real);
  }
  return at;
}

// The stored value of self's user variable `id` at the cell, or null when
// it is missing.
[[gnu::always_inline]] inline RValue* SelfCell(const RMachine& m, const RInstruction& in,
                                               int32_t id, RCell at) {
  RVariable* variable = m.ctx.self->variables.FindNear(id, in.place);
  return variable != nullptr ? variable->Cell(at.row, at.cell) : nullptr;
}

// An assignment to a user variable of self done in place: a plain one, or a
// compound one of reals by a real operator on a value that exists. False,
// with nothing changed, leaves the assignment to the general path.
[[gnu::always_inline]] inline bool AssignSelf(const RMachine& m, const RInstruction& in) {
  const RValue* value = m.Operand(in.a);
  if (value->kind == kUnsetLocal) return false;
  const RToken& node = *in.node;
  const RToken& target = node.children[0];
  const RCell at = target.kind == RToken::kVariable ? CellOfRegisters(m, in) : RCell();
  if (node.id == op::kAssign) {
    // The value lies in a register or among the constants, never in the
    // list, so growing the list leaves it where it is.
    CopyValue(m.ctx.self->variables.SlotNear(target.id, at.row, at.cell, in.place), *value);
    if (in.d == kDiscard) return true;
    if (value->kind != RValue::kReal && (in.flags & kTemporary)) {
      m.Dst(in.d) = std::move(*m.Temporary(in.a));
    } else {
      CopyValue(m.Dst(in.d), *value);
    }
    return true;
  }
  if (value->kind != RValue::kReal) return false;
  RValue* current = SelfCell(m, in, target.id, at);
  if (current == nullptr || current->kind != RValue::kReal) return false;
  double x = current->real;
  if (!RealFastPath(CompoundAssignmentOperator(node.id), x, value->real)) return false;
  current->real = x;
  if (in.d != kDiscard) SetRealValue(m.Dst(in.d), x);
  return true;
}

[[gnu::noinline]] int32_t Index(RMachine& m, const RInstruction& in);

// An index leaf that is no plain real: read as the walk reads it, then
// checked with the checks' messages.
[[gnu::noinline]] int32_t IndexLeafSlow(RMachine& m, const RInstruction& in) {
  const RValue* value = m.Operand(in.b);
  RValue& out = m.regs[in.a];
  if (value->kind == kUnsetLocal) {
    const int32_t r = WalkEval(m.ctx, *in.node, out);
    if (r != run::kNormal) return r;
  } else {
    CopyValue(out, *value);
  }
  return Index(m, in);
}

int32_t Owner(RMachine& m, const RInstruction& in) {
  RValue& value = m.regs[in.a];
  if (value.kind != RValue::kReal) return m.Fail(in.node->position, kOwnerType);
  value.real = OwnerOfReal(value.real);
  return run::kNormal;
}

[[gnu::noinline]] int32_t Index(RMachine& m, const RInstruction& in) {
  RValue& value = m.regs[in.a];
  if (value.kind != RValue::kReal) return m.Fail(in.node->position, kIndexType);
  // Rounded and range-checked as a double, so huge values and NaN never wrap
  // into the range.
  const double rounded = std::nearbyint(value.real);
  if (rounded < 0) return m.Fail(in.node->position, kIndexNegative);
  if (!(rounded < kArrayRowLength)) return m.Fail(in.node->position, kIndexTooLarge);
  value.real = rounded;
  return run::kNormal;
}

// A with statement: gives 0 to go on after it, -3 for a break out of a
// single instance's body, or the code that ends the run.
[[gnu::noinline]] int32_t With(RMachine& m, const RInstruction* ip) {
  const RToken& node = *ip->node;
  const RToken& body_node = node.children[1];
  return RunWith(m.ctx, node, m.regs[ip->a], [&] {
    // The walk checks its stack at every block.
    if (body_node.kind == RToken::kBlock && InterpreterStackExhausted())
      return m.Fail(body_node.position, kNestedTooDeeply);
    return Run(m, ip + 1);
  });
}

int32_t Run(RMachine& m, const RInstruction* ip) {
  // clang-format off
  static const void* const kHandlers[kOpCount] = {
      &&op_jump, &&op_return, &&op_fail, &&op_move, &&op_unary_leaf, &&op_unary,
      &&op_call_builtin, &&op_call_script, &&op_load_fixed, &&op_owner, &&op_index,
      &&op_index_leaf, &&op_load_access, &&op_load_self, &&op_self_cell, &&op_set_local,
      &&op_assign, &&op_jump_truth, &&op_switch_case, &&op_repeat_start, &&op_repeat_next,
      &&op_with, &&op_eval_tree, &&op_exec_tree,
#define KELVO_LABEL(family, name, token) &&op_##family##_##name,
      KELVO_FAMILIES(KELVO_LABEL)
#undef KELVO_LABEL
  };
  // clang-format on
  const RInstruction* const code = m.program.code.data();
  RValue* const R = m.regs;
  int32_t r;
#define KELVO_NEXT() goto* kHandlers[(++ip)->op]
#define KELVO_DISPATCH() goto* kHandlers[ip->op]
#define KELVO_CHECK(call)                       \
  do {                                          \
    if ((r = (call)) != run::kNormal) return r; \
    KELVO_NEXT();                               \
  } while (false)
#define KELVO_JUMP_IF(truth)                             \
  do {                                                   \
    if ((truth) == ((ip->flags & kJumpWhenTrue) != 0)) { \
      ip = code + ip->d;                                 \
      KELVO_DISPATCH();                                  \
    }                                                    \
    KELVO_NEXT();                                        \
  } while (false)

  KELVO_DISPATCH();

op_jump:
  ip = code + ip->d;
  KELVO_DISPATCH();

op_return:
  return ip->a;

op_fail:
  return m.Fail(ip->b, static_cast<Message>(ip->e));

op_move : {
  const RValue* value = m.Operand(ip->b);
  if (value->kind != kUnsetLocal) {
    CopyValue(m.Dst(ip->a), *value);
    KELVO_NEXT();
  }
  KELVO_CHECK(WalkEval(m.ctx, *ip->node, m.Dst(ip->a)));
}

op_unary_leaf : {
  const RValue* value = m.Operand(ip->b);
  if (value->kind == RValue::kReal) {
    double x = value->real;
    if (UnaryReal(ip->sub, x)) {
      SetRealValue(m.Dst(ip->a), x);
      KELVO_NEXT();
    }
  }
  KELVO_CHECK(WalkEval(m.ctx, *ip->node, m.Dst(ip->a)));
}

op_unary : {
  RValue& value = m.Dst(ip->a);
  if (value.kind == RValue::kReal && UnaryReal(ip->sub, value.real)) KELVO_NEXT();
  if (!UnaryOperation(m.ctx.code, ip->node->children[0].position, ip->sub, value))
    return run::kError;
  KELVO_NEXT();
}

op_call_builtin:
  KELVO_CHECK(CallBuiltin(m, *ip));

op_call_script:
  KELVO_CHECK(CallScript(m, *ip));

op_load_fixed:
  KELVO_CHECK(LoadFixed(m, *ip));

op_owner:
  KELVO_CHECK(Owner(m, *ip));

op_index:
  KELVO_CHECK(Index(m, *ip));

op_index_leaf : {
  int32_t index;
  if (PlainIndex(*m.Operand(ip->b), index)) {
    SetRealValue(R[ip->a], index);
    KELVO_NEXT();
  }
  KELVO_CHECK(IndexLeafSlow(m, *ip));
}

op_load_access:
  if (ip->flags & kSelfTarget) {
    if (const RValue* value = SelfCell(m, *ip, ip->node->id, CellOfRegisters(m, *ip))) {
      CopyValue(m.Dst(ip->a), *value);
      KELVO_NEXT();
    }
  }
  KELVO_CHECK(LoadAccess(m, *ip));

op_load_self:
  if (const RValue* value = SelfCell(m, *ip, ip->node->id, RCell())) {
    CopyValue(m.Dst(ip->a), *value);
    KELVO_NEXT();
  }
  KELVO_CHECK(LoadFixed(m, *ip));

op_self_cell : {
  int32_t first, second = 0;
  if (PlainIndex(*m.Operand(ip->b), first) &&
      (!(ip->flags & kTwoIndices) || PlainIndex(*m.Operand(ip->c), second))) {
    const RCell at = ip->flags & kTwoIndices
                         ? RCell{static_cast<size_t>(first), static_cast<size_t>(second)}
                         : RCell{0, static_cast<size_t>(first)};
    if (const RValue* value = SelfCell(m, *ip, ip->node->id, at)) {
      CopyValue(m.Dst(ip->a), *value);
      KELVO_NEXT();
    }
  }
  KELVO_CHECK(WalkEval(m.ctx, *ip->node, m.Dst(ip->a)));
}

op_set_local : {
  const RValue* value = m.Operand(ip->b);
  if (value->kind == kUnsetLocal) {
    KELVO_CHECK(AssignSlow(m, *ip, ip->b));
  }
  CopyValue(R[ip->a], *value);
  if (ip->d != kDiscard) {
    if (ip->flags & kTemporary) {
      m.Dst(ip->d) = std::move(*m.Temporary(ip->b));
    } else {
      CopyValue(m.Dst(ip->d), *value);
    }
  }
  KELVO_NEXT();
}

op_assign:
  if ((ip->flags & kSelfTarget) && AssignSelf(m, *ip)) KELVO_NEXT();
  KELVO_CHECK(AssignSlow(m, *ip, ip->a));

op_jump_truth : {
  bool truth;
  const RValue* value = m.Operand(ip->a);
  if (value->kind == RValue::kReal) {
    truth = (ip->flags & kIfTruth) ? IsTrueForIf(value->real) : IsTrue(value->real);
  } else if ((r = Condition(m, *ip, truth)) != run::kNormal) {
    return r;
  }
  KELVO_JUMP_IF(truth);
}

op_switch_case : {
  const RValue* label = m.Operand(ip->b);
  bool same;
  if (label->kind != kUnsetLocal) {
    same = SameValue(R[ip->a], *label);
  } else if ((r = UnsetCaseMatches(m, *ip, same)) != run::kNormal) {
    return r;
  }
  if (same) {
    ip = code + ip->d;
    KELVO_DISPATCH();
  }
  KELVO_NEXT();
}

op_repeat_start : {
  RValue& count = R[ip->a];
  if (count.kind != RValue::kReal) return m.Fail(ip->node->position, kRepeatCount);
  count.real = std::bit_cast<double>(number::RoundToInt64(count.real));
  KELVO_NEXT();
}

op_repeat_next : {
  RValue& count = R[ip->a];
  const int64_t left = std::bit_cast<int64_t>(count.real);
  if (left > 0) {
    count.real = std::bit_cast<double>(left - 1);
    ip = code + ip->d;
    KELVO_DISPATCH();
  }
  KELVO_NEXT();
}

op_with:
  r = With(m, ip);
  if (r == run::kNormal) {
    ip = code + ip->d;
  } else if (r == run::kBreak) {
    ip = code + ip->c;
  } else {
    return r;
  }
  KELVO_DISPATCH();

op_eval_tree:
  KELVO_CHECK(WalkEval(m.ctx, *ip->node, m.Dst(ip->a)));

op_exec_tree:
  r = WalkExec(m.ctx, *ip->node, m.Dst(ip->a));
  if (r == run::kNormal) {
    ip = code + ip->d;
  } else if (r == run::kBreak) {
    ip = code + ip->c;
  } else if (r == run::kContinue) {
    ip = code + ip->e;
  } else {
    return r;
  }
  KELVO_DISPATCH();

  // The instructions of one kind per operator, in two forms: any operands,
  // and a register on the left with a real constant on the right. A form
  // says how the left operand is found (LEFT), whether both operands are
  // reals (REALS) and what the right one's real is (RIGHT), given the
  // instruction's field that holds it, and which real case it takes (OPERATOR).
#define KELVO_HANDLERS(form, name, token, LEFT, REALS, RIGHT, OPERATOR)               \
  op_BinaryLeaf##form##_##name : {                                                    \
    const RValue* left = LEFT(b);                                                     \
    double x = left->real;                                                            \
    if (REALS(left, c) && OPERATOR<token>(ip->sub, x, RIGHT(c))) {                    \
      SetRealValue(m.Dst(ip->a), x);                                                  \
      KELVO_NEXT();                                                                   \
    }                                                                                 \
    KELVO_CHECK(BinaryLeafSlow(m, *ip));                                              \
  }                                                                                   \
  op_Binary##form##_##name : {                                                        \
    RValue& out = m.Dst(ip->a);                                                       \
    if (REALS(&out, c) && OPERATOR<token>(ip->sub, out.real, RIGHT(c))) KELVO_NEXT(); \
    KELVO_CHECK(BinarySlow(m, *ip));                                                  \
  }                                                                                   \
  op_SetLocalBinary##form##_##name : {                                                \
    const RValue* left = LEFT(b);                                                     \
    double x = left->real;                                                            \
    if (REALS(left, c) && OPERATOR<token>(ip->sub, x, RIGHT(c))) {                    \
      SetRealValue(R[ip->a], x);                                                      \
      m.SetResult(ip->d, x);                                                          \
      KELVO_NEXT();                                                                   \
    }                                                                                 \
    KELVO_CHECK(SetLocalBinarySlow(m, *ip));                                          \
  }                                                                                   \
  op_OpLocal##form##_##name : {                                                       \
    RValue& target = R[ip->a];                                                        \
    double x = target.real;                                                           \
    if (REALS(&target, b) && OPERATOR<token>(ip->sub, x, RIGHT(b))) {                 \
      target.real = x;                                                                \
      m.SetResult(ip->d, x);                                                          \
      KELVO_NEXT();                                                                   \
    }                                                                                 \
    KELVO_CHECK(OpLocalSlow(m, *ip));                                                 \
  }                                                                                   \
  op_JumpBinary##form##_##name : {                                                    \
    bool truth;                                                                       \
    const RValue* left = LEFT(b);                                                     \
    double x = left->real;                                                            \
    if (REALS(left, c) && OPERATOR<token>(ip->sub, x, RIGHT(c))) {                    \
      truth = (ip->flags & kIfTruth) ? IsTrueForIf(x) : IsTrue(x);                    \
    } else if ((r = Condition(m, *ip, truth)) != run::kNormal) {                      \
      return r;                                                                       \
    }                                                                                 \
    KELVO_JUMP_IF(truth);                                                             \
  }
#define KELVO_ANY_LEFT(field) m.Operand(ip->field)
#define KELVO_ANY_REALS(left, field) (((left)->kind | m.Operand(ip->field)->kind) == RValue::kReal)
#define KELVO_ANY_RIGHT(field) m.Operand(ip->field)->real
#define KELVO_CONSTANT_LEFT(field) m.Register(ip->field)
#define KELVO_CONSTANT_REALS(left, field) ((left)->kind == RValue::kReal)
#define KELVO_CONSTANT_RIGHT(field) m.ConstantReal(ip->field)
#define KELVO_ANY(family, name, token) \
  KELVO_HANDLERS(, name, token, KELVO_ANY_LEFT, KELVO_ANY_REALS, KELVO_ANY_RIGHT, RealOperator)
#define KELVO_CONSTANT(family, name, token)                                        \
  KELVO_HANDLERS(Constant, name, token, KELVO_CONSTANT_LEFT, KELVO_CONSTANT_REALS, \
                 KELVO_CONSTANT_RIGHT, RealOperatorByConstant)
  KELVO_OPERATORS(KELVO_ANY, )
  KELVO_OPERATORS(KELVO_CONSTANT, )
#undef KELVO_CONSTANT
#undef KELVO_ANY
#undef KELVO_CONSTANT_RIGHT
#undef KELVO_CONSTANT_REALS
#undef KELVO_CONSTANT_LEFT
#undef KELVO_ANY_RIGHT
#undef KELVO_ANY_REALS
#undef KELVO_ANY_LEFT
#undef KELVO_HANDLERS

#undef KELVO_JUMP_IF
#undef KELVO_CHECK
#undef KELVO_DISPATCH
#undef KELVO_NEXT
}

void FreeProgram(CProgram* program) { delete program; }

CProgram* Build(CCode& code) {
  SetProgramFreer(&FreeProgram);
  auto program = std::make_unique<CProgram>();
  const int32_t call_nesting = Builder::CallNesting(code.root, 0);
  {
    // Counted first, so that the instructions take one block of their
    // number, written once.
    CProgram sizing;
    Builder counter(code, sizing, true);
    counter.Build(call_nesting);
    program->code.reserve(counter.count());
    program->constants.reserve(sizing.constants.size());
    program->routines.reserve(sizing.routines.size());
  }
  program->usable = Builder(code, *program, false).Build(call_nesting);
  if (!program->usable) {
    // Nothing of it is needed any more.
    program->code.clear();
    program->code.shrink_to_fit();
    program->constants.clear();
    program->constants.shrink_to_fit();
  }
  code.program.reset(program.release());
  return code.program.get();
}

}  // namespace
}  // namespace code_program

const CProgram* ProgramToRun(CCode& code) {
  if (code_program::tree_walking) return nullptr;
  CProgram* program = code.program.get();
  // A program is rebuilt only while no run of the code uses it: the run
  // asking is the only one.
  if (program == nullptr || (program->argument_rows != ArgumentRowsStart && code.running == 1))
    program = code_program::Build(code);
  if (!program->usable || program->argument_rows != ArgumentRowsStart) return nullptr;
  return program;
}

int32_t RunCodeProgram(CInstance* self, CInstance* other, CCode* code, const CProgram& program,
                       RValue& result) {
  return code_program::RunOnRegisters(self, other, code, program, ArgumentSlots.data(), result);
}

void SetTreeWalking(bool walk) { code_program::tree_walking = walk; }
bool TreeWalking() { return code_program::tree_walking; }
