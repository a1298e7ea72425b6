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

// --- Entry points shared with the action library ----------------------------

// Plays the sound of that index (prepared on first use), looped when asked;
// false, with nothing done, when no sound has that index.
bool PlaySoundResource(int32_t index, bool loop);
// Stops the sound; false when no sound has that index.
bool StopSoundResource(int32_t index);
// Whether the sound plays; false for a missing sound.
bool SoundResourcePlaying(int32_t index);
