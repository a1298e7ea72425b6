// The runner's forms drawn for real on an X server of the test's own: each
// form is shown, photographed at its third frame and probed pixel by pixel,
// then answered with input the test puts in the application's queue. Each
// test runs in a process of its own, which starts SDL on its own server.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <filesystem>
#include <fstream>

#include "platform/Platform_App.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Forms.h"
#include "platform/Platform_Mixer.h"
#include "platform/Platform_Services.h"
#include "tests/platform/video_support.h"
#include "tests/support/sdl_event_support.h"
#include "tests/support/xvfb_support.h"

namespace platform {
namespace {

using sdl_event::PushClick;
using sdl_event::PushKeyPress;
using sdl_event::PushText;

// Runs a form with a hook that photographs it at its third frame and then
// gives it its input; the shot is also saved for a person to look at.
class FormShot {
 public:
  FormShot(const XvfbDisplay& x, std::string name, std::function<void(const FormFrameInfo&)> input)
      : x_(x), name_(std::move(name)), input_(std::move(input)) {}

  Screenshot shot;
  FormRect rect;

 private:
  const XvfbDisplay& x_;
  std::string name_;
  std::function<void(const FormFrameInfo&)> input_;
  bool taken_ = false;
  ScopedServices hook_{{.form_frame = [this](const FormFrameInfo& f) {
    if (f.frame != 3 || taken_) return;
    taken_ = true;
    rect = f.rect;
    shot = x_.Grab(f.rect.left, f.rect.top, f.rect.width, f.rect.height);
    shot.SavePng(XvfbDisplay::ShotPath(name_));
    input_(f);
  }}};
};

FormFont Font(const char* name, int32_t size, int32_t color, bool bold = false) {
  FormFont f;
  f.name = name;
  f.size = size;
  f.color = color;
  f.bold = bold;
  return f;
}

MessageDialogRequest Question(const char* text) {
  MessageDialogRequest r;
  r.text = text;
  r.captions = {"&Yes", "", "&No"};
  r.look.text_font = Font("Arial", 10, 0xFFFFFF);
  r.look.button_font = Font("Arial", 10, 0xFFFFFF, true);
  r.look.input_font = Font("Arial", 10, 0xFFFFFF);
  r.look.input_color = 3947580;
  r.look.mouse_color = 0x00FFFF;
  return r;
}

TEST(Forms, MessageDialogIsDrawnAndTheTypedShortcutAnswers) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  MessageDialogRequest r = Question("Do you want to play again?");
  FormShot shot(x, "message", [](const FormFrameInfo& f) { PushText(f.window_id, "n"); });
  const MessageDialogAnswer answer = RunMessageForm(r);
  EXPECT_EQ(answer.button, 3);
  const Screenshot& s = shot.shot;
  const FormRect& at = shot.rect;
  // The form's own picture is 400 wide; one line of text, one row of buttons.
  ASSERT_EQ(at.width, 400);
  EXPECT_EQ(at.left, (1024 - 400) / 2);
  // The picture's deep blue at the top left, white text in the label.
  EXPECT_EQ(s.Count(at.left, at.top, 10, 10, {48, 64, 120}, 6), 100);
  EXPECT_GT(s.Count(at.left + 24, at.top + 16, 300, 14, {255, 255, 255}, 40), 20);
  // Buttons 1 and 3 show their picture at the bottom corners; button 2 is hidden.
  const int32_t button_top = at.top + at.height - 28 - 16;
  EXPECT_GT(s.Count(at.left + 24, button_top, 96, 28, {72, 92, 148}, 6), 1000);
  EXPECT_GT(s.Count(at.left + 400 - 24 - 96, button_top, 96, 28, {72, 92, 148}, 6), 1000);
  EXPECT_EQ(s.Count(at.left + 152, button_top, 96, 28, {72, 92, 148}, 6), 0);
  // White captions on the buttons.
  EXPECT_GT(s.Count(at.left + 24, button_top, 96, 28, {255, 255, 255}, 40), 10);
}

// Pixels of two shots of the same rectangle that differ clearly.
int32_t Differences(const Screenshot& a, const Screenshot& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height;
  int32_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const Rgb& p = a.pixels[i];
    const Rgb& q = b.pixels[i];
    if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 120) ++n;
  }
  return n;
}

