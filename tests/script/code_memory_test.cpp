// What compiling keeps: the memory still held once a large code object is
// gone.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "script/Code_Main.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count (its allocator takes the place of malloc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the heap has handed out and not had back.
size_t HeldBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

TEST(CompileMemory, ALargeCodeObjectLeavesLittleHeldOnceFreed) {
  // The names are met first here, so their entries are not counted below.
  {
    CCode small("memory_a = memory_b + 1;", false);
    ASSERT_TRUE(small.Compile());
  }
  std::string text;
  while (text.size() < (size_t{2} << 20)) {
    text += "memory_a = memory_b + 1; if (memory_a > 2) { memory_b = memory_a * 3; }\r\n";
  }
  const size_t before = HeldBytes();
  {
    CCode code(text, false);
    ASSERT_TRUE(code.Compile());
  }
  const size_t after = HeldBytes();
  // What the compiler keeps for the next compilation is bounded, whatever
  // the largest text it has seen.
  EXPECT_LT(after > before ? after - before : 0, size_t{8} << 20);
}

}  // namespace
