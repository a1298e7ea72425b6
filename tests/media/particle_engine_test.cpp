// The particle tables, the random draws of creation in their order and
// number (replayed from the same seed), the emitters' bursts and the colour
// modes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/Function_Random.h"
#include "base/Support_Color.h"
#include "particle_fixture.h"
#include "runtime/Particle_Main.h"

namespace particle_engine_test {
namespace {

using random_gen::RandomInteger;
using random_gen::RandomUniform;
using random_gen::SeedRandom;

// Checks the particle engine against a second, independent calculation of its random values. A
// test seeds the generator, draws the expected values by hand in the order the engine should use,
// seeds it again with the same number and runs the engine. Comparing one further draw afterwards,
// or the particle's own seed, which is drawn last, also catches a draw too many or too few.
// Changing the order or number of draws in the engine therefore breaks these tests even when the
// values still look plausible. The remaining tests cover the id tables, clearing, region shapes
// and colours over a particle's life. Colours keep red in the lowest byte.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// ParticleRandom(distribution, 0, 1) as the generator gives it.
double ReplayUnit(int32_t distribution) {
  // Any distribution other than the Gaussian one costs exactly one draw, including numbers that
  // have no meaning of their own.
  if (distribution != kDistributionGaussian) return RandomUniform();
  for (;;) {
    // Rejection sampling: the first draw picks d in -3..3 and the second keeps it with the height
    // of the normal curve at d. A first draw of 0.75 gives d = 1.5, which is kept about 32 times
    // in 100 and then returns 0.75. Each try costs two draws, so the number used per value varies.
    const double d = (RandomUniform() - 0.5) * 6;
    if (RandomUniform() < std::exp(-d * d / 2)) return (d + 3) / 6;
  }
}

// One channel of a random colour: a draw in min..max, rounded.
uint32_t Channel(double min, double max) {
  return uint32_t(std::nearbyint(min + (max - min) * RandomUniform()));
}

TEST_F(ParticleTest, TypesReuseTheLowestFreeIdWithEveryDefault) {
  EXPECT_EQ(CreateParticleType(), 0);
  EXPECT_EQ(CreateParticleType(), 1);
  EXPECT_EQ(CreateParticleType(), 2);
  // These settings are there to be lost: the type that later takes id 0 must show the defaults,
  // not leftovers of the destroyed one.
  SetParticleTypeBlend(0, true);
  SetParticleTypeSpeed(0, 1, 2, 3, 4);
  DestroyParticleType(0);
  EXPECT_FALSE(ParticleTypeExists(0));
  EXPECT_EQ(CreateParticleType(), 0);
  const RParticleType& t = *GetParticleType(0);
  EXPECT_FALSE(t.additive);
  EXPECT_EQ(t.speed_max, 0);
  EXPECT_EQ(t.life_min, 100);
  EXPECT_EQ(t.gravity_direction, 270);
  EXPECT_EQ(t.color[0], 16777215);
  EXPECT_EQ(t.color[2], 16777215);
  EXPECT_EQ(t.color[3], 0);
  EXPECT_EQ(CreateParticleType(), 3);  // the table grows by one

  // Destroying all types also empties the table, so ids start at 0 again and id 1 is out of range.
  DestroyAllParticleTypes();
  EXPECT_EQ(ParticleTypeCount(), 0);
  EXPECT_EQ(CreateParticleType(), 0);
  EXPECT_FALSE(ParticleTypeExists(-1));
  EXPECT_FALSE(ParticleTypeExists(1));
}

TEST_F(ParticleTest, ElementTablesOfEveryKindFollowTheSameRule) {
  // The five kinds share the same function signatures, so one loop can run the same checks on each
  // through plain function pointers.
  struct Kind {
    const char* name;
    int32_t (*create)(int32_t);
    void (*destroy)(int32_t, int32_t);
    void (*destroy_all)(int32_t);
    bool (*exists)(int32_t, int32_t);
  };
  const Kind kinds[] = {
      {"emitter", CreateParticleEmitter, DestroyParticleEmitter, DestroyAllParticleEmitters,
       ParticleEmitterExists},
      {"attractor", CreateParticleAttractor, DestroyParticleAttractor, DestroyAllParticleAttractors,
       ParticleAttractorExists},
      {"destroyer", CreateParticleDestroyer, DestroyParticleDestroyer, DestroyAllParticleDestroyers,
       ParticleDestroyerExists},
      {"deflector", CreateParticleDeflector, DestroyParticleDeflector, DestroyAllParticleDeflectors,
       ParticleDeflectorExists},
      {"changer", CreateParticleChanger, DestroyParticleChanger, DestroyAllParticleChangers,
       ParticleChangerExists},
  };
  const int32_t s = CreateParticleSystem();
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.create(s), 0);
    EXPECT_EQ(k.create(s), 1);
    EXPECT_EQ(k.create(s), 2);
    // Destroying the middle element leaves a hole. Element 2 keeps its id, the next create fills
    // 1, and only the one after that extends the table to 3.
    k.destroy(s, 1);
    EXPECT_FALSE(k.exists(s, 1));
    EXPECT_TRUE(k.exists(s, 2));
    EXPECT_EQ(k.create(s), 1);
    EXPECT_EQ(k.create(s), 3);
    k.destroy_all(s);
    EXPECT_FALSE(k.exists(s, 0));
    EXPECT_EQ(k.create(s), 0);
    // A system that does not exist has no elements and makes none.
    EXPECT_EQ(k.create(s + 1), -1);
    EXPECT_FALSE(k.exists(s + 1, 0));
    // There is nothing to compare here; the call only has to do no harm on a system that does not
    // exist.
    k.destroy(s + 1, 0);
  }
}

