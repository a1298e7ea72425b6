// Processes: Windows command lines split into argv, programs started without
// a shell, waits that keep the windows responsive, and documents or web
// addresses opened with the desktop's handler.
//
// Game code calls no process, clock or file function of the system itself:
// it asks platform/ (the rule of platform/Platform_FileSystem.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a Windows command line into arguments by the Windows C runtime's
// rules: blanks and tabs separate; double quotes group and are removed;
// 2n backslashes before a quote give n backslashes and the quote acts;
// 2n+1 backslashes before a quote give n backslashes and a literal quote;
// backslashes not before a quote are literal; "" inside a quoted part is a
// literal quote.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

struct ProcessResult {
  bool started = false;
  int error = 0;           // errno of a failed start
  bool not_found = false;  // a failed start because the program (or the folder) does not exist
  int pid = 0;             // the child's process id when started
  int exit_code = -1;      // when waited: the exit status, or 128 + signal
};

// Starts argv[0] (searched on PATH when it has no "/") with argv, in
// `folder` (native; empty keeps the current one). Arguments reach the
// program as they are: nothing is given to a shell. With wait, polls every
// 50 ms, pumping before each pause, until the program has ended; without,
// the child is reaped later by Pump().
ProcessResult StartProcess(const std::vector<std::string>& argv, const std::string& folder,
                           bool wait);

// Opens a file or a web address with the desktop's handler (xdg-open),
// without waiting for it. False when the handler cannot be started.
bool OpenWithDesktop(const std::string& target);

// A native path of the running program's own file: its real name, or a name
// that still opens it when the system does not tell the real one.
std::string OwnExecutablePath();

// Reaps the children started without wait that have ended (part of Pump()).
void ReapBackgroundProcesses();
// How many children started without wait are not reaped yet.
size_t BackgroundProcessCount();

}  // namespace platform
