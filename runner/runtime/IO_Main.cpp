// The keyboard and mouse state and the game window's input handlers.
#include "runtime/IO_Main.h"

#include <array>

#include "base/Support_Various.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Keys.h"

namespace {

constexpr int32_t kKeyCount = 256;
constexpr int32_t kEscape = 27;
constexpr uint8_t kBackspace = 8;
// The typed text keeps this many characters before a new one is added.
constexpr size_t kTypedTextKept = 1024;

// How often the player has asked to close the window; only ever counts up.
uint64_t g_close_queries = 0;

// All input state except the close counter. The down flags last until a release or a clear, while
// the pressed and released flags last until ResetStepInput. A key tapped within one step therefore
// ends with down false but pressed and released both true.
struct TInputState {
  std::array<bool, kKeyCount> keyDown{};
  std::array<bool, kKeyCount> keyPressed{};
  std::array<bool, kKeyCount> keyReleased{};
  int32_t lastKey = 0;
  int32_t currentKey = 0;
  uint8_t lastChar = 0;
  std::string typedText;
  std::array<int32_t, kKeyCount> keyMap{};

  // Index 0 unused: buttons are 1 left, 2 right, 3 middle.
  std::array<bool, 4> buttonDown{};
  std::array<bool, 4> buttonPressed{};
  std::array<bool, 4> buttonReleased{};
  int32_t lastButton = 0;
  int32_t currentButton = 0;
  bool wheelUp = false;
  bool wheelDown = false;
};

// Built on first use with each key mapped to itself, so input works even before HookInput runs; a
// zeroed map would turn every key into code 0.
TInputState& S() {
  static TInputState state = [] {
    TInputState s;
    for (int32_t i = 0; i < kKeyCount; ++i) s.keyMap[i] = i;
    return s;
  }();
  return state;
}

// Guards the array indexing below. Code 0 passes here, whereas button 0 fails IsButton.
bool IsKey(int32_t code) { return code >= 0 && code < kKeyCount; }
bool IsButton(int32_t button) { return button >= 1 && button <= 3; }

// The handler installed on the game window, and the window it listens to.
struct TInputHook {
  uint32_t window = 0;
  platform::HandlerId handler = 0;
};
TInputHook g_hook;

// SDL numbers the buttons 1 left, 2 middle, 3 right; the game 1 left,
// 2 right, 3 middle. Other buttons (the side ones) are not the game's.
int32_t GameButton(int32_t sdl_button) {
  switch (sdl_button) {
    case 1:
      return 1;
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return 0;
  }
}

void HandleWindowEvent(const platform::WindowEvent& e) {
  using Type = platform::WindowEvent::Type;
  switch (e.type) {
    case Type::KeyDown: {
      // Auto-repeat arrives as further key-downs, as on Windows.
      const int32_t key = platform::VirtualKeyOf(e.keycode, e.scancode, e.modifiers);
      // Zero means no virtual key for this event, so neither the key state nor the typed text
      // changes.
      if (key == 0) return;
      InputKeyDown(key);
      // Only control characters come from the key event, after its key state is set; a negative
      // result means there is none. Other characters arrive through the Text event.
      const int32_t ch = platform::ControlCharacterOf(key, e.modifiers);
      if (ch >= 0) InputKeyPress(static_cast<uint8_t>(ch));
      return;
    }
    case Type::KeyUp: {
      const int32_t key = platform::VirtualKeyOf(e.keycode, e.scancode, e.modifiers);
      if (key != 0) InputKeyUp(key);
      return;
    }
    case Type::Text:
      for (const char ch : platform::TextToCharacters(e.text))
        InputKeyPress(static_cast<uint8_t>(ch));
      return;
    case Type::MouseDown: {
      const int32_t button = GameButton(e.button);
      if (button != 0) InputMouseDown(button);
      return;
    }
    case Type::MouseUp: {
      const int32_t button = GameButton(e.button);
      if (button != 0) InputMouseUp(button);
      return;
    }
    case Type::MouseWheel:
      if (e.wheel > 0) InputWheelUp();
      if (e.wheel < 0) InputWheelDown();
      return;
    case Type::Close:
      // The window stays open: SDL never closes a window by itself.
      InputCloseQuery();
      return;
    default:
      return;
  }
}

}  // namespace

