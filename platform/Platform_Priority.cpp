// Priorities as nice values: a lower nice value runs ahead of normal work.
#include "platform/Platform_Priority.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

constexpr int kAboveNormalNice = -5;
constexpr int kHighestNice = -15;

constexpr int kLeastNice = -20, kMostNice = 19;
// The program priorities, idle to highest, as steps from the normal nice value, within the
// system's range; idle is the least priority from any start.
constexpr int kProgramSteps[] = {kMostNice - kLeastNice, 10, 5, 0, -5, -15};

id_t CurrentThread() { return static_cast<id_t>(syscall(SYS_gettid)); }

// The normal nice value, until taken INT_MIN.
std::atomic<int> g_normal_nice{INT_MIN};

// The nice value the process started with, taken by the first change of a priority when
// nothing took it before.
int NormalNice() {
  if (g_normal_nice.load() == INT_MIN) TakeNormalPriority();
  return g_normal_nice.load();
}

// Whether this thread holds the capability to run ahead of its nice value's limit.
bool MayRaiseAnyPriority() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE)) != 0;
}

// Whether the system lets this thread take the nice value, from any lower priority: the
// process's nice limit reaches it, or the thread may run at any priority.
bool MayReach(int nice_value) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) == 0 &&
      (limit.rlim_cur == RLIM_INFINITY || rlim_t(20 - nice_value) <= limit.rlim_cur))
    return true;
  return MayRaiseAnyPriority();
}

}  // namespace

void TakeNormalPriority() {
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, CurrentThread());
  g_normal_nice.store(errno == 0 ? current : 0);
}

bool RaiseThreadPriority(ThreadPriority priority) {
  NormalNice();  // taken before the first change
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
  const int normal = NormalNice();
  const int nice_value =
      std::clamp(normal + kProgramSteps[static_cast<int>(priority)], kLeastNice, kMostNice);
  // An ordinary user may lower a priority but not raise it again: a priority below normal is
  // taken only where the normal one can be had back.
  if (nice_value > normal && !MayReach(normal)) return false;
  return setpriority(PRIO_PROCESS, CurrentThread(), nice_value) == 0;
}

}  // namespace platform
