// Test helper: where the sources and the build of this checkout are. The paths
// are compiled into one small source of the build alone, so every other test
// source compiles to the same text in any clone and the compiler cache serves it.
#pragma once

#include <string>

namespace kelvo_test {

// The checkout's root folder (where the top CMakeLists.txt is).
const char* SourceDir();
// The build folder (its programs are in bin/).
const char* BinaryDir();

// A program or library the build wrote into bin/.
inline std::string BuiltFile(const std::string& name) {
  return std::string(BinaryDir()) + "/bin/" + name;
}

}  // namespace kelvo_test