void HookInput() {
  const uint32_t window = WindowHandle();
  // Hooking the same window again keeps its handler, so events are not handled twice. For a new
  // window the old handler goes first, and the window is stored last because UnhookInput resets
  // the whole of g_hook.
  if (window != g_hook.window) {
    UnhookInput();
    if (window != 0) g_hook.handler = platform::AddWindowHandler(window, HandleWindowEvent);
    g_hook.window = window;
  }
  if (window != 0) platform::StartTextInput();
  ClearInput();
  ResetKeyMap();
}

void UnhookInput() {
  if (g_hook.handler != 0) platform::RemoveHandler(g_hook.handler);
  g_hook = TInputHook{};
}

uint32_t HookedInputWindow() { return g_hook.window; }

void ClearInput() {
  ClearKeyboardString();
  ClearKeys();
  ClearMouse();
}

// Leaves the typed text and the key map alone; ClearKeyboardString and ResetKeyMap handle those.
void ClearKeys() {
  TInputState& s = S();
  s.lastKey = 0;
  s.currentKey = 0;
  s.lastChar = 0;
  s.keyDown.fill(false);
  s.keyPressed.fill(false);
  s.keyReleased.fill(false);
}

void ClearKeyboardString() { S().typedText.clear(); }

void ClearMouse() {
  TInputState& s = S();
  s.lastButton = 0;
  s.currentButton = 0;
  s.buttonDown.fill(false);
  s.buttonPressed.fill(false);
  s.buttonReleased.fill(false);
  s.wheelUp = false;
  s.wheelDown = false;
}

// Held keys and buttons, the last and current values and the typed text carry over into the next
// step.
void ResetStepInput() {
  TInputState& s = S();
  s.keyPressed.fill(false);
  s.keyReleased.fill(false);
  s.buttonPressed.fill(false);
  s.buttonReleased.fill(false);
  s.wheelUp = false;
  s.wheelDown = false;
}

uint8_t KeyboardLastChar() { return S().lastChar; }
void SetKeyboardLastChar(uint8_t ch) { S().lastChar = ch; }

const std::string& KeyboardString() { return S().typedText; }
void SetKeyboardString(std::string text) { S().typedText = std::move(text); }

int32_t KeyboardLastKey() { return S().lastKey; }
// A code outside 0..255 is ignored and the old value stays; 0 is accepted and so can reset it.
void SetKeyboardLastKey(int32_t code) {
  if (IsKey(code)) S().lastKey = code;
}

int32_t KeyboardKey() { return S().currentKey; }
void SetKeyboardKey(int32_t code) {
  if (IsKey(code)) S().currentKey = code;
}

// The range test comes first, so a code outside the array reads as false instead of being used as
// an index.
bool KeyIsDown(int32_t code) { return IsKey(code) && S().keyDown[code]; }
bool KeyWasPressed(int32_t code) { return IsKey(code) && S().keyPressed[code]; }
bool KeyWasReleased(int32_t code) { return IsKey(code) && S().keyReleased[code]; }

void ClearKey(int32_t code) {
  if (!IsKey(code)) return;
  TInputState& s = S();
  s.keyDown[code] = false;
  s.keyPressed[code] = false;
  s.keyReleased[code] = false;
}

int32_t MouseLastButton() { return S().lastButton; }
void SetMouseLastButton(int32_t button) {
  if (IsButton(button)) S().lastButton = button;
}
void ForgetMouseLastButton() { S().lastButton = 0; }

int32_t MouseButton() { return S().currentButton; }
void SetMouseButton(int32_t button) {
  if (IsButton(button)) S().currentButton = button;
}

bool MouseButtonIsDown(int32_t button) { return IsButton(button) && S().buttonDown[button]; }
bool MouseButtonWasPressed(int32_t button) { return IsButton(button) && S().buttonPressed[button]; }
bool MouseButtonWasReleased(int32_t button) {
  return IsButton(button) && S().buttonReleased[button];
}

