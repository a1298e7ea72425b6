// The game data loader: header, descrambling and the chapters in their order.
#include "runtime/Game_Data.h"

#include <string_view>
#include <utility>

#include "base/Option_Main.h"
#include "base/Support_Stream.h"
#include "platform/Platform_Message.h"
#include "runtime/Load_Form.h"

// Loads the game data in one forward pass: LoadGameData checks the header, descrambles the rest in
// place, reads the settings, then calls the readers of kChapters in stream order. The resource
// chapters share ReadResourceChapter, which hands each filled slot to the hooks registered for its
// kind, while the other readers fill the globals here. The loop cannot skip a chapter, so each
// reader must consume exactly its own bytes. Hooks must be registered before the load, and the
// room order is checked against the slots the rooms chapter recorded.
bool DebugMode = false;
int32_t GameId = 0;
std::array<uint8_t, 16> GameIdentifier{};
std::vector<std::string> LibraryInitCode;
std::vector<int32_t> RoomOrder;
int32_t LastInstanceId = 0;
int32_t LastTileId = 0;
GameInformationRecord GameInformation;

namespace {

constexpr std::string_view kNotValidMessage = "Error: Not a valid Lorvane 6 file.";
constexpr std::string_view kWrongVersionMessage = "Error: Wrong version number.";
constexpr std::string_view kResourceErrorMessage = "Error: Error in resource data.";

struct ResourceTableState {
  ResourceTableHooks hooks;
  int32_t slot_count = 0;
  // Which slots of the last read held a resource.
  std::vector<bool> filled;
};

// The array is built on the first call, so a table can be registered during static initialization
// whatever the order of the source files.
ResourceTableState& TableState(ResourceChapter kind) {
  static ResourceTableState tables[kResourceChapterCount];
  return tables[static_cast<int>(kind)];
}

void ShowError(std::string_view text) { platform::ShowMessage(text, platform::MessageKind::Error); }

// Every counted item takes at least item_size bytes, so a count the rest of the
// stream cannot hold fails before anything is sized by it.
void RequireItems(const CStream& stream, int32_t count, int64_t item_size) {
  // Widening before the multiplication keeps a large count from overflowing: 1073741824 items of 4
  // bytes ask for 4294967296 bytes. A negative count asks for nothing, so a caller that must
  // reject one tests it itself.
  if (count > 0) stream.Require(static_cast<int64_t>(count) * item_size);
}

void SkipIntegers(CStream& stream, int32_t count) {
  // A negative count skips nothing, so the stream never moves backwards.
  if (count <= 0) return;
  RequireItems(stream, count, 4);
  stream.Seek(static_cast<int64_t>(count) * 4, SeekOrigin::Current);
}

// The common form of every resource-table chapter.
bool ReadResourceChapter(CStream& stream, ResourceChapter kind) {
  ResourceTableState& table = TableState(kind);
  // Emptying comes before the version test, so a refused chapter does not leave the entries of an
  // earlier load behind.
  if (table.hooks.clear) table.hooks.clear();
  table.slot_count = 0;
  table.filled.clear();
  if (stream.ReadInteger() != ResourceChapterVersion(kind)) return false;
  const int32_t count = stream.ReadInteger();
  // This leaves as an exception for the caller of LoadGameData to report, while a wrong version
  // returns false and gets the resource error message.
  if (count < 0) throw StreamReadError("negative resource count");
  RequireItems(stream, count, 4);
  if (table.hooks.resize) table.hooks.resize(count);
  table.slot_count = count;
  table.filled.assign(static_cast<size_t>(count), false);
  std::string name;
  for (int32_t i = 0; i < count; ++i) {
    // An empty slot stores only this flag but keeps its index: flags 1, 0, 1 put the second
    // resource at index 2.
    if (!stream.ReadBoolean()) continue;
    stream.ReadString(name);
    // Without the hook the record cannot be passed over, because its length is not known here.
    if (!table.hooks.read_record || !table.hooks.read_record(stream, i, name)) return false;
    table.filled[static_cast<size_t>(i)] = true;
  }
  // These two counters follow the last room slot and must be consumed here, or the next chapter
  // would take the first one for its version.
  if (kind == ResourceChapter::Room) {
    LastInstanceId = stream.ReadInteger();
    LastTileId = stream.ReadInteger();
  }
  return true;
}

// Gives each kind a function of the plain signature that kChapters stores.
template <ResourceChapter kind>
bool ReadTable(CStream& stream) {
  return ReadResourceChapter(stream, kind);
}

bool ReadGameInformation(CStream& stream) {
  GameInformation = GameInformationRecord{};
  if (stream.ReadInteger() != kGameInformationVersion) return false;
  GameInformationRecord& info = GameInformation;
  info.background_color = stream.ReadInteger();
  info.show_in_game_window = stream.ReadBoolean();
  stream.ReadString(info.caption);
  info.left = stream.ReadInteger();
  info.top = stream.ReadInteger();
  info.width = stream.ReadInteger();
  info.height = stream.ReadInteger();
  info.border = stream.ReadBoolean();
  info.sizeable = stream.ReadBoolean();
  info.stay_on_top = stream.ReadBoolean();
  info.pause_game = stream.ReadBoolean();
  const std::unique_ptr<CStream> text = stream.ReadCompressedStream();
  // The bytes are copied, since the inflated stream is freed on return.
  info.text.assign(text->View());
  return true;
}

bool ReadLibraryInitCode(CStream& stream) {
  LibraryInitCode.clear();
  if (stream.ReadInteger() != kLibraryInitVersion) return false;
  const int32_t count = stream.ReadInteger();
  RequireItems(stream, count, 4);
  for (int32_t i = 0; i < count; ++i) LibraryInitCode.push_back(stream.ReadString());
  return true;
}

bool ReadRoomOrder(CStream& stream) {
  RoomOrder.clear();
  if (stream.ReadInteger() != kRoomOrderVersion) return false;
  const int32_t count = stream.ReadInteger();
  if (count < 1) return false;
  RequireItems(stream, count, 4);
  // The rooms chapter of the same load fills this, so it must stay ahead of the room order in
  // kChapters.
  const std::vector<bool>& rooms = TableState(ResourceChapter::Room).filled;
  RoomOrder.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = stream.ReadInteger();
    // An entry outside the table or on an empty slot names nothing to play.
    if (index < 0 || static_cast<size_t>(index) >= rooms.size() ||
        !rooms[static_cast<size_t>(index)])
      return false;
    // A room may be listed more than once. Entries accepted before a bad one remain when the
    // chapter fails.
    RoomOrder.push_back(index);
  }
  return true;
}

