// Built-in functions that inspect and change the game's sprites and
// backgrounds while it runs: questions, setters, loading from picture files,
// grabbing the screen or a drawing surface, duplicating, assigning and
// merging. The resource units (this one, Function_Resource_Assets and
// Function_Resource_World) register one after the other.
//
// Questions about a missing resource give -1 ("<undefined>" for a name, 0 for
// the exists question); changes of a missing resource do nothing unless a
// message is named; creating built-ins give the new index.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/Code_Function.h"

// The unit's 50 rows in their fixed order (this fixes their ids).
std::span<const RFunctionRow> SpriteBackgroundFunctionRows();
inline constexpr int32_t kSpriteBackgroundFunctionCount = 50;

// --- Entry points shared with the action library -------------------------------
//
// Backgrounds and sounds are replaced through the tables' own ReplaceBackground
// and ReplaceSound, which leave nothing half-made behind.

// ReplaceSprite, after which the instances that show or collide through the
// sprite take their boxes anew; false when the index is outside the table or
// the file is missing or not a picture (a sprite that was there stays as it
// was).
bool ReplaceSpriteResource(int32_t index, const std::string& file_name, int32_t frame_count,
                           bool precise, bool transparent, bool smooth, bool preload,
                           int32_t xorigin, int32_t yorigin);

// After a sprite's frames, box, origin or precise flag changed (or it was
// deleted): every instance of the rooms being played whose sprite or mask it
// is takes its bounding box and precise flag anew, so boxes always match the
// sprites they come from.
void SpriteGeometryChanged(int32_t sprite);
