// Display mode queries and requests over the platform's display.
#include "media/Graphics_Display.h"

#include "platform/Platform_Display.h"

// Answers questions about the current display mode by asking the platform afresh on each call, so
// nothing here can go stale. The mode setters all end in the same comparison with that mode and
// change nothing. The cursor functions pass screen positions to and from the platform.
int32_t DisplayWidth() { return platform::Display().CurrentMode().width; }
int32_t DisplayHeight() { return platform::Display().CurrentMode().height; }
int32_t DisplayColorDepth() { return platform::Display().CurrentMode().bitsPerPixel; }
int32_t DisplayFrequency() { return platform::Display().CurrentMode().refreshRate; }

bool TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t colorDepth) {
  // Reads the mode once, so all four comparisons see the same one. On a 1920 x 1080 display,
  // (1920, 0, 0, 0) passes and (1280, 0, 0, 0) fails.
  const platform::DisplayModeInfo mode = platform::Display().CurrentMode();
  return (width <= 0 || width == mode.width) && (height <= 0 || height == mode.height) &&
         (frequency <= 0 || frequency == mode.refreshRate) &&
         (colorDepth <= 0 || colorDepth == mode.bitsPerPixel);
}

bool SetDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t colorDepth) {
  return TestDisplayMode(width, height, frequency, colorDepth);
}

bool SetDisplaySize(int32_t width, int32_t height) { return SetDisplayMode(width, height, 0, 0); }
bool SetDisplayFrequency(int32_t frequency) { return SetDisplayMode(0, 0, frequency, 0); }
bool SetDisplayColorDepth(int32_t depth) { return SetDisplayMode(0, 0, 0, depth); }

void ResetDisplay() {}

int32_t DisplayMouseX() {
  // Both coordinates are fetched together, and the one not wanted is dropped.
  int32_t x = 0, y = 0;
  platform::Display().MousePosition(x, y);
  return x;
}

int32_t DisplayMouseY() {
  int32_t x = 0, y = 0;
  platform::Display().MousePosition(x, y);
  return y;
}

void SetDisplayMouse(int32_t x, int32_t y) { platform::Display().SetMousePosition(x, y); }
