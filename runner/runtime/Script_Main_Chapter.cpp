// The scripts chapter of the game data, fed into the script table.
#include "runtime/Game_Data.h"
#include "runtime/Script_Main.h"

void RegisterScriptChapter() {
  ResourceTableHooks hooks;
  hooks.clear = [] { ClearScripts(); };
  hooks.resize = [](int32_t count) { ResizeScripts(count); };
  hooks.read_record = [](CStream& stream, int32_t index, const std::string& name) {
    return ReadScriptRecord(stream, index, name);
  };
  RegisterResourceTable(ResourceChapter::Script, std::move(hooks));
}
