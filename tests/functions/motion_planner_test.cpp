// The linear and potential planners: their directions and angle
// differences, the settings, the obstacle test, single steps around walls,
// the path forms with the instance put back, and the bounds that end a
// planner which cannot get anywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Support_Stream.h"
#include "functions/Motion_Potential.h"
#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace motion_planner_test {
namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

TEST(MotionPlannerMaths, DirectionsAndAngleDifferences) {
  const struct {
    double x1, y1, x2, y2, direction;
  } directions[] = {
      {0, 0, 0, 10, 270}, {0, 0, 10, -10, 45}, {0, 0, 0, -3, 90},
      {0, 0, 0, 0, 0},    {5, 5, -5, 5, 180},  {0, 0, 10, 10, 315},
  };
  for (const auto& d : directions)
    EXPECT_DOUBLE_EQ(MotionDirection(d.x1, d.y1, d.x2, d.y2), d.direction)
        << d.x1 << "," << d.y1 << " to " << d.x2 << "," << d.y2;

  const struct {
    double a, b, difference;
  } differences[] = {
      {10, 350, 20}, {350, 10, 20}, {-90, 270, 0},  {720, 0, 0},
      {0, 180, 180}, {-30, 30, 60}, {400, -40, 80}, {1e20, 1e20, 0},
  };
  for (const auto& d : differences)
    EXPECT_DOUBLE_EQ(AngleDifference(d.a, d.b), d.difference) << d.a << " and " << d.b;
}

TEST(MotionPlannerMaths, SettingsAreAtLeastOne) {
  SetPotentialSettings(0.5, 0, 2, false);
  EXPECT_EQ(PotentialSettings().max_rotation, 1);
  EXPECT_EQ(PotentialSettings().rotation_step, 1);
  EXPECT_EQ(PotentialSettings().look_ahead, 2);
  EXPECT_FALSE(PotentialSettings().on_the_spot);
  SetPotentialSettings(kNotANumber, -5, 45, true);
  EXPECT_EQ(PotentialSettings().max_rotation, 1);
  EXPECT_EQ(PotentialSettings().rotation_step, 1);
  EXPECT_EQ(PotentialSettings().look_ahead, 45);
  EXPECT_TRUE(PotentialSettings().on_the_spot);
  ResetPotentialSettings();
  EXPECT_EQ(PotentialSettings().max_rotation, 30);
  EXPECT_EQ(PotentialSettings().rotation_step, 10);
  EXPECT_EQ(PotentialSettings().look_ahead, 3);
  EXPECT_TRUE(PotentialSettings().on_the_spot);
}

// A room with a mover of one pixel and walls of any size, all boxes only.
class MotionPlanner : public testing::Test {
 protected:
  static constexpr int32_t kDotSprite = 0;
  static constexpr int32_t kMoverObject = 0;
  static constexpr int32_t kWallObject = 1;    // solid
  static constexpr int32_t kMarkerObject = 2;  // not solid

  void SetUp() override {
    StartRunState();
    LastInstanceId = 100000;
    ResizeSprites(1);
    LoadSprite(kDotSprite, 1, 1);
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(NewObjectResource(), i);
    GetObjectResource(kMoverObject)->sprite = kDotSprite;
    GetObjectResource(kWallObject)->solid = true;
    room_ = std::make_unique<CRoom>();
    CurrentRoom = room_.get();
    mover_ = room_->AddInstance(kMoverObject, 100, 100);
  }

  void TearDown() override {
    ResetRunState();
    room_.reset();
  }

