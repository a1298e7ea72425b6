// The game executable: the container at a fixed offset of the game file with
// its options, the extension library, the included files and the game data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int64_t kContainerOffset = 567991;
inline constexpr int32_t kContainerMagic = 11537363;
inline constexpr int32_t kContainerVersion = 11955279;

// Delete the included files this run wrote when the runner ends.
extern bool DeleteAtEnd;
// Full paths of the included files this run wrote, in the order written.
extern std::vector<std::string> IncludedFiles;
// Forgets the included files (which stay on disk) and the flag.
void ResetGameExecutable();

// Reads the container of the file at path, extracts its files and loads the
// game data. Never throws: every failure shows its one message through the
// message sink and returns false (a damaged file reports "Failed to load the
// game data. File seems corrupted.").
bool LoadGameExecutable(const std::string& path);

// Stands in for loading the Direct3D extension library: the runner's own
// matrix maths is always there.
bool LoadD3DX();
