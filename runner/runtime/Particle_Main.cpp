// Particle records live in one flat array per system, compacted in place;
// its capacity only grows, so a steady stream allocates nothing per step.
// Type records are read through one lookup that falls back to a default type
// for an id past the table (after every type was destroyed).
#include "runtime/Particle_Main.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <type_traits>

#include "base/Function_Random.h"
#include "base/Support_Color.h"
#include "base/Support_Number.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Texture.h"
#include "media/Particle_Form.h"
#include "runtime/Sprite_Class.h"

namespace particle_main {
namespace {

// The answer of HighestDepth when no system qualifies; a caller walking down the depths can stop
// at it.
constexpr double kNoDepth = -1e9;
// Depths closer than this count as equal when systems are drawn at a depth.
constexpr double kDepthReach = 0.01;
// How a type's color array is read: one to three colours over the life, or, for the last three
// modes, ranges or end points for one random colour at birth.
constexpr int32_t kColorOne = 0, kColorTwo = 1, kColorThree = 2, kColorRGB = 3, kColorHSV = 4,
                  kColorMix = 5;
// Any other kind of force does not weaken with distance.
constexpr int32_t kForceLinear = 1, kForceQuadratic = 2;
constexpr int32_t kDeflectHorizontal = 1;
// Any other kind of changer replaces only speed and direction.
constexpr int32_t kChangeAll = 0, kChangeShape = 1;

// An id is an index into its table. Creating an entry may move the table, so a pointer from the
// Get functions must not be kept across a create call.
std::vector<RParticleType> g_types;
std::vector<RParticleSystem> g_systems;
// The number of the current draw pass. A system stores the number it was last drawn in, so
// starting a new pass needs no walk over the systems.
uint64_t g_draw_pass = 0;

// The built-in shape pictures, made on first need and shared by all types. device_generation tells
// which device their textures belong to.
struct ShapeSprites {
  bool built = false;
  uint64_t device_generation = 0;
  std::unique_ptr<CSprite> sprites[kParticleShapeCount];
  // The pixels of each shape that a draw can show (VisiblePart).
  TRect32 visible[kParticleShapeCount];
};
// Never destroyed: the sprites free their textures through the device, so the
// reset and the end of a run free them in order (FreeParticleShapes), never a
// destructor at exit.
ShapeSprites& Shapes() {
  static ShapeSprites& shapes = *new ShapeSprites;
  return shapes;
}

// --- Tables ---------------------------------------------------------------------

template <typename T>
int32_t CreateIn(std::vector<T>& table) {
  // The lowest free slot is reused before the table grows: with slots 0 and 2 in use the next id
  // is 1. The slot is set back to defaults first, so nothing of its former owner remains.
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].used) continue;
    table[i] = T{};
    table[i].used = true;
    return int32_t(i);
  }
  table.emplace_back().used = true;
  return int32_t(table.size() - 1);
}

// The one validity test for ids: negative, past the end and destroyed all give null, which the
// public functions turn into doing nothing.
template <typename T>
T* FindIn(std::vector<T>& table, int32_t id) {
  if (id < 0 || size_t(id) >= table.size() || !table[size_t(id)].used) return nullptr;
  return &table[size_t(id)];
}

// The slot stays in the table with default values, so the ids of later entries do not change. For
// a system this also drops its particles and elements.
template <typename T>
void DestroyIn(std::vector<T>& table, int32_t id) {
  if (T* entry = FindIn(table, id)) *entry = T{};
}

// The type a particle reads: a destroyed entry holds the defaults, and an id
// past the table reads them too.
const RParticleType& TypeOf(int32_t id) {
  static const RParticleType kDefault;
  if (id < 0 || size_t(id) >= g_types.size()) return kDefault;
  return g_types[size_t(id)];
}

// One body serves all five element lists; the member pointer given as template argument picks the
// list at compile time. Null when either the system or the element is missing.
template <auto Member>
auto* FindElement(int32_t s, int32_t e) {
  RParticleSystem* system = GetParticleSystem(s);
  using Element = typename std::remove_reference_t<decltype(system->*Member)>::value_type;
  return system != nullptr ? FindIn(system->*Member, e) : static_cast<Element*>(nullptr);
}

template <auto Member>
int32_t CreateElement(int32_t s) {
  RParticleSystem* system = GetParticleSystem(s);
  return system != nullptr ? CreateIn(system->*Member) : -1;
}

template <auto Member>
void DestroyElement(int32_t s, int32_t e) {
  if (RParticleSystem* system = GetParticleSystem(s)) DestroyIn(system->*Member, e);
}

// Empties the list itself, unlike destroying elements one by one, which leaves unused slots. Ids
// then start at 0 again, and UpdateParticleSystem can skip the phase altogether.
template <auto Member>
void DestroyAllElements(int32_t s) {
  if (RParticleSystem* system = GetParticleSystem(s)) (system->*Member).clear();
}

template <auto Member>
void ClearElement(int32_t s, int32_t e) {
  if (auto* element = FindElement<Member>(s, e)) {
    *element = {};
    // The defaults also reset the mark of use, so it is set again to keep the id valid.
    element->used = true;
  }
}

