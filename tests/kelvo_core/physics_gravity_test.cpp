// Gravity over many substances against a plain pair-by-pair reference, bit for bit: the step
// may schedule the pulls as it likes only if every substance sees the same values in order.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

}  // namespace
