// Open files (which names they open, for which access, and what they do to
// the file) and whole-file reads and atomic writes.
#include "platform/Platform_File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Platform_FileSystem.h"
#include "tests/support/bounded_child_support.h"
#include "tests/support/file_nodes_support.h"
#include "tests/support/scratch_folder_support.h"

namespace platform {
namespace {

// SetUp runs before each test, so each starts with its own folder holding these five entries and
// may change them freely. Nothing creates "nowhere", the target of "dangling": if it turns up, a
// call has written through the link.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Put("file", "abc");
    scratch_.Folder("folder");
    scratch_.Pipe("pipe");
    scratch_.Link("link", "file");
    scratch_.Link("dangling", "nowhere");
  }
  ScratchFolder scratch_;
};

TEST_F(FileTest, OpenTakesOnlyWhatItsAccessAllows) {
  struct Case {
    const char* name;
    FileAccess access;
    FileCreation creation;
    bool follow_link;
    bool opens;
    const char* file_after;  // the contents of "file" afterwards
  };
  using A = FileAccess;
  using C = FileCreation;
  // Two things vary besides the access. With follow_link false a link is refused even for reading,
  // and with CreateOrTruncate a refused open must leave "file" as it was: the link to it gives ""
  // when followed and "abc" when not.
  const Case cases[] = {
      {"file", A::Read, C::OpenExisting, true, true, "abc"},
      {"missing", A::Read, C::OpenExisting, true, false, "abc"},
      {"missing", A::Write, C::CreateOrTruncate, true, true, "abc"},
      {"file", A::Write, C::CreateOrTruncate, true, true, ""},
      {"file", A::Write, C::CreateOrAppend, true, true, "abc"},
      {"file", A::ReadWrite, C::OpenExisting, true, true, "abc"},
      {"folder", A::Read, C::OpenExisting, true, false, "abc"},
      {"folder", A::Write, C::CreateOrTruncate, true, false, "abc"},
      // A pipe is read (without waiting for a writer to open it), never written.
      {"pipe", A::Read, C::OpenExisting, true, true, "abc"},
      {"pipe", A::Write, C::CreateOrTruncate, true, false, "abc"},
      {"pipe", A::ReadWrite, C::OpenExisting, true, false, "abc"},
      {"link", A::Write, C::CreateOrTruncate, true, true, ""},
      {"link", A::Write, C::CreateOrTruncate, false, false, "abc"},
      {"link", A::Read, C::OpenExisting, false, false, "abc"},
      {"dangling", A::Write, C::CreateOrTruncate, false, false, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(c.follow_link ? "" : " (no link)"));
    // Earlier cases may have emptied the file, so it is filled again before each open.
    scratch_.Put("file", "abc");
    FileHandle file;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(file.Open(scratch_.Path(c.name), c.access, c.creation, c.follow_link), c.opens);
    // The limit is there for the pipe: an ordinary blocking open of a FIFO for reading waits until
    // some writer opens it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(file.IsOpen(), c.opens);
    EXPECT_EQ(scratch_.Get("file"), c.file_after);
    // "missing" must exist only after the case that opens it with CreateOrTruncate; the read
    // before it may not create it.
    EXPECT_EQ(scratch_.Exists("missing"), c.opens && std::string(c.name) == "missing");
    EXPECT_FALSE(scratch_.Exists("nowhere"));
    // Removes what a creating case left, so that the name is missing again for the next one.
    // Removing a name that does not exist is no error.
    std::filesystem::remove(scratch_.Path("missing"));
  }
  FileHandle device;
  EXPECT_TRUE(device.Open("/dev/null", FileAccess::Read, FileCreation::OpenExisting));
  // A device follows the pipe's rule: it can be read but is refused for writing.
  EXPECT_FALSE(device.Open("/dev/null", FileAccess::Write, FileCreation::CreateOrTruncate));
  EXPECT_FALSE(device.Open("", FileAccess::Read, FileCreation::OpenExisting));
}

