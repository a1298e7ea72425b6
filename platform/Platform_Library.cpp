// Shared libraries on dlopen and dlsym.
#include "platform/Platform_Library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

bool IsRegularFile(const std::string& native_path) {
  struct stat st {};
  return ::stat(native_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool IsLoadableLibrary(const std::string& native_path) {
  // Opened without waiting: a FIFO or a device never holds the open up; only a regular file
  // is read.
  const int fd = ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  Elf64_Ehdr header{};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t got = regular ? ::pread(fd, &header, sizeof header, 0) : 0;
  ::close(fd);
  if (got != static_cast<ssize_t>(sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return false;
  return header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
         header.e_machine == EM_X86_64 && header.e_type == ET_DYN;
}

LibraryHandle OpenLibrary(const std::string& native_path) {
  if (native_path.empty() || native_path.front() != '/') return nullptr;
  // The loader would wait on a FIFO for good.
  if (!IsRegularFile(native_path)) return nullptr;
  return ::dlopen(native_path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(LibraryHandle library, const std::string& name) {
  if (library == nullptr || name.empty()) return nullptr;
  return ::dlsym(library, name.c_str());
}

void CloseLibrary(LibraryHandle library) {
  if (library != nullptr) ::dlclose(library);
}

}  // namespace platform
