// Instances following paths: starting, speed factors, scale and orientation,
// every end action forwards and backwards, and the degenerate paths and
// scales that must neither divide by zero nor wander off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/Instance_Class.h"
#include "runtime/Path_Class.h"
#include "start/Run_State.h"

namespace {

class InstancePathTest : public ::testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }

  // An open straight path through the given points, each at speed factor
  // factor.
  static int32_t AddPath(const std::vector<std::pair<double, double>>& points,
                         double factor = 100) {
    // The points share one speed factor, where 100 means the full speed given to StartPath. A list
    // with a single point gives a path of length zero, which StartRefusals relies on.
    const int32_t index = NewPathResource();
    CPath* path = GetPathResource(index);
    path->SetKind(0);
    path->SetClosed(false);
    for (const auto& [x, y] : points) path->AddPoint(x, y, factor);
    return index;
  }
};

// The expected position after one PathStep call and that call's return value, which is true on the
// step that reaches an end of the path.
struct Step {
  double x, y;
  bool ended;
};

struct EndCase {
  const char* what;
  double speed;
  int32_t endaction;
  // x after each step along the path (0, 0) -> (100, 0); y stays 0.
  std::vector<Step> steps;
  // Just the sign counts: a negative value expects -1, the path being dropped, and any other value
  // expects the index of the path the test made.
  int32_t path_index_after;
  double position_after;
};

// Action 0 leaves the instance at position 1 even when it ran backwards, hence the jump from 25 to
// 100. Action 1 jumps to the starting end. Action 2 goes on from where it arrived, shifting the
// path by its own extent of 100, so x runs on to 150 and 200. Action 3 turns the speed round. An
// action with no meaning of its own acts like 0.
const EndCase kEndCases[] = {
    {"stop", 25, 0, {{25, 0, false}, {50, 0, false}, {75, 0, false}, {100, 0, true}}, -1, 1},
    {"stop backwards ends on the last point",
     -25,
     0,
     {{75, 0, false}, {50, 0, false}, {25, 0, false}, {100, 0, true}},
     -1,
     1},
    {"unknown action stops", 50, 9, {{50, 0, false}, {100, 0, true}}, -1, 1},
    {"restart", 50, 1, {{50, 0, false}, {0, 0, true}, {50, 0, false}}, 0, 0.5},
    {"restart backwards", -50, 1, {{50, 0, false}, {100, 0, true}, {50, 0, false}}, 0, 0.5},
    {"continue", 50, 2, {{50, 0, false}, {100, 0, true}, {150, 0, false}, {200, 0, true}}, 0, 0},
    {"continue backwards", -50, 2, {{50, 0, false}, {0, 0, true}, {-50, 0, false}}, 0, 0.5},
    {"reverse", 50, 3, {{50, 0, false}, {100, 0, true}, {50, 0, false}, {0, 0, true}}, 0, 0},
    {"reverse backwards", -50, 3, {{50, 0, false}, {0, 0, true}, {50, 0, false}}, 0, 0.5},
};

TEST_F(InstancePathTest, EndActions) {
  const int32_t path = AddPath({{0, 0}, {100, 0}});
  for (const EndCase& c : kEndCases) {
    CInstance instance;
    // An absolute path ignores this position: x must become 0, or 100 when running backwards, and
    // never stay at 300.
    instance.SetPosition(300, 300);
    instance.StartPath(path, false, c.speed, 1, 0, c.endaction);
    ASSERT_EQ(instance.path_index, path) << c.what;
    EXPECT_EQ(instance.x, c.speed < 0 ? 100 : 0) << c.what;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const bool ended = instance.PathStep();
      EXPECT_EQ(ended, c.steps[i].ended) << c.what << " step " << i + 1;
      // Exact comparison works because the steps are quarters and halves of the length, which
      // binary fractions hold without rounding.
      EXPECT_EQ(instance.x, c.steps[i].x) << c.what << " step " << i + 1;
      EXPECT_EQ(instance.y, c.steps[i].y) << c.what << " step " << i + 1;
      // Path movement goes straight into x and y. If it were left in speed as well, ordinary
      // motion would move the instance a second time.
      EXPECT_EQ(instance.speed, 0) << c.what << " step " << i + 1;
    }
    EXPECT_EQ(instance.path_index, c.path_index_after < 0 ? -1 : path) << c.what;
    EXPECT_EQ(instance.path_position, c.position_after) << c.what;
    EXPECT_FALSE(std::isnan(instance.bbox_left + instance.x)) << c.what;
  }
}

