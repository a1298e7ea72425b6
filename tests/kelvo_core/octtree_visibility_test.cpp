// Octtree grids and their marking against the camera's view cone.
#include <gtest/gtest.h>

#include <cmath>

#include "exports_library_support.h"
#include "kelvo_core/Core_Octtree.h"

namespace {

TEST(OcttreeVisibility, GridSizeAndBounds) {
  CoreLibrary lib;
  EXPECT_EQ(lib.D("kelvo_core_octtree_get", 0, 0, 0), 0.0);  // no grid yet
  EXPECT_EQ(lib.D("kelvo_core_octtree_set", 3, 1, 1, 1), 1.0);
  lib.D("kelvo_core_camera_set", 0, 0, 0, -100, 4, 4, 1, 0);  // looking at the grid along +x
  lib.D("kelvo_core_octtree_progress", 0, 0, 0, 60);
  EXPECT_EQ(lib.D("kelvo_core_octtree_get", 7.9, 7, 7), 1.0);
  for (double i : {8.0, -1.0, 1e10, double(NAN)})
    EXPECT_EQ(lib.D("kelvo_core_octtree_get", i, 0, 0), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_octtree_set", -1, 1, 1, 1), 1.0);  // keeps the grid
  EXPECT_EQ(lib.D("kelvo_core_octtree_get", 7, 7, 7), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_octtree_set", 3, 1, 1, 1), 1.0);  // a fresh grid is clear
  EXPECT_EQ(lib.D("kelvo_core_octtree_get", 7, 7, 7), 0.0);
}

TEST(OcttreeVisibility, LevelsTooDeepAreRefused) {
  CoreLibrary lib;
  lib.D("kelvo_core_octtree_set", 2, 1, 1, 1);
  lib.D("kelvo_core_camera_set", 0, 0, 0, -100, 2, 2, 1, 0);
  lib.D("kelvo_core_octtree_progress", 0, 0, 0, 60);
  for (double level : {11.0, 31.0, 40.0}) {
    EXPECT_EQ(lib.D("kelvo_core_octtree_set", level, 1, 1, 1), 0.0) << level;
    EXPECT_EQ(lib.D("kelvo_core_octtree_get", 3, 3, 3), 1.0) << level;  // old grid kept
  }
}

TEST(OcttreeVisibility, WholeGridInsideOrOutside) {
  CoreLibrary lib;
  lib.D("kelvo_core_octtree_set", 4, 2, 2, 2);
  lib.D("kelvo_core_camera_set", 0, 0, 0, 500, 16, 16, 1, 0);  // far away, looking along +x
  lib.D("kelvo_core_octtree_progress", 0, 0, 0, 30);           // the grid lies behind it
  for (int i = 0; i < 16; i += 5) EXPECT_EQ(lib.D("kelvo_core_octtree_get", i, i, 15 - i), 0.0);
  lib.D("kelvo_core_camera_set", 0, 0, 0, -500, 16, 16, 1, 0);  // now in front, well inside
  lib.D("kelvo_core_octtree_progress", 0, 0, 0, 30);
  int set = 0;
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) set += lib.D("kelvo_core_octtree_get", i, j, k) == 1.0;
  EXPECT_EQ(set, 16 * 16 * 16);
}

// A cone crossing a 2 x 2 x 2 grid: the whole grid is mixed, so each cell is decided by its own
// nine test points, visible unless all of them are outside.
TEST(OcttreeVisibility, MixedGridIsDecidedCellByCell) {
  kelvo::KELVO_CORE_OCTTREE tree;
  ASSERT_TRUE(tree.Set(1, {2, 3, 4}));
  kelvo::Vec3 eye{-10, -1, -1}, target{0, 0, 0}, origin{0, 0, 0};
  tree.Progress(origin, eye, target, 8);
  int on = 0;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        int inside = 0;
        for (int c = 0; c < 9; ++c) {
          double u = c == 0 ? i + 0.5 : i + ((c - 1) & 1);
          double v = c == 0 ? j + 0.5 : j + (((c - 1) >> 1) & 1);
          double w = c == 0 ? k + 0.5 : k + ((c - 1) >> 2);
          inside += kelvo::in_angle_field(eye, target, {u * 2, v * 3, w * 4}, 8);
        }
        EXPECT_EQ(tree.Get(i, j, k), inside > 0) << i << "," << j << "," << k;
        on += tree.Get(i, j, k);
      }
  EXPECT_GT(on, 0);
  EXPECT_LT(on, 8);
}

// Visibility is judged from wherever the camera stands, not from the world origin.
TEST(OcttreeVisibility, CameraAwayFromTheOrigin) {
  kelvo::KELVO_CORE_OCTTREE tree;
  ASSERT_TRUE(tree.Set(2, {1, 1, 1}));
  tree.Progress({1000, 0, 0}, {990, 2, 2}, {1000, 2, 2}, 40);  // grid straight ahead
  EXPECT_TRUE(tree.Get(2, 2, 2));
  tree.Progress({1000, 0, 0}, {1010, 2, 2}, {1020, 2, 2}, 40);  // grid behind
  EXPECT_FALSE(tree.Get(2, 2, 2));
}

TEST(OcttreeVisibility, LevelZeroIsOneCell) {
  kelvo::KELVO_CORE_OCTTREE tree;
  ASSERT_TRUE(tree.Set(0, {4, 4, 4}));
  EXPECT_EQ(tree.size, 1);
  tree.Progress({0, 0, 0}, {2, 2, -10}, {2, 2, 10}, 1);  // the cone pierces the cell's middle
  EXPECT_TRUE(tree.Get(0, 0, 0));
  tree.Progress({0, 0, 0}, {2, 2, 10}, {2, 2, 20}, 1);  // all nine points behind
  EXPECT_FALSE(tree.Get(0, 0, 0));
}

}  // namespace
