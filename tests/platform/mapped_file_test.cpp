// Read-only file mappings: what they map, what they refuse, and a mapped
// file that shrinks under its mapping.
#include "platform/Platform_MappedFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/scratch_folder_support.h"

namespace platform {
namespace {

std::string Bytes(const MappedFile& mapped) {
  return std::string(reinterpret_cast<const char*>(mapped.Data()), mapped.Size());
}

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    scratch.Put("file", "mapped bytes");
    scratch.Put("empty", "");
    scratch.Folder("folder");
    scratch.Pipe("pipe");
    scratch.Link("link", "file");
  }
  ScratchFolder scratch;
  size_t page = 4096;
};

TEST_F(MappedFileTest, MapsOnlyANonEmptyRegularFile) {
  const struct {
    const char* name;
    bool maps;
  } cases[] = {{"file", true},    {"link", true},  {"empty", false},
               {"folder", false}, {"pipe", false}, {"missing", false}};
  for (const auto& c : cases) {
    MappedFile mapped;
    EXPECT_EQ(mapped.Open(scratch.Path(c.name)), c.maps) << c.name;
    EXPECT_EQ(Bytes(mapped), c.maps ? "mapped bytes" : "") << c.name;
    EXPECT_FALSE(mapped.Damaged()) << c.name;
  }
}

TEST_F(MappedFileTest, MappingsComeAndGoWithoutEnd) {
  // Far more mappings, one after another, than are ever live at once.
  for (int i = 0; i < 100; ++i) {
    MappedFile mapped;
    ASSERT_TRUE(mapped.Open(scratch.Path("file"))) << i;
    EXPECT_EQ(Bytes(mapped), "mapped bytes");
  }
  // Opening again replaces what was mapped.
  MappedFile mapped;
  scratch.Put("other", "other bytes");
  ASSERT_TRUE(mapped.Open(scratch.Path("file")));
  ASSERT_TRUE(mapped.Open(scratch.Path("other")));
  EXPECT_EQ(Bytes(mapped), "other bytes");
  mapped.Close();
  EXPECT_EQ(mapped.Size(), 0u);
}

TEST_F(MappedFileTest, PagesLostToAShrunkFileReadAsZerosAndMarkTheMapping) {
  const std::string bytes(4 * page, 'x');
  scratch.Put("shrinking", bytes);
  MappedFile kept, shrinking;
  ASSERT_TRUE(kept.Open(scratch.Path("file")));
  ASSERT_TRUE(shrinking.Open(scratch.Path("shrinking")));
  ASSERT_EQ(::truncate(scratch.Path("shrinking").c_str(), static_cast<off_t>(page)), 0);
  // The page still in the file reads as it is; the lost ones, each of
  // them, as zeros.
  EXPECT_EQ(shrinking.Data()[page - 1], 'x');
  EXPECT_FALSE(shrinking.Damaged());
  for (size_t at = page; at < bytes.size(); at += page / 2) {
    EXPECT_EQ(shrinking.Data()[at], 0) << at;
  }
  EXPECT_TRUE(shrinking.Damaged());
  EXPECT_FALSE(kept.Damaged());
  // A new mapping of it starts whole.
  ASSERT_TRUE(shrinking.Open(scratch.Path("shrinking")));
  EXPECT_EQ(shrinking.Size(), page);
  EXPECT_FALSE(shrinking.Damaged());
}

// Without a handler of its own the process is killed by the signal; with one
// that was there before (a sanitizer's), that one ends it. Either way it
// does not go on.
TEST_F(MappedFileTest, ABusErrorElsewhereStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MappedFile mapped;
        if (mapped.Open(scratch.Path("file"))) ::raise(SIGBUS);
        ::_exit(0);
      },
      [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
}

}  // namespace
}  // namespace platform
