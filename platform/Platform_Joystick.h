// Joysticks as the game sees them: numbered from 1, axes on a 0..65535 scale
// (centre about 32767), a mask of up to 32 buttons and a point-of-view hat in
// hundredths of a degree. A read of a joystick that is not there fails and
// leaves the state neutral.
//
// The real source is SDL's joystick API (device index = number - 1); the
// services record can hold a scripted source instead (tests).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The hat's value when it is centred (or when there is no hat).
constexpr uint32_t kJoystickPovCentred = 65535;
// The value of an axis the joystick does not have.
constexpr uint32_t kJoystickAxisCentre = 32767;
// Product names are cut to this many bytes.
constexpr size_t kJoystickNameMax = 32;

struct JoystickState {
  // Axes x, y, z, r (rudder), u and v, each 0..65535.
  uint32_t x = kJoystickAxisCentre;
  uint32_t y = kJoystickAxisCentre;
  uint32_t z = kJoystickAxisCentre;
  uint32_t r = kJoystickAxisCentre;
  uint32_t u = kJoystickAxisCentre;
  uint32_t v = kJoystickAxisCentre;
  uint32_t buttons = 0;                // bit i: button i + 1 held
  uint32_t pov = kJoystickPovCentred;  // 0 up, 9000 right, 18000 down, 27000 left
};

struct JoystickCaps {
  std::string name;     // 8-bit (Windows-1252), at most kJoystickNameMax bytes
  int32_t axes = 0;     // at most 6
  int32_t buttons = 0;  // at most 32
  bool has_pov = false;
};

// The current state of joystick `number` (1 the first, 2 the second, ...).
// False, with `state` neutral, when there is no such joystick or it cannot
// be read.
bool ReadJoystick(int32_t number, JoystickState& state);
// Its capabilities; false, with `caps` empty, when there is no such joystick.
bool ReadJoystickCaps(int32_t number, JoystickCaps& caps);

// A scripted source (the services record's `joysticks`): both reads go to
// it instead of SDL; a read whose function is empty fails.
struct JoystickSource {
  std::function<bool(int32_t number, JoystickState& state)> read;
  std::function<bool(int32_t number, JoystickCaps& caps)> caps;
};

}  // namespace platform
