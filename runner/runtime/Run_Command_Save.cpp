// Saved games: the game state and every played room written to one file, and
// read back in two stages, so that a file that is short, damaged or of
// another version changes nothing of the running game.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Support_Stream.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_RegularFile.h"
#include "runtime/Game_Data.h"
#include "runtime/Room_Class.h"
#include "runtime/Room_Draw.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Variable_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Error.h"

namespace {

// Larger files are refused rather than read into memory.
constexpr size_t kMaxSaveFileBytes = size_t{1} << 30;

constexpr char kOtherVersion[] = "Cannot load game saved with other version.";

SaveNameRule save_name_rule = nullptr;

void Report(std::string_view message, std::string_view name) {
  std::string text(message);
  text.append(name);
  ReportRuntimeError(text, false);
}

// Everything a save file holds, read completely before any of it is used.
struct SavedGame {
  int32_t room = 0;
  int32_t transition_kind = 0;
  int32_t score = 0;
  int32_t lives = 0;
  double health = 0;
  int32_t cursor_sprite = -1;
  int32_t cursor_frame = 0;
  bool automatic_draw = true;
  CVariableList globals;
  std::vector<std::unique_ptr<CRoom>> rooms;
  int32_t last_instance_id = 0;
  int32_t last_tile_id = 0;
};

// The fields after the version and the game id. False for anything that is
// not a game this runner could have saved: a short file, a nested record of
// another version, more played rooms than the game has, or a current room
// the file does not hold.
bool ReadSavedGame(CStream& stream, SavedGame& saved) {
  try {
    saved.room = stream.ReadInteger();
    saved.transition_kind = stream.ReadInteger();
    saved.score = stream.ReadInteger();
    saved.lives = stream.ReadInteger();
    saved.health = stream.ReadReal();
    saved.cursor_sprite = stream.ReadInteger();
    saved.cursor_frame = stream.ReadInteger();
    saved.automatic_draw = stream.ReadBoolean();
    if (!saved.globals.LoadFromStream(stream)) return false;
    const int32_t slots = stream.ReadInteger();
    // Each slot takes at least its present flag.
    if (slots < 0 || slots > RoomCount()) return false;
    stream.Require(int64_t{slots} * 4);
    saved.rooms.resize(static_cast<size_t>(slots));
    for (std::unique_ptr<CRoom>& slot : saved.rooms) {
      if (!stream.ReadBoolean()) continue;
      slot = std::make_unique<CRoom>();
      if (!slot->LoadState(stream)) return false;
    }
    saved.last_instance_id = stream.ReadInteger();
    saved.last_tile_id = stream.ReadInteger();
  } catch (const StreamReadError&) {
    return false;
  }
  return saved.room >= 0 && saved.room < static_cast<int32_t>(saved.rooms.size()) &&
         saved.rooms[static_cast<size_t>(saved.room)] != nullptr;
}

// The saved game replaces the running one; every old played room goes.
void Install(SavedGame& saved) {
  CarriedInstances.clear();
  RunRooms = std::move(saved.rooms);
  CurrentRoomIndex = saved.room;
  CurrentRoom = RunRooms[static_cast<size_t>(saved.room)].get();
  TransitionKind = saved.transition_kind;
  Score = saved.score;
  Lives = saved.lives;
  Health = saved.health;
  CursorSprite = saved.cursor_sprite;
  CursorFrame = saved.cursor_frame;
  AutomaticDraw = saved.automatic_draw;
  GlobalVariables().Assign(saved.globals);
  LastInstanceId = saved.last_instance_id;
  LastTileId = saved.last_tile_id;
  AdaptRegionToRoom();
}

}  // namespace

std::string FunctionKeySaveName() { return "_save" + std::to_string(GameId) + ".sav"; }

void SetSaveNameRule(SaveNameRule refuses) { save_name_rule = refuses; }

bool SaveGame(std::string_view name) {
  if (save_name_rule != nullptr && save_name_rule(name)) {
    Report("In secure mode you cannot save game to file ", name);
    return false;
  }
  CStream stream;
  stream.WriteInteger(kSaveFileVersion);
  stream.WriteInteger(GameId);
  stream.WriteInteger(CurrentRoomIndex);
  stream.WriteInteger(TransitionKind);
  stream.WriteInteger(Score);
  stream.WriteInteger(Lives);
  stream.WriteReal(Health);
  stream.WriteInteger(CursorSprite);
  stream.WriteInteger(CursorFrame);
  stream.WriteBoolean(AutomaticDraw);
  GlobalVariables().SaveToStream(stream);
  stream.WriteInteger(static_cast<int32_t>(RunRooms.size()));
  for (const std::unique_ptr<CRoom>& room : RunRooms) {
    stream.WriteBoolean(room != nullptr);
    if (room != nullptr) room->SaveState(stream);
  }
  stream.WriteInteger(LastInstanceId);
  stream.WriteInteger(LastTileId);
  if (name.empty() || !stream.SaveToFile(platform::ResolvePath(name))) {
    Report("Failed to save game to file ", name);
    return false;
  }
  return true;
}

namespace {

// The bytes of the save file in a stream; false when there are none.
bool ReadSaveFile(std::string_view name, CStream& stream) {
  if (name.empty()) return false;
  const std::string native = platform::ResolvePath(name);
  platform::FileIdentity identity;
  std::string bytes;
  const platform::FileRead read =
      platform::RefreshRegularFile(native, kMaxSaveFileBytes, identity, bytes);
  if (read == platform::FileRead::Read) {
    stream = CStream(bytes.data(), bytes.size());
    return true;
  }
  // Only a failure to read something that is there as a file is reported.
  if (read != platform::FileRead::Missing && platform::FileExists(native))
    Report("Failed to load game from file ", name);
  return false;
}

}  // namespace

bool LoadGame(std::string_view name) {
  CStream stream;
  if (!ReadSaveFile(name, stream)) return false;
  if (stream.Remaining() < 8 || stream.ReadInteger() != kSaveFileVersion) {
    ReportRuntimeError(kOtherVersion, false);
    return false;
  }
  if (stream.ReadInteger() != GameId) {
    ReportRuntimeError("This is a save file for a different game!", false);
    return false;
  }
  SavedGame saved;
  if (!ReadSavedGame(stream, saved)) {
    ReportRuntimeError(kOtherVersion, false);
    return false;
  }
  Install(saved);
  return true;
}
