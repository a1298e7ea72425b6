// The debug window: its actions, watches, status bar and text windows.
#include "runtime/Debug_Main.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Environment.h"
#include "platform/Platform_File.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Handle.h"
#include "runtime/Run_Main.h"
#include "base/Support_RealText.h"
#include "runtime/Variable_Class.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "runtime/Code_Exec.h"
#include "script/Code_Variable.h"
#include "runtime/Variable_Main.h"

namespace debug_main {
namespace {

using Content = platform::DebugWindowContent;

constexpr int32_t kCtrl = Content::kShortcutCtrl;
constexpr int32_t kKeyF2 = 113;
constexpr int32_t kKeyF8 = 119;
constexpr int32_t kKeyF9 = 120;

struct ActionText {
  const char* caption;
  const char* hint;
  int32_t shortcut;
};

// In the order of TDebugForm::Action.
constexpr ActionText kActions[] = {
    {"&Run", "Run or resume the game", kKeyF9},
    {"&Pause", "Pause the game", kCtrl | 'P'},
    {"&Step", "Take a single step", kKeyF8},
    {"Stop", "Ends the game", kCtrl | kKeyF2},
    {"R&estart", "Restart the game", kCtrl | 'R'},
    {"&Add", "Add an expression to watch", kCtrl | 'A'},
    {"C&hange", "Change the selected watch expression", kCtrl | 'H'},
    {"&Delete", "Delete the selected watch expression", kCtrl | 'D'},
    {"&Clear", "Clear all watch expressions", 0},
    {"&Load ...", "Load the watch expressions from a file", kCtrl | 'L'},
    {"Sa&ve ...", "Save the watched expressions to a file", kCtrl | 'S'},
    {"&Execute Code ...", "Execute a piece of code", kCtrl | 'E'},
    {"&Set Speed ...", "Set the speed of the game", kCtrl | 'T'},
    {"Show &Global Variables", "Show the most important global variables", kCtrl | 'G'},
    {"Show &Local Variables", "Show the variables local to an instance", kCtrl | 'O'},
    {"Show &Instances", "Shows all the instances", kCtrl | 'I'},
    {"Show &Messages", "", kCtrl | 'M'},
};
// Content indexes kActions and enabled_ by the same action number, so a new action needs its row
// here too. Only the count is checked, not the order.
static_assert(std::size(kActions) == TDebugForm::kActionCount);

constexpr const char* kCaption = "Debug Information";
constexpr const char* kTextFilter = "Text Files|*.txt|All Files|*.*";
constexpr const char* kCompileError = "COMPILE ERROR";
// Stored as the object name while a local window follows an instance id, so that the name half of
// the match in RefreshLocal is not met by an ordinary object name.
constexpr const char* kNoObjectName = "##########";
constexpr int32_t kLeft = 10;
constexpr int32_t kTop = 10;
constexpr int32_t kWidth = 280;
constexpr int32_t kHeight = 420;
constexpr int32_t kMinWidth = 260;
constexpr int32_t kMinHeight = 400;
constexpr uint32_t kTimerInterval = 50;

// Holds the one form. It is empty until DebugForm makes the form and again after ResetDebugWindow,
// so callers that must not create one have to test for null.
std::unique_ptr<TDebugForm>& TheForm() {
  static std::unique_ptr<TDebugForm> form;
  return form;
}

const std::string kSeparator(32, '_');

// "name:" padded to 20 characters, the value's text without NUL bytes, CR LF.
std::string VariableLine(std::string_view name, const RValue& value) {
  std::string line(name);
  line += ':';
  // "x" becomes "x:" and 18 blanks. A name of 19 or more characters gets no blank, and its value
  // follows the colon directly.
  if (line.size() < 20) line.append(20 - line.size(), ' ');
  std::string text = ValueToText(value);
  std::erase(text, '\0');
  line += text;
  line += "\r\n";
  return line;
}

// A built-in variable read through its getter for the instance.
std::string BuiltinLine(std::string_view name, CInstance* instance) {
  RValue value;
  const RBuiltinVariable* row = GetBuiltinVariable(FindBuiltinVariable(name));
  // An unknown name or a variable without a getter shows the default value. A getter that fails
  // may have written to value already, so it is set back to the default as well.
  if (row != nullptr && row->getter != nullptr && !row->getter(instance, 0, value))
    value = RValue();
  return VariableLine(name, value);
}

std::string BuiltinLines(std::initializer_list<const char*> names, CInstance* instance) {
  std::string text;
  for (const char* name : names) text += BuiltinLine(name, instance);
  return text;
}

std::string SeparatorLine() { return kSeparator + "\r\n"; }

std::string ListLines(const CVariableList& list) {
  std::string text;
  for (const RVariable& variable : list.items())
    text += VariableLine(VariableNameOfId(variable.id), variable.value);
  return text;
}

// Lines of a text file, split at CR, LF or CR LF; empty lines dropped.
std::vector<std::string> FileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > i) lines.emplace_back(bytes.substr(i, end - i));
    // Steps over the LF of a CR LF pair. In "a\r\nb" the first line ends at 1, end moves on to 2,
    // and the next line starts at 3.
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
    i = end + 1;
  }
  return lines;
}

