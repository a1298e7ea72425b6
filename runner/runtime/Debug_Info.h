// A text window of the debug window: a caption and read-only text in a
// fixed-pitch font, shown beside the game. Its text is kept here whether or
// not a window can be shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class TextWindowFace;
}

class TDebugInfoForm {
 public:
  // `slot` places the window: each slot a little lower and to the right.
  explicit TDebugInfoForm(int32_t slot);
  ~TDebugInfoForm();
  TDebugInfoForm(const TDebugInfoForm&) = delete;
  TDebugInfoForm& operator=(const TDebugInfoForm&) = delete;

  void Show();
  void Hide();
  // Shown and not closed by the user since.
  bool Visible() const;

  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  // The whole text; lines end in CR LF.
  void SetText(std::string text);
  void AppendText(std::string_view text);
  const std::string& Text() const { return text_; }

 private:
  int32_t slot_;
  std::string caption_ = "Debug Information";
  std::string text_;
  bool visible_ = false;
  std::unique_ptr<platform::TextWindowFace> face_;
};
