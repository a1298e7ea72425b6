// The particle engine: the table of particle types, the table of particle
// systems with their particles, emitters, attractors, destroyers, deflectors
// and changers, the creation of particles with their random draws, the step
// of a system in its phases, and the drawing of systems merged into the room.
//
// Every table follows one rule: creating takes the lowest unused entry, or
// grows the table by one; destroying clears the entry to its defaults and
// frees it; destroying all of a kind empties the table. Entries never move,
// so an id stays valid until it is destroyed. Operations on an invalid id do
// nothing. All random numbers come from the game's one generator, drawn in a
// fixed order, so a seeded game repeats.
#pragma once

#include <cstdint>
#include <vector>

class CSprite;

struct RParticleType {
  bool used = false;
  int32_t sprite = -1;
  bool animate = true;
  bool stretch = false;  // the animation spread over the life
  bool random_start = false;
  int32_t shape = 0;
  double size_min = 1, size_max = 1, size_increment = 0, size_wiggle = 0;
  double xscale = 1, yscale = 1;
  int32_t life_min = 100, life_max = 100;
  int32_t death_type = 0, death_number = 0;
  int32_t step_type = 0, step_number = 0;
  double speed_min = 0, speed_max = 0, speed_increment = 0, speed_wiggle = 0;
  double direction_min = 0, direction_max = 0, direction_increment = 0, direction_wiggle = 0;
  double gravity_amount = 0, gravity_direction = 270;
  double gravity_x = 0, gravity_y = 0;  // the pull as a vector, made when it is set
  double orientation_min = 0, orientation_max = 0, orientation_increment = 0,
         orientation_wiggle = 0;
  bool orientation_relative = false;  // the motion direction is added
  int32_t color_mode = 0;
  // Colours (BGR) or channel ranges, by colour mode.
  double color[6] = {16777215, 16777215, 16777215, 0, 0, 0};
  double alpha_start = 1, alpha_middle = 1, alpha_end = 1;
  bool additive = false;
  // Made by the effects for themselves; a type a script made in a freed
  // effect slot is never taken for theirs.
  bool effect_owned = false;
};

struct RParticle {
  bool alive = false;
  int32_t type = 0;
  int32_t age = 0;
  int32_t life = 0;
  double x = 0, y = 0;
  double xprevious = 0, yprevious = 0;
  double speed = 0;
  double direction = 0;
  double orientation = 0;
  int32_t color = 0;
  double alpha = 0;
  double size = 0;
  int32_t image_offset = 0;
  int32_t seed = 0;  // 0..99999, the phase of the wiggles
};

struct RParticleEmitter {
  bool used = false;
  int32_t stream_number = 0;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t distribution = 0;
  int32_t shape = 0;
  int32_t stream_type = 0;
};

struct RParticleAttractor {
  bool used = false;
  double x = 0, y = 0;
  double force = 0;
  double distance = 0;
  int32_t kind = 0;
  bool additive = true;
};

struct RParticleDestroyer {
  bool used = false;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t shape = 0;
};

struct RParticleDeflector {
  bool used = false;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t kind = 0;
  double friction = 0;
};

struct RParticleChanger {
  bool used = false;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t shape = 0;
  int32_t type_from = -1;
  int32_t type_to = -1;
  int32_t kind = 0;
};

struct RParticleSystem {
  bool used = false;
  // The particles in creation order; the vector's capacity is the array's.
  std::vector<RParticle> particles;
  std::vector<RParticleEmitter> emitters;
  std::vector<RParticleAttractor> attractors;
  std::vector<RParticleDestroyer> destroyers;
  std::vector<RParticleDeflector> deflectors;
  std::vector<RParticleChanger> changers;
  bool old_to_new = true;
  double depth = 0;
  double x = 0, y = 0;  // drawing offset
  bool auto_update = true;
  bool auto_draw = true;
  // Made by the effects for themselves (see RParticleType).
  bool effect_owned = false;
  // The room drawing pass that last drew the system.
  uint64_t drawn_pass = 0;
};

// Most particles one system holds: a request that would pass it, or that
// cannot get its memory, creates none.
inline constexpr int64_t kMaxSystemParticles = int64_t(1) << 22;

