// CSound and its preparation through the sound player.
#include "media/Sound_Class.h"

#include <new>
#include <span>
#include <vector>

#include "base/Support_File.h"
#include "media/Sound_DirectX.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Path.h"

namespace {

std::span<const unsigned char> Bytes(const CStream& stream) {
  return {stream.Memory(), static_cast<size_t>(stream.Size())};
}

// The file's name after its last separator, and its extension from the last
// dot of that name (with the dot).
std::string NameOf(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ExtensionOf(const std::string& path) {
  std::string name = NameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

std::string TemporaryExtension(const std::string& file_type) {
  if (file_type.size() < 2 || file_type.size() > 17 || file_type[0] != '.') return {};
  for (size_t i = 1; i < file_type.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(file_type[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-';
    if (!plain) return {};
  }
  return file_type;
}

CSound::~CSound() { Clear(); }

void CSound::Clear() {
  kind = -1;
  file_type.clear();
  file_name.clear();
  data.reset();
  preload = true;
  effects = 0;
  volume = 1;
  pan = 0;
  if (slot >= 0) FreeSoundSlot(slot);
  slot = -1;
  temporary_file.clear();
}

bool CSound::Read(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kRecordVersion) return false;
  kind = stream.ReadInteger();
  stream.ReadString(file_type);
  stream.ReadString(file_name);
  if (stream.ReadBoolean()) data = stream.ReadCompressedStream();
  effects = stream.ReadInteger();
  volume = stream.ReadReal();
  pan = stream.ReadReal();
  preload = stream.ReadBoolean();
  return true;
}

bool CSound::LoadFromFile(const std::string& path, int32_t new_kind, bool new_preload) {
  Clear();
  // Only a regular file within the cap of a whole-file read, as pictures are
  // read: a pipe or a device could hold the game or feed it without end.
  std::vector<unsigned char> bytes;
  if (!platform::ReadWholeFile(platform::ResolvePath(path), bytes)) return false;
  std::unique_ptr<CStream> stream;
  try {
    stream = std::make_unique<CStream>(bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    return false;  // no memory for a second copy fails like a file that cannot be read
  }
  file_type = ExtensionOf(path);
  file_name = NameOf(path);
  data = std::move(stream);
  kind = new_kind;
  preload = new_preload;
  PrepareIfPreload();
  return true;
}

void CSound::PrepareIfPreload() {
  if (preload) Prepare();
}

void CSound::Prepare() {
  // A second preparation would leave the first slot playing with no way to
  // stop it.
  if (slot >= 0) return;
  if (kind >= 0 && kind != 3) {
    if (data == nullptr) return;
    slot = LoadSoundMemory(Bytes(*data), kind);
    if (slot < 0) kind = 3;  // for good: it plays through the media player from now on
  }
  if (kind == 3) {
    if (data != nullptr) {
      // The data goes only once it is safely in the file.
      std::string name = MakeTempFileName(TemporaryExtension(file_type));
      if (data->SaveToFile(name)) {
        temporary_file = name;
        data.reset();
      }
    }
    if (temporary_file.empty()) return;
    slot = LoadSoundFile(temporary_file, 3);
  }
  if (slot >= 0 && effects > 0) SetSoundEffects(slot, effects);
  if (slot >= 0) {
    SetSoundVolume(slot, 0, volume);
    SetSoundPan(slot, pan);
  }
}

void CSound::Discard() {
  if (slot >= 0) FreeSoundSlot(slot);
  slot = -1;
}

int32_t CSound::GetSlot() {
  if (slot < 0) Prepare();
  return slot;
}
