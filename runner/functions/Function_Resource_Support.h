// What the resource built-ins share: how they read their arguments and give
// their results (numbers used as indices, sizes, positions, colours and modes
// are rounded, ties to even; the creating built-ins take some flags as true at
// 0.5 and above and others only above 0.5), and the walk over the rooms being
// played, whose instances follow the resources they show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "base/Support_Number.h"
#include "script/Code_Main.h"

namespace resource_args {

inline int32_t Int(const RValue& v) { return number::RoundToInt32(v.real); }
inline double Real(const RValue& v) { return v.real; }
// A colour keeps the low 32 bits of the rounded value.
inline uint32_t Color(const RValue& v) { return uint32_t(number::RoundToInt64(v.real)); }
// Flags true at 0.5 and above.
inline bool AtLeastHalf(const RValue& v) { return v.real >= 0.5; }
// Flags true only above 0.5.
inline bool AboveHalf(const RValue& v) { return v.real > 0.5; }
// The string part of an argument; a real is an empty text.
inline std::string Text(const RValue& v) { return v.IsString() ? v.string.str() : std::string(); }

inline void Flag(RValue& result, bool on) { result.SetReal(on ? 1 : 0); }
inline void SetText(RValue& result, std::string_view text) { result.SetString(RString(text)); }

// Calls visit(room) for every room being played: the current one and the
// persistent ones kept for later.
template <typename Visit>
void ForEachPlayedRoom(Visit visit) {
  bool current_seen = CurrentRoom == nullptr;
  for (const auto& room : RunRooms) {
    if (room == nullptr) continue;
    current_seen = current_seen || room.get() == CurrentRoom;
    visit(*room);
  }
  if (!current_seen) visit(*CurrentRoom);
}

// Calls visit(instance) for every active and deactivated instance of the
// rooms being played, destroyed ones too.
template <typename Visit>
void ForEachPlayedInstance(Visit visit) {
  ForEachPlayedRoom([&](CRoom& room) {
    ForEachInstance(RoomInstances{room}, visit);
    ForEachInstance(DeactivatedInstances{room}, visit);
  });
}

}  // namespace resource_args
