// Test helper: where the sources and the build of this checkout are. The paths
// are compiled into one small source of the build alone, so every other test
// source compiles to the same text in any clone and the compiler cache serves it.
#pragma once

namespace kelvo_test {

// The checkout's root folder (where the top CMakeLists.txt is).
const char* SourceDir();
// The build folder (its programs are in bin/).
const char* BinaryDir();

}  // namespace kelvo_test
