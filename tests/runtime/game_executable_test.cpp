// The game executable's container: messages, offsets, the extension library
// and the included files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/Support_File.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/Game_Executable.h"
#include "runtime/Room_Class.h"
#include "start/Run_State.h"
#include "tests/support/scratch_folder_support.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace fs = std::filesystem;

namespace game_executable_test {
namespace {

constexpr const char* kCannotRead = "Error: Cannot read the file.";
constexpr const char* kNotValid = "Error: Not a valid Lorvane 6 file.";
constexpr const char* kWrongVersion = "Error: Wrong version number.";
// This covers a container that breaks off or is damaged beyond its offset, and also an included
// file that cannot be written.
constexpr const char* kCorrupted = "Failed to load the game data. File seems corrupted.";

// A file that cannot be opened gives an empty string and no failure, so only a comparison with
// non-empty text proves that the file exists. Binary mode keeps the bytes unchanged.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // ASSERT_TRUE needs a function that returns void, and it leaves only this helper: the calling
  // test runs on after a failed write.
  ASSERT_TRUE(platform::WriteWholeFile(path.string(), bytes));
}

// The builder game makes the inner game data and file wraps it in the container. Load packs both,
// writes the result to GamePath and loads it from there, while LoadBytes writes the given bytes as
// they are, for tests that damage them. The working directory lies inside the scratch folder
// because included files with target 0 are extracted into it.
class GameExecutableTest : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of the test's own: two runs of the tests at once never meet.
    folder = std::make_unique<ScratchFolder>();
    scratch = folder->Root();
    fs::create_directories(scratch / "cwd");
    // The working directory belongs to the whole process, so the old one is noted before the
    // change and put back in TearDown.
    previous_directory = fs::current_path();
    fs::current_path(scratch / "cwd");
    StartRunState();
    game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
  }
  void TearDown() override {
    fs::current_path(previous_directory);
    // Files sent to the temporary folder lie outside the scratch folder and have to be removed one
    // by one. The list is read before ResetRunState, and its paths are absolute, so the change of
    // directory above does not matter.
    for (const std::string& file : IncludedFiles) fs::remove(file);
    fs::remove(fs::path(TempDirectory()) / file.library_name);
    folder.reset();
    ResetRunState();
  }

  std::string GamePath() const { return (scratch / "game.exe").string(); }

  bool Load() {
    // The game data is built anew on each call, so a test may edit game between two loads. Tests
    // that call file.Build() themselves must set game_data first.
    file.game_data = game.GameData();
    EXPECT_TRUE(file.WriteFile(GamePath()));
    return LoadGameExecutable(GamePath());
  }
  bool LoadBytes(const std::string& bytes) {
    WriteFile(GamePath(), bytes);
    return LoadGameExecutable(GamePath());
  }

  platform::ScriptedMessageSink sink;
  platform::ScopedServices services{{.messages = &sink}};
  gamewriter::GameBuilder game;
  gamewriter::ContainerBuilder file;
  // Held by pointer so that TearDown can drop the folder at a chosen moment, after the process has
  // left it.
  std::unique_ptr<ScratchFolder> folder;
  fs::path scratch;
  fs::path previous_directory;
};

TEST_F(GameExecutableTest, LoadsWithoutIncludedFilesAndWritesTheLibrary) {
  file.library_contents = "library bytes";
  file.delete_at_end = true;
  ASSERT_TRUE(Load());
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_TRUE(IncludedFiles.empty());
  EXPECT_TRUE(DeleteAtEnd);
  // The test sets no library name, so D3DX8.dll is the one the builder starts with.
  EXPECT_EQ(ReadFile(fs::path(TempDirectory()) / "D3DX8.dll"), "library bytes");
  EXPECT_EQ(RoomOrder, std::vector<int32_t>{0});

  // The second load shows that the flag is assigned from the file both ways and not merely
  // switched on.
  file.delete_at_end = false;
  ASSERT_TRUE(Load());
  EXPECT_FALSE(DeleteAtEnd);
}

