// The error collector.
#include "script/Code_Error.h"

#include <charconv>
#include <vector>

#include "script/Code_Main.h"

namespace {

// Collects the first error of a compile or run as text with its source place, and separately
// carries run-time reports to a message box, a log and the error variables. RecordCodeError writes
// the text only while the flag is down; prefixes gather beside it and are merged when
// CodeErrorText reads it. ReportRuntimeError wraps a message in the current ActionContext and
// passes it to ReportError, which keeps its state in one shared SinkState and stays silent after a
// fatal error until ResetErrorReporting.
bool error_flag = false;
std::string error_text;
// Prefixes added since the text was last composed, in the order added, and
// where each ends: the last added goes first. Kept apart so that a failure
// passing up through many nested script calls costs time linear in its
// text.
std::string prefixes;
std::vector<size_t> prefix_ends;

void ForgetPrefixes() {
  prefixes.clear();
  prefix_ends.clear();
}

void ComposePrefixes() {
  if (prefix_ends.empty()) return;
  std::string composed;
  composed.reserve(prefixes.size() + error_text.size());
  // Each prefix is cut out between the previous end and its own. "A: " then "B: " are stored as
  // "A: B: " with ends 3 and 6, and come out as "B: A: " before the text.
  for (size_t i = prefix_ends.size(); i-- > 0;) {
    const size_t start = i == 0 ? 0 : prefix_ends[i - 1];
    composed.append(prefixes, start, prefix_ends[i] - start);
  }
  composed += error_text;
  error_text = std::move(composed);
  ForgetPrefixes();
}

void AppendNumber(std::string& out, int32_t n) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace

bool CodeErrorFlag() { return error_flag; }
const std::string& CodeErrorText() {
  ComposePrefixes();
  return error_text;
}
// Lowers only the flag; the old text stays readable until another error is recorded or the text is
// replaced.
void ClearCodeError() { error_flag = false; }
void SetCodeErrorText(std::string text) {
  ForgetPrefixes();
  error_text = std::move(text);
}
void PrefixCodeErrorText(std::string_view prefix) {
  prefixes += prefix;
  prefix_ends.push_back(prefixes.size());
}

RTextPlace TextPlaceOf(std::string_view text, int32_t position) {
  RTextPlace place;
  size_t n = position < 0 ? 0 : static_cast<size_t>(position);
  if (n > text.size()) n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r') {
      ++place.line;
      place.column = 0;
    } else {
      ++place.column;
    }
  }
  return place;
}

void RecordCodeError(const CCode* code, int32_t position, std::string_view message) {
  // The first error wins, so a stale flag would swallow the errors of the next phase.
  if (error_flag) return;
  error_flag = true;
  // Prefixes still pending belong to the previous error and would otherwise be put before this
  // one.
  ForgetPrefixes();
  error_text.clear();
  std::string_view text = code ? std::string_view(code->text) : std::string_view();
  int32_t length = static_cast<int32_t>(text.size() > 0x7FFFFFFF ? 0x7FFFFFFF : text.size());
  if (position > length) position = length;
  // Position 0 is left only for an empty text or a null code object; otherwise the position lies
  // from 1 to the length.
  if (position < 1) position = length == 0 ? 0 : 1;
  RTextPlace place = TextPlaceOf(text, position);
  bool is_program = code && code->kind == CCode::kProgram;
  if (is_program) {
    // The line runs from after the last carriage return before the position
    // to the next carriage return or the end.
    size_t start = 0;
    size_t before = position > 0 ? static_cast<size_t>(position - 1) : 0;
    // In "ab\rcd" with position 4, the return at index 2 makes start 3, and with no later return
    // the quoted line is "cd".
    size_t cr = text.substr(0, before).rfind('\r');
    if (cr != std::string_view::npos) start = cr + 1;
    size_t stop = text.find('\r', start);
    if (stop == std::string_view::npos) stop = text.size();
    error_text = "Error in code at line ";
    AppendNumber(error_text, place.line);
    error_text += ":\r   ";
    error_text += text.substr(start, stop - start);
    error_text += "\r\rat position ";
    AppendNumber(error_text, place.column);
    error_text += ": ";
  } else {
    error_text = "Error in expression:";
    error_text += text;
    error_text += "\r position ";
    AppendNumber(error_text, place.column);
    error_text += ": ";
  }
  error_text += message;
}

