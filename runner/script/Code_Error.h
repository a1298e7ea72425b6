// The error collector: the first error of a compilation or of a run of code,
// composed with its line and position in the source text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CCode;

// Keeps the message unless an error is already recorded. The position is
// 1-based into the code's text and is clamped to it.
void RecordCodeError(const CCode* code, int32_t position, std::string_view message);

// Whether an error has been recorded since the flag was last cleared.
bool CodeErrorFlag();
// The composed text of the recorded error.
const std::string& CodeErrorText();
// Clears the flag; every compile phase and every run does so when it starts.
void ClearCodeError();
// Replaces the collected text.
void SetCodeErrorText(std::string text);
// Puts the prefix before the collected text (script calls name themselves
// so); a nest of prefixes costs time linear in the text.
void PrefixCodeErrorText(std::string_view prefix);

// Line (from 1) and column of a 1-based position, counting carriage returns
// only as line breaks; a line feed is an ordinary character.
struct RTextPlace {
  int32_t line = 1;
  int32_t column = 0;
};
RTextPlace TextPlaceOf(std::string_view text, int32_t position);

// ---- Run-time reports and the error sink ----

// The action being run, kept by the event dispatch: the object index (or the
// time line index), the event type (kTimeLineEvent for a time-line moment),
// the event number (or the time step) and the action index from 0.
inline constexpr int32_t kTimeLineEvent = 100000;
struct RActionContext {
  int32_t object_index = 0;
  int32_t event_type = 0;
  int32_t event_number = 0;
  int32_t action_index = 0;
};
extern RActionContext ActionContext;

// Wraps the message in the action context ("ERROR in" + CR LF + "action
// number " ...) and hands it to ReportError. Built-ins call it with fatal
// false for a bad argument or a missing resource, then return normally.
void ReportRuntimeError(std::string_view message, bool fatal);

// The sink: the Abort/Ignore box when errors are displayed, "game_errors.log"
// when they are written (the first write of a run starts the file anew), the
// error variables, and the end of the game after a fatal error. After a fatal
// error nothing more is shown, logged or counted.
void ReportError(std::string_view message, bool fatal);

// Called once when a fatal error has been reported; the game loop installs
// one that sets its pending change code to -400.
using FatalErrorHandler = void (*)();
void SetFatalErrorHandler(FatalErrorHandler handler);

// State behind error_last and error_occurred.
const std::string& LastErrorText();
void SetLastErrorText(std::string text);
bool ErrorOccurred();
void SetErrorOccurred(bool occurred);
// Whether a fatal error has been reported.
bool ErrorAborted();
// Back to the state of a fresh run; the fatal error handler stays.
void ResetErrorReporting();
