// The sound table: every sound of the game by index, with its name. Ids are
// never reused by the table: deleting empties an entry, adding appends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/Sound_Class.h"

class CStream;

// The sounds chapter: version 400, the count, then per entry an exists flag,
// the name and the record.
bool LoadSounds(CStream& stream);
// The chapter reader's hooks: empty the table, size it, read one record.
void ClearSounds();
void ResizeSounds(int32_t count);
bool ReadSound(CStream& stream, int32_t index, const std::string& name);

// Prepares every sound that asks for it, in index order; always true.
bool PreloadSounds();
void FreeAllSounds();
int32_t SoundCount();
bool SoundExists(int32_t index);
const std::string& SoundName(int32_t index);
int32_t FindSound(std::string_view name);
CSound* GetSound(int32_t index);
int32_t AddSound(const std::string& file_name, int32_t kind, bool preload);
bool ReplaceSound(int32_t index, const std::string& file_name, int32_t kind, bool preload);
bool DeleteSound(int32_t index);
