// CSound: one sound of the game: the bytes of its file, how it plays, its
// effects, volume and pan, and the playback slot of the sound player once it
// is prepared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Support_Stream.h"

class CSound {
 public:
  static constexpr int32_t kRecordVersion = 600;

  CSound() { Clear(); }
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // The defaults; frees the data and the slot (a temporary file stays on
  // disk, only its name is forgotten).
  void Clear();
  // Reads the game data's record; false for a wrong version.
  bool Read(CStream& stream);
  // Loads the whole file; false when it does not exist (the sound is then
  // cleared).
  bool LoadFromFile(const std::string& file_name, int32_t kind, bool preload);
  void PrepareIfPreload();
  // Makes the playback slot, from memory or, for a multimedia sound, from a
  // temporary file. Does nothing while the sound has a slot.
  void Prepare();
  // Frees the slot; the data stays.
  void Discard();
  // The slot, prepared first when there is none (-1 when that fails).
  int32_t GetSlot();

  int32_t kind = -1;      // 0 normal, 1 background music, 2 3D, 3 multimedia; -1 empty
  std::string file_type;  // the file's extension with its dot
  std::string file_name;  // without its folder
  std::unique_ptr<CStream> data;
  bool preload = true;
  int32_t effects = 0;
  double volume = 1;
  double pan = 0;
  int32_t slot = -1;
  std::string temporary_file;  // native path, empty when none
};

// The extension a temporary file may take from a file type: the type itself
// when it is a plain ".ext" (letters, digits, '_' and '-', at most 16), else
// none.
std::string TemporaryExtension(const std::string& file_type);
