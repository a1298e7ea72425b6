// One step of a particle system, phase by phase: ageing with its spawns,
// motion with gravity, attractors and wiggles, deflectors, changers,
// destroyers, looks and streams; and what a step does with a destroyed type
// or a count no memory can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "particle_fixture.h"
#include "runtime/Particle_Main.h"

namespace particle_step_test {
namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

// A type of one speed and direction.
int32_t Moving(double speed, double direction, int32_t life = 1000) {
  const int32_t t = ParticleTest::PlainType(life);
  SetParticleTypeSpeed(t, speed, speed, 0, 0);
  SetParticleTypeDirection(t, direction, direction, 0, 0);
  return t;
}

TEST_F(ParticleTest, AParticleOfLifeOneDiesAtTheFirstStepWithItsDeathSpawn) {
  const int32_t s = CreateParticleSystem();
  const int32_t spawn = PlainType();
  const int32_t t = Moving(2, 0, 1);
  SetParticleTypeDeath(t, 2, spawn);
  One(s, t, 5, 5);
  UpdateParticleSystem(s);
  ASSERT_EQ(ParticleCount(s), 2);
  for (size_t i = 0; i < 2; ++i) {
    // Where the parent was, unmoved: it died before the motion.
    EXPECT_EQ(At(s, i).type, spawn);
    EXPECT_EQ(At(s, i).x, 5);
    EXPECT_EQ(At(s, i).y, 5);
    EXPECT_EQ(At(s, i).age, 0);
  }
}

TEST_F(ParticleTest, StepSpawnsJoinTheRestOfTheStep) {
  const int32_t s = CreateParticleSystem();
  const int32_t child = Moving(3, 0);
  const int32_t parent = Moving(1, 0);
  SetParticleTypeStep(parent, 1, child);
  One(s, parent, 0, 0);
  UpdateParticleSystem(s);
  ASSERT_EQ(ParticleCount(s), 2);
  // The child starts where the parent was before it moved, and moves this step.
  EXPECT_DOUBLE_EQ(At(s, 0).x, 1);
  EXPECT_EQ(At(s, 1).type, child);
  EXPECT_DOUBLE_EQ(At(s, 1).x, 3);
  EXPECT_EQ(At(s, 1).age, 0);
}

TEST_F(ParticleTest, ANegativeStepNumberIsAChancePerParticleAndStep) {
  const int32_t s = CreateParticleSystem();
  const int32_t child = PlainType();
  const int32_t parent = PlainType();
  SetParticleTypeStep(parent, -10, child);
  CreateParticles(s, parent, 100, 0, 0);
  for (int i = 0; i < 20; ++i) UpdateParticleSystem(s);
  int children = 0;
  for (const RParticle& p : GetParticleSystem(s)->particles) children += p.type == child;
  // 2000 chances of one in ten.
  EXPECT_GT(children, 150);
  EXPECT_LT(children, 250);
}

TEST_F(ParticleTest, MotionFollowsSpeedDirectionAndGravity) {
  const int32_t s = CreateParticleSystem();
  One(s, Moving(2, 0), 0, 0);
  const int32_t falling = Moving(2, 0);
  SetParticleTypeGravity(falling, 0.5, 270);
  One(s, falling, 0, 0);
  UpdateParticleSystem(s);
  EXPECT_DOUBLE_EQ(At(s, 0).x, 2);
  EXPECT_NEAR(At(s, 0).y, 0, 1e-12);
  EXPECT_EQ(At(s, 0).xprevious, 0);
  EXPECT_DOUBLE_EQ(At(s, 0).speed, 2);
  // Gravity joins the motion for good: (2, 0.5) per step, turned down.
  EXPECT_NEAR(At(s, 1).x, 2, 1e-12);
  EXPECT_NEAR(At(s, 1).y, 0.5, 1e-12);
  EXPECT_NEAR(At(s, 1).speed, std::sqrt(4.25), 1e-12);
  EXPECT_NEAR(At(s, 1).direction, 360 - std::atan2(0.5, 2) * 180 / std::numbers::pi, 1e-9);
  for (int i = 0; i < 200; ++i) UpdateParticleSystem(s);
  EXPECT_GT(At(s, 1).direction, 270);
  EXPECT_LT(At(s, 1).direction, 272);
  EXPECT_DOUBLE_EQ(At(s, 0).x, 402);
}

TEST_F(ParticleTest, IncrementsChangeSpeedDirectionAndOrientation) {
  const int32_t s = CreateParticleSystem();
  const int32_t t = Moving(1, 350);
  SetParticleTypeSpeed(t, 1, 1, -0.4, 0);
  SetParticleTypeDirection(t, 350, 350, 20, 0);
  SetParticleTypeOrientation(t, 0, 0, 200, 0, false);
  One(s, t, 0, 0);
  for (int i = 0; i < 3; ++i) UpdateParticleSystem(s);
  EXPECT_EQ(At(s, 0).speed, 0);               // never below 0
  EXPECT_DOUBLE_EQ(At(s, 0).direction, 410);  // not brought back into 0..360
  EXPECT_DOUBLE_EQ(At(s, 0).orientation, 600);
}

TEST_F(ParticleTest, AttractorsPullParticlesInRange) {
  struct Case {
    const char* name;
    double ax;  // the attractor at (ax, 0); the particle starts at (0, 0) at rest
    double distance;
    int32_t kind;
    bool additive;
    double moved;
    double speed;
  };
  const Case cases[] = {
      {"Constant", 10, 20, 0, true, 1, 1},
      {"Linear", 10, 20, 1, true, 0.5, 0.5},
      {"Quadratic", 10, 20, 2, true, 0.25, 0.25},
      {"NonAdditiveMovesWithoutSpeed", 10, 20, 0, false, 1, 0},
      {"OnTheParticle", 0, 20, 0, true, 0, 0},
      {"TooFar", 10, 5, 0, true, 0, 0},
      {"NoDistance", 10, 0, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetParticleTables();
    const int32_t s = CreateParticleSystem();
    const int32_t a = CreateParticleAttractor(s);
    SetParticleAttractorPosition(s, a, c.ax, 0);
    SetParticleAttractorForce(s, a, 1, c.distance, c.kind, c.additive);
    One(s, PlainType(), 0, 0);
    UpdateParticleSystem(s);
    EXPECT_NEAR(At(s, 0).x, c.moved, 1e-12);
    EXPECT_NEAR(At(s, 0).y, 0, 1e-12);
    EXPECT_NEAR(At(s, 0).speed, c.speed, 1e-12);
  }
}

TEST_F(ParticleTest, WigglesVaryTheMovementAndRepeat) {
  const int32_t s = CreateParticleSystem();
  const int32_t t = PlainType();
  SetParticleTypeSpeed(t, 0, 0, 0, 1);
  One(s, t, 0, 0);
  const int32_t turning = Moving(1, 0);
  SetParticleTypeDirection(turning, 0, 0, 0, 30);
  One(s, turning, 0, 0);
  std::vector<double> steps, turns;
  for (int i = 0; i < 48; ++i) {
    const double x = At(s, 0).x;
    UpdateParticleSystem(s);
    steps.push_back(At(s, 0).x - x);
    const RParticle& p = At(s, 1);
    turns.push_back(std::atan2(-(p.y - p.yprevious), p.x - p.xprevious) * 180 / std::numbers::pi);
  }
  // A speed of 0 moves back and forth between -1 and 1 over 20 steps.
  EXPECT_DOUBLE_EQ(*std::min_element(steps.begin(), steps.end()), -1);
  EXPECT_DOUBLE_EQ(*std::max_element(steps.begin(), steps.end()), 1);
  for (int i = 0; i + 20 < 48; ++i) EXPECT_DOUBLE_EQ(steps[size_t(i)], steps[size_t(i + 20)]);
  // The direction swings 30 degrees either way over 24 steps; the stored
  // direction stays.
  EXPECT_NEAR(*std::min_element(turns.begin(), turns.end()), -30, 1e-9);
  EXPECT_NEAR(*std::max_element(turns.begin(), turns.end()), 30, 1e-9);
  for (int i = 0; i + 24 < 48; ++i) EXPECT_NEAR(turns[size_t(i)], turns[size_t(i + 24)], 1e-9);
  EXPECT_EQ(At(s, 1).direction, 0);
}

TEST_F(ParticleTest, DeflectorsMirrorTheMotion) {
  const int32_t s = CreateParticleSystem();
  const int32_t across = CreateParticleDeflector(s);
  SetParticleDeflectorRegion(s, across, 12, 100, -10, 10);
  SetParticleDeflectorKind(s, across, 1);
  SetParticleDeflectorFriction(s, across, 1);
  One(s, Moving(5, 0), 10, 0);
  One(s, Moving(5, 270), 500, 10);
  const int32_t down = CreateParticleDeflector(s);
  SetParticleDeflectorRegion(s, down, 490, 510, 12, 100);
  UpdateParticleSystem(s);
  // Horizontal: back to the mirror of its place about its previous x.
  EXPECT_DOUBLE_EQ(At(s, 0).direction, 180);
  EXPECT_DOUBLE_EQ(At(s, 0).x, 5);
  EXPECT_DOUBLE_EQ(At(s, 0).speed, 4);
  // Vertical: the same about its previous y, without friction.
  EXPECT_DOUBLE_EQ(At(s, 1).direction, 90);
  EXPECT_NEAR(At(s, 1).y, 5, 1e-12);
  EXPECT_DOUBLE_EQ(At(s, 1).speed, 5);

  // Inside two deflectors a particle is reflected twice; an empty region
  // reflects nothing.
  ClearParticles(s);
  SetParticleDeflectorRegion(s, down, 0, 100, -10, 10);
  SetParticleDeflectorKind(s, down, 1);
  One(s, Moving(5, 0), 10, 0);
  const int32_t empty = CreateParticleDeflector(s);
  SetParticleDeflectorRegion(s, empty, 100, 12, -10, 10);
  UpdateParticleSystem(s);
  EXPECT_DOUBLE_EQ(At(s, 0).direction, 0);
  EXPECT_DOUBLE_EQ(At(s, 0).x, 15);
  EXPECT_DOUBLE_EQ(At(s, 0).speed, 4);
}

TEST_F(ParticleTest, ChangersTurnParticlesIntoAnotherType) {
  struct Case {
    const char* name;
    int32_t kind;
    bool replaced;  // age, life and motion of the new type
    bool looks;     // colour and size of the new type
    bool motion;    // speed and direction of the new type
  };
  const Case cases[] = {
      {"All", 0, true, true, true},
      {"Shape", 1, false, true, false},
      {"Motion", 2, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetParticleTables();
    const int32_t from = PlainType(300);
    SetParticleTypeColor1(from, kRed);
    const int32_t to = Moving(3, 90, 50);
    SetParticleTypeColor1(to, kBlue);
    SetParticleTypeSize(to, 2, 2, 0, 0);
    const int32_t other = PlainType(300);
    const int32_t s = CreateParticleSystem();
    const int32_t ch = CreateParticleChanger(s);
    SetParticleChangerRegion(s, ch, 0, 100, 0, 100, 0);
    SetParticleChangerTypes(s, ch, from, to);
    SetParticleChangerKind(s, ch, c.kind);
    One(s, from, 50, 50);
    One(s, other, 50, 50);
    One(s, from, 150, 50);
    UpdateParticleSystem(s);
    const RParticle& p = At(s, 0);
    EXPECT_EQ(p.type, to);
    EXPECT_EQ(p.age, c.replaced ? 0 : 1);
    EXPECT_EQ(p.life, c.replaced ? 50 : 300);
    EXPECT_EQ(uint32_t(p.color), c.looks ? kBlue : kRed);
    EXPECT_EQ(p.size, c.looks ? 2 : 1);
    EXPECT_EQ(p.speed, c.motion ? 3 : 0);
    EXPECT_EQ(p.direction, c.motion ? 90 : 0);
    EXPECT_EQ(At(s, 1).type, other);  // another type passes
    EXPECT_EQ(At(s, 2).type, from);   // outside the region
  }
}

TEST_F(ParticleTest, ChangersKeepToTheirShapeAndToValidTypes) {
  const int32_t from = PlainType();
  const int32_t to = PlainType();
  const int32_t s = CreateParticleSystem();
  const int32_t ch = CreateParticleChanger(s);
  SetParticleChangerRegion(s, ch, 0, 100, 0, 100, 1);
  SetParticleChangerTypes(s, ch, from, to);
  One(s, from, 50, 50);
  One(s, from, 5, 5);  // in the rectangle's corner, outside the ellipse
  UpdateParticleSystem(s);
  EXPECT_EQ(At(s, 0).type, to);
  EXPECT_EQ(At(s, 1).type, from);
  // A target type that does not exist changes nothing.
  SetParticleChangerTypes(s, ch, to, to + 5);
  UpdateParticleSystem(s);
  EXPECT_EQ(At(s, 0).type, to);
}

TEST_F(ParticleTest, DestroyersRemoveParticlesInTheirShape) {
  struct Case {
    const char* name;
    int32_t shape;
    bool centre, corner, edge;  // removed at (50, 50), (2, 2), (25, 50)
  };
  const Case cases[] = {
      {"Rectangle", 0, true, true, true},
      {"Ellipse", 1, true, false, true},
      {"Diamond", 2, true, false, true},
      {"Line", 3, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetParticleTables();
    const int32_t spawn = PlainType();
    const int32_t t = PlainType();
    SetParticleTypeDeath(t, 3, spawn);
    const int32_t s = CreateParticleSystem();
    const int32_t d = CreateParticleDestroyer(s);
    SetParticleDestroyerRegion(s, d, 0, 100, 0, 100, c.shape);
    One(s, t, 50, 50).seed = 1;
    One(s, t, 2, 2).seed = 2;
    One(s, t, 25, 50).seed = 3;
    One(s, t, 150, 50).seed = 4;
    UpdateParticleSystem(s);
    std::vector<int32_t> kept;
    for (const RParticle& p : GetParticleSystem(s)->particles) kept.push_back(p.seed);
    std::vector<int32_t> expected;
    if (!c.centre) expected.push_back(1);
    if (!c.corner) expected.push_back(2);
    if (!c.edge) expected.push_back(3);
    expected.push_back(4);
    // In their order, and without death spawns.
    EXPECT_EQ(kept, expected);
  }
}

TEST_F(ParticleTest, LooksFollowTheLife) {
  const int32_t s = CreateParticleSystem();
  const int32_t t = PlainType(10);
  SetParticleTypeAlpha3(t, 1, 0.5, 0);
  SetParticleTypeSize(t, 1, 1, -0.3, 0);
  One(s, t, 0, 0);
  EXPECT_EQ(At(s, 0).alpha, 1);
  const double alphas[] = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1};
  for (int age = 1; age <= 9; ++age) {
    UpdateParticleSystem(s);
    EXPECT_NEAR(At(s, 0).alpha, alphas[age - 1], 1e-12) << age;
  }
  EXPECT_EQ(At(s, 0).size, 0);  // shrinks to 0, never below
  UpdateParticleSystem(s);
  EXPECT_EQ(ParticleCount(s), 0);
}

TEST_F(ParticleTest, StreamsAddTheirNumberEveryStep) {
  const int32_t s = CreateParticleSystem();
  const int32_t t = PlainType();
  const int32_t steady = CreateParticleEmitter(s);
  SetParticleEmitterRegion(s, steady, 0, 10, 0, 10, 0, 0);
  SetParticleEmitterStream(s, steady, t, 3);
  const int32_t chance = CreateParticleEmitter(s);
  SetParticleEmitterRegion(s, chance, 500, 510, 0, 10, 0, 0);
  SetParticleEmitterStream(s, chance, t, -4);
  const int32_t stopped = CreateParticleEmitter(s);
  SetParticleEmitterStream(s, stopped, t, 0);
  UpdateParticleSystem(s);
  // Streamed particles are aged and moved from the next step on.
  for (const RParticle& p : GetParticleSystem(s)->particles) EXPECT_EQ(p.age, 0);
  for (int i = 1; i < 400; ++i) UpdateParticleSystem(s);
  int steady_count = 0, chance_count = 0;
  for (const RParticle& p : GetParticleSystem(s)->particles)
    (p.x < 100 ? steady_count : chance_count)++;
  EXPECT_EQ(steady_count, 1200);
  EXPECT_GT(chance_count, 70);
  EXPECT_LT(chance_count, 130);
  SetParticleEmitterStream(s, steady, t, 0);
  SetParticleEmitterStream(s, chance, t, 0);
  const int32_t before = ParticleCount(s);
  UpdateParticleSystem(s);
  EXPECT_EQ(ParticleCount(s), before);
}

TEST_F(ParticleTest, OnlySystemsThatUpdateThemselvesStepWithTheGame) {
  const int32_t t = Moving(1, 0);
  const int32_t a = CreateParticleSystem();
  const int32_t b = CreateParticleSystem();
  One(a, t, 0, 0);
  One(b, t, 0, 0);
  SetParticleSystemAutoUpdate(b, false);
  UpdateAllParticleSystems();
  EXPECT_EQ(At(a, 0).x, 1);
  EXPECT_EQ(At(b, 0).x, 0);
  UpdateParticleSystem(b);
  EXPECT_EQ(At(b, 0).x, 1);
}

TEST_F(ParticleTest, ParticlesOfADestroyedTypeGoOnWithTheDefaults) {
  const int32_t s = CreateParticleSystem();
  const int32_t t = Moving(1, 0, 50);
  SetParticleTypeSpeed(t, 1, 1, 1, 0);
  SetParticleTypeSize(t, 1, 1, 1, 0);
  One(s, t, 0, 0);
  UpdateParticleSystem(s);
  EXPECT_EQ(At(s, 0).speed, 2);
  DestroyParticleType(t);
  UpdateParticleSystem(s);
  EXPECT_EQ(At(s, 0).speed, 2);  // the default type changes nothing
  // With the whole table emptied the particle's type lies past its end.
  DestroyAllParticleTypes();
  ASSERT_EQ(ParticleTypeCount(), 0);
  for (int i = 0; i < 10; ++i) UpdateParticleSystem(s);
  EXPECT_EQ(At(s, 0).speed, 2);
  EXPECT_EQ(At(s, 0).size, 2);
  EXPECT_DOUBLE_EQ(At(s, 0).x, 24);
  EXPECT_EQ(At(s, 0).age, 12);
  DrawParticleSystem(s);  // no device: nothing drawn, nothing read past the table
}

TEST_F(ParticleTest, CountsNoMemoryCanHoldCreateNone) {
  const int32_t s = CreateParticleSystem();
  const int32_t t = PlainType();
  const int32_t e = CreateParticleEmitter(s);
  SetParticleEmitterRegion(s, e, 0, 10, 0, 10, 0, 0);
  CreateParticles(s, t, 10, 0, 0);
  CreateParticles(s, t, 1'000'000'000, 0, 0);
  CreateParticlesColor(s, t, 0, 1'000'000'000, 0, 0);
  BurstParticleEmitter(s, e, t, 2'000'000'000);
  CreateParticles(s, t, kMaxSystemParticles - 9, 0, 0);  // one past the limit
  EXPECT_EQ(ParticleCount(s), 10);
  // Spawns that cannot be had are skipped too.
  const int32_t parent = PlainType(1);
  SetParticleTypeDeath(parent, 2'000'000'000, t);
  One(s, parent, 0, 0);
  UpdateParticleSystem(s);
  EXPECT_EQ(ParticleCount(s), 10);
}

}  // namespace

namespace {

TEST_F(ParticleTest, ASteadyStreamKeepsItsArray) {
  const int32_t s = CreateParticleSystem();
  const int32_t t = PlainType(50);
  const int32_t e = CreateParticleEmitter(s);
  SetParticleEmitterRegion(s, e, 0, 100, 0, 100, 1, 1);
  SetParticleEmitterStream(s, e, t, 40);
  for (int i = 0; i < 100; ++i) UpdateParticleSystem(s);
  const std::vector<RParticle>& particles = GetParticleSystem(s)->particles;
  ASSERT_EQ(particles.size(), 2000u);
  // Grown to the steady count, the array is neither moved nor regrown.
  const RParticle* data = particles.data();
  const size_t capacity = particles.capacity();
  for (int i = 0; i < 200; ++i) {
    UpdateParticleSystem(s);
    ASSERT_EQ(particles.data(), data);
  }
  EXPECT_EQ(particles.capacity(), capacity);
  EXPECT_EQ(particles.size(), 2000u);
}

}  // namespace
}  // namespace particle_step_test