std::string RightAligned(std::string_view text, size_t width) {
  // The widths are unsigned, so a text longer than the width has to be caught before subtracting;
  // it is then kept whole with no blanks.
  std::string out(width > text.size() ? width - text.size() : 0, ' ');
  out += text;
  return out;
}

// A text window of the debug window, made with its caption on first use.
TDebugInfoForm& InfoWindow(std::unique_ptr<TDebugInfoForm>& window, int32_t slot,
                           const char* caption) {
  if (window == nullptr) {
    window = std::make_unique<TDebugInfoForm>(slot);
    window->SetCaption(caption);
  }
  return *window;
}

std::optional<std::string> Ask(const char* title, const char* prompt, std::string text) {
  return platform::Dialogs().InputQuery({title, prompt, std::move(text)});
}

// A whole number given as text, blanks around it allowed.
bool ParseInteger(std::string_view text, int64_t& value) {
  const size_t first = text.find_first_not_of(' ');
  // A blank or empty text ends here, so the trimmed text below has at least one character for
  // front() to read.
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  const char* end = text.data() + text.size();
  // from_chars accepts a leading minus but no plus, so a plus is skipped by starting one character
  // later.
  auto [last, error] = std::from_chars(text.data() + (text.front() == '+'), end, value);
  // The number must reach the end of the text: "12a" stops at the "a" and is refused, as is a
  // number too large for 64 bits.
  return error == std::errc() && last == end;
}

// A text file of watches picked in the file dialog: one to open, or one to
// save to. Empty when the dialog was cancelled.
std::string ChooseWatchFile(bool save) {
  platform::FileDialogRequest request;
  request.save = save;
  request.filters = platform::ParseFileFilter(kTextFilter);
  request.folder = platform::CurrentDirectory();
  request.default_extension = "txt";
  return platform::Dialogs().ChooseFile(request);
}

}  // namespace
}  // namespace debug_main

