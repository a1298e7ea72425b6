// The message dialog: a stretched picture, word-wrapped text, an optional
// input field and three picture buttons with shortcuts.
#include <SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/Platform_Form.h"
#include "platform/Platform_FormRules.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"

namespace platform {
namespace {

// Builds a message dialog from a request, runs it modally and returns the button number with the
// input text. The constructor settles pictures, labels and texts, with drawn defaults for pictures
// the look leaves empty. Run calls Arrange to measure and place the window, then the modal loop
// feeds OnEvent and Draw. Input events do not close the window themselves: they call Finish, which
// records the answer and asks for one more frame, and Draw closes at the end of it. Answers count
// from 1 for the buttons, and 0 means the dialog was closed.
constexpr int32_t kPictureWidth = 400;
constexpr int32_t kPictureHeight = 180;
constexpr int32_t kButtonWidth = 96;
constexpr int32_t kButtonHeight = 28;

// Packs an opaque pixel with alpha in the top byte: (72, 92, 148) gives 0xFF485C94. Each part must
// lie within 0 to 255, or it spills into its neighbours.
uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Fills the face and draws a one pixel bevel. The dark edge is written second, so it wins in the
// two corners where both edges meet.
FormPicture MakeButton(uint32_t face, uint32_t light, uint32_t dark) {
  FormPicture p;
  p.width = kButtonWidth;
  p.height = kButtonHeight;
  p.argb.assign(size_t(p.width) * size_t(p.height), face);
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      uint32_t& px = p.argb[size_t(y) * size_t(p.width) + size_t(x)];
      if (y == 0 || x == 0) px = light;
      if (y == p.height - 1 || x == p.width - 1) px = dark;
    }
  }
  return p;
}

class MessageForm final : public Form {
 public:
  explicit MessageForm(const MessageDialogRequest& request)
      : Form(Options(request)), request_(request), keys_(MessageKeysOf(request)) {
    const MessageLook& look = request.look;
    AddFont(FontKeyOf(look.text_font));
    AddFont(FontKeyOf(look.button_font));
    AddFont(FontKeyOf(look.input_font));
    picture_ = look.background.Empty() ? DefaultMessageBackground() : look.background;
    // The two arrays are indexed differently: pictures by button state (normal, under the mouse,
    // pressed) and labels by button. All three buttons share the same set of pictures.
    for (size_t i = 0; i < 3; ++i) {
      button_pictures_[i] = look.buttons[i].Empty() ? DefaultMessageButtons()[i] : look.buttons[i];
      labels_[i] = LabelOfCaption(request.captions[i]);
    }
    // Arrange measures this very string and Draw draws it, the added space included, so both wrap
    // it alike.
    text_ = DesktopText(request.text) + " ";
    input_ = Windows1252ToUtf8(request.input_text);
    SetBackground(0);
  }

  MessageDialogAnswer Run() {
    MessageDialogAnswer answer;
    // Set first so that a form that could not be made still returns the text it was given.
    answer.text = request_.input_text;
    if (!Valid()) return answer;
    Arrange();
    ShowModal();
    answer.button = answer_;
    // The edited text is returned whichever way the dialog ended, closing included.
    answer.text = Utf8ToWindows1252(input_);
    return answer;
  }

 private:
  static FormOptions Options(const MessageDialogRequest& request) {
    FormOptions o;
    o.title = request.look.caption;
    o.border = request.look.border;
    o.centered = !request.look.fixed_position;
    // The size is a placeholder until Arrange has measured the contents.
    o.rect = {request.look.left, request.look.top, 1, 1};
    o.on_top = true;
    o.shaped = request.look.background_transparent && !request.look.background.Empty();
    return o;
  }

  const char* Kind() const override { return "message"; }

