// Instances: the two motion representations kept in step, their snapping and
// wrapping, friction and gravity, alarms, path position clamping and the
// frame kept or reset when the sprite changes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/Support_Stream.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The expected values rest on y growing downwards: hspeed 3 with vspeed -4 points up and right, so
// the direction is 53.13 degrees and not its mirror 306.87.
struct ComponentCase {
  const char* what;
  double hspeed, vspeed;
  double direction, speed;
};

// Expected values are exact unless the snap would not reach them.
const ComponentCase kComponentCases[] = {
    {"three-four-five", 3, -4, 53.13010235415598, 5},
    {"down-right", 3, 4, 306.869897645844, 5},
    {"straight up", 0, -2, 90, 2},
    {"straight down", 0, 2, 270, 2},
    {"at rest", 0, 0, 0, 0},
    {"left", -1, 0, 180, 1},
    {"nearly right snaps to 0", 1e6, -1, 0, 1e6},
    {"nearly right from below snaps to 360 and wraps to 0", 1e6, 1, 0, 1e6},
};

// Both setters rebuild direction and speed from the component pair, so the values are checked
// after the second call. In the snap rows atan(1e-6) is about 0.0000573 degrees and the length
// exceeds 1e6 by about 5e-7. Both must land on the round number, the speed exactly.
TEST(InstanceMotionTest, ComponentsGiveDirectionAndSpeed) {
  for (const ComponentCase& c : kComponentCases) {
    CInstance instance;
    instance.SetHSpeed(c.hspeed);
    instance.SetVSpeed(c.vspeed);
    EXPECT_NEAR(instance.direction, c.direction, 1e-9) << c.what;
    EXPECT_EQ(instance.speed, c.speed) << c.what;
    // The tolerance above would let a tiny negative angle pass, so the half-open range from 0 to
    // 360 is checked on its own.
    EXPECT_GE(instance.direction, 0) << c.what;
    EXPECT_LT(instance.direction, 360) << c.what;
  }
}

// The stored direction is the input wrapped into one turn: -450 plus 720 gives 270, and 360 gives
// 0. A negative speed is kept as it is, so speed -3 at direction 0 gives hspeed -3 and the
// direction does not flip to 180.
struct DirectionCase {
  double direction, speed;
  double stored_direction, hspeed, vspeed;
};

// Components land exactly on integers: the snap removes cos(90°) and the like.
const DirectionCase kDirectionCases[] = {
    {90, 1, 90, 0, -1},   {90, 4, 90, 0, -4}, {180, 2, 180, -2, 0}, {270, 3, 270, 0, 3},
    {-90, 1, 270, 0, 1},  {720, 5, 0, 5, 0},  {450, 1, 90, 0, -1},  {360, 2, 0, 2, 0},
    {-450, 1, 270, 0, 1}, {0, -3, 0, -3, 0},
};

TEST(InstanceMotionTest, DirectionAndSpeedGiveSnappedComponents) {
  for (const DirectionCase& c : kDirectionCases) {
    CInstance instance;
    // Setting the speed first, at direction 0, puts it all into hspeed. SetDirection must then
    // rebuild both components: for 90 degrees at speed 4, a stale hspeed of 4 would fail.
    instance.SetSpeed(c.speed);
    instance.SetDirection(c.direction);
    EXPECT_EQ(instance.direction, c.stored_direction) << c.direction;
    EXPECT_EQ(instance.hspeed, c.hspeed) << c.direction;
    EXPECT_EQ(instance.vspeed, c.vspeed) << c.direction;
  }
}

