// A game window made as the runner makes its own (an SDL GL window with the runner's pixel
// format) with the runner's GL device on it, shared by the engine's rendering tests, and
// read-backs of what the engine drew into it.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kelvo_core/kelvo_core.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace game_window {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

struct Game {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;
};

inline Game& Slot() {
  static Game game;
  return game;
}

// Ends SDL once the tests are done, so the GL driver's threads and buffers are gone before
// the leak check; Mesa keeps a few small blocks past its own shut-down.
class SdlEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    kelvo_core_closure(1.0);
    Slot().device.reset();
    Slot().window.reset();
    platform::ShutdownApplication();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
};

// A game window as the runner makes its own, with the runner's device on it (both null when
// there is no GL).
inline Game OpenGame(int32_t left, int32_t top, int32_t width, int32_t height) {
  Game game;
  platform::WindowOptions options;
  options.title = "kelvo_core scene";
  options.borderless = true;
  options.opengl = true;
  options.left = left;
  options.top = top;
  options.width = width;
  options.height = height;
  game.window = platform::Window::Create(options);
  if (game.window)
    game.device = platform::CreateGLDeviceForWindow(game.window->Id(), width, height, false);
  if (!game.device) game.window.reset();
  return game;
}

// The game window of the offscreen tests; null when there is no GL.
inline Game* TheGame() {
  static bool made = [] {
    platform::InitApplication();
    ::testing::AddGlobalTestEnvironment(new SdlEnvironment);
    Slot() = OpenGame(0, 0, kWidth, kHeight);
    return true;
  }();
  (void)made;
  return Slot().device ? &Slot() : nullptr;
}

// The engine started on the game window with 640 x 480 settings, closed fully at the end.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = TheGame();
    if (game_ == nullptr) GTEST_SKIP() << "no GL";
    id_ = game_->window->Id();
    ASSERT_EQ(kelvo_core_initiation(id_, 0), 1.0);
    kelvo_core_set_double(32, kWidth);
    kelvo_core_set_double(33, kHeight);
    kelvo_core_render_viewport();
  }
  void TearDown() override {
    kelvo_core_closure(1.0);
    // Settings outlive a closure: the ones these tests change go back to their load values.
    kelvo_core_set_double(34, 45);
    kelvo_core_set_double(37, 0);
    kelvo_core_set_double(46, 0);
    kelvo_core_set_4double(41, 32, 32, 0, 0);
    kelvo_core_texture_multi();  // without a context: multitexturing off again
  }
  Game* game_ = nullptr;
  uint32_t id_ = 0;
};

// Makes the engine's context current (an export that changes no state) for a GL query.
inline void EngineContext() { kelvo_core_get_char(29); }

// A pixel of the engine's back buffer, 0xRRGGBB, counted from the top-left corner.
inline uint32_t EnginePixel(int32_t x, int32_t y) {
  EngineContext();
  unsigned char p[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// A pixel of the runner's back buffer, 0xRRGGBB.
inline uint32_t RunnerPixel(platform::Device& d, int32_t x, int32_t y) {
  uint32_t p = 0;
  d.ReadPixels(0, platform::Rect{x, y, x + 1, y + 1}, &p);
  return p & 0xFFFFFF;
}

// A rectangle in pixels through the engine, in the current colour (camera_ortho set).
inline void EngineRect(double x0, double y0, double x1, double y1) {
  kelvo_core_primitive_begin(9);
  kelvo_core_put_vertex(x0, y0, 0);
  kelvo_core_put_vertex(x1, y0, 0);
  kelvo_core_put_vertex(x1, y1, 0);
  kelvo_core_put_vertex(x0, y1, 0);
  kelvo_core_primitive_end();
}

inline void EngineColor(uint32_t rgb) {
  kelvo_core_set_4double(189, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0, 1.0);
}

inline void EngineClear(uint32_t rgb) {
  kelvo_core_set_4double(188, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0, 1.0);
  kelvo_core_scene_render(0, 1, 1, 0, 0, 1);
}

// A KVT file's bytes, header written field by field.
inline std::vector<unsigned char> KvtBytes(uint32_t payload, int32_t w, int32_t h, uint8_t flag,
                                           const std::vector<unsigned char>& pixels,
                                           const char* magic = "KVT") {
  std::vector<unsigned char> b(magic, magic + 3);
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  le32(payload);
  le32(static_cast<uint32_t>(w));
  le32(static_cast<uint32_t>(h));
  b.push_back(flag);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace game_window
