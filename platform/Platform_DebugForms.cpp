// The debug window with its menus, toolbar, watch grid and status bar; the
// text windows beside it; and the input query it asks its questions with.
#include <SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Platform_Form.h"
#include "platform/Platform_FormRules.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"

namespace platform {
namespace {

// Draws three kinds of ImGui window: a debug window, read-only text windows and a small modal
// question. The owner hands content in through Update, SetText or AppendText, which store it and
// invalidate the form; Draw then rebuilds the whole picture from the stored copy. Input in the
// debug window goes the other way, from an event or a clicked item to a copied callback that
// Poster queues for later. The debug and query forms also note where each part was drawn, and
// Describe reports those rectangles. The factory functions at the end give out a window only if
// its form is valid.
const FormFontKey kUiFont{"Arial", 13, false, false};
constexpr int32_t kUiBackground = 0xF0F0F0;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kFailureRed = 0xFF0000C0u;  // ImGui packs colours as ABGR

int32_t KeyOf(const WindowEvent& e) { return VirtualKeyOf(e.keycode, e.scancode, e.modifiers); }

// A caption without its access-key marks, in UTF-8.
std::string Shown(std::string_view caption) { return LabelOfCaption(caption).text; }

// "Ctrl+Shift+F9" for a key code with shortcut bits.
std::string ShortcutText(int32_t shortcut) {
  if (shortcut == 0) return {};
  std::string text;
  if (shortcut & DebugWindowContent::kShortcutCtrl) text += "Ctrl+";
  if (shortcut & DebugWindowContent::kShortcutShift) text += "Shift+";
  if (shortcut & DebugWindowContent::kShortcutAlt) text += "Alt+";
  const int32_t key = shortcut & 0xFF;
  // F1 to F24 have the consecutive codes 112 to 135, so 120 gives F9. Letters and digits are their
  // own character codes, and other keys show their number.
  if (key >= 112 && key <= 135) {
    text += "F" + std::to_string(key - 111);
  } else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    text += char(key);
  } else {
    text += "Key " + std::to_string(key);
  }
  return text;
}

// The shortcut of a key going down: its code with the modifiers held.
int32_t ShortcutOf(const WindowEvent& e) {
  // The low byte holds the key and the modifier bits are added to it, the same layout ShortcutText
  // takes apart. OnEvent compares the whole value, so an extra modifier held down prevents a
  // match.
  int32_t shortcut = KeyOf(e) & 0xFF;
  if (e.modifiers & KMOD_CTRL) shortcut |= DebugWindowContent::kShortcutCtrl;
  if (e.modifiers & KMOD_SHIFT) shortcut |= DebugWindowContent::kShortcutShift;
  if (e.modifiers & KMOD_ALT) shortcut |= DebugWindowContent::kShortcutAlt;
  return shortcut;
}

// Position and size are each cut to whole pixels on their own: a span from 10.6 to 20.4 gives left
// 10 and width 9.
FormRect RectOf(const ImVec2& min, const ImVec2& max) {
  return {int32_t(min.x), int32_t(min.y), int32_t(max.x - min.x), int32_t(max.y - min.y)};
}

// Calls of a face's owner, made from a later pump so that they may run the
// game or a modal dialog outside the frame that saw the input. A face that
// is gone by then calls nothing.
class Poster {
 public:
  Poster() : alive_(std::make_shared<bool>(true)) {}
  // Tasks already queued may outlive this object. They hold only a weak reference to the flag, so
  // both a cleared flag and a freed one stop the call.
  ~Poster() { *alive_ = false; }
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;

  void Post(std::function<void()> call) {
    std::weak_ptr<bool> alive = alive_;
    PostTask([alive, call = std::move(call)] {
      // The lock keeps the flag alive during the call, even if the call destroys the form that
      // owns the Poster.
      if (auto live = alive.lock(); live && *live) call();
    });
  }

 private:
  std::shared_ptr<bool> alive_;
};

// --- The debug window -----------------------------------------------------------------

class DebugForm final : public Form, public DebugWindowFace {
 public:
  // Options is static because it runs for the base class, before the members of this class exist.
  // The font is added here because Draw asks for it by the same key. The minimum size is set only
  // when both dimensions are positive.
  DebugForm(const DebugWindowRequest& request, DebugWindowCallbacks callbacks)
      : Form(Options(request)), callbacks_(std::move(callbacks)) {
    AddFont(kUiFont);
    SetBackground(kUiBackground);
    if (Valid() && request.min_width > 0 && request.min_height > 0)
      SDL_SetWindowMinimumSize(Win()->Native(), request.min_width, request.min_height);
  }

