// The stages of the physics step, driven through the loaded library and checked against
// values worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "exports_library_support.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct P3 {
  double x, y, z;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// CoreLibrary. Objects inside the library are named by the double that their create call returned,
// and that id is passed back as the first argument of later calls.
class PhysicsStages : public ::testing::Test {
 protected:
  CoreLibrary lib;

  void Switch(int selector, double value) { lib.D("kelvo_core_set_double", selector, value); }
  // Creates one substance through five exports. The defaults, range 0 and not solid, leave a body
  // out of the collision checks, so a test of another stage only has to give position and mass.
  // The flag is sent as 1.0 or 0.0 because it travels as a double like the other arguments.
  double Substance(P3 p, double mass, double range = 0.0, bool solid = false) {
    double id = lib.D("kelvo_core_substance_create");
    lib.D("kelvo_core_substance_set_position", id, p.x, p.y, p.z);
    lib.D("kelvo_core_substance_set_mass", id, mass);
    lib.D("kelvo_core_substance_set_range", id, range);
    lib.D("kelvo_core_substance_set_solid", id, solid ? 1.0 : 0.0);
    return id;
  }
  // Reads the coordinates one by one, each under its own selector, so a position costs three
  // library calls. Vel works the same way with three other selectors.
  P3 Pos(double id) {
    return {lib.D("kelvo_core_substance_get", id, 234), lib.D("kelvo_core_substance_get", id, 235),
            lib.D("kelvo_core_substance_get", id, 236)};
  }
  P3 Vel(double id) {
    return {lib.D("kelvo_core_substance_get", id, 241), lib.D("kelvo_core_substance_get", id, 242),
            lib.D("kelvo_core_substance_get", id, 243)};
  }
  // Runs one whole step on the calling thread with whatever stages the test has switched on. The
  // check is non-fatal, so a step that does not answer 1 is reported and the test still goes on to
  // its own checks.
  void Step() { EXPECT_EQ(lib.D("kelvo_core_physic_update"), 1.0); }
};

// A macro rather than a function, so that a failure is reported at the line of the test that used
// it. The first argument is copied into a_ and so evaluated once, which matters because it is
// usually a Pos or Vel call into the library. A tolerance of 0 demands equality, and a NaN fails
// at any tolerance.
#define EXPECT_P3(actual, ex, ey, ez, tol) \
  do {                                     \
    P3 a_ = (actual);                      \
    EXPECT_NEAR(a_.x, ex, tol);            \
    EXPECT_NEAR(a_.y, ey, tol);            \
    EXPECT_NEAR(a_.z, ez, tol);            \
  } while (0)

TEST_F(PhysicsStages, InertiaMovesThenAppliesFriction) {
  Switch(210, 1);
  Switch(211, 2.0);
  double fast = Substance({0, 0, 0}, 1);
  double slow = Substance({0, 0, 0}, 1);
  lib.D("kelvo_core_substance_add_inertion", fast, 3, 0, 0);
  lib.D("kelvo_core_substance_add_inertion", slow, 0, 0.4, 0);
  Step();
  // The full 3 is travelled before the velocity is halved to 1.5. Friction applied first would
  // have left the body at 1.5.
  EXPECT_P3(Pos(fast), 3, 0, 0, 0);
  EXPECT_P3(Vel(fast), 1.5, 0, 0, 0);
  EXPECT_P3(Pos(slow), 0, 0.4, 0, 0);
  EXPECT_P3(Vel(slow), 0, 0, 0, 0);  // 0.2 is below 1/f

  // A friction of 0 must leave velocities as they are instead of dividing by zero. The new push
  // adds to the 1.5 left from the first step, giving (1.5, 0, 2).
  Switch(211, 0.0);
  lib.D("kelvo_core_substance_add_inertion", fast, 0, 0, 2);
  Step();
  EXPECT_P3(Vel(fast), 1.5, 0, 2, 0);
}

