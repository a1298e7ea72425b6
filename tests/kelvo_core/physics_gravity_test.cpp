// Gravity over many substances against a plain pair-by-pair reference, bit for bit: the step
// may schedule the pulls as it likes only if every substance sees the same values in order.
// And the step as the library runs it (gravity on helper threads, range collision through a
// grid) against the same step in the plain loops on one thread, bit for bit, on random worlds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kelvo_core/Core_Params.h"
#include "kelvo_core/Core_Physics.h"

namespace {

struct Body {
  double x, y, z, m;
};

void Reference(std::vector<Body>& b) {
  for (Body& s : b)
    for (const Body& t : b) {
      double dx = t.x - s.x, dy = t.y - s.y, dz = t.z - s.z;
      double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d > 0 && d >= t.m) {
        s.x += dx / d * (t.m / d);
        s.y += dy / d * (t.m / d);
        s.z += dz / d * (t.m / d);
      }
    }
}

TEST(PhysicsGravity, AnyCountMatchesThePairwiseReference) {
  for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 9, 31, 257}) {
    std::mt19937 rng(n + 1);
    std::uniform_real_distribution<double> u(-6, 6), m(-0.5, 4);
    std::vector<Body> bodies;
    kelvo::World world;
    std::vector<kelvo::KELVO_CORE_SUBSTANCE*> recs;
    for (int i = 0; i < n; ++i) {
      // Heavy bodies in a small box, so that some pairs are nearer than the mass and are
      // skipped; every fifth body sits on another one.
      Body b{u(rng), u(rng), u(rng), m(rng)};
      if (i % 5 == 4) b.x = bodies[i - 1].x, b.y = bodies[i - 1].y, b.z = bodies[i - 1].z;
      bodies.push_back(b);
      auto& r = world.substance.Create();
      r.p = {b.x, b.y, b.z};
      r.mass = b.m;
      recs.push_back(&r);
    }
    kelvo::PhysicsSwitches s;
    s.gravity_mode = 1;
    for (int step = 0; step < 2; ++step) {
      world.Step(s);
      Reference(bodies);
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(recs[i]->p.x, bodies[i].x) << n << " " << i;
      EXPECT_EQ(recs[i]->p.y, bodies[i].y) << n << " " << i;
      EXPECT_EQ(recs[i]->p.z, bodies[i].z) << n << " " << i;
    }
  }
}

// A random world in a box where a few solid substances touch: ranges and masses of several
// sizes, some substances on top of others, some far out, a few at places that are not finite.
void Scatter(kelvo::World& world, int n, double range_scale, uint32_t seed) {
  std::mt19937 rng(seed);
  const double side = 4.0 * std::cbrt(static_cast<double>(std::max(n, 1)));
  std::uniform_real_distribution<double> u(0.0, side), unit(0.0, 1.0);
  const double ranges[] = {1.0, 1.0, 1.0, 0.5, 3.0, -1.0, 0.0};
  const double masses[] = {0.01, 0.01, 0.01, 0.0, 5.0, 0.3};
  std::vector<kelvo::Vec3> placed;
  for (int i = 0; i < n; ++i) {
    auto& b = world.substance.Create();
    b.p = {u(rng), u(rng), u(rng)};
    const double roll = unit(rng);
    if (roll < 0.1 && !placed.empty()) b.p = placed[rng() % placed.size()];  // on another
    if (roll > 0.98) b.p.x = 1e17;                                           // beyond the cells
    if (roll > 0.995) b.p.y = std::numeric_limits<double>::quiet_NaN();
    b.range = ranges[rng() % 7] * range_scale;
    b.mass = masses[rng() % 6];
    b.solid = unit(rng) < 0.8;
    b.v = {unit(rng) - 0.5, unit(rng) - 0.5, 0.0};
    placed.push_back(b.p);
  }
}

struct PlanCase {
  const char* name;
  int n;
  unsigned helpers;
  int32_t range_type;
  bool boost;
  double range_scale;  // ranges of every substance times this
  double inf_range;    // one substance's range, when not 0
};

const PlanCase kPlanCases[] = {
    {"few_on_many_helpers", 9, 3, kelvo::kSelRangeCollisionMove, false, 1.0, 0.0},
    {"odd_count_in_blocks", 31, 2, kelvo::kSelRangeCollisionMove, true, 1.0, 0.0},
    {"moves_with_boost", 400, 1, kelvo::kSelRangeCollisionMove, true, 1.0, 0.0},
    {"corrections", 400, 2, kelvo::kSelRangeCollisionCorrect, false, 1.0, 0.0},
    {"large_ranges_few_cells", 300, 1, kelvo::kSelRangeCollisionMove, false, 6.0, 0.0},
    {"a_range_without_end", 200, 1, kelvo::kSelRangeCollisionMove, false, 1.0, INFINITY},
    {"thousand", 1000, 1, kelvo::kSelRangeCollisionMove, true, 1.0, 0.0},
};

class PhysicsPlans : public ::testing::TestWithParam<PlanCase> {};

bool SameBits(const kelvo::Vec3& a, const kelvo::Vec3& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_P(PhysicsPlans, ThreadsAndGridGiveThePlainLoopsResultBitForBit) {
  const PlanCase& c = GetParam();
  // The third world has no range collision: it shows that pairs did collide.
  kelvo::World plain, planned, untouched;
  plain.plan = untouched.plan = kelvo::StepPlan{0, false};
  planned.plan = kelvo::StepPlan{int(c.helpers), true};
  for (kelvo::World* w : {&plain, &planned, &untouched}) {
    Scatter(*w, c.n, c.range_scale, 17);
    if (c.inf_range != 0) w->substance.active().front().rec.range = c.inf_range;
  }
  kelvo::PhysicsSwitches s;
  s.gravity_mode = 1;
  s.range_collision_mode = 1;
  s.range_collision_type = c.range_type;
  s.inertion_mode = c.boost ? 1 : 0;
  s.inertion_range = c.boost ? 1 : 0;
  s.inertion_move = 1;
  kelvo::PhysicsSwitches gravity_only = s;
  gravity_only.range_collision_mode = 0;
  for (int step = 0; step < 3; ++step) {
    plain.Step(s);
    planned.Step(s);
    untouched.Step(gravity_only);
  }
  auto a = plain.substance.active().begin();
  auto b = planned.substance.active().begin();
  auto g = untouched.substance.active().begin();
  int collided = 0;
  for (int i = 0; i < c.n; ++i, ++a, ++b, ++g) {
    SCOPED_TRACE("substance " + std::to_string(i));
    ASSERT_TRUE(SameBits(a->rec.p, b->rec.p));
    ASSERT_TRUE(SameBits(a->rec.v, b->rec.v));
    ASSERT_TRUE(SameBits(a->rec.q, b->rec.q));
    ASSERT_TRUE(SameBits(a->rec.c, b->rec.c));
    collided += SameBits(a->rec.p, g->rec.p) ? 0 : 1;
  }
  EXPECT_GT(collided, 0);
}

INSTANTIATE_TEST_SUITE_P(Plans, PhysicsPlans, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
