/*
 * Shows a picture, a video or a rich text file in the platform's splash window and reports whether
 * there was a file to show. Each call resolves the path, answers false when nothing exists there,
 * and otherwise fills one request and hands it to the platform dialogs. The three kinds share the
 * same basic request and differ in the content they add to it.
 */
#include "runtime/Runner_Splash.h"

#include <string>

#include "base/Graphics_Bitmap32.h"
#include "base/Option_Main.h"
#include "media/Graphics_Picture.h"
#include "media/Graphics_Window.h"
#include "media/Sound_DirectX.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_File.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Path.h"
#include "runtime/Support_Message.h"

namespace {

// The limit is exclusive: a name of 126 bytes passes, one of 127 does not.
constexpr size_t kMaxVideoNameLength = 127;

// A negative delay becomes 0, and the cursor follows the game's own setting.
platform::SplashRequest NewRequest(platform::SplashKind kind, bool full_screen, int32_t delay_ms) {
  platform::SplashRequest request;
  request.kind = kind;
  request.full_screen = full_screen;
  request.delay_ms = delay_ms > 0 ? delay_ms : 0;
  request.show_cursor = GameSettings.ShowCursor;
  return request;
}

}  // namespace

bool ShowImageFile(std::string_view file, bool full_screen, int32_t delay_ms) {
  const std::string native = platform::ResolvePath(file);
  if (!platform::FileExists(native)) return false;
  TBitmap picture;
  // An existing file that gives no picture still returns true, so false keeps the single meaning
  // that the file was not found.
  if (!LoadPictureFile(native, picture) || picture.Empty()) return true;
  platform::SplashRequest request = NewRequest(platform::SplashKind::Image, full_screen, delay_ms);
  request.picture = FormPictureOf(picture);
  platform::Dialogs().ShowSplash(request);
  return true;
}

bool ShowVideoFile(std::string_view file, bool full_screen, bool loop) {
  const std::string native = platform::ResolvePath(file);
  // The length is measured on the name as the caller gave it, not on the resolved path.
  if (file.size() >= kMaxVideoNameLength || !platform::FileExists(native)) return false;
  platform::SplashRequest request = NewRequest(platform::SplashKind::Video, full_screen, 0);
  request.file = native;
  request.loop = loop;
  request.mixer = SoundMixer();
  platform::Dialogs().ShowSplash(request);
  return true;
}

bool ShowTextFile(std::string_view file, bool full_screen, int32_t background_color,
                  int32_t delay_ms) {
  const std::string native = platform::ResolvePath(file);
  if (!platform::FileExists(native)) return false;
  std::string text;
  if (!platform::ReadWholeFile(native, text)) return true;
  platform::SplashRequest request = NewRequest(platform::SplashKind::Text, full_screen, delay_ms);
  request.rich_text = std::move(text);
  request.background_color = background_color;
  // Without a window host the request keeps its default client rectangle.
  if (platform::WindowHost* host = WindowHost()) {
    platform::FormRect& place = request.game_client;
    host->ClientRect(place.left, place.top, place.width, place.height);
  }
  platform::Dialogs().ShowSplash(request);
  return true;
}