// With a negative friction the band from -1/f to 1/f is empty: components only flip and scale.
TEST_F(PhysicsStages, NegativeFrictionClearsNothing) {
  Switch(210, 1);
  Switch(211, -2.0);
  double s = Substance({0, 0, 0}, 1);
  lib.D("kelvo_core_substance_add_inertion", s, 0.4, -3, 0);
  Step();
  EXPECT_P3(Pos(s), 0.4, -3, 0, 0);
  // Both components are divided by -2: 0.4 becomes -0.2 and -3 becomes 1.5. At a friction of +2 a
  // result of that size would have been cleared, since 0.2 is less than 0.5.
  EXPECT_P3(Vel(s), -0.2, 1.5, 0, 0);
}

TEST_F(PhysicsStages, InertionMoveTurnsAJumpIntoVelocityOnlyFromTheGameExport) {
  Switch(210, 1);
  Switch(217, 1);
  double jumped = Substance({0, 0, 0}, 1);
  // This substance is created and placed through the _di exports, which take a pointer-sized id.
  // Its calls therefore go through lib.Call with explicit types and not through the helpers above.
  intptr_t placed = lib.Call<intptr_t>("kelvo_core_substance_create_di");
  ASSERT_NE(placed, 0);
  lib.D("kelvo_core_substance_set_position", jumped, 5, 0, 0);
  lib.Call<int>("kelvo_core_substance_set_position_di", placed, 5.0, 0.0, 0.0);
  Step();
  // The move from 0 to 5 became a velocity of 5, and the step then carried the body 5 further. The
  // body placed through the _di export made the same move but gained no velocity, so it stays at
  // 5.
  EXPECT_P3(Pos(jumped), 10, 0, 0, 0);
  EXPECT_P3(Vel(jumped), 5, 0, 0, 0);
  EXPECT_EQ(lib.Call<double>("kelvo_core_substance_get_di", placed, 234), 5.0);
  EXPECT_EQ(lib.Call<double>("kelvo_core_substance_get_di", placed, 241), 0.0);
}

TEST_F(PhysicsStages, GravityPullsInListOrderWithCurrentPositions) {
  Switch(192, 1);
  double a = Substance({0, 0, 0}, 2);
  double b = Substance({4, 0, 0}, 2);
  Step();
  // The shift is the other body's mass over the distance, 2 / 4 = 0.5. Body b then sees a distance
  // of 3.5 and moves by 2 / 3.5, about 0.571. Had both used the starting positions, b would have
  // ended at 3.5.
  EXPECT_DOUBLE_EQ(Pos(a).x, 0.5);
  EXPECT_DOUBLE_EQ(Pos(b).x, 4.0 - 2.0 / 3.5);  // pulled towards a's new position
}

TEST_F(PhysicsStages, GravityNeedsTheDistanceToReachTheMass) {
  Switch(192, 1);
  double a = Substance({0, 0, 0}, 2);
  double b = Substance({1, 0, 0}, 2);
  Step();
  // The distance of 1 is less than the pulling mass of 2, so neither body moves. Without this
  // limit each shift would be 2 / 1, twice the gap, and would throw the bodies past each other.
  EXPECT_EQ(Pos(a).x, 0);
  EXPECT_EQ(Pos(b).x, 1);
}

TEST_F(PhysicsStages, GravityMatchesAPairwiseReference) {
  Switch(192, 1);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-50, 50), m(0.1, 3);
  struct Body {
    double id;
    P3 p;
    double m;
  };
  std::vector<Body> bodies;
  for (int i = 0; i < 15; ++i) {
    // Members of a braced list are initialised from left to right, so the draws for x, y, z and
    // mass have a fixed order. The seed makes each run repeat the same scene.
    Body b{0, {u(rng), u(rng), u(rng)}, m(rng)};
    b.id = Substance(b.p, b.m);
    bodies.push_back(b);
  }
  // The reference positions are carried from one step to the next and not read back from the
  // library, so a difference in an early step would still show at the end.
  for (int step = 0; step < 3; ++step) {
    Step();
    for (auto& s : bodies)
      for (auto& t : bodies) {
        // s.p may already have been moved by an earlier t of this same loop. Taking the
        // differences afresh for every pair is what makes the reference follow the list order.
        double dx = t.p.x - s.p.x, dy = t.p.y - s.p.y, dz = t.p.z - s.p.z;
        double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The test for d > 0 skips the body paired with itself and keeps the divisions below
        // defined. The second test is the rule that the distance must reach the pulling mass.
        if (d > 0 && d >= t.m) {
          // Keep this grouping. A form that is equal on paper, such as dx * t.m / (d * d), can
          // round differently, and the final comparison allows no difference at all.
          s.p.x += dx / d * (t.m / d);
          s.p.y += dy / d * (t.m / d);
          s.p.z += dz / d * (t.m / d);
        }
      }
  }
  // The same operations in the same order: equal to the last bit.
  for (auto& b : bodies) EXPECT_P3(Pos(b.id), b.p.x, b.p.y, b.p.z, 0);
}