  void Arrange() {
    const MessageLook& look = request_.look;
    MessageLayoutInput in;
    in.fixed_width = look.width;
    in.fixed_height = look.height;
    in.picture_width = picture_.width;
    // The layout takes the size of the normal picture for all buttons.
    in.button_width = button_pictures_[0].width;
    in.button_height = button_pictures_[0].height;
    in.input = request_.input;
    // A form larger than the screen shows nothing more, and one larger than
    // GL can draw into cannot be drawn at all.
    const DisplaySize screen = DesktopSize();
    in.max_width = std::max(1, screen.width);
    in.max_height = std::max(1, screen.height);
    // A limit of 0 or less sets no bound. Otherwise the smaller of screen and drawing limit
    // applies.
    if (MaxDrawingWidth() > 0) in.max_width = std::min(in.max_width, MaxDrawingWidth());
    if (MaxDrawingHeight() > 0) in.max_height = std::min(in.max_height, MaxDrawingHeight());
    Measure([&] {
      ImFont* input_font = FontOf(FontKeyOf(look.input_font));
      in.input_height =
          int32_t(std::ceil(input_font->FontSize)) + 2 * int32_t(ImGui::GetStyle().FramePadding.y);
      ImFont* text_font = FontOf(FontKeyOf(look.text_font));
      // The layout decides the label's width and calls back for the height the text takes when
      // wrapped to it. Draw must use the same font and wrap width, or the text would not fit the
      // space kept for it.
      layout_ = ArrangeMessageForm(in, [&](int32_t width) {
        const ImVec2 size = text_font->CalcTextSizeA(text_font->FontSize, FLT_MAX,
                                                     float(std::max(1, width)), text_.c_str());
        return int32_t(std::ceil(size.y));
      });
    });
    Window* w = Win();
    w->SetSize(std::max(1, layout_.width), std::max(1, layout_.height));
    if (look.fixed_position) {
      w->SetPosition(look.left, look.top);
    } else {
      // On a screen 1920 pixels wide, a form of 400 starts at (1920 - 400) / 2 = 760.
      w->SetPosition((screen.width - layout_.width) / 2, (screen.height - layout_.height) / 2);
    }
    // Maps 0 to 255 onto 0.0 to 1.0, so 255 is fully opaque.
    if (look.alpha_blend) w->SetOpacity(float(look.alpha) / 255.0f);
    if (look.background_transparent) SetShape(picture_);
  }

  // Gives an index from 0 to 2, one less than the button's answer, or -1. Hidden buttons are
  // skipped, so a click where one would be does nothing.
  int32_t ButtonAt(int32_t x, int32_t y) const {
    for (size_t i = 0; i < 3; ++i) {
      if (!keys_.visible[i]) continue;
      const FormRect& r = layout_.buttons[i];
      if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height)
        return int32_t(i);
    }
    return -1;
  }

  // The dialog closes after one more frame, in which the input field takes
  // the characters typed before the key that closed it.
  void Finish(int32_t button) {
    // The first answer stands: a key or click arriving before the last frame cannot change it.
    if (finishing_) return;
    answer_ = button;
    finishing_ = true;
    // Close is called from Draw, so without this request an idle dialog could stay open.
    Invalidate(1);
  }

  void OnEvent(const WindowEvent& e) override {
    using Type = WindowEvent::Type;
    switch (e.type) {
      case Type::KeyDown: {
        const int32_t key = VirtualKeyOf(e.keycode, e.scancode, e.modifiers);
        const int32_t b = MessageKeyDown(keys_, key, (e.modifiers & KMOD_ALT) != 0);
        // The key rules already give an answer number, so nothing is added here, unlike for the
        // mouse.
        if (b >= 0) Finish(b);
        break;
      }
      case Type::Text:
        for (const char c : TextToCharacters(e.text)) {
          const int32_t b = MessageCharacter(keys_, static_cast<unsigned char>(c));
          if (b >= 0) {
            Finish(b);
            break;
          }
        }
        break;
      case Type::MouseMove:
        hover_ = ButtonAt(e.x, e.y);
        break;
      case Type::MouseDown:
        hover_ = ButtonAt(e.x, e.y);
        // Remembers where the press began, -1 when it was beside the buttons.
        if (e.button == 1) pressed_ = hover_;
        break;
      case Type::MouseUp:
        hover_ = ButtonAt(e.x, e.y);
        // A click counts only when press and release are over the same button, so dragging off it
        // cancels. Index 0 becomes answer 1, as 0 is kept for closing.
        if (e.button == 1 && pressed_ >= 0 && pressed_ == hover_) Finish(pressed_ + 1);
        pressed_ = -1;
        break;
      case Type::Close:
        Finish(0);
        break;
      default:
        break;
    }
  }

  void Draw() override {
    const MessageLook& look = request_.look;
    // The textures are made in the first frame and kept for the later ones.
    if (!textures_made_) {
      background_ = MakeTexture(picture_);
      for (size_t i = 0; i < 3; ++i)
        buttons_[i] = MakeTexture(button_pictures_[i], look.buttons_masked);
      textures_made_ = true;
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    if (background_.Valid())
      list->AddImage(reinterpret_cast<ImTextureID>(uintptr_t(background_.id)), ImVec2(0, 0), size);

    ImFont* text_font = FontOf(FontKeyOf(look.text_font));
    list->AddText(text_font, text_font->FontSize,
                  ImVec2(float(layout_.label.left), float(layout_.label.top)),
                  FormColor(look.text_font.color), text_.c_str(), nullptr,
                  float(std::max(1, layout_.label.width)));

    if (request_.input) {
      ImGui::SetCursorPos(ImVec2(float(layout_.input.left), float(layout_.input.top)));
      ImGui::PushFont(FontOf(FontKeyOf(look.input_font)));
      ImGui::PushStyleColor(ImGuiCol_FrameBg, FormColor(look.input_color));
      ImGui::PushStyleColor(ImGuiCol_Text, FormColor(look.input_font.color));
      ImGui::PushItemWidth(float(layout_.input.width));
      // Focus is asked for once, just before the field it applies to. Asking in every frame would
      // keep pulling it back.
      if (!focused_) {
        ImGui::SetKeyboardFocusHere();
        focused_ = true;
      }
      // Edits input_ in place, as UTF-8. Run converts it back to the 8-bit encoding.
      ImGui::InputText("##input", &input_, ImGuiInputTextFlags_AutoSelectAll);
      ImGui::PopItemWidth();
      ImGui::PopStyleColor(2);
      ImGui::PopFont();
    }

    ImFont* button_font = FontOf(FontKeyOf(look.button_font));
    for (size_t i = 0; i < 3; ++i) {
      if (!keys_.visible[i]) continue;
      const FormRect& r = layout_.buttons[i];
      const bool over = hover_ == int32_t(i);
      // The pressed picture shows only while the mouse is over the button where the press began.
      // Dragged off, that button returns to normal, and another one under the mouse gets the hover
      // picture.
      const size_t picture = over && pressed_ == int32_t(i) ? 2 : over ? 1 : 0;
      const ImVec2 top_left(float(r.left), float(r.top));
      if (buttons_[picture].Valid())
        list->AddImage(reinterpret_cast<ImTextureID>(uintptr_t(buttons_[picture].id)), top_left,
                       ImVec2(top_left.x + float(buttons_[picture].width),
                              top_left.y + float(buttons_[picture].height)));
      const uint32_t color = FormColor(over ? look.mouse_color : look.button_font.color);
      const FormLabel& label = labels_[i];
      const ImVec2 text =
          button_font->CalcTextSizeA(button_font->FontSize, FLT_MAX, 0.0f, label.text.c_str());
      const int32_t text_height = int32_t(std::ceil(text.y));
      // Rounding down keeps the label on whole pixels: a text 41 wide on a button of 96 starts 27
      // in, not 27.5.
      const float x = float(r.left) + std::floor((float(r.width) - text.x) / 2.0f);
      const float y = float(r.top + (r.height - text_height) / 2);
      list->AddText(button_font, button_font->FontSize, ImVec2(x, y), color, label.text.c_str());
      DrawUnderline(list, button_font, x, y, color, label.text, label.underline_begin,
                    label.underline_end);
    }
    // Must stay after the input field, which takes the last typed characters earlier in this
    // frame.
    if (finishing_) Close();
  }

  MessageDialogRequest request_;
  MessageKeys keys_;
  MessageLayout layout_;
  FormPicture picture_;
  std::array<FormPicture, 3> button_pictures_;
  std::array<FormLabel, 3> labels_;
  std::string text_;
  std::string input_;
  FormTexture background_;
  std::array<FormTexture, 3> buttons_;
  bool textures_made_ = false;
  bool focused_ = false;
  bool finishing_ = false;
  int32_t hover_ = -1;
  // The button where the current press began, or -1. It is cleared on every release, whichever
  // mouse button is let go.
  int32_t pressed_ = -1;
  int32_t answer_ = 0;
};

}  // namespace

