// posix_spawnp and waitpid behind the runner's process calls.
#include "platform/Platform_Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"

// Splits command lines into arguments and runs programs as child processes. StartProcess spawns a
// child and then either polls it to its end or leaves its pid in g_background; OpenWithDesktop
// takes the second way. ReapBackgroundProcesses collects the listed children that have ended. The
// list has no lock, so starting and reaping must not run at the same time on two threads.
extern char** environ;

namespace platform {
namespace {

std::vector<pid_t> g_background;

constexpr int64_t kPollMicros = 50'000;

// A child that exits with 3 gives 3; one ended by signal 9 gives 128 + 9 = 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    // Each turn yields one argument, even an empty one: a "b c" "" gives three, namely a, b c and
    // an empty text.
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t count = 0;
        while (i < n && line[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < n && line[i] == '"') {
          // Three backslashes and a quote leave one backslash and a literal quote; four leave two,
          // and the quote then opens or closes a part.
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
          // An even count leaves the quote to act below.
        } else {
          arg.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(c);
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

ProcessResult StartProcess(const std::vector<std::string>& argv, const std::string& folder,
                           bool wait) {
  ProcessResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = ENOENT;
    result.not_found = true;
    return result;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which outlive the spawn call; the list has to end
  // with a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty signal mask,
  // whatever the runner has set for itself.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.error = rc;
    result.not_found = rc == ENOENT;
    return result;
  }
  result.started = true;
  result.pid = pid;
  if (!wait) {
    // Only children nobody waits for are listed, so reaping during Pump() cannot take the exit
    // status the loop below waits for.
    g_background.push_back(pid);
    return result;
  }
  while (true) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exit_code = ExitCodeOf(status);
      break;
    }
    // An interrupted call is tried again; after another error exit_code keeps its -1 while started
    // stays true.
    if (done < 0 && errno != EINTR) break;  // not our child any more
    Pump();
    CurrentClock().WaitMicroseconds(kPollMicros);
  }
  return result;
}

bool OpenWithDesktop(const std::string& target) {
  if (target.empty()) return false;
  // A target that starts with '-' would be taken as an option of xdg-open.
  std::string arg = target.front() == '-' ? "./" + target : target;
  return StartProcess({"xdg-open", arg}, {}, false).started;
}

std::string OwnExecutablePath() {
  std::vector<char> buffer(4096);
  // readlink adds no terminator and cuts a long path silently, so a full buffer counts as a cut
  // path.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // The link itself still opens the program's file when its target is not told.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return "/proc/self/exe";
  return std::string(buffer.data(), static_cast<size_t>(n));
}

void ReapBackgroundProcesses() {
  for (size_t i = 0; i < g_background.size();) {
    int status = 0;
    pid_t done = waitpid(g_background[i], &status, WNOHANG);
    if (done == g_background[i] || (done < 0 && errno == ECHILD)) {
      // The last entry fills the gap and i stays, so the moved pid is checked next.
      g_background[i] = g_background.back();
      g_background.pop_back();
    } else {
      ++i;
    }
  }
}

size_t BackgroundProcessCount() { return g_background.size(); }

}  // namespace platform
