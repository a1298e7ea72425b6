// Built-in functions for sounds: playing and shaping them, their effects and
// 3D placement, CD audio and a raw MCI command. Each is a thin layer over the
// sound player, the sound table and CD audio.
#pragma once

#include <cstdint>
#include <span>

#include "script/Code_Function.h"

// The unit's 42 rows in their fixed order (this fixes their ids).
std::span<const RFunctionRow> SoundFunctionRows();
inline constexpr int32_t kSoundFunctionCount = 42;
