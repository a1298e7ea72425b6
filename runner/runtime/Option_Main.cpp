// The game settings and user constants, and the reader of their chapter.
#include "runtime/Option_Main.h"

#include "media/Graphics_Bitmap32.h"
#include "runtime/Support_Stream.h"

namespace settings {

// These starting values repeat those in ResetSettings; a changed default has to be changed in both
// places.
bool StartFullscreen = false;
bool Interpolate = false;
bool NoBorder = false;
bool ShowCursor = true;
int32_t ScalePercent = 100;
bool AllowResize = false;
bool StayOnTop = false;
int32_t WindowColor = 16777215;
bool SetResolution = false;
int32_t ColorDepthCode = 0;
int32_t ResolutionCode = 0;
int32_t FrequencyCode = 0;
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

std::unique_ptr<TBitmap> ProgressBarBackImage;
std::unique_ptr<TBitmap> ProgressBarImage;
std::unique_ptr<TBitmap> LoadingImage;

// Entry i of one list belongs to entry i of the other, so both are filled and emptied together.
std::vector<std::string> UserConstantNames;
std::vector<std::string> UserConstantValues;

}  // namespace settings

// Also the first step of LoadSettings, so a setting left out here would carry its value over from
// an earlier load.
void ResetSettings() {
  using namespace settings;
  StartFullscreen = false;
  Interpolate = false;
  NoBorder = false;
  ShowCursor = true;
  ScalePercent = 100;
  AllowResize = false;
  StayOnTop = false;
  WindowColor = 16777215;
  SetResolution = false;
  ColorDepthCode = 0;
  ResolutionCode = 0;
  FrequencyCode = 0;
  NoButtons = false;
  UseSync = false;
  LetF4 = true;
  LetF1 = true;
  LetEsc = true;
  LetF5F6 = true;
  Priority = 0;
  FreezeWhenInactive = false;
  ShowProgressBar = true;
  LoadingTransparent = false;
  LoadingAlpha = 255;
  ScaleProgressBar = true;
  DisplayErrors = true;
  WriteErrors = false;
  AbortOnError = false;
  TreatUninitializedAsZero = false;
  ProgressBarBackImage.reset();
  ProgressBarImage.reset();
  LoadingImage.reset();
  UserConstantNames.clear();
  UserConstantValues.clear();
}

bool LoadSettings(CStream& stream) {
  using namespace settings;
  // The reset comes before the version check, so a refused chapter leaves the defaults and not a
  // mix with earlier values.
  ResetSettings();
  if (stream.ReadInteger() != kSettingsVersion) return false;
  // The values carry no names in the stream; their order alone tells them apart. Leaving out or
  // swapping a read of another size would shift every value after it.
  StartFullscreen = stream.ReadBoolean();
  Interpolate = stream.ReadBoolean();
  NoBorder = stream.ReadBoolean();
  ShowCursor = stream.ReadBoolean();
  ScalePercent = stream.ReadInteger();
  AllowResize = stream.ReadBoolean();
  StayOnTop = stream.ReadBoolean();
  WindowColor = stream.ReadInteger();
  SetResolution = stream.ReadBoolean();
  ColorDepthCode = stream.ReadInteger();
  ResolutionCode = stream.ReadInteger();
  FrequencyCode = stream.ReadInteger();
  NoButtons = stream.ReadBoolean();
  UseSync = stream.ReadBoolean();
  LetF4 = stream.ReadBoolean();
  LetF1 = stream.ReadBoolean();
  LetEsc = stream.ReadBoolean();
  LetF5F6 = stream.ReadBoolean();
  Priority = stream.ReadInteger();
  FreezeWhenInactive = stream.ReadBoolean();
  ShowProgressBar = stream.ReadBoolean();
  // The two bar pictures are stored only when the bar is shown.
  if (ShowProgressBar) {
    ProgressBarBackImage = stream.ReadBitmap();
    ProgressBarImage = stream.ReadBitmap();
  }
  // Unlike the two bar pictures, this one is read whether or not the bar is shown.
  LoadingImage = stream.ReadBitmap();
  LoadingTransparent = stream.ReadBoolean();
  LoadingAlpha = stream.ReadInteger();
  ScaleProgressBar = stream.ReadBoolean();
  DisplayErrors = stream.ReadBoolean();
  WriteErrors = stream.ReadBoolean();
  AbortOnError = stream.ReadBoolean();
  TreatUninitializedAsZero = stream.ReadBoolean();
  // The count is checked against the stream before the lists grow: 1000 pairs require 8000 bytes.
  // The product is formed in 64 bits, as 300,000,000 pairs would already overflow 32. A zero or
  // negative count skips the check and the loop, leaving the lists empty.
  const int32_t count = stream.ReadInteger();
  // Each pair takes at least its two length fields.
  if (count > 0) stream.Require(static_cast<int64_t>(count) * 8);
  for (int32_t i = 0; i < count; ++i) {
    // Name first, then value, as they are stored.
    UserConstantNames.push_back(stream.ReadString());
    UserConstantValues.push_back(stream.ReadString());
  }
  return true;
}
