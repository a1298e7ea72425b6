// The high-score table: ten places of a name and a score kept in the
// current user's registry store under the game's id, the look of the
// high-score window, and the window's show with a name typed at the new
// place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform_Dialog.h"

inline constexpr int32_t kHighscorePlaces = 10;
// A stored name keeps at most this many bytes; longer names are cut.
inline constexpr size_t kMaxHighscoreNameBytes = 240;

struct HighscoreSettings {
  int32_t background = -1;  // background resource index, -1 none
  int32_t window_color = 0xF0FBFF;
  int32_t new_color = 255;
  int32_t other_color = 0;
  std::string font_name = "Times New Roman";
  int32_t font_size = 12;
  bool bold = false;
  bool italic = false;
  bool border = true;
  std::string caption = "Top Ten Players";
  std::string nobody = "<nobody>";
  std::string close_hint = "press <Escape> to close";
};

// The settings the built-ins change; ResetHighscoreSettings restores them.
HighscoreSettings& HighscoreLook();
void ResetHighscoreSettings();

// One place as stored text: the score's 16 base-256 digits (two's
// complement, least significant first) and the name's bytes, each offset by
// its position and the game id and written as two capital letters.
std::string EncodeHighscoreEntry(std::string_view name, int32_t score, int32_t game_id);
// False for text that is not such an entry.
bool DecodeHighscoreEntry(std::string_view text, int32_t game_id, std::string& name,
                          int32_t& score);

// Registry access of one place (1..10): a missing key, value or an
// unreadable entry reads as the empty place's name and 0.
void ReadHighscore(int32_t place, std::string& name, int32_t& score);
void WriteHighscore(int32_t place, std::string_view name, int32_t score);

// The ten places, first to last, read as ReadHighscore reads each.
using HighscoreTable = std::array<platform::HighscorePlace, kHighscorePlaces>;
HighscoreTable ReadHighscores();

// Puts the score at the first place whose score is strictly lower, moving
// the later places down; the place taken, or -1. `table`, when given, gets
// the ten places as they are afterwards.
int32_t AddHighscore(std::string_view name, int32_t score, HighscoreTable* table = nullptr);
void ClearHighscores();
// The score and name of a place; 0 and "" outside 1..10.
int32_t HighscoreValue(int32_t place);
std::string HighscoreName(int32_t place);

// Inserts the score when it earns a place, shows the table modally and
// stores the name typed at the new place.
void ShowHighscore(int32_t score);