// 2 * cos(45°) is about 1.414, too far from a whole number for the snap to touch. The vertical
// part is negative because 45 degrees points up.
TEST(InstanceMotionTest, UnsnappedComponentsKeepTheirFraction) {
  CInstance instance;
  instance.SetSpeed(2);
  instance.SetDirection(45);
  EXPECT_DOUBLE_EQ(instance.hspeed, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(instance.vspeed, -std::sqrt(2.0));
}

TEST(InstanceMotionTest, AddMotionSumsVectors) {
  CInstance instance;
  instance.SetSpeed(3);  // direction 0: moving right
  // (3, 0) plus (0, -4) gives (3, -4), whose length is 5.
  instance.AddMotion(90, 4);
  // Added components keep cos(90°)'s residue; direction and speed snap.
  EXPECT_NEAR(instance.hspeed, 3, 1e-12);
  EXPECT_EQ(instance.vspeed, -4);
  EXPECT_EQ(instance.speed, 5);
  EXPECT_NEAR(instance.direction, 53.13010235415598, 1e-9);
  // Adding the opposite vector brings the motion back to (3, 0). The cosine residues stay in
  // hspeed, yet speed and direction must come out exact because they are snapped after the sum.
  instance.AddMotion(270, 4);
  EXPECT_EQ(instance.speed, 3);
  EXPECT_EQ(instance.direction, 0);
}

// Friction moves the speed towards zero and stops there: 0.5 with friction 1 ends at 0, not at
// -0.5. Negative friction pushes away from zero on either side, so -2 becomes -3, but a speed of 0
// stays 0 whatever the sign.
struct FrictionCase {
  double speed, friction, expected;
};

const FrictionCase kFrictionCases[] = {
    {0.5, 1, 0}, {-0.5, 1, 0}, {3, 1, 2}, {-3, 1, -2}, {1, 1, 0},
    {2, -1, 3},  {-2, -1, -3}, {0, 1, 0}, {0, -1, 0},  {2, 0.25, 1.75},
};

TEST(InstanceMotionTest, FrictionSlowsToRestWithoutTurning) {
  for (const FrictionCase& c : kFrictionCases) {
    CInstance instance;
    // The angle is set while the speed is still 0 and must survive that, a negative speed and
    // coming to rest. Deriving it again from the components would give 210 for a negative speed
    // and lose the 30 at speed 0.
    instance.SetDirection(30);
    instance.SetSpeed(c.speed);
    instance.friction = c.friction;
    instance.ApplyFrictionGravity();
    EXPECT_EQ(instance.speed, c.expected) << c.speed << " with friction " << c.friction;
    EXPECT_EQ(instance.direction, 30) << c.speed << " with friction " << c.friction;
  }
}

// A new instance's gravity already points to 270, straight down, so two steps of 0.5 add up to
// vspeed 1. hspeed is compared with a tolerance because cos(270°) is not exactly 0 in floating
// point.
TEST(InstanceMotionTest, GravityAddsMotionAfterFriction) {
  CInstance falling;
  falling.gravity = 0.5;
  falling.ApplyFrictionGravity();
  falling.ApplyFrictionGravity();
  EXPECT_EQ(falling.vspeed, 1);
  EXPECT_NEAR(falling.hspeed, 0, 1e-12);
  EXPECT_EQ(falling.direction, 270);

  // Friction first stops the sideways motion, then gravity pulls down; the
  // other order would leave a diagonal speed of sqrt(2) - 1.
  CInstance sliding;
  sliding.SetSpeed(1);
  sliding.friction = 1;
  sliding.gravity = 1;
  sliding.ApplyFrictionGravity();
  EXPECT_NEAR(sliding.hspeed, 0, 1e-12);
  EXPECT_EQ(sliding.vspeed, 1);
  EXPECT_EQ(sliding.speed, 1);
  EXPECT_EQ(sliding.direction, 270);

  // Here the residue sits in the vertical part, since sin(180°) is not exactly 0 in floating
  // point, while cos(180°) is exactly -1 and allows the exact check on hspeed.
  CInstance sideways;
  sideways.gravity_direction = 180;
  sideways.gravity = 2;
  sideways.ApplyFrictionGravity();
  EXPECT_EQ(sideways.hspeed, -2);
  EXPECT_NEAR(sideways.vspeed, 0, 1e-12);
}

// Valid indexes run from 0 to 11. Outside them a write is dropped and a read gives -1, the same
// value as an alarm that is off.
TEST(InstanceMotionTest, AlarmsOutsideTheTwelveAreOff) {
  CInstance instance;
  for (int32_t i = 0; i < kAlarmCount; ++i) EXPECT_EQ(instance.Alarm(i), -1);
  instance.SetAlarm(11, 7);
  instance.SetAlarm(0, 3);
  for (const int32_t index :
       {12, -1, 100, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    instance.SetAlarm(index, 99);
    EXPECT_EQ(instance.Alarm(index), -1) << index;
  }
  // Indexes 12 and -1 lie right beside the two alarms set earlier, so a stray write next to the
  // array's ends is looked for here, and the loop below covers the slots between.
  EXPECT_EQ(instance.Alarm(11), 7);
  EXPECT_EQ(instance.Alarm(0), 3);
  for (int32_t i = 1; i < 11; ++i) EXPECT_EQ(instance.Alarm(i), -1) << i;
}

// NaN has to become 0. It compares false with both bounds, so a plain clamp that tests value < 0
// and then value > 1 would let it through.
TEST(InstanceMotionTest, PathPositionIsClamped) {
  const std::pair<double, double> cases[] = {
      {-0.5, 0}, {kNaN, 0}, {1.5, 1}, {0.25, 0.25}, {kInf, 1}, {-kInf, 0}, {1, 1}, {0, 0},
  };
  for (const auto& [value, expected] : cases) {
    CInstance instance;
    instance.SetPathPosition(value);
    instance.SetPathPositionPrevious(value);
    EXPECT_EQ(instance.path_position, expected) << value;
    EXPECT_EQ(instance.path_positionprevious, expected) << value;
  }
  // The speed has no such limits: a negative value means moving backwards along the path and must
  // be stored unchanged.
  CInstance instance;
  instance.SetPathSpeed(-7.5);
  EXPECT_EQ(instance.path_speed, -7.5);
}

// A table of sprites and objects built in memory, cleared around each test.
class InstanceSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }

  // Builds a 4 x 4 opaque sprite with the given number of frames by writing a record and reading
  // it back through Load, so the tests use sprites that came in the normal way. The box edges are
  // inclusive, hence 3 for a width of 4.
  static int32_t AddSprite(int32_t frames) {
    gamewriter::SpriteRecord record;
    record.width = 4;
    record.height = 4;
    record.bbox_right = 3;
    record.bbox_bottom = 3;
    gamewriter::Image32 image;
    image.width = 4;
    image.height = 4;
    image.pixels.assign(16, 0xFF000000u);
    record.frames.assign(size_t(frames), image);
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    const int32_t index = NewSprite();
    // EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(GetSprite(index)->Load(stream));
    return index;
  }
};

