// The heap grown ahead in huge pages. Checked in a child process, whose heap
// the test may change as it likes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/Platform_Memory.h"

namespace {

// Whether the system backs memory with huge pages where it is advised to
// (and only there).
bool HugePagesWhenAdvised() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(in, modes);
  return modes.find("[madvise]") != std::string::npos;
}

// The kilobytes of the heap's mappings that may be backed by huge pages.
long HeapKilobytesForHugePages() {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool heap = false;
  long size = 0, eligible = 0;
  while (std::getline(in, line)) {
    // A mapping's line has its range before the first blank; a field's line
    // has its name and a colon.
    if (line.find(':') > line.find(' ')) {
      heap = line.ends_with("[heap]");
    } else if (heap && line.starts_with("Size:")) {
      size = std::stol(line.substr(5));
    } else if (heap && line.starts_with("THPeligible:") && std::stol(line.substr(12)) == 1) {
      eligible += size;
    }
  }
  return eligible;
}

// The heap grown ahead: its new part may be backed by huge pages, at least
// the whole huge pages within it, where before no part of it was.
TEST(HeapInHugePages, TheGrownPartMayBeBackedByHugePages) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator is not the heap";
#endif
  if (!HugePagesWhenAdvised()) GTEST_SKIP() << "huge pages are not given where advised only";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (HeapKilobytesForHugePages() != 0) ::_exit(2);
    platform::GrowHeapInHugePages(size_t{16} << 20);
    ::_exit(HeapKilobytesForHugePages() >= 14 * 1024 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the grown part may not; 2: the heap might before";
}

}  // namespace
