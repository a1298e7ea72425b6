// Built-in functions for graphics: the display and the game window, the mouse
// through views, screen refresh and capture, the drawing colour and colour
// arithmetic, blend modes, shapes, the primitive builder and textures; then
// text, sprites, backgrounds, the tiles of the current room and drawing
// surfaces. Each is a thin routine over the graphics layer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/Code_Function.h"

// The unit's functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> GraphicsFunctionRows();

// The text a value is drawn as: a string unchanged, a whole real as an integer,
// any other real with two decimals and the locale's decimal separator.
std::string DrawValueText(const RValue& value);

// --- Entry points shared with the action library ----------------------------

// Draws the room, presents it with the transition kind and opens the next
// frame.
void RedrawScreen(int32_t transition);
// Saves the whole drawing area as a Windows bitmap; an empty name is
// reported, a name that secure mode refuses is not written.
void SaveScreenPicture(std::string_view name);
// The game window's cursor (-1 none); the game shows the cursor from then on
// exactly when it is not -1.
void SetGameCursor(int32_t cursor);
