// Built-in functions that move instances, ask where they are and what they
// meet, create, change, destroy and (de)activate them, plan motions over
// grids and potential fields, change rooms and end, restart, save and load
// the game. Nearly all are thin adapters over the instance and room commands
// and the motion planners.
#pragma once

#include <span>

#include "script/Code_Function.h"

// The unit's 79 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> GameFunctionRows();
