// Event numbers a game folder gives by name: the step kinds, and the runner's
// own names of mouse, other and key events, as its messages write them or in
// lower case with underscores ("Room Start" or "room_start", "<Page Up>" or
// "page_up", "A-key" or "a"), so the folder and the runner never disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gamewriter {

// The number the name stands for in events of the type, or nothing.
std::optional<int32_t> NamedEventNumber(int32_t type, std::string_view name);
// The names events of the type take, in lower case and in number order;
// empty for the types that take numbers only.
const std::vector<std::string>& EventNumberNames(int32_t type);

}  // namespace gamewriter
