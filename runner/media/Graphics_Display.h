// The screen's display mode and the cursor position on the screen. The desktop
// cannot be switched from a window here: asking for the mode already in force
// succeeds, any other mode is refused.
#pragma once

#include <cstdint>

int32_t DisplayWidth();
int32_t DisplayHeight();
int32_t DisplayColorDepth();
int32_t DisplayFrequency();

// Values of 0 or less are left out of the request (the mode keeps them).
bool SetDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t colorDepth);
bool TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t colorDepth);
bool SetDisplaySize(int32_t width, int32_t height);
bool SetDisplayFrequency(int32_t frequency);
bool SetDisplayColorDepth(int32_t depth);
// Nothing was changed, so there is nothing to restore.
void ResetDisplay();

int32_t DisplayMouseX();
int32_t DisplayMouseY();
void SetDisplayMouse(int32_t x, int32_t y);
