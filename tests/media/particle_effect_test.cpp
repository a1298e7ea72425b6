// The ready-made effects: their speed factor, their systems and types, the
// count, life and place of their particles in every size at two room speeds,
// and what they leave to scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "particle_fixture.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"

namespace {

// Exercises the ready-made effects through a fixture that owns a 640 by 480 room and sets the two
// inputs of the speed factor, room speed and measured fps. The tests call CreateEffect and then
// read the particles and their types straight from the particle tables. The effects share two
// systems and one set of types that outlive a single call, so a test that counts the particles of
// one effect has to clear the earlier ones first. Random lives and places are checked against
// bounds, not exact values.
class Effects : public ParticleTest {
 protected:
  // The room has to be current before rain or snow is made, because their places are spread over
  // its width.
  void SetUp() override {
    ParticleTest::SetUp();
    room = std::make_unique<CRoom>();
    room->room_width = 640;
    room->room_height = 480;
    CurrentRoom = room.get();
    Fps = 30;
  }
  void TearDown() override {
    // CurrentRoom points at the room this fixture owns, so it is reset before the fixture goes and
    // the pointer would dangle.
    CurrentRoom = nullptr;
    Fps = 0;
    ParticleTest::TearDown();
  }
  // Room speed and measured fps.
  void Pace(int32_t speed, int32_t fps) {
    room->room_speed = speed;
    Fps = fps;
  }
  // Looks the system up again on each call, so it follows the effects when they move to another
  // id. An effect must have been made first: until then EffectSystem gives -1 and there is no
  // system to read.
  static const std::vector<RParticle>& Below() {
    return GetParticleSystem(EffectSystem(true))->particles;
  }
  std::unique_ptr<CRoom> room;
};

TEST_F(Effects, TheSpeedFactorFollowsRoomSpeedAndFps) {
  struct Case {
    int32_t speed, fps;
    double f;
  };
  // At 60 and 40 the factor is 30/40 = 0.75, from the measured fps, but at 100 and 90 it is
  // 30/100, not 30/90. The lower rate is therefore not always the divisor. The factor stays at 1
  // when either rate is 30 or less.
  const Case cases[] = {{30, 30, 1}, {20, 60, 1},    {60, 60, 0.5},      {60, 40, 0.75},
                        {60, 25, 1}, {100, 90, 0.3}, {45, 60, 30.0 / 45}};
  for (const Case& c : cases) {
    Pace(c.speed, c.fps);
    EXPECT_DOUBLE_EQ(EffectSpeedFactor(), c.f) << c.speed << " " << c.fps;
  }
}

TEST_F(Effects, TwoSystemsBelowAndAboveAndTheirTypesAreMadeOnce) {
  EXPECT_EQ(EffectSystem(true), -1);
  CreateEffect(true, 12, 1, 0, 0, 0);  // no such kind: nothing but the systems and types
  CreateEffect(false, -1, 1, 0, 0, 0);
  EXPECT_EQ(EffectSystem(true), 0);
  EXPECT_EQ(EffectSystem(false), 1);
  EXPECT_EQ(GetParticleSystem(0)->depth, kEffectDepthBelow);
  EXPECT_EQ(GetParticleSystem(1)->depth, kEffectDepthAbove);
  // Two calls have run by now, so a second set of types would show up here as a larger count.
  EXPECT_EQ(ParticleTypeCount(), 35);
  EXPECT_EQ(ParticleCount(0) + ParticleCount(1), 0);

  CreateEffect(true, 6, 0, 0, 10, 10);
  CreateEffect(false, 6, 0, 0, 10, 10);
  CreateEffect(false, 7, 0, 0, 10, 10);
  EXPECT_EQ(ParticleCount(0), 1);
  EXPECT_EQ(ParticleCount(1), 2);
  EXPECT_EQ(ParticleTypeCount(), 35);
  // Clearing removes the particles but keeps both systems, so their ids stay valid for the next
  // effect.
  ClearEffects();
  EXPECT_EQ(ParticleCount(0) + ParticleCount(1), 0);
  EXPECT_TRUE(ParticleSystemExists(0) && ParticleSystemExists(1));
}

TEST_F(Effects, CountsAndLivesOfEveryKindAtTwoRoomSpeeds) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t count[3];
    double life_min[3], life_max[3];  // at F = 1
  };
  const Case cases[] = {
      {"Explosion", 0, {21, 21, 21}, {10, 12, 15}, {15, 17, 20}},
      {"Ring", 1, {1, 1, 1}, {10, 13, 18}, {12, 15, 20}},
      {"Ellipse", 2, {1, 1, 1}, {10, 13, 18}, {12, 15, 20}},
      {"Firework", 3, {75, 150, 250}, {15, 20, 30}, {25, 30, 40}},
      {"Smoke", 4, {6, 11, 16}, {25, 30, 50}, {25, 30, 50}},
      {"SmokeUp", 5, {6, 11, 16}, {25, 30, 50}, {25, 30, 50}},
      {"Star", 6, {1, 1, 1}, {20, 25, 30}, {20, 25, 30}},
      {"Spark", 7, {1, 1, 1}, {20, 25, 30}, {20, 25, 30}},
      {"Flare", 8, {1, 1, 1}, {20, 25, 30}, {20, 25, 30}},
      {"Cloud", 9, {1, 1, 1}, {100, 100, 100}, {100, 100, 100}},
      {"Rain", 10, {2, 5, 9}, {150, 150, 150}, {150, 150, 150}},
      {"Snow", 11, {1, 3, 7}, {240, 240, 240}, {240, 240, 240}},
  };
  struct Speed {
    int32_t room_speed, fps;
    double f;
  };
  for (const Speed& pace : {Speed{30, 30, 1}, Speed{60, 60, 0.5}}) {
    Pace(pace.room_speed, pace.fps);
    for (const Case& c : cases) {
      for (int32_t size = 0; size < 3; ++size) {
        SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(size) + " F " +
                     std::to_string(pace.f));
        ClearEffects();
        CreateEffect(true, c.kind, size, 0x00FF00, 100, 100);
        ASSERT_EQ(int32_t(Below().size()), c.count[size]);
        // A smaller factor means more steps: the small explosion's 10 to 15 becomes 20 to 30 at F
        // = 0.5.
        const double lo = std::nearbyint(c.life_min[size] / pace.f);
        const double hi = std::nearbyint(c.life_max[size] / pace.f);
        int32_t least = INT32_MAX, most = INT32_MIN;
        for (const RParticle& p : Below()) {
          least = std::min(least, p.life);
          most = std::max(most, p.life);
        }
        // The draws need not reach either end, so these are bounds only. Where the table gives
        // equal ends, as for smoke, the two checks together fix the life exactly.
        EXPECT_GE(least, lo);
        EXPECT_LE(most, hi);
      }
    }
  }
  // Sizes other than 0 and 2 are medium.
  ClearEffects();
  CreateEffect(true, 3, 7, 0, 0, 0);
  EXPECT_EQ(Below().size(), 150u);
}

