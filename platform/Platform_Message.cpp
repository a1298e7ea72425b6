// The message sinks and the global choice between them.
#include "platform/Platform_Message.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Platform_App.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Services.h"

namespace platform {
namespace {

// Carries a message box from a plain call to an answer through whichever sink is active. The
// helper functions build a request, CurrentMessageSink picks the sink anew for each box, and the
// sink's Show returns the button. The sinks share one table of buttons and one rule for the
// default answer, so a box offers the same choices wherever it appears. The SDL sink hands the
// request on to the standard error sink when it cannot show a box. The title kept here stays in
// the 8-bit encoding and is converted only when a box without a caption is shown.
std::string g_title = "Lorvane";

// The label points to a string literal, so it stays valid after the vector that held it is gone.
struct ButtonInfo {
  MessageResult result;
  const char* label;
};

// The buttons of each set, in display order.
std::vector<ButtonInfo> ButtonsOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return {{MessageResult::Ok, "OK"}};
    case MessageButtons::OkCancel:
      return {{MessageResult::Ok, "OK"}, {MessageResult::Cancel, "Cancel"}};
    case MessageButtons::YesNo:
      return {{MessageResult::Yes, "Yes"}, {MessageResult::No, "No"}};
    case MessageButtons::YesNoCancel:
      return {{MessageResult::Yes, "Yes"},
              {MessageResult::No, "No"},
              {MessageResult::Cancel, "Cancel"}};
    case MessageButtons::RetryCancel:
      return {{MessageResult::Retry, "Retry"}, {MessageResult::Cancel, "Cancel"}};
    case MessageButtons::AbortIgnore:
      return {{MessageResult::Abort, "Abort"}, {MessageResult::Ignore, "Ignore"}};
    case MessageButtons::AbortRetryIgnore:
      return {{MessageResult::Abort, "Abort"},
              {MessageResult::Retry, "Retry"},
              {MessageResult::Ignore, "Ignore"}};
    case MessageButtons::Abort:
      return {{MessageResult::Abort, "Abort"}};
  }
  // Reached only by a value outside the enumeration. The list is therefore never empty, which
  // EffectiveDefault relies on when it takes the first button.
  return {{MessageResult::Ok, "OK"}};
}

// The default answer when it is one of the box's buttons, else the first button.
MessageResult EffectiveDefault(const MessageRequest& request) {
  std::vector<ButtonInfo> buttons = ButtonsOf(request.buttons);
  for (const ButtonInfo& b : buttons)
    if (b.result == request.default_answer) return b.result;
  // A request for Yes and No that leaves the default at Ok is answered Yes, for instance.
  return buttons.front().result;
}

const char* KindLabel(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return "Information";
    case MessageKind::Warning:
      return "Warning";
    case MessageKind::Error:
      return "Error";
    case MessageKind::Question:
      return "Question";
  }
  return "Information";
}

// These words match the labels in ButtonsOf, so the answer in the log reads like one of the
// buttons listed beside it. Change both together.
const char* LabelOf(MessageResult result) {
  switch (result) {
    case MessageResult::Ok:
      return "OK";
    case MessageResult::Cancel:
      return "Cancel";
    case MessageResult::Yes:
      return "Yes";
    case MessageResult::No:
      return "No";
    case MessageResult::Retry:
      return "Retry";
    case MessageResult::Abort:
      return "Abort";
    case MessageResult::Ignore:
      return "Ignore";
  }
  return "OK";
}

// Made at first use and shared by the default choice and the SDL sink's fallbacks.
StderrMessageSink& StderrSink() {
  static StderrMessageSink sink;
  return sink;
}

SdlMessageSink& SdlSink() {
  static SdlMessageSink sink;
  return sink;
}

}  // namespace

// Never waits for anyone. A question with Yes as its default is written as "[Question] caption:
// text", then "(Yes/No; answered Yes)" on an indented second line.
MessageResult StderrMessageSink::Show(const MessageRequest& request) {
  MessageResult answer = EffectiveDefault(request);
  std::string caption = DesktopText(request.caption.empty() ? g_title : request.caption);
  std::string text = DesktopText(request.text);
  std::string buttons;
  for (const ButtonInfo& b : ButtonsOf(request.buttons)) {
    if (!buttons.empty()) buttons += '/';
    buttons += b.label;
  }
  // One block per box; the answer is written so a log shows what was chosen.
  WriteToStandardError(std::string("[") + KindLabel(request.kind) + "] " + caption + ": " + text +
                       "\n  (" + buttons + "; answered " + LabelOf(answer) + ")\n");
  return answer;
}

