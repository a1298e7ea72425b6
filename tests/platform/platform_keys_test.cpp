// SDL keys as Windows virtual-key codes, the characters of keys that SDL's
// text input leaves out, and text input as 8-bit characters.
#include "platform/Platform_Keys.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <ostream>
#include <string>

namespace platform {
namespace {

// Checks how SDL key events become Windows virtual-key codes, how those codes with modifiers
// become control characters, and how UTF-8 text becomes Windows-1252 bytes. The first two run from
// tables: each row is one parameterised test, and its name field becomes part of the test's name.
// The control table takes virtual-key codes, the kind of value VirtualKeyOf returns, and not SDL
// keycodes. The remaining tests are plain ones for whole ranges and for codes at the edges.
struct KeyCase {
  const char* name;
  int32_t keycode;
  int32_t scancode;
  uint16_t modifiers;
  int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class VirtualKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyTest, GivesTheWindowsCode) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(VirtualKeyOf(c.keycode, c.scancode, c.modifiers), c.expected);
}

// Typed as uint16_t so that the braced list of modifiers in EveryPositionGivesACodeInRange has one
// element type; a bare KMOD_NUM beside uint16_t{0} would not compile there.
constexpr uint16_t kNum = KMOD_NUM;

// Columns are keycode, scancode, modifiers and the expected code. A Latin letter goes by its
// keycode: SDLK_z at the position of Y gives 90. Other characters go by position: Cyrillic 0x0430
// at F gives 70. A scancode that is unknown or out of range, such as 100000 or -5, leaves only the
// keycode. NumLock decides the keypad's digits and period: keypad 1 is 97 with it and 35 (End)
// without, while divide is 111 either way. 0 means that the key has no code.
const KeyCase kKeyCases[] = {
    {"LetterA", SDLK_a, SDL_SCANCODE_A, 0, 65},
    {"LetterZ", SDLK_z, SDL_SCANCODE_Z, 0, 90},
    {"LetterWithShiftStaysTheKey", SDLK_q, SDL_SCANCODE_Q, KMOD_LSHIFT, 81},
    {"Digit0", SDLK_0, SDL_SCANCODE_0, 0, 48},
    {"Digit1", SDLK_1, SDL_SCANCODE_1, 0, 49},
    {"Digit9", SDLK_9, SDL_SCANCODE_9, 0, 57},
    {"F1", SDLK_F1, SDL_SCANCODE_F1, 0, 112},
    {"F4", SDLK_F4, SDL_SCANCODE_F4, 0, 115},
    {"F12", SDLK_F12, SDL_SCANCODE_F12, 0, 123},
    {"F13", SDLK_F13, SDL_SCANCODE_F13, 0, 124},
    {"F24", SDLK_F24, SDL_SCANCODE_F24, 0, 135},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, 0, 37},
    {"Up", SDLK_UP, SDL_SCANCODE_UP, 0, 38},
    {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, 39},
    {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, 0, 40},
    {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, 27},
    {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 13},
    {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, 0, 32},
    {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 8},
    {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, 0, 9},
    {"LeftShift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0, 16},
    {"RightShift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, 16},
    {"LeftCtrl", SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0, 17},
    {"RightCtrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0, 17},
    {"LeftAlt", SDLK_LALT, SDL_SCANCODE_LALT, 0, 18},
    {"AltGr", SDLK_MODE, SDL_SCANCODE_RALT, 0, 18},
    {"LeftWindows", SDLK_LGUI, SDL_SCANCODE_LGUI, 0, 91},
    {"Menu", SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0, 93},
    {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, 0, 45},
    {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 46},
    {"Home", SDLK_HOME, SDL_SCANCODE_HOME, 0, 36},
    {"End", SDLK_END, SDL_SCANCODE_END, 0, 35},
    {"PageUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, 33},
    {"PageDown", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, 34},
    {"CapsLock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0, 20},
    {"NumLock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0, 144},
    {"ScrollLock", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 0, 145},
    {"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0, 19},
    {"PrintScreen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 0, 44},
    // The punctuation keys of a US keyboard.
    {"Semicolon", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, 186},
    {"Equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, 0, 187},
    {"Comma", SDLK_COMMA, SDL_SCANCODE_COMMA, 0, 188},
    {"Minus", SDLK_MINUS, SDL_SCANCODE_MINUS, 0, 189},
    {"Period", SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0, 190},
    {"Slash", SDLK_SLASH, SDL_SCANCODE_SLASH, 0, 191},
    {"Grave", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0, 192},
    {"LeftBracket", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0, 219},
    {"Backslash", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 0, 220},
    {"RightBracket", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 0, 221},
    {"Apostrophe", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0, 222},
    {"KeyOf102KeyKeyboards", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 0, 226},
    // The keypad by NumLock.
    {"Keypad0", SDLK_KP_0, SDL_SCANCODE_KP_0, kNum, 96},
    {"Keypad1", SDLK_KP_1, SDL_SCANCODE_KP_1, kNum, 97},
    {"Keypad5", SDLK_KP_5, SDL_SCANCODE_KP_5, kNum, 101},
    {"Keypad9", SDLK_KP_9, SDL_SCANCODE_KP_9, kNum, 105},
    {"KeypadPeriod", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, kNum, 110},
    {"KeypadMultiply", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, kNum, 106},
    {"KeypadPlus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, kNum, 107},
    {"KeypadMinus", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, kNum, 109},
    {"KeypadDivide", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, kNum, 111},
    {"KeypadDivideWithoutNumLock", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0, 111},
    {"KeypadEnter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kNum, 13},
    {"Keypad0WithoutNumLockIsInsert", SDLK_KP_0, SDL_SCANCODE_KP_0, 0, 45},
    {"Keypad1WithoutNumLockIsEnd", SDLK_KP_1, SDL_SCANCODE_KP_1, 0, 35},
    {"Keypad2WithoutNumLockIsDown", SDLK_KP_2, SDL_SCANCODE_KP_2, 0, 40},
    {"Keypad5WithoutNumLockIsClear", SDLK_KP_5, SDL_SCANCODE_KP_5, 0, 12},
    {"Keypad8WithoutNumLockIsUp", SDLK_KP_8, SDL_SCANCODE_KP_8, 0, 38},
    {"Keypad9WithoutNumLockIsPageUp", SDLK_KP_9, SDL_SCANCODE_KP_9, 0, 33},
    {"KeypadPeriodWithoutNumLockIsDelete", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0, 46},
    // Other layouts: letters follow the layout, the rest the position.
    {"GermanZOnTheUsY", SDLK_z, SDL_SCANCODE_Y, 0, 90},
    {"GermanYOnTheUsZ", SDLK_y, SDL_SCANCODE_Z, 0, 89},
    {"FrenchAOnTheUsQ", SDLK_a, SDL_SCANCODE_Q, 0, 65},
    {"FrenchDigitRowAmpersand", SDLK_AMPERSAND, SDL_SCANCODE_1, 0, 49},
    {"FrenchDigitRowEAcute", 0xE9, SDL_SCANCODE_2, 0, 50},
    {"CyrillicLetterByPosition", 0x0430, SDL_SCANCODE_F, 0, 70},
    {"GermanSharpSByPosition", 0xDF, SDL_SCANCODE_MINUS, 0, 189},
    // Events without a position still name their key.
    {"NoPositionLetter", SDLK_b, SDL_SCANCODE_UNKNOWN, 0, 66},
    {"NoPositionF5", SDLK_F5, SDL_SCANCODE_UNKNOWN, 0, 116},
    {"NoPositionEnter", SDLK_RETURN, SDL_SCANCODE_UNKNOWN, 0, 13},
    {"NoPositionEscape", SDLK_ESCAPE, SDL_SCANCODE_UNKNOWN, 0, 27},
    {"PositionOutOfRange", SDLK_c, 100000, 0, 67},
    {"NegativePosition", SDLK_LEFT, -5, 0, 37},
    {"NothingKnown", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, 0},
    {"KeyWithoutCode", SDLK_POWER, SDL_SCANCODE_POWER, 0, 0},
};

// GoogleTest accepts only letters, digits and underscores in these names and no name twice, so a
// new row needs a unique name without spaces. The first row runs as
// Keys/VirtualKeyTest.GivesTheWindowsCode/LetterA.
INSTANTIATE_TEST_SUITE_P(Keys, VirtualKeyTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// The table's tests run under the prefix Keys/, so this plain test can share the suite name
// VirtualKeyTest.
TEST(VirtualKeyTest, EveryPositionGivesACodeInRange) {
  // SDL_NUM_SCANCODES is a count, so the last position tried is one below it. With the keycode
  // unknown, the answer has to come from the position alone, and both NumLock states are tried
  // because the keypad depends on them.
  for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    for (uint16_t modifiers : {uint16_t{0}, kNum}) {
      const int32_t key = VirtualKeyOf(SDLK_UNKNOWN, scancode, modifiers);
      // 0 stands for no code and 255 is the largest value a virtual-key byte can hold.
      EXPECT_GE(key, 0) << scancode;
      EXPECT_LE(key, 255) << scancode;
    }
  }
}

// One key press as a Windows code with SDL modifiers. An expected value of -1 means that the press
// gives no control character; 0 would not do as that mark, because it is itself a character.
struct ControlCase {
  const char* name;
  int32_t virtual_key;
  uint16_t modifiers;
  int32_t expected;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ControlCharacterTest : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlCharacterTest, GivesTheCharacterWindowsTypes) {
  const ControlCase& c = GetParam();
  EXPECT_EQ(ControlCharacterOf(c.virtual_key, c.modifiers), c.expected);
}

// Ctrl with a letter gives the letter's place in the alphabet, the code less 64: 65 gives 1, 90
// gives 26, and Shift changes nothing, so 67 still gives 3. Ctrl together with Alt counts as
// AltGr, which types ordinary characters, and therefore gives -1. Backspace, Tab, Enter and Escape
// give their own code without Ctrl. Space gives -1, so it is not treated as a control character.
const ControlCase kControlCases[] = {
    {"Backspace", 8, 0, 8},
    {"Tab", 9, 0, 9},
    {"Enter", 13, 0, 13},
    {"Escape", 27, 0, 27},
    {"EscapeWithCtrl", 27, KMOD_LCTRL, 27},
    {"CtrlA", 65, KMOD_LCTRL, 1},
    {"CtrlZ", 90, KMOD_RCTRL, 26},
    {"CtrlShiftC", 67, KMOD_LCTRL | KMOD_LSHIFT, 3},
    {"CtrlAltIsAltGr", 81, KMOD_LCTRL | KMOD_RALT, -1},
    {"LetterAlone", 65, 0, -1},
    {"LetterWithShift", 65, KMOD_LSHIFT, -1},
    {"CtrlDigit", 49, KMOD_LCTRL, -1},
    {"Space", 32, 0, -1},
    {"Shift", 16, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Keys, ControlCharacterTest, testing::ValuesIn(kControlCases),
                         [](const testing::TestParamInfo<ControlCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TextToCharactersTest, GivesWindows1252Bytes) {
  struct Case {
    const char* utf8;
    std::string expected;
  };
  // Each code point gives one byte. U+00E9 keeps its number as E9, but the euro sign U+20AC
  // becomes 80 and the ligature U+0153 becomes 9C, so cutting the code point to its low byte would
  // be wrong. What the code page lacks becomes a single question mark per code point, not per
  // UTF-8 byte: the four bytes between a and z turn into one.
  const Case cases[] = {
      {"a", "a"},
      {"Az 9", "Az 9"},
      {"\xC3\xA9", "\xE9"},              // e acute
      {"\xE2\x82\xAC", "\x80"},          // euro sign
      {"\xC5\x93", "\x9C"},              // oe ligature
      {"\xE6\x97\xA5", "?"},             // not in the code page
      {"a\xF0\x9F\x98\x80z", "a?z"},     // outside the basic plane
      {"\xC3\xBC\xC3\x9F", "\xFC\xDF"},  // two characters in one event
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToCharacters(c.utf8), c.expected) << c.utf8;
}

TEST(KeyStateTest, CodesOutsideTheRangeAreNeverHeld) {
  // VirtualKeyOf returns 0 for a key without a code, so 0 must read as not held. The other two
  // values lie just outside the range 0 to 255.
  EXPECT_FALSE(VirtualKeyHeld(0));
  EXPECT_FALSE(VirtualKeyHeld(-1));
  EXPECT_FALSE(VirtualKeyHeld(256));
}

}  // namespace
}  // namespace platform
