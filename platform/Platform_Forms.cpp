// The game-information window and the desktop's dialog driver.
#include "platform/Platform_Forms.h"

#include <imgui.h>

#include <memory>

#include "platform/Platform_Form.h"
#include "platform/Platform_Keys.h"

namespace platform {
namespace {

// The rich text filling a window; Escape closes it. Shown modally or beside
// the game.
class InformationForm final : public Form {
 public:
  // The base form is built first, because SetDocument declares the document's fonts on it. The
  // rich text is parsed once here; later frames only draw it.
  explicit InformationForm(const InformationRequest& request)
      : Form(Options(request)), background_color_(request.background_color) {
    SetBackground(request.background_color);
    text_.SetDocument(ReadRichText(request.rich_text), *this);
  }

 private:
  // Static, because it runs to feed the base constructor, before this object's own members exist.
  static FormOptions Options(const InformationRequest& request) {
    FormOptions o;
    o.title = request.caption;
    o.rect = request.place;
    o.border = request.border != FormBorder::None;
    o.resizable = request.border == FormBorder::Sizeable;
    o.on_top = request.stay_on_top;
    return o;
  }

  const char* Kind() const override { return "information"; }

  // Close() only sets a flag, so the form object outlives the event that closes it. Key 27 is
  // Escape, after the key has been translated to a Windows virtual key code.
  void OnEvent(const WindowEvent& e) override {
    if (e.type == WindowEvent::Type::KeyDown &&
        VirtualKeyOf(e.keycode, e.scancode, e.modifiers) == 27)
      Close();
    if (e.type == WindowEvent::Type::Close) Close();
    if (e.type == WindowEvent::Type::Resized || e.type == WindowEvent::Type::Exposed) Invalidate(1);
  }

  void Draw() override {
    // The size is read anew each frame, so a resized window gives the view a new width and the
    // text is wrapped again.
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    text_.Draw(*this, FormRect{0, 0, int32_t(size.x), int32_t(size.y)}, background_color_, true);
  }

  int32_t background_color_;
  RichTextView text_;
};

class DesktopDriver final : public DialogDriver {
 public:
  MessageDialogAnswer ShowMessage(const MessageDialogRequest& request) override {
    return RunMessageForm(request);
  }
  int32_t ShowPopupMenu(const PopupMenuRequest& request) override { return RunMenuForm(request); }
  int32_t ChooseColor(const ColorRequest& request) override { return RunColorForm(request); }
  std::string ChooseFile(const FileDialogRequest& request) override { return RunFileForm(request); }
  std::string ChooseFolder(const FolderDialogRequest& request) override {
    return RunFolderForm(request);
  }
  std::string ShowHighscore(const HighscoreRequest& request) override {
    return RunHighscoreForm(request);
  }
  void ShowSplash(const SplashRequest& request) override { RunSplashForm(request); }

  void ShowInformation(const InformationRequest& request) override {
    // One information window at a time: a new show replaces the old one.
    information_.reset();
    auto form = std::make_unique<InformationForm>(request);
    // The old window is already gone at this point, so a failed show leaves none open.
    if (!form->Valid()) return;
    if (request.modal) {
      // A modal form belongs to this call alone: it is destroyed on return and never reaches
      // information_.
      form->ShowModal();
      return;
    }
    form->ShowModeless();
    // The driver must own a modeless form, or it would be destroyed at the end of this call. One
    // the user closes stays held here, closed, until the next show or CloseInformation.
    information_ = std::move(form);
  }

  // Destroys the form whether it is still open or already closed; does nothing when there is none.
  void CloseInformation() override { information_.reset(); }

  std::optional<std::string> InputQuery(const InputQueryRequest& request) override {
    return RunInputQueryForm(request);
  }
  std::unique_ptr<DebugWindowFace> CreateDebugWindow(const DebugWindowRequest& request,
                                                     DebugWindowCallbacks callbacks) override {
    return MakeDebugForm(request, std::move(callbacks));
  }
  std::unique_ptr<TextWindowFace> CreateTextWindow(const TextWindowRequest& request) override {
    return MakeTextForm(request);
  }

 private:
  std::unique_ptr<InformationForm> information_;
};

}  // namespace

DialogDriver& DesktopDialogs() {
  // Built on the first call and shared by every caller, so they all act on the same information
  // window.
  static DesktopDriver driver;
  return driver;
}

}  // namespace platform
