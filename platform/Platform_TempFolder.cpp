// Private scratch folders on POSIX.
#include "platform/Platform_TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

PrivateFolderResult MakePrivateFolder(const std::string& path) {
  // mkdir fails on any existing entry, a link included.
  if (::mkdir(path.c_str(), 0700) == 0) return PrivateFolderResult::Made;
  return errno == EEXIST ? PrivateFolderResult::NameTaken : PrivateFolderResult::Failed;
}

void RemovePrivateFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) names.push_back(name);
  }
  // Removed through the folder's descriptor: a folder swapped for a link
  // meanwhile does not redirect them.
  for (const std::string& name : names) ::unlinkat(fd, name.c_str(), 0);
  ::closedir(dir);  // closes fd
  ::rmdir(path.c_str());
}

}  // namespace platform