// Codes of the script constants.
inline constexpr int32_t kDistributionGaussian = 1;
inline constexpr int32_t kRegionEllipse = 1;
inline constexpr int32_t kRegionDiamond = 2;
inline constexpr int32_t kRegionLine = 3;

// --- Helpers -----------------------------------------------------------------

// A number between min and max (linear, or gaussian for distribution 1);
// min itself, drawing nothing, when max is not above min.
double ParticleRandom(int32_t distribution, double min, double max);
// A random integer 0..n-1 from exactly one draw (also for n = 1).
int64_t ParticleRandomInteger(int64_t n);
// Direction (degrees, 0..360) and length of a vector (y down).
void VectorToPolar(double vx, double vy, double& direction, double& speed);
void PolarToVector(double direction, double speed, double& vx, double& vy);
// The particle's colour now, also stored in it.
int32_t ComputeParticleColor(RParticle& particle);
void InitParticle(int32_t type, RParticle& particle, double x, double y);
// Makes the 14 shape sprites once.
void BuildParticleShapes();
// Frees the shape sprites and their textures (while the device they were made
// on is there); the next use makes them again.
void FreeParticleShapes();
// The sprite of shape 0..13 with its textures on the current device, or null.
const CSprite* ParticleShapeSprite(int32_t shape);

// --- Particle types ------------------------------------------------------------

int32_t CreateParticleType();
void DestroyParticleType(int32_t t);
void DestroyAllParticleTypes();
bool ParticleTypeExists(int32_t t);
void ClearParticleType(int32_t t);
// The type of a valid id, or null.
RParticleType* GetParticleType(int32_t t);
int32_t ParticleTypeCount();
void SetParticleTypeShape(int32_t t, int32_t shape);
void SetParticleTypeSprite(int32_t t, int32_t sprite, bool animate, bool stretch,
                           bool random_start);
void SetParticleTypeSize(int32_t t, double min, double max, double increment, double wiggle);
void SetParticleTypeScale(int32_t t, double xscale, double yscale);
void SetParticleTypeLife(int32_t t, int32_t min, int32_t max);
void SetParticleTypeStep(int32_t t, int32_t number, int32_t type);
void SetParticleTypeDeath(int32_t t, int32_t number, int32_t type);
void SetParticleTypeSpeed(int32_t t, double min, double max, double increment, double wiggle);
void SetParticleTypeDirection(int32_t t, double min, double max, double increment, double wiggle);
void SetParticleTypeOrientation(int32_t t, double min, double max, double increment, double wiggle,
                                bool relative);
void SetParticleTypeGravity(int32_t t, double amount, double direction);
void SetParticleTypeColor1(int32_t t, double color);
void SetParticleTypeColor2(int32_t t, double start, double end);
void SetParticleTypeColor3(int32_t t, double start, double middle, double end);
void SetParticleTypeColorRGB(int32_t t, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax,
                             int32_t bmin, int32_t bmax);
void SetParticleTypeColorHSV(int32_t t, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax,
                             int32_t vmin, int32_t vmax);
void SetParticleTypeColorMix(int32_t t, double color1, double color2);
void SetParticleTypeAlpha1(int32_t t, double alpha);
void SetParticleTypeAlpha2(int32_t t, double start, double end);
void SetParticleTypeAlpha3(int32_t t, double start, double middle, double end);
void SetParticleTypeBlend(int32_t t, bool additive);

// --- Particle systems --------------------------------------------------------

int32_t CreateParticleSystem();
void DestroyParticleSystem(int32_t s);
void DestroyAllParticleSystems();
bool ParticleSystemExists(int32_t s);
void ClearParticleSystem(int32_t s);
// The system of a valid id, or null.
RParticleSystem* GetParticleSystem(int32_t s);
int32_t ParticleSystemCount();
void SetParticleSystemDrawOrder(int32_t s, bool old_to_new);
void SetParticleSystemDepth(int32_t s, double depth);
void SetParticleSystemPosition(int32_t s, double x, double y);
void SetParticleSystemAutoUpdate(int32_t s, bool on);
void SetParticleSystemAutoDraw(int32_t s, bool on);
void CreateParticles(int32_t s, int32_t type, int64_t number, double x, double y);
void CreateParticlesColor(int32_t s, int32_t type, int32_t color, int64_t number, double x,
                          double y);
