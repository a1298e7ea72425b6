// Joysticks through SDL (a virtual device stands in for a real one) and the
// scripted source.
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Services.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace platform {
namespace {

// Reads joysticks through ReadJoystick and ReadJoystickCaps, first from an SDL virtual device and
// then from a scripted source that replaces the devices. The fixture owns the device:
// AttachVirtual creates it and opens a handle, a test sets values through that handle and reads
// them back by joystick number, and TearDown releases what is left. Numbers start at 1, one above
// SDL's index, so 0 can mean that no device could be made; the tests that need one then skip.
class JoystickTest : public testing::Test {
 protected:
  void TearDown() override {
    // The handle goes before the device it belongs to. Both checks matter, since an attach may
    // have stopped halfway or the test may have released them already.
    if (handle_ != nullptr) SDL_JoystickClose(handle_);
    if (virtual_index_ >= 0) SDL_JoystickDetachVirtual(virtual_index_);
  }

  // Attaches a virtual joystick with these parts; its number, or 0 when SDL
  // cannot make one.
  int32_t AttachVirtual(int axes, int buttons, int hats) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
    virtual_index_ =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
    if (virtual_index_ < 0) return 0;
    // Values of a virtual device are set on an opened handle.
    handle_ = SDL_JoystickOpen(virtual_index_);
    if (handle_ == nullptr) return 0;
    return virtual_index_ + 1;
  }

  int virtual_index_ = -1;
  SDL_Joystick* handle_ = nullptr;
};

TEST_F(JoystickTest, AMissingJoystickFailsAndLeavesTheStateNeutral) {
  // No device answers to these numbers. State and caps are filled with other values first, so the
  // neutral values can only come from the failing calls.
  for (int32_t number : {0, -1, 16, 1000}) {
    JoystickState state;
    state.x = 1;
    state.buttons = 0xFF;
    EXPECT_FALSE(ReadJoystick(number, state)) << number;
    EXPECT_EQ(state.x, kJoystickAxisCentre);
    EXPECT_EQ(state.buttons, 0u);
    EXPECT_EQ(state.pov, kJoystickPovCentred);
    JoystickCaps caps;
    caps.axes = 3;
    EXPECT_FALSE(ReadJoystickCaps(number, caps)) << number;
    EXPECT_EQ(caps.axes, 0);
    EXPECT_TRUE(caps.name.empty());
  }
}

TEST_F(JoystickTest, ReadsAxesButtonsAndHatOfADevice) {
  const int32_t number = AttachVirtual(3, 10, 1);
  if (number == 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  // SDL's signed axis is shifted by 32768 to an unsigned one: -32768 gives 0, 0 gives 32768 and
  // 32767 gives 65535.
  SDL_JoystickSetVirtualAxis(handle_, 0, -32768);
  SDL_JoystickSetVirtualAxis(handle_, 1, 32767);
  SDL_JoystickSetVirtualAxis(handle_, 2, 0);
  SDL_JoystickSetVirtualButton(handle_, 0, 1);
  SDL_JoystickSetVirtualButton(handle_, 9, 1);
  // The hat is reported in hundredths of a degree clockwise from up, so right and down together
  // are 135 degrees, 13500.
  SDL_JoystickSetVirtualHat(handle_, 0, SDL_HAT_RIGHTDOWN);

  JoystickState state;
  ASSERT_TRUE(ReadJoystick(number, state));
  EXPECT_EQ(state.x, 0u);
  EXPECT_EQ(state.y, 65535u);
  EXPECT_EQ(state.z, 32768u);
  EXPECT_EQ(state.r, kJoystickAxisCentre);  // axes it does not have
  EXPECT_EQ(state.v, kJoystickAxisCentre);
  EXPECT_EQ(state.buttons, (1u << 0) | (1u << 9));
  EXPECT_EQ(state.pov, 13500u);

  SDL_JoystickSetVirtualHat(handle_, 0, SDL_HAT_CENTERED);
  SDL_JoystickSetVirtualButton(handle_, 0, 0);
  ASSERT_TRUE(ReadJoystick(number, state));
  EXPECT_EQ(state.pov, kJoystickPovCentred);
  EXPECT_EQ(state.buttons, 1u << 9);

  JoystickCaps caps;
  ASSERT_TRUE(ReadJoystickCaps(number, caps));
  EXPECT_EQ(caps.axes, 3);
  EXPECT_EQ(caps.buttons, 10);
  EXPECT_TRUE(caps.has_pov);
  EXPECT_LE(caps.name.size(), kJoystickNameMax);

  // Once unplugged, the number reads nothing.
  SDL_JoystickClose(handle_);
  // Reset by hand, or TearDown would close the handle and detach the device a second time.
  handle_ = nullptr;
  SDL_JoystickDetachVirtual(virtual_index_);
  virtual_index_ = -1;
  EXPECT_FALSE(ReadJoystick(number, state));
}

TEST_F(JoystickTest, CapabilitiesAreCappedAtWhatTheGameCanAsk) {
  const int32_t number = AttachVirtual(8, 40, 0);
  if (number == 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  // Button 31 is the last bit of the 32-bit mask. Button 35 must vanish; a shift that wrapped
  // round would show it as bit 3.
  SDL_JoystickSetVirtualButton(handle_, 31, 1);
  SDL_JoystickSetVirtualButton(handle_, 35, 1);
  JoystickState state;
  ASSERT_TRUE(ReadJoystick(number, state));
  EXPECT_EQ(state.buttons, 1u << 31);
  EXPECT_EQ(state.pov, kJoystickPovCentred);
  JoystickCaps caps;
  ASSERT_TRUE(ReadJoystickCaps(number, caps));
  EXPECT_EQ(caps.axes, 6);
  EXPECT_EQ(caps.buttons, 32);
  EXPECT_FALSE(caps.has_pov);
}

TEST_F(JoystickTest, AScriptedSourceTakesThePlaceOfTheDevices) {
  JoystickSource source{[](int32_t number, JoystickState& state) {
                          if (number != 2) return false;
                          state.x = 10000;
                          state.buttons = 5;
                          return true;
                        },
                        nullptr};
  ScopedServices scoped({.joysticks = &source});
  JoystickState state;
  EXPECT_FALSE(ReadJoystick(1, state));
  ASSERT_TRUE(ReadJoystick(2, state));
  EXPECT_EQ(state.x, 10000u);
  EXPECT_EQ(state.buttons, 5u);
  JoystickCaps caps;
  EXPECT_FALSE(ReadJoystickCaps(2, caps));  // no caps function given

  source = {nullptr, [](int32_t, JoystickCaps& caps) {
              // Longer names are cut to kJoystickNameMax for a scripted source too.
              caps.name = std::string(40, 'n');
              caps.axes = 2;
              return true;
            }};
  ASSERT_TRUE(ReadJoystickCaps(1, caps));
  EXPECT_FALSE(ReadJoystick(1, state));  // no read function given
  EXPECT_EQ(caps.name.size(), kJoystickNameMax);
  EXPECT_EQ(caps.axes, 2);
}

}  // namespace
}  // namespace platform
