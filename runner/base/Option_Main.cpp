// The game settings and user constants, and the reader of their chapter.
#include "base/Option_Main.h"

#include "base/Graphics_Bitmap32.h"
#include "base/Support_Stream.h"

// Keeps the settings object in a global and fills it from the stream. The reader puts back the
// defaults, checks the version, then takes the fields strictly in stored order, so moving or
// dropping one read shifts all that follow. Values go straight into the global: a wrong version
// leaves the defaults, while a read that fails midway leaves the earlier fields set.
TGameSettings GameSettings;

void ResetSettings() { GameSettings = TGameSettings{}; }

bool LoadSettings(CStream& stream) {
  ResetSettings();
  TGameSettings& s = GameSettings;
  if (stream.ReadInteger() != kSettingsVersion) return false;
  s.StartFullscreen = stream.ReadBoolean();
  s.Interpolate = stream.ReadBoolean();
  s.NoBorder = stream.ReadBoolean();
  s.ShowCursor = stream.ReadBoolean();
  s.ScalePercent = stream.ReadInteger();
  s.AllowResize = stream.ReadBoolean();
  s.StayOnTop = stream.ReadBoolean();
  s.WindowColor = stream.ReadInteger();
  s.SetResolution = stream.ReadBoolean();
  s.ColorDepthCode = stream.ReadInteger();
  s.ResolutionCode = stream.ReadInteger();
  s.FrequencyCode = stream.ReadInteger();
  s.NoButtons = stream.ReadBoolean();
  s.UseSync = stream.ReadBoolean();
  s.LetF4 = stream.ReadBoolean();
  s.LetF1 = stream.ReadBoolean();
  s.LetEsc = stream.ReadBoolean();
  s.LetF5F6 = stream.ReadBoolean();
  s.Priority = stream.ReadInteger();
  s.FreezeWhenInactive = stream.ReadBoolean();
  s.ShowProgressBar = stream.ReadBoolean();
  // The two bar pictures are stored only when the bar is shown.
  if (s.ShowProgressBar) {
    // With the bar hidden both pointers stay null from the reset.
    s.ProgressBarBackImage = stream.ReadBitmap();
    s.ProgressBarImage = stream.ReadBitmap();
  }
  s.LoadingImage = stream.ReadBitmap();
  s.LoadingTransparent = stream.ReadBoolean();
  s.LoadingAlpha = stream.ReadInteger();
  s.ScaleProgressBar = stream.ReadBoolean();
  s.DisplayErrors = stream.ReadBoolean();
  s.WriteErrors = stream.ReadBoolean();
  s.AbortOnError = stream.ReadBoolean();
  s.TreatUninitializedAsZero = stream.ReadBoolean();
  // Zero or less means no constants. Checking the size before the loop stops a damaged count
  // before the lists grow: 3 pairs need at least 24 bytes.
  const int32_t count = stream.ReadInteger();
  // Each pair takes at least its two length fields.
  if (count > 0) stream.Require(static_cast<int64_t>(count) * 8);
  for (int32_t i = 0; i < count; ++i) {
    s.UserConstantNames.push_back(stream.ReadString());
    s.UserConstantValues.push_back(stream.ReadString());
  }
  return true;
}