TEST(Forms, MessageTextIsDrawnInItsFontsStyleWithTheCodePagesCharacters) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  // The label's first line, photographed for each text and style.
  auto label = [&](const char* name, const char* text, bool bold) {
    MessageDialogRequest r = Question(text);
    r.look.text_font = Font("Arial", 16, 0xFFFFFF, bold);
    FormShot shot(x, std::string("message_font_") + name, [](const FormFrameInfo& f) {
      PushKeyPress(f.window_id, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    });
    RunMessageForm(r);
    Screenshot line;
    line.left = shot.rect.left + 24;
    line.top = shot.rect.top + 16;
    line.width = 200;
    line.height = 24;
    for (int32_t y = line.top; y < line.top + line.height; ++y)
      for (int32_t xx = line.left; xx < line.left + line.width; ++xx)
        line.pixels.push_back(shot.shot.At(xx, y));
    return line;
  };
  auto white = [](const Screenshot& s) {
    return s.Count(s.left, s.top, s.width, s.height, {255, 255, 255}, 60);
  };
  const Screenshot regular = label("regular", "Heavy words", false);
  const Screenshot bold = label("bold", "Heavy words", true);
  EXPECT_GT(white(regular), 40);
  EXPECT_GT(white(bold), white(regular) * 5 / 4);
  // What the bytes 0x80..0x9F stand for draws its own shapes: neither the
  // question mark ImGui falls back to nor the face's missing-glyph box (0x81
  // stands for nothing).
  const Screenshot question = label("question", "?", false);
  const Screenshot missing = label("missing", "\x81", false);
  for (const auto& [name, text] : {std::pair{"euro", "\x80"}, std::pair{"quote", "\x93"},
                                   std::pair{"ellipsis", "\x85"}, std::pair{"oe", "\x9C"}}) {
    const Screenshot shot = label(name, text, false);
    EXPECT_GT(white(shot), 4) << name;
    EXPECT_GT(Differences(shot, question), 4) << name;
    EXPECT_GT(Differences(shot, missing), 4) << name;
  }
}

TEST(Forms, MessageDialogAnswersEnterEscapeAndClicks) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  struct Case {
    const char* name;
    std::function<void(const FormFrameInfo&)> input;
    int32_t button;
  };
  const int32_t bottom = 16 + 28;
  for (const Case& c : {
           Case{"enter",
                [](const FormFrameInfo& f) {
                  PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
                },
                1},
           Case{"escape",
                [](const FormFrameInfo& f) {
                  PushKeyPress(f.window_id, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
                },
                0},
           Case{"space", [](const FormFrameInfo& f) { PushText(f.window_id, " "); }, 1},
           Case{"alt",
                [](const FormFrameInfo& f) {
                  PushKeyPress(f.window_id, SDL_SCANCODE_N, SDLK_n, KMOD_LALT);
                },
                3},
           Case{"click",
                [&](const FormFrameInfo& f) {
                  PushClick(f.window_id, f.rect.width - 24 - 48, f.rect.height - bottom + 14);
                },
                3},
       }) {
    FormShot shot(x, std::string("message_") + c.name, c.input);
    EXPECT_EQ(RunMessageForm(Question("Again?")).button, c.button) << c.name;
  }
}

TEST(Forms, MessageDialogOfAHugeSizeOrPictureFitsTheScreen) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  FormPicture wide;  // wider than any texture GL holds
  wide.width = 40000;
  wide.height = 2;
  wide.argb.assign(size_t(wide.width) * size_t(wide.height), 0xFF30C030u);
  struct Case {
    const char* name;
    int32_t width, height;
    const FormPicture* picture;
  };
  for (const Case& c : {Case{"size", 33000, 33000, nullptr}, Case{"picture", 0, 0, &wide}}) {
    SCOPED_TRACE(c.name);
    MessageDialogRequest r = Question("hi");
    r.look.width = c.width;
    r.look.height = c.height;
    if (c.picture) r.look.background = *c.picture;
    FormShot shot(x, std::string("message_huge_") + c.name,
                  [](const FormFrameInfo& f) { PushText(f.window_id, "n"); });
    EXPECT_EQ(RunMessageForm(r).button, 3);
    EXPECT_EQ(shot.rect.left, 0);
    EXPECT_EQ(shot.rect.width, 1024);
    EXPECT_LE(shot.rect.height, 768);
    if (c.picture) {
      // The picture still fills the form.
      EXPECT_GT(shot.shot.Count(shot.rect.left + 300, shot.rect.top, 100, 10, {48, 192, 48}, 8),
                900);
    }
  }
}