void ClearMouseButton(int32_t button) {
  if (!IsButton(button)) return;
  TInputState& s = S();
  s.buttonDown[button] = false;
  s.buttonPressed[button] = false;
  s.buttonReleased[button] = false;
}

bool MouseWheelUp() { return S().wheelUp; }
bool MouseWheelDown() { return S().wheelDown; }

int32_t MapKey(int32_t code) { return IsKey(code) ? S().keyMap[code] : code; }

// The target is stored unchecked: mapping a key to -1, for example, silences it, because
// InputKeyDown and InputKeyUp drop mapped codes outside the range.
void SetKeyMap(int32_t code, int32_t new_code) {
  if (IsKey(code)) S().keyMap[code] = new_code;
}

void ResetKeyMap() {
  TInputState& s = S();
  for (int32_t i = 0; i < kKeyCount; ++i) s.keyMap[i] = i;
}

// The map is applied once, not followed as a chain: with 65 sent to 66 and 66 to 67, pressing 65
// acts as 66.
void InputKeyDown(int32_t virtual_key) {
  const int32_t c = MapKey(virtual_key);
  if (!IsKey(c)) return;
  TInputState& s = S();
  s.lastKey = c;
  s.currentKey = c;
  // A held key's auto-repeat marks no new press.
  if (!s.keyDown[c]) s.keyPressed[c] = true;
  s.keyDown[c] = true;
}

// Every character becomes the last character, but only codes above 31 are added to the text.
// Backspace removes one, and other control characters leave the text's end as it is.
void InputKeyPress(uint8_t ch) {
  TInputState& s = S();
  s.lastChar = ch;
  std::string& text = s.typedText;
  // Trimming comes before the append, so typing can leave 1025 characters: the next key cuts them
  // to 1024 and adds one. A longer text from SetKeyboardString is cut here too, losing its oldest
  // characters.
  if (text.size() > kTypedTextKept) text.erase(0, text.size() - kTypedTextKept);
  if (ch == kBackspace) {
    if (!text.empty()) text.pop_back();
  } else if (ch > 31) {
    text.push_back(static_cast<char>(ch));
  }
}

void InputKeyUp(int32_t virtual_key) {
  const int32_t c = MapKey(virtual_key);
  if (!IsKey(c)) return;
  TInputState& s = S();
  // Releasing an older key keeps the newer one current: hold 65, press 66, release 65, and 66
  // remains. lastKey is not touched by a release.
  if (c == s.currentKey) s.currentKey = 0;
  s.keyDown[c] = false;
  s.keyReleased[c] = true;
}

// Unlike InputKeyDown, this marks a press on every call, even when the button is already down.
void InputMouseDown(int32_t button) {
  if (!IsButton(button)) return;
  TInputState& s = S();
  s.lastButton = button;
  s.currentButton = button;
  s.buttonDown[button] = true;
  s.buttonPressed[button] = true;
}

void InputMouseUp(int32_t button) {
  if (!IsButton(button)) return;
  TInputState& s = S();
  // The release of any valid button clears the current one, without comparing as InputKeyUp does;
  // lastButton remains.
  s.currentButton = 0;
  s.buttonDown[button] = false;
  s.buttonReleased[button] = true;
}

void InputWheelUp() { S().wheelUp = true; }
void InputWheelDown() { S().wheelDown = true; }

// Writes the Escape state directly, so the key map has no effect on it. The counter is separate
// from that state, and clearing the input does not undo it.
void InputCloseQuery() {
  TInputState& s = S();
  s.keyDown[kEscape] = true;
  s.currentKey = kEscape;
  s.lastKey = kEscape;
  ++g_close_queries;
}

void SleepUnlessClosed(int64_t microseconds) {
  // Comparing with a copy taken at the start means that only a request made during this wait ends
  // it; earlier ones are already counted in the copy.
  const uint64_t before = g_close_queries;
  SleepMicroseconds(microseconds, [before] { return g_close_queries != before; });
}