MessageResult SdlMessageSink::Show(const MessageRequest& request) {
  // Checked here as well as in CurrentMessageSink, since this sink can also be called directly.
  if (IsHeadless()) return StderrSink().Show(request);
  if (!EnsureVideo()) return StderrSink().Show(request);

  std::vector<ButtonInfo> infos = ButtonsOf(request.buttons);
  MessageResult def = EffectiveDefault(request);
  bool has_cancel = false;
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < infos.size(); ++i) {
    SDL_MessageBoxButtonData data{};
    // The id is the button's index in infos, which turns SDL's answer back into a result at the
    // end.
    data.buttonid = static_cast<int>(i);
    data.text = infos[i].label;
    if (infos[i].result == def) data.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // Escape is bound only where there is a Cancel button, and the flag is kept for a box closed
    // without a choice.
    if (infos[i].result == MessageResult::Cancel) {
      data.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      has_cancel = true;
    }
    buttons.push_back(data);
  }
  // The box below holds bare pointers into these two strings and the button vector, so all three
  // must stay alive and unchanged until SDL returns.
  std::string caption = DesktopText(request.caption.empty() ? g_title : request.caption);
  std::string text = DesktopText(request.text);
  SDL_MessageBoxData box{};
  switch (request.kind) {
    case MessageKind::Error:
      box.flags = SDL_MESSAGEBOX_ERROR;
      break;
    case MessageKind::Warning:
      box.flags = SDL_MESSAGEBOX_WARNING;
      break;
    // Questions come here too, as SDL has no flag for a question icon.
    default:
      box.flags = SDL_MESSAGEBOX_INFORMATION;
      break;
  }
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = static_cast<int>(buttons.size());
  box.buttons = buttons.data();
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) return StderrSink().Show(request);
  // SDL gives -1 when the box was closed without a button. The upper bound keeps the index below
  // within the list.
  if (chosen < 0 || chosen >= static_cast<int>(infos.size()))
    return has_cancel ? MessageResult::Cancel : def;
  return infos[static_cast<size_t>(chosen)].result;
}

// The request is recorded before it is answered. Queued answers are used first in, first out, and
// returned as they are, even when the box has no such button.
MessageResult ScriptedMessageSink::Show(const MessageRequest& request) {
  shown_.push_back(request);
  if (answers_.empty()) return EffectiveDefault(request);
  MessageResult answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<std::string> ScriptedMessageSink::Texts() const {
  std::vector<std::string> texts;
  texts.reserve(shown_.size());
  for (const MessageRequest& r : shown_) texts.push_back(r.text);
  return texts;
}

// The environment is read on every call, so a change takes effect with the next box. Only the
// exact value "1" forces headless mode; "0" or "true" falls through to the other tests.
bool IsHeadless() {
  const char* headless = std::getenv("KELVO_HEADLESS");
  if (headless != nullptr && std::strcmp(headless, "1") == 0) return true;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr &&
      (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0))
    return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A display variable that is set but empty counts as not set.
  return (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
}

MessageSink& CurrentMessageSink() {
  // A sink in the services record comes before the headless test, so it receives the boxes with or
  // without a display.
  if (MessageSink* sink = Services().messages) return *sink;
  if (IsHeadless()) return StderrSink();
  return SdlSink();
}

MessageResult MessageBox(std::string_view text, std::string_view caption, MessageButtons buttons,
                         MessageResult default_answer, MessageKind kind) {
  // The views are copied into the request, so a sink that keeps it does not depend on the caller's
  // buffers.
  MessageRequest request;
  request.text = std::string(text);
  request.caption = std::string(caption);
  request.buttons = buttons;
  request.default_answer = default_answer;
  request.kind = kind;
  return CurrentMessageSink().Show(request);
}

void ShowMessage(std::string_view text, MessageKind kind) {
  MessageBox(text, {}, MessageButtons::Ok, MessageResult::Ok, kind);
}

// The box has no Cancel button, so closing it without a choice gives the default: true unless
// default_yes is false.
bool AskYesNo(std::string_view text, bool default_yes) {
  return MessageBox(text, {}, MessageButtons::YesNo,
                    default_yes ? MessageResult::Yes : MessageResult::No,
                    MessageKind::Question) == MessageResult::Yes;
}

void SetApplicationTitle(std::string_view title) { g_title = std::string(title); }

// The reference is to the stored title itself, so it reads differently after the next
// SetApplicationTitle.
const std::string& ApplicationTitle() { return g_title; }

// The conversion comes first and leaves CR and LF as single bytes, so the loop can look at bytes.
// "a\r\nb\rc" becomes "a\nb\nc"; a lone LF passes through as it is.
std::string DesktopText(std::string_view text) {
  std::string utf8 = Windows1252ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

// Written by length, so a percent sign or a zero byte in the text is output like any other
// character.
void WriteToStandardError(std::string_view block) {
  std::fwrite(block.data(), 1, block.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
