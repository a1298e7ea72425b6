// The debug window's text windows.
#include "runtime/Debug_Info.h"

#include "platform/Platform_Dialog.h"

namespace {

constexpr int32_t kFirstLeft = 300;
constexpr int32_t kFirstTop = 10;
constexpr int32_t kCascade = 24;
constexpr int32_t kWidth = 420;
constexpr int32_t kHeight = 440;

}  // namespace

TDebugInfoForm::TDebugInfoForm(int32_t slot) : slot_(slot) {}

// Defined here because the header only declares TextWindowFace, and destroying face_ needs the
// complete type.
TDebugInfoForm::~TDebugInfoForm() = default;

void TDebugInfoForm::Show() {
  visible_ = true;
  if (face_ == nullptr) {
    platform::TextWindowRequest request;
    request.caption = caption_;
    // Slots step down and right and start over after sixteen: slot 3 opens at 372, 82, and slot 16
    // is back at 300, 10.
    const int32_t offset = (slot_ % 16) * kCascade;
    request.place = {kFirstLeft + offset, kFirstTop + offset, kWidth, kHeight};
    request.font.name = "Courier New";
    request.font.size = 10;
    face_ = platform::Dialogs().CreateTextWindow(request);
    // visible_ stays true and the text is still kept; the next Show tries to make the window
    // again.
    if (face_ == nullptr) return;
    // Hands over what SetText and AppendText gathered before there was a window.
    face_->SetText(text_);
  }
  face_->Show();
}

void TDebugInfoForm::Hide() {
  visible_ = false;
  if (face_ != nullptr) face_->Hide();
}

bool TDebugInfoForm::Visible() const {
  // The user may have closed the window itself.
  return visible_ && (face_ == nullptr || face_->Visible());
}

void TDebugInfoForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (face_ != nullptr) face_->SetCaption(caption);
}

void TDebugInfoForm::SetText(std::string text) {
  // An unchanged text is not sent to the window again, which matters as refreshes rebuild the text
  // each time.
  if (text == text_) return;
  text_ = std::move(text);
  if (face_ != nullptr) face_->SetText(text_);
}

void TDebugInfoForm::AppendText(std::string_view text) {
  text_.append(text);
  if (face_ != nullptr) face_->AppendText(std::string(text));
}
