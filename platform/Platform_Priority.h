// Scheduling priority of the runner's main thread and process.
#pragma once

namespace platform {

enum class ThreadPriority {
  AboveNormal,  // the main thread a little ahead of normal work
  Highest,      // the process and its main thread as far ahead as allowed
};

// Raises the calling thread's priority; false when the system refuses (an
// ordinary user may not lower a nice value), which changes nothing.
bool RaiseThreadPriority(ThreadPriority priority);

}  // namespace platform