  void Show() override { ShowModeless(); }
  void Hide() override {
    Close();
    if (Win() != nullptr) Win()->Hide();
  }
  // A form that has been closed counts as hidden, whatever its native window reports.
  bool Visible() const override { return Win() != nullptr && Win()->Visible() && !Closed(); }
  void Update(const DebugWindowContent& content) override {
    // The old caption is compared before content_ is overwritten, so the native title is touched
    // only when it changes. The copy also replaces the selected row that a click may have set in
    // DrawGrid.
    if (content.caption != content_.caption && Win() != nullptr) Win()->SetTitle(content.caption);
    content_ = content;
    Invalidate(1);
  }

 private:
  static FormOptions Options(const DebugWindowRequest& request) {
    FormOptions o;
    o.title = "";
    o.rect = request.place;
    o.border = true;
    o.resizable = true;
    o.on_top = request.stay_on_top;
    return o;
  }

  const char* Kind() const override { return "debug"; }

  void Describe(FormFrameInfo& info) const override { info.parts = parts_; }

  // Menus, toolbar and shortcuts all meet here. The enabled test matters most for shortcuts, since
  // OnEvent does not look at it. The callback is copied into the task, so it does not depend on
  // callbacks_ when it runs.
  void Act(int32_t action) {
    if (action < 0 || size_t(action) >= content_.actions.size()) return;
    if (!content_.actions[size_t(action)].enabled || !callbacks_.action) return;
    auto call = callbacks_.action;
    poster_.Post([call, action] { call(action); });
  }

  void OnEvent(const WindowEvent& e) override {
    // Closing is only reported to the owner; the window stays up until the owner calls Hide.
    // TextForm, in contrast, hides itself.
    if (e.type == WindowEvent::Type::Close) {
      if (callbacks_.close) poster_.Post(callbacks_.close);
      return;
    }
    // Key repeats are ignored, so holding a shortcut down runs its action once. The search goes on
    // after a match, so actions sharing a shortcut all run.
    if (e.type == WindowEvent::Type::KeyDown && !e.repeat) {
      const int32_t shortcut = ShortcutOf(e);
      for (size_t i = 0; i < content_.actions.size(); ++i)
        if (content_.actions[i].shortcut != 0 && content_.actions[i].shortcut == shortcut)
          Act(int32_t(i));
    }
    if (e.type == WindowEvent::Type::Resized || e.type == WindowEvent::Type::Exposed) Invalidate(1);
  }

  // One item of a menu or the toolbar; gives false for a separator.
  const DebugWindowContent::Action* ActionAt(int32_t index) const {
    // An index outside the action list yields null, which the menus and the toolbar take as a
    // separator; an item such as -1 therefore works as one.
    if (index < 0 || size_t(index) >= content_.actions.size()) return nullptr;
    return &content_.actions[size_t(index)];
  }

