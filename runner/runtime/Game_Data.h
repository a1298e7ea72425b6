// The game data: its header (magic numbers, the seed of the scrambled rest,
// version, debug flag, game id, identifier) and its chapters, read in a fixed
// order while the loading form's bar advances.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CStream;

inline constexpr int32_t kGameDataMagic = 1230600;
inline constexpr int32_t kGameDataSecondMagic = 1234321;
inline constexpr int32_t kGameDataVersion = 600;
// The versions of the chapters that are not resource tables.
inline constexpr int32_t kGameInformationVersion = 600;
inline constexpr int32_t kLibraryInitVersion = 500;
inline constexpr int32_t kRoomOrderVersion = 540;

// --- Runner state kept from loading to the end of the run ------------------

extern bool DebugMode;
extern int32_t GameId;
extern std::array<uint8_t, 16> GameIdentifier;

// The library initialization code: one text per entry, in chapter order.
extern std::vector<std::string> LibraryInitCode;
// The room order: indices into the room table, at least one.
extern std::vector<int32_t> RoomOrder;
// The last instance id and last tile id given out by the authoring tool,
// read after the rooms chapter.
extern int32_t LastInstanceId;
extern int32_t LastTileId;

// The game-information chapter as stored; the help window takes it from here.
struct GameInformationRecord {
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
  std::string text;  // rich text, 8-bit
};
extern GameInformationRecord GameInformation;

// --- Resource-table chapters ------------------------------------------------

// The kinds of resource table, in chapter order.
enum class ResourceChapter {
  Sound,
  Sprite,
  Background,
  Path,
  Script,
  Font,
  TimeLine,
  Object,
  Room
};
inline constexpr int kResourceChapterCount = 9;

// What a resource table gives the chapter reader. The chapter empties the
// table, sizes it to n empty slots, then hands every filled slot's record to
// read_record (which reads its own version first). Any hook may be empty;
// without read_record a slot that holds a resource fails the chapter.
struct ResourceTableHooks {
  // Frees every entry and forgets every name.
  std::function<void()> clear;
  // Makes the table n empty slots with empty names.
  std::function<void(int32_t count)> resize;
  // Reads the record of slot index into the table under that name.
  std::function<bool(CStream& stream, int32_t index, const std::string& name)> read_record;
};

// Plugs a resource unit's table into its chapter (replacing what was there).
void RegisterResourceTable(ResourceChapter kind, ResourceTableHooks hooks);
// Removes every registered table (tests).
void ClearResourceTables();
// Forgets what the last load read (header, slot counts, help, library code,
// room order, id counters); the registered tables stay plugged in.
void ResetGameData();

// The version each table chapter requires, in chapter order.
inline constexpr int32_t kResourceChapterVersions[kResourceChapterCount] = {400, 400, 400, 420, 400,
                                                                            540, 500, 400, 420};
constexpr int32_t ResourceChapterVersion(ResourceChapter kind) {
  return kResourceChapterVersions[static_cast<int>(kind)];
}
// The number of slots the last read of that chapter gave (0 before).
int32_t ResourceSlotCount(ResourceChapter kind);

// --- Loading ----------------------------------------------------------------

// Reads the whole game data from position 0: header, descrambling in place,
// then every chapter in order, showing each failure's message through the
// message sink and returning false. A read past the end fails with
// StreamReadError (the caller reports it).
bool LoadGameData(CStream& stream);
