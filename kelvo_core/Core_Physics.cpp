// Core_Physics.cpp: the physics world's lists and the create, set, get and destroy exports of
// the nine element kinds with their node-handle twins.
#include "Core_Physics.h"

#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"

namespace kelvo {

// The member initialisers hand all nine lists the address of this World's own serials counter.
// Sharing it keeps a serial unique across kinds, so a ray's handle can never also match a surface.
World::World() = default;

// Hands out the type-free cursor interface, so a caller can walk a kind without knowing its record
// type. Takes no lock itself. The kind numbers 220 to 222 are not physics lists and end in the
// default, giving null.
CursorList* World::Kind(int32_t kind) {
  switch (kind) {
    case kKindSubstance:
      return &substance;
    case kKindRay:
      return &ray;
    case kKindCovalenceForce:
      return &covalence_force;
    case kKindForce:
      return &force;
    case kKindSurface:
      return &surface;
    case kKindParticle:
      return &particle;
    case kKindGlobalForce:
      return &global_force;
    case kKindBlackHole:
      return &black_hole;
    case kKindWaveForce:
      return &wave_force;
    default:
      return nullptr;
  }
}

// Takes no lock itself. Id counters run on: after elements 0 to 4 are cleared, the next one
// created gets id 5. A cursor keeps its old serial, which no longer finds anything, so the current
// element reads as unset until the cursor moves.
void World::ClearActive() {
  substance.Clear();
  ray.Clear();
  covalence_force.Clear();
  force.Clear();
  surface.Clear();
  particle.Clear();
  global_force.Clear();
  black_hole.Clear();
  wave_force.Clear();
}

namespace {

using Substance = KELVO_CORE_SUBSTANCE;
using Ray = KELVO_CORE_RAY;
using Covalence = KELVO_CORE_COVALENCE_FORCE;
using Force = KELVO_CORE_FORCE;
using Surface = KELVO_CORE_SURFACE;
using Particle = KELVO_CORE_PARTICLE;
using GlobalForce = KELVO_CORE_GLOBAL_FORCE;
using BlackHole = KELVO_CORE_BLACK_HOLE;
using WaveForce = KELVO_CORE_WAVE_FORCE;

// The exports call this before the lock is taken, which works because they only form a reference
// to a list here; the contents are first touched inside the helpers below, under the lock.
World& W() { return TheEngine().world; }

// A handle is the serial itself, not a pointer, so one whose element is gone fails the lookup
// instead of reaching freed memory.
NodeSerial NodeOf(kelvo_core_node n) { return static_cast<NodeSerial>(n); }

// The id is copied into the return value before the guard g is released. The reference from the
// list must not outlive the lock, since another thread could then erase the element.
template <class R>
double Create(ElementList<R>& l) {
  auto g = TheEngine().LockWorld();
  return l.Create().id;
}

// Create appends to the active list, so the last serial is that of the new element. This holds
// only because both calls run under one lock; between two separate locks another create could slip
// in and its handle would be returned.
template <class R>
kelvo_core_node CreateNode(ElementList<R>& l) {
  auto g = TheEngine().LockWorld();
  l.Create();
  return static_cast<kelvo_core_node>(l.LastSerial());
}

// Applies f to the element an id addresses: the current one for -1, else the one whose id
// equals the argument exactly. Unmatched ids do nothing.
template <class R, class F>
double SetById(ElementList<R>& l, double id, F f) {
  // The lock covers both the lookup and the write, so the element cannot vanish in between. The
  // current element is named by any id that truncates to -1, such as -1.9, while -2 and -0.5 match
  // nothing. The result is 1.0 whether or not an element was found, so a caller cannot learn of a
  // miss from it.
  auto g = TheEngine().LockWorld();
  if (R* r = l.Address(id, true)) f(*r);
  return 1.0;
}

// Only an exact serial matches here: the twins have no counterpart to the id -1 for the current
// element, and handle 0 finds nothing.
template <class R, class F>
int SetByNode(ElementList<R>& l, kelvo_core_node n, F f) {
  auto g = TheEngine().LockWorld();
  if (R* r = l.FindNode(NodeOf(n))) f(*r);
  return 1;
}

// Goes by exact id and not through Address, so unlike the setters and getters it does not take -1
// as the current element; -1 erases nothing. The result is 1.0 even when no element matched.
template <class R>
double Destroy(ElementList<R>& l, double id) {
  auto g = TheEngine().LockWorld();
  l.EraseId(id);
  return 1.0;
}

// Links that other elements hold to the erased one are not visited. They keep its id, which still
// reads back through a get, and its serial, which from now on finds nothing.
template <class R>
int DestroyNode(ElementList<R>& l, kelvo_core_node n) {
  auto g = TheEngine().LockWorld();
  l.EraseNode(NodeOf(n));
  return 1;
}

// A get of an unmatched element or an unlisted selector gives 0.0.
template <class R>
double GetById(ElementList<R>& l, double id, double selector,
               bool (*field)(const R&, int32_t, double*)) {
  auto g = TheEngine().LockWorld();
  // The default must be set first, because a field reader leaves v untouched for a selector it
  // does not know and its false result is dropped here. A stored 0.0 and a miss therefore look the
  // same to the caller.
  double v = 0.0;
  // The selector is cut to an integer, so 238.9 reads the same field as 238.
  if (const R* r = l.Address(id, true)) field(*r, TruncInt32(selector), &v);
  return v;
}

// Differs from GetById only in the lookup and in taking a selector that is already an integer; the
// field readers are shared, so a selector means the same to both twins.
template <class R>
double GetByNode(ElementList<R>& l, kelvo_core_node n, int32_t selector,
                 bool (*field)(const R&, int32_t, double*)) {
  auto g = TheEngine().LockWorld();
  double v = 0.0;
  if (const R* r = l.FindNode(NodeOf(n))) field(*r, selector, &v);
  return v;
}

// Serves three consecutive selectors as x, y and z: with first at 234, selector 235 gives y. Any
// other selector leaves v alone and returns false, so calls can be chained with ||.
bool ReadVec(Vec3 p, int32_t first, int32_t sel, double* v) {
  // The comma operator stores the value and then yields true as the result; the field readers
  // below use the same form.
  if (sel == first) return *v = p.x, true;
  if (sel == first + 1) return *v = p.y, true;
  if (sel == first + 2) return *v = p.z, true;
  return false;
}

// Answers 232 to 243 without a gap. The previous position q and the correction c have no selector
// and cannot be read through a get.
bool SubstanceField(const Substance& s, int32_t sel, double* v) {
  switch (sel) {
    case 232:
      return *v = s.id, true;
    case 233:
      return *v = s.object, true;
    case 237:
      return *v = s.range, true;
    case 238:
      return *v = s.mass, true;
    case 239:
      return *v = s.energy, true;
    case 240:
      return *v = Truth(s.solid), true;
    default:
      // The first call covers 234 to 236 and the second 241 to 243. Selector 242 fails the first,
      // then matches the second at first + 1 and gives v.y.
      return ReadVec(s.p, 234, sel, v) || ReadVec(s.v, 241, sel, v);
  }
}

// Answers 244 to 252, with the position at 245 to 247 right after the id.
bool RayField(const Ray& r, int32_t sel, double* v) {
  switch (sel) {
    case 244:
      return *v = r.id, true;
    case 248:
      return *v = r.alpha, true;
    case 249:
      return *v = r.beta, true;
    case 250:
      return *v = r.angle, true;
    case 251:
      return *v = r.energy, true;
    case 252:
      return *v = r.frequency, true;
    default:
      return ReadVec(r.p, 245, sel, v);
  }
}

// Gives the stored ids of the two substances, not their link serials, so an end whose substance
// has been erased still reads as its old id. An end that was never linked reads -1.
bool CovalenceField(const Covalence& c, int32_t sel, double* v) {
  switch (sel) {
    case 253:
      return *v = c.id, true;
    case 254:
      return *v = c.substance_1, true;
    case 255:
      return *v = c.substance_2, true;
    case 256:
      return *v = c.force, true;
    case 257:
      return *v = c.resilience, true;
    default:
      return false;
  }
}

// Answers 258 to 266, with the position at 259 to 261. The anchor reads as the id of a substance,
// or -1 if none was ever linked.
bool ForceField(const Force& f, int32_t sel, double* v) {
  switch (sel) {
    case 258:
      return *v = f.id, true;
    case 262:
      return *v = f.alpha, true;
    case 263:
      return *v = f.beta, true;
    case 264:
      return *v = f.force, true;
    case 265:
      return *v = f.speed, true;
    case 266:
      return *v = f.anchor, true;
    default:
      return ReadVec(f.p, 259, sel, v);
  }
}

// Answers 267 to 270 and 274 to 287. The gap from 271 to 273 holds the vertex numbers that
// StoreTextureCoord takes; as get selectors they return false, so a get gives 0.0.
bool SurfaceField(const Surface& s, int32_t sel, double* v) {
  switch (sel) {
    case 267:
      return *v = s.id, true;
    case 268:
    case 269:
    case 270:
      return *v = s.substance[sel - 268], true;
    case 274:
      return *v = s.texture, true;
    case 275:
      return *v = s.texture_value, true;
    case 285:
      return *v = s.diffusion, true;
    case 286:
      return *v = s.mirror, true;
    case 287:
      return *v = s.orientation, true;
    default:
      break;
  }
  // The offset from 276 splits into vertex (remainder by 3) and value (quotient by 3), which
  // crosses the [vertex][value] storage order. Selector 278 has offset 2, so vertex 2, value 0;
  // 279 has offset 3, so vertex 0, value 1; 284 has offset 8, the last entry [2][2].
  if (sel >= 276 && sel <= 284) {
    // Each group of three selectors reads one value position across the three vertices.
    *v = s.texture_coord[(sel - 276) % 3][(sel - 276) / 3];
    return true;
  }
  return false;
}

// Answers 290 to 295. A particle has no position of its own, only the id of the substance it is
// linked to.
bool ParticleField(const Particle& p, int32_t sel, double* v) {
  switch (sel) {
    case 290:
      return *v = p.id, true;
    case 291:
      return *v = p.substance, true;
    case 292:
      return *v = p.width, true;
    case 293:
      return *v = p.height, true;
    case 294:
      return *v = p.texture, true;
    case 295:
      return *v = p.texture_value, true;
    default:
      return false;
  }
}

// A global force has no position, so 297 to 299, where the other force kinds with a position keep
// x, y and z after the id, match nothing and a get gives 0.0.
bool GlobalForceField(const GlobalForce& f, int32_t sel, double* v) {
  switch (sel) {
    case 296:
      return *v = f.id, true;
    case 300:
      return *v = f.alpha, true;
    case 301:
      return *v = f.beta, true;
    case 302:
      return *v = f.force, true;
    default:
      return false;
  }
}

// Answers 303 to 309, with the position at 304 to 306. The anchor at 309 is the id of another list
// element of this same kind.
bool BlackHoleField(const BlackHole& h, int32_t sel, double* v) {
  switch (sel) {
    case 303:
      return *v = h.id, true;
    case 307:
      return *v = h.force, true;
    case 308:
      return *v = h.range, true;
    case 309:
      return *v = h.anchor, true;
    default:
      return ReadVec(h.p, 304, sel, v);
  }
}

// Answers 310 to 318, with the position at 311 to 313; the integer orientation is widened to
// double.
bool WaveForceField(const WaveForce& w, int32_t sel, double* v) {
  switch (sel) {
    case 310:
      return *v = w.id, true;
    case 314:
      return *v = w.force, true;
    case 315:
      return *v = w.range, true;
    case 316:
      return *v = w.length, true;
    case 317:
      return *v = w.speed, true;
    case 318:
      return *v = w.orientation, true;
    default:
      return ReadVec(w.p, 311, sel, v);
  }
}

// Link setters by id: the target list's element with the id (the last match) becomes the
// link; an id no element has changes nothing, so a link cannot be cleared this way.
template <class R, class T, class F>
double LinkById(ElementList<R>& l, double id, ElementList<T>& targets, double target, F store) {
  auto g = TheEngine().LockWorld();
  // The target is matched by exact id only, so -1 means the current element for id but names
  // nothing as a target. The link is kept as a serial beside the id: a substance that is
  // deactivated and activated again has its old id but a new serial, and must be linked anew.
  NodeSerial s = targets.SerialOf(target);
  if (s == 0) return 1.0;
  if (R* r = l.Address(id, true)) store(*r, target, s);
  return 1.0;
}

// Both handles must be live or nothing is written, so handle 0 as the target leaves the old link
// in place. The id is taken from the target itself, which leaves the record in the same state as
// LinkById would.
template <class R, class T, class F>
int LinkByNode(ElementList<R>& l, kelvo_core_node n, ElementList<T>& targets,
               kelvo_core_node target, F store) {
  auto g = TheEngine().LockWorld();
  R* r = l.FindNode(NodeOf(n));
  T* t = targets.FindNode(NodeOf(target));
  if (r && t) store(*r, t->id, NodeOf(target));
  return 1;
}

// Clamps to the range 0 to 1: 1.7 becomes 1.0 and -0.2 becomes 0.0.
double Mirror(double m) { return max(min(m, 1.0), 0.0); }

}  // namespace
}  // namespace kelvo

