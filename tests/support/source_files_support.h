// The project's own sources, read as text by the tests that check rules of
// the code without a compiler.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

struct RSourceFile {
  std::string path;  // relative to the source root, "/" separated
  std::string text;
};

// Every .cpp and .h file below the folders (relative to the root), read whole.
inline std::vector<RSourceFile> ReadSourceFiles(const std::filesystem::path& root,
                                                std::initializer_list<const char*> folders) {
  namespace fs = std::filesystem;
  std::vector<RSourceFile> files;
  for (const char* folder : folders) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      files.push_back({fs::relative(entry.path(), root).generic_string(), text.str()});
    }
  }
  return files;
}
