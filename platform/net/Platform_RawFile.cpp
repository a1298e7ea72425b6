// Raw files on POSIX descriptors.
#include "platform/net/Platform_RawFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::net {

// Opens, moves and measures files through plain descriptors, which the caller owns until
// CloseFile. The open functions refuse a null or empty path and retry when a signal interrupts
// them. Reads, writes and SetFileOffset share the descriptor's one offset, so users of the same
// handle affect each other's position.
FileHandle OpenFile(const char* path, FileAccess access) {
  if (path == nullptr || *path == '\0') return kInvalidFile;
  int flags = O_CREAT | O_CLOEXEC;
  switch (access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  int f;
  do {
    f = ::open(path, flags, 0666);
  } while (f < 0 && errno == EINTR);
  return f < 0 ? kInvalidFile : f;
}

FileHandle OpenFileForReading(const char* path) {
  if (path == nullptr || *path == '\0') return kInvalidFile;
  int f;
  do {
    // Not blocking: a FIFO of that name must not hang the caller.
    f = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return kInvalidFile;
  struct stat st {};
  // Opening a directory for reading succeeds too, so the type is checked on the open descriptor,
  // which cannot be swapped for another file in between.
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(f);
    return kInvalidFile;
  }
  return f;
}

FileHandle CreateFileForWriting(const char* path) {
  if (path == nullptr || *path == '\0') return kInvalidFile;
  int f;
  do {
    f = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (f < 0 && errno == EINTR);
  return f < 0 ? kInvalidFile : f;
}

bool CloseFile(FileHandle f) { return f >= 0 && ::close(f) == 0; }

std::size_t WriteFile(FileHandle f, const void* data, std::size_t n) {
  std::size_t done = 0;
  const auto* p = static_cast<const unsigned char*>(data);
  while (done < n) {
    // The system may take only part: if 4 of 10 bytes go, the next turn writes the remaining 6
    // from p + 4.
    const ssize_t r = ::write(f, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::size_t ReadFile(FileHandle f, void* data, std::size_t n) {
  std::size_t done = 0;
  auto* p = static_cast<unsigned char*>(data);
  while (done < n) {
    const ssize_t r = ::read(f, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    // Zero is the end of the file and a negative result an error; both keep the bytes already
    // read, so a short count does not tell which happened.
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::int64_t FileOffset(FileHandle f) { return ::lseek(f, 0, SEEK_CUR); }

std::int64_t SetFileOffset(FileHandle f, std::int64_t offset) {
  if (offset < 0) return -1;
  // An offset beyond the end is accepted and does not change the size until something is written
  // there.
  return ::lseek(f, offset, SEEK_SET);
}

std::int64_t FileSize(FileHandle f) {
  struct stat st {};
  if (::fstat(f, &st) != 0) return -1;
  return st.st_size;
}

}  // namespace platform::net
