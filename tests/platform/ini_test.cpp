// INI files: private-profile lookups, quoting, comments, duplicates, and
// edits that keep every other byte of the file.
#include "platform/Platform_Ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/bounded_child_support.h"
#include "tests/support/file_nodes_support.h"

namespace {

using platform::IniFile;

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "h7-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/game.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Get() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::string path_;
};

constexpr const char* kSample =
    "; settings of the game\r\n"
    "top=before any section\r\n"
    "[Player]\r\n"
    "  Name = Ann  \r\n"
    "quoted=\"  two words  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    "inner=a \"b\" c\r\n"
    "comment=value ; not a comment\r\n"
    ";hidden=1\r\n"
    "name=second\r\n"
    "flag\r\n"
    "\r\n"
    "[ player ]\n"
    "name=third\n"
    "extra=only here\n"
    "[Empty]\n"
    "; nothing\n"
    "[Last]\n"
    "k=v";

TEST_F(IniTest, LookupsFollowPrivateProfileRules) {
  Put(kSample);
  IniFile ini(path_);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // null: absent
  } cases[] = {
      {"Player", "name", "Ann"},  // trimmed, any case, first duplicate wins
      {"PLAYER", "NAME", "Ann"},
      {"Player", "quoted", "  two words  "},  // one pair of quotes goes, inner blanks stay
      {"Player", "single", "x"},
      {"Player", "half", "\"open"},
      {"Player", "inner", "a \"b\" c"},
      {"Player", "comment", "value ; not a comment"},
      {"Player", "hidden", nullptr},  // commented out
      {"Player", ";hidden", nullptr},
      {"Player", "flag", ""},        // a key without "="
      {"Player", "extra", nullptr},  // only in the second, duplicate section
      {"Player", "top", nullptr},    // lines before the first section belong to none
      {"Missing", "name", nullptr},
      {"Last", "k", "v"},  // last line without a line break
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    auto value = ini.Read(c.section, c.key);
    if (c.expected) {
      ASSERT_TRUE(value);
      EXPECT_EQ(*value, c.expected);
    } else {
      EXPECT_FALSE(value);
    }
  }
  EXPECT_EQ(ini.ReadString("Missing", "k", "dflt"), "dflt");
  EXPECT_TRUE(ini.SectionExists("player"));
  EXPECT_FALSE(ini.SectionExists("Empty"));  // no keys: absent
  EXPECT_FALSE(ini.SectionExists("Nowhere"));
  EXPECT_TRUE(ini.KeyExists("Player", "FLAG"));
  EXPECT_FALSE(ini.KeyExists("Player", "extra"));
  EXPECT_EQ(ini.KeyNames("Player"), (std::vector<std::string>{"Name", "quoted", "single", "half",
                                                              "inner", "comment", "name", "flag"}));
}

TEST_F(IniTest, WritesChangeOnlyTheirLines) {
  Put(kSample);
  IniFile ini(path_);
  ASSERT_TRUE(ini.Write("player", "NAME", "Bob"));
  std::string expected = kSample;
  expected.replace(expected.find("  Name = Ann  "), 14, "Name=Bob");
  EXPECT_EQ(Get(), expected);

  // A new key goes after the section's last key, before the blank separator.
  ASSERT_TRUE(ini.Write("Player", "score", "10"));
  expected.insert(expected.find("flag\r\n") + 6, "score=10\r\n");
  EXPECT_EQ(Get(), expected);

  // A new key in the last section, whose last line had no break.
  ASSERT_TRUE(ini.Write("Last", "k2", "v2"));
  expected += "\r\nk2=v2\r\n";
  EXPECT_EQ(Get(), expected);

  // A new section at the end.
  ASSERT_TRUE(ini.Write("New", "a", "\"quoted\""));
  expected += "[New]\r\na=\"quoted\"\r\n";
  EXPECT_EQ(Get(), expected);
  EXPECT_EQ(IniFile(path_).Read("new", "A"), "quoted");
}

TEST_F(IniTest, WritingCreatesTheFileAndReadsBack) {
  IniFile ini(path_);
  EXPECT_FALSE(ini.Read("s", "k"));
  ASSERT_TRUE(ini.Write("Scores", "best", " 12 "));
  ASSERT_TRUE(ini.Write("Scores", "name", "Zoë"));
  EXPECT_EQ(Get(), "[Scores]\r\nbest= 12 \r\nname=Zoë\r\n");
  IniFile other(path_);
  EXPECT_EQ(other.Read("scores", "BEST"), "12");
  EXPECT_EQ(other.Read("scores", "name"), "Zoë");
}

TEST_F(IniTest, LineBreaksCannotAddLines) {
  IniFile ini(path_);
  ASSERT_TRUE(ini.Write("S", "k", "value\r\n[Evil]\r\nx=1"));
  ASSERT_TRUE(ini.Write("S\n[T]", "k2\nz", "v"));
  EXPECT_EQ(Get(), "[S]\r\nk=value\r\nk2=v\r\n");
  EXPECT_FALSE(ini.SectionExists("Evil"));
}

