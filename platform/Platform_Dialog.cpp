// File filters, default answers, the standard-error and scripted drivers,
// and the choice of driver.
#include "platform/Platform_Dialog.h"

#include "platform/Platform_App.h"
#include "platform/Platform_Forms.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_RichText.h"
#include "platform/Platform_Services.h"

namespace platform {
namespace {

// Strips only spaces and tabs, so other whitespace stays. A text of nothing but blanks gives an
// empty string. The early return is needed because npos must not reach the length arithmetic
// below.
std::string Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// The fallback is chosen before the conversion, so the application title goes through DesktopText
// just as a given caption does.
std::string Caption(const std::string& caption) {
  return DesktopText(caption.empty() ? ApplicationTitle() : caption);
}

const char* SplashName(SplashKind kind) {
  switch (kind) {
    case SplashKind::Image:
      return "Image";
    case SplashKind::Video:
      return "Video";
    case SplashKind::Text:
      return "Text";
  }
  // Reached only by a value outside the three enumerators.
  return "Image";
}

}  // namespace

uint32_t FormPicture::BottomLeft() const {
  if (Empty()) return 0;
  // Rows run top first, so the bottom row starts after height - 1 full rows: a 4 x 3 picture reads
  // index 8. Widening before the multiplication keeps the product out of 32-bit arithmetic.
  // Empty() does not compare the vector's size with the dimensions, so the picture must really
  // hold width * height pixels.
  return argb[static_cast<size_t>(height - 1) * static_cast<size_t>(width)];
}

std::vector<FileFilter> ParseFileFilter(std::string_view text) {
  std::vector<FileFilter> filters;
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The test is <= so that the part after a final bar is kept, even when empty: "a|" gives "a" and
  // "". For the last part bar becomes text.size(), which pushes start past the end and stops the
  // loop.
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  // The loop above makes one empty part even from an empty text, so that case needs its own exit.
  if (text.empty()) return filters;
  for (size_t i = 0; i < parts.size(); i += 2) {
    FileFilter f;
    f.description = Trim(parts[i]);
    if (i + 1 < parts.size()) {
      std::string_view patterns = parts[i + 1];
      size_t p = 0;
      // Splits like the outer loop, but drops blank pieces: "*.a; ;*.b" gives "*.a" and "*.b".
      while (p <= patterns.size()) {
        size_t semi = patterns.find(';', p);
        if (semi == std::string_view::npos) semi = patterns.size();
        std::string pattern = Trim(patterns.substr(p, semi - p));
        if (!pattern.empty()) f.patterns.push_back(std::move(pattern));
        p = semi + 1;
      }
    }
    // Covers both a missing pattern part and one holding only blanks or semicolons. From here on
    // the patterns are never empty, so the skip below has to go by the number of parts.
    if (f.patterns.empty()) f.patterns.push_back("*");
    // A trailing "|" leaves an empty pair behind, which is no filter.
    if (f.description.empty() && i + 1 >= parts.size()) continue;
    filters.push_back(std::move(f));
  }
  return filters;
}

MessageDialogAnswer DefaultMessageDialogAnswer(const MessageDialogRequest& request) {
  MessageDialogAnswer answer;
  answer.button = 1;
  answer.text = request.input_text;
  return answer;
}

// --- Standard error ---------------------------------------------------------------

MessageDialogAnswer StderrDialogDriver::ShowMessage(const MessageDialogRequest& request) {
  MessageDialogAnswer answer = DefaultMessageDialogAnswer(request);
  std::string buttons;
  for (size_t i = 0; i < request.captions.size(); ++i) {
    // Hidden buttons are left out but the others keep their own numbers, so "Yes", "", "No" is
    // written as "1 Yes/3 No" and matches the numbering of the answer.
    if (request.captions[i].empty()) continue;
    if (!buttons.empty()) buttons += '/';
    buttons += std::to_string(i + 1) + " " + DesktopText(request.captions[i]);
  }
  std::string out = "[Message] " + Caption(request.look.caption) + ": " + DesktopText(request.text);
  out += "\n  (";
  if (request.input) out += "input \"" + DesktopText(request.input_text) + "\"; ";
  out += buttons + "; answered " + std::to_string(answer.button);
  if (request.input) out += " with \"" + DesktopText(answer.text) + "\"";
  out += ")\n";
  WriteToStandardError(out);
  return answer;
}

int32_t StderrDialogDriver::ShowPopupMenu(const PopupMenuRequest& request) {
  std::string items;
  for (const std::string& item : request.items) {
    if (!items.empty()) items += " | ";
    items += DesktopText(item);
  }
  WriteToStandardError("[Menu] " + items + "\n  (dismissed)\n");
  return -1;
}

int32_t StderrDialogDriver::ChooseColor(const ColorRequest& request) {
  WriteToStandardError("[Colour] starting at " + std::to_string(request.initial) +
                       "\n  (cancelled)\n");
  return -1;
}

std::string StderrDialogDriver::ChooseFile(const FileDialogRequest& request) {
  WriteToStandardError(std::string(request.save ? "[Save file]" : "[Open file]") + " " +
                       DesktopText(request.file_name) + " in " + request.folder +
                       "\n  (cancelled)\n");
  return {};
}

std::string StderrDialogDriver::ChooseFolder(const FolderDialogRequest& request) {
  WriteToStandardError("[Folder] " + DesktopText(request.caption) + " from " + request.start +
                       "\n  (cancelled)\n");
  return {};
}

std::string StderrDialogDriver::ShowHighscore(const HighscoreRequest& request) {
  std::string out = "[" + DesktopText(request.caption) + "]\n";
  for (size_t i = 0; i < request.places.size(); ++i) {
    const HighscorePlace& p = request.places[i];
    // new_place counts from 1 and i from 0, so 3 marks the row at index 2. The -1 used when there
    // is no new place matches no row.
    const bool fresh = static_cast<int32_t>(i) + 1 == request.new_place;
    out += "  " + std::to_string(i + 1) + ". " +
           (fresh ? std::string("(new)") : DesktopText(p.name)) + "  " + std::to_string(p.score) +
           "\n";
  }
  out += "  (closed";
  if (request.new_place > 0) out += " with an empty name";
  out += ")\n";
  WriteToStandardError(out);
  return {};
}

void StderrDialogDriver::ShowSplash(const SplashRequest& request) {
  // The video's name is a native path, already UTF-8, so it is not passed through DesktopText.
  std::string what = request.kind == SplashKind::Video ? request.file : std::string();
  if (request.kind == SplashKind::Image)
    what = std::to_string(request.picture.width) + " x " + std::to_string(request.picture.height);
  if (request.kind == SplashKind::Text) what = ReadRichText(request.rich_text).PlainText();
  WriteToStandardError("[" + std::string(SplashName(request.kind)) + "] " + what +
                       "\n  (closed at once)\n");
}

void StderrDialogDriver::ShowInformation(const InformationRequest& request) {
  // The reader gives UTF-8 already.
  WriteToStandardError("[" + Caption(request.caption) + "]\n" +
                       ReadRichText(request.rich_text).PlainText() + "  (closed at once)\n");
}

void StderrDialogDriver::ShowDebugMessage(std::string_view text) {
  WriteToStandardError(DesktopText(text) + "\n");
}

std::optional<std::string> StderrDialogDriver::InputQuery(const InputQueryRequest& request) {
  WriteToStandardError("[" + DesktopText(request.title) + "] " + DesktopText(request.prompt) +
                       " \"" + DesktopText(request.text) + "\"\n  (cancelled)\n");
  // No value means cancelled, which the caller can tell apart from an empty text confirmed with
  // OK.
  return std::nullopt;
}

// --- Scripted --------------------------------------------------------------------

std::optional<ScriptedAnswer> ScriptedDialogDriver::Next(DialogRecord record) {
  shown_.push_back(std::move(record));
  // Runs after the record is stored and before the queue is looked at, so the callback can inspect
  // this dialog through Last() and still queue its answer. A dialog opened from within the
  // callback takes its answer first.
  if (during) during();
  if (answers_.empty()) return std::nullopt;
  ScriptedAnswer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

MessageDialogAnswer ScriptedDialogDriver::ShowMessage(const MessageDialogRequest& request) {
  MessageDialogAnswer answer = DefaultMessageDialogAnswer(request);
  if (std::optional<ScriptedAnswer> a = Next(request)) {
    // A queued number always replaces the default button, so Queue(0) acts as Escape. The text is
    // replaced only when one was set.
    answer.button = a->number;
    if (a->text) answer.text = *a->text;
  }
  return answer;
}

int32_t ScriptedDialogDriver::ShowPopupMenu(const PopupMenuRequest& request) {
  std::optional<ScriptedAnswer> a = Next(request);
  return a ? a->number : -1;
}

int32_t ScriptedDialogDriver::ChooseColor(const ColorRequest& request) {
  std::optional<ScriptedAnswer> a = Next(request);
  return a ? a->number : -1;
}

std::string ScriptedDialogDriver::ChooseFile(const FileDialogRequest& request) {
  std::optional<ScriptedAnswer> a = Next(request);
  // The number is ignored here: an answer without text counts as cancelling, just like an empty
  // queue.
  return a && a->text ? *a->text : std::string();
}

std::string ScriptedDialogDriver::ChooseFolder(const FolderDialogRequest& request) {
  std::optional<ScriptedAnswer> a = Next(request);
  return a && a->text ? *a->text : std::string();
}

std::string ScriptedDialogDriver::ShowHighscore(const HighscoreRequest& request) {
  std::optional<ScriptedAnswer> a = Next(request);
  return a && a->text ? *a->text : std::string();
}

// The answer is discarded but still taken from the queue, so a script must allow one entry for
// each splash shown, or the next dialog's answer is lost.
void ScriptedDialogDriver::ShowSplash(const SplashRequest& request) { Next(request); }

void ScriptedDialogDriver::ShowInformation(const InformationRequest& request) { Next(request); }

std::optional<std::string> ScriptedDialogDriver::InputQuery(const InputQueryRequest& request) {
  std::optional<ScriptedAnswer> a = Next(request);
  // An empty queue cancels. QueueText confirms, since it queues the number 1.
  if (!a || a->number != 1) return std::nullopt;
  return a->text ? *a->text : request.text;
}

// --- The driver in force ------------------------------------------------------------

DialogDriver& Dialogs() {
  // Looked up on every call, so a driver can be installed or removed between dialogs. It comes
  // first so that an installed driver is used without trying to start video.
  if (Services().dialogs != nullptr) return *Services().dialogs;
  // Static, so the returned reference stays valid after the call.
  static StderrDialogDriver stderr_driver;
  // The headless test short-circuits, so video is not started in a headless run; a failed start
  // also falls back to standard error.
  if (IsHeadless() || !EnsureVideo()) return stderr_driver;
  return DesktopDialogs();
}

}  // namespace platform
