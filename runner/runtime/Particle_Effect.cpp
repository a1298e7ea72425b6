// Each effect sets its types anew on every call (cleared, then the listed
// settings), so whatever a script did to them is gone; every speed, growth
// and shrink rate is multiplied by F and every life divided by it.
#include "runtime/Particle_Effect.h"

#include <array>

#include "base/Function_Random.h"
#include "base/Support_Number.h"
#include "runtime/Particle_Main.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"

namespace {

// The values are the kind numbers CreateEffect takes and also index kTypesPerKind, so the order
// here and there must agree.
enum Kind : int32_t {
  kExplosion,
  kRing,
  kEllipse,
  kFirework,
  kSmoke,
  kSmokeUp,
  kStar,
  kSpark,
  kFlare,
  kCloud,
  kRain,
  kSnow
};

// Types per kind, made in this order: the explosion has a part A and a part B
// type per size, the firework three of which it uses the first, rain and snow
// one for every size, the others one per size.
constexpr int32_t kTypesPerKind[kEffectKindCount] = {6, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1};
// The sum of the table above: 6 + 9 * 3 + 1 + 1.
constexpr int32_t kTypeCount = 35;

constexpr int32_t kShapeLine = 3, kShapeStar = 4, kShapeRing = 6, kShapeFlare = 8, kShapeSpark = 9,
                  kShapeExplosion = 10, kShapeSnow = 13;

constexpr std::array<int32_t, kTypeCount> NoTypes() {
  std::array<int32_t, kTypeCount> types{};
  types.fill(-1);
  return types;
}

// Ids of the two systems and of all effect types, -1 until made. They are only remembered numbers:
// a script may destroy what they name, so EnsureEffectSystems checks them before each effect.
struct EffectState {
  int32_t below = -1;
  int32_t above = -1;
  std::array<int32_t, kTypeCount> types = NoTypes();
};
EffectState g_effects;

template <typename T>
using Sized = T[3];

// Where a kind's types begin in the flat list, by adding up the kinds before it: the firework (3)
// starts at 6 + 3 + 3 = 12, snow (11) at 34.
int32_t FirstType(int32_t kind) {
  int32_t first = 0;
  for (int32_t k = 0; k < kind; ++k) first += kTypesPerKind[k];
  return first;
}

// An id that exists is not enough, since a freed slot is reused and may now hold a script's
// system. The mark set in EnsureSystem tells the two apart.
bool OwnedSystem(int32_t s) {
  const RParticleSystem* system = GetParticleSystem(s);
  return system != nullptr && system->effect_owned;
}

bool OwnedType(int32_t t) {
  const RParticleType* type = GetParticleType(t);
  return type != nullptr && type->effect_owned;
}

// Replaces the id only when it no longer names an effect system. The depth is set at creation
// alone, so a later change to a living system's depth stays.
void EnsureSystem(int32_t& id, double depth) {
  if (OwnedSystem(id)) return;
  id = CreateParticleSystem();
  GetParticleSystem(id)->effect_owned = true;
  SetParticleSystemDepth(id, depth);
}

void EnsureType(int32_t& id) {
  if (OwnedType(id)) return;
  id = CreateParticleType();
  GetParticleType(id)->effect_owned = true;
}

// The effect's type, cleared to the defaults for its settings.
int32_t Fresh(int32_t kind, int32_t index) {
  const int32_t t = g_effects.types[size_t(FirstType(kind) + index)];
  // Clearing keeps the effect_owned mark, so the type still counts as the effects' own afterwards.
  ClearParticleType(t);
  return t;
}

// A life of `steps` at F = 1, at the factor in play.
int32_t Life(double steps, double f) { return number::RoundToInt32(steps / f); }

struct Effect {
  int32_t system;
  int32_t size;  // 0, 1, 2
  int32_t color;
  double x, y;
  double f;
};

// Two types because both parts live at once: 20 coloured particles flying out and slowing down,
// and one black, faster growing cloud at the centre. Part B's types follow the three of part A,
// hence 3 + z. A repeat of the same size rewrites types that living particles still read, but a
// one-colour particle keeps the colour it was born with.
void Explosion(const Effect& e) {
  const Sized<double> size = {0.1, 0.3, 0.4};
  const Sized<double> growth_a = {0.05, 0.1, 0.2}, growth_b = {0.1, 0.2, 0.4};
  const Sized<double> speed = {2, 4, 7}, slowing = {-0.1, -0.18, -0.2};
  const Sized<double> life_min = {10, 12, 15}, life_max = {15, 17, 20}, life_b = {15, 17, 20};
  const int32_t z = e.size;
  const int32_t a = Fresh(kExplosion, z);
  SetParticleTypeShape(a, kShapeExplosion);
  SetParticleTypeSize(a, size[z], size[z], growth_a[z] * e.f, 0);
  SetParticleTypeSpeed(a, speed[z] * e.f, speed[z] * e.f, slowing[z] * e.f, 0);
  SetParticleTypeDirection(a, 0, 360, 0, 0);
  SetParticleTypeOrientation(a, 0, 360, 0, 0, false);
  SetParticleTypeColor1(a, e.color);
  SetParticleTypeAlpha2(a, 0.6, 0);
  SetParticleTypeLife(a, Life(life_min[z], e.f), Life(life_max[z], e.f));
  const int32_t b = Fresh(kExplosion, 3 + z);
  SetParticleTypeShape(b, kShapeExplosion);
  SetParticleTypeSize(b, size[z], size[z], growth_b[z] * e.f, 0);
  SetParticleTypeOrientation(b, 0, 360, 0, 0, false);
  SetParticleTypeColor1(b, 0);
  SetParticleTypeAlpha2(b, 0.8, 0);
  SetParticleTypeLife(b, Life(life_b[z], e.f), Life(life_b[z], e.f));
  CreateParticles(e.system, a, 20, e.x, e.y);
  CreateParticles(e.system, b, 1, e.x, e.y);
}

// The ring starts at size 0 and grows until it dies. Growth times F over life divided by F keeps
// the final size: small, 0.15 * 10 = 1.5 at F = 1 and 0.075 * 20 = 1.5 at F = 0.5. The ellipse is
// the same shape at half height with faster growth.
void Ring(const Effect& e, int32_t kind) {
  const Sized<double> ring_growth = {0.15, 0.25, 0.4}, ellipse_growth = {0.2, 0.35, 0.6};
  const Sized<double> life_min = {10, 13, 18}, life_max = {12, 15, 20};
  const int32_t z = e.size;
  const int32_t t = Fresh(kind, z);
  SetParticleTypeShape(t, kShapeRing);
  if (kind == kEllipse) SetParticleTypeScale(t, 1, 0.5);
  const double growth = (kind == kEllipse ? ellipse_growth : ring_growth)[z];
  SetParticleTypeSize(t, 0, 0, growth * e.f, 0);
  SetParticleTypeColor1(t, e.color);
  SetParticleTypeAlpha2(t, 1, 0);
  SetParticleTypeLife(t, Life(life_min[z], e.f), Life(life_max[z], e.f));
  CreateParticles(e.system, t, 1, e.x, e.y);
}

// Flares leave in all directions and are pulled down, 270 being downward on the screen. They all
// come from one call, so if the system has no room for the full count none appears.
void Firework(const Effect& e) {
  const Sized<int32_t> count = {75, 150, 250};
  const Sized<double> speed_max = {3, 6, 8}, gravity = {0.1, 0.15, 0.17};
  const Sized<double> life_min = {15, 20, 30}, life_max = {25, 30, 40};
  const int32_t z = e.size;
  const int32_t t = Fresh(kFirework, 0);
  SetParticleTypeShape(t, kShapeFlare);
  SetParticleTypeSize(t, 0.1, 0.2, 0, 0);
  SetParticleTypeSpeed(t, 0.5 * e.f, speed_max[z] * e.f, 0, 0);
  SetParticleTypeDirection(t, 0, 360, 0, 0);
  SetParticleTypeGravity(t, gravity[z] * e.f, 270);
  SetParticleTypeColor1(t, e.color);
  SetParticleTypeAlpha2(t, 1, 0.4);
  SetParticleTypeLife(t, Life(life_min[z], e.f), Life(life_max[z], e.f));
  CreateParticles(e.system, t, count[z], e.x, e.y);
}

// Puffs that shrink while they fade. Only the rising kind sets a speed and a direction, 90 being
// straight up.
void Smoke(const Effect& e, int32_t kind) {
  const Sized<int32_t> count = {6, 11, 16}, scatter = {5, 15, 30};
  const Sized<double> size_min = {0.2, 0.4, 0.4}, size_max = {0.4, 0.7, 1.0};
  const Sized<double> speed_min = {3, 5, 6}, speed_max = {4, 6, 7};
  const Sized<double> life = {25, 30, 50};
  const int32_t z = e.size;
  const int32_t t = Fresh(kind, z);
  SetParticleTypeShape(t, kShapeExplosion);
  SetParticleTypeSize(t, size_min[z], size_max[z], -0.01 * e.f, 0);
  if (kind == kSmokeUp) {
    SetParticleTypeSpeed(t, speed_min[z] * e.f, speed_max[z] * e.f, 0, 0);
    SetParticleTypeDirection(t, 90, 90, 0, 0);
  }
  SetParticleTypeColor1(t, e.color);
  SetParticleTypeAlpha2(t, 0.4, 0);
  SetParticleTypeLife(t, Life(life[z], e.f), Life(life[z], e.f));
  const int32_t k = scatter[z];
  for (int32_t n = 0; n < count[z]; ++n) {
    // Offsets run from -k to k - 1: for the small size from -5 to 4. The two draws are separate
    // statements because C++ leaves the order of evaluating call arguments open, and the random
    // sequence must not depend on it.
    const int64_t i = ParticleRandomInteger(2 * k);
    const int64_t j = ParticleRandomInteger(2 * k);
    CreateParticles(e.system, t, 1, e.x - k + double(i), e.y - k + double(j));
  }
}

// Star, spark and flare: one particle that shrinks.
void Glint(const Effect& e, int32_t kind, int32_t shape) {
  const Sized<double> size = {0.4, 0.75, 1.2}, shrink = {-0.02, -0.03, -0.04};
  const Sized<double> life = {20, 25, 30};
  const int32_t z = e.size;
  const int32_t t = Fresh(kind, z);
  SetParticleTypeShape(t, shape);
  SetParticleTypeSize(t, size[z], size[z], shrink[z] * e.f, 0);
  SetParticleTypeOrientation(t, 0, 360, 0, 0, false);
  SetParticleTypeColor1(t, e.color);
  SetParticleTypeAlpha1(t, 1);
  SetParticleTypeLife(t, Life(life[z], e.f), Life(life[z], e.f));
  CreateParticles(e.system, t, 1, e.x, e.y);
}

// Fades in to 0.3 at half its life and out again, at a constant size and half height.
void Cloud(const Effect& e) {
  const Sized<double> size = {2, 4, 8};
  const int32_t z = e.size;
  const int32_t t = Fresh(kCloud, z);
  SetParticleTypeShape(t, kShapeExplosion);
  SetParticleTypeScale(t, 1, 0.5);
  SetParticleTypeSize(t, size[z], size[z], 0, 0);
  SetParticleTypeColor1(t, e.color);
  SetParticleTypeAlpha3(t, 0, 0.3, 0);
  SetParticleTypeLife(t, Life(100, e.f), Life(100, e.f));
  CreateParticles(e.system, t, 1, e.x, e.y);
}

// Rain and snow start above the room at random places across it.
void Fall(const Effect& e, int32_t kind) {
  // Without a room both sides count as 0: every drop starts at the same x, and snow gets a life of
  // 0, which is never drawn.
  const CRoom* room = CurrentRoom;
  const double width = room != nullptr ? room->room_width : 0;
  const double height = room != nullptr ? room->room_height : 0;
  const int32_t t = Fresh(kind, 0);
  int32_t count;
  double left;
  if (kind == kRain) {
    const Sized<int32_t> drops = {2, 5, 9};
    count = drops[e.size];
    left = 0;
    SetParticleTypeShape(t, kShapeLine);
    SetParticleTypeOrientation(t, 0, 0, 0, 0, true);
    SetParticleTypeSize(t, 0.2, 0.3, 0, 0);
    SetParticleTypeSpeed(t, 7 * e.f, 7 * e.f, 0, 0);
    // 260 is down and slightly to the left. That is why the starting places reach to 1.2 times the
    // room's width: drops from beyond the right edge drift in.
    SetParticleTypeDirection(t, 260, 260, 0, 0);
    SetParticleTypeAlpha1(t, 0.4);
    SetParticleTypeLife(t, Life(150, e.f), Life(150, e.f));
  } else {
    const Sized<int32_t> flakes = {1, 3, 7};
    count = flakes[e.size];
    left = -60;
    SetParticleTypeShape(t, kShapeSnow);
    SetParticleTypeOrientation(t, 0, 360, 0, 0, false);
    SetParticleTypeSize(t, 0.1, 0.25, 0, 0);
    SetParticleTypeSpeed(t, 2.5 * e.f, 3 * e.f, 0, 0);
    SetParticleTypeDirection(t, 240, 300, 0, 20);
    SetParticleTypeAlpha1(t, 0.6);
    // Snow's life follows the room's height. At 480 it is 240 steps, and the slowest, most slanted
    // flake falls about 2.5 * 0.866 * 240 = 520 before the wiggle, enough for the room and the
    // start above it.
    SetParticleTypeLife(t, Life(height * 0.5, e.f), Life(height * 0.5, e.f));
  }
  SetParticleTypeColor1(t, e.color);
  for (int32_t n = 0; n < count; ++n) {
    const double r = random_gen::RandomUniform();
    const int64_t j = ParticleRandomInteger(20);
    // y lies between -30 and -11, always above the room.
    CreateParticles(e.system, t, 1, 1.2 * r * width + left, double(j) - 30);
  }
}

}  // namespace