using namespace kelvo;

// The create, get and destroy exports of one kind.
#define KELVO_KIND_BASICS(kind, Field)                                                 \
  double kelvo_core_##kind##_create(void) { return Create(W().kind); }                 \
  kelvo_core_node kelvo_core_##kind##_create_di(void) { return CreateNode(W().kind); } \
  double kelvo_core_##kind##_get(double id, double selector) {                         \
    return GetById(W().kind, id, selector, Field);                                     \
  }                                                                                    \
  double kelvo_core_##kind##_get_di(kelvo_core_node node, int selector) {              \
    return GetByNode(W().kind, node, selector, Field);                                 \
  }                                                                                    \
  double kelvo_core_##kind##_destroy(double id) { return Destroy(W().kind, id); }      \
  int kelvo_core_##kind##_destroy_di(kelvo_core_node node) { return DestroyNode(W().kind, node); }

// A setter of one double field, and of a position, with their twins.
#define KELVO_SET_FIELD(kind, op, Rec, expr)                              \
  double kelvo_core_##kind##_##op(double id, double value) {              \
    return SetById(W().kind, id, [=](Rec& r) { expr; });                  \
  }                                                                       \
  int kelvo_core_##kind##_##op##_di(kelvo_core_node node, double value) { \
    return SetByNode(W().kind, node, [=](Rec& r) { expr; });              \
  }