// Room for `extra` more particles; false when the system would pass its
// limit or the memory cannot be had.
bool MakeRoom(std::vector<RParticle>& particles, int64_t extra) {
  // A request is granted whole or not at all; callers then make no particles rather than a part of
  // them.
  const int64_t needed = int64_t(particles.size()) + extra;
  if (extra < 0 || needed > kMaxSystemParticles) return false;
  if (size_t(needed) <= particles.capacity()) return true;
  // Grows by at least 100 particles or half the capacity, whichever gives more: a full array of
  // 100 goes to 200, one of 1000 to 1500. The limit caps the reserve, and needed is already known
  // to fit under it.
  const size_t grown = std::max(
      {size_t(needed), particles.size() + 100, particles.capacity() + particles.capacity() / 2});
  // A failed reserve leaves the array as it was, so the particles already there live on.
  try {
    particles.reserve(std::min(grown, size_t(kMaxSystemParticles)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Removes the dead particles, keeping the order of the others.
void Compact(std::vector<RParticle>& particles) {
  // The order has to be kept: new particles are appended, so array order is order of creation, and
  // DrawParticleSystem relies on it.
  particles.erase(std::remove_if(particles.begin(), particles.end(),
                                 [](const RParticle& p) { return !p.alive; }),
                  particles.end());
}

// --- Random draws -------------------------------------------------------------------

// How many particles a step or death number makes: k itself, or for a
// negative k one with chance 1/|k|.
int64_t SpawnCount(int32_t k) {
  // For k = -4 a draw from 0 to 3 gives one particle when it is 0. The number is widened before
  // its sign changes, as the lowest 32-bit value has no positive counterpart.
  if (k >= 0) return k;
  return ParticleRandomInteger(-int64_t(k)) == 0 ? 1 : 0;
}

int32_t RoundedColor(double c) { return number::RoundToInt32(c); }

// Clamped before the cast, so a range set beyond 0..255 gives the nearest limit instead of
// wrapping round.
uint8_t RandomChannel(double min, double max) {
  return uint8_t(std::clamp(number::RoundToInt32(ParticleRandom(0, min, max)), 0, 255));
}

double Radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

// A triangle wave from -1 through 1 back to -1 as v runs from 0 to 4.
double Tri(double v) { return (v > 2 ? 4 - v : v) - 1; }

// (a mod m) / divisor for the wiggles; a is never negative in play.
double Phase(int64_t a, int64_t m, double divisor) { return double(a % m) / divisor; }

// All four borders belong to the region.
bool Inside(double x, double y, double xmin, double xmax, double ymin, double ymax) {
  return xmin <= x && x <= xmax && ymin <= y && y <= ymax;
}

// The width and height must be above zero, which RegionUV needs for its divisions. A reversed
// rectangle is simply inactive.
template <typename Region>
bool UsableRegion(const Region& r) {
  return r.used && r.xmin < r.xmax && r.ymin < r.ymax;
}

// Position relative to a region, -1..1 across it on both axes.
template <typename Region>
void RegionUV(const Region& r, double x, double y, double& u, double& v) {
  // In a region from 100 to 200 the point 175 gives (175 - 150) * 2 / 100 = 0.5, halfway from the
  // centre to the right edge.
  u = (x - (r.xmin + r.xmax) / 2) * 2 / (r.xmax - r.xmin);
  v = (y - (r.ymin + r.ymax) / 2) * 2 / (r.ymax - r.ymin);
}

// --- Step phases --------------------------------------------------------------------

void AgeParticles(int32_t s, RParticleSystem& system) {
  // The count is fixed up front, so particles born in this loop are not aged in the same step; the
  // later phases do reach them.
  const size_t n = system.particles.size();
  for (size_t i = 0; i < n; ++i) {
    // Spawning may move the array: nothing of the particle is used after it.
    RParticle& p = system.particles[i];
    ++p.age;
    const RParticleType& t = TypeOf(p.type);
    const double x = p.x, y = p.y;
    // With a life of 3 a particle runs its step number at ages 1 and 2 and its death number at 3.
    // It never does both in one step.
    if (p.age >= p.life) {
      // Marked before spawning, since p may no longer be valid after CreateParticles.
      p.alive = false;
      const int64_t k = SpawnCount(t.death_number);
      if (k > 0) CreateParticles(s, t.death_type, k, x, y);
    } else {
      const int64_t k = SpawnCount(t.step_number);
      if (k > 0) CreateParticles(s, t.step_type, k, x, y);
    }
  }
  // Removal waits until the loop is done, because it would shift the indices the loop runs over.
  Compact(system.particles);
}

void MoveParticles(RParticleSystem& system) {
  // True even when every attractor slot is unused; the loop below then skips each of them.
  const bool attracted = !system.attractors.empty();
  for (RParticle& p : system.particles) {
    const RParticleType& t = TypeOf(p.type);
    // Kept for the deflectors, which need the position before this step's move.
    p.xprevious = p.x;
    p.yprevious = p.y;
    p.speed += t.speed_increment;
    // Slowing stops at rest, so a particle never turns round by itself.
    if (p.speed < 0) p.speed = 0;
    p.direction += t.direction_increment;
    p.orientation += t.orientation_increment;
    // Displacement from attractors that are not additive. It shifts the position in this step
    // alone and never enters the speed.
    double ex = 0, ey = 0;
    // Without gravity or attractors the stored direction and speed are used as they are, which
    // saves the conversion to a vector and back.
    if (t.gravity_amount != 0 || attracted) {
      double vx, vy;
      PolarToVector(p.direction, p.speed, vx, vy);
      if (t.gravity_amount != 0) {
        vx += t.gravity_x;
        vy += t.gravity_y;
      }
      for (const RParticleAttractor& a : system.attractors) {
        if (!a.used) continue;
        const double dx = a.x - p.x, dy = a.y - p.y;
        const double r = std::sqrt(dx * dx + dy * dy);
        // Out of reach, or nothing to pull with. A distance of 0 between the two must also be
        // skipped, as there is no direction to pull in and r divides below.
        if (r > a.distance || r == 0 || a.force == 0 || a.distance == 0) continue;
        double fx = dx * a.force / r, fy = dy * a.force / r;
        // With a reach of 100, a force of 2 and a particle 25 away, the linear kind pulls with
        // 0.75 * 2 = 1.5 and the quadratic one with 0.75 * 0.75 * 2 = 1.125. Both fall to 0 at the
        // edge of the reach.
        if (a.kind == kForceLinear) {
          fx = (a.distance - r) * fx / a.distance;
          fy = (a.distance - r) * fy / a.distance;
        } else if (a.kind == kForceQuadratic) {
          const double q = (a.distance - r) / a.distance;
          fx = fx * (q * q);
          fy = fy * (q * q);
        }
        // An additive pull changes the velocity and so lasts beyond this step.
        if (a.additive) {
          vx += fx;
          vy += fy;
        } else {
          ex += fx;
          ey += fy;
        }
      }
      VectorToPolar(vx, vy, p.direction, p.speed);
    }
    // The wiggles repeat every 20 steps for speed and every 24 for direction. The particle's seed
    // shifts the start, so particles born together do not swing together. Age 3 with seed 3 gives
    // 15 / 5 = 3, where the wave passes 0.
    const double g = Phase(int64_t(p.age) + 4 * int64_t(p.seed), 20, 5);
    const double h = Phase(int64_t(p.age) + 3 * int64_t(p.seed), 24, 6);
    double mx, my;
    // The wiggle goes into this step's movement and is not written back, so it does not add up in
    // the stored direction and speed.
    PolarToVector(p.direction + t.direction_wiggle * Tri(h), p.speed + t.speed_wiggle * Tri(g), mx,
                  my);
    p.x = (p.x + mx) + ex;
    p.y = (p.y + my) + ey;
  }
}

// Deflectors act one after another in slot order, each on the position the one before it left.
void DeflectParticles(RParticleSystem& system) {
  for (const RParticleDeflector& d : system.deflectors) {
    if (!UsableRegion(d)) continue;
    for (RParticle& p : system.particles) {
      if (!Inside(p.x, p.y, d.xmin, d.xmax, d.ymin, d.ymax)) continue;
      if (d.kind == kDeflectHorizontal) {
        // Mirrors the horizontal part of the motion: 30 becomes 150, and 200 becomes -20, which is
        // brought back to 340.
        p.direction = 180 - p.direction;
        if (p.direction < 0) p.direction += 360;
        // Takes the step the other way from the previous position: from 95 to 105 becomes 85,
        // which moves the particle back from the region.
        p.x = 2 * p.xprevious - p.x;
      } else {
        // Mirrors the vertical part: 30 becomes 330.
        p.direction = 360 - p.direction;
        p.y = 2 * p.yprevious - p.y;
      }
      // Friction is taken off once per hit and cannot push the speed below 0.
      p.speed -= d.friction;
      if (p.speed < 0) p.speed = 0;
    }
  }
}

// Whether (x, y), inside the region's rectangle, also lies inside its shape.
template <typename Region>
bool InShape(const Region& r, double x, double y) {
  // Other shapes fill their whole rectangle, so the rectangle test made by the caller is enough.
  // At u = v = 0.6 the ellipse holds the point (0.72) and the diamond does not (1.2).
  if (r.shape != kRegionEllipse && r.shape != kRegionDiamond) return true;
  double u, v;
  RegionUV(r, x, y, u, v);
  if (r.shape == kRegionEllipse) return u * u + v * v <= 1;
  return std::fabs(u) + std::fabs(v) <= 1;
}

// Changers run in slot order and see each other's results: one from type A to B followed by one
// from B to C takes a particle to C in a single step. A target type that does not exist makes the
// changer idle.
void ChangeParticles(RParticleSystem& system) {
  for (const RParticleChanger& c : system.changers) {
    if (!UsableRegion(c) || !ParticleTypeExists(c.type_to)) continue;
    for (RParticle& p : system.particles) {
      if (!Inside(p.x, p.y, c.xmin, c.xmax, c.ymin, c.ymax) || !InShape(c, p.x, p.y)) continue;
      if (p.type != c.type_from) continue;
      // A whole new particle is drawn at the current place, whatever the kind; the kind only
      // decides how much of it is taken over.
      RParticle fresh;
      InitParticle(c.type_to, fresh, p.x, p.y);
      p.type = c.type_to;
      if (c.kind == kChangeAll) {
        // Taking everything restarts the age and draws a new life. The other two kinds leave age
        // and life running.
        p = fresh;
      } else if (c.kind == kChangeShape) {
        p.color = fresh.color;
        p.alpha = fresh.alpha;
        p.size = fresh.size;
        p.image_offset = fresh.image_offset;
        p.orientation = fresh.orientation;
      } else {
        p.speed = fresh.speed;
        p.direction = fresh.direction;
      }
    }
  }
}

void DestroyParticlesInRegions(RParticleSystem& system) {
  for (const RParticleDestroyer& d : system.destroyers) {
    // A line covers no area, so it destroys nothing.
    if (!UsableRegion(d) || d.shape == kRegionLine) continue;
    for (RParticle& p : system.particles) {
      if (Inside(p.x, p.y, d.xmin, d.xmax, d.ymin, d.ymax) && InShape(d, p.x, p.y)) p.alive = false;
    }
  }
  Compact(system.particles);
}

// Runs after the movement and the changers, so a particle changed in this step is scaled and faded
// by its new type.
void UpdateParticleLooks(RParticleSystem& system) {
  for (RParticle& p : system.particles) {
    const RParticleType& t = TypeOf(p.type);
    p.size += t.size_increment;
    if (p.size < 0) p.size = 0;
    ComputeParticleColor(p);
    // Runs from 0 at birth through 1 at half life to 2 at the end. With a life of 20, age 5 gives
    // 0.5, midway between start and middle alpha, and age 15 gives 1.5, midway between middle and
    // end. A life of 0 or less takes the middle value and avoids the division.
    const double e = p.life <= 0 ? 1 : 2.0 * p.age / p.life;
    if (e >= 1) {
      p.alpha = (2 - e) * t.alpha_middle + (e - 1) * t.alpha_end;
    } else {
      p.alpha = (1 - e) * t.alpha_start + e * t.alpha_middle;
    }
  }
}

// The last phase of the step, so streamed particles are first moved and aged in the next one. A
// negative stream number is passed on too; the burst treats it as a chance.
void StreamParticles(int32_t s, RParticleSystem& system) {
  for (size_t e = 0; e < system.emitters.size(); ++e) {
    const RParticleEmitter& emitter = system.emitters[e];
    if (emitter.used && emitter.stream_number != 0)
      BurstParticleEmitter(s, int32_t(e), emitter.stream_type, emitter.stream_number);
  }
}

// --- Drawing --------------------------------------------------------------------------

// Switches additive blending only where it changes between consecutive
// particles, so particles of one blend stay in one batch; what shows is what
// switching around every additive particle gives (normal blending after it).
class BlendSwitch {
 public:
  // The first call with false does nothing, so a blend mode set before the drawing holds until the
  // first additive particle. Whoever uses the class must call Finish, as no destructor restores
  // the mode.
  void Use(bool additive) {
    if (additive == additive_) return;
    SetBlendMode(additive ? 1 : 0);
    additive_ = additive;
  }
  void Finish() { Use(false); }

 private:
  bool additive_ = false;
};

// The pixels of a picture that a draw can show: those of alpha above 0 and
// one more all round, as a filtered sample reads the pixels beside its own.
// The whole picture when none shows.
TRect32 VisiblePart(const CBitmap32& picture) {
  const TRect32 seen = picture.OpaqueBounds();
  // Bounds are inclusive, and a left beyond the right or a top beyond the bottom stands for no
  // visible pixel. Otherwise columns 10 to 20 become 9 to 21, held inside the picture.
  if (seen.left > seen.right || seen.top > seen.bottom)
    return TRect32{0, 0, picture.width - 1, picture.height - 1};
  return TRect32{std::max(seen.left - 1, 0), std::max(seen.top - 1, 0),
                 std::min(seen.right + 1, picture.width - 1),
                 std::min(seen.bottom + 1, picture.height - 1)};
}

// Whether a pixel drawn with alpha 0 leaves the target as it was: the source
// counts by its alpha (or not at all) and the destination stays whole, as in
// normal and additive blending. A shape's margin that shows nothing is then
// left out of its quad, which spares the rasteriser most of a small shape's.
bool ClearPixelsLeaveTarget() {
  constexpr int32_t kZero = 1, kOne = 2, kSourceAlpha = 5, kInverseSourceAlpha = 6;
  const int32_t source = BlendSource(), destination = BlendDestination();
  return (source == kSourceAlpha || source == kZero) &&
         (destination == kOne || destination == kInverseSourceAlpha);
}

void DrawOne(const RParticle& p, double ox, double oy, BlendSwitch& blend) {
  // Also guards the division by the life below.
  if (p.life <= 0) return;
  const RParticleType& t = TypeOf(p.type);
  // A type's own sprite wins while it exists; when it is missing or deleted the built-in shape is
  // drawn in its place.
  const bool shape = !SpriteExists(t.sprite);
  const CSprite* sprite = shape ? ParticleShapeSprite(t.shape) : GetSprite(t.sprite);
  if (sprite == nullptr || sprite->FrameCount() == 0) return;
  const int64_t frames = sprite->FrameCount();
  int64_t image = p.image_offset;
  if (t.animate) {
    // Stretched, the whole animation fits the life: 8 frames at age 5 of 20 give frame 2.
    // Otherwise it advances one frame per step and starts over at the end.
    image += t.stretch ? number::SaturateToInt<int64_t>(std::floor(double(frames) * p.age / p.life))
                       : int64_t(p.age);
  }
  // The remainder of a negative number is negative in C++, so the frame count is added and a
  // second remainder taken: -1 of 8 frames gives 7.
  image = ((image % frames) + frames) % frames;
  double angle = p.orientation;
  if (t.orientation_relative) angle += p.direction;
  // Turn and size wiggle both repeat every 16 steps, but take the seed with different factors, so
  // they are not tied to each other.
  angle += t.orientation_wiggle * Tri(Phase(int64_t(p.age) + 2 * int64_t(p.seed), 16, 4));
  const double k = p.size + t.size_wiggle * Tri(Phase(int64_t(p.age) + p.seed, 16, 4));
  // Must come before the blend factors are looked at below, so that they are this particle's.
  blend.Use(t.additive);
  if (shape && ClearPixelsLeaveTarget()) {
    // Indexing by t.shape is in range here, because ParticleShapeSprite gives null for a shape
    // outside the table and that has already returned.
    sprite->DrawExtWithin(int32_t(image), p.x + ox, p.y + oy, t.xscale * k, t.yscale * k, angle,
                          uint32_t(p.color), p.alpha, Shapes().visible[t.shape]);
    return;
  }
  sprite->DrawExt(int32_t(image), p.x + ox, p.y + oy, t.xscale * k, t.yscale * k, angle,
                  uint32_t(p.color), p.alpha);
}

// Visits systems in slot order. The visitor gets a reference into the table, so it must not create
// systems.
template <typename Visit>
void ForEachDrawnSystem(Visit visit) {
  for (size_t s = 0; s < g_systems.size(); ++s) {
    if (g_systems[s].used && g_systems[s].auto_draw) visit(int32_t(s), g_systems[s]);
  }
}

// The highest depth of the drawn systems below `limit` (or of all of them);
// a depth that is not a number is never the highest.
double HighestDepth(bool below, double limit) {
  // Starting from minus infinity lets every real depth win, however low. Both tests are written as
  // negated comparisons so that a depth that is not a number fails them and is passed over.
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  double best = kNone;
  bool any = false;
  ForEachDrawnSystem([&](int32_t, const RParticleSystem& system) {
    if ((below && !(system.depth < limit)) || !(system.depth >= best)) return;
    best = system.depth;
    any = true;
  });
  return any ? best : kNoDepth;
}

}  // namespace
}  // namespace particle_main

// --- Helpers --------------------------------------------------------------------------

int64_t ParticleRandomInteger(int64_t n) {
  // A range of 1 or less has only the answer 0, yet one number is still drawn, so the random
  // sequence moves on as it does for larger ranges.
  if (n > 1) return random_gen::RandomInteger(n);
  random_gen::RandomUniform();
  return 0;
}

double ParticleRandom(int32_t distribution, double min, double max) {
  // An empty or reversed range gives min and draws no random number.
  if (!(max > min)) return min;
  if (distribution != kDistributionGaussian) return min + (max - min) * random_gen::RandomUniform();
  double d;
  // Bell curve by rejection: a candidate between -3 and 3 is kept with a probability of exp(-d * d
  // / 2), so values near 0 survive most often. The range is then mapped onto min..max: for 0 to
  // 10, d = 0 gives 5 and d = 1.5 gives 7.5.
  for (;;) {
    d = (random_gen::RandomUniform() - 0.5) * 6;
    if (random_gen::RandomUniform() < std::exp(-d * d / 2)) break;
  }
  return min + (max - min) * (d + 3) / 6;
}

// Directions count counter-clockwise from the right while y grows downward, so the angle's sign is
// turned: (1, 1) gives 315 and (1, -1) gives 45. A vector of length 0 gets direction 0.
void VectorToPolar(double vx, double vy, double& direction, double& speed) {
  if (vx == 0) {
    direction = vy > 0 ? 270 : vy < 0 ? 90 : 0;
  } else {
    const double e = std::atan2(vy, vx) * (180.0 / std::numbers::pi);
    direction = e > 0 ? 360 - e : -e;
  }
  // Keeps the result below 360: for a tiny angle, 360 - e can round to exactly 360, which becomes
  // 0 here.
  direction -= std::floor(direction / 360) * 360;
  speed = std::sqrt(vx * vx + vy * vy);
}

void PolarToVector(double direction, double speed, double& vx, double& vy) {
  const double d = particle_main::Radians(direction);
  vx = std::cos(d) * speed;
  // Negated because y grows downward: direction 90 at speed 5 gives a vy of -5, which is up.
  vy = -std::sin(d) * speed;
}

// Has two parts. At age 0 the first colour is set, drawing random numbers where the mode asks for
// it. Later only the two- and three-colour modes compute a new one; the others keep what the
// particle already has.
int32_t ComputeParticleColor(RParticle& p) {
  const RParticleType& t = particle_main::TypeOf(p.type);
  const double* c = t.color;
  if (p.age <= 0 || p.life <= 0) {
    switch (t.color_mode) {
      case particle_main::kColorRGB: {
        const uint8_t red = particle_main::RandomChannel(c[0], c[1]);
        const uint8_t green = particle_main::RandomChannel(c[2], c[3]);
        const uint8_t blue = particle_main::RandomChannel(c[4], c[5]);
        // Red is the lowest byte: red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023.
        p.color = int32_t(red | (uint32_t(green) << 8) | (uint32_t(blue) << 16));
        break;
      }
      case particle_main::kColorHSV: {
        const uint8_t hue = particle_main::RandomChannel(c[0], c[1]);
        const uint8_t saturation = particle_main::RandomChannel(c[2], c[3]);
        const uint8_t value = particle_main::RandomChannel(c[4], c[5]);
        p.color = int32_t(HSVToColor(PackHSV(hue, saturation, value).Packed()));
        break;
      }
      case particle_main::kColorMix:
        p.color = int32_t(BlendColors(uint32_t(particle_main::RoundedColor(c[0])),
                                      uint32_t(particle_main::RoundedColor(c[1])),
                                      random_gen::RandomUniform()));
        break;
      // One, two and three colours all start at their first colour.
      default:
        p.color = particle_main::RoundedColor(c[0]);
        break;
    }
    return p.color;
  }
  const uint32_t c1 = uint32_t(particle_main::RoundedColor(c[0]));
  const uint32_t c2 = uint32_t(particle_main::RoundedColor(c[1]));
  if (t.color_mode == particle_main::kColorTwo) {
    p.color = int32_t(BlendColors(c1, c2, std::min(double(p.age) / p.life, 1.0)));
  } else if (t.color_mode == particle_main::kColorThree) {
    // From 0 to 1 the first colour turns into the second, from 1 to 2 the second into the third:
    // at e = 1.5 the result is halfway between the last two.
    const double e = std::min(2.0 * p.age / p.life, 2.0);
    p.color = int32_t(e >= 1 ? BlendColors(c2, uint32_t(particle_main::RoundedColor(c[2])), e - 1)
                             : BlendColors(c1, c2, e));
  }
  return p.color;
}

// The order of the draws decides which random number each property gets, so moving a line changes
// the particles of a given seed. Properties whose minimum equals their maximum use up no number.
void InitParticle(int32_t type, RParticle& p, double x, double y) {
  const RParticleType& t = particle_main::TypeOf(type);
  p.alive = true;
  p.type = type;
  p.x = p.xprevious = x;
  p.y = p.yprevious = y;
  p.speed = ParticleRandom(0, t.speed_min, t.speed_max);
  p.direction = ParticleRandom(0, t.direction_min, t.direction_max);
  p.orientation = ParticleRandom(0, t.orientation_min, t.orientation_max);
  p.life = number::RoundToInt32(ParticleRandom(0, t.life_min, t.life_max));
  p.age = 0;
  // Needs the type, the life and an age of 0 set before it, as it reads all three to choose the
  // colour of a newborn.
  ComputeParticleColor(p);
  p.alpha = t.alpha_start;
  p.size = ParticleRandom(0, t.size_min, t.size_max);
  // Any large offset will do, because drawing reduces it to the number of frames.
  p.image_offset = t.random_start ? int32_t(ParticleRandomInteger(10000)) : 0;
  p.seed = int32_t(ParticleRandomInteger(100000));
}

void BuildParticleShapes() {
  if (particle_main::Shapes().built) return;
  particle_main::Shapes().built = true;
  // Picture 0 supplies the colour of every shape; pictures 1 onward are the masks that become the
  // alpha of one shape each.
  const TBitmap colour = ParticleFormPicture(0);
  for (int32_t i = 0; i < kParticleShapeCount; ++i) {
    CSprite mask;
    mask.LoadFromBitmap(ParticleFormPicture(i + 1), false, false, false, false, 32, 32, false);
    auto sprite = std::make_unique<CSprite>();
    sprite->LoadFromBitmap(colour, false, false, false, true, 32, 32, false);
    sprite->SetAlphaFromSprite(mask);
    // Without a frame the shape draws nothing, whatever its box.
    if (const CBitmap32* picture = sprite->Frame(0))
      particle_main::Shapes().visible[i] = particle_main::VisiblePart(*picture);
    // The visible part is taken before this line, as the local pointer is empty once moved.
    particle_main::Shapes().sprites[i] = std::move(sprite);
  }
  particle_main::Shapes().device_generation = DeviceGeneration();
}

void FreeParticleShapes() {
  particle_main::ShapeSprites& shapes = particle_main::Shapes();
  // Textures made on a device that has gone went with it.
  const bool textures_live =
      D3DDevice() != nullptr && shapes.device_generation == DeviceGeneration();
  // Sprites of a lost device must forget their textures before they are destroyed, or they would
  // free them through a device that no longer holds them.
  for (std::unique_ptr<CSprite>& sprite : shapes.sprites) {
    if (sprite != nullptr && !textures_live) sprite->ForgetTextures();
    sprite.reset();
  }
  // The next request for a shape then builds everything again.
  shapes.built = false;
  shapes.device_generation = 0;
}

// The pointer stays good until FreeParticleShapes; a renewal after a device change keeps the
// sprite objects and replaces only their textures.
const CSprite* ParticleShapeSprite(int32_t shape) {
  if (shape < 0 || shape >= kParticleShapeCount) return nullptr;
  BuildParticleShapes();
  // The textures went with the device they were made on; make them anew on
  // the current one.
  if (particle_main::Shapes().device_generation != DeviceGeneration() && D3DDevice() != nullptr) {
    for (auto& sprite : particle_main::Shapes().sprites) {
      sprite->ForgetTextures();
      sprite->BuildTextures();
    }
    particle_main::Shapes().device_generation = DeviceGeneration();
  }
  return particle_main::Shapes().sprites[shape].get();
}

// --- Particle types -------------------------------------------------------------------

int32_t CreateParticleType() { return particle_main::CreateIn(particle_main::g_types); }
// Particles of a destroyed type are not removed. They go on with default settings, or with those
// of a new type that takes the same id.
void DestroyParticleType(int32_t t) { particle_main::DestroyIn(particle_main::g_types, t); }
// Empties the table itself, so ids start at 0 again.
void DestroyAllParticleTypes() { particle_main::g_types.clear(); }
bool ParticleTypeExists(int32_t t) {
  return particle_main::FindIn(particle_main::g_types, t) != nullptr;
}
RParticleType* GetParticleType(int32_t t) {
  return particle_main::FindIn(particle_main::g_types, t);
}
// Counts slots, destroyed ones included, so it is the upper limit for a loop over ids and not the
// number of living types.
int32_t ParticleTypeCount() { return int32_t(particle_main::g_types.size()); }

void ClearParticleType(int32_t t) {
  if (RParticleType* type = particle_main::FindIn(particle_main::g_types, t)) {
    // The mark of the effects survives the reset; without it the effects would take their own type
    // for a script's and make another.
    const bool owned = type->effect_owned;
    *type = RParticleType{};
    type->used = true;
    type->effect_owned = owned;
  }
}

// Runs `set` on the type of a valid id.
#define WITH_TYPE(t, ...)                                                        \
  do {                                                                           \
    if (RParticleType* p = particle_main::FindIn(particle_main::g_types, (t))) { \
      __VA_ARGS__;                                                               \
    }                                                                            \
  } while (0)

// Drops the sprite as well, since an existing sprite would be drawn instead of the shape.
void SetParticleTypeShape(int32_t t, int32_t shape) {
  WITH_TYPE(t, p->shape = shape; p->sprite = -1);
}
void SetParticleTypeSprite(int32_t t, int32_t sprite, bool animate, bool stretch,
                           bool random_start) {
  WITH_TYPE(t, p->sprite = sprite; p->animate = animate; p->stretch = stretch;
            p->random_start = random_start);
}
// Min and max are drawn from once at birth. The increment adds to the stored size each step, while
// the wiggle is applied at drawing and not stored.
void SetParticleTypeSize(int32_t t, double min, double max, double increment, double wiggle) {
  WITH_TYPE(t, p->size_min = min; p->size_max = max; p->size_increment = increment;
            p->size_wiggle = wiggle);
}
void SetParticleTypeScale(int32_t t, double xscale, double yscale) {
  WITH_TYPE(t, p->xscale = xscale; p->yscale = yscale);
}
void SetParticleTypeLife(int32_t t, int32_t min, int32_t max) {
  WITH_TYPE(t, p->life_min = min; p->life_max = max);
}
// A number of 0 spawns nothing, and a negative one spawns a single particle now and then: -10
// means one step in ten on average. Death numbers work the same way.
void SetParticleTypeStep(int32_t t, int32_t number, int32_t type) {
  WITH_TYPE(t, p->step_number = number; p->step_type = type);
}
void SetParticleTypeDeath(int32_t t, int32_t number, int32_t type) {
  WITH_TYPE(t, p->death_number = number; p->death_type = type);
}
// Living particles read the increment and wiggle from the type each step, so a change reaches them
// at once; min and max affect only new ones.
void SetParticleTypeSpeed(int32_t t, double min, double max, double increment, double wiggle) {
  WITH_TYPE(t, p->speed_min = min; p->speed_max = max; p->speed_increment = increment;
            p->speed_wiggle = wiggle);
}
void SetParticleTypeDirection(int32_t t, double min, double max, double increment, double wiggle) {
  WITH_TYPE(t, p->direction_min = min; p->direction_max = max; p->direction_increment = increment;
            p->direction_wiggle = wiggle);
}
void SetParticleTypeOrientation(int32_t t, double min, double max, double increment, double wiggle,
                                bool relative) {
  WITH_TYPE(t, p->orientation_min = min; p->orientation_max = max;
            p->orientation_increment = increment; p->orientation_wiggle = wiggle;
            p->orientation_relative = relative);
}
// The vector is worked out here so that the move phase need not do it per particle. Writing the
// amount or direction fields directly would leave it out of date.
void SetParticleTypeGravity(int32_t t, double amount, double direction) {
  WITH_TYPE(t, p->gravity_amount = amount; p->gravity_direction = direction;
            PolarToVector(direction, amount, p->gravity_x, p->gravity_y));
}
// Colours are kept as doubles and rounded when a particle reads them.
void SetParticleTypeColor1(int32_t t, double color) {
  WITH_TYPE(t, p->color_mode = particle_main::kColorOne; p->color[0] = color);
}
void SetParticleTypeColor2(int32_t t, double start, double end) {
  WITH_TYPE(t, p->color_mode = particle_main::kColorTwo; p->color[0] = start; p->color[1] = end);
}
void SetParticleTypeColor3(int32_t t, double start, double middle, double end) {
  WITH_TYPE(t, p->color_mode = particle_main::kColorThree; p->color[0] = start;
            p->color[1] = middle; p->color[2] = end);
}
// Each channel has its own range, stored as pairs in the order ComputeParticleColor reads them:
// red, green, blue.
void SetParticleTypeColorRGB(int32_t t, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax,
                             int32_t bmin, int32_t bmax) {
  WITH_TYPE(t, p->color_mode = particle_main::kColorRGB; p->color[0] = rmin; p->color[1] = rmax;
            p->color[2] = gmin; p->color[3] = gmax; p->color[4] = bmin; p->color[5] = bmax);
}
void SetParticleTypeColorHSV(int32_t t, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax,
                             int32_t vmin, int32_t vmax) {
  WITH_TYPE(t, p->color_mode = particle_main::kColorHSV; p->color[0] = hmin; p->color[1] = hmax;
            p->color[2] = smin; p->color[3] = smax; p->color[4] = vmin; p->color[5] = vmax);
}
// Each particle gets one random blend between the two colours at birth and keeps it.
void SetParticleTypeColorMix(int32_t t, double color1, double color2) {
  WITH_TYPE(t, p->color_mode = particle_main::kColorMix; p->color[0] = color1;
            p->color[1] = color2);
}
void SetParticleTypeAlpha1(int32_t t, double alpha) {
  WITH_TYPE(t, p->alpha_start = p->alpha_middle = p->alpha_end = alpha);
}
// The middle is set to the average, which makes the two-part fade a straight line: 0.6 to 0 passes
// 0.3 at half life.
void SetParticleTypeAlpha2(int32_t t, double start, double end) {
  WITH_TYPE(t, p->alpha_start = start; p->alpha_end = end; p->alpha_middle = (start + end) / 2);
}
void SetParticleTypeAlpha3(int32_t t, double start, double middle, double end) {
  WITH_TYPE(t, p->alpha_start = start; p->alpha_middle = middle; p->alpha_end = end);
}
void SetParticleTypeBlend(int32_t t, bool additive) { WITH_TYPE(t, p->additive = additive); }

#undef WITH_TYPE

// --- Particle systems -----------------------------------------------------------------

int32_t CreateParticleSystem() {
  // Done here so that the shapes are normally ready before the first particle is drawn.
  BuildParticleShapes();
  return particle_main::CreateIn(particle_main::g_systems);
}
// The particles and elements go with the record, and the id becomes free for the next system.
void DestroyParticleSystem(int32_t s) { particle_main::DestroyIn(particle_main::g_systems, s); }
void DestroyAllParticleSystems() { particle_main::g_systems.clear(); }
bool ParticleSystemExists(int32_t s) {
  return particle_main::FindIn(particle_main::g_systems, s) != nullptr;
}
RParticleSystem* GetParticleSystem(int32_t s) {
  return particle_main::FindIn(particle_main::g_systems, s);
}
// Slots, as with the types, including destroyed ones.
int32_t ParticleSystemCount() { return int32_t(particle_main::g_systems.size()); }

// Sets the system back to defaults, particles and elements included. Besides the id it keeps the
// effects' mark and the number of the last draw pass, so a system cleared during a pass is not
// drawn a second time in it.
void ClearParticleSystem(int32_t s) {
  if (RParticleSystem* system = GetParticleSystem(s)) {
    const bool owned = system->effect_owned;
    const uint64_t pass = system->drawn_pass;
    *system = RParticleSystem{};
    system->used = true;
    system->effect_owned = owned;
    system->drawn_pass = pass;
  }
}

void SetParticleSystemDrawOrder(int32_t s, bool old_to_new) {
  if (RParticleSystem* system = GetParticleSystem(s)) system->old_to_new = old_to_new;
}
void SetParticleSystemDepth(int32_t s, double depth) {
  if (RParticleSystem* system = GetParticleSystem(s)) system->depth = depth;
}
void SetParticleSystemPosition(int32_t s, double x, double y) {
  if (RParticleSystem* system = GetParticleSystem(s)) {
    system->x = x;
    system->y = y;
  }
}
// Off, the system only moves when UpdateParticleSystem is called for it directly.
void SetParticleSystemAutoUpdate(int32_t s, bool on) {
  if (RParticleSystem* system = GetParticleSystem(s)) system->auto_update = on;
}
// Off, the system is left out of the depth search and of the drawing by depth; DrawParticleSystem
// still draws it.
void SetParticleSystemAutoDraw(int32_t s, bool on) {
  if (RParticleSystem* system = GetParticleSystem(s)) system->auto_draw = on;
}

void CreateParticles(int32_t s, int32_t type, int64_t number, double x, double y) {
  RParticleSystem* system = GetParticleSystem(s);
  if (system == nullptr || !ParticleTypeExists(type) || number <= 0) return;
  // Room for all of them is reserved first, so the array does not move while InitParticle fills
  // each new entry in place.
  if (!particle_main::MakeRoom(system->particles, number)) return;
  for (int64_t i = 0; i < number; ++i) InitParticle(type, system->particles.emplace_back(), x, y);
}

void CreateParticlesColor(int32_t s, int32_t type, int32_t color, int64_t number, double x,
                          double y) {
  RParticleSystem* system = GetParticleSystem(s);
  if (system == nullptr) return;
  // Everything from this index on is new. When nothing could be made the size is unchanged and the
  // loop does not run.
  const size_t first = system->particles.size();
  CreateParticles(s, type, number, x, y);
  // Overrides the colour drawn at birth. A type with two or three colours computes its own again
  // in the next step.
  for (size_t i = first; i < system->particles.size(); ++i) system->particles[i].color = color;
}

// Swapping with an empty array gives the memory back, which clear() would keep.
void ClearParticles(int32_t s) {
  if (RParticleSystem* system = GetParticleSystem(s))
    std::vector<RParticle>().swap(system->particles);
}

int32_t ParticleCount(int32_t s) {
  const RParticleSystem* system = GetParticleSystem(s);
  return system != nullptr ? int32_t(system->particles.size()) : 0;
}

// --- Elements ---------------------------------------------------------------------------

#define ELEMENT_BASICS(Kind, member)                                                            \
  int32_t CreateParticle##Kind(int32_t s) { return particle_main::CreateElement<member>(s); }   \
  void DestroyParticle##Kind(int32_t s, int32_t e) {                                            \
    particle_main::DestroyElement<member>(s, e);                                                \
  }                                                                                             \
  void DestroyAllParticle##Kind##s(int32_t s) { particle_main::DestroyAllElements<member>(s); } \
  bool Particle##Kind##Exists(int32_t s, int32_t e) {                                           \
    return particle_main::FindElement<member>(s, e) != nullptr;                                 \
  }                                                                                             \
  void ClearParticle##Kind(int32_t s, int32_t e) { particle_main::ClearElement<member>(s, e); }

