// The runner's main block: `runner GAME [ARGS...]` plays the game file GAME;
// without GAME the runner plays the game appended to its own file.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "functions/Function_File.h"
#include "functions/Function_Random.h"
#include "functions/Function_Register.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_QuitSignal.h"
#include "runtime/Game_Executable.h"
#include "runtime/Load_Form.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Main.h"
#include "runtime/Runner_Form.h"
#include "runtime/Support_File.h"

namespace {

std::string OwnFile() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "/proc/self/exe";
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// True when the file holds a container at the fixed offset.
bool HoldsGame(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char bytes[4] = {};
  bool ok = std::fseek(file, static_cast<long>(kContainerOffset), SEEK_SET) == 0 &&
            std::fread(bytes, 1, 4, file) == 4;
  std::fclose(file);
  if (!ok) return false;
  uint32_t magic = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24;
  return static_cast<int32_t>(magic) == kContainerMagic;
}

// The game file and its parameters. A leading "--secure" switches secure
// mode on and is never shown to the game. A runner that carries its own game
// passes every other argument to the game; otherwise the first is the game
// file and the rest are its parameters.
void ReadCommandLine(int argc, char** argv) {
  std::string self = OwnFile();
  int first_parameter = 1;
  if (argc >= 2 && argv[1] == kSecureModeOption) {
    SetSecureModeOption(true);
    first_parameter = 2;
  }
  if (argc > first_parameter && !HoldsGame(self)) {
    GameFilePath = argv[first_parameter];
    ++first_parameter;
  } else {
    GameFilePath = self;
  }
  GameParameters.clear();
  GameParameters.push_back(GameFilePath);
  for (int i = first_parameter; i < argc; ++i) GameParameters.emplace_back(argv[i]);
}

// Without a display a run may be bounded: KELVO_STEP_LIMIT=N ends the game
// after N steps, and KELVO_SKIP_WAITS=1 runs the steps without waiting.
void ReadHeadlessLimits() {
  if (!platform::IsHeadless()) return;
  if (const char* limit = std::getenv("KELVO_STEP_LIMIT")) {
    int64_t steps = 0;
    const char* end = limit + std::strlen(limit);
    auto [last, error] = std::from_chars(limit, end, steps);
    if (error == std::errc() && last == end && steps > 0) SetStepLimit(steps);
  }
  if (const char* skip = std::getenv("KELVO_SKIP_WAITS")) SetSkipWaits(std::strcmp(skip, "1") == 0);
}

}  // namespace

int main(int argc, char** argv) {
  // First, so that a quit signal at any later point ends the runner.
  platform::InstallQuitSignals();
  ReadCommandLine(argc, argv);
  ReadHeadlessLimits();
  random_gen::SeedRandomFromClock();
  RegisterBuiltins();
  // Boxes are captioned with the game's name, as a program's title is its file's.
  platform::SetApplicationTitle(std::filesystem::path(GameFilePath).stem().string());
  platform::InitApplication();
  InitTempDirectory();
  {
    // The main form first; the other forms come with their windows.
    TRunnerForm form;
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
    CloseLoadForm();
  }
  RemoveTempDirectory();
  platform::ShutdownApplication();
  // Ended by a signal: the status says so, as the shell's convention has it.
  const int signal_number = platform::QuitSignal();
  return signal_number != 0 ? 128 + signal_number : RunnerExitCode();
}
