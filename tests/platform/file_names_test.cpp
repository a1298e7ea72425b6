// What exists under a name (each question with its own meaning), private
// scratch folders, the current directory and the program's own file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_TempFolder.h"
#include "tests/support/scratch_folder_support.h"

namespace platform {
namespace {

TEST(FileNames, EachExistenceQuestionHasItsOwnMeaning) {
  ScratchFolder scratch;
  scratch.Put("file", "abc");
  scratch.Put("program", "#!/bin/sh\n");
  ::chmod(scratch.Path("program").c_str(), 0755);
  scratch.Folder("folder");
  // Anything that is not a directory counts as a file here, the pipe included.
  scratch.Pipe("pipe");
  scratch.Link("file_link", "file");
  scratch.Link("folder_link", "folder");
  scratch.Link("program_link", "program");
  // The one name that tells the questions apart on links: FileExists and DirectoryExists look at
  // the target and find nothing, while EntryExists looks at the link itself.
  scratch.Link("dangling", "nowhere");
  struct Case {
    const char* name;
    bool file, directory, entry, executable;
  };
  const Case cases[] = {
      {"file", true, false, true, false},        {"program", true, false, true, true},
      {"folder", false, true, true, false},      {"pipe", true, false, true, false},
      {"file_link", true, false, true, false},   {"folder_link", false, true, true, false},
      {"program_link", true, false, true, true}, {"dangling", false, false, true, false},
      {"missing", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.Path(c.name);
    EXPECT_EQ(FileExists(path), c.file);
    EXPECT_EQ(DirectoryExists(path), c.directory);
    EXPECT_EQ(EntryExists(path), c.entry);
    // A folder usually has its execute bits set too, so the mode alone cannot decide this:
    // "folder" must still give false.
    EXPECT_EQ(IsExecutableFile(path), c.executable);
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(EntryExists(""));

  EXPECT_TRUE(SameFile(scratch.Path("file"), scratch.Path("file_link")));
  // Two different spellings reach one folder, so comparing the path strings would not be enough.
  EXPECT_TRUE(SameFile(scratch.Path("folder"), scratch.Path("folder_link") + "/."));
  EXPECT_FALSE(SameFile(scratch.Path("file"), scratch.Path("program")));
  // Equal names do not make the same file: there has to be a file behind them.
  EXPECT_FALSE(SameFile(scratch.Path("dangling"), scratch.Path("dangling")));
}

TEST(FileNames, PrivateFoldersAreNewAndOwnerOnly) {
  ScratchFolder scratch;
  scratch.Folder("taken");
  scratch.Put("file", "");
  scratch.Link("dangling", "nowhere");
  struct Case {
    const char* name;
    PrivateFolderResult result;
  };
  // NameTaken covers whatever already holds the name, even a dangling link, and is kept apart from
  // Failed, where another name in the same place would not help: "no_parent" does not exist.
  const Case cases[] = {
      {"fresh", PrivateFolderResult::Made},
      {"taken", PrivateFolderResult::NameTaken},
      {"file", PrivateFolderResult::NameTaken},
      {"dangling", PrivateFolderResult::NameTaken},
      {"no_parent/child", PrivateFolderResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakePrivateFolder(scratch.Path(c.name)), c.result);
  }
  struct stat st {};
  ASSERT_EQ(::stat(scratch.Path("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Making "dangling" must not have gone through the link and created its target.
  EXPECT_FALSE(scratch.Exists("nowhere"));
}

TEST(FileNames, RemovingAPrivateFolderNeverFollowsALinkToIt) {
  ScratchFolder scratch;
  scratch.Folder("elsewhere");
  scratch.Put("elsewhere/keep", "x");
  scratch.Link("swapped", "elsewhere");
  // The name given is itself a link, as if the folder had been swapped for one. Both the link and
  // what it leads to must stay.
  RemovePrivateFolder(scratch.Path("swapped"));
  EXPECT_EQ(scratch.Get("elsewhere/keep"), "x");
  EXPECT_TRUE(scratch.Exists("swapped"));

  scratch.Folder("own");
  scratch.Put("own/a", "1");
  // The target is relative to the folder holding the link, so own/b leads to elsewhere/keep.
  // Removing "own" must delete the link and leave that file.
  scratch.Link("own/b", "../elsewhere/keep");
  RemovePrivateFolder(scratch.Path("own"));
  EXPECT_FALSE(scratch.Exists("own"));
  EXPECT_EQ(scratch.Get("elsewhere/keep"), "x");
}

TEST(FileNames, CurrentDirectoryAndOwnFile) {
  // The current directory belongs to the whole process, so it is kept here and put back below.
  const std::filesystem::path before = std::filesystem::current_path();
  EXPECT_EQ(CurrentDirectory(), before.string());
  {
    ScratchFolder scratch;
    scratch.Folder("gone");
    std::filesystem::current_path(scratch.Path("gone"));
    EXPECT_EQ(CurrentDirectory(), scratch.Path("gone"));
    std::filesystem::remove(scratch.Path("gone"));
    EXPECT_EQ(CurrentDirectory(), "");  // a removed folder has no path any more
    // Goes back before the block ends, so the process is no longer in the removed folder when
    // scratch is destroyed.
    std::filesystem::current_path(before);
  }
  // The path is compared with links resolved, so it names the program's real file and not
  // /proc/self/exe.
  EXPECT_EQ(OwnExecutablePath(), std::filesystem::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace platform