void ClearParticles(int32_t s);
int32_t ParticleCount(int32_t s);

// --- Emitters, attractors, destroyers, deflectors, changers ---------------------

int32_t CreateParticleEmitter(int32_t s);
void DestroyParticleEmitter(int32_t s, int32_t e);
void DestroyAllParticleEmitters(int32_t s);
bool ParticleEmitterExists(int32_t s, int32_t e);
void ClearParticleEmitter(int32_t s, int32_t e);
void SetParticleEmitterRegion(int32_t s, int32_t e, double xmin, double xmax, double ymin,
                              double ymax, int32_t shape, int32_t distribution);
void BurstParticleEmitter(int32_t s, int32_t e, int32_t type, int64_t number);
void SetParticleEmitterStream(int32_t s, int32_t e, int32_t type, int32_t number);

int32_t CreateParticleAttractor(int32_t s);
void DestroyParticleAttractor(int32_t s, int32_t a);
void DestroyAllParticleAttractors(int32_t s);
bool ParticleAttractorExists(int32_t s, int32_t a);
void ClearParticleAttractor(int32_t s, int32_t a);
void SetParticleAttractorPosition(int32_t s, int32_t a, double x, double y);
void SetParticleAttractorForce(int32_t s, int32_t a, double force, double distance, int32_t kind,
                               bool additive);

int32_t CreateParticleDestroyer(int32_t s);
void DestroyParticleDestroyer(int32_t s, int32_t d);
void DestroyAllParticleDestroyers(int32_t s);
bool ParticleDestroyerExists(int32_t s, int32_t d);
void ClearParticleDestroyer(int32_t s, int32_t d);
void SetParticleDestroyerRegion(int32_t s, int32_t d, double xmin, double xmax, double ymin,
                                double ymax, int32_t shape);

int32_t CreateParticleDeflector(int32_t s);
void DestroyParticleDeflector(int32_t s, int32_t d);
void DestroyAllParticleDeflectors(int32_t s);
bool ParticleDeflectorExists(int32_t s, int32_t d);
void ClearParticleDeflector(int32_t s, int32_t d);
void SetParticleDeflectorRegion(int32_t s, int32_t d, double xmin, double xmax, double ymin,
                                double ymax);
void SetParticleDeflectorKind(int32_t s, int32_t d, int32_t kind);
void SetParticleDeflectorFriction(int32_t s, int32_t d, double friction);

int32_t CreateParticleChanger(int32_t s);
void DestroyParticleChanger(int32_t s, int32_t c);
void DestroyAllParticleChangers(int32_t s);
bool ParticleChangerExists(int32_t s, int32_t c);
void ClearParticleChanger(int32_t s, int32_t c);
void SetParticleChangerRegion(int32_t s, int32_t c, double xmin, double xmax, double ymin,
                              double ymax, int32_t shape);
void SetParticleChangerTypes(int32_t s, int32_t c, int32_t type_from, int32_t type_to);
void SetParticleChangerKind(int32_t s, int32_t c, int32_t kind);

// --- Step and drawing --------------------------------------------------------

// One step of every valid system with automatic update, in id order (the game
// loop calls it after the end step).
void UpdateAllParticleSystems();
void UpdateParticleSystem(int32_t s);
void DrawParticleSystem(int32_t s);
void DrawParticle(const RParticle& particle, double xoffset, double yoffset);
// Highest depth of the valid systems with automatic drawing; -1e9 without any.
double MaxParticleSystemDepth();
// Highest such depth strictly below d; -1e9 without any.
double MaxParticleSystemDepthBelow(double d);
// Draws every valid system with automatic drawing within 0.01 of d, in id order.
void DrawParticleSystemsAtDepth(double d);
// The room drawing's merge: a pass (one per drawn view) draws each system
// once, at the first depth that reaches it.
void BeginParticleDrawPass();
void DrawParticleSystemsAtDepthOnce(double d);

// Empties both tables (a new program's state; tests).
void ResetParticleTables();
