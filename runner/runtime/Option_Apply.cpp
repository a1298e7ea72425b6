// Applying the settings at start: the process priority, and the display, the
// game window, the drawing device and the textures before the first room.
#include <cstdint>

#include "base/Option_Main.h"
#include "media/Font_Main.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Display.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Priority.h"
#include "runtime/Background_Class.h"
#include "runtime/Runner_Form.h"
#include "runtime/Sprite_Class.h"

namespace {

// Asked only when the settings leave the colour depth alone and the display runs at something
// other than 16 or 32 bits.
constexpr const char* kColorModeQuestion =
    "This application requires 16-bit or 32-bit color mode. Should I switch to a valid color "
    "mode?";

// The display values the settings' codes stand for; -1 keeps the display's.
int32_t DepthOfCode(int32_t code) {
  switch (code) {
    case 1:
      return 16;
    case 2:
      return 32;
    default:
      return -1;
  }
}

struct RSize {
  int32_t width;
  int32_t height;
};

// Codes count from 1, so the table is read at code - 1: code 3 gives 800x600. The range check has
// to come first, as another code would index outside the table; such a code gives -1 for both
// sides.
RSize ResolutionOfCode(int32_t code) {
  static constexpr RSize kSizes[] = {{320, 240},  {640, 480},   {800, 600},
                                     {1024, 768}, {1280, 1024}, {1600, 1200}};
  if (code < 1 || code > 6) return {-1, -1};
  return kSizes[code - 1];
}

// Same scheme as the resolutions: code 4 gives 100, while 0 or 6 gives -1.
int32_t FrequencyOfCode(int32_t code) {
  static constexpr int32_t kFrequencies[] = {60, 70, 85, 100, 120};
  if (code < 1 || code > 5) return -1;
  return kFrequencies[code - 1];
}

}  // namespace

void ApplyPriority() {
  switch (GameSettings.Priority) {
    case 1:
      platform::RaiseThreadPriority(platform::ThreadPriority::AboveNormal);
      break;
    case 2:
      platform::RaiseThreadPriority(platform::ThreadPriority::Highest);
      break;
    default:
      break;
  }
}

bool PrepareGraphics() {
  int32_t depth = -1;
  int32_t width = -1;
  int32_t height = -1;
  int32_t frequency = -1;
  // Starts as the setting, but a yes to the question below turns it on even when the setting is
  // off.
  bool change_mode = GameSettings.SetResolution;
  if (GameSettings.SetResolution) {
    depth = DepthOfCode(GameSettings.ColorDepthCode);
    const RSize size = ResolutionOfCode(GameSettings.ResolutionCode);
    width = size.width;
    height = size.height;
    frequency = FrequencyOfCode(GameSettings.FrequencyCode);
  }
  // With 16 or 32 bits chosen in the settings the current depth does not matter. When it is to be
  // kept, it must itself be one of the two.
  if (depth == -1) {
    const int32_t current = DisplayColorDepth();
    if (current != 16 && current != 32) {
      const platform::MessageResult answer =
          platform::MessageBox(kColorModeQuestion, "", platform::MessageButtons::YesNo,
                               platform::MessageResult::Yes, platform::MessageKind::Question);
      // Declining ends the start before the window or the device has been touched.
      if (answer != platform::MessageResult::Yes) return false;
      depth = 16;
      change_mode = true;
    }
  }
  // The display mode's own result is not what decides the start.
  if (change_mode) SetDisplayMode(width, height, frequency, depth);

  AttachWindow(RunnerForm() != nullptr ? RunnerForm()->Window() : nullptr);
  // The first room gives the region its real size.
  SetRegionSize(8, 8, true);
  // The setting is a percentage and the region takes a factor: 150 becomes 1.5.
  SetRegionScale(GameSettings.ScalePercent / 100.0, true);
  SetWindowSizeable(GameSettings.AllowResize);
  SetWindowStayOnTop(GameSettings.StayOnTop);
  SetWindowColor(static_cast<uint32_t>(GameSettings.WindowColor));
  SetWindowShowBorder(!GameSettings.NoBorder);
  SetWindowShowIcons(!GameSettings.NoButtons);
  SetWindowFullscreen(GameSettings.StartFullscreen);

  // The device is made on the window's handle, so the window is attached first, and the textures
  // below come after the device.
  if (!InitDevice(WindowHandle(), 640, 480, GameSettings.UseSync)) return false;
  SetTextureInterpolation(GameSettings.Interpolate);
  PrepareBackgroundTextures();
  PrepareSpriteTextures();
  BuildFontTextures();
  StartFrame();
  return true;
}