const FormPicture& DefaultMessageBackground() {
  // Built once, on the first call, and shared from then on, so the reference stays valid for later
  // callers.
  static const FormPicture picture = [] {
    FormPicture p;
    p.width = kPictureWidth;
    p.height = kPictureHeight;
    p.argb.resize(size_t(p.width) * size_t(p.height));
    for (int32_t y = 0; y < p.height; ++y) {
      // From a deep blue at the top to a darker one at the bottom.
      const int t = y * 255 / (p.height - 1);
      // The step t runs from 0 in the first row to 255 in the last, because it is divided by the
      // height less one. The colour goes from (48, 64, 120) to (18, 28, 56); row 90 has t = 128
      // and a red of 48 - 15 = 33.
      const uint32_t c = Rgb(48 - t * 30 / 255, 64 - t * 36 / 255, 120 - t * 64 / 255);
      std::fill_n(p.argb.begin() + ptrdiff_t(y) * p.width, p.width, c);
    }
    return p;
  }();
  return picture;
}

const std::array<FormPicture, 3>& DefaultMessageButtons() {
  // The order is the one Draw indexes by: normal, under the mouse, pressed. The last has its dark
  // edge at the top left and its light one at the bottom right, so it looks pushed in.
  static const std::array<FormPicture, 3> buttons = {
      MakeButton(Rgb(72, 92, 148), Rgb(140, 160, 214), Rgb(28, 36, 64)),
      MakeButton(Rgb(96, 124, 190), Rgb(170, 190, 240), Rgb(36, 48, 84)),
      MakeButton(Rgb(44, 58, 100), Rgb(28, 36, 64), Rgb(120, 140, 190)),
  };
  return buttons;
}

// The form lives only for this call, and the answer is returned by value.
MessageDialogAnswer RunMessageForm(const MessageDialogRequest& request) {
  MessageForm form(request);
  return form.Run();
}

}  // namespace platform