// Each line defines the create, destroy, destroy-all, exists and clear functions of one element
// kind, all on the list named by the member pointer.
ELEMENT_BASICS(Emitter, &RParticleSystem::emitters)
ELEMENT_BASICS(Attractor, &RParticleSystem::attractors)
ELEMENT_BASICS(Destroyer, &RParticleSystem::destroyers)
ELEMENT_BASICS(Deflector, &RParticleSystem::deflectors)
ELEMENT_BASICS(Changer, &RParticleSystem::changers)

#undef ELEMENT_BASICS

void SetParticleEmitterRegion(int32_t s, int32_t e, double xmin, double xmax, double ymin,
                              double ymax, int32_t shape, int32_t distribution) {
  // The bounds are stored as given, without putting them in order; a reversed pair spreads the
  // particles over the same range.
  if (auto* emitter = particle_main::FindElement<&RParticleSystem::emitters>(s, e)) {
    emitter->xmin = xmin;
    emitter->xmax = xmax;
    emitter->ymin = ymin;
    emitter->ymax = ymax;
    emitter->shape = shape;
    emitter->distribution = distribution;
  }
}

// A positive number makes that many particles, 0 none, and a negative one a single particle with
// chance one in that number.
void BurstParticleEmitter(int32_t s, int32_t e, int32_t type, int64_t number) {
  RParticleSystem* system = GetParticleSystem(s);
  const RParticleEmitter* emitter = particle_main::FindElement<&RParticleSystem::emitters>(s, e);
  if (system == nullptr || emitter == nullptr) return;
  if (number < 0) {
    // The lowest 64-bit value cannot be negated, so it is raised by one first. For -5 the draw
    // runs from 0 to 4 and only 0 goes on.
    if (ParticleRandomInteger(-std::max(number, -INT64_MAX)) != 0) return;
    number = 1;
  }
  // Checked for the whole burst before the first particle, so a burst that does not fit makes
  // none.
  if (!particle_main::MakeRoom(system->particles, number)) return;
  // Copied: creating particles never touches the emitter, but keep the loop
  // free of references into the system.
  const RParticleEmitter region = *emitter;
  // Points are drawn in the unit square and drawn again when they miss the shape, which keeps the
  // spread even without distorting it. Seen from the centre the square reaches 0.5 each way, so
  // the ellipse's limit is 0.5 squared, 0.25.
  for (int64_t made = 0; made < number;) {
    const double a = ParticleRandom(region.distribution, 0, 1);
    const double b = ParticleRandom(region.distribution, 0, 1);
    const double u = a - 0.5, v = b - 0.5;
    if (region.shape == kRegionEllipse && u * u + v * v > 0.25) continue;
    if (region.shape == kRegionDiamond && std::fabs(u) + std::fabs(v) > 0.5) continue;
    const double x = region.xmin + a * (region.xmax - region.xmin);
    // A line uses the same fraction for both axes, so its points lie on the diagonal from (xmin,
    // ymin) to (xmax, ymax).
    const double y =
        region.ymin + (region.shape == kRegionLine ? a : b) * (region.ymax - region.ymin);
    CreateParticles(s, type, 1, x, y);
    // Counts even when the type does not exist and nothing was made, so the loop ends.
    ++made;
  }
}

