// The main form, the start-up chain and the shut-down of the runner.
#include "runtime/Runner_Form.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string_view>

#include "base/Option_Main.h"
#include "media/DPlay_Main.h"
#include "media/Graphics_D3D.h"
#include "media/Sound_DirectX.h"
#include "media/Sound_Main.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Window.h"
#include "runtime/Debug_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/Game_Executable.h"
#include "runtime/IO_Main.h"
#include "runtime/Load_Form.h"
#include "runtime/Object_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Main.h"
#include "runtime/Script_Main.h"
#include "runtime/TimeLine_Class.h"
#include "script/Code_Constant.h"

std::string GameFilePath;
std::vector<std::string> GameParameters;

namespace {

constexpr uint32_t kTimerInterval = 100;
constexpr std::string_view kCorruptedMessage =
    "Failed to load the game data. File seems corrupted.";
constexpr std::string_view kUnexpectedMessage = "Unexpected error occured when running the game.";

TRunnerForm* g_form = nullptr;
int g_exit_code = 0;
int g_busy = 0;

void ShowError(std::string_view text) { platform::ShowMessage(text, platform::MessageKind::Error); }

// One step of the preparation: the bar's progress and caption before it
// (progress < 0: the bar stays), the work, and the message when it fails
// (null: the work reports its own failure).
struct PrepareStep {
  int32_t progress;
  const char* caption;
  std::function<bool()> work;
  const char* failure;
};

bool DefineUserConstants() {
  std::vector<std::pair<std::string, std::string>> constants;
  const size_t count =
      std::min(GameSettings.UserConstantNames.size(), GameSettings.UserConstantValues.size());
  constants.reserve(count);
  for (size_t i = 0; i < count; ++i)
    constants.emplace_back(GameSettings.UserConstantNames[i], GameSettings.UserConstantValues[i]);
  return DefineConstants(constants);
}

// Starts the sound system (its result is not tested: it reports its own
// failure), full master volume, then the sounds that preload.
bool PrepareSounds() {
  InitSoundSystem(RunnerForm());
  SetMasterVolume(1);
  return PreloadSounds();
}

// The preparation in order.
const std::vector<PrepareStep>& PrepareSteps() {
  static const std::vector<PrepareStep> steps = {
      {-1, nullptr,
       [] {
         ApplyPriority();
         return true;
       },
       nullptr},
      {-1, nullptr, DefineUserConstants, "Failed to define the constants."},
      {50, "Compiling time line actions", CompileTimeLines,
       "Failed to compile the actions in the time lines."},
      {60, "Compiling scripts", [] { return CompileScripts(); }, "Failed to compile the scripts."},
      {70, "Compiling object actions", CompileObjectResources,
       "Failed to compile the actions in the objects."},
      {80, "Preparing sounds", PrepareSounds, "Failed to prepare the sounds."},
      // The graphics report their own failure; the sound system is closed
      // again before failing.
      {90, "Preparing graphics",
       [] {
         if (PrepareGraphics()) return true;
         CloseSoundSystem();
         return false;
       },
       nullptr},
      {-1, nullptr,
       [] {
         HookInput();
         return true;
       },
       nullptr},
      {100, "Ready", [] { return true; }, nullptr},
      {-1, nullptr,
       [] {
         CloseLoadForm();
         return true;
       },
       nullptr},
  };
  return steps;
}

}  // namespace

TRunnerForm::TRunnerForm()
    : StartTimer(kTimerInterval, true, [this] { StartTimerTimer(); }),
      EndTimer(kTimerInterval, false, [this] { EndTimerTimer(); }) {
  g_form = this;
  // Borderless and black, at 0,0 with no size until the game window is set
  // up; it carries the game's GL context later.
  platform::WindowOptions options;
  options.title = platform::ApplicationTitle();
  options.borderless = true;
  options.opengl = true;
  options.width = 1;
  options.height = 1;
  window_ = platform::Window::Create(options);
}

TRunnerForm::~TRunnerForm() {
  if (g_form == this) g_form = nullptr;
}

void TRunnerForm::SetVisible(bool visible) {
  if (window_ == nullptr) return;
  if (visible) {
    window_->Show();
  } else {
    window_->Hide();
  }
}

void TRunnerForm::StartTimerTimer() {
  // Once only, and before anything that pumps.
  StartTimer.SetEnabled(false);
  SetVisible(false);
  platform::Pump();
  bool ok = LoadAndRunGame();
  g_exit_code = ok ? 0 : 1;
  if (!ok) {
    // The start failed: end at once, without the clean-up of a played game;
    // the end of the run (ShutdownRunState) still frees what the start made.
    platform::Terminate();
    return;
  }
  if (DebugMode) {
    // The debug window keeps the program alive until the game stops.
    EndTimer.SetEnabled(true);
    return;
  }
  CleanUpRunner();
  SetVisible(false);
  platform::Terminate();
}

void TRunnerForm::EndTimerTimer() {
  // Tearing down while game code is active would free what it still uses:
  // wait until the outer loop is back.
  if (RunnerIsBusy()) return;
  if (RunningFlag) return;
  EndTimer.SetEnabled(false);
  CleanUpRunner();
  SetVisible(false);
  platform::Terminate();
}

TRunnerForm* RunnerForm() { return g_form; }

bool LoadAndRunGame() {
  RunnerBusyScope busy;
  try {
    if (!LoadGameExecutable(GameFilePath)) return false;
  } catch (...) {
    ShowError(kCorruptedMessage);
    return false;
  }
  try {
    if (!PrepareGame()) return false;
    if (DebugMode) ShowDebugForm();
    RunGame();
    return true;
  } catch (...) {
    ShowError(kUnexpectedMessage);
    return false;
  }
}

bool PrepareGame() {
  for (const PrepareStep& step : PrepareSteps()) {
    if (step.progress >= 0) ShowLoadProgress(step.progress, step.caption);
    if (!step.work()) {
      if (step.failure != nullptr) ShowError(step.failure);
      return false;
    }
  }
  return true;
}

void CleanUpRunner() {
  EndConnection();
  FreeD3DX();
  FreeDevice();
  CloseSoundSystem();
  if (DeleteAtEnd) DeleteIncludedFiles();
}

int RunnerExitCode() { return g_exit_code; }

RunnerBusyScope::RunnerBusyScope() { ++g_busy; }
RunnerBusyScope::~RunnerBusyScope() { --g_busy; }
bool RunnerIsBusy() { return g_busy > 0; }
