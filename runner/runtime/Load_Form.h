// The loading form: the picture and progress bar shown while a game loads.
//
// The form is composed in memory (picture, bar background, bar) and shown in
// a borderless centred window of its own; without a display there is no
// window, but the state (layout, bar width, caption, visibility) and the
// composed frame are kept all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Graphics_Bitmap32.h"

namespace platform {
class Window;
}

// A rectangle of the form's client area, as the form's controls have it.
struct TLoadControl {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool visible = false;
};

// The settings the form is set up with (the game settings of the same names).
struct TLoadFormSettings {
  bool ShowProgressBar = true;
  bool LoadingTransparent = false;
  int32_t LoadingAlpha = 255;
  bool ScaleProgressBar = true;
};

class TLoadForm {
 public:
  // Size of the picture area when the game gives no picture.
  static constexpr int32_t kDefaultWidth = 332;
  static constexpr int32_t kDefaultHeight = 92;
  static constexpr int32_t kBarLeft = 24;
  static constexpr int32_t kEmptyBarHeight = 20;
  static constexpr int32_t kFullBarHeight = 16;

  TLoadForm();
  ~TLoadForm();

  // The form's state, readable by tests.
  bool Visible() const { return visible_; }
  bool HasWindow() const { return window_ != nullptr; }
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t ClientWidth() const { return client_width_; }
  int32_t ClientHeight() const { return client_height_; }
  bool Transparent() const { return transparent_; }
  uint32_t TransparentColor() const { return transparent_color_; }  // 0xAARRGGBB
  bool AlphaBlend() const { return alpha_blend_; }
  int32_t AlphaBlendValue() const { return alpha_; }
  bool StretchFull() const { return stretch_full_; }
  const TLoadControl& LoadImage() const { return image_; }
  const TLoadControl& LoadEmptyShape() const { return empty_shape_; }
  const TLoadControl& LoadFullShape() const { return full_shape_; }
  const TLoadControl& LoadLabel() const { return label_; }
  const std::string& Caption() const { return caption_; }
  bool HasPicture() const { return !picture_.Empty(); }
  bool HasEmptyPicture() const { return !empty_picture_.Empty(); }
  bool HasFullPicture() const { return !full_picture_.Empty(); }
  // The client area as last composed, 0xAARRGGBB, top row first.
  const std::vector<uint32_t>& Frame() const { return frame_; }

  // Sets the form up from the settings and the three optional pictures (each
  // may be null), then shows it at 0 with "Loading". The pictures are copied.
  void SetUp(const TLoadFormSettings& settings, const TBitmap* picture, const TBitmap* bar_back,
             const TBitmap* bar, bool show_caption);
  void ShowProgress(int32_t percent, std::string_view caption);
  void Close();
  // Makes the form open its window even without a display (the offscreen
  // driver draws it nowhere); tests use it to run the windowed path.
  void SetWindowWithoutDisplay(bool on) { window_without_display_ = on; }

 private:
  void Compose();
  void Present();

  bool visible_ = false;
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t client_width_ = kDefaultWidth;
  int32_t client_height_ = kDefaultHeight;
  bool transparent_ = false;
  uint32_t transparent_color_ = 0;
  bool alpha_blend_ = false;
  int32_t alpha_ = 255;
  bool stretch_full_ = true;
  TLoadControl image_;
  TLoadControl empty_shape_;
  TLoadControl full_shape_;
  TLoadControl label_;
  std::string caption_;
  TBitmap picture_;
  TBitmap empty_picture_;
  TBitmap full_picture_;
  std::vector<uint32_t> frame_;
  std::unique_ptr<platform::Window> window_;
  bool window_without_display_ = false;
};

// The runner's one loading form.
TLoadForm& LoadForm();

// Sets the loading form up from the game settings and their three pictures
// (which are freed afterwards) and shows it. show_caption is the game's debug
// mode: the caption of each step is shown only then.
void SetUpLoadForm(bool show_caption);

// Sets the bar to percent of its full width (rounded half to even) and the
// caption, then pumps the pending window messages so the form repaints.
void ShowLoadProgress(int32_t percent, std::string_view caption);

// Hides the loading form and frees its pictures.
void CloseLoadForm();