// Only stores the request; StreamParticles carries it out at the end of every step until the
// number is set to 0.
void SetParticleEmitterStream(int32_t s, int32_t e, int32_t type, int32_t number) {
  if (auto* emitter = particle_main::FindElement<&RParticleSystem::emitters>(s, e)) {
    emitter->stream_type = type;
    emitter->stream_number = number;
  }
}

void SetParticleAttractorPosition(int32_t s, int32_t a, double x, double y) {
  if (auto* attractor = particle_main::FindElement<&RParticleSystem::attractors>(s, a)) {
    attractor->x = x;
    attractor->y = y;
  }
}

// A force or distance of 0 turns the attractor off. Kind 1 weakens linearly to the edge of the
// reach, 2 with the square, and any other not at all.
void SetParticleAttractorForce(int32_t s, int32_t a, double force, double distance, int32_t kind,
                               bool additive) {
  if (auto* attractor = particle_main::FindElement<&RParticleSystem::attractors>(s, a)) {
    attractor->force = force;
    attractor->distance = distance;
    attractor->kind = kind;
    attractor->additive = additive;
  }
}

// Shared by destroyers, deflectors and changers. Nothing is checked here: a region without width
// or height is stored and then skipped in the step.
template <typename Region>
void SetRegion(Region* r, double xmin, double xmax, double ymin, double ymax) {
  r->xmin = xmin;
  r->xmax = xmax;
  r->ymin = ymin;
  r->ymax = ymax;
}