TEST_F(ParticleTest, ElementDefaultsAndClearing) {
  const int32_t s = CreateParticleSystem();
  const int32_t a = CreateParticleAttractor(s);
  EXPECT_TRUE(GetParticleSystem(s)->attractors[size_t(a)].additive);
  // Moves force and the additive flag away from their defaults, so that the checks after clearing
  // can tell a reset from a call that did nothing.
  SetParticleAttractorForce(s, a, 2, 3, 1, false);
  ClearParticleAttractor(s, a);
  EXPECT_TRUE(ParticleAttractorExists(s, a));
  EXPECT_TRUE(GetParticleSystem(s)->attractors[size_t(a)].additive);
  EXPECT_EQ(GetParticleSystem(s)->attractors[size_t(a)].force, 0);
  const int32_t c = CreateParticleChanger(s);
  // -1 is never the id of a type, so a new changer matches no particles until it is set up.
  EXPECT_EQ(GetParticleSystem(s)->changers[size_t(c)].type_from, -1);
  EXPECT_EQ(GetParticleSystem(s)->changers[size_t(c)].type_to, -1);
}

TEST_F(ParticleTest, SystemsClearDestroyAndCount) {
  const int32_t t = PlainType();
  EXPECT_EQ(CreateParticleSystem(), 0);
  EXPECT_EQ(CreateParticleSystem(), 1);
  // Depth, draw order, an emitter and particles are all changed first, because ClearParticleSystem
  // has to undo each of them while keeping the id.
  SetParticleSystemDepth(0, 7);
  SetParticleSystemDrawOrder(0, false);
  CreateParticleEmitter(0);
  CreateParticles(0, t, 5, 1, 2);
  EXPECT_EQ(ParticleCount(0), 5);
  ClearParticleSystem(0);
  const RParticleSystem& cleared = *GetParticleSystem(0);
  EXPECT_EQ(ParticleCount(0), 0);
  EXPECT_TRUE(cleared.emitters.empty());
  EXPECT_EQ(cleared.depth, 0);
  EXPECT_TRUE(cleared.old_to_new);
  EXPECT_TRUE(cleared.auto_update && cleared.auto_draw);

  CreateParticles(0, t, 3, 0, 0);
  // Unlike ClearParticleSystem, this is about the particles alone; it also gives their memory
  // back, which a plain clear of a vector would not do.
  ClearParticles(0);
  EXPECT_EQ(ParticleCount(0), 0);
  EXPECT_EQ(GetParticleSystem(0)->particles.capacity(), 0u);  // released
  DestroyParticleSystem(0);
  EXPECT_FALSE(ParticleSystemExists(0));
  // Counting the particles of a destroyed system gives 0 and is not an error.
  EXPECT_EQ(ParticleCount(0), 0);
  EXPECT_EQ(CreateParticleSystem(), 0);
  DestroyAllParticleSystems();
  EXPECT_EQ(ParticleSystemCount(), 0);
  // Particles need a valid system and type, and a positive number.
  const int32_t s = CreateParticleSystem();
  CreateParticles(s, t + 1, 3, 0, 0);
  CreateParticles(s + 1, t, 3, 0, 0);
  CreateParticles(s, t, 0, 0, 0);
  CreateParticles(s, t, -4, 0, 0);
  EXPECT_EQ(ParticleCount(s), 0);
}

