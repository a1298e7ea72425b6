// The sound table and its chapter.
#include "media/Sound_Main.h"

#include <memory>
#include <vector>

#include "base/Support_Stream.h"
#include "script/Code_Constant.h"

namespace {

constexpr int32_t kChapterVersion = 400;

struct SoundTable {
  std::vector<std::unique_ptr<CSound>> slots;
  std::vector<std::string> names;
};

// Never destroyed: a sound frees its slot in the sound player, which the end
// of a run frees in order (ShutdownRunState), never a destructor at exit.
SoundTable& Table() {
  static SoundTable& table = *new SoundTable;
  return table;
}

}  // namespace

void ClearSounds() {
  // The sounds free their slots before the table forgets them.
  Table().slots.clear();
  Table().names.clear();
  ClearResourceNames(ResourceKind::kSound);
}

void FreeAllSounds() { ClearSounds(); }

void ResizeSounds(int32_t count) {
  ClearSounds();
  if (count < 0) count = 0;
  Table().slots.resize(static_cast<size_t>(count));
  Table().names.resize(static_cast<size_t>(count));
}

bool ReadSound(CStream& stream, int32_t index, const std::string& name) {
  if (index < 0 || index >= SoundCount()) return false;
  auto sound = std::make_unique<CSound>();
  // The entry holds the sound even when its record fails, as the entries
  // read so far stay.
  CSound* raw = sound.get();
  Table().slots[static_cast<size_t>(index)] = std::move(sound);
  Table().names[static_cast<size_t>(index)] = name;
  SetResourceName(ResourceKind::kSound, index, name);
  return raw->Read(stream);
}

bool LoadSounds(CStream& stream) {
  ClearSounds();
  if (stream.ReadInteger() != kChapterVersion) return false;
  const int32_t count = stream.ReadInteger();
  // Each entry takes at least its flag: a count the stream cannot hold fails
  // before anything is sized by it.
  if (count < 0 || stream.Remaining() / 4 < count) return false;
  ResizeSounds(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!stream.ReadBoolean()) continue;
    const std::string name = stream.ReadString();
    if (!ReadSound(stream, i, name)) return false;
  }
  return true;
}

bool PreloadSounds() {
  for (auto& sound : Table().slots) {
    if (sound != nullptr) sound->PrepareIfPreload();
  }
  return true;
}

int32_t SoundCount() { return static_cast<int32_t>(Table().slots.size()); }

bool SoundExists(int32_t index) {
  return index >= 0 && index < SoundCount() && Table().slots[static_cast<size_t>(index)] != nullptr;
}

const std::string& SoundName(int32_t index) {
  static const std::string undefined = "<undefined>";
  return SoundExists(index) ? Table().names[static_cast<size_t>(index)] : undefined;
}

int32_t FindSound(std::string_view name) {
  for (int32_t i = 0; i < SoundCount(); ++i) {
    if (SoundExists(i) && Table().names[static_cast<size_t>(i)] == name) return i;
  }
  return -1;
}

CSound* GetSound(int32_t index) {
  if (index < 0 || index >= SoundCount()) return nullptr;
  return Table().slots[static_cast<size_t>(index)].get();
}

int32_t AddSound(const std::string& file_name, int32_t kind, bool preload) {
  const int32_t index = SoundCount();
  Table().slots.push_back(std::make_unique<CSound>());
  Table().names.push_back("__newsound" + std::to_string(index));
  if (!Table().slots.back()->LoadFromFile(file_name, kind, preload)) {
    Table().slots.pop_back();
    Table().names.pop_back();
    return -1;
  }
  SetResourceName(ResourceKind::kSound, index, Table().names.back());
  return index;
}

bool ReplaceSound(int32_t index, const std::string& file_name, int32_t kind, bool preload) {
  if (index < 0 || index >= SoundCount()) return false;
  auto& slot = Table().slots[static_cast<size_t>(index)];
  if (slot == nullptr) slot = std::make_unique<CSound>();
  return slot->LoadFromFile(file_name, kind, preload);
}

bool DeleteSound(int32_t index) {
  if (!SoundExists(index)) return false;
  Table().slots[static_cast<size_t>(index)].reset();
  Table().names[static_cast<size_t>(index)].clear();
  EraseResourceName(ResourceKind::kSound, index);
  return true;
}