TEST_F(IniTest, DeletingKeysAndSections) {
  Put(kSample);
  IniFile ini(path_);
  ASSERT_TRUE(ini.DeleteKey("player", "name"));  // the first of the duplicates
  EXPECT_EQ(ini.Read("Player", "name"), "second");
  ASSERT_TRUE(ini.DeleteKey("Player", "nothing"));
  ASSERT_TRUE(ini.DeleteSection("PLAYER"));  // the first of the duplicate sections
  EXPECT_EQ(ini.Read("Player", "name"), "third");
  EXPECT_EQ(ini.Read("Player", "extra"), "only here");
  std::string text = Get();
  EXPECT_TRUE(text.starts_with("; settings of the game\r\ntop=before any section\r\n[ player ]"));
  EXPECT_EQ(text.find("quoted"), std::string::npos);
  EXPECT_EQ(ini.Read("Last", "k"), "v");
}

TEST_F(IniTest, ChangesByOthersAreSeenAndThePermissionsKept) {
  Put("[a]\nk=1\n");
  ::chmod(path_.c_str(), 0640);
  IniFile ini(path_);
  EXPECT_EQ(ini.Read("a", "k"), "1");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    IniFile child(path_);
    ::_exit(child.Write("a", "k", "2") && child.Write("b", "j", "3") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ini.Read("a", "k"), "2");
  EXPECT_EQ(ini.Read("B", "J"), "3");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(IniTest, AFolderInPlaceOfTheFileReadsEmptyAndRefusesWrites) {
  std::filesystem::create_directory(path_);
  IniFile ini(path_);
  EXPECT_FALSE(ini.Read("a", "k"));
  EXPECT_FALSE(ini.Write("a", "k", "v"));
}

// FIFOs, links to them and links to a device read as empty, never block and
// are never written; the nodes stay as they were.
TEST_F(IniTest, FilesThatAreNotRegularReadEmptyAndAreNeverWritten) {
  const std::string system_null = DescribeNode("/dev/null");
  for (const NonRegularNode& c : NonRegularNodes()) {
    if (!MakeNodeInEmptyFolder(c, path_, dir_)) continue;
    const auto before = DescribeFolder(dir_);
    int failed_step = RunInBoundedChild([&] {
      IniFile ini(path_);
      if (ini.Read("a", "k")) return 1;
      if (ini.KeyExists("a", "k") || ini.SectionExists("a")) return 2;
      if (!ini.SectionNames().empty()) return 3;
      if (ini.Write("a", "k", "v")) return 4;
      if (ini.DeleteKey("a", "k") || ini.DeleteSection("a")) return 5;
      return 0;
    });
    EXPECT_EQ(failed_step, 0) << c.name << " (-1: the child blocked)";
    EXPECT_EQ(DescribeFolder(dir_), before) << c.name;
  }
  EXPECT_EQ(DescribeNode("/dev/null"), system_null);
}

// A link is written through to the file it names, which a write may create;
// the link itself stays.
TEST_F(IniTest, WritesGoThroughLinksToTheFileTheyName) {
  for (bool target_exists : {true, false}) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/real");
    const std::string target = dir_ + "/real/settings.ini";
    if (target_exists) std::ofstream(target) << "[a]\nold=1\n";
    ::symlink("real/settings.ini", path_.c_str());
    IniFile ini(path_);
    EXPECT_TRUE(ini.Write("a", "k", "v")) << target_exists;
    EXPECT_EQ(DescribeNode(path_), "link to real/settings.ini");
    std::ifstream in(target, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), target_exists ? "[a]\nold=1\nk=v\r\n" : "[a]\r\nk=v\r\n");
    EXPECT_EQ(IniFile(path_).Read("A", "K"), "v");
  }
}

// A file beyond the cap reads as empty and stays as it is, and no write may
// grow a file beyond it.
TEST_F(IniTest, FilesBeyondTheCapAreNeitherReadNorWritten) {
  std::string big = "[a]\nk=1\n";
  big += std::string(platform::kMaxIniFileBytes + 1 - big.size(), ';');
  Put(big);
  IniFile ini(path_);
  EXPECT_FALSE(ini.Read("a", "k"));
  EXPECT_FALSE(ini.Write("a", "j", "2"));
  EXPECT_FALSE(ini.DeleteSection("a"));
  EXPECT_EQ(Get(), big);

  std::string full = "[a]\nk=";
  full += std::string(platform::kMaxIniFileBytes - 2 - full.size(), 'x');
  full += "\r\n";
  Put(full);
  EXPECT_TRUE(ini.Read("a", "k"));
  EXPECT_FALSE(ini.Write("a", "more", "1"));
  EXPECT_EQ(Get(), full);
  EXPECT_TRUE(ini.Write("a", "k", "short"));
  EXPECT_EQ(Get(), "[a]\nk=short\r\n");
}

}  // namespace