// Strings are given unchanged. Reals within 1e-12 of a whole number lose their decimals, and
// others get the fewest of 2, 4, 6, 8 or 10 decimals that fit, with the decimal separator of the
// locale.
std::string ValueToText(const RValue& value) {
  if (value.IsString()) return value.string.str();
  const double r = value.real;
  if (!std::isfinite(r)) return realtext::NonFinite(r);
  std::string text;
  if (std::fabs(r - std::nearbyint(r)) < 1e-12) {
    // Adding 0.0 turns a negative zero into a plain one: -1e-13 rounds to -0.0 and is shown as
    // "0".
    text = realtext::ToChars(std::nearbyint(r) + 0.0, std::chars_format::fixed, 0);
    if (text == "-0") text = "0";
    return text;
  }
  int decimals = 10;
  // Takes the first count of decimals that leaves a whole number after scaling. 0.5 stops at 2,
  // 0.125 gives 12.5 at 2 and 1250 at 4 and so gets 4, and a third fits none and keeps 10.
  for (int k : {2, 4, 6, 8}) {
    const double scaled = r * std::pow(10.0, k);
    if (std::fabs(scaled - std::nearbyint(scaled)) < 1e-12) {
      decimals = k;
      break;
    }
  }
  text = realtext::FixedDecimals(r, decimals);
  const char separator = platform::LocaleDecimalSeparator();
  if (separator != '.') std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

// The timer starts disabled; Show enables it and Hide disables it, so Tick runs from it only while
// the form is shown.
TDebugForm::TDebugForm() : timer_(debug_main::kTimerInterval, false, [this] { Tick(); }) {}

TDebugForm::~TDebugForm() = default;

void TDebugForm::Show() {
  visible_ = true;
  // The native window and its callbacks are made once. If that fails, face_ stays null, Present
  // does nothing, and the next Show tries again.
  if (face_ == nullptr) {
    platform::DebugWindowRequest request;
    request.place = {debug_main::kLeft, debug_main::kTop, debug_main::kWidth, debug_main::kHeight};
    request.min_width = debug_main::kMinWidth;
    request.min_height = debug_main::kMinHeight;
    platform::DebugWindowCallbacks callbacks;
    callbacks.action = [this](int32_t action) {
      // The number comes from the window, so it is checked before it becomes an Action and an
      // index.
      if (action >= 0 && action < kActionCount) Perform(static_cast<Action>(action));
    };
    callbacks.select = [this](int32_t row) { SelectRow(row); };
    callbacks.open_row = [this](int32_t row) {
      // ChangeWatch works on selected_, so the opened row has to be selected first.
      SelectRow(row);
      Perform(kWatchChange);
    };
    callbacks.close = [this] { Close(); };
    face_ = platform::Dialogs().CreateDebugWindow(request, std::move(callbacks));
  }
  // Fills enabled_ and the mouse panel before the window appears, so that its first content
  // already has them.
  Tick();
  if (face_ != nullptr) {
    Present();
    face_->Show();
  }
  timer_.SetEnabled(true);
}

void TDebugForm::Hide() {
  visible_ = false;
  timer_.SetEnabled(false);
  if (face_ != nullptr) face_->Hide();
}

bool TDebugForm::Visible() const { return visible_; }

// Closing the debug window also ends a running game, unlike Hide, which leaves the game alone.
void TDebugForm::Close() {
  Hide();
  if (RunningFlag) StopGame();
}

// Run and Step need a paused game, Pause one that is not paused, and Stop and Restart just a
// running one. The remaining actions do not depend on the game's state.
bool TDebugForm::Enabled(Action action) const {
  switch (action) {
    case kRun:
    case kStep:
      return RunningFlag && PausedFlag;
    case kPause:
      return RunningFlag && !PausedFlag;
    case kRestart:
    case kStop:
      return RunningFlag;
    default:
      return true;
  }
}

void TDebugForm::Perform(Action action) {
  switch (action) {
    case kRun:
      return Run();
    case kPause:
      return Pause();
    case kStep:
      return Step();
    case kStop:
      return Stop();
    case kRestart:
      return Restart();
    case kWatchAdd:
      return AddWatch();
    case kWatchChange:
      return ChangeWatch();
    case kWatchDelete:
      return DeleteWatch();
    case kWatchClear:
      return ClearWatches();
    case kWatchLoad:
      return LoadWatches();
    case kWatchSave:
      return SaveWatches();
    case kExecute:
      return ExecuteCode();
    case kSpeed:
      return SetSpeed();
    case kShowGlobal:
      return ShowGlobal();
    case kShowLocal:
      return ShowLocal();
    case kShowInstances:
      return ShowInstances();
    case kShowMessages:
      return ShowMessages();
    case kActionCount:
      return;
  }
}

void TDebugForm::Run() {
  // enabled_ is only as recent as the last Tick, so the game actions test the state again before
  // acting on it.
  if (!RunningFlag || !PausedFlag) return;
  RunGame();
  Tick();
}

void TDebugForm::Pause() {
  if (!RunningFlag || PausedFlag) return;
  PauseGame();
  Tick();
}

void TDebugForm::Step() {
  if (!RunningFlag || !PausedFlag) return;
  StepGame();
  Tick();
}

void TDebugForm::Stop() {
  if (!RunningFlag) return;
  StopGame();
  Tick();
}

void TDebugForm::Restart() {
  if (!RunningFlag) return;
  RequestGameRestart();
  // A restart also ends a pause: the game is set running again after the request.
  if (PausedFlag) RunGame();
  Tick();
}

void TDebugForm::SelectRow(int32_t row) {
  // Keeps selected_ within the rows whatever number the window reports, as it is later used to
  // index watches_.
  selected_ = std::clamp(row, 0, RowCount() - 1);
  Present();
}

void TDebugForm::AddWatch() {
  std::optional<std::string> answer =
      debug_main::Ask("Provide an expression.", "Please type in the expression", "");
  // An empty answer counts as cancelling, so no watch is ever added here with an empty expression.
  if (!answer || answer->empty()) return;
  // The value stays empty until Refresh evaluates the new watch.
  watches_.push_back({std::move(*answer), "", false});
  Refresh();
}

void TDebugForm::ChangeWatch() {
  // Past the last watch lies the empty row that Content adds; changing that row means adding a
  // watch.
  if (selected_ >= WatchCount()) return AddWatch();
  std::optional<std::string> answer =
      debug_main::Ask("Provide an expression.", "Please type in the expression",
                      watches_[size_t(selected_)].expression);
  if (!answer || answer->empty()) return;
  watches_[size_t(selected_)].expression = std::move(*answer);
  Refresh();
}

void TDebugForm::DeleteWatch() {
  if (selected_ >= WatchCount()) return;
  watches_.erase(watches_.begin() + selected_);
  // The watch after the deleted one moves into its row and becomes the selected one. Deleting the
  // last row's watch needs the limit, since there are now fewer rows.
  selected_ = std::min(selected_, RowCount() - 1);
  Present();
}

void TDebugForm::ClearWatches() {
  watches_.clear();
  selected_ = 0;
  Present();
}

void TDebugForm::LoadWatches() {
  const std::string path = debug_main::ChooseWatchFile(false);
  if (path.empty()) return;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    platform::ShowMessage("Cannot open file " + platform::Utf8ToWindows1252(path),
                          platform::MessageKind::Error);
    return;
  }
  // Loaded watches are added after the existing ones, which stay.
  for (std::string& line : debug_main::FileLines(bytes))
    watches_.push_back({std::move(line), "", false});
  Refresh();
}