  static void LoadSprite(int32_t index, int32_t width, int32_t height) {
    gamewriter::SpriteRecord record;
    record.width = width;
    record.height = height;
    record.bbox_right = width - 1;
    record.bbox_bottom = height - 1;
    record.bbox_mode = 2;
    record.precise = false;
    gamewriter::Image32 image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), 0xFF000000u);
    record.frames = {image};
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadSprite(stream, index, "spr" + std::to_string(index)));
  }

  // An instance of object whose box is exactly left..right, top..bottom.
  CInstance* Box(int32_t object, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // A new entry of the sprite table, filled with a sprite of the box's size.
    const int32_t sprite = NewSprite();
    LoadSprite(sprite, right - left + 1, bottom - top + 1);
    CInstance* instance = room_->AddInstance(object, left, top);
    instance->SetSpriteIndex(sprite);
    return instance;
  }
  CInstance* Wall(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Box(kWallObject, left, top, right, bottom);
  }

  static bool InBox(double x, double y, const CInstance* box) {
    const double rx = std::nearbyint(x), ry = std::nearbyint(y);
    return rx >= box->bbox_left && rx <= box->bbox_right && ry >= box->bbox_top &&
           ry <= box->bbox_bottom;
  }

  std::unique_ptr<CRoom> room_;
  CInstance* mover_ = nullptr;
  CPath path_;
};

TEST_F(MotionPlanner, ThePlaceTestLooksAtSolidsAllOrOneObject) {
  Box(kMarkerObject, 110, 90, 120, 110);
  Wall(130, 90, 140, 110);
  struct Case {
    int32_t object;
    bool check_all;
    double x;
    bool free;
  };
  const Case cases[] = {
      {kDesignatorAll, false, 115, true},  {kDesignatorAll, true, 115, false},
      {kDesignatorAll, false, 135, false}, {kDesignatorAll, true, 135, false},
      {kMarkerObject, true, 115, false},   {kMarkerObject, false, 135, true},
      {kWallObject, true, 115, true},      {kDesignatorAll, true, 100, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MotionPlaceFree(mover_, c.object, c.check_all, c.x, 100), c.free)
        << c.object << " " << c.check_all << " " << c.x;
    EXPECT_EQ(mover_->x, 100);  // the test moves nothing
  }
}

TEST_F(MotionPlanner, LinearStepsGoStraightAndStopAtObstacles) {
  // Far goal: one step of 8 towards it, facing it.
  EXPECT_FALSE(LinearStep(mover_, kDesignatorAll, false, 100, 50, 8));
  EXPECT_DOUBLE_EQ(mover_->y, 92);
  EXPECT_DOUBLE_EQ(mover_->direction, 90);
  // The goal 5 pixels away and a step of 8: reached.
  mover_->SetPosition(100, 100);
  EXPECT_TRUE(LinearStep(mover_, kDesignatorAll, false, 105, 100, 8));
  EXPECT_DOUBLE_EQ(mover_->x, 105);
  EXPECT_DOUBLE_EQ(mover_->direction, 0);
  // Already there: true, nothing changes.
  mover_->SetDirection(123);
  EXPECT_TRUE(LinearStep(mover_, kDesignatorAll, false, 105, 100, 8));
  EXPECT_DOUBLE_EQ(mover_->direction, 123);
  // An occupied goal within reach still reports true; the instance stays.
  Wall(108, 95, 112, 105);
  EXPECT_TRUE(LinearStep(mover_, kDesignatorAll, false, 110, 100, 8));
  EXPECT_DOUBLE_EQ(mover_->x, 105);
  EXPECT_DOUBLE_EQ(mover_->direction, 123);
}

TEST_F(MotionPlanner, LinearPathsRecordTheStepsAndPutTheInstanceBack) {
  mover_->SetDirection(45);
  mover_->SetSpeed(2);
  const double hspeed = mover_->hspeed, vspeed = mover_->vspeed;
  ASSERT_TRUE(LinearPath(mover_, &path_, kDesignatorAll, false, 100, 130, 10));
  // The places before each step, then the goal.
  const std::vector<std::pair<double, double>> reached = {
      {100, 100}, {100, 110}, {100, 120}, {100, 130}};
  ASSERT_EQ(path_.PointCount(), int32_t(reached.size()));
  for (int32_t i = 0; i < path_.PointCount(); ++i) {
    EXPECT_DOUBLE_EQ(path_.GetPoint(i).x, reached[size_t(i)].first);
    EXPECT_DOUBLE_EQ(path_.GetPoint(i).y, reached[size_t(i)].second);
  }
  EXPECT_EQ(path_.Kind(), 0);
  EXPECT_FALSE(path_.Closed());
  EXPECT_EQ(mover_->x, 100);
  EXPECT_EQ(mover_->y, 100);
  EXPECT_EQ(mover_->direction, 45);
  EXPECT_EQ(mover_->hspeed, hspeed);
  EXPECT_EQ(mover_->vspeed, vspeed);

  // A wall across the way: the path ends at the last place before it.
  Wall(90, 125, 110, 130);
  EXPECT_FALSE(LinearPath(mover_, &path_, kDesignatorAll, false, 100, 150, 10));
  EXPECT_DOUBLE_EQ(path_.GetPoint(path_.PointCount() - 1).y, 120);
  EXPECT_EQ(mover_->y, 100);
  EXPECT_EQ(mover_->direction, 45);
}

