// Test helpers for the multiplayer sessions: the raw peers of
// raw_socket_support.h, and the game identifier the tests' sessions carry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "media/DPlay_Low.h"
#include "media/DPlay_Main.h"
#include "runtime/Game_Data.h"
#include "tests/support/raw_socket_support.h"

namespace session_test {

using namespace raw_socket;  // NOLINT: the helpers are this namespace's too

inline RGuid Application(uint8_t seed = 1) {
  RGuid g{};
  for (size_t i = 0; i < g.size(); ++i) g[i] = uint8_t(seed + 17 * i);
  return g;
}

// Lets a raw peer into the session at `port` (instance `session`) as a
// player named `name`, from `source` and with that receive buffer (see
// RawPeer::Connect); what the host answered its creation with, or nothing
// when it refused or did not answer.
inline std::optional<RPlayerCreatedFrame> RawJoin(RawPeer& raw, uint16_t port, const RGuid& session,
                                                  const std::string& name,
                                                  uint32_t source = INADDR_LOOPBACK,
                                                  int receive_buffer = 0,
                                                  const RGuid& application = Application()) {
  if (!raw.Connect(port, source, receive_buffer)) return std::nullopt;
  raw.SendFrame(EncodeFrame(RJoinFrame{application, session, kProtocolVersion}));
  if (!raw.ReadFrameOf(FrameKind::kSession)) return std::nullopt;
  raw.SendFrame(EncodeFrame(RCreatePlayerFrame{name, 0}));
  // Skips the players already there, stops at a refusal.
  while (auto frame = raw.ReadFrame()) {
    if ((*frame)[0] == uint8_t(FrameKind::kRefuse)) return std::nullopt;
    RPlayerCreatedFrame created;
    if (ParseFrame(*frame, created)) return created;
  }
  return std::nullopt;
}

// For one test: the multiplayer layer carries the tests' game identifier,
// searches briefly, and a port that was free is picked; afterwards the layer
// is reset and the identifier put back.
class ScopedMultiplayer {
 public:
  explicit ScopedMultiplayer(uint8_t seed = 1) : saved_(GameIdentifier), port_(FreePort()) {
    GameIdentifier = Application(seed);
    SetMultiplayerGame(GameIdentifier);
    SetSessionSearchTime(300);
  }
  ~ScopedMultiplayer() {
    ResetMultiplayer();
    GameIdentifier = saved_;
  }
  ScopedMultiplayer(const ScopedMultiplayer&) = delete;
  ScopedMultiplayer& operator=(const ScopedMultiplayer&) = delete;

  uint16_t port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::array<uint8_t, 16> saved_;
  uint16_t port_;
};

}  // namespace session_test
