// The game writer: builds game files the runner plays. Each record has a
// plain struct with the authoring tool's defaults and a writer function, so a
// test builds a game in a few lines and only sets what it is about.
//
//   gamewriter::GameBuilder game;
//   game.settings.ShowCursor = false;
//   game.rooms.Add("room0", RoomRecordBytes({}));
//   gamewriter::ContainerBuilder file;
//   file.game_data = game.GameData();
//   file.WriteFile(path);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Option_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/Game_Executable.h"

namespace gamewriter {

// --- Encodings ---------------------------------------------------------------

// Bytes in the runner's stream encodings.
class ByteWriter {
 public:
  void Integer(int32_t value);
  void Real(double value);
  void Boolean(bool value) { Integer(value ? 1 : 0); }
  void String(std::string_view value);
  void Bytes(std::string_view bytes) { data_.append(bytes); }
  // A compressed block: byte count, then the zlib stream of raw.
  void Block(std::string_view raw);
  // An optional bitmap: false, or true and a block holding the BMP file.
  void Bitmap(const std::optional<std::string>& bmp);

  const std::string& Data() const { return data_; }
  std::string Take() { return std::move(data_); }
  size_t Size() const { return data_.size(); }

 private:
  std::string data_;
};

// One zlib stream of the bytes.
std::string Compress(std::string_view raw, int level = 6);
// Scrambles bytes[start ..] with the seed's forward table.
void Scramble(std::string& bytes, int32_t seed, size_t start);
// A 24-bit BMP file of width x height pixels, each 0xRRGGBB, top row first.
std::string MakeBmp(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
// A 32-bit BMP file with alpha: each pixel 0xAARRGGBB, top row first.
std::string MakeBmp32(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
// A WAV file (16-bit mono PCM, 22050 Hz) of a sine tone of the frequency in
// Hz, lasting milliseconds (at most ten minutes), at volume 0..1 of full scale, faded in and out
// over its first and last 5 ms so it starts and ends without a click.
std::string MakeToneWav(double frequency, int32_t milliseconds, double volume);

// --- Chapters ----------------------------------------------------------------

struct Settings : TSettingValues {
  int32_t version = kSettingsVersion;
  // BMP files; the bar's two are written only when ShowProgressBar is set.
  std::optional<std::string> ProgressBarBackImage;
  std::optional<std::string> ProgressBarImage;
  std::optional<std::string> LoadingImage;
  // Name and value text of each user constant.
  std::vector<std::pair<std::string, std::string>> constants;
};
void WriteSettings(ByteWriter& out, const Settings& settings);

struct GameInformation {
  int32_t version = kGameInformationVersion;
  int32_t background_color = 16777215;
  bool show_in_game_window = false;
  std::string caption = "Game Information";
  int32_t left = -1;
  int32_t top = -1;
  int32_t width = 600;
  int32_t height = 400;
  bool border = true;
  bool sizeable = true;
  bool stay_on_top = false;
  bool pause_game = true;
  std::string text;
};
void WriteGameInformation(ByteWriter& out, const GameInformation& information);

// A resource-table chapter: each slot is empty or holds a name and a record
// already encoded by that kind's record writer.
struct ResourceSlot {
  std::string name;
  std::string record;
};
struct TableChapter {
  int32_t version;
  std::vector<std::optional<ResourceSlot>> slots;
  // Written instead of the number of slots (to build damaged files).
  std::optional<int32_t> count;

  explicit TableChapter(int32_t chapter_version) : version(chapter_version) {}
  // Adds a slot and returns its id.
  int32_t Add(std::string name, std::string record);
  int32_t AddEmpty();
};
void WriteTableChapter(ByteWriter& out, const TableChapter& chapter);

// --- The game data -----------------------------------------------------------

struct GameBuilder {
  // Header.
  int32_t magic = kGameDataMagic;
  int32_t filler_a = 3;  // filler integers before the seed
  int32_t filler_b = 2;  // filler integers after it
  int32_t seed = 1234567;
  int32_t second_magic = kGameDataSecondMagic;
  int32_t version = kGameDataVersion;
  bool debug = false;
  int32_t game_id = 1;
  std::array<uint8_t, 16> identifier{};

  Settings settings;
  TableChapter sounds{ResourceChapterVersion(ResourceChapter::Sound)};
  TableChapter sprites{ResourceChapterVersion(ResourceChapter::Sprite)};
  TableChapter backgrounds{ResourceChapterVersion(ResourceChapter::Background)};
  TableChapter paths{ResourceChapterVersion(ResourceChapter::Path)};
  TableChapter scripts{ResourceChapterVersion(ResourceChapter::Script)};
  TableChapter fonts{ResourceChapterVersion(ResourceChapter::Font)};
  TableChapter time_lines{ResourceChapterVersion(ResourceChapter::TimeLine)};
  TableChapter objects{ResourceChapterVersion(ResourceChapter::Object)};
  TableChapter rooms{ResourceChapterVersion(ResourceChapter::Room)};
  int32_t last_instance_id = 100000;
  int32_t last_tile_id = 10000000;
  GameInformation information;
  int32_t library_init_version = kLibraryInitVersion;
  std::vector<std::string> library_init;
  int32_t room_order_version = kRoomOrderVersion;
  std::vector<int32_t> room_order{0};

  // The game data as the runner inflates it: header, then the scrambled rest.
  std::string GameData() const;
  // The same bytes before scrambling.
  std::string PlainGameData() const;
  // Offset of the first scrambled byte in GameData().
  size_t ScrambleStart() const;
};

// --- The container -----------------------------------------------------------

inline constexpr size_t kContainerOffset = static_cast<size_t>(::kContainerOffset);

struct IncludedFile {
  std::string name;  // "\" separators, as the authoring tool stores it
  std::string contents;
};

struct ContainerBuilder {
  // What comes before the container (the runner's image); padded with zeros
  // or cut to the container's offset.
  std::string image;
  int32_t magic = kContainerMagic;
  int32_t version = kContainerVersion;
  bool delete_at_end = false;
  bool overwrite = false;
  int32_t target = 1;  // non-zero: the temporary folder; 0: the current directory
  std::string library_name = "D3DX8.dll";
  std::string library_contents = "extension library";
  std::vector<IncludedFile> files;
  std::string end_marker = "READY";
  std::string game_data;  // GameBuilder::GameData()

  std::string Build() const;
  // Writes the built file (atomically, see platform::WriteWholeFile).
  bool WriteFile(const std::string& path) const;
};

}  // namespace gamewriter
