// The forms' rules apart from drawing.
#include "platform/Platform_FormRules.h"

#include <algorithm>
#include <cmath>

#include "platform/Platform_Path.h"

namespace platform {

// Turns 8-bit captions, sizes and key codes into labels, rectangles and answers, keeping no state
// between calls. ButtonShortcut finds the key a caption marks, for MessageKeysOf and
// MenuAccelerators; ButtonLabel strips the markers for LabelOfCaption, which converts the result
// to UTF-8. A message dialog's keys are gathered once by MessageKeysOf, then MessageKeyDown and
// MessageCharacter test input against them. Letters are compared after ToUpper1252, so case does
// not matter there.
unsigned char ButtonShortcut(std::string_view caption) {
  if (caption.size() < 2) return 0;
  const size_t amp = caption.rfind('&', caption.size() - 2);
  if (amp == std::string_view::npos) return 0;
  return static_cast<unsigned char>(caption[amp + 1]);
}

std::string ButtonLabel(std::string_view caption, int32_t& underlined) {
  std::string shown;
  underlined = -1;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
      // The index is taken before the character is appended, so it is a position in the shown
      // text: "E&xit" gives "Exit" and 1. A lone "&" at the end marks nothing and is shown as it
      // is.
      if (caption[i] != '&') underlined = static_cast<int32_t>(shown.size());
    }
    shown.push_back(caption[i]);
  }
  return shown;
}

FormLabel LabelOfCaption(std::string_view caption, unsigned char accelerator) {
  int32_t u = -1;
  const std::string shown = ButtonLabel(caption, u);
  // A marked character wins over the accelerator. The loop ends at the first match because u is
  // then no longer negative.
  if (u < 0 && accelerator != 0) {
    for (size_t k = 0; k < shown.size() && u < 0; ++k)
      if (ToUpper1252(static_cast<unsigned char>(shown[k])) == ToUpper1252(accelerator))
        u = int32_t(k);
  }
  FormLabel label;
  label.text = Windows1252ToUtf8(shown);
  if (u >= 0) {
    // One 8-bit character may take up to three bytes in UTF-8.
    label.underline_begin = Windows1252ToUtf8(shown.substr(0, size_t(u))).size();
    // Offsets count UTF-8 bytes, not characters: for "Ä&x" the index is 1, but the underline
    // covers bytes 2 to 3.
    label.underline_end =
        label.underline_begin + Windows1252ToUtf8(shown.substr(size_t(u), 1)).size();
  }
  return label;
}

MessageLayout ArrangeMessageForm(const MessageLayoutInput& in,
                                 const std::function<int32_t(int32_t width)>& label_height) {
  MessageLayout out;
  out.width = in.fixed_width >= 1 ? in.fixed_width : in.picture_width;
  if (in.max_width > 0) out.width = std::min(out.width, in.max_width);
  out.label = {24, 16, out.width - 48, 0};
  // The width must be final, cap included, before this call, since the wrapped height depends on
  // it.
  out.label.height = label_height ? label_height(out.label.width) : 0;
  if (in.fixed_height >= 1) {
    out.height = in.fixed_height;
  } else {
    // The 48 is three gaps of 16: above the label, below it and under the buttons. A label of 60
    // and buttons of 25 give 133, so the buttons start at 92, 16 below the label's end at 76.
    out.height = out.label.height + in.button_height + 48;
    if (in.input) out.height += in.input_height + 16;
  }
  if (in.max_height > 0) out.height = std::min(out.height, in.max_height);
  // Buttons and input are placed up from the bottom edge, so the height must already be capped
  // here.
  const int32_t top = out.height - in.button_height - 16;
  out.buttons[0] = {24, top, in.button_width, in.button_height};
  out.buttons[1] = {(out.width - in.button_width) / 2, top, in.button_width, in.button_height};
  out.buttons[2] = {out.width - in.button_width - 24, top, in.button_width, in.button_height};
  out.input = {24, top - in.input_height - 16, out.width - 48, in.input_height};
  return out;
}

