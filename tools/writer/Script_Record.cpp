// The script record writer.
#include "tools/writer/Script_Record.h"

#include "base/Scramble_Constants.h"
#include "tools/writer/Game_Writer.h"

namespace gamewriter {

// Builds the text in its own writer so that scrambling covers the string but not the version.
std::string ScriptRecord(std::string_view text, int32_t version) {
  ByteWriter inner;
  inner.String(text);
  std::string raw = inner.Take();
  // Changes raw in place, so it must run before Block.
  Scramble(raw, scramble::kScriptSeed, 0);
  ByteWriter out;
  out.Integer(version);
  out.Block(raw);
  return out.Take();
}

}  // namespace gamewriter
