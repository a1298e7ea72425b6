// Test helper: keyboard and mouse events put in SDL's queue for a window, as
// the desktop would send them, for the application's pump to hand out.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace sdl_event {

// A key going down or up.
inline void PushKey(uint32_t window, bool down, SDL_Scancode scancode, SDL_Keycode sym,
                    uint16_t mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

// A key pressed and released.
inline void PushKeyPress(uint32_t window, SDL_Scancode scancode, SDL_Keycode sym,
                         uint16_t mod = 0) {
  PushKey(window, true, scancode, sym, mod);
  PushKey(window, false, scancode, sym, mod);
}

// Text typed, in UTF-8.
inline void PushText(uint32_t window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  SDL_PushEvent(&e);
}

inline void PushMouseMove(uint32_t window, int32_t x, int32_t y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// A mouse button (SDL_BUTTON_LEFT ...) going down or up at a point of the window.
inline void PushButton(uint32_t window, bool down, uint8_t button, int32_t x = 0, int32_t y = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// The mouse moved to a point and the left button clicked there.
inline void PushClick(uint32_t window, int32_t x, int32_t y) {
  PushMouseMove(window, x, y);
  PushButton(window, true, SDL_BUTTON_LEFT, x, y);
  PushButton(window, false, SDL_BUTTON_LEFT, x, y);
}

}  // namespace sdl_event
