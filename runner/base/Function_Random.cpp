// xoshiro256** seeded through splitmix64: fast, 2^256 - 1 period, and the same
// sequence on every machine for a given seed.
#include "base/Function_Random.h"

#include "platform/Platform_Clock.h"

namespace random_gen {
namespace {

struct State {
  uint64_t s[4];
};

uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

State MakeState(uint64_t seed) {
  State st;
  for (uint64_t& word : st.s) word = SplitMix64(seed);
  return st;
}

State& Generator() {
  static State state = MakeState(0);
  return state;
}

inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t Next() {
  uint64_t* s = Generator().s;
  const uint64_t result = Rotl(s[1] * 5, 7) * 9;
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

}  // namespace

void SeedRandom(uint64_t seed) { Generator() = MakeState(seed); }

void SeedRandomFromClock() {
  platform::SystemClock system_clock;  // real time, also when a test replaces the clock
  const int64_t steady = system_clock.NowMicroseconds();
  const int64_t wall = platform::WallClockMicroseconds();
  SeedRandom(static_cast<uint64_t>(steady) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(wall));
}

double RandomUniform() {
  // The top 53 bits give every double of the form k / 2^53.
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double RandomReal(double x) { return x * RandomUniform(); }

int64_t RandomInteger(int64_t n) {
  if (n <= 1) return 0;
  // Lemire's multiply-and-reject: unbiased for every n.
  const uint64_t range = static_cast<uint64_t>(n);
  unsigned __int128 m = static_cast<unsigned __int128>(Next()) * range;
  uint64_t low = static_cast<uint64_t>(m);
  if (low < range) {
    const uint64_t threshold = (0 - range) % range;
    while (low < threshold) {
      m = static_cast<unsigned __int128>(Next()) * range;
      low = static_cast<uint64_t>(m);
    }
  }
  return static_cast<int64_t>(m >> 64);
}

}  // namespace random_gen
