// The temporary folder, shell opening and program start.
#include "base/Support_File.h"

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Platform_Clock.h"
#include "platform/Platform_Environment.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_QuitSignal.h"
#include "platform/Platform_TempFolder.h"

namespace {

// Manages a private temporary folder for the run, and opens documents and starts programs. The
// folder is made on first request, its path and state are kept in the globals below, and its
// removal is arranged as soon as it exists. Subfolders have to be noted by whoever makes them,
// parents first, because removal walks that list backwards. The launching functions turn game
// paths and Windows-1252 text into native UTF-8 ones, split the arguments and leave the actual
// start to the platform layer.
constexpr int kNameRange = 100000;
// Tries per base before giving it up: a full or hostile /tmp must not keep
// the start waiting.
constexpr int kAttemptsPerBase = 1000;

std::string g_temp_directory;
std::vector<std::string> g_temp_subfolders;
// True while the folder exists and is still to be removed.
bool g_temp_created = false;
// True once creation was tried, whether or not it worked. Together with g_temp_created false it
// records a failure, so the attempt and its message are not repeated.
bool g_temp_initialized = false;

// Seeded once, on the first draw. The clock is mixed in beside the random device, split into two
// halves because seed_seq works with 32-bit values.
std::mt19937& Random() {
  static std::mt19937 generator([] {
    std::random_device device;
    const auto ticks = static_cast<uint64_t>(platform::NowMicroseconds());
    std::seed_seq seq{device(), device(), static_cast<unsigned>(ticks),
                      static_cast<unsigned>(ticks >> 32)};
    return std::mt19937(seq);
  }());
  return generator;
}

// Both bounds are inclusive, hence the minus one: 0 to 99,999.
int RandomNumber() { return std::uniform_int_distribution<int>(0, kNameRange - 1)(Random()); }

std::string EnvBase() {
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    std::optional<std::string> value = platform::EnvironmentVariable(name);
    // A variable that is set but empty counts as unset, and the next one is tried.
    if (value && !value->empty()) return *value;
  }
  return "/tmp";
}

std::string CurrentFolder() {
  std::string current = platform::CurrentDirectory();
  return current.empty() ? std::string(".") : current;
}

// Makes base/lv_ttt_N; the last name formed stays in g_temp_directory.
bool TryCreateTempDirectory(const std::string& base) {
  // No outcome is checked here; making the private folder below decides whether this base can be
  // used.
  platform::CreateDirectories(base);
  for (int attempt = 0; attempt < kAttemptsPerBase; ++attempt) {
    g_temp_directory = platform::JoinPath(base, "lv_ttt_" + std::to_string(RandomNumber()));
    // Nobody else's folder is ever taken over: a taken name is drawn again.
    switch (platform::MakePrivateFolder(g_temp_directory)) {
      case platform::PrivateFolderResult::Made:
        return true;
      case platform::PrivateFolderResult::NameTaken:
        // Leaves only the switch, so the loop goes on to draw another number.
        break;
      case platform::PrivateFolderResult::Failed:
        // Gives up this base at once instead of using up the attempts; the caller moves on to its
        // next one.
        return false;
    }
  }
  return false;
}

bool IsUrl(std::string_view target) {
  if (target.rfind("www.", 0) == 0) return true;
  // A scheme of two or more characters ("http:", "mailto:"); one letter and a
  // colon is a drive.
  size_t colon = target.find(':');
  // In "C:\a.txt" the colon is at index 1, so it is taken as a path.
  if (colon == std::string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(target[i]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // The first character must be a letter, so "12:30" is not an address; digits and signs count
    // only after it.
    if (!(letter || (i > 0 && other))) return false;
  }
  return true;
}

// The native path of a game path, relative ones taken inside folder.
std::string ResolveIn(std::string_view path, std::string_view folder) {
  std::string native = platform::NativeSeparators(path);
  // An absolute path ignores the folder. Otherwise the two are joined before resolving: "a\b.txt"
  // in "docs" becomes "docs/a/b.txt".
  if (folder.empty() || (!native.empty() && native.front() == '/'))
    return platform::ResolvePath(path);
  std::string joined = platform::NativeSeparators(folder);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined += native;
  return platform::ResolvePath(joined);
}

bool EndsWithExe(std::string_view name) {
  // The length must exceed 4 so that cutting the ending off never leaves an empty name.
  return name.size() > 4 && platform::EqualsIgnoreCase1252(name.substr(name.size() - 4), ".exe");
}

}  // namespace

