// Core_Step.cpp: one tick of the physics world. Stages run in a fixed order over the active
// lists in list order, each reading positions as earlier stages and earlier elements of the
// same stage left them; positions move directly and velocity only carries motion between
// steps. Weighted stages skip pairs whose masses sum to zero, so no NaN enters the world.
#include <algorithm>
#include <cmath>

#include "Core_Pairs.h"
#include "Core_Params.h"
#include "Core_Physics.h"

namespace kelvo {
namespace {

using Substance = KELVO_CORE_SUBSTANCE;

class Stepper {
 public:
  Stepper(World& w, const PhysicsSwitches& s, StepScratch& sc) : w_(w), s_(s), sc_(sc) {}

  void Run() {
    sc_.all.clear();
    sc_.solid.clear();
    for (auto& n : w_.substance.active()) {
      sc_.all.push_back(&n.rec);
      if (n.rec.solid) sc_.solid.push_back(&n.rec);
    }
    if (s_.inertion_mode == 1) Inertia();
    if (s_.gravity_mode == 1) Gravity();
    if (s_.force_mode == 1) Forces();
    if (s_.global_force_mode == 1) GlobalForces();
    if (s_.wave_force_mode == 1) WaveForces();
    bool covalence = s_.covalence_force_mode == 1;
    if (covalence && s_.covalence_force_first_stream == 1) CovalenceFirst();
    if (s_.range_collision_mode == 1) RangeCollision();
    if (s_.surface_collision_mode == 1) SurfaceCollision();
    if (covalence && s_.covalence_force_last_stream == 1) CovalenceLast();
    if (covalence && s_.covalence_force_iterative_stream == 1) CovalenceIterative();
    if (s_.black_hole_mode == 1) BlackHoles();
  }

 private:
  // Adds d (scaled by the inertion factor) to the velocity when it is slower than that.
  void Boost(Substance& x, Vec3 d, int32_t sub) const {
    if (s_.inertion_mode != 1 || sub != 1) return;
    double f = s_.inertion_factor;
    if (length(x.v) < length(d) * f) x.v += d * f;
  }

  void Inertia() {
    double f = s_.inertion_friction;
    for (Substance* x : sc_.all) {
      if (s_.inertion_move == 1) {
        Vec3 d = x->p - x->q;
        if (length(x->v) < length(d)) x->v += d;
      }
      x->p += x->v;
      if (f != 0.0) {
        // The band runs from -1/f up to 1/f; for a negative f it is empty.
        double limit = 1.0 / f;
        for (double* c : {&x->v.x, &x->v.y, &x->v.z}) {
          if (*c != 0.0) *c /= f;
          if (*c > -limit && *c < limit) *c = 0.0;
        }
      }
      x->q = x->p;
    }
  }

  void LoadPositions(const std::vector<Substance*>& v) {
    size_t n = v.size();
    sc_.x.resize(n);
    sc_.y.resize(n);
    sc_.z.resize(n);
    sc_.m.resize(n);
    sc_.r.resize(n);
    for (size_t i = 0; i < n; ++i) {
      sc_.x[i] = v[i]->p.x;
      sc_.y[i] = v[i]->p.y;
      sc_.z[i] = v[i]->p.z;
      sc_.m[i] = v[i]->mass;
      sc_.r[i] = v[i]->range;
    }
  }
  void StorePositions(const std::vector<Substance*>& v) {
    for (size_t i = 0; i < v.size(); ++i) v[i]->p = {sc_.x[i], sc_.y[i], sc_.z[i]};
  }

  // Every substance is pulled by every other one, in list order, with the positions as they
  // stand; a substance at distance 0 (itself among them) pulls nothing (Core_Pairs).
  void Gravity() {
    LoadPositions(sc_.all);
    const PullRows rows{sc_.x.data(), sc_.y.data(), sc_.z.data(), sc_.m.data(), sc_.all.size()};
    const int planned = w_.plan.helpers;
    const unsigned helpers = planned < 0 ? GravityHelpers(rows.n) : unsigned(planned);
    if (helpers > 0) {
      GravityThreaded(rows, helpers, sc_.gravity);
    } else {
      GravitySerial(rows);
    }
    StorePositions(sc_.all);
  }

  void Forces() {
    for (auto& node : w_.force.active()) {
      KELVO_CORE_FORCE& f = node.rec;
      if (f.link != 0) {
        Substance* a = w_.substance.FindNode(f.link);
        if (!a) continue;  // the anchor is gone: the force sits out
        f.p = a->p;
        if (a->mass > 0.0) {
          Vec3 d = lengthdir(f.alpha, f.beta, f.force / a->mass);
          a->p += d;
          Boost(*a, d, s_.inertion_force);
          f.p = a->p;
        }
        continue;
      }
      f.p += lengthdir(f.alpha, f.beta, f.speed);
      for (Substance* x : sc_.all) {
        double d = distance(f.p, x->p);
        if (d > 0.0 && x->mass > 0.0) {
          Vec3 push = lengthdir(f.alpha, f.beta, f.force / (x->mass * d));
          x->p += push;
          Boost(*x, push, s_.inertion_force);
        }
      }
    }
  }

