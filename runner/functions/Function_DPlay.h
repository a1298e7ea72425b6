// Built-in functions for multiplayer games: connections, sessions, players,
// shared data and messages, each a thin layer over the multiplayer layer
// (media/DPlay_Main). None reports an error.
#pragma once

#include <cstdint>
#include <span>

#include "script/Code_Function.h"

// The unit's 29 rows in their fixed order (this fixes their ids).
std::span<const RFunctionRow> DPlayFunctionRows();
inline constexpr int32_t kDPlayFunctionCount = 29;
