// The services record: a scope replaces the fields it is given, keeps the
// others, and puts the whole record back when it ends.
#include "platform/Platform_Services.h"

#include <gtest/gtest.h>

#include "platform/Platform_Clock.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_Forms.h"
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Network.h"

namespace platform {
namespace {

// Stands in for services whose classes come later: the record only keeps
// their addresses.
template <typename T>
T* Marker(int& storage) {
  // The result may only be stored and compared, never dereferenced, as no T lives there. The same
  // int gives the same pointer each time, so later checks can build it again.
  return reinterpret_cast<T*>(&storage);
}

// Whether every field of the record is empty, as no scope left it.
bool AllEmpty(const PlatformServices& s) {
  // A field added to the record has to be added here too, or a scope that fails to restore it
  // would go unnoticed.
  if (s.form_frame || s.network) return false;
  return !s.clock && !s.messages && !s.display && !s.window_host && !s.device &&
         !s.vertical_blank && !s.joysticks && !s.room_mouse && !s.audio && !s.cd_drive &&
         !s.mci_commands && !s.dialogs && !s.fonts;
}

TEST(ScopedServices, ReplacesEveryFieldItIsGivenAndPutsThemBack) {
  // These objects are declared outside the scope's block, so they outlive the record's pointers
  // and the references its callbacks hold.
  FakeClock clock;
  ScriptedMessageSink sink;
  JoystickSource joysticks;
  int audio = 0, cd_drive = 0, dialogs = 0, fonts = 0;
  int hosts = 0, devices = 0, blanks = 0, mice = 0, commands = 0;
  int frames = 0, networks = 0;
  // The record is shared by the whole process. A value left by an earlier test would show up here
  // rather than confuse the checks below.
  ASSERT_TRUE(AllEmpty(Services()));
  {
    // Designated initialisers must follow the order in which the record declares its fields.
    ScopedServices all({
        .clock = &clock,
        .messages = &sink,
        .display = nullptr,
        .window_host = [&](Window*) -> std::unique_ptr<WindowHost> {
          ++hosts;
          return nullptr;
        },
        .device = [&](uint32_t, int32_t, int32_t, bool) -> std::unique_ptr<Device> {
          ++devices;
          return nullptr;
        },
        .vertical_blank = [&] { ++blanks; },
        .joysticks = &joysticks,
        .room_mouse = [&](int32_t&, int32_t&) { ++mice; },
        .audio = Marker<AudioDevice>(audio),
        .cd_drive = Marker<CdDrive>(cd_drive),
        .mci_commands =
            [&](std::string_view) {
              ++commands;
              return std::string();
            },
        .dialogs = Marker<DialogDriver>(dialogs),
        .form_frame = [&](const FormFrameInfo&) { ++frames; },
        .fonts = Marker<FontSource>(fonts),
        .network = [&]() -> std::unique_ptr<NetworkPeers> {
          ++networks;
          return nullptr;
        },
    });
    const PlatformServices& s = Services();
    EXPECT_EQ(s.clock, &clock);
    EXPECT_EQ(&CurrentClock(), &clock);
    EXPECT_EQ(&CurrentMessageSink(), &sink);
    EXPECT_EQ(s.display, nullptr);
    // Stops the test here if a callback is missing, before the lines below call it.
    ASSERT_TRUE(s.window_host && s.device && s.vertical_blank && s.room_mouse && s.mci_commands &&
                s.form_frame && s.network);
    s.window_host(nullptr);
    s.device(0, 1, 1, false);
    s.vertical_blank();
    int32_t x = 0, y = 0;
    s.room_mouse(x, y);
    s.mci_commands("status cdaudio mode");
    s.form_frame(FormFrameInfo{});
    // This goes through the network field, so it also makes the seventh counted call.
    EXPECT_EQ(MakeNetworkPeers(), nullptr);
    // Seven callbacks were each called once. The stored pointers are compared instead, as there is
    // nothing to call through them.
    EXPECT_EQ(hosts + devices + blanks + mice + commands + frames + networks, 7);
    EXPECT_EQ(s.joysticks, &joysticks);
    EXPECT_EQ(s.audio, Marker<AudioDevice>(audio));
    EXPECT_EQ(s.cd_drive, Marker<CdDrive>(cd_drive));
    EXPECT_EQ(s.dialogs, Marker<DialogDriver>(dialogs));
    EXPECT_EQ(s.fonts, Marker<FontSource>(fonts));
  }
  EXPECT_TRUE(AllEmpty(Services()));
  // With the clock field empty again, CurrentClock still returns a clock, but not the fake one.
  EXPECT_NE(&CurrentClock(), &clock);
}

TEST(ScopedServices, AnInnerScopeKeepsWhatItIsNotGiven) {
  FakeClock outer_clock, inner_clock;
  ScriptedMessageSink outer_sink;
  // Declared after the clocks and the sink, so it is destroyed first and the record never points
  // at a dead object.
  ScopedServices outer({.clock = &outer_clock, .messages = &outer_sink});
  {
    ScopedServices inner({.clock = &inner_clock});
    EXPECT_EQ(&CurrentClock(), &inner_clock);
    // The inner scope was given only a clock, so this message still goes to the outer sink.
    ShowMessage("inner");
  }
  EXPECT_EQ(&CurrentClock(), &outer_clock);
  ShowMessage("outer");
  // Both texts in one sink, in order, show that the inner scope neither cleared the message field
  // nor disturbed it on leaving.
  EXPECT_EQ(outer_sink.Texts(), (std::vector<std::string>{"inner", "outer"}));
}

}  // namespace
}  // namespace platform
