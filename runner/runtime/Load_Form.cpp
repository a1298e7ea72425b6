// The loading form: layout, composition in memory and its window.
//
// The form is drawn into a pixel buffer and handed to its window as a whole
// (SDL's software renderer through the platform window): the game's GL
// device does not exist yet while loading, the form needs nothing beyond
// copying and stretching pictures, and the same frame can be checked by
// tests without a display.
#include "runtime/Load_Form.h"

#include <algorithm>
#include <cmath>

#include "base/Option_Main.h"
#include "base/Support_Number.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Window.h"

namespace {

// Colours of the form when the game gives no pictures (0xAARRGGBB).
constexpr uint32_t kFormColor = 0xFFF0F0F0;
constexpr uint32_t kEmptyBarColor = 0xFFFFFFFF;
constexpr uint32_t kEmptyBarFrame = 0xFF808080;
constexpr uint32_t kFullBarColor = 0xFF0078D7;

// Offsets from the bottom of the client area.
constexpr int32_t kEmptyBarBottom = 32;
constexpr int32_t kFullBarBottom = 30;
constexpr int32_t kLabelBottom = 32;

int32_t FloorHalf(int32_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

uint32_t Opaque(uint32_t argb) { return argb | 0xFF000000u; }

void Fill(std::vector<uint32_t>& frame, int32_t fw, int32_t fh, int32_t left, int32_t top,
          int32_t width, int32_t height, uint32_t color) {
  int32_t x0 = std::max(left, 0);
  int32_t y0 = std::max(top, 0);
  int32_t x1 = std::min(left + width, fw);
  int32_t y1 = std::min(top + height, fh);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) frame[size_t(y) * size_t(fw) + size_t(x)] = color;
}

// Draws the picture into the rectangle: stretched (nearest pixel) to it, or
// at its own size from the rectangle's corner, cut at the rectangle.
// Masked pictures leave their transparent pixels out.
void Draw(std::vector<uint32_t>& frame, int32_t fw, int32_t fh, const TBitmap& picture,
          int32_t left, int32_t top, int32_t width, int32_t height, bool stretch) {
  if (picture.Empty() || width <= 0 || height <= 0) return;
  for (int32_t y = std::max(top, 0); y < std::min(top + height, fh); ++y) {
    int64_t sy = stretch ? int64_t(y - top) * picture.height / height : y - top;
    if (sy >= picture.height) continue;
    for (int32_t x = std::max(left, 0); x < std::min(left + width, fw); ++x) {
      int64_t sx = stretch ? int64_t(x - left) * picture.width / width : x - left;
      if (sx >= picture.width) continue;
      uint32_t p = picture.pixels[size_t(sy) * size_t(picture.width) + size_t(sx)];
      if (picture.masked && (p >> 24) == 0) continue;
      frame[size_t(y) * size_t(fw) + size_t(x)] = Opaque(p);
    }
  }
}

TBitmap CopyOf(const TBitmap* bitmap) {
  if (bitmap == nullptr || bitmap->Empty()) return TBitmap();
  return *bitmap;
}

}  // namespace

TLoadForm::TLoadForm() = default;
TLoadForm::~TLoadForm() = default;

