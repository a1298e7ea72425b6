// Tree simplification.
#include "script/Code_Phase4.h"

#include <algorithm>
#include <vector>

#include "script/Code_Error.h"
#include "script/Code_Operator.h"

namespace {

class Simplifier {
 public:
  Simplifier(const CCode* code, std::vector<int32_t>& locals) : code_(code), locals_(locals) {}

  // Post-order; false at the first recorded error.
  bool Walk(RToken& node) {
    for (RToken& child : node.children) {
      if (!Walk(child)) return false;
    }
    switch (node.kind) {
      case RToken::kVar:
        for (const RToken& name : node.children) {
          if (std::find(locals_.begin(), locals_.end(), name.id) == locals_.end())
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
    RToken& owner_node = node.children[0];
    if (owner_node.kind != RToken::kConstant) return true;
    // A declared name written without a prefix is a local from here on.
    const auto declared = std::find(locals_.begin(), locals_.end(), node.id);
    if (owner_node.value.kind == RValue::kReal && owner_node.value.real == owner::kUnprefixed &&
        declared != locals_.end()) {
      owner_node.value.real = owner::kLocal;
    }
    if (owner_node.value.kind == RValue::kReal && owner_node.value.real == owner::kLocal &&
        declared != locals_.end()) {
      node.slot = static_cast<int32_t>(declared - locals_.begin());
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
};

}  // namespace

bool Simplify(const CCode* code, RToken& root, std::vector<int32_t>& local_ids) {
  ClearCodeError();
  local_ids.clear();
  return Simplifier(code, local_ids).Walk(root);
}