struct Chapter {
  int32_t progress;
  std::string_view caption;
  bool (*read)(CStream&);
};

// The chapters after the settings, in stream order.
constexpr Chapter kChapters[] = {
    {5, "Loading sounds", ReadTable<ResourceChapter::Sound>},
    {10, "Loading sprites", ReadTable<ResourceChapter::Sprite>},
    {23, "Loading backgrounds", ReadTable<ResourceChapter::Background>},
    {30, "Loading paths", ReadTable<ResourceChapter::Path>},
    {32, "Loading scripts", ReadTable<ResourceChapter::Script>},
    {34, "Loading fonts", ReadTable<ResourceChapter::Font>},
    {36, "Loading time lines", ReadTable<ResourceChapter::TimeLine>},
    {38, "Loading objects", ReadTable<ResourceChapter::Object>},
    {41, "Loading rooms", ReadTable<ResourceChapter::Room>},
    {45, "Loading help", ReadGameInformation},
    {47, "Loading library init code", ReadLibraryInitCode},
    {49, "Loading room order", ReadRoomOrder},
};

}  // namespace

void RegisterResourceTable(ResourceChapter kind, ResourceTableHooks hooks) {
  TableState(kind).hooks = std::move(hooks);
}

void ClearResourceTables() {
  for (int k = 0; k < kResourceChapterCount; ++k) TableState(static_cast<ResourceChapter>(k)) = {};
}

void ResetGameData() {
  DebugMode = false;
  GameId = 0;
  GameIdentifier = {};
  LibraryInitCode.clear();
  RoomOrder.clear();
  LastInstanceId = 0;
  LastTileId = 0;
  GameInformation = GameInformationRecord{};
  // No hook is called here, so the registered tables keep their contents until their chapter is
  // next read.
  for (int k = 0; k < kResourceChapterCount; ++k) {
    ResourceTableState& table = TableState(static_cast<ResourceChapter>(k));
    table.slot_count = 0;
    table.filled.clear();
  }
}

int32_t ResourceSlotCount(ResourceChapter kind) { return TableState(kind).slot_count; }

bool LoadGameData(CStream& stream) {
  // Only the header values are reset here; each chapter's results last until its own reader clears
  // them.
  DebugMode = false;
  GameId = 0;
  GameIdentifier = {};
  stream.SetPosition(0);
  if (stream.ReadInteger() != kGameDataMagic) {
    ShowError(kNotValidMessage);
    return false;
  }
  // Both filler counts precede the fillers, and the seed lies between the two runs. With counts 3
  // and 2, the seed is at byte 24, the second run covers bytes 32 to 39, and descrambling starts
  // at byte 45.
  const int32_t filler_a = stream.ReadInteger();
  const int32_t filler_b = stream.ReadInteger();
  SkipIntegers(stream, filler_a);
  const int32_t seed = stream.ReadInteger();
  stream.ReadInteger();
  SkipIntegers(stream, filler_b);
  stream.ReadInteger();
  // The byte at the position itself stays as it is.
  CStream::Descramble(stream, seed, stream.Position() + 1, 0);
  stream.ReadInteger();
  stream.ReadInteger();
  // This value is read after descrambling, so a wrong seed or start position shows up here as an
  // invalid file before the version is looked at.
  if (stream.ReadInteger() != kGameDataSecondMagic) {
    ShowError(kNotValidMessage);
    return false;
  }
  if (stream.ReadInteger() != kGameDataVersion) {
    ShowError(kWrongVersionMessage);
    return false;
  }
  DebugMode = stream.ReadBoolean();
  GameId = stream.ReadInteger();
  stream.ReadBuffer(GameIdentifier.data(), GameIdentifier.size());

  if (!LoadSettings(stream)) {
    ShowError(kResourceErrorMessage);
    return false;
  }
  SetUpLoadForm(DebugMode);
  for (const Chapter& chapter : kChapters) {
    ShowLoadProgress(chapter.progress, chapter.caption);
    // The first failure ends the load, since the position of the next chapter is then unknown.
    if (!chapter.read(stream)) {
      ShowError(kResourceErrorMessage);
      return false;
    }
  }
  return true;
}
