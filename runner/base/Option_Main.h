// The game settings and user constants: the first chapter of the game data,
// kept as plain values for the whole run. Nothing changes them after loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TBitmap;
class CStream;

inline constexpr int32_t kSettingsVersion = 600;

// The plain values of the settings chapter, each with its value before any
// game is loaded, which is also the authoring tool's default.
struct TSettingValues {
  bool StartFullscreen = false;
  bool Interpolate = false;
  bool NoBorder = false;
  bool ShowCursor = true;
  int32_t ScalePercent = 100;
  bool AllowResize = false;
  bool StayOnTop = false;
  int32_t WindowColor = 16777215;
  bool SetResolution = false;
  int32_t ColorDepthCode = 0;  // 1 = 16 bits, 2 = 32 bits, other = keep
  int32_t ResolutionCode = 0;  // 1 = 320x240 .. 6 = 1600x1200, other = keep
  int32_t FrequencyCode = 0;   // 1 = 60 Hz .. 5 = 120 Hz, other = keep
  bool NoButtons = false;
  bool UseSync = false;
  bool LetF4 = true;
  bool LetF1 = true;
  bool LetEsc = true;
  bool LetF5F6 = true;
  int32_t Priority = 0;
  bool FreezeWhenInactive = false;
  bool ShowProgressBar = true;
  bool LoadingTransparent = false;
  int32_t LoadingAlpha = 255;
  bool ScaleProgressBar = true;
  bool DisplayErrors = true;
  bool WriteErrors = false;
  bool AbortOnError = false;
  bool TreatUninitializedAsZero = false;
};

// The settings chapter as loaded: its values, the loading form's pictures and
// the user constants.
struct TGameSettings : TSettingValues {
  // The loading form's three pictures, each possibly none. They are kept only
  // until the loading form takes them (it moves them out).
  std::unique_ptr<TBitmap> ProgressBarBackImage;
  std::unique_ptr<TBitmap> ProgressBarImage;
  std::unique_ptr<TBitmap> LoadingImage;

  // The user constants: names and value texts, parallel lists in chapter order.
  std::vector<std::string> UserConstantNames;
  std::vector<std::string> UserConstantValues;
};

extern TGameSettings GameSettings;

// Gives every setting its default, drops the bitmaps and empties the constants.
void ResetSettings();

// Reads the settings chapter: false when its version is not 600. A read past
// the end fails with StreamReadError.
bool LoadSettings(CStream& stream);