// For kinds whose position is a lone p. Substances write out their own setter, since they must
// also decide what happens to the previous position q.
#define KELVO_SET_POSITION(kind, Rec)                                                           \
  double kelvo_core_##kind##_set_position(double id, double x, double y, double z) {            \
    return SetById(W().kind, id, [=](Rec& r) { r.p = {x, y, z}; });                             \
  }                                                                                             \
  int kelvo_core_##kind##_set_position_di(kelvo_core_node node, double x, double y, double z) { \
    return SetByNode(W().kind, node, [=](Rec& r) { r.p = {x, y, z}; });                         \
  }

extern "C" {

// Substances.
KELVO_KIND_BASICS(substance, SubstanceField)
KELVO_SET_FIELD(substance, set_object, Substance, r.object = value)
KELVO_SET_FIELD(substance, set_range, Substance, r.range = value)
KELVO_SET_FIELD(substance, set_mass, Substance, r.mass = value)
KELVO_SET_FIELD(substance, set_energy, Substance, r.energy = value)

// The game export keeps the old position as the previous one (so inertion move mode turns a
// jump into velocity); the twin places the substance without a jump.
double kelvo_core_substance_set_position(double id, double x, double y, double z) {
  // q must be saved before p is overwritten, or the jump would be lost. Moving from (1, 0, 0) to
  // (5, 0, 0) leaves q at (1, 0, 0), a difference of (4, 0, 0).
  return SetById(W().substance, id, [=](Substance& r) {
    r.q = r.p;
    r.p = {x, y, z};
  });
}
int kelvo_core_substance_set_position_di(kelvo_core_node node, double x, double y, double z) {
  // Setting both to the same point leaves a difference of zero between position and previous
  // position.
  return SetByNode(W().substance, node, [=](Substance& r) { r.p = r.q = {x, y, z}; });
}
double kelvo_core_substance_set_solid(double id, double flag) {
  // Any value other than zero counts as solid, negative ones and fractions too.
  return SetById(W().substance, id, [=](Substance& r) { r.solid = flag != 0.0; });
}
int kelvo_core_substance_set_solid_di(kelvo_core_node node, bool flag) {
  return SetByNode(W().substance, node, [=](Substance& r) { r.solid = flag; });
}
// Adds to the inertion already there, so (1, 0, 0) followed by (2, 0, 0) makes (3, 0, 0). Mass
// plays no part in the sum.
double kelvo_core_substance_add_inertion(double id, double dx, double dy, double dz) {
  return SetById(W().substance, id, [=](Substance& r) { r.v += Vec3{dx, dy, dz}; });
}
int kelvo_core_substance_add_inertion_di(kelvo_core_node node, double dx, double dy, double dz) {
  return SetByNode(W().substance, node, [=](Substance& r) { r.v += Vec3{dx, dy, dz}; });
}
// Clears v alone. The previous position q stays, so a gap that an earlier set_position left
// between p and q is still there afterwards.
double kelvo_core_substance_reset_inertion(double id) {
  return SetById(W().substance, id, [](Substance& r) { r.v = {}; });
}
int kelvo_core_substance_reset_inertion_di(kelvo_core_node node) {
  return SetByNode(W().substance, node, [](Substance& r) { r.v = {}; });
}

// Rays.
KELVO_KIND_BASICS(ray, RayField)
KELVO_SET_POSITION(ray, Ray)
KELVO_SET_FIELD(ray, set_alpha, Ray, r.alpha = value)
KELVO_SET_FIELD(ray, set_beta, Ray, r.beta = value)
KELVO_SET_FIELD(ray, set_angle, Ray, r.angle = value)
KELVO_SET_FIELD(ray, set_energy, Ray, r.energy = value)
KELVO_SET_FIELD(ray, set_frequency, Ray, r.frequency = value)

// Covalence forces.
KELVO_KIND_BASICS(covalence_force, CovalenceField)
KELVO_SET_FIELD(covalence_force, set_force, Covalence, r.force = value)
KELVO_SET_FIELD(covalence_force, set_resilience, Covalence, r.resilience = value)

static void StoreCovalenceLink(Covalence& c, int32_t slot, double id, NodeSerial s) {
  // A slot is named by the same number that reads it in CovalenceField. The id and the serial must
  // be written together, or a get would report one substance while the link followed another. Any
  // other slot changes nothing.
  if (slot == 254) {
    c.substance_1 = id;
    c.link_1 = s;
  } else if (slot == 255) {
    c.substance_2 = id;
    c.link_2 = s;
  }
}
double kelvo_core_covalence_force_set_substance(double id, double slot, double substance) {
  // Truncated once here, so 254.9 names slot 254 and the shared store function deals only in
  // integers.
  int32_t sl = TruncInt32(slot);
  return LinkById(W().covalence_force, id, W().substance, substance,
                  [sl](Covalence& c, double t, NodeSerial s) { StoreCovalenceLink(c, sl, t, s); });
}
int kelvo_core_covalence_force_set_substance_di(kelvo_core_node node, int slot,
                                                kelvo_core_node substance) {
  return LinkByNode(
      W().covalence_force, node, W().substance, substance,
      [slot](Covalence& c, double t, NodeSerial s) { StoreCovalenceLink(c, slot, t, s); });
}

// Forces.
KELVO_KIND_BASICS(force, ForceField)
KELVO_SET_POSITION(force, Force)
KELVO_SET_FIELD(force, set_alpha, Force, r.alpha = value)
KELVO_SET_FIELD(force, set_beta, Force, r.beta = value)
KELVO_SET_FIELD(force, set_force, Force, r.force = value)
KELVO_SET_FIELD(force, set_speed, Force, r.speed = value)

double kelvo_core_force_set_anchor(double id, double substance) {
  // Here the anchor is looked up among the substances, unlike a black hole's anchor, so an id is
  // read in a different list for each kind.
  return LinkById(W().force, id, W().substance, substance, [](Force& f, double t, NodeSerial s) {
    f.anchor = t;
    f.link = s;
  });
}
int kelvo_core_force_set_anchor_di(kelvo_core_node node, kelvo_core_node substance) {
  return LinkByNode(W().force, node, W().substance, substance,
                    [](Force& f, double t, NodeSerial s) {
                      f.anchor = t;
                      f.link = s;
                    });
}

// Surfaces.
KELVO_KIND_BASICS(surface, SurfaceField)
KELVO_SET_FIELD(surface, set_diffusion, Surface, r.diffusion = value)
KELVO_SET_FIELD(surface, set_mirror, Surface, r.mirror = Mirror(value))

static void StoreSurfaceLink(Surface& f, int32_t slot, double id, NodeSerial s) {
  // The range test must come before the subtraction is used as an index: 268 to 270 map to entries
  // 0 to 2 of both arrays, and anything outside would miss them.
  if (slot >= 268 && slot <= 270) {
    f.substance[slot - 268] = id;
    f.link[slot - 268] = s;
  }
}
// Each call fills one corner, so a new surface, whose three corners start at -1, needs three calls
// with slots 268, 269 and 270 to be fully linked.
double kelvo_core_surface_set_substance(double id, double slot, double substance) {
  int32_t sl = TruncInt32(slot);
  return LinkById(W().surface, id, W().substance, substance,
                  [sl](Surface& f, double t, NodeSerial s) { StoreSurfaceLink(f, sl, t, s); });
}
int kelvo_core_surface_set_substance_di(kelvo_core_node node, int slot, kelvo_core_node substance) {
  return LinkByNode(
      W().surface, node, W().substance, substance,
      [slot](Surface& f, double t, NodeSerial s) { StoreSurfaceLink(f, slot, t, s); });
}
// The texture is stored as given, without a lookup and without a serial, so unlike a substance
// link it accepts an id that names nothing.
double kelvo_core_surface_set_texture(double id, double texture, double value) {
  int32_t v = TruncInt32(value);
  return SetById(W().surface, id, [=](Surface& r) {
    r.texture = texture;
    r.texture_value = v;
  });
}
int kelvo_core_surface_set_texture_di(kelvo_core_node node, double texture, int value) {
  return SetByNode(W().surface, node, [=](Surface& r) {
    r.texture = texture;
    r.texture_value = value;
  });
}
// Vertices are numbered 271 to 273 and all three values of one are replaced at once. What is
// written for vertex 272 reads back through selectors 277, 280 and 283, not through three
// neighbouring ones.
static void StoreTextureCoord(Surface& r, int32_t vertex, double a, double b, double c) {
  if (vertex < 271 || vertex > 273) return;
  double* t = r.texture_coord[vertex - 271];
  t[0] = a;
  t[1] = b;
  t[2] = c;
}
double kelvo_core_surface_set_texture_coord(double id, double vertex, double a, double b,
                                            double c) {
  int32_t v = TruncInt32(vertex);
  return SetById(W().surface, id, [=](Surface& r) { StoreTextureCoord(r, v, a, b, c); });
}
int kelvo_core_surface_set_texture_coord_di(kelvo_core_node node, int vertex, double a, double b,
                                            double c) {
  return SetByNode(W().surface, node, [=](Surface& r) { StoreTextureCoord(r, vertex, a, b, c); });
}
// The integer is stored without a range check and reads back through selector 287; a new surface
// starts at 288.
double kelvo_core_surface_set_orientation(double id, double orientation) {
  int32_t o = TruncInt32(orientation);
  return SetById(W().surface, id, [=](Surface& r) { r.orientation = o; });
}
int kelvo_core_surface_set_orientation_di(kelvo_core_node node, int orientation) {
  return SetByNode(W().surface, node, [=](Surface& r) { r.orientation = orientation; });
}

// Particles.
KELVO_KIND_BASICS(particle, ParticleField)
double kelvo_core_particle_set_substance(double id, double substance) {
  // Replaces the particle's single link. An id that no active substance has leaves the earlier
  // link and its id as they were.
  return LinkById(W().particle, id, W().substance, substance,
                  [](Particle& p, double t, NodeSerial s) {
                    p.substance = t;
                    p.link = s;
                  });
}
int kelvo_core_particle_set_substance_di(kelvo_core_node node, kelvo_core_node substance) {
  return LinkByNode(W().particle, node, W().substance, substance,
                    [](Particle& p, double t, NodeSerial s) {
                      p.substance = t;
                      p.link = s;
                    });
}
// Width and height are stored together without a check, so zero and negative sizes are kept as
// given.
double kelvo_core_particle_set_size(double id, double width, double height) {
  return SetById(W().particle, id, [=](Particle& r) {
    r.width = width;
    r.height = height;
  });
}
int kelvo_core_particle_set_size_di(kelvo_core_node node, double width, double height) {
  return SetByNode(W().particle, node, [=](Particle& r) {
    r.width = width;
    r.height = height;
  });
}
// Like the surface setter, this cuts value to an integer and keeps the texture id without looking
// it up.
double kelvo_core_particle_set_texture(double id, double texture, double value) {
  int32_t v = TruncInt32(value);
  return SetById(W().particle, id, [=](Particle& r) {
    r.texture = texture;
    r.texture_value = v;
  });
}
int kelvo_core_particle_set_texture_di(kelvo_core_node node, double texture, int value) {
  return SetByNode(W().particle, node, [=](Particle& r) {
    r.texture = texture;
    r.texture_value = value;
  });
}

// Global forces.
KELVO_KIND_BASICS(global_force, GlobalForceField)
KELVO_SET_FIELD(global_force, set_alpha, GlobalForce, r.alpha = value)
KELVO_SET_FIELD(global_force, set_beta, GlobalForce, r.beta = value)
KELVO_SET_FIELD(global_force, set_force, GlobalForce, r.force = value)

// Black holes; the anchor names another black hole, the exit of captured substances.
KELVO_KIND_BASICS(black_hole, BlackHoleField)
KELVO_SET_POSITION(black_hole, BlackHole)
KELVO_SET_FIELD(black_hole, set_force, BlackHole, r.force = value)
KELVO_SET_FIELD(black_hole, set_range, BlackHole, r.range = value)
double kelvo_core_black_hole_set_anchor(double id, double black_hole) {
  // Element and target come from the same list, and both lookups run under one lock. The link goes
  // one way: anchoring hole 0 to hole 1 leaves hole 1's own anchor unchanged, so a way back needs
  // a second call.
  return LinkById(W().black_hole, id, W().black_hole, black_hole,
                  [](BlackHole& h, double t, NodeSerial s) {
                    h.anchor = t;
                    h.link = s;
                  });
}
int kelvo_core_black_hole_set_anchor_di(kelvo_core_node node, kelvo_core_node black_hole) {
  return LinkByNode(W().black_hole, node, W().black_hole, black_hole,
                    [](BlackHole& h, double t, NodeSerial s) {
                      h.anchor = t;
                      h.link = s;
                    });
}

// Wave forces.
KELVO_KIND_BASICS(wave_force, WaveForceField)
KELVO_SET_POSITION(wave_force, WaveForce)
KELVO_SET_FIELD(wave_force, set_force, WaveForce, r.force = value)
KELVO_SET_FIELD(wave_force, set_range, WaveForce, r.range = value)
KELVO_SET_FIELD(wave_force, set_length, WaveForce, r.length = value)
KELVO_SET_FIELD(wave_force, set_speed, WaveForce, r.speed = value)
double kelvo_core_wave_force_set_orientation(double id, double orientation) {
  // A fraction is dropped before the value is stored, and no range is enforced. A wave force that
  // was never given an orientation holds -1.
  int32_t o = TruncInt32(orientation);
  return SetById(W().wave_force, id, [=](WaveForce& r) { r.orientation = o; });
}
int kelvo_core_wave_force_set_orientation_di(kelvo_core_node node, int orientation) {
  return SetByNode(W().wave_force, node, [=](WaveForce& r) { r.orientation = orientation; });
}

}  // extern "C"
