// The message sink: every modal message box of the runner goes through here.
// One sink is active at a time: SDL message boxes when a display is there,
// standard error (taking the default answer) without one, or the one the
// services record holds (a scripted recorder in tests).
//
// Texts are the runner's 8-bit strings (Windows-1252, as games store them);
// the sinks that reach the desktop convert them to UTF-8 themselves, so callers
// pass script strings unchanged. A lone carriage return (13) or CR LF is a line
// break.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Which buttons the box offers, in the order shown.
enum class MessageButtons {
  Ok,
  OkCancel,
  YesNo,
  YesNoCancel,
  RetryCancel,
  AbortIgnore,
  AbortRetryIgnore,
  Abort,  // a single Abort button (fatal errors)
};

// The answer: which button was chosen. Closing the box answers Cancel when
// the box has a Cancel button, else its default.
enum class MessageResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// The icon of the box.
enum class MessageKind { Information, Warning, Error, Question };

struct MessageRequest {
  std::string text;     // 8-bit
  std::string caption;  // 8-bit; empty means the application's title
  MessageButtons buttons = MessageButtons::Ok;
  MessageResult default_answer = MessageResult::Ok;
  MessageKind kind = MessageKind::Information;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the box modally and returns the button chosen.
  virtual MessageResult Show(const MessageRequest& request) = 0;
};

// Writes the box to standard error and takes its default answer.
class StderrMessageSink final : public MessageSink {
 public:
  MessageResult Show(const MessageRequest& request) override;
};

// SDL's own message boxes; falls back to standard error when SDL cannot show
// one (no video driver that supports them).
class SdlMessageSink final : public MessageSink {
 public:
  MessageResult Show(const MessageRequest& request) override;
};

// Records every box and answers from a queue; with the queue empty it takes
// the box's default answer.
class ScriptedMessageSink final : public MessageSink {
 public:
  MessageResult Show(const MessageRequest& request) override;

  void QueueAnswer(MessageResult answer) { answers_.push_back(answer); }
  const std::vector<MessageRequest>& Shown() const { return shown_; }
  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const;
  void Clear() {
    shown_.clear();
    answers_.clear();
  }

 private:
  std::vector<MessageRequest> shown_;
  std::deque<MessageResult> answers_;
};

// True when there is no display to show windows on: KELVO_HEADLESS=1, an
// SDL_VIDEODRIVER of offscreen or dummy, or neither DISPLAY nor
// WAYLAND_DISPLAY set.
bool IsHeadless();

// The sink of the services record, or the default: SDL with a display,
// standard error without one.
MessageSink& CurrentMessageSink();

// Shows a box through the active sink.
MessageResult MessageBox(std::string_view text, std::string_view caption, MessageButtons buttons,
                         MessageResult default_answer, MessageKind kind = MessageKind::Information);

// A box with OK.
void ShowMessage(std::string_view text, MessageKind kind = MessageKind::Information);
// A question with Yes and No, Yes as default; true when Yes was chosen.
bool AskYesNo(std::string_view text, bool default_yes = true);

// 8-bit text as the desktop and the terminal take it: UTF-8, line breaks
// (CR LF or a lone CR) as '\n'.
std::string DesktopText(std::string_view text);
// Writes one block of a headless dialog to standard error at once, so the
// boxes and dialogs of a run read in order.
void WriteToStandardError(std::string_view block);

// The caption used when a box gives none; the runner sets the game's title.
void SetApplicationTitle(std::string_view title);
const std::string& ApplicationTitle();

}  // namespace platform