TEST_F(FileTest, ReadsAndWritesInSequenceAndByPosition) {
  FileHandle file;
  ASSERT_TRUE(
      file.Open(scratch_.Path("new"), FileAccess::ReadWrite, FileCreation::CreateOrTruncate));
  EXPECT_TRUE(file.Write("hello"));
  // "hello" fills bytes 0 to 4, so writing at 7 leaves bytes 5 and 6 as the gap and makes the size
  // 8.
  EXPECT_TRUE(file.WriteAt(7, "!", 1));  // the gap reads as zeros
  EXPECT_EQ(file.Size(), 8);
  char bytes[16] = {};
  // Asks for 16 bytes and gets the 8 there are: a short count is not a failure.
  EXPECT_EQ(file.ReadAt(0, bytes, sizeof bytes), 8);
  EXPECT_EQ(std::string(bytes, 8), std::string("hello\0\0!", 8));
  // At the end of the file a read gives 0; -1 is kept for failure, such as the negative offset
  // below.
  EXPECT_EQ(file.ReadAt(8, bytes, sizeof bytes), 0);
  EXPECT_EQ(file.ReadAt(-1, bytes, 1), -1);
  EXPECT_FALSE(file.WriteAt(-1, "x", 1));
  // Positional calls leave the current position after "hello".
  EXPECT_EQ(file.Read(bytes, sizeof bytes), 3);
  // The read before this one took bytes 5 to 7, two zeros and the "!", and so reached the end.
  EXPECT_EQ(file.Read(bytes, sizeof bytes), 0);

  // The open file passes to the new handle and the old one is left closed, so only one of them can
  // close it.
  FileHandle moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_TRUE(moved.Close());
  // Closing a handle that is not open reports false, and the calls after it fail with -1 or false
  // as well.
  EXPECT_FALSE(moved.Close());
  EXPECT_EQ(moved.Read(bytes, 1), -1);
  EXPECT_FALSE(moved.Write("x"));
  EXPECT_EQ(moved.Size(), -1);

  FileHandle append;
  // CreateOrAppend keeps the three bytes and puts the first write after them, hence "abcde".
  ASSERT_TRUE(append.Open(scratch_.Path("file"), FileAccess::Write, FileCreation::CreateOrAppend));
  EXPECT_TRUE(append.Write("de"));
  EXPECT_TRUE(append.Close());
  EXPECT_EQ(scratch_.Get("file"), "abcde");
}

TEST_F(FileTest, NewFilesTakeTheUmask) {
  // The umask belongs to the whole process, so it is put back right after the open. The open is
  // checked with EXPECT, which goes on after a failure, so the old mask returns either way.
  const mode_t old_mask = ::umask(027);
  FileHandle file;
  EXPECT_TRUE(file.Open(scratch_.Path("new"), FileAccess::Write, FileCreation::CreateOrTruncate));
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat(scratch_.Path("new").c_str(), &st), 0);
  // A new file asks for 0666 and the mask takes its bits away: 0666 without 027 is 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileTest, ReadWholeFileReadsToTheEnd) {
  std::string big(200000, '\0');
  // As 7 is odd, each run of 256 bytes holds each byte value once, zeros included. A reader that
  // stops at a zero or alters some bytes is therefore caught.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  scratch_.Put("big", big);
  scratch_.Put("empty", "");
  scratch_.Link("device", "/dev/null");
  scratch_.Link("endless", "/dev/zero");
  // Beyond the cap (sparse: no disk is used).
  scratch_.Put("huge", "abc");
  // Grows the file to one byte more than the cap, the smallest size that must be refused.
  ASSERT_EQ(::truncate(scratch_.Path("huge").c_str(), off_t(kMaxWholeFileBytes) + 1), 0);
  struct Case {
    const char* name;
    bool reads;
    std::string bytes;
  };
  const Case cases[] = {
      {"file", true, "abc"},
      {"big", true, big},
      {"empty", true, ""},
      {"link", true, "abc"},
      {"missing", false, ""},
      {"folder", false, ""},
      {"dangling", false, ""},
      // Only regular files are read: a pipe or a device may never end.
      {"pipe", false, ""},
      {"device", false, ""},
      {"endless", false, ""},
      {"huge", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with contents so that a failed read shows that it empties the result and does not
    // leave "old" behind. The vector below does the same for the other overload.
    std::string text = "old";
    EXPECT_EQ(ReadWholeFile(scratch_.Path(c.name), text), c.reads);
    EXPECT_EQ(text, c.bytes);
    std::vector<unsigned char> bytes{1, 2};
    EXPECT_EQ(ReadWholeFile(scratch_.Path(c.name), bytes), c.reads);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
  }
  // A size of 0 is only a hint: the system's own files have contents all the same.
  std::string status;
  ASSERT_TRUE(ReadWholeFile("/proc/self/status", status));
  // Looks for "Name:" at position 0 only, so this tests how the text begins.
  EXPECT_EQ(status.rfind("Name:", 0), 0u);
}

