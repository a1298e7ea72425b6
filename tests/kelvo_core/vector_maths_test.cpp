// Vector and angle maths: the exports' conventions and the internal helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "exports_library_support.h"
#include "kelvo_core/Core_Vector.h"

namespace {

TEST(VectorMaths, DirectionsAndLengths) {
  CoreLibrary lib;
  EXPECT_NEAR(lib.D("kelvo_core_lengthdir_x", 90, 0, 10), 0.0, 1e-14);
  EXPECT_EQ(lib.D("kelvo_core_lengthdir_y", 90, 0, 10), 10.0);
  EXPECT_EQ(lib.D("kelvo_core_lengthdir_z", 0, 90, 10), 10.0);
  EXPECT_NEAR(lib.D("kelvo_core_lengthdir_x", 60, 30, 2), 2 * std::cos(kelvo::kPi / 6) * 0.5,
              1e-15);
  EXPECT_EQ(lib.D("kelvo_core_direction_alpha", 0, 0, 0, 0, -1, 5), -90.0);
  EXPECT_NEAR(lib.D("kelvo_core_direction_beta", 0, 0, 0, 3, 4, 5), 45.0, 1e-13);
  EXPECT_EQ(lib.D("kelvo_core_distance", 1, 2, 3, 4, 6, 3), 5.0);
  EXPECT_EQ(lib.D("kelvo_core_dot_product", 1, 2, 3, 4, 5, 6), 32.0);
  EXPECT_EQ(lib.D("kelvo_core_cross_product_x", 1, 2, 3, 4, 5, 6), -3.0);
  EXPECT_EQ(lib.D("kelvo_core_cross_product_y", 1, 2, 3, 4, 5, 6), 6.0);
  EXPECT_EQ(lib.D("kelvo_core_cross_product_z", 1, 2, 3, 4, 5, 6), -3.0);
}

TEST(VectorMaths, AngleDifference) {
  CoreLibrary lib;
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {{350, 10, 20}, {10, 350, -20},   {-90, 90, -180}, {90, -90, 180},
                        {0, 180, 180}, {720.5, 0, -0.5}, {-725, 5, 10},   {45, 45, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(lib.D("kelvo_core_angle_difference", c.a, c.b), c.expected) << c.a << " " << c.b;
  EXPECT_FALSE(std::isfinite(lib.D("kelvo_core_angle_difference", INFINITY, 0)));
}

TEST(VectorMaths, ViewCone) {
  CoreLibrary lib;
  lib.D("kelvo_core_set_double", 32, 640);
  lib.D("kelvo_core_set_double", 33, 480);
  lib.D("kelvo_core_camera_set", 0, 0, 0, 10, 0, 0, 100, 0);         // at (10,0,0) looking along +x
  EXPECT_EQ(lib.D("kelvo_core_in_angle_field", 10, 0, 0, 30), 1.0);  // the eye itself
  EXPECT_EQ(lib.D("kelvo_core_in_angle_field", 50, 0, 0, 30), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_in_angle_field", 20, 9, 0, 45), 1.0);   // 42 degrees off
  EXPECT_EQ(lib.D("kelvo_core_in_angle_field", 20, 11, 0, 45), 0.0);  // 48 degrees off
  EXPECT_EQ(lib.D("kelvo_core_in_angle_field", -50, 0, 0, 30), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_in_angle_field", -50, 0, 0, 180), 1.0);
}

TEST(VectorMaths, Helpers) {
  using kelvo::Vec3;
  EXPECT_TRUE(kelvo::box_collision({0, 0, 0}, {2, 2, 2}, {2, 1, 1}));  // on a face
  EXPECT_TRUE(kelvo::box_collision({2, 2, 2}, {0, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(kelvo::box_collision({0, 0, 0}, {2, 2, 2}, {1, 1, 2.0000001}));
  EXPECT_EQ(kelvo::max(1, 2), 2);
  EXPECT_EQ(kelvo::min(1, 2), 1);
  EXPECT_EQ(kelvo::sqr(-3), 9);
  EXPECT_NEAR(kelvo::radtodeg(kelvo::degtorad(30)), 30, 1e-13);
  EXPECT_EQ(kelvo::degtorad(180), kelvo::kPi);
  EXPECT_EQ(kelvo::distance_2d(0, 0, 3, 4), 5);
  EXPECT_EQ(kelvo::direction_2d(0, 0, -1, 0), 180);
  // Rounding past a cosine of -1 must still count as behind, not as "no angle".
  Vec3 eye{0.1, 0.2, 0.3}, target{1.1, 1.2, 1.3};
  EXPECT_FALSE(kelvo::in_angle_field(eye, target, {-0.9, -0.8, -0.7}, 10));
}

}  // namespace
