// SDL keys to Windows virtual-key codes, text input to 8-bit characters.
#include "platform/Platform_Keys.h"

#include <SDL.h>

#include <array>

#include "platform/Platform_Path.h"

namespace platform {
namespace {

// Virtual-key codes by key position, US layout.
struct KeyPosition {
  int32_t scancode;
  uint8_t virtual_key;
  uint8_t without_numlock;  // keypad keys with NumLock off; 0: the same as virtual_key
};

constexpr KeyPosition kPositions[] = {
    {SDL_SCANCODE_RETURN, 13, 0},
    {SDL_SCANCODE_ESCAPE, 27, 0},
    {SDL_SCANCODE_BACKSPACE, 8, 0},
    {SDL_SCANCODE_TAB, 9, 0},
    {SDL_SCANCODE_SPACE, 32, 0},
    {SDL_SCANCODE_MINUS, 189, 0},
    {SDL_SCANCODE_EQUALS, 187, 0},
    {SDL_SCANCODE_LEFTBRACKET, 219, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 221, 0},
    {SDL_SCANCODE_BACKSLASH, 220, 0},
    // The key beside Enter on 102-key keyboards sits where US keyboards have
    // the backslash and sends the same code to Windows.
    {SDL_SCANCODE_NONUSHASH, 220, 0},
    {SDL_SCANCODE_SEMICOLON, 186, 0},
    {SDL_SCANCODE_APOSTROPHE, 222, 0},
    {SDL_SCANCODE_GRAVE, 192, 0},
    {SDL_SCANCODE_COMMA, 188, 0},
    {SDL_SCANCODE_PERIOD, 190, 0},
    {SDL_SCANCODE_SLASH, 191, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 226, 0},
    {SDL_SCANCODE_CAPSLOCK, 20, 0},
    {SDL_SCANCODE_PRINTSCREEN, 44, 0},
    {SDL_SCANCODE_SCROLLLOCK, 145, 0},
    {SDL_SCANCODE_PAUSE, 19, 0},
    {SDL_SCANCODE_INSERT, 45, 0},
    {SDL_SCANCODE_HOME, 36, 0},
    {SDL_SCANCODE_PAGEUP, 33, 0},
    {SDL_SCANCODE_DELETE, 46, 0},
    {SDL_SCANCODE_END, 35, 0},
    {SDL_SCANCODE_PAGEDOWN, 34, 0},
    {SDL_SCANCODE_RIGHT, 39, 0},
    {SDL_SCANCODE_LEFT, 37, 0},
    {SDL_SCANCODE_DOWN, 40, 0},
    {SDL_SCANCODE_UP, 38, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144, 0},
    {SDL_SCANCODE_KP_DIVIDE, 111, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 106, 0},
    {SDL_SCANCODE_KP_MINUS, 109, 0},
    {SDL_SCANCODE_KP_PLUS, 107, 0},
    {SDL_SCANCODE_KP_ENTER, 13, 0},
    {SDL_SCANCODE_KP_1, 97, 35},
    {SDL_SCANCODE_KP_2, 98, 40},
    {SDL_SCANCODE_KP_3, 99, 34},
    {SDL_SCANCODE_KP_4, 100, 37},
    {SDL_SCANCODE_KP_5, 101, 12},
    {SDL_SCANCODE_KP_6, 102, 39},
    {SDL_SCANCODE_KP_7, 103, 36},
    {SDL_SCANCODE_KP_8, 104, 38},
    {SDL_SCANCODE_KP_9, 105, 33},
    {SDL_SCANCODE_KP_0, 96, 45},
    {SDL_SCANCODE_KP_PERIOD, 110, 46},
    {SDL_SCANCODE_KP_COMMA, 108, 0},
    {SDL_SCANCODE_KP_EQUALS, 187, 0},
    {SDL_SCANCODE_APPLICATION, 93, 0},
    {SDL_SCANCODE_MENU, 93, 0},
    {SDL_SCANCODE_EXECUTE, 43, 0},
    {SDL_SCANCODE_HELP, 47, 0},
    {SDL_SCANCODE_SELECT, 41, 0},
    {SDL_SCANCODE_CLEAR, 12, 0},
    {SDL_SCANCODE_SYSREQ, 44, 0},
    {SDL_SCANCODE_CANCEL, 3, 0},
    {SDL_SCANCODE_SEPARATOR, 108, 0},
    {SDL_SCANCODE_CRSEL, 247, 0},
    {SDL_SCANCODE_EXSEL, 248, 0},
    {SDL_SCANCODE_INTERNATIONAL1, 193, 0},
    {SDL_SCANCODE_LANG1, 21, 0},
    {SDL_SCANCODE_LANG2, 25, 0},
    {SDL_SCANCODE_MUTE, 173, 0},
    {SDL_SCANCODE_VOLUMEDOWN, 174, 0},
    {SDL_SCANCODE_VOLUMEUP, 175, 0},
    {SDL_SCANCODE_AUDIONEXT, 176, 0},
    {SDL_SCANCODE_AUDIOPREV, 177, 0},
    {SDL_SCANCODE_AUDIOSTOP, 178, 0},
    {SDL_SCANCODE_AUDIOPLAY, 179, 0},
    {SDL_SCANCODE_MAIL, 180, 0},
    {SDL_SCANCODE_MEDIASELECT, 181, 0},
    {SDL_SCANCODE_AC_SEARCH, 170, 0},
    {SDL_SCANCODE_AC_HOME, 172, 0},
    {SDL_SCANCODE_AC_BACK, 166, 0},
    {SDL_SCANCODE_AC_FORWARD, 167, 0},
    {SDL_SCANCODE_AC_STOP, 169, 0},
    {SDL_SCANCODE_AC_REFRESH, 168, 0},
    {SDL_SCANCODE_AC_BOOKMARKS, 171, 0},
    {SDL_SCANCODE_SLEEP, 95, 0},
    {SDL_SCANCODE_LCTRL, 17, 0},
    {SDL_SCANCODE_LSHIFT, 16, 0},
    {SDL_SCANCODE_LALT, 18, 0},
    {SDL_SCANCODE_LGUI, 91, 0},
    {SDL_SCANCODE_RCTRL, 17, 0},
    {SDL_SCANCODE_RSHIFT, 16, 0},
    {SDL_SCANCODE_RALT, 18, 0},
    {SDL_SCANCODE_RGUI, 92, 0},
};

// Both arrays are indexed by SDL scancode and start out as 0, which is what VirtualKeyOf returns
// for a position without a code.
struct PositionTable {
  std::array<uint8_t, SDL_NUM_SCANCODES> with_numlock{};
  std::array<uint8_t, SDL_NUM_SCANCODES> without_numlock{};
};

// Evaluated at compile time for kPositionTable, so a scancode outside the arrays stops the build
// instead of writing past their end.
constexpr PositionTable MakePositionTable() {
  PositionTable t;
  auto set = [&t](int32_t scancode, uint8_t on, uint8_t off) {
    t.with_numlock[scancode] = on;
    t.without_numlock[scancode] = off;
  };
  for (int i = 0; i < 26; ++i) set(SDL_SCANCODE_A + i, 65 + i, 65 + i);
  // SDL places the 0 key after 9, so 1 to 9 run from 49 to 57 and 0 is set on its own.
  for (int i = 0; i < 9; ++i) set(SDL_SCANCODE_1 + i, 49 + i, 49 + i);
  set(SDL_SCANCODE_0, 48, 48);
  for (int i = 0; i < 12; ++i) set(SDL_SCANCODE_F1 + i, 112 + i, 112 + i);
  // A second loop is needed because SDL's scancodes do not run on from F12 to F13, although the
  // virtual-key codes do: 123, then 124.
  for (int i = 0; i < 12; ++i) set(SDL_SCANCODE_F13 + i, 124 + i, 124 + i);
  // Keypad 7 gets 103 in one table and 36 in the other; Home, whose third value is 0, gets 36 in
  // both.
  for (const KeyPosition& p : kPositions)
    set(p.scancode, p.virtual_key, p.without_numlock != 0 ? p.without_numlock : p.virtual_key);
  return t;
}

constexpr PositionTable kPositionTable = MakePositionTable();

// The code of a character of the US keyboard's unshifted keys; 0 for any
// other character.
constexpr int32_t CharacterKey(int32_t ch) {
  // SDL key codes use the lowercase letters: 'z' gives 25 + 65 = 90.
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 65;
  if (ch >= '0' && ch <= '9') return ch;
  switch (ch) {
    case ' ':
      return 32;
    case ';':
      return 186;
    case '=':
      return 187;
    case ',':
      return 188;
    case '-':
      return 189;
    case '.':
      return 190;
    case '/':
      return 191;
    case '`':
      return 192;
    case '[':
      return 219;
    case '\\':
      return 220;
    case ']':
      return 221;
    case '\'':
      return 222;
    default:
      return 0;
  }
}

// In SDL's order Enter, Escape, Backspace, Tab and Space sit between the run of letters and digits
// and the run of punctuation, hence two ranges. Known positions outside them skip the layout
// lookup in VirtualKeyOf and go straight to the table.
bool IsCharacterPosition(int32_t scancode) {
  return (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_0) ||
         (scancode >= SDL_SCANCODE_MINUS && scancode <= SDL_SCANCODE_SLASH) ||
         scancode == SDL_SCANCODE_NONUSBACKSLASH;
}

}  // namespace

// Settles the position first, then tries the layout's character, and uses the position table last,
// so that a remapped letter key follows its label and not its place.
int32_t VirtualKeyOf(int32_t keycode, int32_t scancode, uint16_t modifiers) {
  // An event without a position (some synthetic ones) still names its key:
  // keys without a character carry their position in the key code.
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
    scancode = SDL_SCANCODE_UNKNOWN;
    // For SDLK_F1, clearing the mask leaves SDL_SCANCODE_F1, which the table turns into 112.
    if ((keycode & SDLK_SCANCODE_MASK) != 0) {
      const int32_t position = keycode & ~SDLK_SCANCODE_MASK;
      if (position > 0 && position < SDL_NUM_SCANCODES) scancode = position;
    }
  }
  if (scancode == SDL_SCANCODE_UNKNOWN || IsCharacterPosition(scancode)) {
    // A French layout gives '&' for the first digit key; CharacterKey returns 0 for that, so the
    // key falls through to its position and gives 49.
    const int32_t by_layout = CharacterKey(keycode);
    if (by_layout != 0) return by_layout;
  }
  if (scancode == SDL_SCANCODE_UNKNOWN) {
    // The codes of these keys are plain characters without the mask, so no position could be
    // recovered from them. Delete, for one, is 127 in SDL and 46 here.
    switch (keycode) {
      case SDLK_RETURN:
        return 13;
      case SDLK_ESCAPE:
        return 27;
      case SDLK_BACKSPACE:
        return 8;
      case SDLK_TAB:
        return 9;
      case SDLK_DELETE:
        return 46;
      default:
        return 0;
    }
  }
  // By now scancode lies between 1 and SDL_NUM_SCANCODES - 1, so it can index either table.
  const bool numlock = (modifiers & KMOD_NUM) != 0;
  return numlock ? kPositionTable.with_numlock[scancode] : kPositionTable.without_numlock[scancode];
}

