// High scores in the registry store; the window is the dialog driver's.
#include "runtime/Run_Score.h"

#include <utility>
#include <vector>

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Registry.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Support_Message.h"

namespace {

// Bytes that hold the score ahead of the name. Each byte becomes two letters, so the name starts
// at letter 32. Entries already stored depend on this layout.
constexpr size_t kScoreDigits = 16;
constexpr char kLetterBase = 'A';

// The game's id is part of the key, so games with different ids keep separate tables.
std::string ScoreKey() { return "\\Software\\Lorvane\\Scores\\" + std::to_string(GameId); }
std::string PlaceValue(int32_t place) { return "Rank" + std::to_string(place); }

// The shift added to a byte before it is stored, wrapped to 0..255. It depends on position and
// game id, so encoding and decoding must use the same id. For position 0 and id 0 it is 91.
uint8_t Offset(size_t position, int32_t game_id) {
  return uint8_t((position * 37u + uint32_t(game_id) * 11u + 91u) & 0xFFu);
}

bool ValidPlace(int32_t place) { return place >= 1 && place <= kHighscorePlaces; }

}  // namespace

// One shared object, created at the first call; changes made through the reference show in later
// reads, clears and windows.
HighscoreSettings& HighscoreLook() {
  static HighscoreSettings settings;
  return settings;
}

void ResetHighscoreSettings() { HighscoreLook() = HighscoreSettings{}; }

std::string EncodeHighscoreEntry(std::string_view name, int32_t score, int32_t game_id) {
  std::string bytes;
  // Two's complement over all 16 digits, so a negative score comes back.
  const int64_t wide = score;
  // Lowest byte first. From the ninth byte on the sign is filled in directly, because shifting a
  // 64-bit value by 64 or more is undefined.
  for (size_t i = 0; i < kScoreDigits; ++i)
    bytes.push_back(char(i < 8 ? uint8_t(uint64_t(wide) >> (8 * i)) : (wide < 0 ? 0xFF : 0)));
  bytes.append(name.substr(0, kMaxHighscoreNameBytes));
  std::string text;
  text.reserve(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The sum wraps at 256, then the high half is written first. With id 0, a first byte of 5
    // gives 5 + 91 = 96 = 0x60, the letters "GA".
    const uint8_t b = uint8_t(uint8_t(bytes[i]) + Offset(i, game_id));
    text.push_back(char(kLetterBase + (b >> 4)));
    text.push_back(char(kLetterBase + (b & 0x0F)));
  }
  return text;
}

// Reverses EncodeHighscoreEntry. On false, name and score keep their old values, since both are
// set only after every letter has passed.
bool DecodeHighscoreEntry(std::string_view text, int32_t game_id, std::string& name,
                          int32_t& score) {
  if (text.size() % 2 != 0 || text.size() < kScoreDigits * 2 ||
      text.size() > (kScoreDigits + kMaxHighscoreNameBytes) * 2)
    return false;
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = text[i] - kLetterBase;
    const int low = text[i + 1] - kLetterBase;
    if (high < 0 || high > 15 || low < 0 || low > 15) return false;
    // The cast wraps a negative difference back into 0..255, undoing the sum: "GA" is 96, and 96 -
    // 91 gives 5 again.
    bytes.push_back(char(uint8_t((high << 4 | low) - Offset(i / 2, game_id))));
  }
  uint32_t value = 0;
  // Four bytes carry a whole int32_t, sign included. The inner cast keeps a char above 127 from
  // spreading its sign over the higher bits.
  for (size_t i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[i])) << (8 * i);
  score = int32_t(value);
  name = bytes.substr(kScoreDigits);
  return true;
}

void ReadHighscore(int32_t place, std::string& name, int32_t& score) {
  // Defaults come first, so a bad place, a missing value and an undecodable one all read as nobody
  // with score 0.
  name = HighscoreLook().nobody;
  score = 0;
  if (!ValidPlace(place)) return;
  const std::optional<std::string> text = platform::RegistryStore::User().ReadString(
      platform::RegistryRoot::CurrentUser, ScoreKey(), PlaceValue(place));
  std::string stored;
  int32_t value = 0;
  if (text && DecodeHighscoreEntry(*text, GameId, stored, value)) {
    name = stored;
    score = value;
  }
}