MessageKeys MessageKeysOf(const MessageDialogRequest& request) {
  MessageKeys keys;
  for (size_t i = 0; i < 3; ++i) {
    keys.visible[i] = !request.captions[i].empty();
    keys.shortcuts[i] = ButtonShortcut(request.captions[i]);
  }
  keys.input = request.input;
  return keys;
}

int32_t MessageKeyDown(const MessageKeys& keys, int32_t virtual_key, bool alt) {
  if (virtual_key == 27) return 0;
  if (virtual_key == 13) return 1;
  if (!alt) return -1;
  for (size_t i = 0; i < 3; ++i) {
    if (!keys.visible[i] || keys.shortcuts[i] == 0) continue;
    // Only the shortcut is upper-cased; the key code is compared as it comes, so a shortcut "s"
    // matches code 83.
    if (ToUpper1252(keys.shortcuts[i]) == virtual_key) return static_cast<int32_t>(i) + 1;
  }
  return -1;
}

int32_t MessageCharacter(const MessageKeys& keys, unsigned char ch) {
  // With an input field, typed characters belong to the text; Alt shortcuts still work through
  // MessageKeyDown.
  if (keys.input) return -1;
  if (ch == ' ') return 1;
  for (size_t i = 0; i < 3; ++i) {
    if (!keys.visible[i] || keys.shortcuts[i] == 0) continue;
    if (ToUpper1252(keys.shortcuts[i]) == ToUpper1252(ch)) return static_cast<int32_t>(i) + 1;
  }
  return -1;
}

SplashPlacement PlaceSplash(int32_t content_width, int32_t content_height, bool full_screen,
                            int32_t screen_width, int32_t screen_height) {
  SplashPlacement out;
  // At least 1, so that the divisions below never divide by zero.
  const int32_t w = std::max(1, content_width);
  const int32_t h = std::max(1, content_height);
  if (!full_screen) {
    out.form = {(screen_width - w) / 2, (screen_height - h) / 2, w, h};
    out.content = {0, 0, w, h};
    return out;
  }
  out.form = {0, 0, screen_width, screen_height};
  // The smaller ratio keeps the whole content on the screen: 640x480 on 1920x1080 gives 2.25, so
  // 1440x1080 placed at x 240.
  const double f =
      std::min(static_cast<double>(screen_height) / h, static_cast<double>(screen_width) / w);
  const int32_t sw = static_cast<int32_t>(std::nearbyint(w * f));
  const int32_t sh = static_cast<int32_t>(std::nearbyint(h * f));
  out.content = {(screen_width - sw) / 2, (screen_height - sh) / 2, sw, sh};
  return out;
}

void TypeHighscoreName(std::string& name, unsigned char ch) {
  if (ch == 8) {
    if (!name.empty()) name.pop_back();
  } else if (ch >= 32) {
    name.push_back(static_cast<char>(ch));
  }
}

std::vector<unsigned char> MenuAccelerators(const std::vector<std::string>& items) {
  std::vector<unsigned char> keys(items.size(), 0);
  std::vector<unsigned char> taken;
  // `taken` holds upper-cased characters, so whatever is added to it must be upper-cased too.
  auto free = [&](unsigned char c) {
    return std::find(taken.begin(), taken.end(), ToUpper1252(c)) == taken.end();
  };
  // Marked characters first, so that an automatic choice never takes them.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == "-") continue;
    const unsigned char marked = ButtonShortcut(items[i]);
    if (marked != 0 && free(marked)) {
      keys[i] = marked;
      taken.push_back(ToUpper1252(marked));
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // An item whose marked character was already taken keeps 0 rather than getting an automatic
    // one.
    if (items[i] == "-" || keys[i] != 0 || ButtonShortcut(items[i]) != 0) continue;
    for (const char c : items[i]) {
      const unsigned char u = static_cast<unsigned char>(c);
      // A letter is a character whose two cases differ, which takes in accented ones. "&Open",
      // "Print", "Paste" get O, P and a.
      const bool alnum = (u >= '0' && u <= '9') || ToUpper1252(u) != ToLower1252(u);
      if (alnum && free(u)) {
        keys[i] = u;
        taken.push_back(ToUpper1252(u));
        break;
      }
    }
  }
  return keys;
}

}  // namespace platform
