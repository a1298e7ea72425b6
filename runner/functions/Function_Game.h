// Built-in functions that move instances, ask where they are and what they
// meet, create, change, destroy and (de)activate them, plan motions over
// grids and potential fields, change rooms and end, restart, save and load
// the game. Nearly all are thin adapters over the instance and room commands
// and the motion planners.
#pragma once

#include <span>

#include "script/Code_Function.h"

class CInstance;

// The unit's 79 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> GameFunctionRows();

// Whether the instance's position lies on the grid (within 0.001 of a
// multiple of each snap; a snap of 0 or less is not tested).
bool InstanceSnapped(const CInstance& instance, double hsnap, double vsnap);
