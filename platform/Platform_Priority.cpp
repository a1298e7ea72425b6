// Priorities as nice values: a lower nice value runs ahead of normal work.
#include "platform/Platform_Priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>

namespace platform {

namespace {

constexpr int kAboveNormalNice = -5;
constexpr int kHighestNice = -15;

// Nice values of the program priorities, idle to highest.
constexpr int kProgramNice[] = {19, 10, 5, 0, kAboveNormalNice, kHighestNice};

id_t CurrentThread() { return static_cast<id_t>(syscall(SYS_gettid)); }

}  // namespace

bool RaiseThreadPriority(ThreadPriority priority) {
  const int nice_value = priority == ThreadPriority::Highest ? kHighestNice : kAboveNormalNice;
  // On Linux a thread id names one thread for setpriority.
  const id_t thread = CurrentThread();
  // Never lowers a priority that is already higher.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && current <= nice_value) return true;
  return setpriority(PRIO_PROCESS, thread, nice_value) == 0;
}

bool SetProgramPriority(ProgramPriority priority) {
  const int nice_value = kProgramNice[static_cast<int>(priority)];
  return setpriority(PRIO_PROCESS, CurrentThread(), nice_value) == 0;
}

}  // namespace platform
