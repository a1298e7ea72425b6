// Open files and whole files: the one way game code reads and writes a file's
// bytes.
//
// Game code (runner/, tools/writer) never calls the operating system, SDL or
// OpenGL itself; it asks platform/ (see platform/Platform_FileSystem.h for
// names and folders, platform/Platform_Environment.h for the environment).
// Paths here are native (already through the path resolver).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileAccess { Read, Write, ReadWrite };

enum class FileCreation {
  OpenExisting,      // fails when the file is missing; nothing is emptied
  CreateOrTruncate,  // made when missing, emptied when there
  CreateOrAppend,    // made when missing; every write goes to the end
};

// One open file, closed when the handle goes. A handle has a current position
// for Read and Write; ReadAt and WriteAt use their own and leave it alone.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens (after closing what was open). A folder is never opened. With
  // Write or ReadWrite access only a regular file is: a device, pipe or
  // socket at the name is refused before a byte reaches it, and no open
  // waits for the other end of a pipe. With follow_link false a symbolic
  // link as the last component is refused. New files get mode 0666 less the
  // umask.
  bool Open(const std::string& path, FileAccess access, FileCreation creation,
            bool follow_link = true);
  bool IsOpen() const { return fd_ >= 0; }

  // Up to size bytes from the current position: the count read, 0 at the
  // end, -1 when reading fails.
  int64_t Read(void* buffer, size_t size);
  // Every byte, at the current position (at the end in append mode).
  bool Write(std::string_view bytes);
  // As Read and Write, at a byte offset (not below 0).
  int64_t ReadAt(int64_t offset, void* buffer, size_t size);
  bool WriteAt(int64_t offset, const void* bytes, size_t size);
  // The file's size in bytes; -1 when it cannot be read.
  int64_t Size() const;

  // False when nothing was open or the system reports a failed close; the
  // handle is closed afterwards either way.
  bool Close();

 private:
  int fd_ = -1;
};

// Whole files are read up to this size: beyond it a file is refused unread.
inline constexpr size_t kMaxWholeFileBytes = size_t{1} << 30;

// Reads the whole file into bytes: a regular file of at most
// kMaxWholeFileBytes (ReadRegularFile), links followed. False, bytes empty,
// for anything else (missing, a folder, FIFO or device, too large) or when
// it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// Replaces the file's contents atomically: the bytes go to a new file in the
// same folder, which is then renamed over the name, so a reader sees the old
// file or the new one and a failed write leaves the old one as it was. A
// symbolic link is written through to the file it names (a dangling link is
// replaced). A replaced file keeps its permission bits; a new one gets 0666
// less the umask. False, changing nothing, when anything but a regular file
// (a folder, device, pipe or socket) has the name, or when any step fails.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Whether the regular file at path (links followed) holds exactly bytes. It
// reads no further than the first difference, and nothing when the sizes
// differ; a folder, FIFO or device is never opened.
bool FileHolds(const std::string& path, std::string_view bytes);

}  // namespace platform