// Rooms or frame rates of 30 and below give 1, which also keeps a zero rate out of the division.
// While the measured rate roughly keeps up, the room speed decides: 60 at 60 gives 0.5. When it
// falls behind by 1.2 times or more, the measured rate does: 60 at 40 gives 30 / 40 = 0.75.
double EffectSpeedFactor() {
  const double s = CurrentRoom != nullptr ? CurrentRoom->room_speed : 30;
  const double f = Fps;
  if (s <= 30 || f <= 30) return 1;
  return s / f < 1.2 ? 30 / s : 30 / f;
}

void EnsureEffectSystems() {
  EnsureSystem(g_effects.below, kEffectDepthBelow);
  EnsureSystem(g_effects.above, kEffectDepthAbove);
  for (int32_t& type : g_effects.types) EnsureType(type);
}

// The systems and types are ensured before the kind is checked, so even an unknown kind creates
// them. The factor is taken once per call, so all parts of one effect use the same F.
int32_t CreateEffect(bool below, int32_t kind, int32_t size, int32_t color, double x, double y) {
  EnsureEffectSystems();
  if (kind < 0 || kind >= kEffectKindCount) return 0;
  const Effect e{below ? g_effects.below : g_effects.above,
                 size == 0   ? 0
                 : size == 2 ? 2
                             : 1,
                 color,
                 x,
                 y,
                 EffectSpeedFactor()};
  switch (Kind(kind)) {
    case kExplosion:
      Explosion(e);
      break;
    case kRing:
    case kEllipse:
      Ring(e, kind);
      break;
    case kFirework:
      Firework(e);
      break;
    case kSmoke:
    case kSmokeUp:
      Smoke(e, kind);
      break;
    case kStar:
      Glint(e, kind, kShapeStar);
      break;
    case kSpark:
      Glint(e, kind, kShapeSpark);
      break;
    case kFlare:
      Glint(e, kind, kShapeFlare);
      break;
    case kCloud:
      Cloud(e);
      break;
    case kRain:
    case kSnow:
      Fall(e, kind);
      break;
  }
  return 0;
}

// The ownership test keeps a script's system that reuses a freed id from being emptied.
void ClearEffects() {
  if (OwnedSystem(g_effects.below)) ClearParticles(g_effects.below);
  if (OwnedSystem(g_effects.above)) ClearParticles(g_effects.above);
}

// Gives the stored id unchecked; after a script destroyed the system it is out of date until
// EnsureEffectSystems runs.
int32_t EffectSystem(bool below) { return below ? g_effects.below : g_effects.above; }

// Only the ids are forgotten. Nothing is removed from the particle tables.
void ResetEffects() { g_effects = EffectState{}; }
