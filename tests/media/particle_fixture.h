// The runner's state reset, so the particle tables are empty and there are no
// effects, and a seeded generator for each particle test; and the types the
// tests build on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "base/Function_Random.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"
#include "start/Run_State.h"

// The seed and the types, for fixtures of their own.
struct ParticleHelpers {
  static constexpr uint64_t kSeed = 20240611;

  // A type whose every range is one value, living `life` steps: a particle of
  // it draws only its seed.
  static int32_t PlainType(int32_t life = 1000) {
    const int32_t t = CreateParticleType();
    SetParticleTypeLife(t, life, life);
    return t;
  }

  // One particle of type t at (x, y) in system s; its record.
  static RParticle& One(int32_t s, int32_t t, double x, double y) {
    CreateParticles(s, t, 1, x, y);
    return GetParticleSystem(s)->particles.back();
  }

  static RParticle& At(int32_t s, size_t i) { return GetParticleSystem(s)->particles[i]; }
};

class ParticleTest : public ::testing::Test, public ParticleHelpers {
 public:
  void SetUp() override {
    ResetRunState();
    random_gen::SeedRandom(kSeed);
  }
  void TearDown() override { ResetRunState(); }
};