TEST_F(ParticleTest, ParticleRandomDrawsOnlyForARange) {
  struct Case {
    int32_t distribution;
    double min, max;
  };
  // An empty or reversed range gives min and leaves the generator untouched.
  for (const Case& c : {Case{0, 5, 5}, Case{0, 7, 3}, Case{1, 5, 5}, Case{1, 7, 3}}) {
    SeedRandom(kSeed);
    EXPECT_EQ(ParticleRandom(c.distribution, c.min, c.max), c.min);
    // If the call had used up a number, this would be the second one after the seed and would
    // differ from the first one drawn below.
    const double next = RandomUniform();
    SeedRandom(kSeed);
    EXPECT_EQ(next, RandomUniform());
  }
  // 2 names neither distribution and is expected to behave as linear, just as ReplayUnit treats
  // it.
  for (int32_t distribution : {0, 1, 2}) {
    SCOPED_TRACE(distribution);
    SeedRandom(kSeed);
    std::vector<double> expected;
    // The unit value is stretched over the range -3..5, which is 8 wide: 0.25 becomes -1.
    for (int i = 0; i < 50; ++i) expected.push_back(-3 + 8 * ReplayUnit(distribution));
    const double after = RandomUniform();
    SeedRandom(kSeed);
    for (int i = 0; i < 50; ++i) EXPECT_DOUBLE_EQ(ParticleRandom(distribution, -3, 5), expected[i]);
    // Equal next numbers prove that both runs used the same number of draws, including the tries
    // the Gaussian loop rejected.
    EXPECT_EQ(RandomUniform(), after);
  }
}

TEST_F(ParticleTest, GaussianValuesGatherAroundTheMiddle) {
  double sum = 0, square = 0;
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    const double v = ParticleRandom(kDistributionGaussian, 0, 1);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 1);
    sum += v;
    square += (v - 0.5) * (v - 0.5);
  }
  // The mean of 4000 values with spread 1/6 wanders by only about 0.0026, so 0.02 leaves ample
  // room for chance. A uniform spread of about 0.289 would still fail the second check.
  EXPECT_NEAR(sum / n, 0.5, 0.02);
  // The normal curve over six deviations: spread 1/6, against 1/sqrt(12) for uniform.
  EXPECT_NEAR(std::sqrt(square / n), 1.0 / 6, 0.02);
}

