// The path resolver on a case-sensitive file system, and the 8-bit codec.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Platform_Path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Builds a small tree in a scratch folder, asks the resolver for names spelled differently from
// those on disk, and then checks the string functions, which need no files. Each fixture test has
// its own tree, made in SetUp and deleted in TearDown. Game gives the backslash form passed in and
// Native the path expected back, both from the same root. The codec tests run in both directions,
// since the resolver must match 8-bit names with UTF-8 ones.
class PathResolverTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time out of each other's tree.
    root_ = fs::temp_directory_path() / ("kelvo_path_" + std::to_string(getpid()));
    // A run that ended before TearDown may have left a tree under the same number.
    fs::remove_all(root_);
    fs::create_directories(root_ / "Data" / "Levels");
    std::ofstream(root_ / "Data" / "Levels" / "Level1.TXT") << "x";
    std::ofstream(root_ / "Data" / "exact.txt") << "x";
    // Needs a case-sensitive file system; elsewhere this would open exact.txt again.
    std::ofstream(root_ / "Data" / "EXACT.txt") << "x";
    std::ofstream(root_ / "Data" / "Caf\xC3\xA9.txt") << "x";  // UTF-8 on disk
  }
  void TearDown() override { fs::remove_all(root_); }

  // The game's form of a path under the scratch root.
  std::string Game(const std::string& rest) const {
    std::string p = root_.string() + "\\" + rest;
    // Runs after the join, so the root's own slashes turn too: /tmp/r and data\a.txt give
    // \tmp\r\data\a.txt.
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  std::string Native(const std::string& rest) const { return (root_ / rest).string(); }

  fs::path root_;
};

TEST_F(PathResolverTest, MatchesComponentsWithoutRegardToCase) {
  EXPECT_EQ(ResolvePath(Game("data\\levels\\level1.txt")), Native("Data/Levels/Level1.TXT"));
  EXPECT_EQ(ResolvePath(Game("DATA\\LEVELS")), Native("Data/Levels"));
}

// Capital E (0x45) sorts before small e (0x65), so Exact.txt, which matches neither file exactly,
// gets EXACT.txt.
TEST_F(PathResolverTest, ExactNameWinsOverOthersThatDifferInCase) {
  EXPECT_EQ(ResolvePath(Game("Data\\exact.txt")), Native("Data/exact.txt"));
  EXPECT_EQ(ResolvePath(Game("Data\\EXACT.txt")), Native("Data/EXACT.txt"));
  // Neither is exact: the first in byte order.
  EXPECT_EQ(ResolvePath(Game("Data\\Exact.txt")), Native("Data/EXACT.txt"));
}

TEST_F(PathResolverTest, MissingComponentsAreKeptAsGiven) {
  EXPECT_EQ(ResolvePath(Game("data\\New.txt")), Native("Data/New.txt"));
  // Below the missing NewDir there is nothing to match, so levels stays in small letters, while
  // data before it is still corrected.
  EXPECT_EQ(ResolvePath(Game("data\\NewDir\\levels\\a.txt")), Native("Data/NewDir/levels/a.txt"));
}

TEST_F(PathResolverTest, EightBitNamesMatchTheirUtf8Files) {
  // C9 is capital E acute, the file has the small one as C3 A9: the match needs both the
  // conversion and case folding beyond ASCII.
  EXPECT_EQ(ResolvePath(Game("Data\\CAF\xC9.TXT")), Native("Data/Caf\xC3\xA9.txt"));
}

TEST_F(PathResolverTest, RelativePathsResolveInAFolderGiven) {
  const std::string folder = root_.string();
  EXPECT_EQ(ResolvePathIn(folder, "data\\levels\\LEVEL1.txt"), Native("Data/Levels/Level1.TXT"));
  EXPECT_EQ(ResolvePathIn(folder + "/", "DATA\\new.txt"), Native("Data/new.txt"));
  // An absolute path leaves the folder aside.
  EXPECT_EQ(ResolvePathIn("/nowhere", Game("data\\exact.txt")), Native("Data/exact.txt"));
}

TEST_F(PathResolverTest, RelativePathsResolveAgainstTheCurrentFolder) {
  fs::path old = fs::current_path();
  fs::current_path(root_);
  // The result stays relative; the current folder is not put in front.
  EXPECT_EQ(ResolvePath("data\\levels\\LEVEL1.txt"), "Data/Levels/Level1.TXT");
  EXPECT_EQ(ResolvePath(".\\data"), "./Data");
  // The current folder belongs to the whole process, and TearDown is about to delete this one.
  fs::current_path(old);
}

TEST(NativeSeparators, TurnsBackslashesAndDropsTheDrive) {
  EXPECT_EQ(NativeSeparators("C:\\temp\\a.txt"), "/temp/a.txt");
  // Without a separator after the drive the path stays relative.
  EXPECT_EQ(NativeSeparators("c:a.txt"), "a.txt");
  EXPECT_EQ(NativeSeparators("sub\\a.txt"), "sub/a.txt");
  EXPECT_EQ(NativeSeparators("/already/native"), "/already/native");
  // A digit is no drive letter, so the colon is part of the name.
  EXPECT_EQ(NativeSeparators("1:x"), "1:x");
}

