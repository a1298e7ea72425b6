// The runner's main block: `runner GAME [ARGS...]` plays the game file GAME;
// without GAME the runner plays the game appended to its own file.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Function_Random.h"
#include "base/Support_File.h"
#include "functions/Function_File.h"
#include "media/DPlay_Connect.h"
#include "media/DPlay_Main.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Environment.h"
#include "platform/Platform_File.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Memory.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_QuitSignal.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_Window.h"
#include "runtime/Debug_Main.h"
#include "runtime/Game_Executable.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Main.h"
#include "runtime/Runner_Form.h"
#include "start/Run_State.h"

namespace {

// True when the file holds a container at the fixed offset.
bool HoldsGame(const std::string& path) {
  platform::FileHandle file;
  unsigned char bytes[4] = {};
  if (!file.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting) ||
      file.ReadAt(kContainerOffset, bytes, 4) != 4)
    return false;
  uint32_t magic = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24;
  return static_cast<int32_t>(magic) == kContainerMagic;
}

constexpr const char* kUsage =
    "usage: runner [--secure] GAME [ARGS...]\n"
    "       runner --help | --version\n"
    "Plays the game file GAME; it is parameter 0 of the game and ARGS are the rest.\n"
    "Without GAME the runner plays the game appended to its own file.\n"
    "  --secure   secure mode: the game may not use outside libraries, start programs,\n"
    "             write the registry outside its key, or write files outside its folder\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Without a display, KELVO_STEP_LIMIT=N ends the game after N steps.\n";

// The game file and its parameters; a status to exit with at once when the
// command line asks for the usage or the version, or is refused. A leading
// "--secure" switches secure mode on and is never shown to the game. A
// runner that carries its own game passes every other argument to the game;
// otherwise options come before the game file ("--" ends them) and the
// arguments after it are the game's parameters.
std::optional<int> ReadCommandLine(int argc, char** argv) {
  std::string self = platform::OwnExecutablePath();
  int first_parameter = 1;
  if (argc >= 2 && argv[1] == kSecureModeOption) {
    SetSecureModeOption(true);
    first_parameter = 2;
  }
  if (argc <= first_parameter || HoldsGame(self)) {
    GameFilePath = self;
  } else {
    for (; first_parameter < argc; ++first_parameter) {
      const std::string_view option = argv[first_parameter];
      if (option.size() < 2 || option[0] != '-') break;
      if (option == "--") {
        ++first_parameter;
        break;
      }
      if (option == kSecureModeOption) {
        SetSecureModeOption(true);
      } else if (option == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
      } else if (option == "--version") {
        std::fputs("runner " KELVO_VERSION "\n", stdout);
        return 0;
      } else {
        std::fprintf(stderr, "runner: unknown option %s\n%s", argv[first_parameter], kUsage);
        return 2;
      }
    }
    GameFilePath = first_parameter < argc ? argv[first_parameter++] : self;
  }
  GameParameters.clear();
  GameParameters.push_back(GameFilePath);
  for (int i = first_parameter; i < argc; ++i) GameParameters.emplace_back(argv[i]);
  return std::nullopt;
}

// A positive whole number in the environment variable `name`.
std::optional<int64_t> PositiveVariable(const char* name) {
  std::optional<std::string> text = platform::EnvironmentVariable(name);
  if (!text) return std::nullopt;
  int64_t value = 0;
  const char* end = text->data() + text->size();
  auto [last, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || last != end || value <= 0) return std::nullopt;
  return value;
}

// Without a display a run may be bounded: KELVO_STEP_LIMIT=N ends the game
// after N steps, KELVO_SKIP_WAITS=1 runs the steps without waiting, and
// KELVO_SESSION_IDLE_MS=N cuts off a session's player from whom nothing came
// for N ms (30 s otherwise; this runner's keep-alives go at a quarter of
// it). An unbounded run whose window nobody can see says how it ends, once.
void ReadHeadlessLimits() {
  if (!platform::IsHeadless()) return;
  bool bounded = false;
  if (std::optional<int64_t> steps = PositiveVariable("KELVO_STEP_LIMIT")) {
    SetStepLimit(*steps);
    bounded = true;
  }
  if (std::optional<std::string> skip = platform::EnvironmentVariable("KELVO_SKIP_WAITS"))
    SetSkipWaits(*skip == "1");
  if (std::optional<int64_t> idle = PositiveVariable("KELVO_SESSION_IDLE_MS")) {
    RSessionTimes times = SessionTimes();
    times.idle = int(std::min<int64_t>(*idle, times.idle));
    times.keep_alive = std::max(1, times.idle / 4);
    SetSessionTimes(times);
  }
  if (!bounded && !platform::WindowsCanBeSeen())
    platform::WriteToStandardError(
        "runner: no display, so the game runs without a window; Ctrl-C ends it, and "
        "KELVO_STEP_LIMIT=N ends it after N steps\n");
}

// The heap the start takes in huge pages: more than the demo's start uses.
constexpr size_t kStartHeapBytes = size_t{48} << 20;

// How long the end of a run may take once the game has ended, the libraries'
// own clean-up at exit included.
constexpr int kEndMilliseconds = 2000;

// Ended by a signal: the status says so, as the shell's convention has it.
int ExitStatus() {
  const int signal_number = platform::QuitSignal();
  return signal_number != 0 ? 128 + signal_number : RunnerExitCode();
}

// The file's name without its folder and extension, as a program's title is.
std::string FileStem(const std::string& path) {
  std::string leaf = platform::LeafOfNativePath(path);
  size_t dot = leaf.rfind('.');
  return dot == std::string::npos || dot == 0 || leaf == ".." ? leaf : leaf.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
  // First, so that a quit signal at any later point ends the runner.
  platform::InstallQuitSignals();
  // The start's allocations, the GL driver's above all, are written to fresh
  // memory: in huge pages, a few faults instead of thousands.
  platform::GrowHeapInHugePages(kStartHeapBytes);
  if (std::optional<int> status = ReadCommandLine(argc, argv)) return *status;
  ReadHeadlessLimits();
  random_gen::SeedRandomFromClock();
  StartRunState();
  // Boxes are captioned with the game's name, as a program's title is its file's.
  platform::SetApplicationTitle(FileStem(GameFilePath));
  platform::InitApplication();
  InitTempDirectory();
  {
    // The main form first; the other forms come with their windows.
    TRunnerForm form;
    // While the start timer runs, the drawing device is made on the form's
    // window, which carries it later: the GL driver's start and its shader
    // compiler's are done by the time the game prepares its graphics.
    if (form.Window() != nullptr && !platform::Services().device)
      platform::PrepareGLDeviceForWindow(form.Window()->Id());
    // Before the game runs, a request to quit ends the runner; while it runs
    // the game's own input handling answers it, but a quit signal ends the
    // game through its end events (the platform ends the runner anyway if
    // that takes too long).
    platform::HandlerId quit = platform::AddQuitHandler([] {
      if (!RunnerIsBusy()) {
        platform::Terminate();
      } else if (platform::QuitSignal() != 0) {
        RequestGameEnd();
      }
    });
    platform::RunMessageLoop();
    platform::RemoveHandler(quit);
    // Every way a run ends comes here. Whatever it left running (a device's
    // thread, a library's), the runner ends promptly with its status; the
    // units' resources go in their order while the form's window is there.
    platform::EndWithin(kEndMilliseconds, ExitStatus());
    ShutdownRunState();
  }
  platform::ShutdownApplication();
  return ExitStatus();
}
