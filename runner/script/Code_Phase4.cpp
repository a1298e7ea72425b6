// Tree simplification.
#include "script/Code_Phase4.h"

#include <utility>
#include <vector>

#include "script/Code_Error.h"
#include "script/Code_Names.h"
#include "script/Code_Operator.h"
#include "script/Code_Variable.h"

namespace {

// The slots of the declared names by variable id, so that finding one costs
// the same however many the code declares. Declared names are user
// variables, indexed by their number among them; any other id (which the
// parser never lets through) is looked for in a list of its own.
class LocalSlots {
 public:
  int32_t Find(int32_t id) const {
    if (id >= kFirstUserVariableId) return user_.FindById(id - kFirstUserVariableId);
    for (const auto& [other, slot] : others_) {
      if (other == id) return slot;
    }
    return -1;
  }
  void Add(int32_t id, int32_t slot) {
    if (id >= kFirstUserVariableId) {
      user_.InsertFirstById(id - kFirstUserVariableId, slot);
    } else {
      others_.emplace_back(id, slot);
    }
  }
  void Clear() {
    user_.Clear();
    others_.clear();
  }

 private:
  CNameIndex user_;
  std::vector<std::pair<int32_t, int32_t>> others_;
};

class Simplifier {
 public:
  Simplifier(const CCode* code, std::vector<int32_t>& locals, LocalSlots& slots)
      : code_(code), locals_(locals), slots_(slots) {}

  // Post-order; false at the first recorded error.
  bool Walk(RToken& node) {
    for (RToken& child : node.children) {
      if (!Walk(child)) return false;
    }
    switch (node.kind) {
      case RToken::kVar:
        for (const RToken& name : node.children) {
          if (slots_.Find(name.id) >= 0) continue;
          slots_.Add(name.id, static_cast<int32_t>(locals_.size()));
          locals_.push_back(name.id);
        }
        return true;
      case RToken::kVariable:
        return Variable(node);
      case RToken::kUnary: {
        RToken& operand = node.children[0];
        if (operand.kind != RToken::kConstant) return true;
        RValue value = operand.value;
        if (!UnaryOperation(code_, operand.position, node.id, value)) return false;
        node.MakeConstant(std::move(value));
        return true;
      }
      case RToken::kBinary: {
        RToken& left = node.children[0];
        RToken& right = node.children[1];
        if (left.kind != RToken::kConstant || right.kind != RToken::kConstant) return true;
        RValue value = left.value;
        if (!BinaryOperation(code_, right.position, node.id, value, right.value)) return false;
        node.MakeConstant(std::move(value));
        return true;
      }
      default:
        return true;
    }
  }

 private:
  bool Variable(RToken& node) {
    if (node.children.empty()) {
      // Written without a prefix or indices: a declared name is a local.
      const int32_t declared = slots_.Find(node.id);
      node.owner = declared >= 0 ? owner::kLocal : owner::kUnprefixed;
      if (declared >= 0) node.slot = declared;
      node.kind = RToken::kFixedVariable;
      return true;
    }
    RToken& owner_node = node.children[0];
    if (owner_node.kind != RToken::kConstant) return true;
    // A declared name written without a prefix is a local from here on.
    const int32_t declared = slots_.Find(node.id);
    if (owner_node.value.kind == RValue::kReal && owner_node.value.real == owner::kUnprefixed &&
        declared >= 0) {
      owner_node.value.real = owner::kLocal;
    }
    if (owner_node.value.kind == RValue::kReal && owner_node.value.real == owner::kLocal &&
        declared >= 0) {
      node.slot = declared;
    }
    if (node.child_count() != 1) return true;
    if (owner_node.value.kind != RValue::kReal) {
      RecordCodeError(code_, owner_node.position, "Left hand side must be a real value.");
      return false;
    }
    node.owner = OwnerOfReal(owner_node.value.real);
    node.kind = RToken::kFixedVariable;
    node.children.clear();
    return true;
  }

  const CCode* code_;
  std::vector<int32_t>& locals_;  // ids declared with var so far, each once
  LocalSlots& slots_;             // their slots
};

}  // namespace

bool Simplify(const CCode* code, RToken& root, std::vector<int32_t>& local_ids) {
  ClearCodeError();
  local_ids.clear();
  // The table keeps its memory from one compilation to the next.
  static LocalSlots kept_slots;
  static bool kept_in_use = false;
  LocalSlots own_slots;
  LocalSlots& slots = kept_in_use ? own_slots : kept_slots;
  const bool keep = !kept_in_use;
  kept_in_use = true;
  const bool simplified = Simplifier(code, local_ids, slots).Walk(root);
  slots.Clear();
  if (keep) kept_in_use = false;
  return simplified;
}
