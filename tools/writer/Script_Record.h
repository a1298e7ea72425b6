// The script record of the game data: version 400, then a compressed block
// holding the text as one string, scrambled with the fixed script seed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gamewriter {

std::string ScriptRecord(std::string_view text, int32_t version = 400);

}  // namespace gamewriter