TEST_F(PhysicsStages, ForcesPushAnchoredAndFree) {
  Switch(197, 1);
  double a = Substance({0, 0, 0}, 2);
  double anchored = lib.D("kelvo_core_force_create");
  lib.D("kelvo_core_force_set_alpha", anchored, 90);
  lib.D("kelvo_core_force_set_force", anchored, 4);
  lib.D("kelvo_core_force_set_anchor", anchored, a);
  double s = Substance({4, 0, 0}, 2);
  double free = lib.D("kelvo_core_force_create");
  lib.D("kelvo_core_force_set_speed", free, 1);
  lib.D("kelvo_core_force_set_force", free, 6);
  Step();
  // The anchored force of 4 moves its mass of 2 by 4 / 2 = 2, straight up because alpha is 90
  // degrees. The force itself travels along, as the check of its own coordinate below shows.
  EXPECT_NEAR(Pos(a).y, 2, 1e-15);
  EXPECT_EQ(Pos(a).z, 0);
  EXPECT_EQ(lib.D("kelvo_core_force_get", anchored, 260), Pos(a).y);
  // The free force advances by its speed before it pushes, so the distances below are measured
  // from x = 1 and not from 0.
  EXPECT_EQ(lib.D("kelvo_core_force_get", free, 259), 1.0);
  // a was moved first, so it is at distance sqrt(1 + 4) from the free force.
  double da = std::sqrt(1.0 + 4.0);
  P3 pa = Pos(a);
  // The free force pushes along its own direction and not away from itself: a lies to its left and
  // still moves right, by 6 / (2 * 2.236), about 1.342. The cosine term is the tiny rounding left
  // over from the 90 degree push.
  EXPECT_NEAR(pa.x, 2 * std::cos(kPi / 2) + 6.0 / (2 * da), 1e-12);
  // From x = 1 to x = 4 the distance is 3, so the shift is 6 / (2 * 3) = 1 and the substance ends
  // at 5.
  EXPECT_NEAR(Pos(s).x, 4.0 + 6.0 / (2 * 3.0), 1e-12);

  // A destroyed anchor makes the force sit out.
  lib.D("kelvo_core_substance_destroy", a);
  double sx = Pos(s).x;
  // Stopping and silencing the free force leaves the anchored one as the only possible cause of
  // movement, so s must stay exactly where it was.
  lib.D("kelvo_core_force_set_speed", free, 0);
  lib.D("kelvo_core_force_set_force", free, 0);
  Step();
  EXPECT_P3(Pos(s), sx, 0, 0, 0);
}

TEST_F(PhysicsStages, GlobalForcesUseTheMeanDirectionAndForce) {
  Switch(198, 1);
  double s = Substance({0, 0, 0}, 3);
  double massless = Substance({0, 0, 0}, 0);
  double g1 = lib.D("kelvo_core_global_force_create");
  double g2 = lib.D("kelvo_core_global_force_create");
  lib.D("kelvo_core_global_force_set_force", g1, 2);
  lib.D("kelvo_core_global_force_set_alpha", g2, 90);
  lib.D("kelvo_core_global_force_set_force", g2, 4);
  Step();
  // The mean angle of 0 and 90 is 45 degrees, and the mean force of 2 and 4 is 3. On a mass of 3
  // that is a shift of 1, so the result is the unit vector itself. Adding the two forces as
  // vectors would give (2/3, 4/3) instead. The massless body must stay put, as its share would be
  // a division by zero.
  double c = std::cos(45 * kPi / 180), sn = std::sin(45 * kPi / 180);
  EXPECT_P3(Pos(s), c, sn, 0, 1e-12);
  EXPECT_P3(Pos(massless), 0, 0, 0, 0);
}

