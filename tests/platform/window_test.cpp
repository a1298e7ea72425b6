// Windows on SDL's offscreen driver, and events delivered through Pump().
#include <gtest/gtest.h>

#include <SDL.h>
#include <link.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Window.h"

namespace platform {
namespace {

// Drives real windows and the event queue from the outside: tests open windows through Make(), put
// hand-made events on SDL's queue with SDL_PushEvent, and call Pump() to have them delivered to
// the registered handlers. Nothing is expected in a handler until Pump() runs, so each check of a
// counter follows one. Every test first asks EnsureVideo() for a video driver and skips without
// one, which also matters after the test that ends in ShutdownApplication().
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!EnsureVideo()) GTEST_SKIP() << "no video driver";
  }

  static std::unique_ptr<Window> Make(int w = 64, int h = 32) {
    WindowOptions options;
    // One byte, 0xE9, for the accented letter, so the title is not valid UTF-8; the first test
    // expects SDL to hold it as the two bytes C3 A9.
    options.title = "caf\xE9";
    options.width = w;
    options.height = h;
    options.borderless = true;
    return Window::Create(options);
  }
};

TEST_F(WindowTest, StartsHiddenAndShowsAndHides) {
  auto window = Make();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->Id(), 0u);
  EXPECT_EQ(SDL_GetWindowFromID(window->Id()), window->Native());
  EXPECT_FALSE(window->Visible());
  window->Show();
  EXPECT_TRUE(window->Visible());
  window->Hide();
  EXPECT_FALSE(window->Visible());
  EXPECT_STREQ(SDL_GetWindowTitle(window->Native()), "caf\xC3\xA9");
  int32_t w = 0;
  int32_t h = 0;
  window->Size(w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
}

TEST_F(WindowTest, PresentsPixels) {
  auto window = Make(4, 2);
  ASSERT_NE(window, nullptr);
  // 4 by 2 is 8 pixels, one 32-bit value each; a null buffer or a zero width must be refused with
  // false.
  std::vector<uint32_t> pixels(8, 0xFF336699);
  EXPECT_TRUE(window->PresentPixels(pixels.data(), 4, 2));
  EXPECT_FALSE(window->PresentPixels(nullptr, 4, 2));
  EXPECT_FALSE(window->PresentPixels(pixels.data(), 0, 2));
}

TEST_F(WindowTest, EventsReachTheHandlersOfTheirWindowOnly) {
  auto a = Make();
  auto b = Make();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<WindowEvent::Type> seen_a;
  std::vector<int32_t> keys_a;
  int seen_b = 0;
  a->AddHandler([&](const WindowEvent& e) {
    seen_a.push_back(e.type);
    if (e.type == WindowEvent::Type::KeyDown) keys_a.push_back(e.keycode);
  });
  b->AddHandler([&](const WindowEvent&) { ++seen_b; });
  Pump();  // whatever the driver queued on creation
  // Only what the pushed events cause should be counted, so both records start again from nothing
  // here.
  seen_a.clear();
  seen_b = 0;

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  // The window id in the event decides whose handlers run: b's counter must stay at 0.
  key.key.windowID = a->Id();
  key.key.keysym.sym = SDLK_a;
  SDL_PushEvent(&key);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = a->Id();
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  Pump();
  EXPECT_EQ(seen_a,
            (std::vector<WindowEvent::Type>{WindowEvent::Type::KeyDown, WindowEvent::Type::Close}));
  EXPECT_EQ(keys_a, std::vector<int32_t>{SDLK_a});
  EXPECT_EQ(seen_b, 0);

  // A window's handlers go with it.
  uint32_t id = a->Id();
  a.reset();
  // SDL_PushEvent copies the event into the queue, so key is still intact and can serve again. The
  // id was read before the reset, while the window still existed.
  SDL_Event late = key;
  late.key.windowID = id;
  SDL_PushEvent(&late);
  Pump();
  // Still the KeyDown and Close from before; a third entry would mean the destroyed window's
  // handler ran.
  EXPECT_EQ(seen_a.size(), 2u);
}

TEST_F(WindowTest, QuitHandlersHearTheQuitRequest) {
  int quits = 0;
  HandlerId id = AddQuitHandler([&] { ++quits; });
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  Pump();
  EXPECT_EQ(quits, 1);
  RemoveHandler(id);
  // The same event again, now without the handler: the count stays at 1.
  SDL_PushEvent(&quit);
  Pump();
  EXPECT_EQ(quits, 1);
}

TEST_F(WindowTest, AHandlerMayRemoveItselfWhileEventsAreDelivered) {
  int calls = 0;
  // Declared ahead and captured by reference, because the id is known only once AddEventHandler
  // returns; by the time Pump() calls the handler, self holds it.
  HandlerId self = 0;
  self = AddEventHandler([&](const SDL_Event&) {
    ++calls;
    RemoveHandler(self);
  });
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  SDL_PushEvent(&user);
  // Both events are queued before the single Pump(), so the removal during the first must already
  // hold for the second; otherwise calls would reach 2.
  SDL_PushEvent(&user);
  Pump();
  EXPECT_EQ(calls, 1);
}

// The paths of the loaded GL drivers (Mesa's "*_dri.so" and "libgallium").
std::vector<std::string> LoadedGLDrivers() {
  std::vector<std::string> drivers;
  // The callback is a plain function pointer, so the lambda can capture nothing and gets the
  // vector through the data argument.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (path.find("_dri.so") != std::string::npos ||
            path.find("libgallium") != std::string::npos)
          static_cast<std::vector<std::string>*>(data)->push_back(path);
        // A nonzero result would end the walk before the remaining libraries are seen.
        return 0;
      },
      &drivers);
  return drivers;
}

// The driver a GL window loads stays loaded when video stops: unloaded, it
// would leave what it keeps for the process behind as leaked memory (which
// the leak check then reports from frames it can no longer read) and be
// loaded afresh for the next window.
TEST_F(WindowTest, TheGLDriverStaysLoadedWhenVideoStops) {
  WindowOptions options;
  options.width = 8;
  options.height = 8;
  options.opengl = true;
  auto window = Window::Create(options);
  ASSERT_NE(window, nullptr);
  std::unique_ptr<Device> device = CreateGLDeviceForWindow(window->Id(), 8, 8, false);
  ASSERT_NE(device, nullptr);
  const std::vector<std::string> drivers = LoadedGLDrivers();
  // With no driver found, the loop below would check nothing and the test would pass emptily.
  if (drivers.empty()) GTEST_SKIP() << "the GL implementation is not Mesa's";
  // The device was made for this window, so it goes first, then the window, then video itself.
  device.reset();
  window.reset();
  ShutdownApplication();
  const std::vector<std::string> after = LoadedGLDrivers();
  for (const std::string& driver : drivers)
    EXPECT_TRUE(std::find(after.begin(), after.end(), driver) != after.end())
        << driver << " was unloaded";
}

}  // namespace
}  // namespace platform
