// The desktop's clipboard for text. Script strings are 8-bit (Windows-1252);
// the clipboard holds UTF-8, so text is converted on the way in and out.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the clipboard holds text that is not empty.
bool ClipboardHasText();
// Puts the 8-bit text on the clipboard; false when the desktop refused it.
bool SetClipboardText(std::string_view text);
// The clipboard's text as 8-bit text; "" when it holds none.
std::string ClipboardText();

}  // namespace platform
