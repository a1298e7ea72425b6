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

// The levels a game may ask for, from idle to highest; the system's
// real-time scheduling is never used, so a busy game cannot starve the
// machine.
enum class ProgramPriority {
  Idle,
  Lowest,
  BelowNormal,
  Normal,
  AboveNormal,
  Highest,
};

// Sets the calling thread's priority to the level, lower or higher than it
// is. The normal level is the priority the process started with (under
// `nice`, the nice value it was given), the others are steps from it. False
// when the system refuses (an ordinary user may lower a priority but not
// raise it again beyond what the system allows), which changes nothing; a
// level below normal is refused too where the normal level could not be had
// back afterwards.
bool SetProgramPriority(ProgramPriority priority);

// Takes the calling thread's priority as the normal one. The first change of
// a priority takes it when nothing did before; a process that lowers its own
// priority before the first change (a test's child) takes it itself.
void TakeNormalPriority();

}  // namespace platform
