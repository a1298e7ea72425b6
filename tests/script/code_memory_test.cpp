// What compiling takes: the most memory held at once while a large code
// object is compiled to its program, and what is still held once it is
// gone.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "platform/Platform_Memory.h"
#include "runtime/Code_Program.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "tests/support/heap_count_support.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count (its allocator takes the place of malloc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the heap has handed out and not had back, and the large blocks.
size_t HeldBytes() {
#if defined(__SANITIZE_ADDRESS__)
  const size_t heap = __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  const size_t heap = info.uordblks + info.hblkhd;
#endif
  return heap + platform::LargeBlocksHeld();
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

// Code of the shape games write, `bytes` long or a little longer: locals,
// loops, conditions, calls, array cells, other instances' variables and a
// fresh name now and then.
std::string GameLikeCode(size_t bytes) {
  std::string text;
  for (int n = 0; text.size() < bytes; ++n) {
    const std::string k = std::to_string(n % 300);
    const std::string total = "total_" + k;
    text += "// piece " + std::to_string(n) + "\n";
    text += "var i, " + total + ";\n" + total + " = 0;\n";
    text += "for (i = 0; i < 10; i += 1) { " + total + " += cell_" + k + "[i] * 2 - i; }\n";
    text += "if (x > room_width / 2 && speed > 0) hspeed = -hspeed; else vspeed += 0.5;\n";
    text += "with (other) { score_" + k + " = max(score_" + k + ", " + total + ", 3); }\n";
    text += "switch (state_" + k + ") { case 0: state_" + k + " = 1; break; default: name_" + k +
            " = 'step ' + string(" + total + "); }\n";
  }
  return text;
}

TEST(CompileMemory, ALargeCodeObjectTakesASmallMultipleOfItsTextAtMost) {
  const std::string text = GameLikeCode(size_t{1} << 20);
  {
    // A first compile enters the code's names in the tables every program
    // shares, whose growth depends on what was compiled before; the second
    // compile's peak is the compile's own.
    CCode code(text, false);
    ASSERT_TRUE(code.Compile()) << CodeErrorText();
  }
  const size_t before = heap_count::Held();
  heap_count::MarkPeak();
  {
    // From the copy of the text to the program its first run builds.
    CCode code(text, false);
    ASSERT_TRUE(code.Compile()) << CodeErrorText();
    ASSERT_NE(ProgramToRun(code), nullptr);
  }
  const double per_byte =
      static_cast<double>(heap_count::Peak() - before) / static_cast<double>(text.size());
  // The tree (a node of forty bytes for most tokens) and the program held
  // together, with little besides.
  EXPECT_LT(per_byte, 16.0);
}

}  // namespace
