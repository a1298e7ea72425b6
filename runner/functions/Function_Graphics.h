// Built-in functions for graphics: the display and the game window, the mouse
// through views, screen refresh and capture, the drawing colour and colour
// arithmetic, blend modes, shapes, the primitive builder and textures; then
// text, sprites, backgrounds, the tiles of the current room and drawing
// surfaces. Each is a thin routine over the graphics layer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/Code_Function.h"

// The unit's functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> GraphicsFunctionRows();

// The text a value is drawn as: a string unchanged, a whole real as an integer,
// any other real with two decimals and the locale's decimal separator.
std::string DrawValueText(const RValue& value);