TEST_F(PhysicsStages, WaveFrontsGrowAndPushByOrientation) {
  Switch(219, 1);
  double w = lib.D("kelvo_core_wave_force_create");
  lib.D("kelvo_core_wave_force_set_speed", w, 1);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(lib.D("kelvo_core_wave_force_get", w, 316), 10.0);

  // The front stands at R = 4 + 1 = 5 after one step, and d is the distance from it to the
  // substance. The push fades as k = 1 - d / range and moves a mass of 1 by D = 3 * k. For a start
  // of 9 and a range of 9, d is 4, k is 5/9 and D is about 1.667. There d also exceeds sqrt(9) =
  // 3, so the body is not put onto the front.
  struct Case {
    int orientation;
    double range, start, expected;
  };
  const Case cases[] = {
      {320, 2, 6, 7.5},              // outward: R = 5, d = 1, k = 0.5, D = 1.5
      {319, 2, 6, 4.5},              // inward
      {321, 2, 5.9, 5},              // within sqrt(range): onto the front
      {321, 9, 9, 9 - 3.0 * 5 / 9},  // front nearer the centre: pulled in
      {322, 9, 9, 9 + 3.0 * 5 / 9},  // the same, signs exchanged
      {-1, 9, 9, 9},                 // no orientation: nothing
  };
  for (const Case& c : cases) {
    // Reloading discards the wave and the substance of the previous case, which would otherwise go
    // on acting in this one. The switch has to be set again for the same reason.
    lib.Unload();
    lib.Load();
    CoreLibrary& fresh = lib;
    fresh.D("kelvo_core_set_double", 219, 1);
    double wf = fresh.D("kelvo_core_wave_force_create");
    fresh.D("kelvo_core_wave_force_set_length", wf, 4);
    fresh.D("kelvo_core_wave_force_set_speed", wf, 1);
    fresh.D("kelvo_core_wave_force_set_range", wf, c.range);
    fresh.D("kelvo_core_wave_force_set_force", wf, 3);
    fresh.D("kelvo_core_wave_force_set_orientation", wf, c.orientation);
    double s = fresh.D("kelvo_core_substance_create");
    fresh.D("kelvo_core_substance_set_position", s, c.start, 0, 0);
    fresh.D("kelvo_core_substance_set_mass", s, 1);
    fresh.D("kelvo_core_physic_update");
    EXPECT_NEAR(fresh.D("kelvo_core_substance_get", s, 234), c.expected, 1e-12)
        << c.orientation << " " << c.start;
  }
}

TEST_F(PhysicsStages, CovalenceHoldsPairsBetweenItsBounds) {
  Switch(193, 1);
  Switch(194, 1);
  double a = Substance({0, 0, 0}, 1);
  double b = Substance({30, 0, 0}, 1);
  double c = Substance({100, 0, 0}, 1);
  double d = Substance({112, 0, 0}, 1);
  for (auto [x, y] : {std::pair{a, b}, std::pair{c, d}}) {
    double f = lib.D("kelvo_core_covalence_force_create");
    // Force 10 and resilience 2 allow distances from 10 / 2 = 5 to 10 * 2 = 20. The first pair is
    // 30 apart and is brought to the upper bound, not to 10: from the midpoint 15 each end lands
    // 10 away, at 5 and 25.
    lib.D("kelvo_core_covalence_force_set_force", f, 10);
    lib.D("kelvo_core_covalence_force_set_resilience", f, 2);
    lib.D("kelvo_core_covalence_force_set_substance", f, 254, x);
    lib.D("kelvo_core_covalence_force_set_substance", f, 255, y);
  }
  Step();
  EXPECT_DOUBLE_EQ(Pos(a).x, 5);
  EXPECT_DOUBLE_EQ(Pos(b).x, 25);
  EXPECT_EQ(Pos(c).x, 100);  // 12 lies between 5 and 20
  EXPECT_EQ(Pos(d).x, 112);
}

