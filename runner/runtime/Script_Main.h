// The game's scripts: their table, read from the game data and compiled at
// start, and the call of a script with its arguments passed through the 16
// argument slots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "script/Code_Main.h"

class CInstance;
class CStream;

// Version of a script record and of the scripts chapter.
inline constexpr int32_t kScriptVersion = 400;

// The stored text of a script and its compiled program.
class CScript {
 public:
  // Empties the text and frees the code.
  void Clear();
  // The record: version 400, then a compressed block whose bytes, descrambled
  // with the fixed script seed, hold the text as one string. False on another
  // version; a short or broken block fails with StreamReadError.
  bool LoadFromStream(CStream& stream);
  // Makes the code a program of the text and compiles it; on false the
  // message waits in the collector.
  bool Compile();

  std::string text;
  std::unique_ptr<CCode, CCodeRelease> code;
};

// Frees every script and forgets their names.
void ClearScripts();
// Makes the table n empty slots.
void ResizeScripts(int32_t count);
// Reads a script record into slot index under that name; false when the
// record fails or the slot is outside the table.
bool ReadScriptRecord(CStream& stream, int32_t index, const std::string& name);
// The whole scripts chapter: version 400, a count, then per slot a boolean
// and, when it holds a script, its name and record. False on a wrong version
// or a failing record.
bool LoadScripts(CStream& stream);
// Plugs the script table into the game data loader's scripts chapter.
void RegisterScriptChapter();

// Compiles every script in index order; the first failure is reported as the
// fatal error "COMPILATION ERROR in Script: " + name + CR + the message.
bool CompileScripts();

int32_t ScriptCount();
bool ScriptExists(int32_t index);
// The name, or "<undefined>".
const std::string& ScriptName(int32_t index);
// The index of the first script with exactly that name, or -1.
int32_t FindScript(std::string_view name);
// The script, or null outside the table or for an empty slot.
CScript* GetScript(int32_t index);
// Adds a script from its text at the end of the table (tests and built-ins
// that make scripts); gives its index. The script is not compiled.
int32_t AddScript(std::string_view name, std::string_view text);

// Runs `code`, the code of script `index`, for self and other with `frame`
// (kArgumentSlotCount values) as the argument slots, putting the caller's
// slots back afterwards. Result and failure as for CallScript.
bool RunScriptOnFrame(int32_t index, CCode* code, CInstance* self, CInstance* other, RValue* frame,
                      RValue& result);

// What a failed run of script `index` leaves: the result "ERROR" and the
// collected text prefixed with the script's name.
void ScriptRunFailed(int32_t index, RValue& result);

// The argument slots of a script call: `frame` (kArgumentSlotCount values)
// is made current for the life of the object, then the caller's slots are.
class ArgumentFrame {
 public:
  explicit ArgumentFrame(RValue* frame) noexcept : previous_(ArgumentSlots.Enter(frame)) {}
  ~ArgumentFrame() { ArgumentSlots.Leave(previous_); }
  ArgumentFrame(const ArgumentFrame&) = delete;
  ArgumentFrame& operator=(const ArgumentFrame&) = delete;

 private:
  RValue* previous_;
};

// Runs script `index` for self and other with the arguments in slots 0 to
// argc - 1 and real 0 in the rest; the slots are restored afterwards. The
// result is the script's return value, else what its last assignment or call
// left (real 0 when none ran); "ERROR" on failure, with the collected text
// prefixed "In script " + name + ":" + CR. False for an index that names no
// script (nothing else happens then) and for a failed run.
bool CallScript(int32_t index, CInstance* self, CInstance* other, int32_t argc, const RValue* args,
                RValue& result);
