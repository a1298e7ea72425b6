// The game executable: the container at a fixed offset of the game file with
// its options, the extension library, the included files and the game data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_Path.h"

inline constexpr int64_t kContainerOffset = 567991;
inline constexpr int32_t kContainerMagic = 11537363;
inline constexpr int32_t kContainerVersion = 11955279;

// Delete the included files this run wrote when the runner ends.
extern bool DeleteAtEnd;
// Full paths of the included files this run wrote, in the order written.
extern std::vector<std::string> IncludedFiles;
// Full paths of the folders this run made for them, outermost first.
extern std::vector<std::string> IncludedFolders;
// Forgets the included files and folders (which stay on disk) and the flag.
void ResetGameExecutable();
// Deletes the included files this run wrote, then the folders it made for
// them as far as they are empty; what cannot go is skipped.
void DeleteIncludedFiles();

// What an included file's name may be: a relative name that stays inside
// the folder it is extracted to (no "..", no drive letter, no leading
// separator, no NUL) and ends in a file's name. Folders in it ("\" or "/"
// between the parts) are made when missing. The game writer refuses any
// other name; the loader skips it.
inline bool IsIncludedFileName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos || !platform::IsContainedRelativePath(name))
    return false;
  const size_t separator = name.find_last_of("\\/");
  const std::string_view leaf =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  return !leaf.empty() && leaf != ".";
}

// Reads the container of the file at path, extracts its files and loads the
// game data. Never throws: every failure shows its one message through the
// message sink and returns false (a damaged file reports "Failed to load the
// game data. File seems corrupted.").
bool LoadGameExecutable(const std::string& path);

// Stands in for loading the Direct3D extension library: the runner's own
// matrix maths is always there.
bool LoadD3DX();