TEST_F(GameExecutableTest, ContainerMessages) {
  file.game_data = game.GameData();
  const std::string good = file.Build();
  const std::string offset_bytes(gamewriter::kContainerOffset, '\0');
  // The copies are taken once game_data is set, so each differs from the good container in a
  // single field.
  gamewriter::ContainerBuilder bad_magic = file;
  bad_magic.magic = 11537364;
  gamewriter::ContainerBuilder bad_version = file;
  bad_version.version = 11955278;
  // The offset divides the messages. One byte less is not a game file at all, while a file that
  // reaches the offset but ends 0, 2 or 4 bytes after it counts as broken off. A complete magic
  // with the wrong value is again not valid.
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty file", "", kNotValid},
      {"one byte short of the offset", offset_bytes.substr(1), kNotValid},
      {"exactly the offset", offset_bytes, kCorrupted},
      {"half a magic", good.substr(0, gamewriter::kContainerOffset + 2), kCorrupted},
      {"magic only", good.substr(0, gamewriter::kContainerOffset + 4), kCorrupted},
      {"wrong magic", bad_magic.Build(), kNotValid},
      {"wrong version", bad_version.Build(), kWrongVersion},
  };
  for (const auto& c : cases) {
    sink.Clear();
    EXPECT_FALSE(LoadBytes(c.bytes)) << c.what;
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.message}) << c.what;
  }

  sink.Clear();
  EXPECT_FALSE(LoadGameExecutable((scratch / "missing.exe").string()));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{kCannotRead});
  sink.Clear();
  EXPECT_FALSE(LoadGameExecutable(scratch.string()));  // a folder
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{kCannotRead});

  // The game data's own checks come through with their own words.
  sink.Clear();
  game.magic = 1;
  EXPECT_FALSE(Load());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{kNotValid});
}

TEST_F(GameExecutableTest, EveryCutOfTheContainerIsCorrupted) {
  file.files = {{"a.txt", "alpha"}, {"b.txt", std::string(5000, 'b')}};
  file.overwrite = true;
  file.game_data = game.GameData();
  const std::string good = file.Build();
  // The cuts start at the offset because shorter files get a different message. The first 64
  // positions are tried one by one, then each 37th: after offset + 63 come offset + 64 and offset
  // + 101.
  for (size_t cut = gamewriter::kContainerOffset; cut < good.size();
       cut += (cut < gamewriter::kContainerOffset + 64 ? 1 : 37)) {
    sink.Clear();
    EXPECT_FALSE(LoadBytes(good.substr(0, cut))) << cut;
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{kCorrupted}) << cut;
  }
  // A damaged game data block too.
  std::string damaged = good;
  // XOR with 0x55 flips four bits whatever the byte holds, so it is certain to change. The length
  // stays the same, so the damage has to be noticed in the contents and not by running out of
  // bytes.
  damaged[damaged.size() - 10] ^= 0x55;
  sink.Clear();
  EXPECT_FALSE(LoadBytes(damaged));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{kCorrupted});
}

