// The built-in functions behind the actions of the standard action library
// (the action_* family): motion, instances and sprites, sounds, rooms,
// timing, messages and the game, replacing resources, questions, scripts,
// score, lives and health, one particle system that all particle actions
// share, CD audio, the cursor, web pages, drawing and effects. Each is a thin
// adapter over the operations the other built-ins use: it reads its
// arguments, adds the instance's current value when the action is relative
// (the relative flag the action executors set), and calls that operation.
#pragma once

#include <cstdint>
#include <span>

#include "script/Code_Function.h"

// The unit's 125 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> ActionFunctionRows();
inline constexpr int32_t kActionFunctionCount = 125;

// Type and emitter numbers the particle actions take: 0 to 15.
inline constexpr int32_t kActionParticleSlots = 16;

// The particle system the actions use (-1 none yet), and the particle type
// and emitter an action number stands for (-1 not made yet, or a number
// outside 0..15).
int32_t ActionParticleSystem();
int32_t ActionParticleType(int32_t number);
int32_t ActionParticleEmitter(int32_t number);

// Forgets the actions' particle system, types and emitters (the runner's
// reset; the particle tables themselves are emptied there too).
void ResetActionState();