// ---- Run-time reports and the error sink ----

#include "base/Option_Main.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Message.h"
#include "script/Code_Constant.h"
#include "script/Event_Name.h"

RActionContext ActionContext;

namespace {

// The defaults are the state of a fresh run, which ResetErrorReporting restores by assigning a new
// object.
struct SinkState {
  bool aborted = false;
  bool first_log_write = true;
  std::string last_error_text;
  bool error_occurred = false;
  FatalErrorHandler fatal_handler = nullptr;
};

SinkState& Sink() {
  static SinkState state;
  return state;
}

constexpr const char* kLogFileName = "game_errors.log";

void WriteLog(std::string_view text, bool fresh) {
  platform::FileHandle log;
  // When the log cannot be opened the entry is dropped and the report carries on.
  if (!log.Open(kLogFileName, platform::FileAccess::Write,
                fresh ? platform::FileCreation::CreateOrTruncate
                      : platform::FileCreation::CreateOrAppend))
    return;
  std::string entry(text);
  entry += "\r\n\r\n\r\n";  // a line end and two empty lines
  log.Write(entry);
}

}  // namespace

void ReportRuntimeError(std::string_view message, bool fatal) {
  const RActionContext& c = ActionContext;
  std::string text = fatal ? "FATAL ERROR in\r\n" : "ERROR in\r\n";
  text += "action number ";
  AppendNumber(text, c.action_index + 1);
  text += "\r\n";
  if (c.event_type == kTimeLineEvent) {
    text += "at time step ";
    AppendNumber(text, c.event_number);
    text += "\r\nof time line ";
    text += ResourceName(ResourceKind::kTimeLine, c.object_index);
  } else {
    text += "of ";
    text += EventName(c.event_type, c.event_number);
    text += "\r\nfor object ";
    text += ResourceName(ResourceKind::kObject, c.object_index);
  }
  text += ":\r\n\r\n";
  text += message;
  ReportError(text, fatal);
}

void ReportError(std::string_view message, bool fatal) {
  SinkState& sink = Sink();
  if (sink.aborted) return;
  // Raised before the box is chosen, so with AbortOnError set the box offers Abort alone.
  if (GameSettings.AbortOnError) fatal = true;
  if (GameSettings.DisplayErrors) {
    if (fatal) {
      platform::MessageBox(message, "Error", platform::MessageButtons::Abort,
                           platform::MessageResult::Abort, platform::MessageKind::Error);
    } else {
      platform::MessageResult answer =
          platform::MessageBox(message, "Error", platform::MessageButtons::AbortIgnore,
                               platform::MessageResult::Ignore, platform::MessageKind::Error);
      // Abort turns an ordinary error fatal, but the log and error variables below are still
      // updated before the game ends.
      if (answer == platform::MessageResult::Abort) fatal = true;
    }
  }
  if (GameSettings.WriteErrors) {
    WriteLog(message, sink.first_log_write);
    // Cleared only after a write was tried, so a log switched on midway through a run still starts
    // anew.
    sink.first_log_write = false;
  }
  sink.last_error_text = std::string(message);
  sink.error_occurred = true;
  if (fatal) {
    // Set before the handler runs, so a report made from inside the handler returns at the top
    // instead of calling it again.
    sink.aborted = true;
    if (sink.fatal_handler) sink.fatal_handler();
  }
}

void SetFatalErrorHandler(FatalErrorHandler handler) { Sink().fatal_handler = handler; }
const std::string& LastErrorText() { return Sink().last_error_text; }
void SetLastErrorText(std::string text) { Sink().last_error_text = std::move(text); }
bool ErrorOccurred() { return Sink().error_occurred; }
void SetErrorOccurred(bool occurred) { Sink().error_occurred = occurred; }
bool ErrorAborted() { return Sink().aborted; }

void ResetErrorReporting() {
  // Carried across the reset because the fresh state holds a null handler, and a later fatal error
  // would then notify nobody.
  FatalErrorHandler handler = Sink().fatal_handler;
  Sink() = SinkState();
  Sink().fatal_handler = handler;
}