void SetParticleDestroyerRegion(int32_t s, int32_t d, double xmin, double xmax, double ymin,
                                double ymax, int32_t shape) {
  if (auto* destroyer = particle_main::FindElement<&RParticleSystem::destroyers>(s, d)) {
    SetRegion(destroyer, xmin, xmax, ymin, ymax);
    destroyer->shape = shape;
  }
}

void SetParticleDeflectorRegion(int32_t s, int32_t d, double xmin, double xmax, double ymin,
                                double ymax) {
  if (auto* deflector = particle_main::FindElement<&RParticleSystem::deflectors>(s, d))
    SetRegion(deflector, xmin, xmax, ymin, ymax);
}

// Kind 1 mirrors the horizontal motion, any other the vertical.
void SetParticleDeflectorKind(int32_t s, int32_t d, int32_t kind) {
  if (auto* deflector = particle_main::FindElement<&RParticleSystem::deflectors>(s, d))
    deflector->kind = kind;
}

// The amount of speed lost at each hit; a negative value makes the particle faster.
void SetParticleDeflectorFriction(int32_t s, int32_t d, double friction) {
  if (auto* deflector = particle_main::FindElement<&RParticleSystem::deflectors>(s, d))
    deflector->friction = friction;
}

void SetParticleChangerRegion(int32_t s, int32_t c, double xmin, double xmax, double ymin,
                              double ymax, int32_t shape) {
  if (auto* changer = particle_main::FindElement<&RParticleSystem::changers>(s, c)) {
    SetRegion(changer, xmin, xmax, ymin, ymax);
    changer->shape = shape;
  }
}

