// The runner's main form and the start and end of a run: the start timer
// that loads, prepares and runs the game, the end timer of debug mode, and
// the clean-up of the runner's resources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform_App.h"

namespace platform {
class Window;
}

// The game file and the parameters the game sees: parameter 0 is the game
// file's path, the rest are the arguments that followed it.
extern std::string GameFilePath;
extern std::vector<std::string> GameParameters;

class TRunnerForm {
 public:
  TRunnerForm();
  ~TRunnerForm();
  TRunnerForm(const TRunnerForm&) = delete;
  TRunnerForm& operator=(const TRunnerForm&) = delete;

  // The game window once the graphics are prepared; null without video.
  platform::Window* Window() const { return window_.get(); }
  void SetVisible(bool visible);

  platform::Timer StartTimer;  // 100 ms, enabled: starts the game once
  platform::Timer EndTimer;    // 100 ms, disabled: ends a debug-mode run

  void StartTimerTimer();
  void EndTimerTimer();

 private:
  std::unique_ptr<platform::Window> window_;
};

// The one main form, while it exists (null before and after).
TRunnerForm* RunnerForm();

// The whole start: load the game file, prepare, run. False on any failure
// (its message has been shown).
bool LoadAndRunGame();
// Everything between loading and running, step by step; false on the first
// failing step.
bool PrepareGame();
// Releases the runner's resources and deletes the included files when the
// game asked for it.
void CleanUpRunner();

// Applying the settings at start (runtime/Option_Apply.cpp).
// Raises the runner's priority as Priority asks: 1 the main thread above
// normal, 2 the process high and the main thread highest; other values change
// nothing. A refusal by the system is silent.
void ApplyPriority();

// Sets the display, the game window and its region, the drawing device and
// the textures of every background and sprite up from the settings, and opens
// the first frame. False when the player declines a colour-mode switch or the
// device cannot be created (its message has been shown).
bool PrepareGraphics();

// The process's exit status: 0 once the game has run and ended, 1 when the
// start failed.
int RunnerExitCode();

// Marks a stretch of game code (a run, the game's end) during which the end
// timer must not tear the runner down; the end is left to the outer loop.
class RunnerBusyScope {
 public:
  RunnerBusyScope();
  ~RunnerBusyScope();
  RunnerBusyScope(const RunnerBusyScope&) = delete;
  RunnerBusyScope& operator=(const RunnerBusyScope&) = delete;
};
bool RunnerIsBusy();