void TDebugForm::SaveWatches() {
  const std::string path = debug_main::ChooseWatchFile(true);
  if (path.empty()) return;
  std::string bytes;
  // One expression to a line, the form FileLines splits again on loading. Values are not saved,
  // since Refresh works them out anew.
  for (const Watch& watch : watches_) bytes += watch.expression + "\r\n";
  if (!platform::WriteWholeFile(path, bytes))
    platform::ShowMessage("Cannot write file " + platform::Utf8ToWindows1252(path),
                          platform::MessageKind::Error);
}

void TDebugForm::ExecuteCode() {
  std::optional<std::string> answer =
      debug_main::Ask("Execute some code.", "Please type in the code", last_code_);
  if (!answer || answer->empty()) return;
  // Kept before compiling, so that code with an error is offered again for correction the next
  // time.
  last_code_ = *answer;
  std::unique_ptr<CCode, CCodeRelease> code(CCode::Create(last_code_, false));
  if (!code->Compile()) {
    // The message box replaces the recorded error, which would otherwise stay behind after this
    // attempt.
    ClearCodeError();
    platform::ShowMessage(debug_main::kCompileError, platform::MessageKind::Error);
    return;
  }
  // Serves as both self and other, so the code can use instance variables without touching an
  // instance of the game. What it sets on self is gone when this method returns.
  CInstance temporary(0, 0, 0, 0);
  RValue result;
  ExecuteCodeReporting(&temporary, &temporary, code.get(), result);
  // The code may have changed anything on display, so everything is evaluated again and not only
  // the buttons.
  Refresh();
}

void TDebugForm::SetSpeed() {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  std::optional<std::string> answer = debug_main::Ask(
      "Changing Game Speed.", "Please provide the new speed", std::to_string(room->room_speed));
  int64_t speed = 0;
  // Parsed in 64 bits and limited to 1 up to INT32_MAX, so that 3000000000 is refused here instead
  // of being cut by the cast below.
  if (!answer || !debug_main::ParseInteger(*answer, speed) || speed <= 0 || speed > INT32_MAX)
    return;
  // The game may have changed rooms while the question was up.
  if (CurrentRoom != nullptr) CurrentRoom->room_speed = static_cast<int32_t>(speed);
}