// The new type has to exist when the step runs, not yet when it is set here.
void SetParticleChangerTypes(int32_t s, int32_t c, int32_t type_from, int32_t type_to) {
  if (auto* changer = particle_main::FindElement<&RParticleSystem::changers>(s, c)) {
    changer->type_from = type_from;
    changer->type_to = type_to;
  }
}

// Kind 0 replaces the whole particle, 1 its look, and any other its motion. The type changes in
// each case.
void SetParticleChangerKind(int32_t s, int32_t c, int32_t kind) {
  if (auto* changer = particle_main::FindElement<&RParticleSystem::changers>(s, c))
    changer->kind = kind;
}

// --- Step and drawing -------------------------------------------------------------------

void UpdateAllParticleSystems() {
  // Each system runs through all its phases before the next one starts.
  for (size_t s = 0; s < particle_main::g_systems.size(); ++s) {
    if (particle_main::g_systems[s].used && particle_main::g_systems[s].auto_update)
      UpdateParticleSystem(int32_t(s));
  }
}

// Does not look at auto_update, so a script can step a system whose automatic update is off. The
// order of the phases matters: deflectors need the previous position the move stores, and
// particles are streamed last so that they start the next step untouched.
void UpdateParticleSystem(int32_t s) {
  RParticleSystem* system = GetParticleSystem(s);
  if (system == nullptr) return;
  particle_main::AgeParticles(s, *system);
  particle_main::MoveParticles(*system);
  if (!system->deflectors.empty()) particle_main::DeflectParticles(*system);
  if (!system->changers.empty()) particle_main::ChangeParticles(*system);
  if (!system->destroyers.empty()) particle_main::DestroyParticlesInRegions(*system);
  particle_main::UpdateParticleLooks(*system);
  particle_main::StreamParticles(s, *system);
}

