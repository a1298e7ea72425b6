// The script record of the game data: its version, then a compressed block
// holding the text as one string, scrambled with the fixed script seed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Script_Main.h"

namespace gamewriter {

std::string ScriptRecord(std::string_view text, int32_t version = kScriptVersion);

}  // namespace gamewriter