TEST(Forms, InputDialogGivesTheFieldsTextWhateverClosedIt) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  MessageDialogRequest r = Question("Your name?");
  r.captions = {"", "OK", ""};
  r.input = true;
  r.input_text = "player";
  FormShot shot(x, "input", [](const FormFrameInfo& f) {
    // The field starts with its text selected, so typing replaces it.
    PushText(f.window_id, "Zo\xC3\xAB");
    PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
  });
  const MessageDialogAnswer a = RunMessageForm(r);
  EXPECT_EQ(a.button, 1);
  EXPECT_EQ(a.text, "Zo\xEB");  // 8-bit again
  // The input field's dark grey (3947580 = 60, 60, 60) above the buttons.
  const Screenshot& s = shot.shot;
  EXPECT_GT(s.Count(shot.rect.left + 24, shot.rect.top, 352, shot.rect.height, {60, 60, 60}, 4),
            1500);
}

TEST(Forms, HighscoreTableIsDrawnAndTakesTheTypedName) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  HighscoreRequest r;
  for (int32_t i = 0; i < 10; ++i) r.places[size_t(i)] = {"<nobody>", 0};
  r.places[0] = {"Ann", 900};
  r.places[1] = {"Ben", 700};
  r.new_place = 3;
  r.places[2] = {"", 650};
  r.window_color = 0xF0FBFF;
  r.new_color = 255;
  r.other_color = 0;
  r.font = Font("Times New Roman", 12, 0);
  r.caption = "Top Ten Players";
  r.close_hint = "press <Escape> to close";
  FormShot shot(x, "highscore", [](const FormFrameInfo& f) {
    PushText(f.window_id, "Bobx");
    PushKeyPress(f.window_id, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
  });
  EXPECT_EQ(RunHighscoreForm(r), "Bob");
  const Screenshot& s = shot.shot;
  const FormRect& at = shot.rect;
  EXPECT_EQ(at.width, 360);
  EXPECT_EQ(at.height, 400);
  // The window colour $F0FBFF is BGR: red FF, green FB, blue F0.
  EXPECT_EQ(s.Count(at.left, at.top, 360, 40, {255, 251, 240}, 2), 360 * 40);
  // Row 1 in black, row 3 (the new place) in red, row 4 neither.
  const int32_t row = 32;
  EXPECT_GT(s.Count(at.left, at.top + 48, 360, row - 4, {0, 0, 0}, 60), 20);
  EXPECT_EQ(s.Count(at.left, at.top + 48, 360, row - 4, {255, 0, 0}, 60), 0);
  EXPECT_GT(s.Count(at.left, at.top + 48 + 2 * row, 360, row - 4, {255, 0, 0}, 60), 10);
  EXPECT_EQ(s.Count(at.left, at.top + 48 + 2 * row, 360, row - 4, {0, 0, 0}, 60), 0);
  // The closing hint below the rows.
  EXPECT_GT(s.Count(at.left, at.top + 48 + 10 * row, 360, 400 - 48 - 10 * row, {0, 0, 0}, 60), 20);
}

InformationRequest Information(bool modal) {
  InformationRequest r;
  r.rich_text =
      "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "\\fs32\\b\\cf1 How to play\\b0\\par\\fs24\\cf2 Move with the arrow keys.\\par}";
  r.background_color = 0x00FFFF;  // yellow
  r.caption = "Game Information";
  r.place = {100, 80, 400, 200};
  r.modal = modal;
  return r;
}

void ExpectInformationPixels(const Screenshot& s, const FormRect& at) {
  EXPECT_EQ(at.left, 100);
  EXPECT_EQ(at.width, 400);
  // Yellow around the text, red on the first line, blue on the second.
  EXPECT_GT(s.Count(at.left, at.top, 380, 200, {255, 255, 0}, 4), 380 * 200 / 2);
  EXPECT_GT(s.Count(at.left, at.top, 380, 22, {255, 0, 0}, 60), 20);
  EXPECT_EQ(s.Count(at.left, at.top, 380, 22, {0, 0, 255}, 60), 0);
  EXPECT_GT(s.Count(at.left, at.top + 22, 380, 20, {0, 0, 255}, 60), 20);
}