TEST(ResolvePath, EdgeForms) {
  EXPECT_EQ(ResolvePath(""), "");
  EXPECT_EQ(ResolvePath("C:\\"), "/");
  EXPECT_EQ(ResolvePath("/"), "/");
}

TEST(IsContainedRelativePath, RefusesNamesThatLeaveTheFolder) {
  struct Case {
    const char* name;
    bool ok;
  };
  // A ".." component is refused even where the path would stay inside, as in sub/../x; in a..b the
  // dots are just part of a name.
  const Case cases[] = {
      {"file.txt", true},     {"sub\\file.txt", true},
      {"sub/file.txt", true}, {".\\file.txt", true},
      {"a..b", true},         {"", false},
      {".", false},           {"..", false},
      {"..\\x", false},       {"sub\\..\\..\\x", false},
      {"sub/../x", false},    {"\\abs", false},
      {"/abs", false},        {"C:\\x", false},
      {"c:x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsContainedRelativePath(c.name), c.ok) << c.name;
}

TEST(JoinPath, JoinsWithOneSeparator) {
  EXPECT_EQ(JoinPath("/tmp/x", "a.txt"), "/tmp/x/a.txt");
  EXPECT_EQ(JoinPath("/tmp/x/", "sub\\a.txt"), "/tmp/x/sub/a.txt");
  // A leading separator in the name does not make it replace the folder, as it would with the / of
  // std::filesystem.
  EXPECT_EQ(JoinPath("/tmp/x", "\\a.txt"), "/tmp/x/a.txt");
  EXPECT_EQ(JoinPath("/tmp/x", "caf\xE9"), "/tmp/x/caf\xC3\xA9");
}

TEST(NativePathParts, FolderAndLeaf) {
  struct Case {
    const char* path;
    const char* folder;
    const char* leaf;
  };
  const Case cases[] = {
      {"/tmp/x/a.txt", "/tmp/x", "a.txt"},
      {"a.txt", ".", "a.txt"},
      {"/a.txt", "/", "a.txt"},
      {"sub/", "sub", ""},
      {"", ".", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOfNativePath(c.path), c.folder) << c.path;
    EXPECT_EQ(LeafOfNativePath(c.path), c.leaf) << c.path;
  }
}

TEST(Codec, EveryByteRoundTrips) {
  std::string all;
  // The first byte is zero, so the text must be carried with its length, not as a C string.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string utf8 = Windows1252ToUtf8(all);
  EXPECT_EQ(Utf8ToWindows1252(utf8), all);
}

TEST(Codec, KnownCharacters) {
  struct Case {
    const char* cp1252;
    const char* utf8;
  };
  const Case cases[] = {
      {"abc", "abc"},           {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x9F", "\xC5\xB8"},                                // Y with diaeresis
      {"\xE9", "\xC3\xA9"},                                // e acute
      {"\xA0", "\xC2\xA0"},                                // no-break space
      {"\x99", "\xE2\x84\xA2"},                            // trade mark
      {"\x81", "\xC2\x81"},                                // undefined byte: its C1 control
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Windows1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.cp1252);
  }
}

TEST(Codec, WhatTheCodePageLacksBecomesAQuestionMark) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  };
  // A well-formed character gives one mark whatever its length, as the three-byte snowman does. In
  // a malformed sequence each bad byte gives its own and reading goes on at the next byte, so C3
  // followed by ( keeps the bracket.
  const Case cases[] = {
      {"\xE2\x98\x83", "?"},         // snowman
      {"\xF0\x9F\x98\x80x", "?x"},   // emoji
      {"\xC3", "?"},                 // cut sequence
      {"\xC3(", "?("},               // bad continuation
      {"\x80", "?"},                 // lone continuation byte
      {"\xC0\xAF", "??"},            // overlong '/'
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\xE2\x82", "??"},            // cut three-byte sequence
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(Codec, CaseFolding) {
  EXPECT_TRUE(EqualsIgnoreCase1252("Hello", "hELLO"));
  EXPECT_TRUE(EqualsIgnoreCase1252("\xC9T\xC9", "\xE9t\xE9"));
  // These pairs lie 16 and 96 apart, not 32 as in ASCII, so a fixed offset cannot fold them.
  EXPECT_TRUE(EqualsIgnoreCase1252("\x8A\x9F", "\x9A\xFF"));
  EXPECT_FALSE(EqualsIgnoreCase1252("\xD7", "\xF7"));  // times and divide are not a pair
  EXPECT_FALSE(EqualsIgnoreCase1252("ab", "abc"));
  EXPECT_EQ(ToUpper1252('a'), 'A');
  EXPECT_EQ(ToUpper1252(0xFF), 0x9F);
  // The bracket comes right after Z, where a range one too long would change it.
  EXPECT_EQ(ToLower1252('['), '[');
}

}  // namespace
}  // namespace platform
