// Files and folders, searches, file names, programs, parameters and the
// environment, and what secure mode refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "file_test_support.h"
#include "runtime/Runner_Form.h"

namespace file_test::file_system_test {
namespace {
namespace fs = std::filesystem;

// Runs the file, folder, search, name, program and environment built-ins on real files in a
// scratch folder. That folder is the current directory, so a relative name means the same place to
// a built-in and to the std::filesystem, stat() and Get() checks that follow. Scripts pass
// Windows-style names in any case, which the built-ins must match to the files on disk; several
// checks need a file system that tells case apart. SetUp() starts each test with secure mode off,
// and the tests at the end turn it on.
class FileSystemTest : public ScratchFolderTest {};

TEST_F(FileSystemTest, ExistenceQueriesGoThroughTheResolver) {
  // Created in mixed case and asked for in other spellings: "data\\levels\\one.txt" has to find
  // Data/Levels/One.TXT. Slashes work as well as backslashes, and a folder may end in one.
  fs::create_directories("Data/Levels");
  Put("Data/Levels/One.TXT", "1");
  struct Case {
    FunctionRoutine routine;
    const char* name;
    double expected;
  } cases[] = {
      {F_FileExists, "data\\levels\\one.txt", 1},
      {F_FileExists, "C:\\nowhere\\one.txt", 0},
      {F_FileExists, "Data\\Levels", 0},  // a folder is no file
      {F_FileExists, "", 0},
      {F_DirectoryExists, "DATA\\levels", 1},
      {F_DirectoryExists, "data\\levels\\one.txt", 0},
      {F_DirectoryExists, "data/LEVELS/", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.routine, {S(c.name)}).real, c.expected) << c.name;
}

TEST_F(FileSystemTest, DeleteRenameCopyAndCreate) {
  Put("a.txt", "A");
  Put("b.txt", "B");
  Call(F_FileRename, {S("a.txt"), S("b.txt")});  // never replaces an existing file
  EXPECT_EQ(Get("a.txt"), "A");
  EXPECT_EQ(Get("b.txt"), "B");
  // No file is spelled "A.TXT", so this succeeds only if the source name is matched without case.
  Call(F_FileRename, {S("A.TXT"), S("c.txt")});
  EXPECT_FALSE(fs::exists("a.txt"));
  EXPECT_EQ(Get("c.txt"), "A");
  // Matched without case, the target "C.txt" is the source itself, so the rule against replacing
  // an existing file must make an exception here.
  Call(F_FileRename, {S("c.txt"), S("C.txt")});  // a change of case only
  EXPECT_EQ(Get("C.txt"), "A");
  EXPECT_FALSE(fs::exists("c.txt"));

  Call(F_FileCopy, {S("b.txt"), S("C.txt")});  // copying overwrites
  EXPECT_EQ(Get("C.txt"), "B");
  // Opening the target for writing first would empty the source, so a copy onto itself must be
  // noticed beforehand. With "B.TXT" below that takes the resolved names, not the texts.
  Call(F_FileCopy, {S("b.txt"), S("b.txt")});  // onto itself: unchanged
  Call(F_FileCopy, {S("b.txt"), S("B.TXT")});  // onto itself by another spelling
  EXPECT_EQ(Get("b.txt"), "B");
  ::chmod("b.txt", 0640);
  Call(F_FileCopy, {S("b.txt"), S("d.txt")});
  struct stat st {};
  ASSERT_EQ(::stat("d.txt", &st), 0);
  // The copy takes over the permissions of the source. The mask drops the file type bits that
  // stat() returns in the same field.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  Call(F_DirectoryCreate, {S("one\\two\\three")});
  EXPECT_TRUE(fs::is_directory("one/two/three"));
  // Only "four" is new: "ONE\\Two" has to lead into the existing one/two and not create a second
  // tree beside it.
  Call(F_DirectoryCreate, {S("ONE\\Two\\four")});  // existing parents found without case
  EXPECT_TRUE(fs::is_directory("one/two/four"));
  Call(F_FileDelete, {S("D.TXT")});
  EXPECT_FALSE(fs::exists("d.txt"));
  Call(F_FileDelete, {S("one")});  // folders are not deleted
  EXPECT_TRUE(fs::exists("one"));
  Call(F_FileRename, {S("one"), S("uno")});  // folders can be renamed
  EXPECT_TRUE(fs::is_directory("uno/two/three"));
  Call(F_FileDelete, {S("missing.txt")});  // failures are silent
  Call(F_FileRename, {S("missing.txt"), S("x.txt")});
  Call(F_FileCopy, {S("missing.txt"), S("x.txt")});
  EXPECT_FALSE(fs::exists("x.txt"));
  // Nothing drained the messages earlier in this test, so this covers every call above, the
  // failing ones included.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileSystemTest, SearchesWithWildcardsAndAttributes) {
  fs::create_directories("saves/Sub");
  for (const char* name : {"saves/b.SAV", "saves/a.sav", "saves/readme", "saves/.hidden.sav"})
    Put(name, "x");
  Put("top.txt", "t");
  ::chmod("saves/b.SAV", 0444);
  // Collects a whole search. An empty string marks the end, both from F_FileFindFirst when nothing
  // matches and from F_FileFindNext after the last name.
  auto all = [](const char* mask, double attributes) {
    std::vector<std::string> names;
    for (RValue v = Call(F_FileFindFirst, {S(mask), R(attributes)}); !v.string.empty();
         v = Call(F_FileFindNext, {}))
      names.push_back(v.string.str());
    return names;
  };
  using V = std::vector<std::string>;
  // Names come back without their folder and sorted without regard to case. With attributes 0 the
  // dot file is left out, but b.SAV is listed although it has no write permission.
  EXPECT_EQ(all("saves\\*.sav", 0), (V{"a.sav", "b.SAV"}));
  // "*.*" matches names without a dot too, hence "readme".
  EXPECT_EQ(all("SAVES\\*.*", 0), (V{"a.sav", "b.SAV", "readme"}));
  // Attributes widen a search and do not filter it: 2 adds the dot file to the plain ones.
  EXPECT_EQ(all("saves\\*.*", 2), (V{".hidden.sav", "a.sav", "b.SAV", "readme"}));
  // 16 adds folders, "." and ".." among them, while the dot file stays out because 2 is not set.
  EXPECT_EQ(all("saves\\*", 16), (V{".", "..", "a.sav", "b.SAV", "readme", "Sub"}));
  EXPECT_EQ(all("saves\\?.sav", 0), (V{"a.sav", "b.SAV"}));
  // A mask ending in a dot matches just the names without an extension.
  EXPECT_EQ(all("saves\\*.", 0), (V{"readme"}));
  EXPECT_EQ(all("*.txt", 0), (V{"top.txt"}));
  // A drive without a separator means the current folder, not the root.
  EXPECT_EQ(all("C:*.txt", 0), (V{"top.txt"}));
  EXPECT_EQ(all("saves\\*.none", 0), V{});
  // The search is over after its last name, and a new one replaces an old one.
  EXPECT_TRUE(Same(S(""), Call(F_FileFindNext, {})));
  // Two names match, so without the close the next call would return b.SAV.
  Call(F_FileFindFirst, {S("saves\\*.sav"), R(0)});
  Call(F_FileFindClose, {});
  EXPECT_TRUE(Same(S(""), Call(F_FileFindNext, {})));

  // The query tests the given bits and answers 1 or 0. In these rows 16 holds for a folder, 32 for
  // a plain file and 2 for a dot file. A missing name gives -1, which keeps it apart from a file
  // without the attribute, and asking for no bits gives 0.
  struct Case {
    const char* name;
    double attributes;
    double expected;
  } cases[] = {
      {"saves\\sub", 16, 1},        {"saves\\a.sav", 16, 0}, {"saves\\a.sav", 32, 1},
      {"saves\\.hidden.sav", 2, 1}, {"saves\\a.sav", 2, 0},  {"nothing", 63, -1},
      {"saves\\a.sav", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call(F_FileAttributes, {S(c.name), R(c.attributes)}).real, c.expected) << c.name;
  EXPECT_EQ(Call(F_FileAttributes, {S("saves\\b.sav"), R(1)}).real, 1);  // no write bit
}

// Pure text work: none of these files exist. The slash does not separate here, unlike in the calls
// that open or look up files. F_FilenamePath keeps the last backslash and F_FilenameDir drops it,
// except where only a root such as "C:\\" is left. For a network name the drive is server and
// share together.
TEST_F(FileSystemTest, FileNameParts) {
  struct Case {
    FunctionRoutine routine;
    const char* name;
    const char* expected;
  } cases[] = {
      {F_FilenameName, "C:\\games\\save.dat", "save.dat"},
      {F_FilenameName, "C:save.dat", "save.dat"},
      {F_FilenameName, "a/b.txt", "a/b.txt"},  // only "\" and ":" separate
      {F_FilenamePath, "C:\\games\\save.dat", "C:\\games\\"},
      {F_FilenamePath, "save.dat", ""},
      {F_FilenameDir, "C:\\games\\save.dat", "C:\\games"},
      {F_FilenameDir, "C:\\save.dat", "C:\\"},
      {F_FilenameDir, "\\save.dat", "\\"},
      {F_FilenameDir, "save.dat", ""},
      {F_FilenameDir, "\\\\server\\share\\f", "\\\\server\\share"},
      {F_FilenameDrive, "C:\\games\\save.dat", "C:"},
      {F_FilenameDrive, "\\\\server\\share\\dir\\f.txt", "\\\\server\\share"},
      {F_FilenameDrive, "\\\\server", "\\\\server"},
      {F_FilenameDrive, "\\games\\f.txt", ""},
      {F_FilenameExt, "C:\\games.d\\save.dat", ".dat"},
      {F_FilenameExt, "C:\\games.d\\save", ""},
      {F_FilenameExt, "archive.tar.gz", ".gz"},
      {F_FilenameExt, "dot.", "."},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Same(S(c.expected), Call(c.routine, {S(c.name)}))) << c.name;
  // The extension is looked for after the last separator, so the dot in "g.d" is left alone. A
  // name without an extension gets the new one appended, and an empty one removes the old.
  EXPECT_TRUE(
      Same(S("C:\\g.d\\save.bak"), Call(F_FilenameChangeExt, {S("C:\\g.d\\save.dat"), S(".bak")})));
  EXPECT_TRUE(
      Same(S("C:\\g.d\\save.bak"), Call(F_FilenameChangeExt, {S("C:\\g.d\\save"), S(".bak")})));
  EXPECT_TRUE(Same(S("save"), Call(F_FilenameChangeExt, {S("save.dat"), S("")})));
}

TEST_F(FileSystemTest, ProgramsStartWithoutAShellAndCanBeWaitedFor) {
  // Arguments split the Windows way; shell syntax stays plain text.
  Call(F_ExecuteProgram, {S("touch"), S("\"two words\" semi;touch_injected $(touch_sub)"), R(1)});
  EXPECT_TRUE(Reports().empty());
  // The quotes hold the first argument together, so touch receives three names and makes one file
  // for each; the files on disk show how the line was split.
  EXPECT_TRUE(fs::exists("two words"));  // waited for: there on return
  EXPECT_TRUE(fs::exists("semi;touch_injected"));
  EXPECT_TRUE(fs::exists("$(touch_sub)"));
  EXPECT_FALSE(fs::exists("touch_injected"));

  // The program is one name even when it holds blanks and shell characters.
  Call(F_ExecuteProgram, {S("touch late; touch evil"), S(""), R(1)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Cannot execute touch late; touch evil"}));
  EXPECT_FALSE(fs::exists("evil"));

  // A program given by its Windows path, without waiting.
  Put("maker.sh", "#!/bin/sh\nsleep 0.2\necho done > made.txt\n");
  ::chmod("maker.sh", 0755);
  // The script writes made.txt by a relative name, so the program must also inherit the current
  // directory.
  Call(F_ExecuteProgram, {S(".\\MAKER.sh"), S(""), R(0)});
  EXPECT_TRUE(Reports().empty());
  // Polls for at most 200 times 25 ms, five seconds, and stops as soon as the file appears; the
  // script itself sleeps for 0.2 seconds first.
  for (int i = 0; i < 200 && !fs::exists("made.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists("made.txt"));

  Call(F_ExecuteProgram, {S("no-such-program-h7"), S("x"), R(1)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Cannot execute no-such-program-h7"}));
  Call(F_ExecuteShell, {S("no-such-document.h7"), S("")});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Cannot execute no-such-document.h7"}));
}

TEST_F(FileSystemTest, ParametersAndEnvironment) {
  // GameParameters is a global, put back at the end of this block.
  std::vector<std::string> saved = GameParameters;
  GameParameters = {"/home/me/My Games/game.exe", "-level", "Zo\xc3\xab"};
  // Three entries give 2 because the program's own path at index 0 is not counted. With an empty
  // list, further down, the count has to be 0 and not -1.
  EXPECT_EQ(Call(F_ParameterCount, {}).real, 2);
  // Index 0 returns the path with its slashes turned into backslashes, the form scripts expect.
  EXPECT_TRUE(Same(S("\\home\\me\\My Games\\game.exe"), Call(F_ParameterString, {R(0)})));
  EXPECT_TRUE(Same(S("-level"), Call(F_ParameterString, {R(1)})));
  EXPECT_TRUE(Same(S("Zo\xeb"), Call(F_ParameterString, {R(2)})));  // 8-bit for scripts
  EXPECT_TRUE(Same(S(""), Call(F_ParameterString, {R(3)})));
  EXPECT_TRUE(Same(S(""), Call(F_ParameterString, {R(-1)})));
  GameParameters.clear();
  EXPECT_EQ(Call(F_ParameterCount, {}).real, 0);
  EXPECT_TRUE(Same(S(""), Call(F_ParameterString, {R(0)})));
  GameParameters = saved;

  ::setenv("H7_TEST_VARIABLE", "caf\xc3\xa9", 1);
  // The two UTF-8 bytes c3 a9 become the single byte e9. The next line finds the variable without
  // matching case, although names in the POSIX environment are case-sensitive.
  EXPECT_TRUE(Same(S("caf\xe9"), Call(F_EnvironmentGetVariable, {S("H7_TEST_VARIABLE")})));
  EXPECT_TRUE(Same(S("caf\xe9"), Call(F_EnvironmentGetVariable, {S("h7_test_Variable")})));
  ::unsetenv("H7_TEST_VARIABLE");
  EXPECT_TRUE(Same(S(""), Call(F_EnvironmentGetVariable, {S("H7_TEST_VARIABLE")})));
  EXPECT_TRUE(Same(S(""), Call(F_EnvironmentGetVariable, {S("")})));
}

// --- Secure mode -----------------------------------------------------------------

TEST_F(FileSystemTest, SecureModeRefusesNamesWithSeparators) {
  // The files below are made directly and not through built-ins, so secure mode does not get in
  // the way of the setup.
  SetSecure(true);
  fs::create_directory("sub");
  Put("sub/keep.txt", "keep");
  Put("plain.txt", "plain");
  // File calls are refused when a name contains a slash or backslash, and for a rename or copy one
  // such name on either side is enough. Starting a program is refused even for a plain name. The
  // messages repeat the name just as the script wrote it.
  struct Case {
    FunctionRoutine routine;
    std::vector<RValue> args;
    const char* message;
  } cases[] = {
      {F_FileTextOpenWrite, {S("sub/a.txt")}, "In secure mode you cannot write file sub/a.txt"},
      {F_FileTextOpenAppend,
       {S("sub\\a.txt")},
       "In secure mode you cannot append to file sub\\a.txt"},
      {F_FileOpenWrite, {S("..\\a.txt")}, "In secure mode you cannot write file ..\\a.txt"},
      {F_FileOpenAppend, {S("/tmp/a.txt")}, "In secure mode you cannot append to file /tmp/a.txt"},
      {F_FileBinOpen,
       {S("sub\\keep.txt"), R(1)},
       "In secure mode you cannot write file sub\\keep.txt"},
      {F_FileBinOpen,
       {S("sub\\keep.txt"), R(2)},
       "In secure mode you cannot write file sub\\keep.txt"},
      {F_FileDelete, {S("sub\\keep.txt")}, "In Secure mode you cannot delete file sub\\keep.txt"},
      {F_FileRename,
       {S("plain.txt"), S("sub\\x.txt")},
       "In Secure mode you cannot rename file plain.txt into sub\\x.txt"},
      {F_FileCopy,
       {S("sub\\keep.txt"), S("copy.txt")},
       "In Secure mode you cannot copy file sub\\keep.txt to copy.txt"},
      {F_DirectoryCreate, {S("sub\\new")}, "In Secure mode you cannot create directory sub\\new"},
      {F_ExecuteProgram,
       {S("touch"), S("x"), R(1)},
       "In Secure mode you cannot execute program touch"},
      {F_ExecuteShell,
       {S("plain.txt"), S("")},
       "In Secure mode you cannot execute program plain.txt"},
  };
  for (const Case& c : cases) {
    // Does the work of Call() by hand, because an initializer_list cannot be built from a vector
    // whose length differs by case.
    std::array<RValue, kMaxCallArguments> args;
    for (size_t i = 0; i < c.args.size(); ++i) args[i] = c.args[i];
    RValue result;
    c.routine(nullptr, nullptr, static_cast<int>(c.args.size()), args.data(), result);
    EXPECT_EQ(Reports(), std::vector<std::string>{c.message});
    EXPECT_EQ(result.real, 0) << c.message;  // no slot taken
  }
  // A message alone would not prove much; these checks show that the refused calls changed nothing
  // on disk.
  EXPECT_EQ(Get("sub/keep.txt"), "keep");
  EXPECT_FALSE(fs::exists("sub/a.txt"));
  EXPECT_FALSE(fs::exists("sub/new"));
  EXPECT_FALSE(fs::exists("x"));

  // Plain names pass, and so does reading anywhere.
  EXPECT_EQ(Call(F_FileTextOpenWrite, {S("a.txt")}).real, 1);
  // Slot 2 follows slot 1 directly, so the refused opens above used none up. Binary files count
  // separately and start at 1 again.
  EXPECT_EQ(Call(F_FileTextOpenRead, {S("sub\\keep.txt")}).real, 2);
  // Mode 0 only reads and is allowed here; modes 1 and 2 on the same file were refused above.
  double bin = Call(F_FileBinOpen, {S("sub\\keep.txt"), R(0)}).real;
  EXPECT_EQ(bin, 1);
  Call(F_FileBinRewrite, {R(bin)});  // would truncate a file elsewhere
  // The call passed only a slot number, so the name in the message must have been remembered from
  // the opening.
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"In secure mode you cannot write file sub\\keep.txt"}));
  EXPECT_EQ(Get("sub/keep.txt"), "keep");
  Call(F_FileDelete, {S("plain.txt")});
  EXPECT_FALSE(fs::exists("plain.txt"));
  Call(F_DirectoryCreate, {S("C:folder")});  // drive-relative, no separator
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileSystemTest, SecureModeWritesNoFileThroughALink) {
  Put("target.txt", "precious");
  // "link.txt" has no separator and passes the name check, so the refusal has to come when the
  // file is opened.
  fs::create_symlink(folder_ + "/target.txt", "link.txt");
  SetSecure(true);
  // The call still returns slot 1 although the opening fails, which is why the later one gets 2.
  EXPECT_EQ(Call(F_FileTextOpenWrite, {S("link.txt")}).real, 1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error opening file for writing."}));
  // The old content shows that the target was not emptied before the refusal.
  EXPECT_EQ(Get("target.txt"), "precious");
  SetSecure(false);
  EXPECT_EQ(Call(F_FileTextOpenWrite, {S("link.txt")}).real, 2);  // outside secure mode, as usual
  // With secure mode off the link is followed, and opening for writing empties the file it points
  // to.
  EXPECT_EQ(Get("target.txt"), "");
}

}  // namespace
}  // namespace file_test::file_system_test
