// The temporary folder, shell opening and program start.
#include "runtime/Support_File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_QuitSignal.h"

namespace {

// Random names carry a number from 0 to 99999. MakeTempFileName also takes this as its limit of
// tries.
constexpr int kNameRange = 100000;
// Tries per base before giving it up: a full or hostile /tmp must not keep
// the start waiting.
constexpr int kAttemptsPerBase = 1000;

// Overwritten by each try, so it names an existing folder of ours only while g_temp_created is
// true. After a failed start it still holds the last name tried.
std::string g_temp_directory;
bool g_temp_created = false;
// Set once a start was attempted, whether it worked or not; g_temp_created tells the two apart.
bool g_temp_initialized = false;

// Seeded on first use from the random device, the clock and the process id, so that two copies
// started together still draw different names should one of these sources repeat.
std::mt19937& Random() {
  static std::mt19937 generator([] {
    std::random_device device;
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq seq{device(), static_cast<unsigned>(ticks), static_cast<unsigned>(getpid())};
    return std::mt19937(seq);
  }());
  return generator;
}

int RandomNumber() { return std::uniform_int_distribution<int>(0, kNameRange - 1)(Random()); }

// A variable that is set but empty counts as unset, and the search goes on to the next one.
std::string EnvBase() {
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

// The error_code form keeps a deleted or unreadable working folder from throwing; "." then stands
// in for it.
std::string CurrentFolder() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string(".") : current.string();
}

// Makes base/lv_ttt_N; the last name formed stays in g_temp_directory.
bool TryCreateTempDirectory(const std::string& base) {
  std::error_code error;
  // The error is not looked at here: a base that could not be made shows up below as a mkdir
  // failure other than EEXIST.
  std::filesystem::create_directories(base, error);
  for (int attempt = 0; attempt < kAttemptsPerBase; ++attempt) {
    g_temp_directory = platform::JoinPath(base, "lv_ttt_" + std::to_string(RandomNumber()));
    // mkdir fails on any existing entry, link included: nobody else's folder
    // is ever taken over.
    if (mkdir(g_temp_directory.c_str(), 0700) == 0) return true;
    // Only a taken name is worth another number. A missing base or a lack of rights would fail the
    // same way for each name, so the next base gets its turn.
    if (errno != EEXIST) return false;
  }
  return false;
}

// Uses lstat, so a link counts as present even when its target is gone, and so does a folder.
bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsUrl(std::string_view target) {
  if (target.rfind("www.", 0) == 0) return true;
  // A scheme of two or more characters ("http:", "mailto:"); one letter and a
  // colon is a drive.
  size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(target[i]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!(letter || (i > 0 && other))) return false;
  }
  return true;
}

// The native path of a game path, relative ones taken inside folder.
std::string ResolveIn(std::string_view path, std::string_view folder) {
  std::string native = platform::NativeSeparators(path);
  if (folder.empty() || (!native.empty() && native.front() == '/'))
    return platform::ResolvePath(path);
  std::string joined = platform::NativeSeparators(folder);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined += native;
  return platform::ResolvePath(joined);
}

// The size test leaves out a bare ".exe", so cutting off four characters leaves a name that is not
// empty.
bool EndsWithExe(std::string_view name) {
  return name.size() > 4 && platform::EqualsIgnoreCase1252(name.substr(name.size() - 4), ".exe");
}

}  // namespace

// Tries the environment's folder, then /tmp, then the working folder, and keeps the first where a
// new folder can be made. Later calls only repeat the first answer until RemoveTempDirectory
// resets the state.
bool InitTempDirectory() {
  if (g_temp_initialized) return g_temp_created;
  // Set before the tries so that a failure is remembered too: the error message then appears once,
  // not at each request for a temporary name.
  g_temp_initialized = true;
  for (const std::string& base : {EnvBase(), std::string("/tmp"), CurrentFolder()}) {
    if (TryCreateTempDirectory(base)) {
      g_temp_created = true;
      // Whatever way the program ends normally, the folder goes with it; a
      // quit signal's forced end removes it too.
      platform::RegisterCleanupFolder(g_temp_directory);
      static bool registered = false;
      // The folder can be removed and made again within a run, but the exit handler must be
      // registered only once. If atexit refuses, the flag stays false and the next creation tries
      // again.
      if (!registered) registered = std::atexit(RemoveTempDirectory) == 0;
      return true;
    }
  }
  platform::ShowMessage(
      "Failed to create temp dir. This can create serious problems with sounds, etc.",
      platform::MessageKind::Error);
  return false;
}

