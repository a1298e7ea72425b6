// The twelve ready-made particle effects in three sizes. They run in two
// particle systems of their own, one below every instance and one above, on
// types of their own, and scale their speeds and lives to the game's speed
// so an effect lasts about as long in real time at any room speed.
#pragma once

#include <cstdint>

inline constexpr double kEffectDepthBelow = 100000;
inline constexpr double kEffectDepthAbove = -100000;
inline constexpr int32_t kEffectKindCount = 12;

// Starts an effect of kind 0..11 (explosion, ring, ellipse, firework, smoke,
// smoke up, star, spark, flare, cloud, rain, snow) of size 0 small, 2 large
// or anything else medium, in the colour given (BGR), at (x, y); rain and snow
// fall across the whole room instead. Another kind starts nothing. The
// result is of no use.
int32_t CreateEffect(bool below, int32_t kind, int32_t size, int32_t color, double x, double y);
// Removes the particles of both effect systems; the systems stay.
void ClearEffects();
// Makes the effect systems and types that are missing. A system or type of
// the effects that a script destroyed is made anew; one that a script made
// later under the freed id stays the script's.
void EnsureEffectSystems();
// The factor F of the effects' speeds (their lives are divided by it), from
// the room speed and the measured frames per second.
double EffectSpeedFactor();
// The id of the effect system below or above the instances; -1 before the
// first effect.
int32_t EffectSystem(bool below);

// Forgets the effect systems and types (a new program's state; tests).
void ResetEffects();