void DrawParticleSystem(int32_t s) {
  const RParticleSystem* system = GetParticleSystem(s);
  if (system == nullptr) return;
  // Particles are drawn with interpolation whatever the game has set, and the game's setting is
  // put back at the end.
  const bool interpolation = TextureInterpolation();
  SetTextureInterpolation(true);
  particle_main::BlendSwitch blend;
  const std::vector<RParticle>& particles = system->particles;
  if (system->old_to_new) {
    for (const RParticle& p : particles) particle_main::DrawOne(p, system->x, system->y, blend);
  } else {
    // Walks the array backwards, so the newest particle is drawn first and the oldest ends up on
    // top.
    for (auto p = particles.rbegin(); p != particles.rend(); ++p)
      particle_main::DrawOne(*p, system->x, system->y, blend);
  }
  // Returns to normal blending in case the last particle drawn was additive.
  blend.Finish();
  SetTextureInterpolation(interpolation);
}

// Draws one particle outside the order of a system. The interpolation setting is left as it is
// here.
void DrawParticle(const RParticle& particle, double xoffset, double yoffset) {
  particle_main::BlendSwitch blend;
  particle_main::DrawOne(particle, xoffset, yoffset, blend);
  blend.Finish();
}

// The limit is ignored when below is false, so the 0 has no meaning. With the next function this
// lets a caller go through the depths from highest to lowest: depths 50, 10 and -5 come as 50,
// then 10 below 50, then -5 below 10.
double MaxParticleSystemDepth() { return particle_main::HighestDepth(false, 0); }

