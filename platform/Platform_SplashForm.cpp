// The splash window: a picture, a video or a rich text in a borderless black
// window on top, closed by a key, a click or its delay, or by the video's end.
#include <SDL.h>
#include <imgui.h>

#include <memory>

#include "platform/Platform_Form.h"
#include "platform/Platform_FormRules.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Video.h"

namespace platform {
namespace {

// Shows one picture, video or text until something closes it. RunSplashForm first loads what is to
// be shown and works out its place, returning without a window when there is nothing to show. The
// form then runs modally: Tick advances the video and asks for a redraw, Draw paints the content
// by kind, and input or one of two timers in Run calls Close.
constexpr int32_t kTextBorder = 20;
// How often the video is checked for its end, so closing or replaying can lag the end by about
// this long.
constexpr uint32_t kRewindMs = 100;

class SplashForm final : public Form {
 public:
  // The video is null for pictures and texts, and the other methods test for that. The rich text
  // is parsed once here, not at each draw.
  SplashForm(const SplashRequest& request, const SplashPlacement& place,
             std::unique_ptr<VideoPlayer> video)
      : Form(Options(place)), request_(request), place_(place), video_(std::move(video)) {
    SetBackground(request.kind == SplashKind::Text ? request.background_color : 0);
    if (request.kind == SplashKind::Text) text_.SetDocument(ReadRichText(request.rich_text), *this);
  }

  void Run() {
    if (!Valid()) return;
    // SDL_QUERY reads the cursor's state without changing it, so the last line of Run can put back
    // what was there, hidden or shown.
    const int cursor = SDL_ShowCursor(SDL_QUERY);
    if (!request_.show_cursor) SDL_ShowCursor(SDL_DISABLE);
    // A delay of zero or less leaves this timer off. The clamp keeps a negative delay such as -1
    // from turning into 4294967295 in the unsigned conversion.
    Timer close(static_cast<uint32_t>(std::max(0, request_.delay_ms)), request_.delay_ms > 0,
                [this] { Close(); });
    // Enabled only with a video, since the callback uses video_ without a test. Both timers are
    // locals of Run and so last through ShowModal.
    Timer rewind(kRewindMs, video_ != nullptr, [this] {
      if (video_->Playing()) return;
      if (request_.loop) {
        video_->Play();
        Invalidate(1);
      } else {
        Close();
      }
    });
    // Playback starts before the modal loop, so that the rewind timer does not take a video not
    // yet started for one that has ended.
    if (video_) video_->Play();
    ShowModal();
    // However the window closed, the video's sound ends with it.
    if (video_) video_->Stop();
    SDL_ShowCursor(cursor);
  }

 private:
  static FormOptions Options(const SplashPlacement& place) {
    FormOptions o;
    o.border = false;
    o.on_top = true;
    o.rect = place.form;
    return o;
  }

  const char* Kind() const override { return "splash"; }

  void Describe(FormFrameInfo& info) const override {
    if (!video_) return;
    info.video_frames = video_->FramesShown();
    info.video_plays = video_->Plays();
    info.video_sound_voice = video_->SoundVoice();
  }

  void Tick() override {
    // A redraw is asked for only when Update reports a change.
    if (video_ && video_->Update()) Invalidate(1);
  }

  void OnEvent(const WindowEvent& e) override {
    using Type = WindowEvent::Type;
    switch (e.type) {
      case Type::KeyDown: {
        // Keys that type a character close it; the others arrive as text.
        const int32_t key = VirtualKeyOf(e.keycode, e.scancode, e.modifiers);
        if (ControlCharacterOf(key, e.modifiers) >= 0) Close();
        break;
      }
      case Type::Text:
      case Type::MouseDown:
      case Type::Close:
        Close();
        break;
      default:
        break;
    }
  }

  void Draw() override {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const FormRect& r = place_.content;
    const ImVec2 a(float(r.left), float(r.top));
    const ImVec2 b(float(r.left + r.width), float(r.top + r.height));
    switch (request_.kind) {
      case SplashKind::Image:
        if (!texture_.Valid()) texture_ = MakeTexture(request_.picture);
        if (texture_.Valid())
          list->AddImage(reinterpret_cast<ImTextureID>(uintptr_t(texture_.id)), a, b);
        break;
      case SplashKind::Video:
        if (video_ && !video_->Frame().empty()) {
          // The frame is uploaded only when the count has moved, so redraws in between reuse the
          // texture. Starting shown_frames_ at -1 makes the first upload happen even at a count of
          // 0.
          if (shown_frames_ != video_->FramesShown()) {
            UpdateTexture(texture_, video_->Frame().data(), video_->Width(), video_->Height());
            shown_frames_ = video_->FramesShown();
          }
          if (texture_.Valid())
            list->AddImage(reinterpret_cast<ImTextureID>(uintptr_t(texture_.id)), a, b);
        }
        break;
      case SplashKind::Text: {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        // The border is taken off both sides: a 640 by 480 window leaves 600 by 440 for the text.
        const FormRect area{kTextBorder, kTextBorder, int32_t(size.x) - 2 * kTextBorder,
                            int32_t(size.y) - 2 * kTextBorder};
        text_.Draw(*this, area, request_.background_color, false);
        break;
      }
    }
  }

  SplashRequest request_;
  SplashPlacement place_;
  std::unique_ptr<VideoPlayer> video_;
  RichTextView text_;
  FormTexture texture_;
  int64_t shown_frames_ = -1;
};

}  // namespace

void RunSplashForm(const SplashRequest& request) {
  const DisplaySize screen = DesktopSize();
  SplashPlacement place;
  std::unique_ptr<VideoPlayer> video;
  switch (request.kind) {
    case SplashKind::Image:
      if (request.picture.Empty()) return;
      place = PlaceSplash(request.picture.width, request.picture.height, request.full_screen,
                          screen.width, screen.height);
      break;
    case SplashKind::Video: {
      // Without a mixer the file is opened with a sound rate of 0.
      std::unique_ptr<VideoFile> file =
          VideoFile::Open(request.file, request.mixer != nullptr ? request.mixer->Rate() : 0);
      if (!file) return;
      place = PlaceSplash(file->Width(), file->Height(), request.full_screen, screen.width,
                          screen.height);
      // The size is read for the placement above because this move leaves file null.
      video = std::make_unique<VideoPlayer>(std::move(file), request.mixer);
      break;
    }
    case SplashKind::Text:
      if (request.full_screen) {
        place.form = {0, 0, screen.width, screen.height};
      } else {
        place.form = request.game_client;
      }
      // The content is relative to the window, hence 0, 0 even when the window itself lies
      // elsewhere on the desktop.
      place.content = {0, 0, place.form.width, place.form.height};
      break;
  }
  SplashForm form(request, place, std::move(video));
  form.Run();
}

}  // namespace platform