int32_t ControlCharacterOf(int32_t virtual_key, uint16_t modifiers) {
  switch (virtual_key) {
    case 8:
    case 9:
    case 13:
    case 27:
      return virtual_key;
    default:
      break;
  }
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // KMOD_MODE is SDL's AltGr flag. A letter typed this way arrives as text, so a control character
  // as well would count the key twice.
  const bool alt = (modifiers & KMOD_ALT) != 0 || (modifiers & KMOD_MODE) != 0;
  // Ctrl with C gives 67 - 64 = 3; a digit with Ctrl gives -1.
  if (ctrl && !alt && virtual_key >= 65 && virtual_key <= 90) return virtual_key - 64;
  return -1;
}

std::string TextToCharacters(std::string_view utf8) { return Utf8ToWindows1252(utf8); }

bool VirtualKeyHeld(int32_t virtual_key) {
  if (virtual_key < 1 || virtual_key > 255 || SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  // Mouse buttons have no scancode, so they are answered before the keyboard is read. Code 3 is
  // not among them and goes on to the key scan, where SDL_SCANCODE_CANCEL gives it.
  switch (virtual_key) {
    case 1:
      return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    case 2:
      return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
    case 4:
      return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_MMASK) != 0;
    default:
      break;
  }
  int count = 0;
  const Uint8* held = SDL_GetKeyboardState(&count);
  if (held == nullptr) return false;
  // Tests one scancode, bounded by the length SDL reports for its array.
  auto either = [&](SDL_Scancode scancode) { return scancode < count && held[scancode] != 0; };
  // VirtualKeyOf gives 16, 17 and 18 for either side, so the scan below could never match
  // 160..165; these are read by position.
  switch (virtual_key) {
    case 160:
      return either(SDL_SCANCODE_LSHIFT);
    case 161:
      return either(SDL_SCANCODE_RSHIFT);
    case 162:
      return either(SDL_SCANCODE_LCTRL);
    case 163:
      return either(SDL_SCANCODE_RCTRL);
    case 164:
      return either(SDL_SCANCODE_LALT);
    case 165:
      return either(SDL_SCANCODE_RALT);
    default:
      break;
  }
  // Keypad codes depend on NumLock: with it off, a held keypad 7 answers to 36 and not to 103.
  const uint16_t modifiers = static_cast<uint16_t>(SDL_GetModState());
  // Several positions can share a code, such as both Enter keys with 13, so each held key is
  // mapped as its event would be until one matches.
  for (int scancode = 1; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (held[scancode] == 0) continue;
    const SDL_Scancode s = static_cast<SDL_Scancode>(scancode);
    if (VirtualKeyOf(SDL_GetKeyFromScancode(s), scancode, modifiers) == virtual_key) return true;
  }
  return false;
}

bool NumLockOn() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return (SDL_GetModState() & KMOD_NUM) != 0;
}

void StartTextInput() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  // Text input that is already active is left alone, so repeated calls change nothing.
  if (SDL_IsTextInputActive() == SDL_FALSE) SDL_StartTextInput();
}

}  // namespace platform