  void GlobalForces() {
    auto& list = w_.global_force.active();
    if (list.empty()) return;
    double a = 0.0, b = 0.0, f = 0.0;
    for (auto& n : list) {
      a += n.rec.alpha;
      b += n.rec.beta;
      f += n.rec.force;
    }
    double count = static_cast<double>(list.size());
    a /= count;
    b /= count;
    f /= count;
    for (Substance* x : sc_.all) {
      if (!(x->mass > 0.0)) continue;
      Vec3 d = lengthdir(a, b, f / x->mass);
      x->p += d;
      Boost(*x, d, s_.inertion_global_force);
    }
  }

  void WaveForces() {
    for (auto& node : w_.wave_force.active()) {
      KELVO_CORE_WAVE_FORCE& wv = node.rec;
      wv.length += wv.speed;
      for (Substance* x : sc_.all) {
        if (!(x->mass > 0.0)) continue;
        double al = direction_alpha(wv.p, x->p);
        double be = direction_beta(wv.p, x->p);
        Vec3 front = wv.p + lengthdir(al, be, wv.length);
        double d = distance(x->p, front);
        if (!(d < wv.range)) continue;
        double k = 1.0 - d / wv.range;
        Vec3 push = lengthdir(al, be, wv.force * k) / x->mass;
        int32_t sub = s_.inertion_wave_force;
        auto out = [&] {
          x->p += push;
          Boost(*x, push, sub);
        };
        auto in = [&] {
          x->p -= push;
          Boost(*x, -push, sub);
        };
        switch (wv.orientation) {
          case kSelWaveOutward:
            out();
            break;
          case kSelWaveInward:
            in();
            break;
          case kSelWaveFrontOut:
          case kSelWaveFrontIn:
            if (d > std::sqrt(wv.range)) {
              bool front_nearer = distance(wv.p, front) < distance(wv.p, x->p);
              if (front_nearer == (wv.orientation == kSelWaveFrontOut))
                in();
              else
                out();
            } else {
              x->p = front;
            }
            break;
          default:
            break;
        }
      }
    }
  }

  // Holds the two substances of a covalence force within force / resilience and
  // force * resilience of each other, moving them about their centre of mass.
  void Constrain(KELVO_CORE_COVALENCE_FORCE& c) {
    Substance* a = w_.substance.FindNode(c.link_1);
    Substance* b = w_.substance.FindNode(c.link_2);
    if (!a || !b) return;
    double d = distance(a->p, b->p);
    if (!(c.resilience > 0.0 && d > 0.0)) return;
    double lo = c.force / c.resilience;
    double hi = c.force * c.resilience;
    if (lo <= d && d <= hi) return;
    if (!(a->mass > 0.0 || b->mass > 0.0)) return;
    double sum = a->mass + b->mass;
    if (sum == 0.0) return;
    double target = d < lo ? lo : hi;
    Vec3 delta = b->p - a->p;
    double wa = a->mass / sum, wb = b->mass / sum;
    Vec3 g = a->p + delta * wb;
    Vec3 u = delta / d;
    a->p = g - u * target * wb;
    b->p = g + u * target * wa;
  }

  void CovalenceFirst() {
    for (auto& n : w_.covalence_force.active()) Constrain(n.rec);
  }
  void CovalenceLast() {
    auto& l = w_.covalence_force.active();
    for (auto it = l.rbegin(); it != l.rend(); ++it) Constrain(it->rec);
  }
  void CovalenceIterative() {
    auto& l = w_.covalence_force.active();
    for (auto it = l.begin(); it != l.end(); ++it) {
      for (auto back = std::make_reverse_iterator(std::next(it)); back != l.rend(); ++back)
        Constrain(back->rec);
    }
  }

  void ApplyCorrections() {
    for (Substance* x : sc_.all) {
      x->p += x->c;
      x->c = {};
    }
  }

