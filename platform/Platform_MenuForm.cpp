// The popup menu: a column of items at a point of the screen, chosen by a
// click, by Enter on the highlighted item or by an item's accelerator, and
// dismissed by Escape or a click anywhere else.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/Platform_Form.h"
#include "platform/Platform_FormRules.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Path.h"

namespace platform {
namespace {

// Turns a popup menu request into a borderless window and runs it modally until it closes. The
// constructor makes one item per entry of the request, in the same order, so an item's index is
// also the answer. Run then measures the items, sizes and places the window and enters the modal
// loop, during which OnEvent and Draw share the item rectangles and the highlight. Choosing an
// item stores its index and closes the window, while a dismissal closes it and leaves the answer
// at -1.
constexpr int32_t kItemPadding = 4;
constexpr int32_t kSeparatorHeight = 8;
constexpr int32_t kSidePadding = 20;
constexpr int32_t kMinWidth = 60;
const FormFontKey kMenuFont{"Arial", 13, false, false};

// The rectangle is in window coordinates and is filled in by Run, so hit tests and drawing depend
// on Run having laid the items out. An accelerator of 0 means that no character chooses the item.
struct MenuItem {
  FormLabel label;
  bool separator = false;
  unsigned char accelerator = 0;
  FormRect rect;
};

class MenuForm final : public Form {
 public:
  explicit MenuForm(const PopupMenuRequest& request) : Form(Options(request)), request_(request) {
    AddFont(kMenuFont);
    SetBackground(0xF0F0F0);
    const std::vector<unsigned char> keys = MenuAccelerators(request.items);
    for (size_t i = 0; i < request.items.size(); ++i) {
      MenuItem item;
      // A caption of exactly "-" makes a separator. It keeps its place in the list, so the indices
      // of the items after it still match the request.
      item.separator = request.items[i] == "-";
      item.accelerator = keys[i];
      item.label = LabelOfCaption(request.items[i], keys[i]);
      items_.push_back(std::move(item));
    }
    watcher_ = AddEventHandler([this](const SDL_Event& e) {
      // A click in any other window dismisses the menu.
      if (e.type == SDL_MOUSEBUTTONDOWN && e.button.windowID != Id()) Close();
    });
  }
  // The handler captures this object, so it must be gone before the members are.
  ~MenuForm() override { RemoveHandler(watcher_); }

  int32_t Run() {
    if (!Valid()) return -1;
    int32_t width = kMinWidth;
    // The rows are stacked from here. With a font size of 13 a row takes 13 + 2 * 4 = 21 pixels,
    // so the first item's top is 1 and the second's is 22.
    int32_t height = 1;  // the frame's top line
    Measure([&] {
      ImFont* font = FontOf(kMenuFont);
      const int32_t line = int32_t(std::ceil(font->FontSize)) + 2 * kItemPadding;
      for (MenuItem& item : items_) {
        const float w =
            font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, item.label.text.c_str()).x;
        width = std::max(width, int32_t(std::ceil(w)) + 2 * kSidePadding);
        const int32_t h = item.separator ? kSeparatorHeight : line;
        item.rect = {1, height, 0, h};
        height += h;
      }
    });
    // One more pixel leaves room for the frame's bottom line.
    height = std::max(height + 1, 4);
    // The widest item is known only after the loop above. Two pixels less than the window, with a
    // left edge of 1, keep the rows inside the frame.
    for (MenuItem& item : items_) item.rect.width = width - 2;
    // The menu stays on the screen, as the desktop's menus do.
    const DisplaySize screen = DesktopSize();
    int32_t x = request_.x;
    int32_t y = request_.y;
    if (x + width > screen.width) x = std::max(0, screen.width - width);
    // A menu that would run off the bottom opens upwards from the point instead: at y 550, 100
    // high on a 600 pixel screen, it moves to 450. Sideways it only slides back to the edge.
    if (y + height > screen.height) y = std::max(0, y - height);
    Win()->SetSize(width, height);
    Win()->SetPosition(x, y);
    ShowModal();
    return chosen_;
  }

 private:
  static FormOptions Options(const PopupMenuRequest& request) {
    FormOptions o;
    o.border = false;
    o.on_top = true;
    o.utility = true;
    o.rect = {request.x, request.y, 1, 1};
    return o;
  }