// A chain a-b-c held at 10 by two forces; the passes differ only in their order.
TEST_F(PhysicsStages, CovalencePassOrders) {
  struct Pt {
    double x, m;
  };
  // One-dimensional reference for a single force. It keeps the centre of mass g in place and puts
  // the ends target apart, the lighter one moving further. For x = 0 and 4 with masses 1 and 3, g
  // is 3 and the ends land at -4.5 and 5.5. Coinciding points would divide by zero, but the chain
  // used below does not produce any.
  auto constrain = [](Pt& a, Pt& b, double target) {
    double delta = b.x - a.x, d = std::fabs(delta);
    if (d == target) return;
    double wa = a.m / (a.m + b.m), wb = b.m / (a.m + b.m);
    double g = a.x + delta * wb;
    a.x = g - delta / d * target * wb;
    b.x = g + delta / d * target * wa;
  };
  struct Order {
    int selector;
    std::vector<int> sequence;  // force indices in the order they are applied
  };
  // The orders give results that can be told apart. {0, 1} ends at -4.5, 11.3, 21.3, {1, 0} at
  // 0.3, 10.3, 20.4, and {0, 1, 0} at -0.15, 9.85, 21.3.
  const Order orders[] = {{194, {0, 1}}, {195, {1, 0}}, {196, {0, 1, 0}}};
  for (const Order& o : orders) {
    lib.Unload();
    lib.Load();
    CoreLibrary& fresh = lib;
    fresh.D("kelvo_core_set_double", 193, 1);
    fresh.D("kelvo_core_set_double", o.selector, 1);
    std::vector<Pt> pts = {{0, 1}, {4, 3}, {30, 2}};
    std::vector<double> ids;
    for (const Pt& p : pts) {
      double id = fresh.D("kelvo_core_substance_create");
      fresh.D("kelvo_core_substance_set_position", id, p.x, 0, 0);
      fresh.D("kelvo_core_substance_set_mass", id, p.m);
      ids.push_back(id);
    }
    for (int i = 0; i < 2; ++i) {
      double f = fresh.D("kelvo_core_covalence_force_create");
      fresh.D("kelvo_core_covalence_force_set_force", f, 10);
      fresh.D("kelvo_core_covalence_force_set_substance", f, 254, ids[i]);
      fresh.D("kelvo_core_covalence_force_set_substance", f, 255, ids[i + 1]);
    }
    fresh.D("kelvo_core_physic_update");
    // pts held the starting positions while the substances were created. Only now is it turned
    // into the expected result, so this loop must stay behind the creation code.
    for (int f : o.sequence) constrain(pts[f], pts[f + 1], 10);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(fresh.D("kelvo_core_substance_get", ids[i], 234), pts[i].x, 1e-12)
          << "pass " << o.selector << " substance " << i;
  }
}

TEST_F(PhysicsStages, RangeCollisionSeparatesAboutTheCentreOfMass) {
  Switch(200, 1);
  double a = Substance({0, 0, 0}, 1, 1, true);
  double b = Substance({1, 0, 0}, 1, 1, true);
  double far = Substance({10, 0, 0}, 1, 1, true);
  double ghost = Substance({10.5, 0, 0}, 1, 1, false);  // not solid: passes through
  Step();
  // The ranges add up to 2 and the bodies are 1 apart, so each is set 1 away from the centre of
  // mass at 0.5.
  EXPECT_DOUBLE_EQ(Pos(a).x, -0.5);
  EXPECT_DOUBLE_EQ(Pos(b).x, 1.5);
  EXPECT_EQ(Pos(far).x, 10);
  EXPECT_EQ(Pos(ghost).x, 10.5);
}