void TLoadForm::SetUp(const TLoadFormSettings& settings, const TBitmap* picture,
                      const TBitmap* bar_back, const TBitmap* bar, bool show_caption) {
  // 1. The picture, and the image control sized to it.
  picture_ = CopyOf(picture);
  client_width_ = picture_.Empty() ? kDefaultWidth : picture_.width;
  client_height_ = picture_.Empty() ? kDefaultHeight : picture_.height;
  image_ = TLoadControl{0, 0, client_width_, client_height_, true};

  // 2. Transparency in the colour of the picture's bottom-left pixel.
  transparent_ = settings.LoadingTransparent;
  transparent_color_ =
      picture_.Empty()
          ? kFormColor
          : Opaque(picture_.pixels[size_t(picture_.height - 1) * size_t(picture_.width)]);

  // 3. Alpha blending below 255.
  alpha_blend_ = settings.LoadingAlpha < 255;
  alpha_ = std::clamp(settings.LoadingAlpha, 0, 255);

  // 5. The bar pictures.
  empty_picture_ = settings.ShowProgressBar ? CopyOf(bar_back) : TBitmap();
  full_picture_ = settings.ShowProgressBar ? CopyOf(bar) : TBitmap();

  // 6. Visibility and stretching.
  stretch_full_ = settings.ScaleProgressBar;
  label_.visible = show_caption && settings.ShowProgressBar;

  // 7. Layout: centred on the screen, the bar near the bottom.
  platform::DisplaySize screen = platform::DesktopSize();
  left_ = FloorHalf(screen.width - client_width_);
  top_ = FloorHalf(screen.height - client_height_);
  empty_shape_ =
      TLoadControl{kBarLeft, client_height_ - kEmptyBarBottom, client_width_ - 2 * kBarLeft,
                   kEmptyBarHeight, settings.ShowProgressBar};
  full_shape_ = TLoadControl{kBarLeft, client_height_ - kFullBarBottom, 0, kFullBarHeight,
                             settings.ShowProgressBar};
  label_.left = kBarLeft;
  label_.top = client_height_ - kLabelBottom;
  label_.width = empty_shape_.width;
  label_.height = kEmptyBarHeight;

  if ((window_without_display_ || !platform::IsHeadless()) && window_ == nullptr) {
    platform::WindowOptions options;
    options.title = platform::ApplicationTitle();
    options.left = left_;
    options.top = top_;
    options.width = client_width_;
    options.height = client_height_;
    options.borderless = true;
    options.utility = true;
    options.shaped = transparent_;
    window_ = platform::Window::Create(options);
    if (window_ != nullptr) {
      window_->AddHandler([this](const platform::WindowEvent& e) {
        if (e.type == platform::WindowEvent::Type::Exposed) Present();
      });
    }
  }
  if (window_ != nullptr) {
    window_->SetSize(client_width_, client_height_);
    window_->SetPosition(left_, top_);
    // Where the window system cannot blend or shape windows the form stays opaque.
    if (alpha_blend_) window_->SetOpacity(static_cast<float>(alpha_) / 255.0f);
  }

  // 8. Shown at 0 with "Loading".
  visible_ = true;
  ShowProgress(0, "Loading");
  if (window_ != nullptr) {
    if (transparent_) {
      window_->SetShapeColorKey(frame_.data(), client_width_, client_height_, transparent_color_);
    }
    window_->Show();
    platform::SetWaitCursor(true);
    Present();
  }
}

void TLoadForm::ShowProgress(int32_t percent, std::string_view caption) {
  double width = static_cast<double>(percent) * empty_shape_.width / 100.0;
  full_shape_.width = std::max(0, number::RoundToInt32(width));
  caption_ = std::string(caption);
  Compose();
  Present();
  platform::Pump();
}

void TLoadForm::Close() {
  if (window_ != nullptr) platform::SetWaitCursor(false);
  visible_ = false;
  picture_ = TBitmap();
  empty_picture_ = TBitmap();
  full_picture_ = TBitmap();
  frame_.clear();
  window_.reset();
}

void TLoadForm::Compose() {
  const int32_t w = client_width_;
  const int32_t h = client_height_;
  frame_.assign(size_t(w) * size_t(h), kFormColor);
  Draw(frame_, w, h, picture_, 0, 0, w, h, false);
  const TLoadControl& e = empty_shape_;
  if (e.visible) {
    if (empty_picture_.Empty()) {
      Fill(frame_, w, h, e.left, e.top, e.width, e.height, kEmptyBarFrame);
      Fill(frame_, w, h, e.left + 1, e.top + 1, e.width - 2, e.height - 2, kEmptyBarColor);
    } else {
      Draw(frame_, w, h, empty_picture_, e.left, e.top, e.width, e.height, true);
    }
  }
  const TLoadControl& f = full_shape_;
  if (f.visible) {
    if (full_picture_.Empty()) {
      Fill(frame_, w, h, f.left, f.top, f.width, f.height, kFullBarColor);
    } else {
      Draw(frame_, w, h, full_picture_, f.left, f.top, f.width, f.height, stretch_full_);
    }
  }
  // The caption's text is drawn once the runner has its text renderer; its
  // control and text are kept above.
}

void TLoadForm::Present() {
  if (window_ == nullptr || !visible_ || frame_.empty()) return;
  window_->PresentPixels(frame_.data(), client_width_, client_height_);
}

TLoadForm& LoadForm() {
  static TLoadForm form;
  return form;
}

void SetUpLoadForm(bool show_caption) {
  TLoadFormSettings s;
  s.ShowProgressBar = GameSettings.ShowProgressBar;
  s.LoadingTransparent = GameSettings.LoadingTransparent;
  s.LoadingAlpha = GameSettings.LoadingAlpha;
  s.ScaleProgressBar = GameSettings.ScaleProgressBar;
  LoadForm().SetUp(s, GameSettings.LoadingImage.get(), GameSettings.ProgressBarBackImage.get(),
                   GameSettings.ProgressBarImage.get(), show_caption);
  // The pictures live only until the form has them.
  GameSettings.LoadingImage.reset();
  GameSettings.ProgressBarBackImage.reset();
  GameSettings.ProgressBarImage.reset();
}

void ShowLoadProgress(int32_t percent, std::string_view caption) {
  LoadForm().ShowProgress(percent, caption);
}

void CloseLoadForm() { LoadForm().Close(); }