  const char* Kind() const override { return "menu"; }

  // Separators, the frame and points outside give -1. Right and bottom edges are exclusive, so
  // touching rows never both match.
  int32_t ItemAt(int32_t x, int32_t y) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      const FormRect& r = items_[i].rect;
      if (!items_[i].separator && x >= r.left && x < r.left + r.width && y >= r.top &&
          y < r.top + r.height)
        return int32_t(i);
    }
    return -1;
  }

  void Choose(int32_t item) {
    chosen_ = item;
    Close();
  }

  // Steps round the list, skipping separators. With three items, down from 2 gives (2 + 1 + 3) % 3
  // = 0 and up from 0 gives 2. Trying at most one full round ends the search when there are only
  // separators, with the highlight unchanged.
  void Move(int32_t step) {
    if (items_.empty()) return;
    int32_t i = highlight_;
    for (size_t n = 0; n < items_.size(); ++n) {
      i = (i + step + int32_t(items_.size())) % int32_t(items_.size());
      if (i < 0) i = 0;
      if (!items_[size_t(i)].separator) {
        highlight_ = i;
        return;
      }
    }
  }

  void OnEvent(const WindowEvent& e) override {
    using Type = WindowEvent::Type;
    switch (e.type) {
      case Type::MouseMove:
        // Leaving the items clears the highlight, so Enter then chooses nothing.
        highlight_ = ItemAt(e.x, e.y);
        break;
      case Type::MouseUp:
        // A release over a separator or the frame leaves the menu open.
        if (ItemAt(e.x, e.y) >= 0) Choose(ItemAt(e.x, e.y));
        break;
      case Type::KeyDown: {
        const int32_t key = VirtualKeyOf(e.keycode, e.scancode, e.modifiers);
        if (key == 27) Close();
        if (key == 38) Move(-1);
        if (key == 40) Move(1);
        if (key == 13 && highlight_ >= 0) Choose(highlight_);
        break;
      }
      case Type::Text:
        for (const char c : TextToCharacters(e.text)) {
          for (size_t i = 0; i < items_.size(); ++i) {
            // Letter case is ignored, and the first item in order wins when two share an
            // accelerator.
            if (items_[i].accelerator != 0 &&
                ToUpper1252(items_[i].accelerator) == ToUpper1252(static_cast<unsigned char>(c))) {
              Choose(int32_t(i));
              // Leaves both loops, so a later character of the same text cannot replace the
              // choice.
              return;
            }
          }
        }
        break;
      case Type::FocusLost:
      case Type::Close:
        Close();
        break;
      default:
        break;
    }
  }

  void Draw() override {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    list->AddRect(ImVec2(0, 0), size, FormColor(0x808080));
    ImFont* font = FontOf(kMenuFont);
    for (size_t i = 0; i < items_.size(); ++i) {
      const MenuItem& item = items_[i];
      const FormRect& r = item.rect;
      if (item.separator) {
        const float y = float(r.top + r.height / 2);
        list->AddLine(ImVec2(float(r.left + 2), y), ImVec2(float(r.left + r.width - 2), y),
                      FormColor(0xA0A0A0));
        continue;
      }
      // The bar is drawn before the text so that the caption lies on top of it.
      const bool lit = int32_t(i) == highlight_;
      if (lit)
        list->AddRectFilled(ImVec2(float(r.left), float(r.top)),
                            ImVec2(float(r.left + r.width), float(r.top + r.height)),
                            FormColor(0xD77800));
      const uint32_t color = FormColor(lit ? 0xFFFFFF : 0);
      const float x = float(r.left + kSidePadding);
      const float y = float(r.top + kItemPadding);
      list->AddText(font, font->FontSize, ImVec2(x, y), color, item.label.text.c_str());
      DrawUnderline(list, font, x, y, color, item.label.text, item.label.underline_begin,
                    item.label.underline_end);
    }
  }

  PopupMenuRequest request_;
  std::vector<MenuItem> items_;
  int32_t highlight_ = -1;
  int32_t chosen_ = -1;
  HandlerId watcher_ = 0;
};

}  // namespace

// Returns the index in the request's items, separators counted, or -1 when nothing was chosen or
// the window could not be made.
int32_t RunMenuForm(const PopupMenuRequest& request) {
  MenuForm form(request);
  return form.Run();
}

}  // namespace platform