  void DrawMenus() {
    if (!ImGui::BeginMainMenuBar()) return;
    for (size_t m = 0; m < content_.menus.size(); ++m) {
      const DebugWindowContent::Menu& menu = content_.menus[m];
      // ImGui derives a widget's identity from its label and the ID stack. The menu's position
      // keeps two menus with the same caption apart.
      ImGui::PushID(int(m));
      if (ImGui::BeginMenu(Shown(menu.caption).c_str())) {
        for (int32_t item : menu.items) {
          const DebugWindowContent::Action* action = ActionAt(item);
          if (action == nullptr) {
            ImGui::Separator();
            continue;
          }
          ImGui::PushID(item);
          if (ImGui::MenuItem(Shown(action->caption).c_str(),
                              ShortcutText(action->shortcut).c_str(), false, action->enabled))
            Act(item);
          // The hint goes through "%s" because a percent sign in it would otherwise be read as a
          // format.
          if (!action->hint.empty() && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", DesktopText(action->hint).c_str());
          ImGui::PopID();
        }
        ImGui::EndMenu();
      }
      ImGui::PopID();
    }
    // The height must be read while the menu bar is still the current ImGui window. Draw places
    // the toolbar below it in the same frame.
    menu_height_ = ImGui::GetWindowSize().y;
    ImGui::EndMainMenuBar();
  }

  void DrawToolbar(float top) {
    ImGui::SetCursorPos(ImVec2(4, top));
    bool first = true;
    for (int32_t item : content_.toolbar) {
      const DebugWindowContent::Action* action = ActionAt(item);
      if (!first) ImGui::SameLine(0, action == nullptr ? 12.0f : 4.0f);
      first = false;
      if (action == nullptr) continue;
      ImGui::PushID(item);
      ImGui::BeginDisabled(!action->enabled);
      if (ImGui::Button(Shown(action->caption).c_str())) Act(item);
      ImGui::EndDisabled();
      // The part carries the action's index rather than its place on the toolbar, so its name
      // stays the same when the toolbar is rearranged.
      parts_.push_back({"action " + std::to_string(item),
                        RectOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())});
      // ImGui normally reports a disabled item as not hovered; the flag lets a greyed button still
      // show its hint.
      if (!action->hint.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", DesktopText(action->hint).c_str());
      ImGui::PopID();
    }
  }

  void DrawGrid(const ImVec2& size) {
    const ImGuiTableFlags flags =
        ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable;
    if (!ImGui::BeginTable("watches", 2, flags, size)) return;
    // Freezes no columns and one row, so the headings stay in view while the watches scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn(Shown(content_.header[0]).c_str(), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(Shown(content_.header[1]).c_str(), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (size_t r = 0; r < content_.rows.size(); ++r) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::PushID(int(r));
      const std::string expression = DesktopText(content_.rows[r][0]);
      const bool selected = int32_t(r) == content_.selected;
      // The selectable spans both columns, so a click on the value selects the row too. Text after
      // "##" counts for the identity but is not shown, which leaves an empty expression with a
      // usable label.
      if (ImGui::Selectable(
              (expression + "##row").c_str(), selected,
              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
        // The highlight moves at once, without waiting for the owner to answer the posted call
        // with an Update.
        content_.selected = int32_t(r);
        const int32_t row = int32_t(r);
        if (callbacks_.select) {
          auto call = callbacks_.select;
          poster_.Post([call, row] { call(row); });
        }
        // With AllowDoubleClick the second press also reports a click, so a double click posts
        // select again and then open_row for the same row.
        if (ImGui::IsMouseDoubleClicked(0) && callbacks_.open_row) {
          auto call = callbacks_.open_row;
          poster_.Post([call, row] { call(row); });
        }
      }
      // These read the item drawn last, so they must come before the value text. The row's
      // rectangle is then split at the value column into the two parts recorded below.
      const ImVec2 row_min = ImGui::GetItemRectMin();
      const ImVec2 row_max = ImGui::GetItemRectMax();
      ImGui::TableSetColumnIndex(1);
      const ImVec2 value_at = ImGui::GetCursorScreenPos();
      // The failed list may be shorter than the rows; a row beyond its end is drawn as not failed.
      const bool failed = r < content_.failed.size() && content_.failed[r];
      ImGui::PushStyleColor(ImGuiCol_Text, failed ? kFailureRed : kBlack);
      ImGui::TextUnformatted(DesktopText(content_.rows[r][1]).c_str());
      ImGui::PopStyleColor();
      parts_.push_back(
          {"expression " + std::to_string(r), RectOf(row_min, ImVec2(value_at.x - 4, row_max.y))});
      parts_.push_back(
          {"value " + std::to_string(r),
           RectOf(value_at, ImVec2(value_at.x + ImGui::GetContentRegionAvail().x, row_max.y))});
      ImGui::PopID();
    }
    ImGui::EndTable();
  }

  void DrawStatus(const ImVec2& size, float height) {
    const float top = size.y - height;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddLine(ImVec2(0, top), ImVec2(size.x, top), 0xFFA0A0A0u);
    // The three panes take a quarter, a quarter and half of the width: at 800 pixels they start at
    // 0, 200 and 400, with divider lines at 200 and 400.
    const float widths[3] = {size.x * 0.25f, size.x * 0.25f, size.x * 0.5f};
    float left = 0;
    for (size_t i = 0; i < 3; ++i) {
      ImGui::SetCursorPos(ImVec2(left + 4, top + 3));
      ImGui::TextUnformatted(DesktopText(content_.status[i]).c_str());
      parts_.push_back(
          {"status " + std::to_string(i),
           FormRect{int32_t(left), int32_t(top), int32_t(widths[i]), int32_t(height)}});
      left += widths[i];
      if (i < 2) list->AddLine(ImVec2(left, top), ImVec2(left, size.y), 0xFFA0A0A0u);
    }
  }

  // Lays the window out from the top, with the grid taking what is left. With a menu 20 high, a
  // frame height of 19, a text line of 13 and a window of 400, the toolbar starts at 24, the grid
  // at 49 and the status bar takes 19, leaving the grid 328. In a very low window the grid keeps a
  // height of 20. The parts are cleared first, so they describe this frame alone.
  void Draw() override {
    parts_.clear();
    ImGui::PushFont(FontOf(kUiFont));
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    DrawMenus();
    const float line = ImGui::GetFrameHeight();
    const float toolbar_top = std::max(menu_height_, line) + 4;
    DrawToolbar(toolbar_top);
    const float grid_top = toolbar_top + line + 6;
    const float status_height = ImGui::GetTextLineHeight() + 6;
    ImGui::SetCursorPos(ImVec2(4, grid_top));
    DrawGrid(ImVec2(size.x - 8, std::max(20.0f, size.y - grid_top - status_height - 4)));
    DrawStatus(size, status_height);
    ImGui::PopFont();
  }

  DebugWindowCallbacks callbacks_;
  DebugWindowContent content_;
  std::vector<FormPart> parts_;
  float menu_height_ = 0;
  // Declared last, so it is destroyed first and queued calls are cancelled before the other
  // members go.
  Poster poster_;
};

// --- Text windows -----------------------------------------------------------------------

class TextForm final : public Form, public TextWindowFace {
 public:
  explicit TextForm(const TextWindowRequest& request)
      : Form(Options(request)), font_(FontKeyOf(request.font)) {
    AddFont(font_);
    SetBackground(0xFFFFFF);
    if (Win() != nullptr) Win()->SetTitle(request.caption);
  }