TEST(Forms, GameInformationShowsItsRichTextModally) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  FormShot shot(x, "information", [](const FormFrameInfo& f) {
    PushKeyPress(f.window_id, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  });
  DesktopDialogs().ShowInformation(Information(true));
  ExpectInformationPixels(shot.shot, shot.rect);
}

TEST(Forms, GameInformationBesideTheGameRepaintsFromThePumpUntilEscape) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  uint32_t window = 0;
  FormShot shot(x, "information_beside", [&](const FormFrameInfo& f) { window = f.window_id; });
  DesktopDialogs().ShowInformation(Information(false));  // returns at once
  for (int i = 0; i < 500 && window == 0; ++i) {
    Pump();
    SDL_Delay(2);
  }
  ASSERT_NE(window, 0u);
  ExpectInformationPixels(shot.shot, shot.rect);
  SDL_Window* w = SDL_GetWindowFromID(window);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN, 0u);
  PushKeyPress(window, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  for (int i = 0; i < 200 && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0; ++i) {
    Pump();
    SDL_Delay(2);
  }
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN, 0u);
  // Hidden, it no longer repaints: no timer is left to fire.
  EXPECT_EQ(MicrosecondsToNextTimer(), -1);
  DesktopDialogs().CloseInformation();
}

FormPicture Checker(int32_t w, int32_t h) {
  FormPicture p;
  p.width = w;
  p.height = h;
  p.argb.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t xx = 0; xx < w; ++xx)
      p.argb[size_t(y) * size_t(w) + size_t(xx)] = xx < w / 2 ? 0xFFFF0000u : 0xFF00FF00u;
  return p;
}

TEST(Forms, SplashPictureFillsTheScreenScaledAndAClickCloses) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  SplashRequest r;
  r.kind = SplashKind::Image;
  r.picture = Checker(320, 240);
  r.full_screen = true;
  FormShot shot(x, "splash_image", [](const FormFrameInfo& f) { PushClick(f.window_id, 5, 5); });
  RunSplashForm(r);
  EXPECT_EQ(shot.rect, (FormRect{0, 0, 1024, 768}));
  // Scaled by 3.2: red on the left half, green on the right.
  EXPECT_GT(shot.shot.Count(0, 0, 500, 768, {255, 0, 0}, 8), 500 * 768 * 9 / 10);
  EXPECT_GT(shot.shot.Count(524, 0, 500, 768, {0, 255, 0}, 8), 500 * 768 * 9 / 10);
}

TEST(Forms, SplashPictureClosesAfterItsDelay) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  SplashRequest r;
  r.kind = SplashKind::Image;
  r.picture = Checker(64, 48);
  r.delay_ms = 200;
  // Under load the delay may end it before a third frame: the place is read
  // from the first.
  FormRect rect;
  ScopedServices hook({.form_frame = [&](const FormFrameInfo& f) {
    if (f.frame == 1) rect = f.rect;
  }});
  const uint64_t start = SDL_GetTicks64();
  RunSplashForm(r);
  EXPECT_GE(SDL_GetTicks64() - start, 190u);
  EXPECT_EQ(rect, (FormRect{(1024 - 64) / 2, (768 - 48) / 2, 64, 48}));
}

TEST(Forms, SplashTextTakesTheGameWindowsPlaceAndColour) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  SplashRequest r;
  r.kind = SplashKind::Text;
  r.rich_text = "{\\rtf1{\\colortbl ;\\red255\\green255\\blue255;}\\cf1\\fs40 Level 2\\par}";
  r.background_color = 0x800000;  // navy
  r.game_client = {50, 60, 320, 200};
  FormShot shot(x, "splash_text", [](const FormFrameInfo& f) { PushText(f.window_id, "x"); });
  RunSplashForm(r);
  EXPECT_EQ(shot.rect, r.game_client);
  EXPECT_GT(shot.shot.Count(50, 60, 320, 200, {0, 0, 128}, 4), 320 * 200 * 3 / 4);
  // White text inside the 20-pixel border, none in the border.
  EXPECT_GT(shot.shot.Count(70, 80, 280, 40, {255, 255, 255}, 40), 30);
  EXPECT_EQ(shot.shot.Count(50, 60, 320, 20, {255, 255, 255}, 40), 0);
}