TEST_F(MotionPlanner, PathFormsRefuseBadArgumentsWithoutTouchingThePath) {
  path_.AddPoint(1, 2, 100);
  EXPECT_FALSE(LinearPath(mover_, &path_, kDesignatorAll, false, 200, 100, 0));
  EXPECT_FALSE(LinearPath(mover_, &path_, kDesignatorAll, false, 200, 100, kNotANumber));
  EXPECT_FALSE(LinearPath(mover_, nullptr, kDesignatorAll, false, 200, 100, 4));
  EXPECT_FALSE(PotentialPath(mover_, &path_, kDesignatorAll, false, 200, 100, 4, 0.99));
  EXPECT_FALSE(PotentialPath(mover_, &path_, kDesignatorAll, false, 200, 100, -1, 2));
  EXPECT_FALSE(PotentialPath(mover_, &path_, kDesignatorAll, false, 200, 100, 4, kNotANumber));
  EXPECT_FALSE(LinearPath(nullptr, &path_, kDesignatorAll, false, 200, 100, 4));
  ASSERT_EQ(path_.PointCount(), 1);
  EXPECT_EQ(path_.GetPoint(0).x, 1);
}

// The potential step tries g, g - 10, g + 10, ... while within the largest
// turn; with a step of 4 the point 12 ahead must be free too.
TEST_F(MotionPlanner, PotentialStepsTurnWithinTheLimitThenOnTheSpot) {
  // Headings 0, +-10 and +-20 look into the wall 12 ahead; +-30 look past
  // it, and -30 (330) is tried first.
  CInstance* wall = Wall(105, 95, 120, 105);
  EXPECT_FALSE(PotentialStep(mover_, kDesignatorAll, false, 200, 100, 4));
  EXPECT_DOUBLE_EQ(mover_->direction, 330);
  EXPECT_NEAR(mover_->x, 100 + 4 * std::cos(-M_PI / 6), 1e-12);
  EXPECT_NEAR(mover_->y, 102, 1e-12);

  // A taller wall blocks +-30 as well, and +-40 is beyond the turn: no
  // heading, so the instance turns on the spot by the largest turn.
  wall->deleted = true;
  Wall(105, 93, 120, 107);
  mover_->SetPosition(100, 100);
  mover_->SetDirection(0);
  EXPECT_FALSE(PotentialStep(mover_, kDesignatorAll, false, 200, 100, 4));
  EXPECT_EQ(mover_->x, 100);
  EXPECT_EQ(mover_->y, 100);
  EXPECT_DOUBLE_EQ(mover_->direction, 30);
  // Turned by 30, the headings 0..60 are within reach: 60 looks past the
  // wall's top.
  EXPECT_FALSE(PotentialStep(mover_, kDesignatorAll, false, 200, 100, 4));
  EXPECT_NE(mover_->y, 100);

  SetPotentialSettings(30, 10, 3, false);
  mover_->SetPosition(100, 100);
  mover_->SetDirection(0);
  EXPECT_FALSE(PotentialStep(mover_, kDesignatorAll, false, 200, 100, 4));
  EXPECT_DOUBLE_EQ(mover_->direction, 0);

  // Within one step: onto a free goal, and true also for an occupied one.
  EXPECT_TRUE(PotentialStep(mover_, kDesignatorAll, false, 97, 100, 4));
  EXPECT_EQ(mover_->x, 97);
  EXPECT_DOUBLE_EQ(mover_->direction, 180);
  EXPECT_TRUE(PotentialStep(mover_, kDesignatorAll, false, 110, 100, 40));
  EXPECT_EQ(mover_->x, 97);
}