  void RangeCollision() {
    int32_t type = s_.range_collision_type;
    if (type != kSelRangeCollisionMove && type != kSelRangeCollisionCorrect) return;
    bool move = type == kSelRangeCollisionMove;
    bool boost = move && s_.inertion_mode == 1 && s_.inertion_range == 1;
    const std::vector<Substance*>& solid = sc_.solid;
    LoadPositions(solid);
    double* x = sc_.x.data();
    double* y = sc_.y.data();
    double* z = sc_.z.data();
    const double* m = sc_.m.data();
    const double* r = sc_.r.data();
    size_t n = solid.size();
    // Squared distances a little above (r_a + r_b)^2 are certainly out of reach; the exact
    // test below decides the rest.
    constexpr double kSlack = 1.0 + 1e-12;
    const bool grid = w_.plan.range_grid && sc_.grid.Build(x, y, z, r, n);
    for (size_t i = 0; i < n; ++i) {
      double ax = x[i], ay = y[i], az = z[i], ar = r[i], am = m[i];
      // Handles the pair (a, b); true when it was near enough to act.
      auto pair = [&](size_t j) {
        if (j == i) return false;
        double dx = x[j] - ax, dy = y[j] - ay, dz = z[j] - az;
        double t = ar + r[j];
        double d2 = dx * dx + dy * dy + dz * dz;
        if (!(d2 <= t * t * kSlack)) return false;
        double d = std::sqrt(d2);
        double bm = m[j];
        if (!(d > 0.0 && d < t && (am > 0.0 || bm > 0.0))) return false;
        double sum = am + bm;
        if (sum == 0.0) return false;
        double wa = am / sum, wb = bm / sum;
        Vec3 delta{dx, dy, dz};
        Vec3 u = delta / d;
        if (move) {
          Vec3 a0{ax, ay, az}, b0{x[j], y[j], z[j]};
          Vec3 g = a0 + delta * wb;
          Vec3 a1 = g - u * t * wb;
          Vec3 b1 = g + u * t * wa;
          ax = a1.x, ay = a1.y, az = a1.z;
          x[j] = b1.x, y[j] = b1.y, z[j] = b1.z;
          if (boost) {
            Boost(*solid[i], a1 - a0, 1);
            Boost(*solid[j], b1 - b0, 1);
          }
        } else {
          solid[i]->c = -(u * t * wb);
          solid[j]->c = u * t * wa;
        }
        return true;
      };
      if (grid) {
        // The grid gives the substances that may be in reach, in list order; when a pair
        // moves a, the rest are asked for again at its new place.
        const double reach = ar + sc_.grid.MaxRange();
        for (size_t from = 0;;) {
          sc_.grid.Near(ax, ay, az, reach, from, sc_.near);
          bool moved = false;
          for (uint32_t j : sc_.near) {
            if (!pair(j) || !move) continue;
            sc_.grid.Move(j, x[j], y[j], z[j]);
            sc_.grid.Move(i, ax, ay, az);
            from = j + 1;
            moved = true;
            break;
          }
          if (!moved) break;
        }
        x[i] = ax, y[i] = ay, z[i] = az;
        continue;
      }
      // Most pairs are far apart: test a block of them without branches and go through the
      // block pair by pair, in order and with a's current position, only when one may touch.
      constexpr size_t kBlock = 8;
      size_t j = 0;
      for (; j + kBlock <= n; j += kBlock) {
        bool near = false;
        for (size_t q = j; q < j + kBlock; ++q) {
          double dx = x[q] - ax, dy = y[q] - ay, dz = z[q] - az;
          double t = ar + r[q];
          near |= dx * dx + dy * dy + dz * dz <= t * t * kSlack;
        }
        if (!near) continue;
        for (size_t q = j; q < j + kBlock; ++q) pair(q);
      }
      for (; j < n; ++j) pair(j);
      x[i] = ax, y[i] = ay, z[i] = az;
    }
    StorePositions(solid);
    if (!move) ApplyCorrections();
  }

  void SurfaceCollision() {
    int32_t type = s_.surface_collision_type;
    bool twod = s_.surface_collision_mode_2d == 1;
    double sample = s_.surface_collision_sample;
    for (auto& node : w_.surface.active()) {
      KELVO_CORE_SURFACE& f = node.rec;
      Substance* a = w_.substance.FindNode(f.link[0]);
      Substance* b = w_.substance.FindNode(f.link[1]);
      Substance* c = w_.substance.FindNode(f.link[2]);
      if (!a || !b || !c) continue;
      for (Substance* p : sc_.solid) {
        Vec3 lo{min(min(a->p.x, b->p.x), c->p.x), min(min(a->p.y, b->p.y), c->p.y),
                min(min(a->p.z, b->p.z), c->p.z)};
        Vec3 hi{max(max(a->p.x, b->p.x), c->p.x), max(max(a->p.y, b->p.y), c->p.y),
                max(max(a->p.z, b->p.z), c->p.z)};
        if (!box_collision(lo, hi, p->p)) continue;
        if (!(a->solid && b->solid && c->solid)) continue;
        Contact(f, *a, *b, *c, *p, type, twod, sample);
      }
    }
    if (type == kSelSurfaceCollisionCorrect) ApplyCorrections();
  }