TEST_F(GameExecutableTest, IncludedFilesGoToTheirTarget) {
  fs::create_directories(scratch / "cwd" / "data");
  // The backslash in the second name separates folder and file, so it arrives as data/two.bin. Its
  // contents need the explicit length 3, since a string made from the bare literal would end at
  // the leading zero byte.
  file.files = {{"one.txt", "first"},
                {"data\\two.bin", std::string("\0\1\2", 3)},
                {"ready", "lower case is a file"},
                {"READY.txt", "so is this"}};
  file.target = 0;  // the current directory
  ASSERT_TRUE(Load());
  const fs::path cwd = scratch / "cwd";
  EXPECT_EQ(IncludedFiles,
            (std::vector<std::string>{(cwd / "one.txt").string(), (cwd / "data/two.bin").string(),
                                      (cwd / "ready").string(), (cwd / "READY.txt").string()}));
  EXPECT_EQ(ReadFile(cwd / "one.txt"), "first");
  EXPECT_EQ(ReadFile(cwd / "data" / "two.bin"), std::string("\0\1\2", 3));
  EXPECT_EQ(ReadFile(cwd / "ready"), "lower case is a file");

  // The next load starts the list afresh, so TearDown will no longer know these files.
  for (const std::string& f : IncludedFiles) fs::remove(f);
  file.target = 7;  // any non-zero value: the temporary folder
  file.files = {{"three.txt", "third"}};
  ASSERT_TRUE(Load());
  const fs::path temp_file = fs::path(TempDirectory()) / "three.txt";
  EXPECT_EQ(IncludedFiles, std::vector<std::string>{temp_file.string()});
  EXPECT_EQ(ReadFile(temp_file), "third");
  EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(GameExecutableTest, OverwriteFlag) {
  const fs::path existing = scratch / "cwd" / "keep.txt";
  file.target = 0;
  file.files = {{"keep.txt", "new"}, {"fresh.txt", "fresh"}};
  WriteFile(existing, "old");
  file.overwrite = false;
  ASSERT_TRUE(Load());
  EXPECT_EQ(ReadFile(existing), "old");
  // The file keep.txt was there before and was skipped, so it is missing from the list.
  EXPECT_EQ(IncludedFiles, std::vector<std::string>{(scratch / "cwd" / "fresh.txt").string()});

  file.overwrite = true;
  ASSERT_TRUE(Load());
  EXPECT_EQ(ReadFile(existing), "new");
  // Both files exist by now, fresh.txt from the first load, and with the flag set both are listed.
  EXPECT_EQ(IncludedFiles.size(), 2u);
}

// A file that already holds what would replace it is left as it is (the
// same file, not a copy), and listed as written all the same; one that
// differs, even only in its last byte, is replaced.
TEST_F(GameExecutableTest, OverwritingLeavesAFileThatAlreadyHoldsTheBytes) {
  const fs::path cwd = scratch / "cwd";
  const std::string same(100000, 's');
  std::string changed = same;
  // The length is unchanged, so comparing sizes or only a leading part would wrongly keep the old
  // file.
  changed.back() = 't';
  WriteFile(cwd / "same.bin", same);
  WriteFile(cwd / "changed.bin", same);
  struct stat before {};
  ASSERT_EQ(::stat((cwd / "same.bin").c_str(), &before), 0);
  struct stat changed_before {};
  ASSERT_EQ(::stat((cwd / "changed.bin").c_str(), &changed_before), 0);
  file.target = 0;
  file.overwrite = true;
  file.files = {{"same.bin", same}, {"changed.bin", changed}};
  ASSERT_TRUE(Load());
  struct stat after {};
  ASSERT_EQ(::stat((cwd / "same.bin").c_str(), &after), 0);
  // Equal contents would not show whether the file was rewritten. The inode number does, because a
  // new file put in its place would have another one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(cwd / "same.bin"), same);
  struct stat changed_after {};
  ASSERT_EQ(::stat((cwd / "changed.bin").c_str(), &changed_after), 0);
  // The replacement is a new file under the old name, not new bytes written into the old file.
  EXPECT_NE(changed_after.st_ino, changed_before.st_ino);
  EXPECT_EQ(ReadFile(cwd / "changed.bin"), changed);
  EXPECT_EQ(IncludedFiles, (std::vector<std::string>{(cwd / "same.bin").string(),
                                                     (cwd / "changed.bin").string()}));
}

TEST_F(GameExecutableTest, NamesThatLeaveTheFolderAreRefused) {
  fs::create_directories(scratch / "cwd" / "sub");
  // The second name goes down one folder and up two, so it ends above the target. Drive names are
  // refused with and without a slash after the colon. The last name has 8 characters with a zero
  // byte after "nul"; code that stopped there would see a harmless name, so the length is given.
  const std::vector<std::string> refused = {"..\\up.txt",
                                            "sub\\..\\..\\up2.txt",
                                            "..",
                                            "",
                                            "\\kelvo_abs_test_1.txt",
                                            "/kelvo_abs_test_2.txt",
                                            "C:\\kelvo_drive_test.txt",
                                            "C:kelvo_drive_test2.txt",
                                            std::string("nul\0..\\x", 8)};
  file.target = 0;
  file.overwrite = true;
  for (const std::string& name : refused) file.files.push_back({name, "evil"});
  file.files.push_back({"after.txt", "still read"});
  // The library name is held to the same rule. A refused name is passed over without a message and
  // the load still succeeds.
  file.library_name = "..\\lib_escape.dll";
  ASSERT_TRUE(Load());
  EXPECT_TRUE(sink.Texts().empty());
  // The blocks were consumed: the file after them is there, and it alone is listed.
  EXPECT_EQ(IncludedFiles, std::vector<std::string>{(scratch / "cwd" / "after.txt").string()});
  EXPECT_EQ(ReadFile(scratch / "cwd" / "after.txt"), "still read");
  for (const fs::path& p :
       {scratch / "up.txt", scratch / "up2.txt", fs::path("/kelvo_abs_test_1.txt"),
        fs::path("/kelvo_abs_test_2.txt"), fs::path("/kelvo_drive_test.txt"),
        scratch / "cwd" / "kelvo_drive_test2.txt", scratch / "cwd" / "nul",
        fs::path(TempDirectory()).parent_path() / "lib_escape.dll"}) {
    EXPECT_FALSE(fs::exists(p)) << p;
    // Removed even when the check fails, so that a file left by one run cannot fail the next.
    fs::remove(p);
  }
  // The count catches files under names not foreseen above, such as one with the backslashes kept
  // in its name.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(scratch / "cwd")) entries += entry.exists();
  EXPECT_EQ(entries, 2u);  // after.txt and sub
}

TEST_F(GameExecutableTest, AnIncludedFileIsSkippedOnlyWhenAFileHasItsName) {
  const fs::path cwd = scratch / "cwd";
  WriteFile(cwd / "real.txt", "kept");
  // Link targets are relative to the folder of the link, so alias.txt leads to the real.txt
  // written above and dangling.txt to a name that does not exist.
  fs::create_symlink("real.txt", cwd / "alias.txt");
  fs::create_symlink("nowhere.txt", cwd / "dangling.txt");
  file.target = 0;
  file.overwrite = false;
  file.files = {{"alias.txt", "new"}, {"dangling.txt", "own"}};
  ASSERT_TRUE(Load());
  EXPECT_EQ(ReadFile(cwd / "real.txt"), "kept");  // a link to a file is that file
  // A dangling link is no file: the included file takes its place, and
  // nothing appears where the link pointed.
  EXPECT_FALSE(fs::is_symlink(cwd / "dangling.txt"));
  EXPECT_EQ(ReadFile(cwd / "dangling.txt"), "own");
  EXPECT_FALSE(fs::exists(cwd / "nowhere.txt"));
  EXPECT_EQ(IncludedFiles, std::vector<std::string>{(cwd / "dangling.txt").string()});

  // Nor is a folder, and a file cannot be written there.
  fs::create_directory(cwd / "folder.txt");
  file.files = {{"folder.txt", "x"}};
  // Although overwriting is off, the folder does not count as an existing file. The load therefore
  // tries to write, and fails instead of skipping.
  EXPECT_FALSE(Load());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{kCorrupted});
  EXPECT_TRUE(fs::is_directory(cwd / "folder.txt"));
}