double MaxParticleSystemDepthBelow(double d) { return particle_main::HighestDepth(true, d); }

// Draws each time it is called, with no memory of what was drawn before.
void DrawParticleSystemsAtDepth(double d) {
  particle_main::ForEachDrawnSystem([&](int32_t s, const RParticleSystem& system) {
    if (std::fabs(system.depth - d) < particle_main::kDepthReach) DrawParticleSystem(s);
  });
}

// Makes every system due again for DrawParticleSystemsAtDepthOnce.
void BeginParticleDrawPass() { ++particle_main::g_draw_pass; }

// For callers that may ask for nearly equal depths in one pass: a system at 10.005 is within reach
// of both 10 and 10.01, and the stored pass number lets only the first request draw it.
void DrawParticleSystemsAtDepthOnce(double d) {
  particle_main::ForEachDrawnSystem([&](int32_t s, RParticleSystem& system) {
    if (system.drawn_pass == particle_main::g_draw_pass ||
        !(std::fabs(system.depth - d) < particle_main::kDepthReach))
      return;
    system.drawn_pass = particle_main::g_draw_pass;
    DrawParticleSystem(s);
  });
}

// Leaves the shape sprites alone; those are freed by FreeParticleShapes.
void ResetParticleTables() {
  particle_main::g_types.clear();
  particle_main::g_systems.clear();
}