  void Show() override { ShowModeless(); }
  void Hide() override {
    Close();
    if (Win() != nullptr) Win()->Hide();
  }
  bool Visible() const override { return Win() != nullptr && Win()->Visible() && !Closed(); }
  void SetCaption(const std::string& caption) override {
    if (Win() != nullptr) Win()->SetTitle(caption);
  }
  void SetText(const std::string& text) override {
    std::string shown = DesktopText(text);
    // Taken from the raw text, and before the early return, because a later AppendText depends on
    // it even when the visible text has not changed.
    ended_in_cr_ = !text.empty() && text.back() == '\r';
    if (shown == text_) return;
    text_ = std::move(shown);
    Invalidate(1);
  }
  void AppendText(const std::string& text) override {
    if (text.empty()) return;
    // A CR LF split between two pieces is one line break, shown for the CR.
    std::string_view piece = text;
    // After "a\r", the piece "\nb" loses its first character and adds only "b". A piece of just
    // "\n" adds nothing, but still clears the flag below.
    if (ended_in_cr_ && piece.front() == '\n') piece.remove_prefix(1);
    ended_in_cr_ = text.back() == '\r';
    text_ += DesktopText(piece);
    Invalidate(1);
  }

 private:
  static FormOptions Options(const TextWindowRequest& request) {
    FormOptions o;
    o.title = request.caption;
    o.rect = request.place;
    o.resizable = true;
    o.on_top = request.stay_on_top;
    return o;
  }

  const char* Kind() const override { return "text"; }

  void OnEvent(const WindowEvent& e) override {
    if (e.type == WindowEvent::Type::Close) Hide();
    if (e.type == WindowEvent::Type::Resized || e.type == WindowEvent::Type::Exposed) Invalidate(1);
  }

  void Draw() override {
    ImGui::PushFont(FontOf(font_));
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFFFFFFFFu);
    ImGui::PushStyleColor(ImGuiCol_Text, kBlack);
    // Read-only keeps the user from editing text_ while still allowing selection and copying. The
    // "##" label gives the field an identity without a visible caption.
    ImGui::InputTextMultiline("##memo", &text_, size, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
  }