// Two steps of 60 overshoot the length of 100, and the instance must be held at 100, not 120.
// Reaching the end also sets path_index to -1, so the third step does nothing and returns false.
TEST_F(InstancePathTest, StoppedInstanceStaysOnTheEnd) {
  const int32_t path = AddPath({{0, 0}, {100, 0}});
  CInstance instance;
  instance.StartPath(path, false, 60, 1, 0, 0);
  EXPECT_FALSE(instance.PathStep());
  EXPECT_TRUE(instance.PathStep());
  EXPECT_EQ(instance.x, 100);
  EXPECT_EQ(instance.path_index, -1);
  EXPECT_FALSE(instance.PathStep());
  EXPECT_EQ(instance.x, 100);
}

// The path runs towards larger y, which is down, so the direction becomes 270. It is set although
// speed and both components stay 0, so here direction cannot be derived from the components.
TEST_F(InstancePathTest, DirectionFollowsThePathWithoutOwnMotion) {
  const int32_t path = AddPath({{0, 0}, {0, 100}});
  CInstance instance;
  instance.StartPath(path, false, 10, 1, 0, 0);
  instance.PathStep();
  EXPECT_EQ(instance.y, 10);
  EXPECT_EQ(instance.direction, 270);
  EXPECT_EQ(instance.speed, 0);
  EXPECT_EQ(instance.hspeed, 0);
  EXPECT_EQ(instance.vspeed, 0);
}

// The path is shifted so that its starting end falls on the instance. Forwards, (10, 10) maps to
// (300, 200) and one step gives 325; without the shift it would give 35.
TEST_F(InstancePathTest, RelativePathStartsWhereTheInstanceIs) {
  const int32_t path = AddPath({{10, 10}, {110, 10}});
  CInstance forwards;
  forwards.SetPosition(300, 200);
  forwards.StartPath(path, true, 25, 1, 0, 0);
  EXPECT_EQ(forwards.x, 300);
  forwards.PathStep();
  EXPECT_EQ(forwards.x, 325);
  EXPECT_EQ(forwards.y, 200);

  // Backwards the instance stands on the last point and moves back from it.
  CInstance backwards;
  backwards.SetPosition(300, 200);
  backwards.StartPath(path, true, -25, 1, 0, 0);
  // A negative speed starts at position 1. The shift therefore uses the last point (110, 10), and
  // one step back gives 300 - 25 = 275.
  EXPECT_EQ(backwards.path_position, 1);
  backwards.PathStep();
  EXPECT_EQ(backwards.x, 275);
  EXPECT_EQ(backwards.y, 200);
}

struct ShapeCase {
  const char* what;
  double factor, scale, orientation;
  // After the first step from the origin (0, 0).
  double x, y;
  // The scaled length divided by the pixels moved per step: 100 / 12.5 = 8 at half factor, 200 /
  // 25 = 8 at double scale and 50 / 25 = 2 at half scale.
  int32_t steps_to_end;
};

const ShapeCase kShapeCases[] = {
    {"plain", 100, 1, 0, 25, 0, 4},
    {"half speed factor", 50, 1, 0, 12.5, 0, 8},
    {"double scale keeps pixel speed", 100, 2, 0, 25, 0, 8},
    {"half scale", 100, 0.5, 0, 25, 0, 2},
    {"turned up", 100, 1, 90, 0, -25, 4},
    {"turned back", 100, 1, 180, -25, 0, 4},
};