// Many bodies in a small box, so that pairs touch throughout the list, against a plain
// pair-by-pair reference; some bodies are not solid and one has no mass.
TEST_F(PhysicsStages, RangeCollisionMatchesAPairwiseReference) {
  Switch(200, 1);
  struct Body {
    double id;
    P3 p;
    double m, r;
    bool solid;
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 6), w(0.2, 2);
  std::vector<Body> bodies;
  for (int i = 0; i < 45; ++i) {
    // Every fifth body, from index 3 on, is not solid, which leaves 36 of 45 to collide. The
    // massless body at index 7 is among the solid ones, so the case without weight on one side is
    // really exercised.
    Body b{0, {u(rng), u(rng), u(rng)}, i == 7 ? 0.0 : w(rng), w(rng) * 0.6, i % 5 != 3};
    b.id = Substance(b.p, b.m, b.r, b.solid);
    bodies.push_back(b);
  }
  std::vector<P3> start;
  for (auto& b : bodies) start.push_back(b.p);
  Step();
  std::vector<Body*> solid;
  for (auto& b : bodies)
    if (b.solid) solid.push_back(&b);
  // Each pair comes up twice, once in each order, and positions change as the loops go. The second
  // visit matters when other contacts have pushed the two together again in the meantime.
  for (Body* a : solid)
    for (Body* b : solid) {
      double dx = b->p.x - a->p.x, dy = b->p.y - a->p.y, dz = b->p.z - a->p.z;
      double d = std::sqrt(dx * dx + dy * dy + dz * dz), t = a->r + b->r;
      // Skips a body paired with itself, pairs that do not overlap, and pairs without any mass,
      // whose weights would be 0 / 0. If only one side has no mass, it takes the whole shift and
      // the other stays.
      if (!(d > 0 && d < t && (a->m > 0 || b->m > 0))) continue;
      double wa = a->m / (a->m + b->m), wb = b->m / (a->m + b->m);
      P3 g{a->p.x + dx * wb, a->p.y + dy * wb, a->p.z + dz * wb};
      a->p = {g.x - dx / d * t * wb, g.y - dy / d * t * wb, g.z - dz / d * t * wb};
      b->p = {g.x + dx / d * t * wa, g.y + dy / d * t * wa, g.z + dz / d * t * wa};
    }
  int moved = 0;
  for (size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_P3(Pos(bodies[i].id), bodies[i].p.x, bodies[i].p.y, bodies[i].p.z, 1e-9);
    moved += bodies[i].p.x != start[i].x;
  }
  EXPECT_GT(moved, 20);  // the case really is crowded
}

TEST_F(PhysicsStages, RangeCollisionCorrectionsApplyAfterAllPairs) {
  Switch(200, 1);
  Switch(201, 203);
  double a = Substance({0, 0, 0}, 1, 1, true);
  double b = Substance({1, 0, 0}, 3, 1, true);
  Step();
  // Both ordered pairs assign their full offsets: a gets -2 * 3/4, b gets +2 * 1/4.
  EXPECT_DOUBLE_EQ(Pos(a).x, -1.5);
  EXPECT_DOUBLE_EQ(Pos(b).x, 1.5);
}

TEST_F(PhysicsStages, RangeCollisionBoostsVelocity) {
  Switch(200, 1);
  Switch(210, 1);
  Switch(212, 1);
  Switch(218, 2);
  double a = Substance({0, 0, 0}, 1, 1, true);
  double b = Substance({1, 0, 0}, 1, 1, true);
  Step();
  // The collision shifts the bodies by -0.5 and +0.5 from rest, and the velocities expected are
  // twice those shifts.
  EXPECT_P3(Vel(a), -1, 0, 0, 1e-15);
  EXPECT_P3(Vel(b), 1, 0, 0, 1e-15);
}

