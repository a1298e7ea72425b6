// Files the runner keeps for a game (INI files, the registry store): read
// only when they are regular files of a bounded size, and replaced whole by a
// temporary file renamed over them, never written onto anything else.
//
// A FIFO, device or socket in a file's place is never opened for reading, so
// it cannot hold the runner or make it read without end; a link to one is
// never replaced by a regular file, so a game cannot destroy a device node.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_FileIdentity.h"

namespace platform {

enum class FileRead {
  Unchanged,   // the file is still the version identity names; text untouched
  Read,        // text holds the whole file; identity names that version
  Missing,     // nothing is there
  NotRegular,  // a folder, FIFO, device or socket is there
  TooLarge,    // a regular file beyond the cap; identity names it, text is empty
  Failed,      // a regular file that could not be opened or read
};

// Reads the file at path (links followed) unless it is still the version
// identity names. identity is forgotten unless the result is Read, TooLarge
// or Unchanged.
FileRead RefreshRegularFile(const std::string& path, size_t max_bytes, FileIdentity& identity,
                            std::string& text);

// Opens the regular file at path (links followed) for reading, with its
// status in st: the descriptor, or -1 for anything else (a FIFO or device is
// never opened, so nothing holds the reader or feeds it without end) or when
// it cannot be opened.
int OpenRegularForReading(const std::string& path, struct stat& st);

// Reads the whole regular file at path (links followed) into bytes. False,
// bytes empty, when nothing or anything but a regular file is there (a FIFO
// or device is never opened, so nothing holds the reader or feeds it without
// end), when the file holds more than max_bytes, or when it cannot be read.
bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string& bytes);
bool ReadRegularFile(const std::string& path, size_t max_bytes, std::vector<unsigned char>& bytes);

// The file a write in place at path would reach: symbolic links followed to
// their end, which need not exist yet. Nothing when the links loop or end at
// something other than a regular file.
std::optional<std::string> RegularWriteTarget(const std::string& path);

// Replaces target, a path from RegularWriteTarget, with data: a temporary
// file in target's own folder, renamed over it. The file gets mode (0666 less
// the umask without one), or keeps the permission bits it had when keep_mode
// is set and it exists. A link at target is itself replaced. False, changing
// nothing, when a folder, FIFO, device or socket is at target or the data
// cannot be written.
bool ReplaceRegularFile(const std::string& target, std::string_view data,
                        std::optional<mode_t> mode, bool keep_mode);

}  // namespace platform
