// Test helper: runs a body in a forked child process with a deadline, so a
// call that would block for good fails the test instead of hanging it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

// A deadline for work that an optimized build ends well within: unoptimized and sanitized
// builds run the same code several times slower, and get several times as long.
inline std::chrono::milliseconds BuildScaledDeadline(std::chrono::milliseconds optimized) {
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
  return optimized * 3;
#else
  return optimized;
#endif
}

// The child's exit status (the body's result), or -1 when the child had to
// be killed at the deadline or did not end normally.
inline int RunInBoundedChild(const std::function<int()>& body,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
