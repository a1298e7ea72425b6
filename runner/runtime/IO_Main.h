// The keyboard and mouse state as the game sees it: keys and buttons held,
// pressed and released during the current step, last key, character and
// button, the typed text, the wheel and a key map. The window's event
// handlers fill it between steps.
#pragma once

#include <cstdint>
#include <string>

// Installs the handlers on the game window (WindowHandle(); once per
// window), lets typed text arrive, then ClearInput and ResetKeyMap. Without
// a game window only the state is cleared.
void HookInput();
// Removes the handlers (the end of the run, tests).
void UnhookInput();
// The SDL window id the handlers listen to; 0 when not hooked.
uint32_t HookedInputWindow();
void ClearInput();
void ClearKeys();
void ClearKeyboardString();
void ClearMouse();
// End of every step: pressed/released flags and the wheel become false.
void ResetStepInput();

uint8_t KeyboardLastChar();
void SetKeyboardLastChar(uint8_t ch);
const std::string& KeyboardString();
void SetKeyboardString(std::string text);
int32_t KeyboardLastKey();
void SetKeyboardLastKey(int32_t code);
int32_t KeyboardKey();
void SetKeyboardKey(int32_t code);
bool KeyIsDown(int32_t code);
bool KeyWasPressed(int32_t code);
bool KeyWasReleased(int32_t code);
void ClearKey(int32_t code);

int32_t MouseLastButton();
void SetMouseLastButton(int32_t button);
// No button went down since (mouse_wait starts so; the setter takes only
// buttons 1 to 3).
void ForgetMouseLastButton();
int32_t MouseButton();
void SetMouseButton(int32_t button);
bool MouseButtonIsDown(int32_t button);
bool MouseButtonWasPressed(int32_t button);
bool MouseButtonWasReleased(int32_t button);
void ClearMouseButton(int32_t button);
bool MouseWheelUp();
bool MouseWheelDown();

int32_t MapKey(int32_t code);
void SetKeyMap(int32_t code, int32_t new_code);
void ResetKeyMap();

// The form handlers (virtual-key codes and 8-bit characters), called by the
// window's event translation, by the built-ins that simulate keys and by
// tests. Codes that the key map sends outside 0..255 change nothing.
void InputKeyDown(int32_t virtual_key);
void InputKeyPress(uint8_t ch);
void InputKeyUp(int32_t virtual_key);
// Buttons 1 left, 2 right, 3 middle; other numbers change nothing.
void InputMouseDown(int32_t button);
void InputMouseUp(int32_t button);
void InputWheelUp();
void InputWheelDown();
// The player asks to close the window, which stays open: Escape becomes
// held, current and last key, without a press, until the input is cleared.
void InputCloseQuery();

// Waits as SleepMicroseconds does; the player's asking to close the window
// ends the wait early, and the game then sees the request as always.
void SleepUnlessClosed(int64_t microseconds);
