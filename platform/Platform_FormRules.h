// What the runner's forms do apart from drawing: the message dialog's layout,
// button shortcuts and keys, the splash window's placement, the typing of a
// high-score name and the popup menu's accelerators. The forms follow these
// rules; tests check them without a display.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_Dialog.h"

namespace platform {

// --- Message dialog -----------------------------------------------------------

// A button caption's shortcut: the character after the last "&" that is not
// the caption's last character; 0 when there is none (so a caption without
// "&" clears the shortcut a former caption gave).
unsigned char ButtonShortcut(std::string_view caption);

// A caption as shown: each "&" marks the next character, which is
// underlined ("&&" shows one "&"). `underlined` gets the index in the shown
// text of the character the last marker underlines, -1 when none.
std::string ButtonLabel(std::string_view caption, int32_t& underlined);

// A caption as a form shows it: the label in UTF-8, "&" markers dropped, and
// the bytes of the character drawn underlined (an empty range for none).
struct FormLabel {
  std::string text;
  size_t underline_begin = 0;
  size_t underline_end = 0;
};
// An 8-bit caption; when it marks no character, the first one that is
// `accelerator` (any case) is underlined, if one is given.
FormLabel LabelOfCaption(std::string_view caption, unsigned char accelerator = 0);

struct MessageLayoutInput {
  int32_t fixed_width = 0;   // below 1: the picture's width
  int32_t fixed_height = 0;  // below 1: from the contents
  int32_t picture_width = 0;
  int32_t button_width = 0;
  int32_t button_height = 0;
  bool input = false;
  int32_t input_height = 0;
  // The largest client area the screen and the drawing can hold; 0: no limit.
  int32_t max_width = 0;
  int32_t max_height = 0;
};

struct MessageLayout {
  int32_t width = 0;  // client area
  int32_t height = 0;
  FormRect label;
  std::array<FormRect, 3> buttons;
  FormRect input;
};

// The dialog's layout before each show; `label_height` gives the height of
// the word-wrapped text in a label of the width it is given. A size beyond
// the largest one is cut to it.
MessageLayout ArrangeMessageForm(const MessageLayoutInput& in,
                                 const std::function<int32_t(int32_t width)>& label_height);

// What the keys of the message dialog look at.
struct MessageKeys {
  std::array<bool, 3> visible{};             // a button with an empty caption is hidden
  std::array<unsigned char, 3> shortcuts{};  // 0: none
  bool input = false;                        // the input field is shown
};

MessageKeys MessageKeysOf(const MessageDialogRequest& request);

// The button a key going down closes the dialog with: Escape 0, Enter 1
// (whichever buttons are shown), and with Alt held the key whose code is a
// shown button's upper-cased shortcut. -1: the key closes nothing.
int32_t MessageKeyDown(const MessageKeys& keys, int32_t virtual_key, bool alt);
// The button a typed character closes the dialog with when there is no
// input field: Space 1, a shown button's shortcut (without regard to case;
// buttons tried 1, 2, 3). -1: nothing.
int32_t MessageCharacter(const MessageKeys& keys, unsigned char ch);

// --- Splash window ------------------------------------------------------------

struct SplashPlacement {
  FormRect form;     // on the screen
  FormRect content;  // in the form
};

// Full screen: the form covers the screen and the content is scaled by
// f = min(screen height / content height, screen width / content width),
// each size rounded to the nearest integer (ties to even), and centred.
// Otherwise the form takes the content's size, centred on the screen, and
// the content fills it.
SplashPlacement PlaceSplash(int32_t content_width, int32_t content_height, bool full_screen,
                            int32_t screen_width, int32_t screen_height);

// --- High-score window -------------------------------------------------------

// One typed character edits the name: Backspace (8) removes the last
// character, any character of code 32 or more is appended, others do nothing.
void TypeHighscoreName(std::string& name, unsigned char ch);

// --- Popup menu ------------------------------------------------------------

// The accelerator of each item, as a menu assigns them by itself: the
// character a caption marks with "&", else its first letter or digit that
// no earlier item took (compared without regard to case); 0 for separators
// and captions with nothing left.
std::vector<unsigned char> MenuAccelerators(const std::vector<std::string>& items);

}  // namespace platform