// Gives every random property a real range so that each costs a draw, then replays them one by
// one. A range with equal ends would draw nothing and hide a mistake in the order.
TEST_F(ParticleTest, InitParticleDrawsInItsOrder) {
  const int32_t t = CreateParticleType();
  SetParticleTypeSpeed(t, 1, 3, 0, 0);
  SetParticleTypeDirection(t, 10, 50, 0, 0);
  SetParticleTypeOrientation(t, 5, 9, 0, 0, false);
  SetParticleTypeLife(t, 10, 20);
  SetParticleTypeColorMix(t, kRed, kBlue);
  SetParticleTypeAlpha3(t, 0.7, 0.2, 0.1);
  SetParticleTypeSize(t, 0.5, 1.5, 0, 0);
  SetParticleTypeSprite(t, -1, true, false, true);

  SeedRandom(kSeed);
  // One draw per statement keeps the order fixed; within a single expression C++ would leave the
  // order of the calls open.
  const double speed = 1 + 2 * RandomUniform();
  const double direction = 10 + 40 * RandomUniform();
  const double orientation = 5 + 4 * RandomUniform();
  // Lives are whole steps, rounded to the nearest: a draw of 0.37 gives 13.7 and so 14.
  const int32_t life = int32_t(std::nearbyint(10 + 10 * RandomUniform()));
  const uint32_t color = BlendColors(kRed, kBlue, RandomUniform());
  const double size = 0.5 + RandomUniform();
  // This draw exists because of the random flag in the sprite settings above, even though the
  // sprite is -1. The plain type further down has no such draw and keeps offset 0.
  const int64_t image = RandomInteger(10000);
  const int64_t seed = RandomInteger(100000);
  const double after = RandomUniform();

  SeedRandom(kSeed);
  RParticle p;
  InitParticle(t, p, 12, 34);
  EXPECT_TRUE(p.alive);
  EXPECT_EQ(p.type, t);
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.yprevious, 34);
  EXPECT_DOUBLE_EQ(p.speed, speed);
  EXPECT_DOUBLE_EQ(p.direction, direction);
  EXPECT_DOUBLE_EQ(p.orientation, orientation);
  EXPECT_EQ(p.life, life);
  EXPECT_EQ(p.age, 0);
  EXPECT_EQ(uint32_t(p.color), color);
  // The alpha starts at the first of its three values and costs no draw.
  EXPECT_EQ(p.alpha, 0.7);
  EXPECT_DOUBLE_EQ(p.size, size);
  EXPECT_EQ(p.image_offset, image);
  EXPECT_EQ(p.seed, seed);
  EXPECT_EQ(RandomUniform(), after);

  // Single values draw nothing: the seed is the one draw left.
  const int32_t plain = PlainType();
  SeedRandom(kSeed);
  const int64_t only = RandomInteger(100000);
  const double next = RandomUniform();
  SeedRandom(kSeed);
  // The same particle is used again, so an image_offset of 0 also shows that InitParticle
  // overwrites what an earlier life left behind.
  InitParticle(plain, p, 0, 0);
  EXPECT_EQ(p.seed, only);
  EXPECT_EQ(p.image_offset, 0);
  EXPECT_EQ(RandomUniform(), next);
}

TEST_F(ParticleTest, BurstsPinTheirFirstParticlesForEachShapeAndDistribution) {
  struct Case {
    const char* name;
    int32_t shape;
    int32_t distribution;
  };
  const Case cases[] = {
      {"RectangleLinear", 0, 0}, {"EllipseLinear", 1, 0},  {"DiamondLinear", 2, 0},
      {"LineLinear", 3, 0},      {"RectangleGauss", 0, 1}, {"EllipseGauss", 1, 1},
      {"DiamondGauss", 2, 1},    {"LineGauss", 3, 1},
  };
  // The region is 100 wide and 200 high, so mixing up the two axes would show.
  const double xmin = 10, xmax = 110, ymin = 20, ymax = 220;
  const int32_t t = PlainType();
  const int32_t s = CreateParticleSystem();
  const int32_t e = CreateParticleEmitter(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetParticleEmitterRegion(s, e, xmin, xmax, ymin, ymax, c.shape, c.distribution);
    ClearParticles(s);
    SeedRandom(kSeed);
    struct Place {
      double x, y;
      int64_t seed;
    };
    std::vector<Place> expected;
    while (expected.size() < 6) {
      // Both values are drawn for each try, even for the line, which then ignores b. Leaving that
      // draw out would shift every later number.
      const double a = ReplayUnit(c.distribution), b = ReplayUnit(c.distribution);
      // Shapes are tested in unit coordinates around the centre, before stretching to the region.
      // With a = b = 0.9, u and v are 0.4: the ellipse rejects it since 0.32 > 0.25, and the
      // diamond since 0.8 > 0.5. A rejected try costs its draws and starts over with a new pair.
      const double u = a - 0.5, v = b - 0.5;
      if (c.shape == 1 && u * u + v * v > 0.25) continue;
      if (c.shape == 2 && std::fabs(u) + std::fabs(v) > 0.5) continue;
      const double x = xmin + a * (xmax - xmin);
      // The line uses a for both axes and so runs along the diagonal: a = 0.25 gives x = 35 and y
      // = 70.
      const double y = ymin + (c.shape == 3 ? a : b) * (ymax - ymin);
      // The particle's seed is drawn right after its place and before the next particle's place.
      // PlainType has no ranges, so nothing else is drawn in between.
      expected.push_back({x, y, RandomInteger(100000)});
    }
    SeedRandom(kSeed);
    BurstParticleEmitter(s, e, t, 6);
    ASSERT_EQ(ParticleCount(s), 6);
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_DOUBLE_EQ(At(s, i).x, expected[i].x) << i;
      EXPECT_DOUBLE_EQ(At(s, i).y, expected[i].y) << i;
      EXPECT_EQ(At(s, i).seed, expected[i].seed) << i;
    }
  }
}

