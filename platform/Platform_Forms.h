// The desktop's dialog driver: the runner's forms drawn with Dear ImGui in
// SDL windows (one window, GL context and ImGui context per form). Each
// dialog is shown modally: the game's window takes no input meanwhile but
// still repaints, timers still fire, and a quit request closes the dialog as
// Escape would. The game-information window may also stay open beside the
// game.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform_Dialog.h"

namespace platform {

// The driver of the desktop's forms (one for the whole run).
DialogDriver& DesktopDialogs();

// The forms one by one, each shown modally with the answer the driver gives.
MessageDialogAnswer RunMessageForm(const MessageDialogRequest& request);
int32_t RunMenuForm(const PopupMenuRequest& request);
int32_t RunColorForm(const ColorRequest& request);
std::string RunFileForm(const FileDialogRequest& request);
std::string RunFolderForm(const FolderDialogRequest& request);
std::string RunHighscoreForm(const HighscoreRequest& request);
void RunSplashForm(const SplashRequest& request);
std::optional<std::string> RunInputQueryForm(const InputQueryRequest& request);
// The debug window and its text windows, beside the game; null when no
// window can be made.
std::unique_ptr<DebugWindowFace> MakeDebugForm(const DebugWindowRequest& request,
                                               DebugWindowCallbacks callbacks);
std::unique_ptr<TextWindowFace> MakeTextForm(const TextWindowRequest& request);

// The message dialog's own pictures, used where the look gives none: the
// background (400 pixels wide) and the three button pictures.
const FormPicture& DefaultMessageBackground();
const std::array<FormPicture, 3>& DefaultMessageButtons();

// A named part of a form as it was drawn, in the form's client coordinates
// (the debug window's "action 2", "value 0", "status 1", ...).
struct FormPart {
  std::string name;
  FormRect rect;
};

// A frame a form has just put on the screen, as the services' form_frame
// hears of it. `kind` names the form ("message", "menu", "color", "file",
// "folder", "highscore", "splash", "information", "query", "debug", "text").
struct FormFrameInfo {
  const char* kind = "";
  uint32_t window_id = 0;
  int64_t frame = 0;  // frames of this form so far, from 1
  // The form's client area on the screen.
  FormRect rect;
  // Splash videos: frames shown, how often the video started, and the
  // mixer's voice of its sound in the latest play (0 without sound).
  int64_t video_frames = 0;
  int32_t video_plays = 0;
  uint64_t video_sound_voice = 0;
  // Forms with parts that tests look at and click.
  std::vector<FormPart> parts;
};

}  // namespace platform