TEST_F(FileTest, WriteWholeFileReplacesAtomically) {
  ::chmod(scratch_.Path("file").c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(::stat(scratch_.Path("file").c_str(), &before), 0);
  FileHandle reader;
  // Opened before the write, so this handle stays on the old file after the name has moved to the
  // new one. It also keeps the old inode in use, so the new file cannot be given the same number
  // and the st_ino comparison below holds.
  ASSERT_TRUE(reader.Open(scratch_.Path("file"), FileAccess::Read, FileCreation::OpenExisting));
  const int entries = scratch_.Count();

  ASSERT_TRUE(WriteWholeFile(scratch_.Path("file"), "new contents"));
  EXPECT_EQ(scratch_.Get("file"), "new contents");
  struct stat after {};
  ASSERT_EQ(::stat(scratch_.Path("file").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
  // The new file takes over the permissions of the one it replaces, 0640 here, and not those a
  // newly created file would get.
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  char old[8] = {};
  EXPECT_EQ(reader.ReadAt(0, old, sizeof old), 3);  // a reader keeps the old file
  EXPECT_EQ(std::string(old, 3), "abc");
  EXPECT_EQ(scratch_.Count(), entries);  // no temporary file is left behind
}

TEST_F(FileTest, WriteWholeFileGoesThroughLinksAndOnlyOntoRegularFiles) {
  const mode_t old_mask = ::umask(022);
  EXPECT_TRUE(WriteWholeFile(scratch_.Path("fresh"), "x"));
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat(scratch_.Path("fresh").c_str(), &st), 0);
  // With no old file to take permissions from, the umask decides: 0666 without 022 is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  EXPECT_TRUE(WriteWholeFile(scratch_.Path("link"), "through"));
  EXPECT_EQ(scratch_.Get("file"), "through");
  // The link itself must survive: the file it names is the one replaced.
  EXPECT_TRUE(std::filesystem::is_symlink(scratch_.Path("link")));

  // A dangling link is replaced; what it pointed at is never made.
  EXPECT_TRUE(WriteWholeFile(scratch_.Path("dangling"), "own"));
  EXPECT_FALSE(std::filesystem::is_symlink(scratch_.Path("dangling")));
  EXPECT_EQ(scratch_.Get("dangling"), "own");
  EXPECT_FALSE(scratch_.Exists("nowhere"));

  // Counted after the writes above, which added "fresh", so that the check at the end shows
  // whether a refused write left a temporary file behind.
  const int entries = scratch_.Count();
  for (const char* name : {"folder", "pipe", "missing_folder/file"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(WriteWholeFile(scratch_.Path(name), "x"));
  }
  EXPECT_FALSE(WriteWholeFile("", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch_.Path("folder")));
  EXPECT_TRUE(std::filesystem::is_fifo(scratch_.Path("pipe")));
  EXPECT_EQ(scratch_.Count(), entries);
}

// A copy takes only a regular file as its source, never waiting on a FIFO,
// and replaces only a regular file or a link at the target: a device node or
// FIFO there stays as it is.
TEST_F(FileTest, FileHoldsOnlyTheSameBytesInARegularFile) {
  const std::string big(200000, 'b');
  std::string big_changed_last = big;
  // Differs in the last byte only and keeps the length, so just a comparison that goes on to the
  // end can tell the two apart.
  big_changed_last.back() = 'c';
  scratch_.Put("big", big);
  scratch_.Put("empty", "");
  const struct {
    const char* name;
    std::string bytes;
    bool holds;
  } cases[] = {
      {"file", "abc", true},
      {"file", "abd", false},
      {"file", "ab", false},
      {"file", "abcd", false},
      {"link", "abc", true},  // the file it names
      {"big", big, true},     // read in pieces
      {"big", big_changed_last, false},
      {"empty", "", true},
      {"missing", "", false},
      {"dangling", "", false},
      {"folder", "", false},
      {"pipe", "", false},  // never opened, so nothing waits for a writer
  };
  for (const auto& c : cases) {
    // A match needs the same length as well as the same bytes, so "ab" and "abcd" both fail
    // against "abc". Empty bytes match an empty file but not a missing one.
    EXPECT_EQ(FileHolds(scratch_.Path(c.name), c.bytes), c.holds)
        << c.name << " " << c.bytes.size();
  }
}

TEST_F(FileTest, CopyFileOverTakesAndReplacesOnlyRegularFiles) {
  ::chmod(scratch_.Path("file").c_str(), 0640);
  EXPECT_TRUE(CopyFileOver(scratch_.Path("file"), scratch_.Path("copy")));
  EXPECT_EQ(scratch_.Get("copy"), "abc");
  struct stat st {};
  ASSERT_EQ(::stat(scratch_.Path("copy").c_str(), &st), 0);
  // The copy takes the permissions of its source, which were set to 0640 above.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Source and target are one file here. Emptying the target before reading the source would lose
  // the contents, which the next line checks.
  EXPECT_TRUE(CopyFileOver(scratch_.Path("file"), scratch_.Path("link")));  // the same file
  EXPECT_EQ(scratch_.Get("file"), "abc");

  const std::string device = TestDeviceNode(scratch_.Root());
  // The copies run in a child because one that opened the FIFO could wait for ever and hang the
  // test run. The child returns the number of the first step that went wrong, or 0.
  const int failed_step = RunInBoundedChild([&] {
    if (CopyFileOver(scratch_.Path("pipe"), scratch_.Path("from_pipe"))) return 1;
    if (CopyFileOver(scratch_.Path("folder"), scratch_.Path("from_folder"))) return 2;
    if (CopyFileOver(scratch_.Path("file"), scratch_.Path("pipe"))) return 3;
    if (CopyFileOver(scratch_.Path("file"), scratch_.Path("folder"))) return 4;
    // Left out when there is no node or it is the system's own /dev/null, which a copy that
    // replaced its target would destroy for other programs.
    if (!device.empty() && device != "/dev/null" && CopyFileOver(scratch_.Path("file"), device))
      return 5;
    return 0;
  });
  EXPECT_EQ(failed_step, 0) << "-1: the child blocked";
  EXPECT_FALSE(scratch_.Exists("from_pipe"));
  EXPECT_FALSE(scratch_.Exists("from_folder"));
  EXPECT_EQ(DescribeNode(scratch_.Path("pipe")), "fifo");
  if (!device.empty() && device != "/dev/null") {
    // On Linux, major 1 and minor 3 are the numbers of the null device, so the node must still be
    // that device and not a regular file.
    EXPECT_EQ(DescribeNode(device), "char device " + std::to_string(makedev(1, 3)));
  }

  // A link to a device at the target is replaced itself; the device is untouched.
  if (!device.empty()) {
    scratch_.Link("to_device", device);
    const std::string node_before = DescribeNode(device);
    EXPECT_TRUE(CopyFileOver(scratch_.Path("file"), scratch_.Path("to_device")));
    // The name now holds a regular file with the three bytes "abc" instead of the link. This
    // differs from a link to a regular file, which is followed.
    EXPECT_EQ(DescribeNode(scratch_.Path("to_device")), "file of 3");
    EXPECT_EQ(DescribeNode(device), node_before);
  }
}

}  // namespace
}  // namespace platform
