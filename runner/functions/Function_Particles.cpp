// Ids, counts, kinds, shapes, colours and other whole numbers are rounded
// (ties to even), reals pass as they are, and a truth is at least 0.5.
#include "functions/Function_Particles.h"

#include "base/Support_Number.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"

namespace {

// The argument's real field is read without looking at what kind of value it holds. With ties
// going to even, 2.5 gives 2 and 3.5 gives 4, so an id of 2.5 addresses item 2.
inline int32_t I(const RValue& v) { return number::RoundToInt32(v.real); }
inline double R(const RValue& v) { return v.real; }
// 0.5 itself is true, while 0.49 and all negative numbers are false, so -1 does not count as true
// here. This differs from I, where 0.5 rounds to 0; swapping the two helpers would change the
// outcome for such values.
inline bool B(const RValue& v) { return v.real >= 0.5; }

// Gives each routine the signature that the table's function pointers need. The two instances and
// the argument count are left unnamed, so a body cannot check how many arguments came in: the
// count in the routine's row must be at least its highest index into a plus one. Routines with
// nothing to return leave result untouched.
#define ROUTINE(name) void name(CInstance*, CInstance*, int, const RValue* a, RValue& result)

// --- Particle types ---

ROUTINE(F_PartTypeCreate) { result.SetReal(CreateParticleType()); }
ROUTINE(F_PartTypeDestroy) { DestroyParticleType(I(a[0])); }
// The bool becomes a real 1 or 0, since script truths are plain numbers; the other Exists routines
// do the same.
ROUTINE(F_PartTypeExists) { result.SetReal(ParticleTypeExists(I(a[0])) ? 1 : 0); }
ROUTINE(F_PartTypeClear) { ClearParticleType(I(a[0])); }
ROUTINE(F_PartTypeShape) { SetParticleTypeShape(I(a[0]), I(a[1])); }
// The last three arguments are independent truths: 1, 0 and 0.4 arrive as true, false and false.
ROUTINE(F_PartTypeSprite) { SetParticleTypeSprite(I(a[0]), I(a[1]), B(a[2]), B(a[3]), B(a[4])); }
ROUTINE(F_PartTypeSize) { SetParticleTypeSize(I(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4])); }
ROUTINE(F_PartTypeScale) { SetParticleTypeScale(I(a[0]), R(a[1]), R(a[2])); }
// Both bounds are whole numbers here, unlike the size and speed routines, so 20.5 and 30.5 are
// passed on as 20 and 30.
ROUTINE(F_PartTypeLife) { SetParticleTypeLife(I(a[0]), I(a[1]), I(a[2])); }
// The first number after the type id is rounded before the call, so a fraction such as 0.5 arrives
// as 0 and 1.5 as 2.
ROUTINE(F_PartTypeStep) { SetParticleTypeStep(I(a[0]), I(a[1]), I(a[2])); }
ROUTINE(F_PartTypeDeath) { SetParticleTypeDeath(I(a[0]), I(a[1]), I(a[2])); }
ROUTINE(F_PartTypeSpeed) { SetParticleTypeSpeed(I(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4])); }
ROUTINE(F_PartTypeDirection) {
  SetParticleTypeDirection(I(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]));
}
// Takes the same five arguments as the direction routine plus a truth at the end, which is why its
// row asks for 6.
ROUTINE(F_PartTypeOrientation) {
  SetParticleTypeOrientation(I(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), B(a[5]));
}
ROUTINE(F_PartTypeGravity) { SetParticleTypeGravity(I(a[0]), R(a[1]), R(a[2])); }
ROUTINE(F_PartTypeColorMix) { SetParticleTypeColorMix(I(a[0]), I(a[1]), I(a[2])); }
ROUTINE(F_PartTypeColorRGB) {
  SetParticleTypeColorRGB(I(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), I(a[6]));
}
ROUTINE(F_PartTypeColorHSV) {
  SetParticleTypeColorHSV(I(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), I(a[6]));
}
ROUTINE(F_PartTypeColor1) { SetParticleTypeColor1(I(a[0]), I(a[1])); }
ROUTINE(F_PartTypeColor2) { SetParticleTypeColor2(I(a[0]), I(a[1]), I(a[2])); }
// Serves two rows of the table, part_type_color3 and part_type_color, so a change here alters both
// script functions.
ROUTINE(F_PartTypeColor3) { SetParticleTypeColor3(I(a[0]), I(a[1]), I(a[2]), I(a[3])); }
ROUTINE(F_PartTypeAlpha1) { SetParticleTypeAlpha1(I(a[0]), R(a[1])); }
ROUTINE(F_PartTypeAlpha2) { SetParticleTypeAlpha2(I(a[0]), R(a[1]), R(a[2])); }
// Also reached under two names, part_type_alpha3 and part_type_alpha.
ROUTINE(F_PartTypeAlpha3) { SetParticleTypeAlpha3(I(a[0]), R(a[1]), R(a[2]), R(a[3])); }
ROUTINE(F_PartTypeBlend) { SetParticleTypeBlend(I(a[0]), B(a[1])); }

