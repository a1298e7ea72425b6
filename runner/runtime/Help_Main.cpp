/*
 * Builds an information request from the GameInformation record and hands it to the platform's
 * dialogs. Loading and clearing change only the record's text, which the next ShowGameInformation
 * reads. g_shown_beside carries one fact from showing to closing: a non-modal window was
 * requested, so CloseGameInformation has something to close.
 */
#include "runtime/Help_Main.h"

#include <algorithm>
#include <string>

#include "media/Graphics_Window.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Path.h"
#include "runtime/Game_Data.h"

namespace {
bool g_shown_beside = false;
}  // namespace

void ShowGameInformation() {
  const GameInformationRecord& info = GameInformation;
  platform::InformationRequest request;
  request.rich_text = info.text;
  request.background_color = info.background_color;
  request.caption = info.caption;
  request.stay_on_top = info.stay_on_top;
  request.modal = info.pause_game;
  request.border = !info.border    ? platform::FormBorder::None
                   : info.sizeable ? platform::FormBorder::Sizeable
                                   : platform::FormBorder::Single;
  // Limited to the screen; a negative left or top centres.
  const platform::DisplayModeInfo screen = platform::Display().CurrentMode();
  platform::FormRect& place = request.place;
  place.width = screen.width > 0 ? std::min(info.width, screen.width) : info.width;
  place.height = screen.height > 0 ? std::min(info.height, screen.height) : info.height;
  // Centring uses the width already limited above: 600 on a 1920 screen gives left 660, and 2500
  // is cut to 1920 and gives 0.
  place.left = info.left < 0 ? (screen.width - place.width) / 2 : info.left;
  place.top = info.top < 0 ? (screen.height - place.height) / 2 : info.top;
  platform::WindowHost* host = WindowHost();
  if (info.show_in_game_window && host != nullptr) {
    request.border = platform::FormBorder::None;
    host->ClientRect(place.left, place.top, place.width, place.height);
  }
  // Stays set through a later modal showing, until CloseGameInformation resets it.
  g_shown_beside = g_shown_beside || !request.modal;
  platform::Dialogs().ShowInformation(request);
}

void CloseGameInformation() {
  if (!g_shown_beside) return;
  g_shown_beside = false;
  platform::Dialogs().CloseInformation();
}

bool LoadGameInformationFile(std::string_view file) {
  std::string text;
  // Reading into a local string keeps the current text when the file fails.
  if (!platform::ReadWholeFile(platform::ResolvePath(file), text)) return false;
  GameInformation.text = std::move(text);
  return true;
}

void ClearGameInformation() { GameInformation.text.clear(); }
