// The identity of one version of a file (device, inode, size and change
// times), so a reader that keeps a file's parsed contents can tell with one
// stat whether anybody changed the file since.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

namespace platform {

struct FileIdentity {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  void Take(const struct stat& st) {
    known = true;
    dev = st.st_dev;
    ino = st.st_ino;
    size = st.st_size;
    mtime = st.st_mtim;
    ctime = st.st_ctim;
  }
  void Forget() { known = false; }
  // True when the identity is known and st describes the same version.
  bool Matches(const struct stat& st) const {
    return known && st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
           st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec &&
           st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec;
  }
};

}  // namespace platform
