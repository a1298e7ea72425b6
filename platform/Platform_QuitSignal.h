// Quit signals: SIGTERM, SIGINT and SIGHUP end the program within about a
// second, whatever it is doing.
//
// The handler only records the signal and wakes a watchdog thread. Pump()
// turns the first signal into one quit request, which the quit handlers
// answer in order, so a program that pumps can end the usual way. When the
// program has not ended a grace period after the first signal, or a second
// signal comes, the watchdog removes the registered cleanup folder and ends
// the process at once with the status 128 + the first signal's number.
// The same watchdog bounds the end of a program that ends by itself
// (EndWithin).
#pragma once

#include <string>

namespace platform {

constexpr int kQuitGraceMilliseconds = 1000;

// Installs the handlers (in place of SDL's own) and starts the watchdog; a
// SIGHUP or SIGINT that the program was started ignoring stays ignored.
// Runs once; later calls do nothing.
void InstallQuitSignals(int grace_milliseconds = kQuitGraceMilliseconds);

// For a program that is ending: when it has not ended `milliseconds` from
// now, the watchdog says so on standard error, removes the registered cleanup
// folder and ends the process at once with `status`, so that no thread that
// will not stop (a device's, a library's) and no lock held for good keeps it
// alive. Needs the watchdog of InstallQuitSignals.
void EndWithin(int milliseconds, int status);

// The number of the first quit signal received; 0 before any.
int QuitSignal();

// True once, on the first call after a quit signal arrived (Pump() asks).
bool TakeQuitRequest();

// The folder the watchdog empties of its plain files and links (never
// followed) and removes when it ends the process; empty for none.
void RegisterCleanupFolder(const std::string& path);

}  // namespace platform