  FormFontKey font_;
  std::string text_;
  bool ended_in_cr_ = false;  // the last text given ended in a CR
};

// --- Input query --------------------------------------------------------------------------

class InputQueryForm final : public Form {
 public:
  explicit InputQueryForm(const InputQueryRequest& request)
      : Form(Options(request)),
        prompt_(DesktopText(request.prompt)),
        text_(Windows1252ToUtf8(request.text)) {
    AddFont(kUiFont);
    SetBackground(kUiBackground);
  }

  // Gives the text only when OK or Enter ended the dialog. Cancelling and an invalid form both
  // give nullopt, whereas an empty text that was confirmed gives an empty string. ImGui edits
  // UTF-8, so the text is converted on the way in and back again here.
  std::optional<std::string> Run() {
    if (!Valid()) return std::nullopt;
    ShowModal();
    if (!ok_) return std::nullopt;
    return Utf8ToWindows1252(text_);
  }

 private:
  static FormOptions Options(const InputQueryRequest& request) {
    FormOptions o;
    o.title = request.title;
    o.centered = true;
    o.rect = {0, 0, 340, 116};
    o.on_top = true;
    return o;
  }

  const char* Kind() const override { return "query"; }

  void Describe(FormFrameInfo& info) const override { info.parts = parts_; }

  void OnEvent(const WindowEvent& e) override {
    if (e.type == WindowEvent::Type::KeyDown) {
      // Acted on one a frame, once the typing before them has reached the field.
      const int32_t key = KeyOf(e);
      // 13 is Enter and 27 is Escape. Closing the window queues an Escape as well, so it ends the
      // dialog just as Cancel does.
      if (key == 13 || key == 27) keys_.push_back(key);
    }
    if (e.type == WindowEvent::Type::Close) keys_.push_back(27);
  }

  void Tick() override {
    // Draw takes one key per frame, so more frames are requested until the queue is empty.
    if (!keys_.empty()) Invalidate(1);
  }

  void Finish(bool ok) {
    ok_ = ok;
    Close();
  }

  void Draw() override {
    parts_.clear();
    ImGui::PushFont(FontOf(kUiFont));
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    int32_t key = 0;
    if (!keys_.empty()) {
      key = keys_.front();
      keys_.pop_front();
    }
    ImGui::SetCursorPos(ImVec2(10, 10));
    ImGui::TextUnformatted(prompt_.c_str());
    ImGui::SetCursorPos(ImVec2(10, 32));
    ImGui::PushItemWidth(size.x - 20);
    // The call gives focus to the next widget, so it stands just before the field. Doing it once
    // leaves the user free to move the focus away afterwards.
    if (!focused_) {
      ImGui::SetKeyboardFocusHere();
      focused_ = true;
    }
    ImGui::InputText("##text", &text_, ImGuiInputTextFlags_AutoSelectAll);
    parts_.push_back({"field", RectOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())});
    ImGui::PopItemWidth();
    ImGui::SetCursorPos(ImVec2(size.x - 180, size.y - 36));
    // The button stands first in the condition so that it is drawn even in the frame where Enter
    // was taken. In the other order that frame would lack it, and the rectangle recorded next
    // would belong to the field.
    if (ImGui::Button("OK", ImVec2(80, 24)) || key == 13) Finish(true);
    parts_.push_back({"ok", RectOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())});
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(80, 24)) || key == 27) Finish(false);
    parts_.push_back({"cancel", RectOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())});
    ImGui::PopFont();
  }

  std::string prompt_;
  std::string text_;
  std::deque<int32_t> keys_;
  std::vector<FormPart> parts_;
  bool focused_ = false;
  bool ok_ = false;
};

}  // namespace

std::optional<std::string> RunInputQueryForm(const InputQueryRequest& request) {
  // The form lives only for this call, so each question starts with fresh text, focus and key
  // queue.
  InputQueryForm form(request);
  return form.Run();
}

std::unique_ptr<DebugWindowFace> MakeDebugForm(const DebugWindowRequest& request,
                                               DebugWindowCallbacks callbacks) {
  auto form = std::make_unique<DebugForm>(request, std::move(callbacks));
  // Callers get null instead of a face whose form could not be set up; the form itself is
  // destroyed on return.
  if (!form->Valid()) return nullptr;
  return form;
}

std::unique_ptr<TextWindowFace> MakeTextForm(const TextWindowRequest& request) {
  auto form = std::make_unique<TextForm>(request);
  if (!form->Valid()) return nullptr;
  return form;
}

}  // namespace platform
