// Joystick reads through SDL's joystick API, or through a scripted source.
#include "platform/Platform_Joystick.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/Platform_Path.h"
#include "platform/Platform_Services.h"

namespace platform {
namespace {

// A failed start is remembered too, so it is not tried again on every read.
bool g_init_tried = false;
bool g_init_ok = false;

struct OpenJoystick {
  SDL_JoystickID instance = -1;
  SDL_Joystick* joystick = nullptr;
};
// By device index; an entry is reopened when the device at that index is
// another one (unplugged, replugged, reordered).
std::vector<OpenJoystick> g_open;

bool EnsureJoysticks() {
  // SDL_Quit stops the subsystem and closes every joystick it had opened;
  // what we held is gone then and the subsystem is started again.
  if (g_init_ok && SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
    // Cleared without closing: SDL has already closed these joysticks, and closing them again
    // would use dead pointers.
    g_open.clear();
    g_init_tried = false;
    g_init_ok = false;
  }
  if (g_init_tried) return g_init_ok;
  g_init_tried = true;
  g_init_ok = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  return g_init_ok;
}

// The opened joystick of `number`, or null when there is none.
SDL_Joystick* Joystick(int32_t number) {
  if (number < 1 || !EnsureJoysticks()) return nullptr;
  // Brings axis, button and hat values up to date without the caller having to run the event loop.
  SDL_JoystickUpdate();
  const int index = number - 1;
  // -1 stands for no device at this index. It differs from the instance of any open slot, so the
  // block below closes a joystick that was unplugged.
  const SDL_JoystickID instance =
      index < SDL_NumJoysticks() ? SDL_JoystickGetDeviceInstanceID(index) : -1;
  if (static_cast<size_t>(index) < g_open.size()) {
    OpenJoystick& slot = g_open[index];
    if (slot.joystick != nullptr &&
        (slot.instance != instance || !SDL_JoystickGetAttached(slot.joystick))) {
      SDL_JoystickClose(slot.joystick);
      slot = OpenJoystick{};
    }
  }
  if (instance < 0) return nullptr;
  // Asking for number 3 first makes three slots, two of them empty. The slot is looked up again
  // afterwards because a resize can move the entries.
  if (g_open.size() <= static_cast<size_t>(index)) g_open.resize(index + 1);
  OpenJoystick& slot = g_open[index];
  if (slot.joystick == nullptr) {
    slot.joystick = SDL_JoystickOpen(index);
    // The slot stays empty, so the next read tries to open the device again.
    if (slot.joystick == nullptr) return nullptr;
    slot.instance = instance;
  }
  return slot.joystick;
}

// SDL's resting 0 becomes 32768, one above the value given for a missing axis.
uint32_t Axis(SDL_Joystick* joystick, int axis, int count) {
  if (axis >= count) return kJoystickAxisCentre;
  // -32768..32767 moved up to 0..65535.
  return static_cast<uint32_t>(static_cast<int32_t>(SDL_JoystickGetAxis(joystick, axis)) + 32768);
}

uint32_t Pov(uint8_t hat) {
  // Each step clockwise from up adds 4500; the default takes the centred hat and any combination
  // not listed.
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return kJoystickPovCentred;
  }
}

}  // namespace

bool ReadJoystick(int32_t number, JoystickState& state) {
  state = JoystickState{};
  // A source that is set is the sole answer: when it fails, SDL is not asked instead.
  if (const JoystickSource* source = Services().joysticks) {
    if (source->read && source->read(number, state)) return true;
    // The source may have filled in part of the state before it failed.
    state = JoystickState{};
    return false;
  }
  SDL_Joystick* joystick = Joystick(number);
  if (joystick == nullptr) return false;
  const int axes = SDL_JoystickNumAxes(joystick);
  state.x = Axis(joystick, 0, axes);
  state.y = Axis(joystick, 1, axes);
  state.z = Axis(joystick, 2, axes);
  state.r = Axis(joystick, 3, axes);
  state.u = Axis(joystick, 4, axes);
  state.v = Axis(joystick, 5, axes);
  // The cap keeps the shift below within the 32-bit mask; a negative count, SDL's error result,
  // skips the loop.
  const int buttons = std::min(SDL_JoystickNumButtons(joystick), 32);
  for (int i = 0; i < buttons; ++i)
    if (SDL_JoystickGetButton(joystick, i) != 0) state.buttons |= uint32_t{1} << i;
  if (SDL_JoystickNumHats(joystick) > 0) state.pov = Pov(SDL_JoystickGetHat(joystick, 0));
  return true;
}

bool ReadJoystickCaps(int32_t number, JoystickCaps& caps) {
  caps = JoystickCaps{};
  if (const JoystickSource* source = Services().joysticks) {
    if (source->caps && source->caps(number, caps)) {
      if (caps.name.size() > kJoystickNameMax) caps.name.resize(kJoystickNameMax);
      return true;
    }
    caps = JoystickCaps{};
    return false;
  }
  SDL_Joystick* joystick = Joystick(number);
  if (joystick == nullptr) return false;
  const char* name = SDL_JoystickName(joystick);
  // Converted before the cut, so the limit counts single-byte characters and cannot split a UTF-8
  // sequence.
  caps.name = Utf8ToWindows1252(name != nullptr ? name : "");
  if (caps.name.size() > kJoystickNameMax) caps.name.resize(kJoystickNameMax);
  // SDL reports errors as negative counts, which become 0 here.
  caps.axes = std::clamp(SDL_JoystickNumAxes(joystick), 0, 6);
  caps.buttons = std::clamp(SDL_JoystickNumButtons(joystick), 0, 32);
  caps.has_pov = SDL_JoystickNumHats(joystick) > 0;
  return true;
}

}  // namespace platform
