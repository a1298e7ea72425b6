// CAction: one action of an event's list, as read from the game data and as
// prepared for running (texts turned into compiled codes or constant values).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "script/Code_Main.h"

class CStream;

class CAction {
 public:
  // Arguments a record keeps; further ones are read and dropped so the
  // stream stays aligned.
  static constexpr int kMaxArguments = 8;
  static constexpr int32_t kRecordVersion = 440;

  enum Kind : int32_t {
    kNormal = 0,
    kBeginBlock = 1,
    kEndBlock = 2,
    kElse = 3,
    kExit = 4,
    kRepeat = 5,
    kSetVariable = 6,
    kCode = 7,
  };
  enum Execution : int32_t { kNothing = 0, kFunction = 1, kRunCode = 2 };
  // Argument kinds that preparation treats specially.
  static constexpr int32_t kArgumentConstant = -1;
  static constexpr int32_t kArgumentExpression = 0;
  static constexpr int32_t kArgumentText = 1;
  static constexpr int32_t kArgumentTextOrExpression = 2;
  static constexpr int32_t kArgumentPlainText = 15;

  explicit CAction(int32_t action_kind = kNormal);
  static std::unique_ptr<CAction> Create(int32_t action_kind) {
    return std::make_unique<CAction>(action_kind);
  }
  static std::unique_ptr<CAction> CreateCode(std::string_view text);

  // Texts emptied, codes freed, function id -1.
  void Clear();
  // False on a wrong version. A function name that is no built-in shows
  // "Failed to locate action function <name>" and still reads as success.
  bool LoadFromStream(CStream& stream);
  // Turns the texts into compiled codes and constants; false (after a fatal
  // report) on a compile error.
  bool Prepare();

  int32_t library_id = 0;
  int32_t action_id = 0;
  int32_t kind = kNormal;
  bool relative_allowed = false;
  bool question = false;
  bool applies_to_allowed = false;
  int32_t execution = kNothing;
  int32_t function_id = -1;
  std::string function_name;
  std::string code_text;
  std::unique_ptr<CCode, CCodeRelease> code;
  int32_t argument_count = 0;
  std::array<int32_t, kMaxArguments> argument_kinds{};
  int32_t applies_to = -1;
  bool relative = false;
  std::array<std::string, kMaxArguments> argument_texts;
  std::array<RValue, kMaxArguments> argument_values;
  std::array<std::unique_ptr<CCode, CCodeRelease>, kMaxArguments> argument_codes;
  bool negate = false;  // the record's "not" flag
};
