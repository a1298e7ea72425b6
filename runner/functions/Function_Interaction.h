// Built-in functions for the runner's dialogs and direct input: messages and
// questions, the splash and game-information windows, the high-score table,
// the look of the message dialog, menus and input dialogs, keyboard, mouse
// and joystick checks, simulated keys and waits. Every built-in that shows a
// modal window clears the input state afterwards, so the key or click that
// closed it does not reach the game.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "script/Code_Function.h"

// The unit's 76 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> InteractionFunctionRows();

// Forgets the NumLock presses the game simulated (start of a run).
void ResetInteractionState();

// --- Entry points shared with the action library ----------------------------
// Each clears the input state when its window closes.

// The text (with "#" as line breaks) in the message box with one "OK" button.
void ShowMessageText(std::string_view text);
// The text with "Yes" and "No"; true when "Yes" was chosen.
bool AskQuestion(std::string_view text);
// The game-information window.
void ShowInformation();
// The video; a file that is missing (or whose name is too long) is reported.
void ShowVideoReporting(std::string_view file, bool full_screen, bool loop);
// The high-score table with the score entered when it earns a place.
void ShowHighscoreTable(int32_t score);
