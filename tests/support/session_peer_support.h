// Test helpers for the multiplayer sessions: the raw peers of
// raw_socket_support.h, and the game identifier the tests' sessions carry.
#pragma once

#include <cstdint>

#include "media/DPlay_Low.h"
#include "tests/support/raw_socket_support.h"

namespace session_test {

using namespace raw_socket;  // NOLINT: the helpers are this namespace's too

inline RGuid Application(uint8_t seed = 1) {
  RGuid g{};
  for (size_t i = 0; i < g.size(); ++i) g[i] = uint8_t(seed + 17 * i);
  return g;
}

}  // namespace session_test
