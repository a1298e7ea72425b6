// The scene render on the worker: it takes the engine's context from the game's thread, one
// piece of work runs at a time, physics goes on beside a render, the runner still draws, and
// closure waits for the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game_window_support.h"

namespace gl_thread {
namespace {

using game_window::EngineClear;
using game_window::EnginePixel;
using game_window::RunnerPixel;
using game_window::SceneTest;

class KelvoThreadedRender : public SceneTest {};

// n substances pulling each other, for a step that takes a while; the first one's id (ids
// never repeat, so a run after another's teardown has other ids).
double World(int n) {
  kelvo_core_set_double(192, 1);
  double first = -1;
  for (int i = 0; i < n; ++i) {
    const double id = kelvo_core_substance_create();
    if (i == 0) first = id;
    kelvo_core_substance_set_mass(id, 0.01);
    kelvo_core_substance_set_position(id, i % 97, i % 89, i % 83);
  }
  return first;
}

bool WaitIdle() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kelvo_core_thread_executed() != 0.0)
    if (std::chrono::steady_clock::now() > end) return false;
  return true;
}

TEST_F(KelvoThreadedRender, OneWorkAtATimeAndPhysicsBesideARender) {
  const double first = World(3000);
  EngineClear(0x000000);
  kelvo_core_set_4double(188, 0, 1, 0, 1);  // the worker's clear is green

  // A step on the worker: a render start is refused while it runs.
  ASSERT_EQ(kelvo_core_thread_physic_update(), 1.0);
  EXPECT_EQ(kelvo_core_thread_executed(), 1.0);
  EXPECT_EQ(kelvo_core_thread_scene_render(0, 1, 0, 0, 0, 1), 0.0);
  EXPECT_EQ(kelvo_core_thread_scene_render_di(0, 1, 0, 0, 0, 1), 0);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(EnginePixel(10, 10), 0x000000u);  // the refused render did nothing

  // A render on the worker while the game's thread steps the world and the runner draws.
  const double before = kelvo_core_substance_get(first, 234);
  ASSERT_EQ(kelvo_core_thread_scene_render(0, 1, 0, 0, 0, 1), 1.0);
  EXPECT_EQ(kelvo_core_physic_update(), 1.0);
  EXPECT_NE(kelvo_core_substance_get(first, 234), before);
  platform::Device& d = *game_->device;
  d.SetViewport(platform::Viewport{0, 0, 640, 480, 0, 1});
  d.Clear(true, false, 0xFFFF0000, 1);
  EXPECT_EQ(RunnerPixel(d, 10, 10), 0xFF0000u);
  // The next GL export waits for the render and has the context back.
  EXPECT_EQ(EnginePixel(10, 10), 0x00FF00u);
  EXPECT_EQ(kelvo_core_thread_executed(), 0.0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(SDL_GL_GetCurrentContext()), kelvo_core_get_hglrc(18));

  // Closure waits for a worker still rendering.
  kelvo_core_set_4double(188, 0, 0, 1, 1);
  ASSERT_EQ(kelvo_core_thread_scene_render_di(0, 1, 0, 0, 0, 0), 1);
  EXPECT_EQ(kelvo_core_closure(0.0), 1.0);
  EXPECT_EQ(kelvo_core_thread_executed(), 0.0);
  ASSERT_EQ(kelvo_core_initiation(id_, 0), 1.0);
  kelvo_core_set_double(192, 0);
}

TEST_F(KelvoThreadedRender, WithoutAContextTheWorkerRendersNothing) {
  kelvo_core_closure(0.0);
  ASSERT_EQ(kelvo_core_thread_scene_render(1, 1, 1, 0, 0, 1), 1.0);
  ASSERT_TRUE(WaitIdle());
  // The runner's context was left alone.
  platform::Device& d = *game_->device;
  d.SetViewport(platform::Viewport{0, 0, 640, 480, 0, 1});
  d.Clear(true, false, 0xFF0000FF, 1);
  EXPECT_EQ(RunnerPixel(d, 5, 5), 0x0000FFu);
}

}  // namespace
}  // namespace gl_thread