TEST_F(InstanceSpriteTest, ChangingSpriteKeepsOnlyAFrameItHas) {
  const int32_t three = AddSprite(3);
  const int32_t two = AddSprite(2);
  // The frame is kept while it lies below the new sprite's frame count: 1.7 fits two frames, 2.0
  // does not and becomes 0. NaN and a missing sprite also give 0. A negative frame is below the
  // count and is kept.
  struct Case {
    double image_index;
    int32_t sprite;
    double expected;
  };
  const Case cases[] = {
      {1.7, two, 1.7}, {2.0, two, 0},  {2.9, three, 2.9}, {0.5, -1, 0},
      {0.5, 99, 0},    {kNaN, two, 0}, {-1, two, -1},
  };
  for (const Case& c : cases) {
    CInstance instance;
    // The frame must be in place before the sprite changes, because SetSpriteIndex is the call
    // that keeps or resets it.
    instance.image_index = c.image_index;
    instance.SetSpriteIndex(c.sprite);
    EXPECT_EQ(instance.image_index, c.expected) << c.image_index << " on " << c.sprite;
    EXPECT_EQ(instance.ImageNumber(), c.sprite == two ? 2 : c.sprite == three ? 3 : 0);
  }
}

TEST_F(InstanceSpriteTest, CreateTakesTheObjectsSettings) {
  const int32_t sprite = AddSprite(1);
  const int32_t mask = AddSprite(1);
  const int32_t index = NewObjectResource();
  CObject* object = GetObjectResource(index);
  object->sprite = sprite;
  object->mask = mask;
  object->depth = -20;
  object->solid = true;
  object->visible = false;
  object->persistent = true;

  // The constructor looks up the object and copies its settings, then works out the box. The
  // mask's box is 0..3 from its origin, so at (10, 20) the bottom edge is 20 + 3 = 23.
  CInstance instance(100001, 10, 20, index);
  EXPECT_EQ(instance.id, 100001);
  EXPECT_EQ(instance.object, object);
  EXPECT_EQ(instance.sprite_index, sprite);
  EXPECT_EQ(instance.mask_index, mask);
  EXPECT_EQ(instance.depth, -20);
  EXPECT_TRUE(instance.solid);
  EXPECT_FALSE(instance.visible);
  EXPECT_TRUE(instance.persistent);
  EXPECT_EQ(instance.xstart, 10);
  EXPECT_EQ(instance.yprevious, 20);
  EXPECT_EQ(instance.bbox_left, 10);
  EXPECT_EQ(instance.bbox_bottom, 23);

  // An object that does not exist takes nothing and changes nothing else.
  instance.SetObjectIndex(55);
  // The index is stored even when no such object exists. The pointer is null in that case, so a
  // valid-looking index does not promise an object.
  EXPECT_EQ(instance.object_index, 55);
  EXPECT_EQ(instance.object, nullptr);
  EXPECT_EQ(instance.sprite_index, sprite);
  EXPECT_TRUE(instance.solid);

  // Re-creating from a missing object forgets the old object's settings.
  instance.alarm[3] = 5;
  instance.Create(7, 0, 0, 55);
  EXPECT_EQ(instance.sprite_index, -1);
  EXPECT_FALSE(instance.solid);
  EXPECT_TRUE(instance.visible);
  EXPECT_EQ(instance.alarm[3], -1);
  // With the old sprite and mask forgotten there is nothing left to measure, so the box goes back
  // to the no-box value instead of keeping 10..13.
  EXPECT_EQ(instance.bbox_left, kNoBoundingBox);
}

}  // namespace