TEST_F(Effects, TheExplosionAtHalfSpeedIsSlowerAndLonger) {
  Pace(60, 60);
  CreateEffect(true, 0, 0, 0x123456, 50, 60);
  ASSERT_EQ(Below().size(), 21u);
  for (size_t i = 0; i < 20; ++i) {
    const RParticle& a = Below()[i];
    EXPECT_DOUBLE_EQ(a.speed, 1);  // 2 x F
    EXPECT_GE(a.life, 20);
    EXPECT_LE(a.life, 30);
    EXPECT_EQ(a.color, 0x123456);
    EXPECT_EQ(a.x, 50);
    EXPECT_EQ(a.y, 60);
  }
  const RParticle& b = Below()[20];  // part B comes last, in black
  EXPECT_EQ(b.color, 0);
  EXPECT_EQ(b.speed, 0);
  // Part B has the fixed life 15, and 15 / 0.5 = 30.
  EXPECT_EQ(b.life, 30);
  // Changes per step shrink with the factor while lives grow by it, so the total change over a
  // life stays about the same.
  EXPECT_DOUBLE_EQ(GetParticleType(b.type)->size_increment, 0.1 * 0.5);
  EXPECT_DOUBLE_EQ(GetParticleType(Below()[0].type)->speed_increment, -0.1 * 0.5);
}