class SplashVideo : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kelvo_splash_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "intro.avi").string();
    ASSERT_TRUE(WriteTestVideo(file_, 64, 48, 6, 25));
    const TestVideoSound tone{22050, 2, 440.0};
    tone_file_ = (dir_ / "tone.avi").string();
    ASSERT_TRUE(WriteTestVideo(tone_file_, 64, 48, 6, 25, &tone));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string file_;
  std::string tone_file_;  // the same pictures with a sound track
  // Never rendered: a voice plays until it is stopped.
  audio::Mixer mixer_;
};

TEST_F(SplashVideo, PlaysToItsEndAndClosesWithoutLoop) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  for (const bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "with a sound track" : "without sound");
    SplashRequest r;
    r.kind = SplashKind::Video;
    r.file = sound ? tone_file_ : file_;
    r.mixer = &mixer_;
    FormFrameInfo last;
    int heard = 0;  // frames during which the sound's voice played
    ScopedServices hook({.form_frame = [&](const FormFrameInfo& f) {
      last = f;
      if (mixer_.VoicePlaying(f.video_sound_voice)) ++heard;
    }});
    RunSplashForm(r);
    EXPECT_EQ(last.video_frames, 6);
    EXPECT_EQ(last.video_plays, 1);
    EXPECT_EQ(last.rect, (FormRect{(1024 - 64) / 2, (768 - 48) / 2, 64, 48}));
    EXPECT_EQ(last.video_sound_voice != 0, sound);
    EXPECT_EQ(heard > 0, sound);
    // Closed at its end, the sound stops with it.
    EXPECT_FALSE(mixer_.VoicePlaying(last.video_sound_voice));
    EXPECT_EQ(mixer_.VoiceCount(), 0);
  }
}

TEST_F(SplashVideo, LoopsUntilAKey) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  SplashRequest r;
  r.kind = SplashKind::Video;
  r.file = tone_file_;
  r.loop = true;
  r.full_screen = true;
  r.mixer = &mixer_;
  FormFrameInfo last;
  bool pressed = false;
  Screenshot frame;
  // The sound's voice of each play, and whether only that one played then.
  std::vector<audio::VoiceId> voices;
  bool only_the_latest = true;
  ScopedServices hook({.form_frame = [&](const FormFrameInfo& f) {
    last = f;
    if (voices.size() < size_t(f.video_plays)) voices.push_back(f.video_sound_voice);
    for (size_t i = 0; i < voices.size(); ++i)
      if (mixer_.VoicePlaying(voices[i]) != (i + 1 == voices.size())) only_the_latest = false;
    if (f.video_plays == 3 && !pressed) {
      frame = x.Grab(0, 0, 1024, 768);
      // The space bar as the desktop delivers it: the key and the blank it types.
      PushKeyPress(f.window_id, SDL_SCANCODE_SPACE, SDLK_SPACE);
      PushText(f.window_id, " ");
      pressed = true;
    }
  }});
  RunSplashForm(r);
  EXPECT_TRUE(pressed);
  EXPECT_GE(last.video_frames, 13);  // two whole plays and the third's first frame
  EXPECT_EQ(last.video_plays, 3);
  // Each play restarted the sound with a voice of its own, the earlier ones
  // stopped; the key stopped the last.
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_NE(voices[0], 0u);
  EXPECT_NE(voices[1], voices[0]);
  EXPECT_NE(voices[2], voices[1]);
  EXPECT_TRUE(only_the_latest);
  EXPECT_EQ(mixer_.VoiceCount(), 0);
  // Full screen: 64 x 48 scaled by 16 fills 1024 x 768 with the first frame's red.
  EXPECT_GT(frame.Count(0, 0, 1024, 768, {220, 30, 30}, 24), 1024 * 768 * 9 / 10);
}

TEST_F(SplashVideo, AFileThatIsNoVideoShowsNothing) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  const std::string notes = (dir_ / "notes.avi").string();
  std::ofstream(notes) << "not a video";
  SplashRequest r;
  r.kind = SplashKind::Video;
  r.file = notes;
  int frames = 0;
  ScopedServices hook({.form_frame = [&](const FormFrameInfo&) { ++frames; }});
  RunSplashForm(r);
  EXPECT_EQ(frames, 0);
}