TEST_F(InstancePathTest, SpeedFactorScaleAndOrientation) {
  for (const ShapeCase& c : kShapeCases) {
    ClearPaths();
    const int32_t path = AddPath({{0, 0}, {100, 0}}, c.factor);
    CInstance instance;
    instance.StartPath(path, true, 25, c.scale, c.orientation, 0);
    instance.PathStep();
    EXPECT_NEAR(instance.x, c.x, 1e-9) << c.what;
    EXPECT_NEAR(instance.y, c.y, 1e-9) << c.what;
    // Counting starts at 1 because the first step was already taken above.
    int32_t steps = 1;
    // End action 0 clears path_index, which ends the loop. The cap of 100 keeps a path that never
    // ends from hanging the test.
    while (instance.path_index >= 0 && steps < 100) {
      instance.PathStep();
      ++steps;
    }
    EXPECT_EQ(steps, c.steps_to_end) << c.what;
    // The end point is the path's end scaled and then turned about the start: 50 at half scale,
    // -100 when turned by 180 degrees, and nearly 0 when turned by 90, hence the tolerance.
    EXPECT_NEAR(instance.x, 100 * c.scale * std::cos(c.orientation * M_PI / 180), 1e-9) << c.what;
  }
}

TEST_F(InstancePathTest, StartRefusals) {
  const int32_t path = AddPath({{0, 0}, {100, 0}});
  const int32_t point = AddPath({{5, 5}});
  struct Case {
    const char* what;
    int32_t path;
    double scale;
    // A refused path leaves -1, but a negative index passed in is stored as given, so -7 stays -7.
    // Code that asks whether an instance follows a path must test for a negative index, not for -1
    // alone.
    int32_t expected_index;
  };
  const Case cases[] = {
      {"no path", -1, 1, -1},        {"other negative", -7, 1, -7},    {"missing path", 99, 1, -1},
      {"zero length", point, 1, -1}, {"negative scale", path, -1, -1}, {"accepted", path, 1, path},
  };
  for (const Case& c : cases) {
    CInstance instance;
    instance.SetPosition(40, 40);
    instance.StartPath(c.path, false, 5, c.scale, 0, 0);
    EXPECT_EQ(instance.path_index, c.expected_index) << c.what;
    EXPECT_FALSE(instance.PathStep()) << c.what;
  }
  // Speed 0 is not a refusal, but the instance never moves and never reports an end.
  CInstance still;
  still.StartPath(path, false, 0, 1, 0, 0);
  EXPECT_FALSE(still.PathStep());
  EXPECT_EQ(still.path_position, 0);
}

// At scale 0 the path has no length in pixels, so the advance per step would be a division by
// zero. Instead each step counts as reaching the end, and all points fall together on the start,
// which keeps the instance at (30, 40).
TEST_F(InstancePathTest, ZeroScaleReachesTheEndAtOnceWithoutDividing) {
  const int32_t path = AddPath({{0, 0}, {100, 0}});
  for (const int32_t endaction : {0, 1, 2, 3}) {
    CInstance instance;
    instance.SetPosition(30, 40);
    instance.StartPath(path, true, 10, 0, 0, endaction);
    // Action 0 drops the path after its first step and leaves the loop early; the other three
    // actions keep the path and must survive repeated ends.
    for (int32_t step = 0; step < 3 && instance.path_index >= 0; ++step) {
      EXPECT_TRUE(instance.PathStep()) << endaction;
      EXPECT_EQ(instance.x, 30) << endaction;
      EXPECT_EQ(instance.y, 40) << endaction;
      // These two bounds also catch NaN and infinity, which a division by zero would leave behind.
      EXPECT_GE(instance.path_position, 0) << endaction;
      EXPECT_LE(instance.path_position, 1) << endaction;
    }
  }
  // No speed factor: nothing moves and no end is reached.
  ClearPaths();
  const int32_t halted = AddPath({{0, 0}, {100, 0}}, 0);
  CInstance instance;
  // Both the step and the length are zero here, the 0 / 0 case. The absence of movement wins over
  // the zero length, so no end is reported and the restart action does not run.
  instance.StartPath(halted, true, 10, 0, 0, 1);
  EXPECT_FALSE(instance.PathStep());
  EXPECT_EQ(instance.path_position, 0);
}

}  // namespace