void WriteHighscore(int32_t place, std::string_view name, int32_t score) {
  if (!ValidPlace(place)) return;
  platform::RegistryStore::User().WriteValue(
      platform::RegistryRoot::CurrentUser, ScoreKey(), PlaceValue(place),
      platform::RegistryValue::FromString(EncodeHighscoreEntry(name, score, GameId)));
}

HighscoreTable ReadHighscores() {
  HighscoreTable table;
  for (int32_t p = 1; p <= kHighscorePlaces; ++p) {
    platform::HighscorePlace& place = table[size_t(p - 1)];
    ReadHighscore(p, place.name, place.score);
  }
  return table;
}

int32_t AddHighscore(std::string_view name, int32_t score, HighscoreTable* table) {
  HighscoreTable places = ReadHighscores();
  int32_t place = -1;
  // Only a strictly lower score gives way, so a tie ranks behind the older entry: 30 against 50,
  // 30, 10 takes place 3. Unused places count as 0, so a score must beat 0 to take one.
  for (int32_t i = 0; i < kHighscorePlaces && place < 0; ++i)
    if (places[size_t(i)].score < score) place = i + 1;
  if (place < 0) {
    if (table) *table = std::move(places);
    return -1;
  }
  // The places from the last up to the new one, in one change of the store.
  std::vector<platform::RegistryStore::NamedValue> changed;
  // Going upwards in rank, each place copies its better neighbour before that one is overwritten.
  // Places above the new one are not written.
  for (int32_t p = kHighscorePlaces; p >= place; --p) {
    platform::HighscorePlace& moved = places[size_t(p - 1)];
    if (p > place)
      moved = places[size_t(p - 2)];
    else
      moved = {std::string(name.substr(0, kMaxHighscoreNameBytes)), score};
    changed.push_back({PlaceValue(p), platform::RegistryValue::FromString(
                                          EncodeHighscoreEntry(moved.name, moved.score, GameId))});
  }
  platform::RegistryStore::User().WriteValues(platform::RegistryRoot::CurrentUser, ScoreKey(),
                                              changed);
  if (table) *table = std::move(places);
  return place;
}

void ClearHighscores() {
  std::vector<platform::RegistryStore::NamedValue> cleared;
  // Places are overwritten, not removed, so they keep the nobody name in force now even if the
  // setting changes later.
  for (int32_t p = 1; p <= kHighscorePlaces; ++p)
    cleared.push_back({PlaceValue(p), platform::RegistryValue::FromString(EncodeHighscoreEntry(
                                          HighscoreLook().nobody, 0, GameId))});
  platform::RegistryStore::User().WriteValues(platform::RegistryRoot::CurrentUser, ScoreKey(),
                                              cleared);
}

int32_t HighscoreValue(int32_t place) {
  if (!ValidPlace(place)) return 0;
  std::string name;
  int32_t score = 0;
  ReadHighscore(place, name, score);
  return score;
}

std::string HighscoreName(int32_t place) {
  // Unlike ReadHighscore, a place out of range gives an empty name, not nobody.
  if (!ValidPlace(place)) return "";
  std::string name;
  int32_t score = 0;
  ReadHighscore(place, name, score);
  return name;
}

void ShowHighscore(int32_t score) {
  platform::HighscoreRequest request;
  // The score is stored with an empty name before the window opens, so the table shown already has
  // its row.
  const int32_t place = AddHighscore("", score, &request.places);
  const HighscoreSettings& look = HighscoreLook();
  request.new_place = place;
  request.window_color = look.window_color;
  request.new_color = look.new_color;
  request.other_color = look.other_color;
  request.font.name = look.font_name;
  request.font.size = look.font_size;
  request.font.bold = look.bold;
  request.font.italic = look.italic;
  request.border = look.border;
  request.caption = look.caption;
  request.close_hint = look.close_hint;
  if (const CBackground* background = GetBackground(look.background)) {
    if (std::unique_ptr<TBitmap> image = background->ImageBitmap())
      request.background = FormPictureOf(*image);
  }
  const std::string typed = platform::Dialogs().ShowHighscore(request);
  // Fills in the typed name at that row; with place -1 the score did not rank and the text is
  // dropped.
  if (place > 0) WriteHighscore(place, typed, score);
}
