// The script table and script calls.
#include "runtime/Script_Main.h"

#include <vector>

#include "base/Scramble_Constants.h"
#include "base/Support_Stream.h"
#include "runtime/Code_Exec.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Variable.h"

namespace script_main {
namespace {

struct RScriptEntry {
  std::string name;
  std::unique_ptr<CScript> script;  // null for an empty slot
};

using ScriptTable = std::vector<std::unique_ptr<RScriptEntry>>;

// Entries are stable: a running script keeps its entry even when the table
// grows. Made at its first use and never destroyed, so finding a script
// tests no guard; what it holds is freed by the reset and the end.
ScriptTable* table = nullptr;

// Makes the table on first demand, so loaders and resets may run in either order.
ScriptTable& Table() {
  if (table == nullptr) table = new ScriptTable();
  return *table;
}

const std::string kUndefined = "<undefined>";

}  // namespace
}  // namespace script_main

void CScript::Clear() {
  text.clear();
  code.reset();
}

// The old text and code go first, so a record of another version leaves the script empty rather
// than stale. The block has to be descrambled before the string is read from it, and reading
// starts again at position 0.
bool CScript::LoadFromStream(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kScriptVersion) return false;
  std::unique_ptr<CStream> block = stream.ReadCompressedStream();
  CStream::Descramble(*block, scramble::kScriptSeed, 0, block->Size());
  block->SetPosition(0);
  block->ReadString(text);
  return true;
}

// The text is kept, so a script can be compiled again; the new program takes the place of the
// previous one.
bool CScript::Compile() {
  code.reset(CCode::Create(text, false));
  return code->Compile();
}

// Slots and resource names are dropped together, so that no name is left pointing at an index that
// is gone.
void ClearScripts() {
  script_main::Table().clear();
  ClearResourceNames(ResourceKind::kScript);
}

void ResizeScripts(int32_t count) {
  ClearScripts();
  if (count <= 0) return;
  auto& table = script_main::Table();
  table.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    table.push_back(std::make_unique<script_main::RScriptEntry>());
}

// The record is read into a new script before the slot is touched: when it fails, the slot keeps
// its former name and script.
bool ReadScriptRecord(CStream& stream, int32_t index, const std::string& name) {
  auto& table = script_main::Table();
  if (index < 0 || index >= static_cast<int32_t>(table.size())) return false;
  auto script = std::make_unique<CScript>();
  if (!script->LoadFromStream(stream)) return false;
  script_main::RScriptEntry& entry = *table[static_cast<size_t>(index)];
  entry.name = name;
  entry.script = std::move(script);
  SetResourceName(ResourceKind::kScript, index, name);
  return true;
}

bool LoadScripts(CStream& stream) {
  ClearScripts();
  if (stream.ReadInteger() != kScriptVersion) return false;
  const int32_t count = stream.ReadInteger();
  // Every slot takes at least its boolean: a count the rest of the stream
  // cannot hold fails before it sizes the table.
  if (count < 0) throw StreamReadError("negative script count");
  // At four bytes a boolean, a count of 1000 needs 4000 more bytes in the stream.
  stream.Require(static_cast<int64_t>(count) * 4);
  ResizeScripts(count);
  std::string name;
  for (int32_t i = 0; i < count; ++i) {
    // An empty slot still uses up its index, so the scripts after it keep the numbers the game
    // data gave them.
    if (!stream.ReadBoolean()) continue;
    stream.ReadString(name);
    if (!ReadScriptRecord(stream, i, name)) return false;
  }
  return true;
}

bool CompileScripts() {
  auto& table = script_main::Table();
  for (size_t i = 0; i < table.size(); ++i) {
    script_main::RScriptEntry& entry = *table[i];
    if (!entry.script || entry.script->Compile()) continue;
    // The collected message is copied before ClearCodeError empties the collector.
    std::string text = "COMPILATION ERROR in Script: " + entry.name + "\r" + CodeErrorText();
    ClearCodeError();
    ReportError(text, true);
    return false;
  }
  return true;
}

int32_t ScriptCount() { return static_cast<int32_t>(script_main::Table().size()); }

CScript* GetScript(int32_t index) {
  // Looks at the pointer itself instead of calling Table(), so a lookup made before the table
  // exists gives null and creates nothing.
  const script_main::ScriptTable* scripts = script_main::table;
  if (scripts == nullptr || index < 0 || index >= static_cast<int32_t>(scripts->size()))
    return nullptr;
  return (*scripts)[static_cast<size_t>(index)]->script.get();
}

bool ScriptExists(int32_t index) { return GetScript(index) != nullptr; }

// The reference points into the table entry and lasts only as long as that entry does.
const std::string& ScriptName(int32_t index) {
  if (!ScriptExists(index)) return script_main::kUndefined;
  return script_main::Table()[static_cast<size_t>(index)]->name;
}

int32_t FindScript(std::string_view name) { return FindResourceName(ResourceKind::kScript, name); }

// The index is the table's size before the insertion: with three slots the new script is number 3.
// CallScript refuses it until it has been compiled.
int32_t AddScript(std::string_view name, std::string_view text) {
  auto& table = script_main::Table();
  const int32_t index = static_cast<int32_t>(table.size());
  auto entry = std::make_unique<script_main::RScriptEntry>();
  entry->name = std::string(name);
  entry->script = std::make_unique<CScript>();
  entry->script->text = std::string(text);
  table.push_back(std::move(entry));
  SetResourceName(ResourceKind::kScript, index, name);
  return index;
}

bool CallScript(int32_t index, CInstance* self, CInstance* other, int32_t argc, const RValue* args,
                RValue& result) {
  CScript* script = GetScript(index);
  if (script == nullptr || !script->code) return false;
  // Keeps the code alive even if the script is replaced while it runs.
  CCode* code = script->code.get();
  // Counts outside the slots are cut, not refused: -1 passes no arguments, and 20 passes the first
  // 16.
  if (argc < 0) argc = 0;
  if (argc > kArgumentSlotCount) argc = kArgumentSlotCount;
  // Arguments that are the caller's slots are copied before the frame
  // changes.
  std::array<RValue, kArgumentSlotCount> frame;
  for (int32_t i = 0; i < argc; ++i) frame[static_cast<size_t>(i)] = args[i];
  return RunScriptOnFrame(index, code, self, other, frame.data(), result);
}

bool RunScriptOnFrame(int32_t index, CCode* code, CInstance* self, CInstance* other, RValue* frame,
                      RValue& result) {
  // The inner block ends the argument frame before a failure is handled, so the caller's slots are
  // already back when the error text is built. The result starts as real 0 for code that leaves no
  // value.
  bool ok = false;
  {
    const ArgumentFrame arguments(frame);
    result.SetReal(0.0);
    ok = ExecuteCode(self, other, code, result);
  }
  if (!ok) ScriptRunFailed(index, result);
  return ok;
}

void ScriptRunFailed(int32_t index, RValue& result) {
  result = RValue::String("ERROR");
  std::string prefix = "In script ";
  prefix += ScriptName(index);
  prefix += ":\r";
  PrefixCodeErrorText(prefix);
}