  void Contact(const KELVO_CORE_SURFACE& f, Substance& a, Substance& b, Substance& c, Substance& p,
               int32_t type, bool twod, double sample) {
    Vec3 a0 = a.p, b0 = b.p, c0 = c.p, p0 = p.p;
    Vec3 normal = cross(b.p - a.p, c.p - a.p);
    double area = length(normal);
    if (!(area > 0.0) || !std::isfinite(area)) return;  // degenerate: no contact
    Vec3 n = normal / area;
    double e = -dot_product(a.p, n);
    double s = dot_product(n, p.p) + e;
    if (s == 0.0 && !twod) return;
    if (f.orientation != kSelSurfaceOrientation || !(s <= 0.0)) return;
    Vec3 m[3];
    double me[3];
    const Vec3* from[3] = {&a.p, &b.p, &c.p};
    const Vec3* to[3] = {&b.p, &c.p, &a.p};
    for (int i = 0; i < 3; ++i) {
      Vec3 edge = cross(*to[i] - *from[i], n);
      double len = length(edge);
      if (!(len > 0.0)) return;
      m[i] = edge / len;
      me[i] = -dot_product(*from[i], m[i]);
      if (dot_product(m[i], p.p) + me[i] > 0.0) return;  // outside this edge
    }
    if (!(p.mass > 0.0 || a.mass > 0.0 || b.mass > 0.0 || c.mass > 0.0)) return;
    Vec3 u;
    double wa = 1.0, wb = 1.0, wc = 1.0;
    if (s == 0.0) {
      // In the plane: the push crosses the last edge whose two corners the point sees at a
      // smaller dot product than the centre does; with no such edge there is no push.
      Vec3 g = (a.p + b.p + c.p) / 3.0;
      double k[3] = {dot_product(a.p - g, b.p - g), dot_product(b.p - g, c.p - g),
                     dot_product(c.p - g, a.p - g)};
      double q[3] = {dot_product(a.p - p.p, b.p - p.p), dot_product(b.p - p.p, c.p - p.p),
                     dot_product(c.p - p.p, a.p - p.p)};
      for (int i = 0; i < 3; ++i) {
        if (!(q[i] < k[i])) continue;
        Vec3 ray = -m[i] * sample;
        double t = (dot_product(m[i], p.p) + me[i]) / dot_product(m[i], ray);
        Vec3 hit = p.p - ray * t;
        u = -m[i] * (1.0 + distance(p.p, hit));
      }
    } else {
      Vec3 ray = -n * sample;
      double t = (dot_product(n, p.p) + e) / dot_product(n, ray);
      Vec3 hit = p.p - ray * t;
      u = -n * distance(p.p, hit);
      // A point on a corner (a corner of the surface itself, off the plane only by rounding)
      // gives that corner no share rather than 0/0.
      auto weight = [&](const Vec3& x) {
        double d = distance(x, p.p);
        return d == 0.0 ? 0.0 : dot_product(p.p - x, -n) / d;
      };
      wa = weight(a.p);
      wb = weight(b.p);
      wc = weight(c.p);
    }
    double total = a.mass + b.mass + c.mass + p.mass;
    if (total == 0.0) return;
    double mt = a.mass + b.mass + c.mass;
    double share = p.mass / total;
    Vec3 da = u * (share * wa), db = u * (share * wb), dc = u * (share * wc);
    Vec3 dp = -(u * (mt / total));
    if (type == kSelSurfaceCollisionMove) {
      a.p += da;
      b.p += db;
      c.p += dc;
      p.p += dp;
    } else if (type == kSelSurfaceCollisionCorrect) {
      a.c = da;
      b.c = db;
      c.c = dc;
      p.c = dp;
    } else {
      return;
    }
    int32_t sub = s_.inertion_surface;
    Boost(a, a.p - a0, sub);
    Boost(b, b.p - b0, sub);
    Boost(c, c.p - c0, sub);
    Boost(p, p.p - p0, sub);
  }

  void BlackHoles() {
    for (auto& node : w_.black_hole.active()) {
      KELVO_CORE_BLACK_HOLE& h = node.rec;
      for (Substance* x : sc_.all) {
        double d = distance(h.p, x->p);
        if (d > 0.0 && h.force > 0.0 && h.range > 0.0) {
          double k = h.force / d;
          if (k <= std::sqrt(h.force))
            x->p += (h.p - x->p) / d * k;
          else
            x->p = h.p;
        }
        if (d <= h.range && h.force > 0.0 && h.anchor != -1.0) {
          if (KELVO_CORE_BLACK_HOLE* exit = w_.black_hole.FindNode(h.link))
            x->p = exit->p + (h.p - x->p);
        }
      }
    }
  }

  World& w_;
  const PhysicsSwitches& s_;
  StepScratch& sc_;
};

}  // namespace

void World::Step(const PhysicsSwitches& s) { Stepper(*this, s, scratch_).Run(); }

}  // namespace kelvo
