// Private scratch folders on POSIX.
#include "platform/Platform_TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

PrivateFolderResult MakePrivateFolder(const std::string& path) {
  // mkdir fails on any existing entry, a link included.
  if (::mkdir(path.c_str(), 0700) == 0) return PrivateFolderResult::Made;
  return errno == EEXIST ? PrivateFolderResult::NameTaken : PrivateFolderResult::Failed;
}

void RemovePrivateFolder(const char* path) {
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(dirent64) char buffer[4096];
  bool removed_any = true;
  // Unlinking while reading may skip entries; read again until a pass removes
  // nothing. Removed through the folder's descriptor: a folder swapped for a
  // link meanwhile does not redirect them.
  while (removed_any) {
    removed_any = false;
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::getdents64(fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
          struct stat st {};
          if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_DIR;
        }
        if ((type == DT_REG || type == DT_LNK) && ::unlinkat(fd, entry->d_name, 0) == 0)
          removed_any = true;
      }
    }
  }
  ::close(fd);
  ::rmdir(path);
}

void RemovePrivateFolder(const std::string& path) { RemovePrivateFolder(path.c_str()); }

}  // namespace platform
