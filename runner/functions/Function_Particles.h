// Built-in functions over the particle engine: particle types, particle
// systems and their particles, emitters, attractors, destroyers, deflectors,
// changers, and the ready-made effects. Each is one call into the engine;
// none reports an error: an invalid id makes it do nothing.
#pragma once

#include <span>

#include "script/Code_Function.h"

// The unit's 82 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> ParticleFunctionRows();