TEST_F(Effects, PlacesOfScatteredAndFallingParticles) {
  CreateEffect(true, 4, 2, 0, 200, 300);  // large smoke: scattered by 30
  for (const RParticle& p : Below()) {
    EXPECT_GE(p.x, 170);
    EXPECT_LT(p.x, 230);
    EXPECT_GE(p.y, 270);
    EXPECT_LT(p.y, 330);
    // Scattered places fall on whole pixels.
    EXPECT_EQ(p.x, std::floor(p.x));
  }
  for (int32_t kind : {10, 11}) {
    SCOPED_TRACE(kind);
    ClearEffects();
    // Twenty calls give 180 rain or 140 snow particles, a fair sample of the range. The position
    // 5000, 5000 lies far outside the checked bounds, so it must have no influence on the places.
    for (int i = 0; i < 20; ++i) CreateEffect(true, kind, 2, 0, 5000, 5000);
    // The span is 1.2 * 640 = 768 for both kinds: rain covers 0 to 768 and snow -60 to 708.
    const double left = kind == 10 ? 0 : -60;
    for (const RParticle& p : Below()) {
      EXPECT_GE(p.x, left);
      EXPECT_LT(p.x, left + 1.2 * 640);
      EXPECT_GE(p.y, -30);
      EXPECT_LE(p.y, -11);
    }
  }
  // Snow (the last kind made) turns at random; rain follows its direction.
  EXPECT_FALSE(GetParticleType(Below().front().type)->orientation_relative);
  ClearEffects();
  CreateEffect(true, 10, 0, 0, 0, 0);
  EXPECT_TRUE(GetParticleType(Below().front().type)->orientation_relative);
  EXPECT_EQ(Below().front().direction, 260);
}

TEST_F(Effects, ScriptsThatTakeFreedEffectIdsKeepThem) {
  CreateEffect(true, 6, 0, 0, 10, 10);
  const int32_t below = EffectSystem(true);
  const int32_t star = Below().front().type;
  // A script destroys the effects' system and a type, and makes its own in
  // their ids.
  DestroyParticleSystem(below);
  DestroyParticleType(star);
  // The table hands out the lowest free id, which puts the script's objects exactly where the
  // effects' own were. Without that match the checks below would prove nothing, hence the asserts.
  ASSERT_EQ(CreateParticleSystem(), below);
  ASSERT_EQ(CreateParticleType(), star);
  CreateEffect(true, 6, 0, 0, 10, 10);
  // The effects must notice that the old id is no longer theirs and make a new system, even though
  // a system with that id exists.
  EXPECT_NE(EffectSystem(true), below);
  EXPECT_EQ(ParticleCount(below), 0);
  EXPECT_EQ(GetParticleSystem(below)->depth, 0);
  // 100 is the default life of a new type; the star effect would have written 20 here.
  EXPECT_EQ(GetParticleType(star)->life_min, 100);  // the script's, untouched
  EXPECT_EQ(GetParticleType(star)->shape, 0);
  EXPECT_NE(Below().front().type, star);
  // Clearing the effects leaves the script's system alone.
  CreateParticles(below, star, 4, 0, 0);
  ClearEffects();
  EXPECT_EQ(ParticleCount(below), 4);
  EXPECT_EQ(ParticleCount(EffectSystem(true)), 0);
  // With every type destroyed the effects make theirs again.
  DestroyAllParticleTypes();
  // The system made above is still there, so only the types have to be rebuilt for the star to
  // appear.
  CreateEffect(true, 6, 0, 0, 10, 10);
  EXPECT_EQ(ParticleCount(EffectSystem(true)), 1);
}

}  // namespace
