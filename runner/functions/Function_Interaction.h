// Built-in functions for the runner's dialogs and direct input: messages and
// questions, the splash and game-information windows, the high-score table,
// the look of the message dialog, menus and input dialogs, keyboard, mouse
// and joystick checks, simulated keys and waits. Every built-in that shows a
// modal window clears the input state afterwards, so the key or click that
// closed it does not reach the game.
#pragma once

#include <span>

#include "script/Code_Function.h"

// The unit's 76 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> InteractionFunctionRows();

// Forgets the NumLock presses the game simulated (start of a run).
void ResetInteractionState();