// Clears the flags before it deletes, so a second call, such as the exit handler's after an
// explicit one, returns at once, and a later TempDirectory makes a new folder.
void RemoveTempDirectory() {
  if (!g_temp_created) return;
  g_temp_created = false;
  g_temp_initialized = false;
  platform::RegisterCleanupFolder({});
  // Opened without following a link: if the folder was swapped for a link,
  // nothing behind it is touched.
  int fd = open(g_temp_directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over fd only when it succeeds, so here it must be closed by hand.
    close(fd);
    return;
  }
  // Names are gathered first and deleted afterwards, because removing entries during a readdir
  // scan may change what the scan still returns.
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // A link is judged as itself, so a link to a folder is listed and unlinked while its target
    // stays.
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) names.push_back(name);
  }
  // Deletes relative to the opened folder, so this has to come before closedir, which ends fd.
  for (const std::string& name : names) unlinkat(fd, name.c_str(), 0);
  closedir(dir);  // closes fd
  // rmdir takes only an empty folder: one that still holds a subfolder stays.
  rmdir(g_temp_directory.c_str());
}

std::string TempDirectory() {
  if (!g_temp_initialized) InitTempDirectory();
  return g_temp_directory;
}

// The extension brings its own dot: ".wav" gives a name like folder/a4711.wav. The name is only
// checked, not reserved, and no file is created; if each try hits a taken name, the last one is
// returned.
std::string MakeTempFileName(std::string_view extension) {
  std::string folder = TempDirectory();
  std::string ext = platform::Windows1252ToUtf8(extension);
  std::string name;
  for (int attempt = 0; attempt < kNameRange; ++attempt) {
    name = folder + "/a" + std::to_string(RandomNumber()) + ext;
    if (!FileExists(name)) break;
  }
  return name;
}

// A URL goes to the desktop, an executable file is started with the parameters without waiting for
// it, and anything else that exists goes to the desktop without them.
bool ShellOpen(std::string_view file, std::string_view parameters, std::string_view folder) {
  if (file.empty()) return false;
  std::string run_folder = folder.empty() ? std::string() : platform::ResolvePath(folder);
  if (IsUrl(file)) {
    std::string url = platform::Windows1252ToUtf8(file);
    if (url.rfind("www.", 0) == 0) url = "http://" + url;
    return platform::OpenWithDesktop(url);
  }
  std::string path = ResolveIn(file, folder);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // The regular-file test matters because folders usually carry the execute permission too; they
  // belong to the desktop branch.
  if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
    std::vector<std::string> argv{path};
    for (std::string& arg : platform::SplitCommandLine(parameters))
      argv.push_back(platform::Windows1252ToUtf8(arg));
    return platform::StartProcess(argv, run_folder, false).started;
  }
  return platform::OpenWithDesktop(path);
}

// Collects up to two names for the program and starts the first that exists. The result tells only
// whether a start succeeded, not how the program ended.
bool RunProgram(std::string_view program, std::string_view arguments, std::string_view folder,
                bool wait) {
  if (program.empty()) return false;
  std::string native = platform::NativeSeparators(program);
  std::vector<std::string> names;
  if (native.find('/') != std::string::npos) {
    // A path: resolved on disk; a Windows program's ".exe" may be missing here.
    std::string path = ResolveIn(program, {});
    names.push_back(path);
    if (!FileExists(path) && EndsWithExe(program)) {
      names.push_back(platform::ResolvePath(program.substr(0, program.size() - 4)));
    }
  } else {
    names.push_back(platform::Windows1252ToUtf8(native));
    // A bare "pack.exe" is tried as written and then as "pack". Nothing is checked on disk here;
    // the ENOENT answer below decides whether the second name gets its turn.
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
    // ENOENT means this name was not found, so the next may do. With another error, trying a
    // different name would hide the real failure.
    if (result.error != ENOENT) return false;
  }
  return false;
}
