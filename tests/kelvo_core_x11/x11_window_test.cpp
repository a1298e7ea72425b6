// kelvo_core on a game window of an X server of the test's own (Xvfb, GLX): the accumulation
// buffer the runner's window is made with, and layered windows: opacity and a colour key that
// cuts the key's pixels out of the window, seen on the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/kelvo_core/game_window_support.h"
#include "tests/support/xvfb_support.h"

namespace x11_window {
namespace {

constexpr int32_t kLeft = 40, kTop = 30, kWidth = 200, kHeight = 100;
const Rgb kMagenta{255, 0, 255}, kGreen{0, 255, 0};

// The runner's game window and device on the test's X server, with the engine started on it.
struct Game {
  game_window::Game game = game_window::OpenGame(kLeft, kTop, kWidth, kHeight);
  bool ok = false;
  Game() {
    if (!game.window) return;
    game.window->Show();
    ok = kelvo_core_initiation(game.window->Id(), 0) == 1.0;
    kelvo_core_set_double(32, kWidth);
    kelvo_core_set_double(33, kHeight);
    kelvo_core_render_viewport();
  }
  ~Game() { kelvo_core_closure(1.0); }
  uint32_t Id() const { return game.window->Id(); }
  SDL_Window* Native() const { return game.window->Native(); }
};

using game_window::EngineColor;
using game_window::EngineRect;

// A frame of two halves, magenta on the left or on the right, shown.
void ShowHalves(bool magenta_left) {
  kelvo_core_camera_ortho(kWidth, kHeight);
  EngineColor(0xFF00FF);
  EngineRect(magenta_left ? 0 : kWidth / 2, 0, magenta_left ? kWidth / 2 : kWidth, kHeight);
  EngineColor(0x00FF00);
  EngineRect(magenta_left ? kWidth / 2 : 0, 0, magenta_left ? kWidth : kWidth / 2, kHeight);
  kelvo_core_scene_render(1, 1, 0, 0, 0, 1);
}

// Whether the screen comes to show what the check wants within a second.
bool Shows(const XvfbDisplay& x, const std::function<bool(const Screenshot&)>& check) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  do {
    if (check(x.Grab(kLeft, kTop, kWidth, kHeight))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

int32_t Count(const Screenshot& s, int32_t x0, int32_t x1, Rgb c) {
  return s.Count(kLeft + x0, kTop, x1 - x0, kHeight, c, 8);
}

TEST(KelvoX11, AccumulationBuffer) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  Game game;
  ASSERT_TRUE(game.ok);
  kelvo_core_get_char(29);  // the engine's context, for the queries below
  GLint bits = 0;
  glGetIntegerv(GL_ACCUM_RED_BITS, &bits);
  EXPECT_GE(bits, 16);
  auto pixel = [] {
    kelvo_core_get_char(29);
    unsigned char p[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgb{p[0], p[1], p[2]};
  };
  // Load the frame into the buffer, clear the frame, and take half of it back.
  kelvo_core_set_4double(188, 1, 0, 0, 1);
  kelvo_core_scene_render(0, 1, 0, 0, 0, 1);
  kelvo_core_set_2double(152, 155, 1.0);
  kelvo_core_set_4double(188, 0, 0, 0, 1);
  kelvo_core_scene_render(0, 1, 0, 0, 0, 1);
  kelvo_core_set_2double(152, 156, 1.0);
  EXPECT_EQ(pixel().r, 255);
  // Mesa's software driver returns the buffer through a gamma curve: half of it is some red.
  kelvo_core_set_2double(152, 156, 0.5);
  EXPECT_GT(pixel().r, 0);
  EXPECT_LT(pixel().r, 255);
  // Its clear colour, cleared by the scene render's fifth flag.
  kelvo_core_set_4double(153, 0, 0, 1, 1);
  kelvo_core_scene_render(0, 0, 0, 0, 1, 1);
  kelvo_core_set_2double(152, 156, 1.0);
  EXPECT_EQ(pixel().b, 255);
  EXPECT_EQ(pixel().r, 0);
  kelvo_core_set_2double(152, 3, 1.0);  // any other operation accumulates
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(KelvoX11, LayeredWindowOpacityAndColourKey) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  Game game;
  ASSERT_TRUE(game.ok);
  SDL_Window* w = game.Native();
  const uint32_t id = game.Id();
  ShowHalves(true);
  ASSERT_TRUE(Shows(x, [](const Screenshot& s) {
    return Count(s, 10, 90, kMagenta) == 80 * kHeight && Count(s, 110, 190, kGreen) > 0;
  }));

  // Nothing happens to a window that was not made layered, nor to window 0.
  kelvo_core_win_set_layer(id, 2, 128, 255, 0, 255);
  kelvo_core_win_set_layer(0, 1, 128, 0, 0, 0);
  float opacity = 0;
  SDL_GetWindowOpacity(w, &opacity);
  EXPECT_EQ(opacity, 1.0f);

  // The colour key cuts the magenta half out of what the window shows now.
  kelvo_core_win_init_layered(id);
  kelvo_core_win_set_layer(id, 0, 0, 255, 0, 255);
  EXPECT_TRUE(Shows(x, [](const Screenshot& s) {
    return Count(s, 0, 100, kMagenta) == 0 && Count(s, 110, 190, kGreen) == 80 * kHeight;
  }));
  SDL_GetWindowOpacity(w, &opacity);
  EXPECT_EQ(opacity, 1.0f);
  x.Grab(kLeft, kTop, kWidth, kHeight).SavePng(XvfbDisplay::ShotPath("kelvo_colour_key"));
  // and follows each frame shown.
  ShowHalves(false);
  EXPECT_TRUE(Shows(x, [](const Screenshot& s) {
    return Count(s, 100, 200, kMagenta) == 0 && Count(s, 10, 90, kGreen) == 80 * kHeight;
  }));

  // Alpha only: the window is whole again (from its next frame on, as the cut part has
  // nothing to show until then), at the alpha's low 8 bits (300 gives 44).
  kelvo_core_win_set_layer(id, 1, 300, 255, 0, 255);
  SDL_GetWindowOpacity(w, &opacity);
  EXPECT_NEAR(opacity, 44.0f / 255.0f, 1e-3);
  ShowHalves(false);
  EXPECT_TRUE(Shows(x, [](const Screenshot& s) { return Count(s, 110, 190, kMagenta) > 0; }));

  // Both, then reset: whole and opaque again.
  kelvo_core_win_set_layer(id, 2, 128, 255, 0, 255);
  SDL_GetWindowOpacity(w, &opacity);
  EXPECT_NEAR(opacity, 128.0f / 255.0f, 1e-3);
  EXPECT_TRUE(Shows(x, [](const Screenshot& s) { return Count(s, 100, 200, kMagenta) == 0; }));
  kelvo_core_win_set_layer(id, 3, 10, 0, 0, 0);  // other modes do nothing
  SDL_GetWindowOpacity(w, &opacity);
  EXPECT_NEAR(opacity, 128.0f / 255.0f, 1e-3);
  kelvo_core_win_reset_layered(id);
  SDL_GetWindowOpacity(w, &opacity);
  EXPECT_EQ(opacity, 1.0f);
  ShowHalves(false);
  EXPECT_TRUE(Shows(x, [](const Screenshot& s) { return Count(s, 110, 190, kMagenta) > 0; }));
}

}  // namespace
}  // namespace x11_window
