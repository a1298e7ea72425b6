// Open files and whole files on POSIX descriptors.
#include "platform/Platform_File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_RegularFile.h"

namespace platform {

namespace {

int OpenFlags(FileAccess access, FileCreation creation, bool follow_link) {
  int flags = O_CLOEXEC | O_NONBLOCK;  // no open waits for a pipe's other end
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
  switch (creation) {
    case FileCreation::OpenExisting:
      break;
    case FileCreation::CreateOrTruncate:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileCreation::CreateOrAppend:
      flags |= O_CREAT | O_APPEND;
      break;
  }
  if (!follow_link) flags |= O_NOFOLLOW;
  return flags;
}

bool WriteAllTo(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A new file beside target, made exclusively so nothing already there (a
// link planted under the name included) is ever opened.
int CreateTempBeside(const std::string& target, std::string& temp) {
  static std::atomic<uint64_t> counter{std::random_device{}()};
  const std::string stem = FolderOfNativePath(target) + "/." + LeafOfNativePath(target) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t n = counter.fetch_add(0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    temp = stem;
    for (int i = 0; i < 8; ++i, n >>= 5) temp += "abcdefghijklmnopqrstuvwxyz012345"[n & 31];
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Open(const std::string& path, FileAccess access, FileCreation creation,
                      bool follow_link) {
  Close();
  if (path.empty()) return false;
  int fd;
  do {
    fd = ::open(path.c_str(), OpenFlags(access, creation, follow_link), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bool allowed = regular || (access == FileAccess::Read && !S_ISDIR(st.st_mode));
  // Reading a device or pipe waits for its data as a plain read does.
  if (allowed && !regular) allowed = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!allowed) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

int64_t FileHandle::Read(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  ssize_t n;
  do {
    n = ::read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool FileHandle::Write(std::string_view bytes) {
  return fd_ >= 0 && WriteAllTo(fd_, bytes.data(), bytes.size());
}

int64_t FileHandle::ReadAt(int64_t offset, void* buffer, size_t size) {
  if (fd_ < 0 || offset < 0) return -1;
  ssize_t n;
  do {
    n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool FileHandle::WriteAt(int64_t offset, const void* bytes, size_t size) {
  if (fd_ < 0 || offset < 0) return false;
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = ::pwrite(fd_, next, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    next += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t FileHandle::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileHandle::Close() {
  if (fd_ < 0) return false;
  // The descriptor is gone after close whatever it reports, EINTR included.
  bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  return ReadRegularFile(path, kMaxWholeFileBytes, bytes);
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
  return ReadRegularFile(path, kMaxWholeFileBytes, bytes);
}

namespace {

// Replaces target with what fill writes to a new file in its folder, renamed
// over it; see ReplaceRegularFile.
bool ReplaceWith(const std::string& target, std::optional<mode_t> mode, bool keep_mode,
                 const std::function<bool(int fd)>& fill) {
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0) {
    // A link there is replaced itself, like a missing file: the rename never
    // writes through it.
    if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return false;
    if (keep_mode && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }
  std::string temp;
  int fd = CreateTempBeside(target, temp);
  if (fd < 0) return false;
  // A file system without permission bits still takes the data.
  if (mode) (void)::fchmod(fd, *mode);
  bool ok = fill(fd);
  ok = ::close(fd) == 0 && ok;
  // Checked again just before the rename, which would replace whatever is there.
  struct stat now {};
  if (ok && ::lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode))
    ok = false;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool ReplaceRegularFile(const std::string& target, std::string_view data,
                        std::optional<mode_t> mode, bool keep_mode) {
  return ReplaceWith(target, mode, keep_mode,
                     [&](int fd) { return WriteAllTo(fd, data.data(), data.size()); });
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  // Opened without waiting, so a FIFO in the source's place cannot hold the
  // runner; only a regular file is copied.
  int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat src {};
  if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
    ::close(in);
    return false;
  }
  struct stat dst {};
  if (::stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
    ::close(in);  // copying a file onto itself would only truncate it
    return true;
  }
  bool ok = ReplaceWith(to, src.st_mode & 07777, false, [in](int out) {
    char buffer[65536];
    while (true) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0;
      if (!WriteAllTo(out, buffer, static_cast<size_t>(n))) return false;
    }
  });
  ::close(in);
  return ok;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Through the link to the file it names; a dangling link is replaced.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  return ReplaceRegularFile(target, bytes, std::nullopt, true);
}

bool FileHolds(const std::string& path, std::string_view bytes) {
  struct stat st {};
  const int fd = OpenRegularForReading(path, st);
  if (fd < 0) return false;
  bool same = static_cast<uint64_t>(st.st_size) == bytes.size();
  char buffer[65536];
  size_t at = 0;
  while (same && at < bytes.size()) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && std::memcmp(buffer, bytes.data() + at, static_cast<size_t>(n)) == 0;
    if (same) at += static_cast<size_t>(n);
  }
  // A file that grew since holds more than bytes.
  if (same) same = ::read(fd, buffer, 1) == 0;
  ::close(fd);
  return same;
}

}  // namespace platform
