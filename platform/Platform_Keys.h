// The keyboard in the game's terms: SDL key events as Windows virtual-key
// codes (1..255, as a US keyboard gives them), SDL text input as the 8-bit
// characters a game is typed, and the keyboard's live state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The virtual-key code of an SDL key event, 0 when the key has none.
// Character keys follow the layout (`keycode`, so "Z" on a German keyboard
// is 90) when it gives a character of the US keyboard's unshifted keys, and
// the key's position (`scancode`, US layout) otherwise, so the digit row of
// a French keyboard still gives 48..57. Both Shift keys give 16, both Ctrl
// keys 17, both Alt keys 18. The keypad gives 96..105 and 110 with NumLock
// on (in `modifiers`, SDL's KMOD_NUM) and the navigation keys with it off;
// its Enter is 13.
int32_t VirtualKeyOf(int32_t keycode, int32_t scancode, uint16_t modifiers);

// The character a key typed that SDL's text input does not carry: 8 for
// Backspace, 9 Tab, 13 Enter, 27 Escape, 1..26 for Ctrl with a letter (not
// with Alt, which types through text input as AltGr); -1 for any other key.
int32_t ControlCharacterOf(int32_t virtual_key, uint16_t modifiers);

// The 8-bit (Windows-1252) characters of a text input event (UTF-8); a
// character the code page cannot hold becomes '?'.
std::string TextToCharacters(std::string_view utf8);

// True when the key with this virtual-key code is held now, read from the
// keyboard's live state rather than from events; also 1, 2 and 4 for the
// left, right and middle mouse buttons and 160..165 for the left and right
// Shift, Ctrl and Alt keys. False without video.
bool VirtualKeyHeld(int32_t virtual_key);
// True when NumLock is on.
bool NumLockOn();

// Lets typed text arrive as text input events (nothing without video).
void StartTextInput();

}  // namespace platform