TEST_F(MotionPlanner, PotentialPathsGoAroundAnObstacle) {
  mover_->SetPosition(50, 100);
  mover_->SetDirection(0);
  const CInstance* wall = Wall(100, 80, 120, 120);
  ASSERT_TRUE(PotentialPath(mover_, &path_, kDesignatorAll, false, 200, 100, 4, 3));
  ASSERT_GE(path_.PointCount(), 3);
  EXPECT_EQ(path_.GetPoint(0).x, 50);
  EXPECT_EQ(path_.GetPoint(0).y, 100);
  EXPECT_EQ(path_.GetPoint(path_.PointCount() - 1).x, 200);
  EXPECT_EQ(path_.GetPoint(path_.PointCount() - 1).y, 100);
  bool left_the_line = false;
  for (int32_t i = 0; i < path_.PointCount(); ++i) {
    const RPathPoint point = path_.GetPoint(i);
    EXPECT_FALSE(InBox(point.x, point.y, wall)) << i << ": " << point.x << "," << point.y;
    left_the_line = left_the_line || std::fabs(point.y - 100) > 20;
  }
  EXPECT_TRUE(left_the_line);
  EXPECT_LE(path_.Length(), 3 * 150 + 4);
  EXPECT_EQ(mover_->x, 50);
  EXPECT_EQ(mover_->y, 100);
  EXPECT_EQ(mover_->direction, 0);

  // Against the markers only: the solid wall is no obstacle to them.
  ASSERT_TRUE(PotentialPath(mover_, &path_, kMarkerObject, true, 200, 100, 4, 3));
  // The start, the 37 places of 4 apart before the goal is within a step,
  // and the goal.
  EXPECT_EQ(path_.PointCount(), 1 + 37 + 1);
}

// A planner that cannot get anywhere ends: a path that only turns on the
// spot, a path that cannot turn, and a straight path of tiny steps.
TEST_F(MotionPlanner, PlannersThatGetNowhereEnd) {
  // Walled in so closely that every point 12 away lies in a wall.
  Wall(80, 80, 120, 94);
  Wall(80, 106, 120, 120);
  Wall(80, 80, 94, 120);
  Wall(106, 80, 120, 120);
  mover_->SetDirection(10);
  ASSERT_FALSE(PotentialPath(mover_, &path_, kDesignatorAll, false, 300, 100, 4, 100));
  // The start, then one point per step until a full turn on the spot.
  EXPECT_EQ(path_.PointCount(), 1 + 360 / 30 + 1);
  EXPECT_EQ(mover_->direction, 10);

  SetPotentialSettings(30, 10, 3, false);
  ASSERT_FALSE(PotentialPath(mover_, &path_, kDesignatorAll, false, 300, 100, 4, 100));
  EXPECT_EQ(path_.PointCount(), 1 + 360 / 30 + 1);

  SetPotentialSettings(1, 1, 3, true);
  ASSERT_FALSE(PotentialPath(mover_, &path_, kDesignatorAll, false, 300, 100, 4, 100));
  EXPECT_EQ(path_.PointCount(), 1 + 360 + 1);
  EXPECT_EQ(mover_->x, 100);

  // Steps so small that the goal is out of reach of any number of them the
  // planner may take.
  room_->ClearInstances();
  mover_ = room_->AddInstance(kMoverObject, 0, 0);
  ASSERT_FALSE(LinearPath(mover_, &path_, kDesignatorAll, false, 1000, 0, 1e-6));
  EXPECT_EQ(path_.PointCount(), kMaxPlannerSteps);
  EXPECT_EQ(mover_->x, 0);
  ASSERT_FALSE(PotentialPath(mover_, &path_, kDesignatorAll, false, 1000, 0, 1e-6, 1e9));
  EXPECT_EQ(path_.PointCount(), 1 + kMaxPlannerSteps);
  EXPECT_EQ(mover_->x, 0);
}

}  // namespace
}  // namespace motion_planner_test
