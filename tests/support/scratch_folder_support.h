// Test helper: a fresh folder of the test's own (made with mkdtemp, so no
// other process can have guessed its name), with the kinds of entries a file
// call may meet (files, folders, links, a pipe), removed afterwards. It does
// without the test framework, so benchmarks use it too.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-files-XXXXXX").string();
    // Without its folder a test's names would stand at the root of the file
    // system: nothing may go on.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    root_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder.
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // Writes the bytes to a file of that name in the folder; its full path.
  std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void Folder(const std::string& name) const { std::filesystem::create_directories(Path(name)); }
  void Link(const std::string& name, const std::string& target) const {
    std::filesystem::create_symlink(target, Path(name));
  }
  void Pipe(const std::string& name) const { ::mkfifo(Path(name).c_str(), 0600); }
  bool Exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(Path(name).c_str(), &st) == 0;
  }
  // Names in the folder, "." and ".." left out.
  int Count() const {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_)) ++n;
    return n;
  }

 private:
  std::string root_;
};
