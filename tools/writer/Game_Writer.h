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

// --- Chapters ----------------------------------------------------------------

struct Settings {
  int32_t version = 600;
  bool StartFullscreen = false;
  bool Interpolate = false;
  bool NoBorder = false;
  bool ShowCursor = true;
  int32_t ScalePercent = 100;
  bool AllowResize = false;
  bool StayOnTop = false;
  int32_t WindowColor = 16777215;
  bool SetResolution = false;
  int32_t ColorDepthCode = 0;
  int32_t ResolutionCode = 0;
  int32_t FrequencyCode = 0;
  bool NoButtons = false;
  bool UseSync = false;
  bool LetF4 = true;
  bool LetF1 = true;
  bool LetEsc = true;
  bool LetF5F6 = true;
  int32_t Priority = 0;
  bool FreezeWhenInactive = false;
  bool ShowProgressBar = true;
  // BMP files; written only when ShowProgressBar is set.
  std::optional<std::string> ProgressBarBackImage;
  std::optional<std::string> ProgressBarImage;
  std::optional<std::string> LoadingImage;
  bool LoadingTransparent = false;
  int32_t LoadingAlpha = 255;
  bool ScaleProgressBar = true;
  bool DisplayErrors = true;
  bool WriteErrors = false;
  bool AbortOnError = false;
  bool TreatUninitializedAsZero = false;
  // Name and value text of each user constant.
  std::vector<std::pair<std::string, std::string>> constants;
};
void WriteSettings(ByteWriter& out, const Settings& settings);

struct GameInformation {
  int32_t version = 600;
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
  int32_t magic = 1230600;
  int32_t filler_a = 3;  // filler integers before the seed
  int32_t filler_b = 2;  // filler integers after it
  int32_t seed = 1234567;
  int32_t second_magic = 1234321;
  int32_t version = 600;
  bool debug = false;
  int32_t game_id = 1;
  std::array<uint8_t, 16> identifier{};

  Settings settings;
  TableChapter sounds{400};
  TableChapter sprites{400};
  TableChapter backgrounds{400};
  TableChapter paths{420};
  TableChapter scripts{400};
  TableChapter fonts{540};
  TableChapter time_lines{500};
  TableChapter objects{400};
  TableChapter rooms{420};
  int32_t last_instance_id = 100000;
  int32_t last_tile_id = 10000000;
  GameInformation information;
  int32_t library_init_version = 500;
  std::vector<std::string> library_init;
  int32_t room_order_version = 540;
  std::vector<int32_t> room_order{0};

  // The game data as the runner inflates it: header, then the scrambled rest.
  std::string GameData() const;
  // The same bytes before scrambling.
  std::string PlainGameData() const;
  // Offset of the first scrambled byte in GameData().
  size_t ScrambleStart() const;
};

// --- The container -----------------------------------------------------------

inline constexpr size_t kContainerOffset = 567991;

struct IncludedFile {
  std::string name;  // "\" separators, as the authoring tool stores it
  std::string contents;
};

struct ContainerBuilder {
  // What comes before the container (the runner's image); padded with zeros
  // or cut to the container's offset.
  std::string image;
  int32_t magic = 11537363;
  int32_t version = 11955279;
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
