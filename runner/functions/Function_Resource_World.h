// Built-in functions that inspect and change the game's objects and room
// definitions while it runs: object properties, parents and events, adding
// and deleting objects, and rooms built or changed at run time with their
// instances, tiles, views and background layers. A room being played is a
// copy of its definition made when it is entered, so a change of the
// definition shows the next time the room is entered afresh.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "script/Code_Function.h"

// The unit's 42 rows in their fixed order (this fixes their ids).
std::span<const RFunctionRow> ObjectRoomFunctionRows();
inline constexpr int32_t kObjectRoomFunctionCount = 42;

// --- Entry points shared with other built-ins -------------------------------------

// After objects, their events or parents changed: the event lists and the
// collision pairs are rebuilt, and so are the object and family lists of the
// rooms being played, whose instances look their objects up again.
void ObjectResourcesChanged();

// Gives object the parent (any index; -1 for none), unless that would make
// the parent chain come back to the object: false then, and nothing changes.
bool SetObjectParent(int32_t object, int32_t parent);

// Appends code as a code action to the object's event (type, number), made
// when missing, and rebuilds the event lists. False for a missing object, an
// event type outside 0..10, a number outside 0..65535, or a compile error
// (the fatal "COMPILATION ERROR in code action" error).
bool AddObjectEventCode(int32_t object, int32_t type, int32_t number, std::string_view code);

// Empties the object's own event (type, number) when it holds actions, and
// rebuilds the event lists; a list running it stops after the running action,
// which is never freed under it.
void ClearObjectEvent(int32_t object, int32_t type, int32_t number);
