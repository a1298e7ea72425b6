// The game-information window: the game's rich text shown on F1 or by a
// built-in, modally when the game pauses for it, else beside the game.
#pragma once

#include <string_view>

// Shows the window with the game's information settings.
void ShowGameInformation();
// Replaces the text by a rich-text file; false when it does not exist or
// cannot be read.
bool LoadGameInformationFile(std::string_view file);
// Empties the text.
void ClearGameInformation();
// Closes the window when it was left open beside the game.
void CloseGameInformation();
