// Quit signal handlers, the quit request and the watchdog that ends a
// program that does not end by itself.
#include "platform/Platform_QuitSignal.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/Platform_TempFolder.h"

namespace platform {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Plain data only: the watchdog may run while static objects are destroyed.
std::atomic<int> g_first_signal{0};
std::atomic<int> g_signal_count{0};
std::atomic<bool> g_request_taken{false};
std::atomic<bool> g_installed{false};
int g_wake[2] = {-1, -1};  // the handler writes a byte per signal; the watchdog reads
int g_grace_milliseconds = kQuitGraceMilliseconds;
pthread_mutex_t g_folder_mutex = PTHREAD_MUTEX_INITIALIZER;
char g_folder[PATH_MAX] = {};
// The end of a program that is ending: when it has not ended by then (in
// CLOCK_MONOTONIC milliseconds; -1 none) the watchdog ends it with the status.
std::atomic<int64_t> g_end_deadline{-1};
std::atomic<int> g_end_status{0};
constexpr char kLateEndText[] = "The program did not end in time and was ended at once.\n";

// Async-signal-safe: atomics and one write to a non-blocking pipe.
void OnQuitSignal(int signal_number) {
  const int saved_errno = errno;
  int none = 0;
  g_first_signal.compare_exchange_strong(none, signal_number);
  g_signal_count.fetch_add(1);
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(g_wake[1], &byte, 1);
  errno = saved_errno;
}

int64_t NowMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// Waits for a byte on the wake pipe; false when the time ran out first.
bool WaitForSignal(int64_t deadline) {
  while (true) {
    int timeout = -1;
    if (deadline >= 0) {
      int64_t left = deadline - NowMilliseconds();
      if (left <= 0) return false;
      timeout = static_cast<int>(left);
    }
    pollfd wake{g_wake[0], POLLIN, 0};
    int ready = ::poll(&wake, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char bytes[16];
    if (::read(g_wake[0], bytes, sizeof bytes) > 0) return true;
  }
}

// Removes the registered folder without allocating: the rest of the process
// may be in any state.
void RemoveCleanupFolder() {
  char folder[PATH_MAX];
  pthread_mutex_lock(&g_folder_mutex);
  std::memcpy(folder, g_folder, sizeof folder);
  pthread_mutex_unlock(&g_folder_mutex);
  if (folder[0] != '\0') RemovePrivateFolder(folder);
}

// Ends the process at once with the status, the registered folder first.
[[noreturn]] void EndNow(int status) {
  RemoveCleanupFolder();
  ::_exit(status);
}

// The earlier of two deadlines, either of which may be -1 (none).
int64_t Earliest(int64_t a, int64_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

void* Watchdog(void*) {
  int64_t signal_deadline = -1;
  while (true) {
    if (g_first_signal.load() != 0) {
      // A second signal, or the grace running out, ends the process.
      if (g_signal_count.load() >= 2) EndNow(128 + g_first_signal.load());
      if (signal_deadline < 0) signal_deadline = NowMilliseconds() + g_grace_milliseconds;
    }
    const int64_t end_deadline = g_end_deadline.load();
    const int64_t now = NowMilliseconds();
    if (signal_deadline >= 0 && now >= signal_deadline) EndNow(128 + g_first_signal.load());
    if (end_deadline >= 0 && now >= end_deadline) {
      [[maybe_unused]] ssize_t ignored = ::write(2, kLateEndText, sizeof kLateEndText - 1);
      EndNow(g_end_status.load());
    }
    if (!WaitForSignal(Earliest(signal_deadline, end_deadline)) &&
        Earliest(signal_deadline, end_deadline) < 0)
      return nullptr;  // no watchdog; Pump() still sees signals
  }
}

}  // namespace

void InstallQuitSignals(int grace_milliseconds) {
  if (g_installed.exchange(true)) return;
  g_grace_milliseconds = grace_milliseconds;
  if (::pipe2(g_wake, O_CLOEXEC) != 0) return;
  // The handler must never block on a full pipe.
  ::fcntl(g_wake[1], F_SETFL, ::fcntl(g_wake[1], F_GETFL) | O_NONBLOCK);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The watchdog never takes the signals itself, so they interrupt nothing of its own.
  sigset_t quit_set, old_set;
  sigemptyset(&quit_set);
  for (int s : kQuitSignals) sigaddset(&quit_set, s);
  pthread_sigmask(SIG_BLOCK, &quit_set, &old_set);
  pthread_t thread;
  const bool started = pthread_create(&thread, nullptr, Watchdog, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  if (!started) return;
  pthread_detach(thread);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  action.sa_mask = quit_set;
  action.sa_flags = SA_RESTART;
  for (int s : kQuitSignals) {
    // A hangup or an interrupt ignored by whoever started the program (nohup,
    // a background job of a shell) stays ignored, as Linux programs keep it.
    struct sigaction inherited {};
    if ((s == SIGHUP || s == SIGINT) && sigaction(s, nullptr, &inherited) == 0 &&
        inherited.sa_handler == SIG_IGN)
      continue;
    sigaction(s, &action, nullptr);
  }
}

void EndWithin(int milliseconds, int status) {
  g_end_status.store(status);
  g_end_deadline.store(NowMilliseconds() + std::max(0, milliseconds));
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(g_wake[1], &byte, 1);
}

int QuitSignal() { return g_first_signal.load(); }

bool TakeQuitRequest() { return g_first_signal.load() != 0 && !g_request_taken.exchange(true); }

void RegisterCleanupFolder(const std::string& path) {
  pthread_mutex_lock(&g_folder_mutex);
  if (path.size() < sizeof g_folder) {
    std::memcpy(g_folder, path.c_str(), path.size() + 1);
  } else {
    g_folder[0] = '\0';  // a folder whose path does not fit is left alone
  }
  pthread_mutex_unlock(&g_folder_mutex);
}

}  // namespace platform
