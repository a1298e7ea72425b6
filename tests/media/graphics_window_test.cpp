// The game window over a fake host: remembered rectangle, region, conversions and
// view slots; the display over a fake desktop.
#include "media/Graphics_Window.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "media/Graphics_D3D.h"
#include "media/Graphics_Display.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_Services.h"
#include "start/Run_State.h"
#include "tests/support/fake_window_support.h"

namespace {

// A form with a frame of 8 x 30 pixels, on a 1024 x 768 screen, hidden at first.
struct FakeHost : FakeWindowHost {
  // The handle and frame sizes come back in the tests: 7 as the window handle, 8 and 30 as what an
  // outer size has beyond the client area.
  FakeHost() {
    handle = 7;
    frameW = 8;
    frameH = 30;
    visible = false;
  }
};

// Fixture that starts a run and attaches the window to fakes, so tests set state through the
// window calls and read the effect from host and display. The host pointer is null until the
// factory makes the fake, so it can be used only once SetUp has run.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    AttachWindow(nullptr);
  }
  // Runs before the members are destroyed, so the fakes are still installed while the run state is
  // reset.
  void TearDown() override { ResetRunState(); }
  FakeDisplay display;
  FakeHost* host = nullptr;
  // Declared after display and host, which it refers to: members are destroyed in reverse order,
  // so the services go first.
  platform::ScopedServices services{{
      .display = &display,
      .window_host = platform::FakeFactory(host),
  }};
};

}  // namespace

TEST_F(WindowTest, AttachAppliesTheRememberedRectangle) {
  EXPECT_EQ(host->x, 100);
  EXPECT_EQ(host->y, 100);
  EXPECT_EQ(host->w, 640);
  EXPECT_EQ(host->h, 480);
  EXPECT_EQ(host->border, platform::BorderStyle::Sizeable);
  EXPECT_EQ(WindowHandle(), 7u);
  SetWindowSizeable(false);
  EXPECT_EQ(host->border, platform::BorderStyle::Single);
  SetWindowShowBorder(false);
  EXPECT_EQ(host->border, platform::BorderStyle::None);
}

TEST_F(WindowTest, FullScreenReturnsToTheOldRectangle) {
  // With scale 0 the region stretches to the window, so 300 x 200 is not raised to a minimum.
  SetRegionScale(0, false);
  SetWindowRectangle(50, 60, 300, 200);
  SetWindowFullscreen(true);
  EXPECT_EQ(WindowWidth(), 1024);
  // A resize while full screen is not remembered.
  ResizeWindow();
  SetWindowFullscreen(false);
  EXPECT_EQ(host->x, 50);
  EXPECT_EQ(host->y, 60);
  EXPECT_EQ(host->w, 300);
  EXPECT_EQ(host->h, 200);
}

TEST_F(WindowTest, ScaledRegionKeepsTheWindowLargeEnough) {
  SetRegionScale(2, false);
  SetRegionSize(320, 240, false);
  // A 320 x 240 region at scale 2 needs 640 x 480, so the smaller request is raised to that.
  SetWindowSize(100, 100);
  EXPECT_EQ(WindowWidth(), 640);
  EXPECT_EQ(WindowHeight(), 480);
  EXPECT_EQ(host->minW, 640);
  // These are outer sizes, frame included, and the call corrects them in place. The client width
  // 200 is raised to 640, giving 648 with the frame; the height 900 is already enough and stays.
  int32_t w = 200 + 8, h = 900 + 30;
  ASSERT_TRUE(CanResizeWindow(w, h));
  EXPECT_EQ(w, 648);
  EXPECT_EQ(h, 930);
  SetRegionScale(0, false);
  EXPECT_FALSE(CanResizeWindow(w, h));
}

TEST_F(WindowTest, RegionRectangleByScale) {
  SetRegionScale(-1, false);
  SetRegionSize(640, 480, false);
  SetWindowRectangle(0, 0, 1000, 600);
  // Scale -1 keeps the proportions: the smaller of 1000 / 640 and 600 / 480 is 1.25, giving 800 x
  // 600 with the 200 spare columns split evenly. The rectangle is left, top, width, height.
  EXPECT_EQ(RegionRectangle(), (TRegionRect{100, 0, 800, 600}));
  SetRegionScale(0, false);
  EXPECT_EQ(RegionRectangle(), (TRegionRect{0, 0, 1000, 600}));
  SetRegionScale(1, false);
  // Scale 1 leaves the region at its own size, centred: (1000 - 640) / 2 = 180 and (600 - 480) / 2
  // = 60.
  EXPECT_EQ(RegionRectangle(), (TRegionRect{180, 60, 640, 480}));
}

