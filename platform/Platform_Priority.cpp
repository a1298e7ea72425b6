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

}  // namespace

bool RaiseThreadPriority(ThreadPriority priority) {
  const int nice_value = priority == ThreadPriority::Highest ? kHighestNice : kAboveNormalNice;
  // On Linux a thread id names one thread for setpriority.
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  // Never lowers a priority that is already higher.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && current <= nice_value) return true;
  return setpriority(PRIO_PROCESS, thread, nice_value) == 0;
}

}  // namespace platform
