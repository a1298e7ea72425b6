// Files and folders with the behaviour of the Windows file functions games
// expect: what exists, attribute bits, wildcard searches, copies and renames
// that never lose a file. Paths here are native (already through the path
// resolver).
//
// Game code (runner/, tools/writer) never calls the operating system, SDL or
// OpenGL directly: names and folders are asked of this unit, file contents
// go through platform/Platform_File.h, the environment through
// platform/Platform_Environment.h, processes through
// platform/Platform_Process.h. Only platform/ includes a system header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Windows attribute bits.
enum FileAttribute : uint32_t {
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrVolumeId = 8,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

// The one meaning of "a file of that name exists", for the file_exists
// built-in and the runner's own checks alike: the name leads, through any
// symbolic links, to something that is not a folder. A link to a file
// counts; a dangling link, or one to a folder, does not.
bool FileExists(const std::string& path);
// The name leads, through any links, to a folder.
bool DirectoryExists(const std::string& path);
// Anything at all has the name, links not followed: a file, a folder, a
// dangling link. A name for something new must pass this, not FileExists.
bool EntryExists(const std::string& path);
// The name leads to a regular file that this user may run.
bool IsExecutableFile(const std::string& path);

// Both names lead, through any links, to one and the same file or folder.
bool SameFile(const std::string& a, const std::string& b);

// The current directory's native path; empty when it cannot be read (it was
// removed, say).
std::string CurrentDirectory();

// Attributes of an existing entry: directory for folders, archive for other
// entries, read-only when it cannot be written, hidden for names starting
// with "." ("." and ".." excepted). Nothing when the entry does not exist.
std::optional<uint32_t> FileAttributes(const std::string& path);

// Removes a file (never a folder).
bool DeleteFileAt(const std::string& path);

// Renames a file or folder; fails, changing nothing, when the target exists.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Copies a regular file's bytes and permissions over the target (replaced
// atomically, as ReplaceRegularFile does: a link at the target is replaced
// itself, a folder, FIFO, device or socket there is refused). A source that
// is not a regular file fails without waiting. A target that is the source
// itself (the same file under any name) is left as it is, and the copy counts
// as done.
bool CopyFileOver(const std::string& from, const std::string& to);

// Creates the folder with every missing parent; true when it exists afterwards.
bool CreateDirectories(const std::string& path);
// Removes a folder that is empty (never a link to one); false otherwise.
bool RemoveEmptyFolder(const std::string& path);

// True when the 8-bit name matches the Windows wildcard mask: "*" any run of
// characters, "?" one character, letters without regard to case; a mask
// ending in ".*" also matches names without a dot ("*.*" matches every name)
// and one ending in a single "." matches only names without a dot.
bool MatchesWildcard(std::string_view name, std::string_view mask);

struct FoundFile {
  std::string name;         // 8-bit (Windows-1252), as scripts see it
  std::string native_name;  // as on disk
  uint32_t attributes = 0;
};

// The entries of a folder whose names match the mask: normal files always,
// hidden, system, volume-label and folder entries only when their bits are
// all in the attributes asked for. Sorted by name without regard to case,
// because directory order on Linux means nothing.
std::vector<FoundFile> FindFiles(const std::string& folder, std::string_view mask,
                                 uint32_t attributes);

}  // namespace platform