TEST_F(PhysicsStages, MassesSummingToZeroSpreadNoNaN) {
  Switch(200, 1);
  Switch(193, 1);
  Switch(194, 1);
  Switch(204, 1);
  double a = Substance({0, 0, 0}, 1, 1, true);
  // Masses 1 and -1 sum to zero, so a centre of mass would divide by zero. The same pair overlaps
  // and is also joined by the covalence force, so both stages meet it.
  double b = Substance({1, 0, 0}, -1, 1, true);
  double f = lib.D("kelvo_core_covalence_force_create");
  lib.D("kelvo_core_covalence_force_set_force", f, 10);
  lib.D("kelvo_core_covalence_force_set_substance", f, 254, a);
  lib.D("kelvo_core_covalence_force_set_substance", f, 255, b);
  // A surface whose vertex masses cancel the point's.
  double v0 = Substance({0, 0, 0}, 1, 0, true);
  double v1 = Substance({10, 0, 2}, 1, 0, true);
  double v2 = Substance({0, 10, 2}, 1, 0, true);
  double p = Substance({3, 3, 1}, -3, 0, true);
  double s = lib.D("kelvo_core_surface_create");
  lib.D("kelvo_core_surface_set_substance", s, 268, v0);
  lib.D("kelvo_core_surface_set_substance", s, 269, v1);
  lib.D("kelvo_core_surface_set_substance", s, 270, v2);
  // More than one step, so that a bad value written by one stage would be read by the others and
  // reach further bodies before the check.
  for (int i = 0; i < 3; ++i) Step();
  for (double id : {a, b, v0, v1, v2, p}) {
    P3 q = Pos(id);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << id;
  }
}

// A tilted triangle with heavy corners; the light point lies behind it.
class SurfaceCase : public PhysicsStages {
 protected:
  double v0, v1, v2, pt, surface;
  // The corners are created before the point, and all four are solid with range 0. The point has
  // no mass, so it should take the whole shift while the corners stay still.
  void SetUp() override {
    Switch(204, 1);
    v0 = Substance({0, 0, 0}, 1, 0, true);
    v1 = Substance({10, 0, 2}, 1, 0, true);
    v2 = Substance({0, 10, 2}, 1, 0, true);
    pt = Substance({3, 3, 1}, 0, 0, true);
    surface = lib.D("kelvo_core_surface_create");
    lib.D("kelvo_core_surface_set_substance", surface, 268, v0);
    lib.D("kelvo_core_surface_set_substance", surface, 269, v1);
    lib.D("kelvo_core_surface_set_substance", surface, 270, v2);
  }
  // Signed distance from the plane through the corners (normal (-1, -1, 5) / sqrt 27).
  static double Side(P3 p) { return (-p.x - p.y + 5 * p.z) / std::sqrt(27.0); }
};

TEST_F(SurfaceCase, PushesAPointBehindItBackOntoThePlane) {
  // Guards the setup: if the point did not start behind the plane, finding it there or on it after
  // the step would prove nothing.
  ASSERT_LT(Side(Pos(pt)), 0);
  Step();
  EXPECT_NEAR(Side(Pos(pt)), 0, 1e-12);
  // The corners take the point's share, and the point has no mass. (A corner itself lies on
  // the plane up to rounding, so it may nudge itself by that much.)
  EXPECT_P3(Pos(v0), 0, 0, 0, 1e-15);
  EXPECT_P3(Pos(v1), 10, 0, 2, 1e-15);
  P3 p = Pos(pt);
  double k = 1.0 / 27.0;  // moved along the unit normal by its distance 1/sqrt 27
  EXPECT_P3(p, 3 - k, 3 - k, 1 + 5 * k, 1e-12);
}

TEST_F(SurfaceCase, CorrectionsGiveTheSameSingleContact) {
  // With this setting the single contact must be applied once. It must not be doubled the way the
  // deferred range corrections double a pair of bodies.
  Switch(206, 208);
  Step();
  EXPECT_NEAR(Side(Pos(pt)), 0, 1e-12);
}

TEST_F(SurfaceCase, OtherOrientationsAndBrokenLinksNeverCollide) {
  lib.D("kelvo_core_surface_set_orientation", surface, 289);
  Step();
  EXPECT_P3(Pos(pt), 3, 3, 1, 0);
  // The orientation is set back before the corner is destroyed. With 289 still in place the point
  // would be left alone anyway, and the second half would say nothing about the broken link.
  lib.D("kelvo_core_surface_set_orientation", surface, 288);
  lib.D("kelvo_core_substance_destroy", v2);
  Step();
  EXPECT_P3(Pos(pt), 3, 3, 1, 0);
}