TEST_F(ParticleTest, BurstsStayInTheirRegionsShape) {
  const int32_t t = PlainType();
  const int32_t s = CreateParticleSystem();
  const int32_t e = CreateParticleEmitter(s);
  const double xmin = -40, xmax = 60, ymin = 0, ymax = 50;
  for (int32_t shape : {1, 2, 3}) {
    SCOPED_TRACE(shape);
    ClearParticles(s);
    SetParticleEmitterRegion(s, e, xmin, xmax, ymin, ymax, shape, 0);
    BurstParticleEmitter(s, e, t, 500);
    ASSERT_EQ(ParticleCount(s), 500);
    for (const RParticle& p : GetParticleSystem(s)->particles) {
      // Undoes the stretch to the region, so each shape can be checked by its unit rule: x = 60
      // gives u = 0.5. The small tolerance absorbs the rounding of the way there and back.
      const double u = (p.x - xmin) / (xmax - xmin) - 0.5, v = (p.y - ymin) / (ymax - ymin) - 0.5;
      if (shape == 1) {
        EXPECT_LE(u * u + v * v, 0.25 + 1e-12);
      } else if (shape == 2) {
        EXPECT_LE(std::fabs(u) + std::fabs(v), 0.5 + 1e-12);
      } else {
        EXPECT_NEAR(u, v, 1e-12);  // on the diagonal
      }
    }
  }
}

TEST_F(ParticleTest, NegativeBurstsAreAChance) {
  const int32_t t = PlainType();
  const int32_t s = CreateParticleSystem();
  const int32_t e = CreateParticleEmitter(s);
  SetParticleEmitterRegion(s, e, 0, 10, 0, 10, 0, 0);
  // A count of -n makes one particle with a chance of 1 in n, so -1 makes one on every call.
  for (int i = 0; i < 100; ++i) BurstParticleEmitter(s, e, t, -1);
  EXPECT_EQ(ParticleCount(s), 100);
  ClearParticles(s);
  for (int i = 0; i < 2000; ++i) BurstParticleEmitter(s, e, t, -5);
  // 2000 calls at 1 in 5 give about 400 particles with a deviation of about 18, so bounds 80 away
  // hardly ever fail by chance.
  EXPECT_GT(ParticleCount(s), 320);
  EXPECT_LT(ParticleCount(s), 480);
  // An emitter or system that does not exist bursts nothing.
  ClearParticles(s);
  BurstParticleEmitter(s, e + 1, t, 5);
  BurstParticleEmitter(s + 1, e, t, 5);
  EXPECT_EQ(ParticleCount(s), 0);
}