TEST_F(GameExecutableTest, NamesWithFoldersAreExtractedIntoThem) {
  // Both kinds of slash separate folders and "." parts vanish, so ".\e\.\f.txt" becomes e/f.txt.
  // No folder is made here beforehand; the load has to create them.
  const struct {
    const char* name;
    int32_t target;
    const char* path;  // below the target folder
  } cases[] = {
      {"data\\level.txt", 0, "data/level.txt"},
      {"a\\b/c\\d.txt", 0, "a/b/c/d.txt"},
      {".\\e\\.\\f.txt", 0, "e/f.txt"},
      {"data\\level.txt", 1, "data/level.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(c.target));
    file.target = c.target;
    // The expected path doubles as the contents, so a file that lands in another row's place is
    // noticed.
    file.files = {{c.name, c.path}};
    ASSERT_TRUE(Load());
    EXPECT_TRUE(sink.Texts().empty());
    const fs::path expected =
        fs::path(c.target ? TempDirectory() : (scratch / "cwd").string()) / c.path;
    EXPECT_EQ(ReadFile(expected), c.path);
    ASSERT_EQ(IncludedFiles.size(), 1u);
    // The function equivalent asks whether both paths lead to the same file, so a different
    // spelling of the path does no harm.
    EXPECT_TRUE(fs::equivalent(IncludedFiles[0], expected));
  }
}

TEST_F(GameExecutableTest, DeletingAtTheEndTakesTheFoldersItMadeAsFarAsTheyAreEmpty) {
  const fs::path cwd = scratch / "cwd";
  fs::create_directories(cwd / "kept");
  WriteFile(cwd / "kept" / "theirs.txt", "theirs");
  file.target = 0;
  file.files = {{"made\\deep\\a.txt", "a"},
                {"made\\b.txt", "b"},
                {"kept\\c.txt", "c"},
                {"shared\\d.txt", "d"}};
  ASSERT_TRUE(Load());
  // Only folders the load itself made are listed, each once although two files go into made. The
  // folder kept existed before and is absent. Parents come before their subfolders, so removal has
  // to work from the end: made is empty only once made/deep has gone.
  EXPECT_EQ(IncludedFolders,
            (std::vector<std::string>{(cwd / "made").string(), (cwd / "made/deep").string(),
                                      (cwd / "shared").string()}));
  // This file is not on the list, so it must survive and keep its folder from being removed.
  WriteFile(cwd / "shared" / "written.txt", "by the game");
  DeleteIncludedFiles();
  EXPECT_FALSE(fs::exists(cwd / "made"));
  EXPECT_FALSE(fs::exists(cwd / "kept" / "c.txt"));
  EXPECT_EQ(ReadFile(cwd / "kept" / "theirs.txt"), "theirs");
  EXPECT_FALSE(fs::exists(cwd / "shared" / "d.txt"));
  EXPECT_EQ(ReadFile(cwd / "shared" / "written.txt"), "by the game");
}

TEST_F(GameExecutableTest, AFileThatCannotBeWrittenIsCorrupted) {
  // A file stands where a folder of the name would go.
  WriteFile(scratch / "cwd" / "plain.txt", "plain");
  file.target = 0;
  file.files = {{"plain.txt\\x.txt", "x"}};
  // A name that leaves the folder is skipped, but an acceptable name that cannot be written fails
  // the whole load. The file in the way is not replaced by a folder.
  EXPECT_FALSE(Load());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{kCorrupted});
  EXPECT_EQ(ReadFile(scratch / "cwd" / "plain.txt"), "plain");
}

}  // namespace
}  // namespace game_executable_test