TEST_F(WindowTest, ScreenToRegionAndBack) {
  SetRegionScale(0, false);
  SetRegionSize(320, 240, false);
  SetWindowRectangle(10, 20, 640, 480);
  // The window's corner is taken off first, then the stretch of 640 / 320 = 2 divided out: 100
  // becomes 50 and 50 becomes 25.
  EXPECT_EQ(ScreenToRegion(10 + 100, 20 + 50), (TPoint32{50, 25}));
  SetRegionMouse(50, 25);
  EXPECT_EQ(display.mouseX, 110);
  EXPECT_EQ(display.mouseY, 70);

  // A fixed scale of 2 fills the same window exactly, so the same numbers must come out by the
  // other route.
  SetRegionScale(2, false);
  EXPECT_EQ(ScreenToRegion(10 + 100, 20 + 50), (TPoint32{50, 25}));
  SetRegionMouse(50, 25);
  EXPECT_EQ(display.mouseX, 110);
  EXPECT_EQ(display.mouseY, 70);
}

TEST_F(WindowTest, MousePositionsBeyondTheIntegersSaturate) {
  // The client area starts left of and above the screen, so that sums with
  // either end of the 32-bit range leave it.
  SetRegionSize(320, 240, false);
  SetWindowRectangle(-10, -20, 640, 480);
  SetViewMapping(2, 0, 0, 320, 240, 0, 0, 320, 240, 0);
  // Limits apply to the final screen position: kMax - 10 still fits and is kept exact, while kMin
  // - 20 does not and stops at kMin. The value 1e300 is beyond 64-bit integers too, and converting
  // such a double unclamped is undefined in C++.
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  const struct {
    const char* name;
    int32_t scale;
    std::function<void()> set;
    int32_t x, y;
  } cases[] = {
      {"window_mouse_set", 0, [] { SetWindowMouse(kMax, kMin); }, kMax - 10, kMin},
      {"window_mouse_set the other way", 0, [] { SetWindowMouse(kMin, kMax); }, kMin, kMax - 20},
      {"region, scaled to the window", 0, [] { SetRegionMouse(3e9, -3e9); }, kMax, kMin},
      {"region, fixed scale", 2, [] { SetRegionMouse(3e9, -3e9); }, kMax, kMin},
      {"region, beyond the reals' integers", 0, [] { SetRegionMouse(1e300, -1e300); }, kMax, kMin},
      {"window_view_mouse_set", 0, [] { SetViewMouse(2, 2147483648.0, -2147483649.0); }, kMax,
       kMin},
      {"window_views_mouse_set", 0, [] { SetRoomMouse(2147483648.0, -2147483649.0); }, kMax, kMin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetRegionScale(c.scale, false);
    // Clears the previous case's position, which often equals the next expected one and would hide
    // a call that did nothing.
    display.mouseX = display.mouseY = 0;
    c.set();
    EXPECT_EQ(display.mouseX, c.x);
    EXPECT_EQ(display.mouseY, c.y);
  }
}

TEST_F(WindowTest, MinimisedWindowMapsToOrigin) {
  SetRegionScale(0, false);
  // Set on the host directly, as a client area of 0 x 0. Both scaling modes would otherwise divide
  // by a zero size.
  host->w = host->h = 0;
  EXPECT_EQ(ScreenToRegion(500, 500), (TPoint32{0, 0}));
  SetRegionScale(-1, false);
  EXPECT_EQ(ScreenToRegion(500, 500), (TPoint32{0, 0}));
}

TEST_F(WindowTest, ViewSlots) {
  // Scale 1 in a window of the region's size at (0, 0) makes screen and region coordinates equal,
  // so only the view mapping is tested below.
  SetRegionScale(1, false);
  SetRegionSize(640, 480, false);
  SetWindowRectangle(0, 0, 640, 480);
  // Two views over the same port whose room rectangles overlap: the higher slot wins.
  SetViewMapping(0, 0, 0, 640, 480, 0, 0, 640, 480, 0);
  SetViewMapping(3, 0, 0, 640, 480, 100, 100, 640, 480, 0);
  EXPECT_EQ(VisibleViewCount(), 2);
  display.mouseX = 10, display.mouseY = 20;
  // Slot 3 shows the room from (100, 100), so pointer 10 gives 110; slot 0 would give 10.
  EXPECT_EQ(RoomMouseX(), 110);
  EXPECT_EQ(RoomMouseY(), 120);
  EXPECT_EQ(ViewMouseX(0), 10);
  // A point outside every view: the lowest slot's conversion.
  SetViewMapping(3, 0, 0, 10, 10, 1000, 1000, 10, 10, 0);
  display.mouseX = 700, display.mouseY = 500;
  // Slot 0's mapping is carried on past its port's right edge at 640 rather than clamped to it.
  EXPECT_EQ(RoomMouseX(), 700);
  EXPECT_EQ(RoomMouseY(), 500);
  // There is no such slot, so the count must stay as it is.
  ClearViewMapping(40);
  EXPECT_EQ(VisibleViewCount(), 2);
  ClearViewMapping(3);
  EXPECT_EQ(VisibleViewCount(), 1);

  // Scaled port: a 320 x 240 view shown in 640 x 480.
  SetViewMapping(0, 0, 0, 640, 480, 0, 0, 320, 240, 0.005);  // 0.005 counts as unrotated
  // The port is twice the view's size, so port distances are halved on the way to the room and
  // doubled on the way back.
  EXPECT_EQ(ScreenToRoom(0, 100, 50), (TPoint32{50, 25}));
  EXPECT_EQ(RoomToRegion(0, 50, 25), (TPoint32{100, 50}));
  SetRoomMouse(60, 30);
  EXPECT_EQ(display.mouseX, 120);
  EXPECT_EQ(display.mouseY, 60);

  // Rotated by 90 degrees about the view's centre; the conversions are inverses.
  SetViewMapping(1, 0, 0, 200, 200, 0, 0, 200, 200, 90);
  const TPoint32 region = RoomToRegion(1, 150, 100);
  // The point lies 50 right of the centre (100, 100); the turn puts it 50 above, at (100, 50).
  EXPECT_EQ(region, (TPoint32{100, 50}));
  EXPECT_EQ(ScreenToRoom(1, region.x, region.y), (TPoint32{150, 100}));
  // Slots out of range or hidden fall back to region coordinates.
  EXPECT_EQ(ScreenToRoom(31, 7, 9), (TPoint32{7, 9}));
  // Fractions are rounded to the nearest integer, not cut off: 9.6 becomes 10.
  EXPECT_EQ(RoomToRegion(-1, 7.4, 9.6), (TPoint32{7, 10}));
}

TEST_F(WindowTest, FlagsCaptionCursor) {
  SetWindowCaption("Score: 10");
  EXPECT_EQ(host->caption, "Score: 10");
  EXPECT_EQ(WindowCaption(), "Score: 10");
  SetWindowCursor(-3);
  EXPECT_EQ(host->cursor, -3);
  SetWindowStayOnTop(true);
  EXPECT_TRUE(WindowStayOnTop());
  SetWindowVisible(true);
  EXPECT_TRUE(WindowVisible());
  SetDefaultWindow();
  // Centred on the 1024 x 768 desktop, the 640 x 480 window starts at (192, 144).
  EXPECT_EQ(host->x, (1024 - 640) / 2);
  CenterWindow();
  EXPECT_EQ(host->y, (768 - 480) / 2);
}

TEST_F(WindowTest, DisplayModes) {
  EXPECT_EQ(DisplayWidth(), 1024);
  EXPECT_TRUE(SetDisplayMode(1024, 768, 0, 32));
  // Zero leaves a setting as it is, so this succeeds although the display refuses a real change of
  // size in the next check.
  EXPECT_TRUE(SetDisplaySize(0, 0));
  EXPECT_FALSE(SetDisplaySize(800, 600));
  EXPECT_FALSE(SetDisplayColorDepth(16));
  EXPECT_TRUE(TestDisplayMode(0, 0, 60, 0));
  EXPECT_FALSE(SetDisplayFrequency(75));
  // What the desktop reports is normalised.
  EXPECT_EQ(platform::NormalizeMode(800, 600, 24, 0).bitsPerPixel, 32);
  EXPECT_EQ(platform::NormalizeMode(800, 600, 24, 0).refreshRate, 60);
  EXPECT_EQ(platform::NormalizeMode(800, 600, 15, 75).bitsPerPixel, 16);
  SetWindowMouse(5, 6);
  // Window x 5 plus the window's left edge at 100; reading the position back takes the edge off
  // again.
  EXPECT_EQ(display.mouseX, 105);
  EXPECT_EQ(WindowMouseY(), 6);
}
