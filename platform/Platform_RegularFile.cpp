// Bounded reads and atomic replacements of regular files only.
#include "platform/Platform_RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Path.h"

namespace platform {

namespace {

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinkHops = 40;

// Reads at most max_bytes + 1 bytes, so a file that grew past the cap is seen.
FileRead ReadOpened(int fd, size_t max_bytes, FileIdentity& identity, std::string& text) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FileRead::Failed;
  if (!S_ISREG(st.st_mode)) return FileRead::NotRegular;
  if (identity.Matches(st)) return FileRead::Unchanged;
  text.clear();
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
    identity.Take(st);
    return FileRead::TooLarge;
  }
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileRead::Failed;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > max_bytes) {
      text.clear();
      identity.Take(st);
      return FileRead::TooLarge;
    }
  }
  identity.Take(st);
  return FileRead::Read;
}

// Reads the opened regular file into bytes, growing them as they fill: the
// size the file had when it was opened is only where reading starts.
template <typename Bytes>
bool ReadWholeOpened(int fd, size_t max_bytes, Bytes& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) return false;
  // One byte more than the file holds, so that its end is seen at once.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t length = 0;
  for (;;) {
    if (length == bytes.size()) {
      if (length > max_bytes) return false;
      bytes.resize(std::min(max_bytes + 1, length + length / 2 + 4096));
    }
    ssize_t n = ::read(fd, bytes.data() + length, bytes.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  if (length > max_bytes) return false;
  bytes.resize(length);
  return true;
}

template <typename Bytes>
bool ReadRegularInto(const std::string& path, size_t max_bytes, Bytes& bytes) {
  bytes.clear();
  struct stat st {};
  const int fd = OpenRegularForReading(path, st);
  if (fd < 0) return false;
  bool ok = false;
  try {
    ok = ReadWholeOpened(fd, max_bytes, bytes);
  } catch (const std::bad_alloc&) {
    // A file larger than the memory there is fails like one that cannot be read.
  }
  ::close(fd);
  if (!ok) Bytes().swap(bytes);
  return ok;
}

}  // namespace

int OpenRegularForReading(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // Non-blocking, so a FIFO put there since the stat cannot hold the reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string& bytes) {
  return ReadRegularInto(path, max_bytes, bytes);
}

bool ReadRegularFile(const std::string& path, size_t max_bytes, std::vector<unsigned char>& bytes) {
  return ReadRegularInto(path, max_bytes, bytes);
}

FileRead RefreshRegularFile(const std::string& path, size_t max_bytes, FileIdentity& identity,
                            std::string& text) {
  // Only a regular file is opened: opening a device can have effects of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    identity.Forget();
    return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    identity.Forget();
    return FileRead::NotRegular;
  }
  if (identity.Matches(st)) return FileRead::Unchanged;
  // Non-blocking, so a FIFO put there since the stat cannot hold the runner.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    identity.Forget();
    return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
  }
  FileRead result = ReadOpened(fd, max_bytes, identity, text);
  ::close(fd);
  if (result != FileRead::Read && result != FileRead::TooLarge && result != FileRead::Unchanged)
    identity.Forget();
  return result;
}

std::optional<std::string> RegularWriteTarget(const std::string& path) {
  std::string target = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0)
      return errno == ENOENT ? std::optional<std::string>(target) : std::nullopt;
    if (S_ISREG(st.st_mode)) return target;
    if (!S_ISLNK(st.st_mode)) return std::nullopt;
    char link[PATH_MAX];
    ssize_t n = ::readlink(target.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return std::nullopt;
    std::string next(link, static_cast<size_t>(n));
    // A relative link is read from the folder that holds it.
    target = next.front() == '/' ? next : FolderOfNativePath(target) + "/" + next;
  }
  return std::nullopt;
}

// ReplaceRegularFile is in Platform_File.cpp beside the other whole-file write.

}  // namespace platform
