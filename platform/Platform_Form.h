// The form layer under the runner's dialogs: one SDL window with its own GL
// context and Dear ImGui context per form. Every frame of a form puts back
// the GL context that was current before (the game's, kelvo_core's or
// none). A form is shown modally (the caller pumps in a nested loop until it
// closes; the windows beneath take no input but still repaint) or beside the
// game, repainted from the application's pump.
//
// Used by the form units of platform/ only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Forms.h"
#include "platform/Platform_RichText.h"
#include "platform/Platform_Window.h"

struct ImGuiContext;
struct ImFont;
struct ImDrawList;

namespace platform {

// A Windows BGR colour (red in the low byte) as ImGui packs colours.
uint32_t FormColor(int32_t bgr, uint8_t alpha = 255);

// A line under text drawn at (x, y) in a font: under `width` pixels from x,
// or under the bytes [begin, end) of a UTF-8 text.
void DrawUnderline(ImDrawList* list, ImFont* font, float x, float y, float width, uint32_t color);
void DrawUnderline(ImDrawList* list, ImFont* font, float x, float y, uint32_t color,
                   std::string_view text, size_t begin, size_t end);

// A picture uploaded for drawing.
struct FormTexture {
  uint32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool Valid() const { return id != 0; }
};

struct FormOptions {
  std::string title;  // 8-bit
  FormRect rect;      // client area on the screen
  bool centered = false;
  bool border = true;
  bool resizable = false;
  bool on_top = false;
  bool utility = false;  // no taskbar entry (popup menus)
  bool shaped = false;   // cut out by a colour key (SetShape)
};

// A face at a pixel size.
struct FormFontKey {
  std::string name;
  int32_t pixels = 13;
  bool bold = false;
  bool italic = false;
  bool operator==(const FormFontKey&) const = default;
};
FormFontKey FontKeyOf(const FormFont& font);

class Form {
 public:
  explicit Form(const FormOptions& options);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // False when the window or its drawing could not be made; then nothing
  // shows and every show returns at once.
  bool Valid() const { return imgui_ != nullptr; }
  uint32_t Id() const;
  Window* Win() const { return window_.get(); }

  // Shows the form and pumps until Close(), a quit request or the end of
  // the application.
  void ShowModal();
  // Shows the form beside the game: it repaints from the pump until closed.
  void ShowModeless();
  void Close() { closed_ = true; }
  bool Closed() const { return closed_; }

  void Render();
  // Asks for frames: input settles over a few of them.
  void Invalidate(int32_t frames = 3);

  // Fonts are declared before they are used; a font declared late is built
  // before the next frame.
  void AddFont(const FormFontKey& key);
  // The font of a key that was declared, else the first one (never null once
  // the fonts are built, inside Draw or Measure).
  ImFont* FontOf(const FormFontKey& key);
  // Runs `f` with the form's ImGui context current and its fonts built, to
  // measure text before the first frame.
  void Measure(const std::function<void()>& f);

  // The largest client area the form's drawing can hold (GL's viewport
  // limit), 0 when unknown.
  int32_t MaxDrawingWidth() const { return max_viewport_[0]; }
  int32_t MaxDrawingHeight() const { return max_viewport_[1]; }

  // Textures of the form's GL context, freed with the form. Masked pictures
  // are transparent where they have their bottom-left pixel's colour. A
  // picture larger than GL's largest texture is scaled down to it.
  FormTexture MakeTexture(const FormPicture& picture, bool masked = false);
  void UpdateTexture(FormTexture& texture, const uint32_t* argb, int32_t width, int32_t height);

  void SetBackground(int32_t bgr) { background_ = bgr; }
  // Cuts the form to the pixels of a picture stretched over it that differ
  // from its bottom-left colour; false where windows cannot be shaped.
  bool SetShape(const FormPicture& picture);
  int64_t Frames() const { return frames_; }

 protected:
  // The form's name for the frame hook.
  virtual const char* Kind() const = 0;
  // The ImGui calls of one frame, inside a window that fills the form.
  virtual void Draw() = 0;
  // A window event of the form, before ImGui sees it.
  virtual void OnEvent(const WindowEvent& event) {}
  // Every pass of the modal loop, before a frame is drawn.
  virtual void Tick() {}
  // What the frame hook reports beyond the basics.
  virtual void Describe(FormFrameInfo& info) const {}
  // The desktop or a signal asks the application to quit: the form closes.
  virtual void OnQuit() { Close(); }

 private:
  void HandleEvent(const WindowEvent& event);
  void EnsureFonts();

  std::unique_ptr<Window> window_;
  void* gl_context_ = nullptr;  // SDL's GL context of this form
  ImGuiContext* imgui_ = nullptr;
  bool backend_ready_ = false;
  bool closed_ = false;
  int32_t frames_wanted_ = 0;
  int64_t frames_ = 0;
  int32_t background_ = 0;
  bool mouse_known_ = false;
  int32_t mouse_x_ = 0;
  int32_t mouse_y_ = 0;
  HandlerId quit_handler_ = 0;
  std::unique_ptr<Timer> repaint_;
  struct FontEntry {
    FormFontKey key;
    ImFont* imgui = nullptr;
  };
  std::vector<FontEntry> fonts_;
  bool fonts_built_ = false;
  std::vector<uint32_t> textures_;
  int32_t max_texture_ = 0;
  int32_t max_viewport_[2] = {0, 0};
};

// Rich text drawn in a form: the document's fonts declared on the form, its
// paragraphs laid out again whenever the width changes.
class RichTextView {
 public:
  void SetDocument(RichTextDocument document, Form& form);
  // Draws in the rectangle of the form's window given, scrolled vertically
  // when `scroll` is set (else clipped); `background` fills it.
  void Draw(Form& form, const FormRect& area, int32_t background, bool scroll);
  // The layout of the last Draw (tests look at heights through the hook).
  const RichTextLayout& Layout() const { return layout_; }

 private:
  FormFontKey KeyOf(const RichTextStyle& style) const;

  RichTextDocument document_;
  RichTextLayout layout_;
  int32_t laid_out_width_ = -1;
};

}  // namespace platform