TEST(Forms, PopupMenuChoosesByKeysAndClicksAndIsDismissedByEscape) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  const PopupMenuRequest menu{200, 150, {"Yes", "-", "No"}};
  {
    FormShot shot(x, "menu", [](const FormFrameInfo& f) {
      PushKeyPress(f.window_id, SDL_SCANCODE_DOWN, SDLK_DOWN);
      PushKeyPress(f.window_id, SDL_SCANCODE_DOWN, SDLK_DOWN);  // the separator is passed over
      PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
    });
    EXPECT_EQ(RunMenuForm(menu), 2);
    EXPECT_EQ(shot.rect.left, 200);
    EXPECT_EQ(shot.rect.top, 150);
    EXPECT_GT(shot.shot.Count(200, 150, shot.rect.width, shot.rect.height, {240, 240, 240}, 2),
              shot.rect.width * shot.rect.height / 2);
  }
  {
    FormShot shot(x, "menu_click", [](const FormFrameInfo& f) { PushClick(f.window_id, 30, 8); });
    EXPECT_EQ(RunMenuForm(menu), 0);
  }
  {
    FormShot shot(x, "menu_accelerator",
                  [](const FormFrameInfo& f) { PushText(f.window_id, "n"); });
    EXPECT_EQ(RunMenuForm(menu), 2);
  }
  {
    FormShot shot(x, "menu_escape", [](const FormFrameInfo& f) {
      PushKeyPress(f.window_id, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    });
    EXPECT_EQ(RunMenuForm(menu), -1);
  }
  {
    FormShot shot(x, "menu_empty", [](const FormFrameInfo& f) {
      PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
      PushKeyPress(f.window_id, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    });
    EXPECT_EQ(RunMenuForm({10, 10, {}}), -1);
  }
}

TEST(Forms, ColourPickerGivesTheColourOnEnterAndMinusOneOnEscape) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  {
    FormShot shot(x, "color", [](const FormFrameInfo& f) {
      PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
    });
    EXPECT_EQ(RunColorForm({0x336699}), 0x336699);
  }
  FormShot shot(x, "color_escape", [](const FormFrameInfo& f) {
    PushKeyPress(f.window_id, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  });
  EXPECT_EQ(RunColorForm({0x336699}), -1);
}

class FilePickers : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kelvo_pick_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "levels");
    std::ofstream(dir_ / "a.txt") << "a";
    std::ofstream(dir_ / "b.png") << "b";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(FilePickers, OpenGivesAnExistingFileAndSaveAsksBeforeReplacing) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  FileDialogRequest open;
  open.filters = ParseFileFilter("Text files|*.txt");
  open.file_name = "a.txt";
  open.folder = dir_.string();
  {
    FormShot shot(x, "file_open", [](const FormFrameInfo& f) {
      PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
    });
    EXPECT_EQ(RunFileForm(open), (dir_ / "a.txt").string());
  }
  {
    // A name that does not exist is not opened: Enter leaves the dialog up.
    open.file_name = "missing.txt";
    FormShot shot(x, "file_missing", [](const FormFrameInfo& f) {
      PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
      PushKeyPress(f.window_id, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    });
    EXPECT_EQ(RunFileForm(open), "");
  }
  FileDialogRequest save = open;
  save.save = true;
  save.file_name = "a.txt";
  {
    FormShot shot(x, "file_save", [](const FormFrameInfo& f) {
      PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);  // asks
      PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);  // yes, replace
    });
    EXPECT_EQ(RunFileForm(save), (dir_ / "a.txt").string());
  }
  save.file_name = "new.txt";
  FormShot shot(x, "file_save_new", [](const FormFrameInfo& f) {
    PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
  });
  EXPECT_EQ(RunFileForm(save), (dir_ / "new.txt").string());
}

TEST_F(FilePickers, FolderPickerGivesTheFolderItStandsIn) {
  XvfbDisplay x;
  ASSERT_TRUE(x.Ok());
  FormShot shot(x, "folder", [](const FormFrameInfo& f) {
    PushKeyPress(f.window_id, SDL_SCANCODE_RETURN, SDLK_RETURN);
  });
  EXPECT_EQ(RunFolderForm({"Where to?", (dir_ / "levels").string(), ""}),
            (dir_ / "levels").string());
}

}  // namespace
}  // namespace platform