TEST_F(SurfaceCase, APointOutsideAnEdgeIsLeftAlone) {
  // The point is behind the plane, and each coordinate lies within the corners' bounds, but x + y
  // is 18 while the far edge runs along x + y = 10. A check of the box alone would wrongly move
  // it.
  lib.D("kelvo_core_substance_set_position", pt, 9, 9, 1.9);  // in the box, past the far edge
  Step();
  EXPECT_P3(Pos(pt), 9, 9, 1.9, 0);
}

TEST_F(PhysicsStages, BlackHolesCapturePullAndSendToTheirExit) {
  Switch(199, 1);
  double h = lib.D("kelvo_core_black_hole_create");
  lib.D("kelvo_core_black_hole_set_force", h, 4);
  lib.D("kelvo_core_black_hole_set_range", h, 100);
  double near = Substance({1.5, 0, 0}, 1);
  double far = Substance({0, 8, 0}, 1);
  Step();
  // The pull is force over distance for a mass of 1. At 1.5 that would be about 2.67, more than
  // the way left, and the substance ends exactly at the centre. At 8 it is 4 / 8 = 0.5, which
  // gives 7.5.
  EXPECT_P3(Pos(near), 0, 0, 0, 0);
  EXPECT_P3(Pos(far), 0, 7.5, 0, 1e-15);

  double exit = lib.D("kelvo_core_black_hole_create");
  lib.D("kelvo_core_black_hole_set_position", exit, 100, 0, 0);
  lib.D("kelvo_core_black_hole_set_anchor", h, exit);
  double sent = Substance({8, 0, 0}, 1);
  lib.D("kelvo_core_substance_destroy", near);
  lib.D("kelvo_core_substance_destroy", far);
  Step();
  // The pull shortens the distance from 8 to 7.5, and that distance is then laid off from the exit
  // at 100. It is taken towards negative x, so the substance comes out on the side opposite to the
  // one it entered from.
  EXPECT_P3(Pos(sent), 92.5, 0, 0, 1e-12);
}

TEST_F(PhysicsStages, ThreadedStepEqualsTheSynchronousOne) {
  auto build = [](CoreLibrary& l) {
    l.D("kelvo_core_set_double", 192, 1);
    l.D("kelvo_core_set_double", 200, 1);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-20, 20);
    std::vector<double> ids;
    for (int i = 0; i < 1000; ++i) {
      double id = l.D("kelvo_core_substance_create");
      // The order in which the three draws are evaluated as arguments is not fixed by the
      // language. The two scenes still match because both are built by this one lambda from the
      // same seed.
      l.D("kelvo_core_substance_set_position", id, u(rng), u(rng), u(rng));
      l.D("kelvo_core_substance_set_mass", id, 1);
      l.D("kelvo_core_substance_set_range", id, 1);
      l.D("kelvo_core_substance_set_solid", id, 1);
      ids.push_back(id);
    }
    return ids;
  };
  std::vector<double> ids = build(lib);
  EXPECT_EQ(lib.D("kelvo_core_thread_physic_update"), 1.0);
  // The step counts as running from its start: polls see it, and a second start is refused.
  EXPECT_EQ(lib.D("kelvo_core_thread_executed"), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_thread_physic_update"), 0.0);
  // Reads wait for the step instead of racing it.
  std::vector<P3> threaded;
  for (double id : ids) threaded.push_back(Pos(id));
  lib.D("kelvo_core_closure", 0);
  EXPECT_EQ(lib.D("kelvo_core_thread_executed"), 0.0);

  lib.Unload();
  lib.Load();
  std::vector<double> again = build(lib);
  Step();
  for (size_t i = 0; i < again.size(); ++i) {
    P3 p = Pos(again[i]);
    // Compared without tolerance: running on another thread must not change the order of
    // operations. Index i names the same body in both runs because both lists were filled in
    // creation order.
    EXPECT_EQ(p.x, threaded[i].x);
    EXPECT_EQ(p.y, threaded[i].y);
    EXPECT_EQ(p.z, threaded[i].z);
  }
}

}  // namespace
