// The clipboard through SDL's video part. Without a display the offscreen
// driver keeps the text inside SDL; when video cannot start at all, the text
// stays in this process.
#include "platform/Platform_Clipboard.h"

#include <SDL.h>

#include "platform/Platform_App.h"
#include "platform/Platform_Path.h"

namespace platform {
namespace {

// The clipboard of a run without video.
std::string& OwnClipboard() {
  static std::string text;
  return text;
}

}  // namespace

bool ClipboardHasText() {
  if (!EnsureVideo()) return !OwnClipboard().empty();
  return SDL_HasClipboardText() == SDL_TRUE;
}

bool SetClipboardText(std::string_view text) {
  const std::string utf8 = Windows1252ToUtf8(text);
  if (!EnsureVideo()) {
    OwnClipboard() = utf8;
    return true;
  }
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::string ClipboardText() {
  if (!EnsureVideo()) return Utf8ToWindows1252(OwnClipboard());
  char* utf8 = SDL_GetClipboardText();
  if (utf8 == nullptr) return {};
  std::string text = Utf8ToWindows1252(utf8);
  SDL_free(utf8);
  return text;
}

}  // namespace platform