bool InitTempDirectory() {
  if (g_temp_initialized) return g_temp_created;
  // Set before the attempts, so a failure also counts as the one try.
  g_temp_initialized = true;
  for (const std::string& base : {EnvBase(), std::string("/tmp"), CurrentFolder()}) {
    if (TryCreateTempDirectory(base)) {
      g_temp_created = true;
      // Whatever way the program ends normally, the folder goes with it; a
      // quit signal's forced end removes it too.
      platform::RegisterCleanupFolder(g_temp_directory);
      // The folder can be made again after RemoveTempDirectory has reset the flags, but the exit
      // handler must be registered only once. If registering fails, the next creation tries again.
      static bool registered = false;
      if (!registered) registered = std::atexit(RemoveTempDirectory) == 0;
      return true;
    }
  }
  platform::ShowMessage(
      "Failed to create temp dir. This can create serious problems with sounds, etc.",
      platform::MessageKind::Error);
  return false;
}

void RemoveTempDirectory() {
  // Clearing the flag below makes a second call, such as the exit handler after an explicit
  // removal, do nothing. Clearing g_temp_initialized as well lets a later TempDirectory call make
  // a new folder.
  if (!g_temp_created) return;
  g_temp_created = false;
  g_temp_initialized = false;
  platform::RegisterCleanupFolder({});
  // Backwards, since a folder cannot go while it still holds another: with "a" noted before "a/b",
  // "a/b" is removed first.
  for (auto it = g_temp_subfolders.rbegin(); it != g_temp_subfolders.rend(); ++it)
    platform::RemovePrivateFolder(*it);
  g_temp_subfolders.clear();
  platform::RemovePrivateFolder(g_temp_directory);
}

void NoteTempSubfolder(const std::string& path) { g_temp_subfolders.push_back(path); }

std::string TempDirectory() {
  // After a failed creation this does not try again, and the path returned is the last name tried.
  if (!g_temp_initialized) InitTempDirectory();
  return g_temp_directory;
}

std::string MakeTempFileName(std::string_view extension) {
  std::string folder = TempDirectory();
  std::string ext = platform::Windows1252ToUtf8(extension);
  std::string name;
  // Only a name is chosen here; making the file is left to the caller. The bound keeps a crowded
  // folder from holding the caller for ever.
  for (int attempt = 0; attempt < kNameRange; ++attempt) {
    name = folder + "/a" + std::to_string(RandomNumber()) + ext;
    // Any entry takes the name, a dangling link too: the file made here
    // must not land behind one.
    if (!platform::EntryExists(name)) break;
  }
  return name;
}

bool ShellOpen(std::string_view file, std::string_view parameters, std::string_view folder) {
  if (file.empty()) return false;
  std::string run_folder = folder.empty() ? std::string() : platform::ResolvePath(folder);
  // Tested before any path handling, because an address would otherwise be resolved as a file name
  // and not be found.
  if (IsUrl(file)) {
    std::string url = platform::Windows1252ToUtf8(file);
    if (url.rfind("www.", 0) == 0) url = "http://" + url;
    return platform::OpenWithDesktop(url);
  }
  std::string path = ResolveIn(file, folder);
  if (!platform::FileExists(path) && !platform::DirectoryExists(path)) return false;
  // The parameters matter only on this branch; a document or folder is opened without them.
  if (platform::IsExecutableFile(path)) {
    std::vector<std::string> argv{path};
    for (std::string& arg : platform::SplitCommandLine(parameters))
      argv.push_back(platform::Windows1252ToUtf8(arg));
    return platform::StartProcess(argv, run_folder, false).started;
  }
  return platform::OpenWithDesktop(path);
}

bool RunProgram(std::string_view program, std::string_view arguments, std::string_view folder,
                bool wait) {
  if (program.empty()) return false;
  std::string native = platform::NativeSeparators(program);
  std::vector<std::string> names;
  // A separator makes it a path, checked on disk here. A bare name goes to StartProcess
  // unresolved, to be searched for there.
  if (native.find('/') != std::string::npos) {
    // A path: resolved on disk; a Windows program's ".exe" may be missing here.
    std::string path = ResolveIn(program, {});
    names.push_back(path);
    // The name without ".exe" is added only when the given file is missing, so an existing
    // "tool.exe" is never passed over for "tool".
    if (!platform::FileExists(path) && EndsWithExe(program)) {
      names.push_back(platform::ResolvePath(program.substr(0, program.size() - 4)));
    }
  } else {
    names.push_back(platform::Windows1252ToUtf8(native));
    // For a bare name both forms are queued, "tool.exe" first and then "tool".
    if (EndsWithExe(native))
      names.push_back(platform::Windows1252ToUtf8(native.substr(0, native.size() - 4)));
  }
  std::vector<std::string> args;
  for (std::string& arg : platform::SplitCommandLine(arguments))
    args.push_back(platform::Windows1252ToUtf8(arg));
  std::string run_folder = folder.empty() ? std::string() : platform::ResolvePath(folder);
  for (const std::string& name : names) {
    std::vector<std::string> argv{name};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessResult result = platform::StartProcess(argv, run_folder, wait);
    if (result.started) return true;
    // Only a program that was not found leads to the next name; any other failure ends the search,
    // as the program was there but could not be started.
    if (!result.not_found) return false;
  }
  return false;
}
