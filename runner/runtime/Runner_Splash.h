// The splash window that interrupts the game: a picture, a video or a
// rich-text file shown modally until a key, a click or a delay ends it.
#pragma once

#include <cstdint>
#include <string_view>

// Each returns false at once when the file does not exist (a video also when
// its name has 127 characters or more), else true once the window has
// closed. A file that exists but cannot be read shows nothing.
bool ShowImageFile(std::string_view file, bool full_screen, int32_t delay_ms);
bool ShowVideoFile(std::string_view file, bool full_screen, bool loop);
bool ShowTextFile(std::string_view file, bool full_screen, int32_t background_color,
                  int32_t delay_ms);
