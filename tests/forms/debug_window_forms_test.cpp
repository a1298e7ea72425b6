// A game in debug mode played by the runner's own start on an X server of
// the test's own, its debug window driven with input the test puts in the
// application's queue and checked by probing the window's pixels: watches
// typed into the input query, pause, a single step, typed code, run and stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Forms.h"
#include "platform/Platform_Services.h"
#include "runtime/Debug_Main.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Main.h"
#include "start/Run_State.h"
#include "runtime/Runner_Form.h"
#include "base/Support_File.h"
#include "runtime/Variable_Class.h"
#include "script/Code_Variable.h"
#include "runtime/Variable_Main.h"
#include "tests/support/sdl_event_support.h"
#include "tests/support/xvfb_support.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace debug_window_forms_test {
namespace {

using platform::FormRect;
using sdl_event::PushClick;
using sdl_event::PushKeyPress;
using sdl_event::PushMouseMove;
using sdl_event::PushText;

// A debug-mode game whose one instance counts its steps in global.n, in a
// small room, so that the game window stays clear of the debug window.
std::string WriteGame(const std::string& folder) {
  gamewriter::GameBuilder game;
  game.debug = true;
  gamewriter::ObjectRecord counter;
  counter.events.push_back(gamewriter::ObjectRecord::Event::Code(0, 0, "global.n = 0;"));
  counter.events.push_back(gamewriter::ObjectRecord::Event::Code(3, 0, "global.n += 1;"));
  const int32_t object = game.objects.Add("counter", gamewriter::ObjectRecordBytes(counter));
  gamewriter::RoomRecord room;
  room.width = 160;
  room.height = 120;
  gamewriter::RoomRecord::Instance instance;
  instance.object = object;
  instance.id = ++game.last_instance_id;
  room.instances.push_back(instance);
  game.rooms.Add("room0", gamewriter::RoomRecordBytes(room));
  gamewriter::ContainerBuilder file;
  file.game_data = game.GameData();
  const std::string path = folder + "/debug_game.exe";
  return file.WriteFile(path) ? path : std::string();
}

double GlobalN() {
  const RValue* n = GlobalVariables().Find(UserVariableId("n"), 0);
  return n != nullptr ? n->real : -1;
}

// The pixels of a part of a form on a shot that are nearly black (text), as
// positions relative to the part; so two parts showing the same text match
// whatever lies behind the text.
std::vector<std::pair<int32_t, int32_t>> TextPixels(const Screenshot& shot, const FormRect& at) {
  std::vector<std::pair<int32_t, int32_t>> dark;
  for (int32_t y = 0; y < at.height; ++y)
    for (int32_t x = 0; x < at.width; ++x) {
      const Rgb p = shot.At(at.left + x, at.top + y);
      if (p.r >= 0 && p.r < 70 && p.g < 70 && p.b < 70) dark.emplace_back(x, y);
    }
  return dark;
}

int32_t RedPixels(const Screenshot& shot, const FormRect& at) {
  return shot.Count(at.left, at.top, at.width, at.height, {192, 0, 0}, 50);
}

class DebugWindowOnScreen : public ::testing::Test {
 protected:
  // The part of the last debug frame, on the screen.
  FormRect Part(const std::string& name) const {
    for (const platform::FormPart& p : debug_.parts)
      if (p.name == name)
        return {debug_.rect.left + p.rect.left, debug_.rect.top + p.rect.top, p.rect.width,
                p.rect.height};
    ADD_FAILURE() << "no part " << name;
    return {};
  }
  void Click(const std::string& name) {
    const FormRect r = Part(name);
    mouse_x_ = r.left - debug_.rect.left + r.width / 2;
    mouse_y_ = r.top - debug_.rect.top + r.height / 2;
    PushClick(debug_.window_id, mouse_x_, mouse_y_);
  }
  // A mouse move to where the mouse is: the window draws a few frames, and a
  // click there finishes where it started.
  void Nudge() { PushMouseMove(debug_.window_id, mouse_x_, mouse_y_); }
  // Whether the mouse rests below the grid's rows, where it shows no hint
  // over the parts a probe looks at; if not, it goes there for the next frame.
  bool MouseAside() {
    const int32_t x = 5;
    const int32_t y = debug_.rect.height - 60;
    if (mouse_x_ == x && mouse_y_ == y) return true;
    mouse_x_ = x;
    mouse_y_ = y;
    Nudge();
    return false;
  }
  Screenshot Shot(const std::string& name) const {
    Screenshot s =
        x_.Grab(debug_.rect.left, debug_.rect.top, debug_.rect.width, debug_.rect.height);
    s.SavePng(XvfbDisplay::ShotPath("debug_" + name));
    return s;
  }
  void Control(SDL_Scancode scancode, SDL_Keycode key) {
    PushKeyPress(debug_.window_id, scancode, key, KMOD_LCTRL);
  }
  static void Type(const platform::FormFrameInfo& query, const char* text) {
    PushText(query.window_id, text);
    PushKeyPress(query.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
  }

  XvfbDisplay x_;
  platform::FormFrameInfo debug_;
  int32_t mouse_x_ = 0;
  int32_t mouse_y_ = 0;
};

TEST_F(DebugWindowOnScreen, PauseStepWatchesAndCodeShowInTheWindow) {
  ASSERT_TRUE(x_.Ok());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kelvo-debug-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = WriteGame(folder.string());
  ASSERT_FALSE(path.empty());

  // The script: each stage acts once on a frame of its form when its
  // condition holds, then hands on to the next.
  int stage = 0;
  double n_before_step = 0;
  Screenshot paused, stepped;
  std::vector<std::string> failures;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back("stage " + std::to_string(stage) + ": " + what);
  };
  auto on_debug = [&] {
    TDebugForm& form = DebugForm();
    switch (stage) {
      case 0:  // the window is up: add the watches through the input query
        if (debug_.frame < 3) return Nudge();
        Control(SDL_SCANCODE_A, SDLK_a);
        break;
      case 2:
        if (form.WatchCount() < 1) return Nudge();
        Control(SDL_SCANCODE_A, SDLK_a);
        break;
      case 4:
        if (form.WatchCount() < 2) return Nudge();
        Control(SDL_SCANCODE_A, SDLK_a);
        break;
      case 6:
        if (form.WatchCount() < 3) return Nudge();
        // The empty last row selected: the watches' rows look alike.
        form.SelectRow(form.RowCount() - 1);
        Click("action 1");  // Pause
        break;
      case 7: {
        if (!PausedFlag) return Nudge();
        if (!MouseAside()) return;
        paused = Shot("paused");
        expect(!TextPixels(paused, Part("action 0")).empty(), "Run enabled when paused");
        expect(TextPixels(paused, Part("action 1")).empty(), "Pause disabled when paused");
        expect(!TextPixels(paused, Part("action 2")).empty(), "Step enabled when paused");
        expect(RedPixels(paused, Part("value 2")) > 5, "a watch that fails to compile in red");
        expect(RedPixels(paused, Part("value 0")) == 0, "a good watch not in red");
        Nudge();
        break;
      }
      case 8: {
        // Paused, the value stays as it was.
        const Screenshot again = Shot("paused_again");
        expect(TextPixels(again, Part("value 0")) == TextPixels(paused, Part("value 0")),
               "the value keeps still while paused");
        n_before_step = GlobalN();
        Click("action 2");  // Step
        break;
      }
      case 9: {
        if (GlobalN() != n_before_step + 1) return Nudge();
        if (!MouseAside()) return;
        stepped = Shot("stepped");
        expect(TextPixels(stepped, Part("value 0")) != TextPixels(paused, Part("value 0")),
               "a step changes the value shown");
        Control(SDL_SCANCODE_E, SDLK_e);  // Execute Code
        break;
      }
      case 11: {
        if (form.WatchValue(0) != "42") return Nudge();
        if (!MouseAside()) return;
        const Screenshot executed = Shot("executed");
        // The watch of global.n and the watch of 42 show the same text.
        expect(TextPixels(executed, Part("value 0")) == TextPixels(executed, Part("value 1")),
               "the typed code's value shows");
        expect(!TextPixels(executed, Part("value 0")).empty(), "the value is drawn");
        expect(PausedFlag && GlobalN() == 42, "the code ran once, paused");
        Click("action 0");  // Run
        break;
      }
      case 12: {
        if (PausedFlag || GlobalN() < 45) return Nudge();
        if (!MouseAside()) return;
        const Screenshot running = Shot("running");
        expect(TextPixels(running, Part("value 0")) != TextPixels(running, Part("value 1")),
               "running, the count moves on");
        expect(TextPixels(running, Part("action 0")).empty(), "Run disabled when running");
        expect(!TextPixels(running, Part("action 1")).empty(), "Pause enabled when running");
        Click("action 3");  // Stop
        break;
      }
      default:
        return;
    }
    ++stage;
  };
  auto on_query = [&](const platform::FormFrameInfo& f) {
    if (f.frame < 2) return;
    switch (stage) {
      case 1:
        Type(f, "global.n");
        break;
      case 3:
        Type(f, "42");
        break;
      case 5:
        Type(f, "1 +");
        break;
      case 10:
        Type(f, "global.n = 42");
        break;
      default:
        return;
    }
    ++stage;
  };
  platform::ScopedServices hook{{.form_frame = [&](const platform::FormFrameInfo& f) {
    if (std::string_view(f.kind) == "debug") {
      debug_ = f;
      on_debug();
    } else if (std::string_view(f.kind) == "query") {
      on_query(f);
    }
  }}};

  bool timed_out = false;
  double n_at_end = 0;
  platform::Timer deadline(60000, true, [&] {
    timed_out = true;
    n_at_end = GlobalN();
    StopGame();
    platform::Terminate();
  });
  StartRunState();
  ASSERT_TRUE(InitTempDirectory());
  GameFilePath = path;
  {
    TRunnerForm runner;
    platform::RunMessageLoop();
  }
  ResetDebugWindow();
  ResetRunState();
  RemoveTempDirectory();
  platform::ResetTerminated();
  std::filesystem::remove_all(folder);

  EXPECT_FALSE(timed_out) << "stopped at stage " << stage << " with global.n " << n_at_end
                          << " (before the step " << n_before_step << ")";
  EXPECT_EQ(stage, 13);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(RunnerExitCode(), 0);
}

}  // namespace
}  // namespace debug_window_forms_test
