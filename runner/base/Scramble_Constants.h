// The constants of the seeded byte substitution that scrambles game data and
// script texts. The runner (which only unscrambles) and the game writer (which
// scrambles) both include this header, so the two always agree; a game file
// scrambled with other constants does not load.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace scramble {

// step = seed rem kDivisor + kAddend; offset = seed quot kDivisor.
inline constexpr int32_t kDivisor = 250;
inline constexpr int32_t kAddend = 7;
// Swap positions are (i * step + offset) mod kModulus + 1 and swap with the
// next entry, so the largest entry touched is kModulus + 1.
inline constexpr int32_t kModulus = 251;
inline constexpr int32_t kSwapCount = 9973;
// The fixed seed with which every script text block is scrambled.
inline constexpr int32_t kScriptSeed = 44203;

static_assert(kDivisor > 0, "the divisor must be positive");
static_assert(kModulus >= 1 && kModulus <= 254, "entry p + 1 must stay within 1..255");
static_assert(kSwapCount >= 0, "the swap count must not be negative");
// i * step + offset must stay within int32 for every seed.
static_assert(static_cast<int64_t>(kSwapCount) * (kDivisor + kAddend + 256) +
                      std::numeric_limits<int32_t>::max() / kDivisor + 256 <
                  std::numeric_limits<int32_t>::max(),
              "swap positions must not overflow");

// The forward table of the substitution for a seed: a permutation of 0..255
// that keeps 0 at 0. The writer scrambles byte b as table[b]; the runner
// undoes it with the inverse permutation.
constexpr std::array<uint8_t, 256> ForwardTable(int32_t seed) {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v);
  // Division truncates toward zero; each part that comes out negative is raised once.
  int32_t step = seed % kDivisor + kAddend;
  int32_t offset = seed / kDivisor;
  if (step < 0) step += 256;
  if (offset < 0) offset += 256;
  for (int32_t i = 1; i <= kSwapCount; ++i) {
    // The offset stays negative for large negative seeds; the Euclidean
    // remainder keeps every position within 1 .. kModulus all the same.
    int32_t r = (i * step + offset) % kModulus;
    if (r < 0) r += kModulus;
    const int32_t p = r + 1;
    std::swap(table[p], table[p + 1]);
  }
  return table;
}

}  // namespace scramble