void TDebugForm::ShowGlobal() {
  // Shown before it is filled, because RefreshGlobal skips a window that is not visible. ShowLocal
  // and ShowInstances keep the same order.
  debug_main::InfoWindow(global_, 0, "Global Variables").Show();
  RefreshGlobal();
}

// Each call opens a further window for the id or name given. A window that is no longer visible is
// reused first, and a new one is made only below the limit kMaxLocalWindows.
void TDebugForm::ShowLocal() {
  std::optional<std::string> answer = debug_main::Ask(
      "Showing Local Variables.", "Please provide the instance id or object name.", "");
  if (!answer) return;
  RInfoRec* rec = nullptr;
  for (RInfoRec& r : locals_)
    if (!r.form->Visible()) {
      rec = &r;
      break;
    }
  if (rec == nullptr) {
    if (LocalWindowCount() >= kMaxLocalWindows) return;
    // Slots 0 to 2 belong to the global, instances and messages windows, so the first local window
    // takes slot 3.
    locals_.push_back({std::make_unique<TDebugInfoForm>(3 + LocalWindowCount()), -1, ""});
    rec = &locals_.back();
  }
  int64_t id = 0;
  // A whole number that fits in 32 bits is an instance id. Anything else, a larger number
  // included, is taken as an object name.
  if (debug_main::ParseInteger(*answer, id) && id >= INT32_MIN && id <= INT32_MAX) {
    rec->instance_id = static_cast<int32_t>(id);
    rec->object_name = debug_main::kNoObjectName;
  } else {
    // Leaves the match in RefreshLocal to the object name.
    rec->instance_id = -1;
    rec->object_name = *answer;
  }
  rec->form->SetCaption("Local Variables for " + *answer);
  rec->form->Show();
  RefreshLocal(*rec);
}

void TDebugForm::ShowInstances() {
  debug_main::InfoWindow(instances_, 1, "All Instances").Show();
  RefreshInstances();
}

// Needs no refresh, because AddMessage adds to the window's text whether or not the window is
// shown.
void TDebugForm::ShowMessages() { debug_main::InfoWindow(messages_, 2, "Messages").Show(); }

void TDebugForm::AddMessage(std::string_view text) {
  std::string lines(text);
  // The empty line after each message is also the mark by which the trimming below finds where
  // messages end.
  lines += "\r\n\r\n";
  TDebugInfoForm& window = debug_main::InfoWindow(messages_, 2, "Messages");
  window.AppendText(lines);
  const std::string& kept = window.Text();
  if (kept.size() > kDebugMessageTextKept) {
    // The oldest messages go, down to three quarters of what is kept (so
    // this happens once a megabyte), whole unless the last one alone is
    // longer.
    const size_t cut = kept.size() - kDebugMessageTextKept / 4 * 3;
    // Starts four characters early, so that a message beginning exactly at cut is found and kept
    // whole. The minimum keeps the subtraction from going below zero.
    size_t from = kept.find("\r\n\r\n", cut - std::min<size_t>(cut, 4));
    // A mark at the very end of the text belongs to the last message and leaves nothing after it,
    // so the text is then cut inside that message.
    from = from != std::string::npos && from + 4 < kept.size() ? from + 4 : cut;
    // kept refers to the window's own text; substr copies the part to keep before SetText replaces
    // it.
    window.SetText(kept.substr(from));
  }
  platform::Dialogs().ShowDebugMessage(text);
}

// The light part of a refresh, run by the timer and after game actions. Watches and text windows
// are left to Refresh, since they run code or rebuild long texts.
void TDebugForm::Tick() {
  RefreshMousePanel();
  for (int32_t a = 0; a < kActionCount; ++a) enabled_[size_t(a)] = Enabled(static_cast<Action>(a));
  Present();
}

void TDebugForm::RefreshMousePanel() {
  std::string panel = "mouse id: ";
  if (CurrentRoom != nullptr) {
    int32_t x = 0;
    int32_t y = 0;
    ReadRoomMouse(x, y);
    int32_t id = -1;
    ForEachLiveInstance(RoomInstances{*CurrentRoom}, [&](CInstance* instance) {
      // The loop does not stop at a hit, so where several instances lie under the mouse the last
      // one visited is shown.
      if (instance->CollidesPoint(true, x, y)) id = instance->id;
    });
    if (id >= 0) panel += std::to_string(id);
  }
  status_[2] = std::move(panel);
}

