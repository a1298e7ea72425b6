// Reading and preparing actions.
#include "runtime/Action_Class.h"

#include <string>

#include "base/Support_Stream.h"
#include "platform/Platform_Message.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"

CAction::CAction(int32_t action_kind) : kind(action_kind) {}

// The text waits in the first argument, where Prepare looks for the source of a kCode action;
// nothing is compiled yet.
std::unique_ptr<CAction> CAction::CreateCode(std::string_view text) {
  auto action = std::make_unique<CAction>(kCode);
  action->execution = kRunCode;
  action->argument_count = 0;
  action->argument_texts[0] = std::string(text);
  return action;
}

// Kind, execution, ids, flags and the target keep their values. LoadFromStream overwrites them,
// but only once the version has matched.
void CAction::Clear() {
  for (auto& text : argument_texts) text.clear();
  for (auto& c : argument_codes) c.reset();
  for (auto& v : argument_values) v = RValue();
  code.reset();
  code_text.clear();
  function_name.clear();
  function_id = -1;
  argument_count = 0;
  argument_kinds.fill(0);
}

namespace {

// Reads a counted list of which only the first kMaxArguments entries are
// kept; a negative count reads nothing.
template <typename Read>
void ReadCountedList(CStream& stream, Read keep) {
  const int32_t count = stream.ReadInteger();
  for (int32_t i = 0; i < count; ++i) {
    // Each entry takes at least four bytes; a count beyond them is damage.
    stream.Require(4);
    keep(i);
  }
}

}  // namespace

// The reads follow the record's layout and cannot be reordered. After a wrong version the action
// is left with its texts, codes and arguments emptied.
bool CAction::LoadFromStream(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kRecordVersion) return false;
  library_id = stream.ReadInteger();
  action_id = stream.ReadInteger();
  kind = stream.ReadInteger();
  relative_allowed = stream.ReadBoolean();
  question = stream.ReadBoolean();
  applies_to_allowed = stream.ReadBoolean();
  execution = stream.ReadInteger();
  stream.ReadString(function_name);
  stream.ReadString(code_text);
  argument_count = stream.ReadInteger();
  ReadCountedList(stream, [&](int32_t i) {
    const int32_t k = stream.ReadInteger();
    // The value is read before the index is tested, so a ninth entry (i = 8) still moves the
    // stream on but is not stored.
    if (i < kMaxArguments) argument_kinds[size_t(i)] = k;
  });
  applies_to = stream.ReadInteger();
  relative = stream.ReadBoolean();
  ReadCountedList(stream, [&](int32_t i) {
    std::string text = stream.ReadString();
    if (i < kMaxArguments) argument_texts[size_t(i)] = std::move(text);
  });
  negate = stream.ReadBoolean();
  // The interpreter never runs more arguments than the record could hold.
  if (argument_count < 0) argument_count = 0;
  // Prepare indexes the eight-entry arrays by this count without a test of its own, so a record
  // that says 12 must become 8 here.
  if (argument_count > kMaxArguments) argument_count = kMaxArguments;

  // Only built-in functions: a script id would be called as a routine.
  int32_t id = -1;
  // When the lookup fails, function_id keeps the -1 that Clear gave it. The message is shown only
  // if the action was to run a function; for other actions an unknown name passes silently.
  if (!function_name.empty() && FindFunction(function_name, id) && id >= 0 && id < kFirstScriptId) {
    function_id = id;
  } else if (execution == kFunction) {
    platform::ShowMessage("Failed to locate action function " + function_name);
  }
  return true;
}

// Needs a freshly read or created action: the source texts are emptied as they are compiled, so a
// second call would compile empty text over the finished code.
bool CAction::Prepare() {
  if (kind == kSetVariable) {
    // With the texts "hp" and "5" this makes "hp = 5", or "hp += 5" when the action is relative.
    code_text = argument_texts[0] + (relative ? " += " : " = ") + argument_texts[1];
    kind = kNormal;
    // The texts are now part of the code, and a count of 0 keeps the argument loop below from
    // compiling them again.
    argument_count = 0;
    // A set-variable action always runs its code, whatever the record said.
    execution = kRunCode;
  } else if (kind == kCode) {
    code_text = argument_texts[0];
    kind = kNormal;
    argument_count = 0;
    execution = kRunCode;
  }
  if (execution == kRunCode) {
    code.reset(CCode::Create(code_text, false));
    if (!code->Compile()) {
      ReportRuntimeError("COMPILATION ERROR in code action\r" + CodeErrorText(), true);
      return false;
    }
    code_text.clear();
  }
  for (int i = 0; i < argument_count; ++i) {
    // A reference, so the kind settled here replaces the one from the record. After success each
    // used argument is either a constant with its value or an expression with its code.
    int32_t& k = argument_kinds[size_t(i)];
    std::string& text = argument_texts[size_t(i)];
    if (k == kArgumentTextOrExpression) {
      // The first character decides: "'abc'" is compiled as a string expression, while a bare abc
      // is taken as the text itself.
      const bool quoted = !text.empty() && (text[0] == '\'' || text[0] == '"');
      k = quoted ? kArgumentExpression : kArgumentText;
    }
    if (k == kArgumentText || k == kArgumentPlainText) {
      argument_values[size_t(i)] = RValue::String(RString(text));
      k = kArgumentConstant;
    } else if (k != kArgumentConstant) {
      // Every other kind from the record ends up here as well, so a text such as "x + 1" is
      // compiled whatever number its kind had.
      k = kArgumentExpression;
      std::unique_ptr<CCode, CCodeRelease> expression(CCode::Create(text, true));
      if (!expression->Compile()) {
        ReportRuntimeError(
            "COMPILATION ERROR in argument " + std::to_string(i) + "\r" + CodeErrorText(), true);
        return false;
      }
      // An expression that compiled to a constant keeps only its value, and its code is released
      // at the end of this pass. Other expressions hand their code over to be evaluated when the
      // action runs.
      if (expression->kind == CCode::kConstantExpression) {
        argument_values[size_t(i)] = expression->constant;
        k = kArgumentConstant;
      } else {
        argument_codes[size_t(i)] = std::move(expression);
      }
    }
    text.clear();
  }
  return true;
}
