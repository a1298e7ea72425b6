// The game settings and user constants: the first chapter of the game data,
// kept as plain values for the whole run. Nothing changes them after loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TBitmap;
class CStream;

namespace settings {

inline constexpr int32_t kSettingsVersion = 600;

extern bool StartFullscreen;
extern bool Interpolate;
extern bool NoBorder;
extern bool ShowCursor;
extern int32_t ScalePercent;
extern bool AllowResize;
extern bool StayOnTop;
extern int32_t WindowColor;
extern bool SetResolution;
extern int32_t ColorDepthCode;  // 1 = 16 bits, 2 = 32 bits, other = keep
extern int32_t ResolutionCode;  // 1 = 320x240 .. 6 = 1600x1200, other = keep
extern int32_t FrequencyCode;   // 1 = 60 Hz .. 5 = 120 Hz, other = keep
extern bool NoButtons;
extern bool UseSync;
extern bool LetF4;
extern bool LetF1;
extern bool LetEsc;
extern bool LetF5F6;
extern int32_t Priority;
extern bool FreezeWhenInactive;
extern bool ShowProgressBar;
extern bool LoadingTransparent;
extern int32_t LoadingAlpha;
extern bool ScaleProgressBar;
extern bool DisplayErrors;
extern bool WriteErrors;
extern bool AbortOnError;
extern bool TreatUninitializedAsZero;

// The loading form's three pictures, each possibly none. They are kept only
// until the loading form takes them (it moves them out).
extern std::unique_ptr<TBitmap> ProgressBarBackImage;
extern std::unique_ptr<TBitmap> ProgressBarImage;
extern std::unique_ptr<TBitmap> LoadingImage;

// The user constants: names and value texts, parallel lists in chapter order.
extern std::vector<std::string> UserConstantNames;
extern std::vector<std::string> UserConstantValues;

}  // namespace settings

// Gives every setting its default, drops the bitmaps and empties the constants.
void ResetSettings();

// Reads the settings chapter: false when its version is not 600. A read past
// the end fails with StreamReadError.
bool LoadSettings(CStream& stream);

// Raises the runner's priority as Priority asks: 1 the main thread above
// normal, 2 the process high and the main thread highest; other values change
// nothing. A refusal by the system is silent.
void ApplyPriority();

// Sets the display, the game window and its region, the drawing device and
// the textures of every background and sprite up from the settings, and opens
// the first frame. False when the player declines a colour-mode switch or the
// device cannot be created (its message has been shown).
bool PrepareGraphics();