// --- Particle systems and particles ---

ROUTINE(F_PartSystemCreate) { result.SetReal(CreateParticleSystem()); }
ROUTINE(F_PartSystemDestroy) { DestroyParticleSystem(I(a[0])); }
ROUTINE(F_PartSystemExists) { result.SetReal(ParticleSystemExists(I(a[0])) ? 1 : 0); }
ROUTINE(F_PartSystemClear) { ClearParticleSystem(I(a[0])); }
ROUTINE(F_PartSystemDrawOrder) { SetParticleSystemDrawOrder(I(a[0]), B(a[1])); }
// The depth is handed on as a real, so a fractional depth is not rounded at this point.
ROUTINE(F_PartSystemDepth) { SetParticleSystemDepth(I(a[0]), R(a[1])); }
ROUTINE(F_PartSystemPosition) { SetParticleSystemPosition(I(a[0]), R(a[1]), R(a[2])); }
ROUTINE(F_PartSystemAutomaticUpdate) { SetParticleSystemAutoUpdate(I(a[0]), B(a[1])); }
ROUTINE(F_PartSystemAutomaticDraw) { SetParticleSystemAutoDraw(I(a[0]), B(a[1])); }
ROUTINE(F_PartSystemUpdate) { UpdateParticleSystem(I(a[0])); }
ROUTINE(F_PartSystemDrawit) { DrawParticleSystem(I(a[0])); }
// Scripts give the position second and third, but the callee wants its whole numbers first and the
// coordinates last. Script arguments (1, 10.5, 20, 3, 5) therefore become the call (1, 3, 5, 10.5,
// 20).
ROUTINE(F_PartParticlesCreate) { CreateParticles(I(a[0]), I(a[3]), I(a[4]), R(a[1]), R(a[2])); }
// Same reordering as above, with the sixth script argument placed fourth, just before the
// coordinates.
ROUTINE(F_PartParticlesCreateColor) {
  CreateParticlesColor(I(a[0]), I(a[3]), I(a[4]), I(a[5]), R(a[1]), R(a[2]));
}
ROUTINE(F_PartParticlesClear) { ClearParticles(I(a[0])); }
ROUTINE(F_PartParticlesCount) { result.SetReal(ParticleCount(I(a[0]))); }

// --- Elements: the five operations every kind has ---

