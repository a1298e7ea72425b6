// Files and folders on POSIX with the Windows file functions' behaviour.
#include "platform/Platform_FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/Platform_Path.h"

namespace platform {

namespace {

uint32_t AttributesOf(const std::string& path, const std::string& leaf, const struct stat& st) {
  // Directory and archive exclude each other: whatever is not a folder, devices included, is
  // marked archive.
  uint32_t attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  // Read-only when no write bit is set for anybody (0444 & 0222 is 0) or when this process may not
  // write. The first test matters for root, whom access() lets write regardless of the bits.
  if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) attributes |= kAttrReadOnly;
  // "." and ".." are exempt, so FindFiles treats them as ordinary folders, not hidden ones.
  if (!leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != "..") attributes |= kAttrHidden;
  return attributes;
}

bool WildcardFrom(std::string_view name, size_t n, std::string_view mask, size_t m) {
  // Iterative match with one backtrack point for the last "*".
  size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, so a "*" in the mask is a wildcard even where the name
    // holds a "*". It first stands for nothing and grows only when a later comparison fails.
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_name = n;
    } else if (m < mask.size() &&
               (mask[m] == '?' || ToLower1252(static_cast<unsigned char>(mask[m])) ==
                                      ToLower1252(static_cast<unsigned char>(name[n])))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      // Lets the last "*" take one more character and retries the mask after it. With "abcb" and
      // "*b", the first b matches too early; the star then grows to "abc" and the final b fits.
      m = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Anything but stars left in the mask means the name was too short.
  return m == mask.size();
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a dangling link does not exist here, while a device or FIFO does.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  // lstat looks at the entry itself, so a dangling link counts.
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // Folders usually carry execute bits too, hence the test for a regular file.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {
  }, y{};
  // Device and inode together identify a file, so hard links and symbolic links to it compare
  // equal. If either path cannot be read, the answer is false.
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

std::string CurrentDirectory() {
  // With a null buffer getcwd allocates one of the needed size, which must be freed here.
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return std::string();
  std::string folder = cwd;
  std::free(cwd);
  return folder;
}

std::optional<uint32_t> FileAttributes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The type and mode are those of a link's target, but the hidden test uses the link's own name.
  return AttributesOf(path, LeafOfNativePath(path), st);
}

bool DeleteFileAt(const std::string& path) {
  struct stat st {};
  // Because lstat does not follow links, a link to a folder is deletable as an entry; unlink then
  // removes the link and leaves its target.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean that the flag is not supported; any other, such as an existing target,
  // is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link fails when the target exists.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    // If the old name cannot be removed, the new one is taken back, so a failure does not leave
    // the file under two names.
    if (::unlink(from.c_str()) != 0) {
      ::unlink(to.c_str());
      return false;
    }
    return true;
  }
  // Folders cannot be hard-linked. The target must be absent, because a plain rename would replace
  // an empty folder.
  if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// CopyFileOver is in Platform_File.cpp beside the other whole-file writes.

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  // The search starts at 1 to skip a leading "/": "/a/b/c" makes "/a", then "/a/b", and the full
  // path after the loop. Failures of mkdir are ignored, since existing levels fail too; the final
  // check decides.
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
    ::mkdir(path.substr(0, pos).c_str(), 0777);
  ::mkdir(path.c_str(), 0777);
  return DirectoryExists(path);
}

bool RemoveEmptyFolder(const std::string& path) {
  struct stat st {};
  // A link to a folder is refused, and rmdir itself fails on a folder that is not empty.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::rmdir(path.c_str()) == 0;
}

bool MatchesWildcard(std::string_view name, std::string_view mask) {
  if (WildcardFrom(name, 0, mask, 0)) return true;
  bool dotless = name.find('.') == std::string_view::npos;
  if (!dotless) return false;
  // A name without a dot is matched as if it ended in one: "README" fails against "*.*", then fits
  // the remaining "*".
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*")
    return WildcardFrom(name, 0, mask.substr(0, mask.size() - 2), 0);
  // Likewise "read." finds "read", but a mask ending in two dots gets no such second try.
  if (!mask.empty() && mask.back() == '.' && (mask.size() < 2 || mask[mask.size() - 2] != '.'))
    return WildcardFrom(name, 0, mask.substr(0, mask.size() - 1), 0);
  return false;
}

std::vector<FoundFile> FindFiles(const std::string& folder, std::string_view mask,
                                 uint32_t attributes) {
  std::vector<FoundFile> found;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  // Only these bits can exclude an entry; read-only and archive do not filter.
  constexpr uint32_t kSpecial = kAttrHidden | kAttrSystem | kAttrVolumeId | kAttrDirectory;
  std::string prefix = folder.empty() ? "" : (folder.back() == '/' ? folder : folder + "/");
  while (dirent* entry = ::readdir(dir)) {
    std::string native = entry->d_name;
    // The mask is compared with the 8-bit name, while the native spelling is kept for system
    // calls.
    std::string name = Utf8ToWindows1252(native);
    if (!MatchesWildcard(name, mask)) continue;
    struct stat st {};
    std::string full = prefix + native;
    // The fallback to lstat keeps dangling links in the list; they come out as archive and
    // read-only, as access() fails on them.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    uint32_t own = AttributesOf(full, native, st);
    // Each special bit an entry has must be requested: a folder named ".x" needs both directory
    // and hidden. Ordinary files pass whatever is requested.
    if ((own & kSpecial & ~attributes) != 0) continue;
    found.push_back(FoundFile{std::move(name), std::move(native), own});
  }
  ::closedir(dir);
  // readdir promises no order. Names sort without regard to case, a prefix before the longer name,
  // and the native spelling settles ties such as "A" and "a", so the result is repeatable.
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = ToLower1252(static_cast<unsigned char>(a.name[i]));
      unsigned char y = ToLower1252(static_cast<unsigned char>(b.name[i]));
      if (x != y) return x < y;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.native_name < b.native_name;
  });
  return found;
}

}  // namespace platform
