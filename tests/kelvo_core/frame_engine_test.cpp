// The engine frame: active state, handles, the camera record and the integer helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

#include "exports_library_support.h"
#include "game_window_support.h"
#include "kelvo_core/Core_Frame.h"
#include "kelvo_core/Core_Number.h"

namespace {

TEST(FrameEngine, TruncationIsDefinedEverywhere) {
  struct Case {
    double v;
    int32_t i32;
    int64_t i64;
  };
  const Case cases[] = {{2.9, 2, 2},
                        {-1.5, -1, -1},
                        {-0.0, 0, 0},
                        {2147483647.9, INT32_MAX, 2147483647},
                        {-2147483648.9, INT32_MIN, -2147483648LL},
                        {2147483648.0, INT32_MIN, 2147483648LL},
                        {4294967295.0, INT32_MIN, 4294967295LL},
                        {1e300, INT32_MIN, INT64_MIN},
                        {-INFINITY, INT32_MIN, INT64_MIN},
                        {NAN, INT32_MIN, INT64_MIN}};
  for (const Case& c : cases) {
    EXPECT_EQ(kelvo::TruncInt32(c.v), c.i32) << c.v;
    EXPECT_EQ(kelvo::TruncInt64(c.v), c.i64) << c.v;
  }
}

// The runner's thread holds the worker while it shows the kept frame again: no work starts
// under it and none waits for it, and work already running cannot be held.
TEST(FrameEngine, AHeldWorkerRefusesStartsUntilFreed) {
  kelvo::Worker worker;
  std::atomic<int> runs = 0;
  ASSERT_TRUE(worker.Hold(kelvo::Job::ShowAgain));
  EXPECT_FALSE(worker.Hold(kelvo::Job::ShowAgain));
  EXPECT_FALSE(worker.Start(kelvo::Job::Render, [&] { ++runs; }));
  EXPECT_FALSE(worker.Start(kelvo::Job::Physics, [&] { ++runs; }));
  EXPECT_EQ(worker.Busy(), 1);
  worker.WaitFor(kelvo::Job::Render);  // no render runs: back at once
  worker.Free();
  EXPECT_EQ(worker.Busy(), 0);
  std::atomic<bool> go = false;
  ASSERT_TRUE(worker.Start(kelvo::Job::Render, [&] {
    while (!go) std::this_thread::yield();
    ++runs;
  }));
  EXPECT_FALSE(worker.Hold(kelvo::Job::ShowAgain));
  go = true;
  worker.Wait();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(worker.Hold(kelvo::Job::ShowAgain));
  worker.Free();
}

TEST(FrameEngine, ActiveOnlyBetweenInitiationAndClosure) {
  game_window::Game* game = game_window::TheGame();
  if (game == nullptr) GTEST_SKIP() << "no GL";
  const int window = static_cast<int>(game->window->Id());
  CoreLibrary lib;
  EXPECT_EQ(lib.D("kelvo_core_camera_set", 0, 0, 0, 10, 20, 30, 100, 0), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_camera_to_x"), 110.0);  // stored even while inactive
  EXPECT_EQ(lib.Call<int>("kelvo_core_initiation_di", window + 1000, 0), 0);  // no such window
  EXPECT_EQ(lib.D("kelvo_core_camera_set", 0, 0, 0, 10, 20, 30, 100, 0), 0.0);
  EXPECT_EQ(lib.Call<int>("kelvo_core_initiation_di", window, 0), 1);
  EXPECT_EQ(lib.D("kelvo_core_camera_set", 0, 0, 0, 10, 20, 30, 100, 0), 1.0);
  EXPECT_EQ(lib.Call<intptr_t>("kelvo_core_get_hdc_di", 17), window);
  EXPECT_NE(lib.Call<intptr_t>("kelvo_core_get_hglrc", 18.5), 0);
  EXPECT_TRUE(lib.Call<bool>("kelvo_core_closure_di", false));
  EXPECT_EQ(lib.D("kelvo_core_camera_set", 0, 0, 0, 10, 20, 30, 100, 0), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 16), double(window));  // handles keep their values
}

TEST(FrameEngine, CameraPlacementModes) {
  CoreLibrary lib;
  lib.D("kelvo_core_camera_set", 0, 0, 0, 10, 20, 30, 100, 0);
  EXPECT_EQ(lib.D("kelvo_core_camera_from_x"), 10.0);
  EXPECT_EQ(lib.D("kelvo_core_camera_to_x"), 110.0);
  EXPECT_EQ(lib.D("kelvo_core_camera_to_y"), 20.0);
  EXPECT_EQ(lib.D("kelvo_core_camera_to_z"), 30.0);
  lib.D("kelvo_core_camera_set", 0, 0, 0, 10, 20, 30, 100, 1);
  EXPECT_EQ(lib.D("kelvo_core_camera_to_x"), 10.0);
  EXPECT_EQ(lib.D("kelvo_core_camera_from_x"), 110.0);
  lib.D("kelvo_core_camera_set", 0, 0, 0, 1, 2, 3, 5, 2);  // other modes keep eye and target
  EXPECT_EQ(lib.D("kelvo_core_camera_from_x"), 110.0);
  // Looking along +x with no roll, up is +z.
  EXPECT_NEAR(lib.D("kelvo_core_camera_up_z"), 1.0, 1e-15);
  EXPECT_NEAR(lib.D("kelvo_core_camera_up_x"), 0.0, 1e-15);
}

TEST(FrameEngine, ProjectionToPixels) {
  CoreLibrary lib;
  lib.D("kelvo_core_set_double", 32, 640);
  lib.D("kelvo_core_set_double", 33, 480);
  lib.D("kelvo_core_camera_set", 0, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(lib.D("kelvo_core_camera_to_ortho", 50, 0, 0), 1.0);
  EXPECT_NEAR(lib.D("kelvo_core_camera_ortho_x"), 320, 1e-9);
  EXPECT_NEAR(lib.D("kelvo_core_camera_ortho_y"), 240, 1e-9);
  EXPECT_EQ(lib.D("kelvo_core_camera_to_ortho", -5, 1, 1), -1.0);
  EXPECT_EQ(lib.D("kelvo_core_camera_ortho_sign"), -1.0);
  EXPECT_EQ(lib.D("kelvo_core_camera_ortho_x"), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_camera_to_ortho", 0, 7, 7), 0.0);  // on the eye plane
  // A pinhole camera of 45 degrees: a point 10 ahead and h up sits h / (10 tan 22.5)
  // half-heights above the centre.
  double t = std::tan(22.5 * 3.141592653589793 / 180);
  lib.D("kelvo_core_camera_to_ortho", 10, 0, 2);
  EXPECT_NEAR(lib.D("kelvo_core_camera_ortho_y"), 240 - 2 / (10 * t) * 240, 1e-9);
  EXPECT_NEAR(lib.D("kelvo_core_camera_ortho_x"), 320, 1e-9);
  // Sideways along +y: the aspect widens the field; x moves off the centre by the same rule.
  lib.D("kelvo_core_camera_to_ortho", 10, 3, 0);
  double off = 3 / (10 * t * (640.0 / 480.0)) * 320;
  EXPECT_NEAR(std::fabs(lib.D("kelvo_core_camera_ortho_x") - 320), off, 1e-9);
}

}  // namespace