void TDebugForm::RefreshStatus() {
  status_[0] = std::to_string(Fps) + " fps";
  status_[1] = std::to_string(CurrentRoom != nullptr ? CurrentRoom->InstanceCount() : 0) + " inst";
  RefreshMousePanel();
}

void TDebugForm::RefreshWatches() {
  for (Watch& watch : watches_) {
    // Each watch is compiled anew at every refresh. The flag is true for an expression, where
    // ExecuteCode passes false for a piece of code.
    std::unique_ptr<CCode, CCodeRelease> code(CCode::Create(watch.expression, true));
    if (!code->Compile()) {
      ClearCodeError();
      watch.value = debug_main::kCompileError;
      watch.failed = true;
      // One watch that does not compile leaves the others to be evaluated as usual.
      continue;
    }
    // A new instance for each watch, so that no watch sees variables another has set on self.
    CInstance temporary(0, 0, 0, 0);
    RValue result;
    // A failed run still shows what is in result; only the failed flag tells it from a good value.
    watch.failed = !ExecuteCodeOrError(&temporary, &temporary, code.get(), result);
    // Errors of watches are shown in their rows only and must not stay recorded once the refresh
    // is over.
    ClearCodeError();
    watch.value = ValueToText(result);
  }
}

void TDebugForm::RefreshGlobal() {
  // A window that was never opened or is hidden costs nothing here. Its text goes stale until it
  // is shown and refreshed.
  if (global_ == nullptr || !global_->Visible()) return;
  // The getters take an instance, and this one stands for it where global values are read.
  CInstance temporary(0, 0, 0, 0);
  std::string text = debug_main::BuiltinLines(
      {"mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
       "keyboard_lastchar", "keyboard_string"},
      &temporary);
  text += debug_main::SeparatorLine();
  text += debug_main::BuiltinLines({"score", "lives", "health", "room", "room_width", "room_height",
                                    "room_speed", "room_persistent", "cursor_sprite"},
                                   &temporary);
  text += debug_main::SeparatorLine();
  text += debug_main::BuiltinLines(
      {"working_directory", "temp_directory", "secure_mode", "error_occurred", "error_last"},
      &temporary);
  text += debug_main::SeparatorLine();
  text += debug_main::ListLines(GlobalVariables());
  global_->SetText(std::move(text));
}

void TDebugForm::RefreshLocal(RInfoRec& rec) {
  if (!rec.form->Visible()) return;
  CInstance* instance = nullptr;
  if (CurrentRoom != nullptr)
    instance = FindLiveInstance(RoomInstances{*CurrentRoom}, [&](const CInstance* i) {
      // One half of the test is disabled by the values ShowLocal stored. For an object name, the
      // first live instance found is shown.
      return i->id == rec.instance_id ||
             ResourceName(ResourceKind::kObject, i->object_index) == rec.object_name;
    });
  if (instance == nullptr) {
    // Also the text when there is no room. The search is repeated at every refresh, so the
    // variables appear once a matching instance exists.
    rec.form->SetText("NO SUCH INSTANCE EXISTS");
    return;
  }
  std::string text = debug_main::BuiltinLines({"x", "y", "direction", "speed", "hspeed", "vspeed",
                                               "friction", "gravity", "gravity_direction"},
                                              instance);
  text += debug_main::SeparatorLine();
  text += debug_main::BuiltinLines(
      {"id", "object_index", "sprite_index", "image_index", "image_single", "image_speed",
       "mask_index", "solid", "visible", "persistent", "depth"},
      instance);
  text += debug_main::SeparatorLine();
  text += debug_main::BuiltinLines(
      {"path_index", "path_position", "path_orientation", "path_scale"}, instance);
  text += debug_main::SeparatorLine();
  text += debug_main::ListLines(instance->variables);
  rec.form->SetText(std::move(text));
}

