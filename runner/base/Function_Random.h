// The runner's one random generator: script random functions, dice, random
// motion, particles and effects all draw from it, in the order they call it,
// so a seeded run repeats exactly.
#pragma once

#include <cstdint>

namespace random_gen {

// Restarts the sequence; equal seeds give equal sequences.
void SeedRandom(uint64_t seed);

// Seeds from the system's steady and wall clocks (game start).
void SeedRandomFromClock();

// A uniform real in [0, 1).
double RandomUniform();

// A uniform real in [0, x) (in (x, 0] for a negative x); 0 for x = 0.
double RandomReal(double x);

// A uniform integer in 0 .. n - 1; 0 when n is 1 or less (nothing is drawn then).
int64_t RandomInteger(int64_t n);

}  // namespace random_gen
