// The high-score window: ten places of rank, name and score, with the name
// of a new place typed in while the window shows.
#include <imgui.h>

#include <cfloat>
#include <cmath>

#include "platform/Platform_Form.h"
#include "platform/Platform_FormRules.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Path.h"

namespace platform {
namespace {

// Shows the ten places and returns the name typed for a new one. The form works on its own copy of
// the request, so the caller's record stays as it was. While the modal loop of Run is going,
// OnEvent edits typed_ and Draw shows it in the new place's row. Run hands typed_ back once the
// window has closed.
constexpr int32_t kWidth = 360;
constexpr int32_t kHeight = 400;
constexpr int32_t kFirstRow = 48;
constexpr int32_t kRowStep = 32;
constexpr int32_t kRankLeft = 24;
constexpr int32_t kNameLeft = 64;
// Scores end here, 24 pixels in from the window's right edge, the margin kRankLeft gives on the
// left.
constexpr int32_t kScoreRight = 336;
constexpr int32_t kHintTop = 372;

class ScoreForm final : public Form {
 public:
  explicit ScoreForm(const HighscoreRequest& request) : Form(Options(request)), request_(request) {
    AddFont(FontKeyOf(request.font));
    SetBackground(request.window_color);
  }

  // Escape, Enter and the close event all return what was typed so far; nothing tells them apart.
  std::string Run() {
    if (!Valid()) return {};
    ShowModal();
    return typed_;
  }

 private:
  static FormOptions Options(const HighscoreRequest& request) {
    FormOptions o;
    o.title = request.caption;
    o.border = request.border;
    o.centered = true;
    o.rect = {0, 0, kWidth, kHeight};
    o.on_top = true;
    return o;
  }

  const char* Kind() const override { return "highscore"; }

  void OnEvent(const WindowEvent& e) override {
    if (e.type == WindowEvent::Type::KeyDown) {
      const int32_t key = VirtualKeyOf(e.keycode, e.scancode, e.modifiers);
      if (key == 27 || key == 13) {
        Close();
      } else if (key == 8 && request_.new_place > 0) {
        TypeHighscoreName(typed_, 8);
      }
    } else if (e.type == WindowEvent::Type::Text && request_.new_place > 0) {
      // The cast keeps characters from 128 up positive: where char is signed, 0xE9 would otherwise
      // arrive as -23 instead of 233.
      for (const char c : TextToCharacters(e.text))
        TypeHighscoreName(typed_, static_cast<unsigned char>(c));
    } else if (e.type == WindowEvent::Type::Close) {
      Close();
    }
  }

  void Draw() override {
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (!request_.background.Empty()) {
      if (!background_.Valid()) background_ = MakeTexture(request_.background);
      if (background_.Valid())
        list->AddImage(reinterpret_cast<ImTextureID>(uintptr_t(background_.id)), ImVec2(0, 0),
                       ImGui::GetIO().DisplaySize);
    }
    ImFont* font = FontOf(FontKeyOf(request_.font));
    auto text = [&](float x, float y, uint32_t color, const std::string& s) {
      list->AddText(font, font->FontSize, ImVec2(x, y), color, s.c_str());
      if (request_.font.underline) DrawUnderline(list, font, x, y, color, s, 0, s.size());
    };
    for (int32_t i = 0; i < 10; ++i) {
      // Places count from 1: new_place 3 marks the row with i == 2, and 0 marks none.
      const bool fresh = i + 1 == request_.new_place;
      const uint32_t color = FormColor(fresh ? request_.new_color : request_.other_color);
      const float y = float(kFirstRow + i * kRowStep);
      text(float(kRankLeft), y, color, std::to_string(i + 1) + ".");
      // The bar stands for a caret and never enters typed_. The new row's score still comes from
      // places, so the request must already hold it there.
      const std::string name =
          Windows1252ToUtf8(fresh ? typed_ + "|" : request_.places[size_t(i)].name);
      text(float(kNameLeft), y, color, name);
      const std::string score = std::to_string(request_.places[size_t(i)].score);
      const float w = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, score.c_str()).x;
      text(float(kScoreRight) - w, y, color, score);
    }
    const std::string hint = Windows1252ToUtf8(request_.close_hint);
    const float w = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, hint.c_str()).x;
    // Rounding down starts the text on a whole pixel: a hint 101 wide gives 129.5, drawn at 129.
    text(std::floor((float(kWidth) - w) / 2.0f), float(kHintTop), FormColor(request_.other_color),
         hint);
  }

  HighscoreRequest request_;
  std::string typed_;
  FormTexture background_;
};

}  // namespace

std::string RunHighscoreForm(const HighscoreRequest& request) {
  ScoreForm form(request);
  return form.Run();
}

}  // namespace platform