void TDebugForm::RefreshInstances() {
  if (instances_ == nullptr || !instances_->Visible()) return;
  // The line of 36 matches a row without overlong names: 6 for the id, 14 for each of the two
  // names, and two blanks.
  std::string text = "   Id     Object Name    Sprite Name\r\n" + std::string(36, '_') + "\r\n";
  if (CurrentRoom != nullptr)
    ForEachLiveInstance(RoomInstances{*CurrentRoom}, [&](const CInstance* instance) {
      // "%6d %14s %14s": right-aligned, longer texts kept whole.
      text += debug_main::RightAligned(std::to_string(instance->id), 6) + " " +
              debug_main::RightAligned(ResourceName(ResourceKind::kObject, instance->object_index),
                                       14) +
              " " +
              debug_main::RightAligned(ResourceName(ResourceKind::kSprite, instance->sprite_index),
                                       14) +
              "\r\n";
    });
  instances_->SetText(std::move(text));
}

// The full refresh. Watches run before the text windows are filled, so a change made by a watch is
// already in them, and Present comes last to send the main window's new content in one update.
void TDebugForm::Refresh() {
  RefreshStatus();
  RefreshWatches();
  RefreshGlobal();
  for (RInfoRec& rec : locals_) RefreshLocal(rec);
  RefreshInstances();
  Present();
}

platform::DebugWindowContent TDebugForm::Content() const {
  platform::DebugWindowContent content;
  content.caption = debug_main::kCaption;
  for (int32_t a = 0; a < kActionCount; ++a) {
    const debug_main::ActionText& t = debug_main::kActions[size_t(a)];
    // enabled_ holds the state at the last Tick, so a change in the game reaches the buttons with
    // the next one.
    content.actions.push_back({t.caption, t.hint, t.shortcut, enabled_[size_t(a)]});
  }
  // Menus and toolbar name actions by their number, which is also their place in content.actions.
  // -1 is no action and sits between groups.
  content.menus = {
      {"&Run", {kRun, kPause, kStep, -1, kRestart, kStop}},
      {"&Watches",
       {kWatchAdd, kWatchChange, kWatchDelete, kWatchClear, -1, kWatchLoad, kWatchSave}},
      {"&Tools", {kExecute, kSpeed, -1, kShowGlobal, kShowLocal, kShowInstances, kShowMessages}},
  };
  content.toolbar = {kRun, kPause, kStep, kRestart, kStop};
  content.header = {"Expression", "Value"};
  for (const Watch& watch : watches_) {
    content.rows.push_back({watch.expression, watch.value});
    content.failed.push_back(watch.failed);
  }
  // The empty row for adding a watch. rows and failed grow together so that each row keeps its
  // flag.
  content.rows.push_back({"", ""});
  content.failed.push_back(false);
  content.selected = selected_;
  content.status = status_;
  return content;
}

void TDebugForm::Present() {
  if (face_ == nullptr) return;
  platform::DebugWindowContent content = Content();
  // Compares the whole content with what was last sent, so frequent calls from Tick touch the
  // window only when something differs.
  if (shown_ != nullptr && *shown_ == content) return;
  face_->Update(content);
  shown_ = std::make_unique<platform::DebugWindowContent>(std::move(content));
}

// Makes the form on first use without showing it; use ExistingDebugForm where none should be
// created.
TDebugForm& DebugForm() {
  std::unique_ptr<TDebugForm>& form = debug_main::TheForm();
  if (form == nullptr) form = std::make_unique<TDebugForm>();
  return *form;
}

TDebugForm* ExistingDebugForm() { return debug_main::TheForm().get(); }

void ShowDebugForm() {
  DebugForm().Show();
  // Show only runs Tick, so the watches, frame rate and text windows still need a full refresh.
  DebugForm().Refresh();
}

void RefreshDebugWindows() {
  TDebugForm* form = ExistingDebugForm();
  // While the main window is hidden its text windows are not refreshed either, even if they are
  // still open.
  if (form != nullptr && form->Visible()) form->Refresh();
}

// Creates the form if needed, so messages added before the window is first shown are kept for it.
void AddDebugMessage(std::string_view text) { DebugForm().AddMessage(text); }

// Destroys the form with its watches, messages and text windows; the next DebugForm call starts
// with a new one. References obtained earlier are invalid afterwards.
void ResetDebugWindow() { debug_main::TheForm().reset(); }