#define ELEMENT_ROUTINES(Kind)                                                     \
  ROUTINE(F_Part##Kind##Create) { result.SetReal(CreateParticle##Kind(I(a[0]))); } \
  ROUTINE(F_Part##Kind##Destroy) { DestroyParticle##Kind(I(a[0]), I(a[1])); }      \
  ROUTINE(F_Part##Kind##DestroyAll) { DestroyAllParticle##Kind##s(I(a[0])); }      \
  ROUTINE(F_Part##Kind##Exists) {                                                  \
    result.SetReal(Particle##Kind##Exists(I(a[0]), I(a[1])) ? 1 : 0);              \
  }                                                                                \
  ROUTINE(F_Part##Kind##Clear) { ClearParticle##Kind(I(a[0]), I(a[1])); }

// Each use pastes the kind into both the routine names and the names they call: Emitter yields
// F_PartEmitterCreate, which calls CreateParticleEmitter, and the destroy-all routine adds an s to
// reach DestroyAllParticleEmitters. A new kind needs functions that follow this naming exactly, as
// well as its own five rows in the table, which the macro does not add.
ELEMENT_ROUTINES(Emitter)
ELEMENT_ROUTINES(Attractor)
ELEMENT_ROUTINES(Destroyer)
ELEMENT_ROUTINES(Deflector)
ELEMENT_ROUTINES(Changer)

#undef ELEMENT_ROUTINES

ROUTINE(F_PartEmitterRegion) {
  // The four reals in the middle keep their fractions; the two arguments after them are
  // whole-number selectors and are rounded.
  SetParticleEmitterRegion(I(a[0]), I(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), I(a[6]), I(a[7]));
}
ROUTINE(F_PartEmitterBurst) { BurstParticleEmitter(I(a[0]), I(a[1]), I(a[2]), I(a[3])); }
ROUTINE(F_PartEmitterStream) { SetParticleEmitterStream(I(a[0]), I(a[1]), I(a[2]), I(a[3])); }
ROUTINE(F_PartAttractorPosition) {
  SetParticleAttractorPosition(I(a[0]), I(a[1]), R(a[2]), R(a[3]));
}
ROUTINE(F_PartAttractorForce) {
  // The fifth argument is a rounded whole number and the sixth a truth, so the two must not be
  // read with the same helper.
  SetParticleAttractorForce(I(a[0]), I(a[1]), R(a[2]), R(a[3]), I(a[4]), B(a[5]));
}
ROUTINE(F_PartDestroyerRegion) {
  SetParticleDestroyerRegion(I(a[0]), I(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), I(a[6]));
}
ROUTINE(F_PartDeflectorRegion) {
  // Unlike the other region routines, this one has no whole number after the four reals, so it
  // takes 6 arguments where the destroyer and changer take 7 and the emitter 8.
  SetParticleDeflectorRegion(I(a[0]), I(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]));
}
ROUTINE(F_PartDeflectorKind) { SetParticleDeflectorKind(I(a[0]), I(a[1]), I(a[2])); }
ROUTINE(F_PartDeflectorFriction) { SetParticleDeflectorFriction(I(a[0]), I(a[1]), R(a[2])); }
ROUTINE(F_PartChangerRegion) {
  SetParticleChangerRegion(I(a[0]), I(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), I(a[6]));
}
ROUTINE(F_PartChangerKind) { SetParticleChangerKind(I(a[0]), I(a[1]), I(a[2])); }
ROUTINE(F_PartChangerTypes) { SetParticleChangerTypes(I(a[0]), I(a[1]), I(a[2]), I(a[3])); }

// --- Effects: (kind, x, y, size, colour) ---

ROUTINE(F_EffectCreateBelow) { CreateEffect(true, I(a[0]), I(a[3]), I(a[4]), R(a[1]), R(a[2])); }
// Differs from the routine above only in the leading false. Size and colour move ahead of x and y
// in the call, so script arguments (k, x, y, size, colour) arrive as (false, k, size, colour, x,
// y).
ROUTINE(F_EffectCreateAbove) { CreateEffect(false, I(a[0]), I(a[3]), I(a[4]), R(a[1]), R(a[2])); }
ROUTINE(F_EffectClear) { ClearEffects(); }

#undef ROUTINE

// Ties each script name to its routine and argument count. The count is written by hand and must
// match the indexes the routine reads: F_PartEmitterRegion reads up to a[7], so its row says 8.
// The 82 rows use 80 routines, because part_type_color and part_type_alpha are second names. The
// routines sit in the unnamed namespace, so this table is how other units reach them.
constexpr RFunctionRow kRows[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColorMix, 3},
    {"part_type_color_rgb", F_PartTypeColorRGB, 7},
    {"part_type_color_hsv", F_PartTypeColorHSV, 7},
    {"part_type_color1", F_PartTypeColor1, 2},
    {"part_type_color2", F_PartTypeColor2, 3},
    {"part_type_color3", F_PartTypeColor3, 4},
    {"part_type_color", F_PartTypeColor3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_alpha", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColor, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"part_attractor_create", F_PartAttractorCreate, 1},
    {"part_attractor_destroy", F_PartAttractorDestroy, 2},
    {"part_attractor_destroy_all", F_PartAttractorDestroyAll, 1},
    {"part_attractor_exists", F_PartAttractorExists, 2},
    {"part_attractor_clear", F_PartAttractorClear, 2},
    {"part_attractor_position", F_PartAttractorPosition, 4},
    {"part_attractor_force", F_PartAttractorForce, 6},
    {"part_destroyer_create", F_PartDestroyerCreate, 1},
    {"part_destroyer_destroy", F_PartDestroyerDestroy, 2},
    {"part_destroyer_destroy_all", F_PartDestroyerDestroyAll, 1},
    {"part_destroyer_exists", F_PartDestroyerExists, 2},
    {"part_destroyer_clear", F_PartDestroyerClear, 2},
    {"part_destroyer_region", F_PartDestroyerRegion, 7},
    {"part_deflector_create", F_PartDeflectorCreate, 1},
    {"part_deflector_destroy", F_PartDeflectorDestroy, 2},
    {"part_deflector_destroy_all", F_PartDeflectorDestroyAll, 1},
    {"part_deflector_exists", F_PartDeflectorExists, 2},
    {"part_deflector_clear", F_PartDeflectorClear, 2},
    {"part_deflector_region", F_PartDeflectorRegion, 6},
    {"part_deflector_kind", F_PartDeflectorKind, 3},
    {"part_deflector_friction", F_PartDeflectorFriction, 3},
    {"part_changer_create", F_PartChangerCreate, 1},
    {"part_changer_destroy", F_PartChangerDestroy, 2},
    {"part_changer_destroy_all", F_PartChangerDestroyAll, 1},
    {"part_changer_exists", F_PartChangerExists, 2},
    {"part_changer_clear", F_PartChangerClear, 2},
    {"part_changer_region", F_PartChangerRegion, 7},
    {"part_changer_kind", F_PartChangerKind, 3},
    {"part_changer_types", F_PartChangerTypes, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};
// Stops the build when a row is dropped or added by accident. It cannot notice swapped rows, a
// wrong routine or a wrong argument count, so those need checking by eye.
static_assert(std::size(kRows) == 82);

}  // namespace

// The span only views the table and copies nothing; it stays valid for the whole run because kRows
// has static storage. The function stands outside the unnamed namespace so that other units can
// link to it.
std::span<const RFunctionRow> ParticleFunctionRows() { return kRows; }