TEST_F(ParticleTest, ColourModesAtCreation) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since none of the lambdas below captures anything.
    void (*set)(int32_t);
    // The colour from the generator's next numbers.
    uint32_t (*expected)();
  };
  const Case cases[] = {
      {"One", [](int32_t t) { SetParticleTypeColor1(t, kGreen); }, [] { return kGreen; }},
      {"TwoStartsWithTheFirst", [](int32_t t) { SetParticleTypeColor2(t, kRed, kBlue); },
       [] { return kRed; }},
      {"ThreeStartsWithTheFirst", [](int32_t t) { SetParticleTypeColor3(t, kBlue, kRed, kGreen); },
       [] { return kBlue; }},
      {"RandomRGB", [](int32_t t) { SetParticleTypeColorRGB(t, 10, 20, 30, 40, 50, 60); },
       [] {
         // The channels are drawn red, green, blue, and the declarators of one declaration are
         // evaluated from left to right, which keeps that order.
         const uint32_t r = Channel(10, 20), g = Channel(30, 40), b = Channel(50, 60);
         return r | g << 8 | b << 16;
       }},
      {"RandomHSV", [](int32_t t) { SetParticleTypeColorHSV(t, 0, 255, 100, 200, 150, 250); },
       [] {
         // Hue, saturation and value are drawn and rounded first and converted afterwards, so the
         // rounding happens in HSV and not in the final colour.
         const uint32_t h = Channel(0, 255), s = Channel(100, 200), v = Channel(150, 250);
         return HSVToColor(PackHSV(uint8_t(h), uint8_t(s), uint8_t(v)).Packed());
       }},
      {"RandomMix", [](int32_t t) { SetParticleTypeColorMix(t, kRed, kGreen); },
       [] { return BlendColors(kRed, kGreen, RandomUniform()); }},
  };
  const int32_t s = CreateParticleSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t t = PlainType();
    c.set(t);
    for (int i = 0; i < 3; ++i) {
      SeedRandom(kSeed + i);
      const uint32_t colour = c.expected();
      // Drawn after the colour: a mode with a fixed colour must leave the seed as the very first
      // number, while RGB and HSV put three draws before it.
      const int64_t seed = RandomInteger(100000);
      SeedRandom(kSeed + i);
      const RParticle& p = One(s, t, 0, 0);
      EXPECT_EQ(uint32_t(p.color), colour);
      EXPECT_EQ(p.seed, seed);
    }
  }
}

TEST_F(ParticleTest, ColoursOverTheLife) {
  const int32_t s = CreateParticleSystem();
  const int32_t two = PlainType(10);
  SetParticleTypeColor2(two, kRed, kBlue);
  const int32_t three = PlainType(10);
  SetParticleTypeColor3(three, kRed, kGreen, kBlue);
  const int32_t mix = PlainType(10);
  SetParticleTypeColorMix(mix, kRed, kBlue);
  One(s, two, 0, 0);
  One(s, three, 0, 0);
  // The mixed colour is random, so it is noted at creation to compare with after each step.
  const uint32_t mixed = uint32_t(One(s, mix, 0, 0).color);
  // Stops one step short of the life of 10, while all three particles are still there to be read.
  for (int age = 1; age <= 9; ++age) {
    UpdateParticleSystem(s);
    SCOPED_TRACE(age);
    EXPECT_EQ(uint32_t(At(s, 0).color), BlendColors(kRed, kBlue, age / 10.0));
    // With three colours each half of the life blends one pair. Age 3 gives e = 0.6, between red
    // and green; age 5 gives exactly green; age 7 gives 1.4, so 0.4 of the way from green to blue.
    const double e = 2.0 * age / 10;
    EXPECT_EQ(uint32_t(At(s, 1).color),
              e >= 1 ? BlendColors(kGreen, kBlue, e - 1) : BlendColors(kRed, kGreen, e));
    EXPECT_EQ(uint32_t(At(s, 2).color), mixed);  // chosen once
  }
}

TEST_F(ParticleTest, AGivenColourLastsUntilTheNextStepForColoursOverTheLife) {
  const int32_t s = CreateParticleSystem();
  const int32_t two = PlainType(10);
  SetParticleTypeColor2(two, kRed, kBlue);
  const int32_t one = PlainType(10);
  SetParticleTypeColor1(one, kRed);
  // Two particles of the first type take places 0 and 1, so the single-colour one is at index 2.
  CreateParticlesColor(s, two, kGreen, 2, 0, 0);
  CreateParticlesColor(s, one, kGreen, 1, 0, 0);
  EXPECT_EQ(uint32_t(At(s, 0).color), kGreen);
  EXPECT_EQ(uint32_t(At(s, 1).color), kGreen);
  UpdateParticleSystem(s);
  // After one step of ten the blend is worked out from the type's own colours, and the given green
  // is gone.
  EXPECT_EQ(uint32_t(At(s, 0).color), BlendColors(kRed, kBlue, 0.1));
  EXPECT_EQ(uint32_t(At(s, 2).color), kGreen);  // one colour is kept
}

}  // namespace
}  // namespace particle_engine_test
