// The registry store: typed values, Windows naming rules, its file form and
// updates by several processes.
#include "platform/Platform_Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/bounded_child_support.h"
#include "tests/support/file_nodes_support.h"

namespace {

using platform::RegistryRoot;
using platform::RegistryStore;
using platform::RegistryType;
using platform::RegistryValue;

// Drives RegistryStore through its file on disk. A test usually writes with one store object and
// reads with a fresh one on the same path, which shows that the data reached the file and not just
// the writer's memory. Other tests put a damaged file, a link or a FIFO in place first, or fork
// children that use the same file. The fixture gives each test its own temporary folder, so
// neither the user's registry file nor another test's store is touched.
constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;

// Forked children must leave through _exit: returning from the test body would run TearDown in the
// child and delete the folder while the parent still uses it.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in this buffer, so it must be writable, and dir_ is taken
    // from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "h7-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The folder "nested" is not made here, so a first write has to create it. Tests that plant a
    // file themselves create the folder first.
    file_ = dir_ + "/nested/registry";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Gives the bytes unchanged. A missing file gives an empty string, the same as an empty file.
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::string file_;
};

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheFile) {
  // Every byte value once, including NUL, the quote, the backslash and the newline, which would
  // break a quoted line of a text file if they were stored as they are.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  {
    RegistryStore store(file_);
    EXPECT_TRUE(
        store.WriteValue(kUser, "Software\\Game", "text", RegistryValue::FromString(bytes)));
    // -0.1 has no exact binary form, so the exact comparison below would catch a store that rounds
    // it through a short decimal text.
    EXPECT_TRUE(store.WriteValue(kUser, "Software\\Game", "real", RegistryValue::FromDouble(-0.1)));
    // The top bit is set, which would show a value that passes through a signed number on its way.
    EXPECT_TRUE(
        store.WriteValue(kUser, "Software\\Game", "flag", RegistryValue::FromDword(0x80000001u)));
    // An empty value name is valid and names the key's default value.
    EXPECT_TRUE(
        store.WriteValue(kUser, "Software\\Game", "", RegistryValue::FromString("default")));
    // The type number and the bytes must come back unchanged. The length 2 is given because the
    // data starts with a NUL, where a plain literal would end.
    EXPECT_TRUE(
        store.WriteValue(kUser, "Software\\Game", "odd",
                         RegistryValue{static_cast<RegistryType>(11), std::string("\0\1", 2)}));
  }
  RegistryStore again(file_);  // a fresh object reads only the file
  EXPECT_EQ(again.ReadString(kUser, "Software\\Game", "text"), bytes);
  EXPECT_EQ(again.ReadDouble(kUser, "Software\\Game", "real"), -0.1);
  EXPECT_EQ(again.ReadDword(kUser, "Software\\Game", "flag"), 0x80000001u);
  EXPECT_EQ(again.ReadString(kUser, "Software\\Game", ""), "default");
  auto odd = again.ReadValue(kUser, "Software\\Game", "odd");
  // Stops the test here when the value is missing, since the next lines dereference it.
  ASSERT_TRUE(odd);
  EXPECT_EQ(static_cast<uint32_t>(odd->type), 11u);
  EXPECT_EQ(odd->data, std::string("\0\1", 2));
}

TEST_F(RegistryTest, TypedReadsRefuseOtherTypes) {
  RegistryStore store(file_);
  // Eight characters are as long as a double, so ReadDouble must refuse this by its type and not
  // by its size.
  store.WriteValue(kUser, "K", "s", RegistryValue::FromString("12345678"));
  store.WriteValue(kUser, "K", "d", RegistryValue::FromDouble(2.5));
  // The opposite case: four bytes cannot hold a double, which takes eight.
  store.WriteValue(kUser, "K", "short", RegistryValue{RegistryType::Binary, "1234"});
  // ReadString accepts this type too and returns the text as stored, without replacing %HOME%.
  store.WriteValue(kUser, "K", "x", RegistryValue{RegistryType::ExpandString, "%HOME%"});
  EXPECT_FALSE(store.ReadDouble(kUser, "K", "s"));
  EXPECT_FALSE(store.ReadDouble(kUser, "K", "short"));
  EXPECT_FALSE(store.ReadString(kUser, "K", "d"));
  EXPECT_FALSE(store.ReadDword(kUser, "K", "d"));
  EXPECT_EQ(store.ReadString(kUser, "K", "x"), "%HOME%");
  EXPECT_FALSE(store.ReadString(kUser, "K", "missing"));
  EXPECT_FALSE(store.ReadString(kUser, "Missing", "s"));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  RegistryStore store(file_);
  store.WriteValue(kUser, "Software\\Lorvane\\42", "HighName", RegistryValue::FromString("a"));
  // The same key and value as above: case is ignored and so are the backslashes at either end. The
  // write replaces the data but adds no second name.
  store.WriteValue(kUser, "\\SOFTWARE\\lorvane\\42\\", "HIGHNAME", RegistryValue::FromString("b"));
  EXPECT_EQ(store.ReadString(kUser, "software\\LORVANE\\42", "highname"), "b");
  EXPECT_EQ(store.ValueNames(kUser, "Software\\Lorvane\\42"), std::vector<std::string>{"HighName"});
  EXPECT_EQ(store.SubkeyNames(kUser, "software"), std::vector<std::string>{"Lorvane"});
  // Windows-1252 letters beyond ASCII fold too.
  store.WriteValue(kUser, "K", "\xC9t\xE9", RegistryValue::FromString("e"));
  // The two accented letters are C9 and E9, the capital and small form of one letter, and the
  // lookup swaps them along with the case of the t.
  EXPECT_EQ(store.ReadString(kUser, "k", "\xE9T\xC9"), "e");
  // Only "\" splits; "/" belongs to the name.
  store.WriteValue(kUser, "a/b", "v", RegistryValue::FromString("slash"));
  EXPECT_FALSE(store.KeyExists(kUser, "a"));
  EXPECT_EQ(store.ReadString(kUser, "A/B", "v"), "slash");
}

// One change of several values stores what the same values written one by
// one store, and refuses them all when one name is beyond the limits.
TEST_F(RegistryTest, SeveralValuesOfAKeyAreWrittenAtOnce) {
  // The reference file: the same changes as below, made one call at a time. RANK2 meets the
  // existing Rank2, so it changes that value's data and leaves its place and spelling.
  const std::string single = dir_ + "/single";
  {
    RegistryStore store(single);
    store.WriteValue(kUser, "Game", "Rank2", RegistryValue::FromString("old"));
    store.WriteValue(kUser, "Game", "rank3", RegistryValue::FromString("b"));
    store.WriteValue(kUser, "Game", "Rank1", RegistryValue::FromDword(7));
    store.WriteValue(kUser, "Game", "RANK2", RegistryValue::FromString("a"));
  }
  RegistryStore store(file_);
  store.WriteValue(kUser, "Game", "Rank2", RegistryValue::FromString("old"));
  EXPECT_TRUE(store.WriteValues(kUser, "Game",
                                {{"rank3", RegistryValue::FromString("b")},
                                 {"Rank1", RegistryValue::FromDword(7)},
                                 {"RANK2", RegistryValue::FromString("a")}}));
  // Compares whole files, so the order and spelling of the names have to agree as well as the
  // data.
  EXPECT_EQ(ReadFile(file_), ReadFile(single));
  RegistryStore again(file_);
  EXPECT_EQ(again.ValueNames(kUser, "Game"), (std::vector<std::string>{"Rank2", "rank3", "Rank1"}));
  EXPECT_EQ(again.ReadString(kUser, "Game", "rank2"), "a");
  EXPECT_EQ(again.ReadDword(kUser, "Game", "Rank1"), 7u);
  // One character beyond the limit. The valid Rank4 stands before it in the list, so a store that
  // applied the pairs one after another would leave Rank4 behind.
  const std::string long_name(platform::kMaxRegistryValueNameLength + 1, 'n');
  EXPECT_FALSE(store.WriteValues(
      kUser, "Game",
      {{"Rank4", RegistryValue::FromString("c")}, {long_name, RegistryValue::FromString("d")}}));
  EXPECT_FALSE(RegistryStore(file_).ValueExists(kUser, "Game", "Rank4"));
  // An empty list still creates the key.
  EXPECT_TRUE(store.WriteValues(kUser, "Empty", {}));
  EXPECT_TRUE(RegistryStore(file_).KeyExists(kUser, "Empty"));
}

TEST_F(RegistryTest, RootsAreSeparateAndEmptyKeysExist) {
  RegistryStore store(file_);
  EXPECT_TRUE(store.CreateKey(RegistryRoot::LocalMachine, "Software\\Empty"));
  EXPECT_TRUE(store.KeyExists(RegistryRoot::LocalMachine, "software\\empty"));
  EXPECT_TRUE(store.KeyExists(RegistryRoot::LocalMachine, "Software"));  // parents are created
  EXPECT_FALSE(store.KeyExists(kUser, "Software\\Empty"));
  store.WriteValue(RegistryRoot::Users, "K", "v", RegistryValue::FromString("users"));
  EXPECT_FALSE(store.ValueExists(RegistryRoot::ClassesRoot, "K", "v"));
  RegistryStore again(file_);
  EXPECT_TRUE(again.KeyExists(RegistryRoot::LocalMachine, "Software\\Empty"));
  EXPECT_TRUE(again.ValueNames(RegistryRoot::LocalMachine, "Software\\Empty").empty());
  EXPECT_EQ(again.ReadString(RegistryRoot::Users, "k", "V"), "users");
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
  RegistryStore store(file_);
  store.WriteValue(kUser, "A\\B\\C", "v", RegistryValue::FromString("1"));
  // "A\Bx" begins with the text "A\B" but is no child of it. Deleting must compare whole name
  // components, not leading characters.
  store.WriteValue(kUser, "A\\Bx", "v", RegistryValue::FromString("2"));
  EXPECT_TRUE(store.DeleteValue(kUser, "a\\b\\c", "V"));
  EXPECT_FALSE(store.ValueExists(kUser, "A\\B\\C", "v"));
  // A key outlives its last value.
  EXPECT_TRUE(store.KeyExists(kUser, "A\\B\\C"));
  EXPECT_TRUE(store.DeleteKey(kUser, "a\\B"));
  EXPECT_FALSE(store.KeyExists(kUser, "A\\B\\C"));
  EXPECT_FALSE(store.KeyExists(kUser, "A\\B"));
  EXPECT_EQ(store.ReadString(kUser, "A\\Bx", "v"), "2");  // a sibling with the same prefix stays
}

TEST_F(RegistryTest, ACorruptStoreReadsEmptyAndIsSetAside) {
  std::filesystem::create_directories(dir_ + "/nested");
  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // store opens the file.
  std::ofstream(file_) << "not a registry\n";
  RegistryStore store(file_);
  // Reading a damaged file gives an empty store, not an error. The next write moves the old file
  // to the .corrupt name and starts a new one.
  EXPECT_FALSE(store.KeyExists(kUser, "Software"));
  EXPECT_TRUE(store.WriteValue(kUser, "Software", "v", RegistryValue::FromString("new")));
  EXPECT_EQ(ReadFile(file_ + ".corrupt"), "not a registry\n");
  EXPECT_EQ(RegistryStore(file_).ReadString(kUser, "Software", "v"), "new");
}

TEST_F(RegistryTest, TheFileIsPrivateAndNoTemporaryFileStays) {
  RegistryStore store(file_);
  store.WriteValue(kUser, "K", "v", RegistryValue::FromString("x"));
  // The mask leaves only the permission bits of owner, group and others. The comparison is exact:
  // any right for group or others fails it.
  EXPECT_EQ(std::filesystem::status(file_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir_ + "/nested")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);  // the store and its lock file
}

TEST_F(RegistryTest, TheEnvironmentChoosesTheUserFile) {
  ::setenv("KELVO_REGISTRY_FILE", file_.c_str(), 1);
  // This variable wins over the configuration folder, so it has to be unset before the next check.
  EXPECT_EQ(RegistryStore::DefaultFile(), file_);
  ::unsetenv("KELVO_REGISTRY_FILE");
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  // A copy, because the setenv below may invalidate the pointer from getenv. After that old_config
  // only tells whether the variable was set. The environment belongs to the whole process, so
  // later tests would see a value that is not put back.
  std::string saved = old_config ? old_config : "";
  ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  EXPECT_EQ(RegistryStore::DefaultFile(), "/somewhere/config/kelvo/registry");
  if (old_config)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, AnotherProcessSeesWritesAndItsWritesAreSeen) {
  RegistryStore store(file_);
  store.WriteValue(kUser, "Shared", "parent", RegistryValue::FromString("p"));
  EXPECT_FALSE(store.ValueExists(kUser, "Shared", "child"));  // cached before the child writes
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    RegistryStore child(file_);
    // The child succeeds only if it finds the parent's value in the file and its own write is
    // accepted. Its exit status carries the answer, since a failed expectation in a child would
    // not reach the parent.
    bool ok = child.ReadString(kUser, "shared", "PARENT") == std::optional<std::string>("p") &&
              child.WriteValue(kUser, "Shared", "child", RegistryValue::FromDouble(7.25));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WEXITSTATUS has a meaning only for a child that exited by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The store has already read the file without this value, so it must notice the change and read
  // again.
  EXPECT_EQ(store.ReadDouble(kUser, "Shared", "child"), 7.25);
  EXPECT_EQ(store.ReadString(kUser, "Shared", "parent"), "p");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  // Four children with 25 values each must leave 100 names under one key. A child that wrote back
  // an older view of the file would drop values of the others and lower the count.
  constexpr int kChildren = 4;
  constexpr int kWrites = 25;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore child(file_);
      bool ok = true;
      // The write stands before "&& ok" so that it runs even after an earlier one failed; the
      // other way round, the loop would skip the rest.
      for (int i = 0; i < kWrites; ++i)
        ok = child.WriteValue(kUser, "Race", "v" + std::to_string(c) + "_" + std::to_string(i),
                              RegistryValue::FromDword(static_cast<uint32_t>(i))) &&
             ok;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryStore store(file_);
  EXPECT_EQ(store.ValueNames(kUser, "Race").size(), size_t{kChildren * kWrites});
  // The last value of the last child: c is 3 and i is 24.
  EXPECT_EQ(store.ReadDword(kUser, "race", "V3_24"), 24u);
}

// A FIFO, a link to one or a link to a device as the store reads as an empty
// store without blocking, refuses every change and is never set aside; a
// FIFO in place of the lock file refuses changes too.
TEST_F(RegistryTest, StoresThatAreNotRegularReadEmptyAndAreNeverWritten) {
  std::vector<NonRegularNode> cases = NonRegularNodes();
  // Here the store itself is absent and the FIFO has the lock file's name. Reads still have to
  // find an empty store, and changes must fail without waiting on the FIFO.
  cases.push_back({"fifo as the lock", [](const std::string& store, const std::string&) {
                     return ::mkfifo((store + ".lock").c_str(), 0600) == 0;
                   }});
  // Compared again at the end, to show that writing through a link did not replace or alter the
  // device itself.
  const std::string system_null = DescribeNode("/dev/null");
  const std::string dir = dir_ + "/nested";
  for (const NonRegularNode& c : cases) {
    // A node that cannot be made on this system is skipped and does not count as a failure.
    if (!MakeNodeInEmptyFolder(c, file_, dir)) continue;
    const auto before = DescribeFolder(dir);
    // Opening a FIFO can block until its other end is opened, so the steps run in a child with a
    // time limit. The result is the number of the first step that went wrong, or 0.
    int failed_step = RunInBoundedChild([&] {
      RegistryStore store(file_);
      if (store.KeyExists(kUser, "Software")) return 1;
      if (store.ReadString(kUser, "Software", "v")) return 2;
      if (store.WriteValue(kUser, "Software", "v", RegistryValue::FromString("x"))) return 3;
      if (store.CreateKey(kUser, "Software\\Game")) return 4;
      if (store.DeleteKey(kUser, "Software") || store.DeleteValue(kUser, "", "v")) return 5;
      if (!store.SubkeyNames(kUser, "").empty()) return 6;
      return 0;
    });
    EXPECT_EQ(failed_step, 0) << c.name << " (-1: the child blocked)";
    auto after = DescribeFolder(dir);
    // The store's own lock file may be made; nothing else may change.
    if (!before.count("registry.lock")) after.erase("registry.lock");
    EXPECT_EQ(after, before) << c.name;
  }
  EXPECT_EQ(DescribeNode("/dev/null"), system_null);
}

// A store that is a link is written through to the file it names, which the
// first write creates; the link stays.
TEST_F(RegistryTest, WritesGoThroughLinksToTheFileTheyName) {
  // First a link whose target does not exist yet, then one whose target already holds a store.
  for (bool target_exists : {false, true}) {
    std::filesystem::remove_all(dir_ + "/nested");
    std::filesystem::create_directories(dir_ + "/nested/real");
    // The link text "real/store" is relative and resolves from the link's own folder, which leads
    // to this path.
    const std::string target = dir_ + "/nested/real/store";
    if (target_exists) {
      RegistryStore(target).WriteValue(kUser, "Old", "v", RegistryValue::FromString("kept"));
    }
    ::symlink("real/store", file_.c_str());
    RegistryStore store(file_);
    EXPECT_TRUE(store.WriteValue(kUser, "New", "v", RegistryValue::FromString("new")));
    // Renaming a finished temporary file onto the link's path would replace the link with a
    // regular file. The rename, if there is one, has to happen at the target.
    EXPECT_EQ(DescribeNode(file_), "link to real/store");
    RegistryStore direct(target);
    EXPECT_EQ(direct.ReadString(kUser, "new", "V"), "new");
    // Old content is kept if there was any, so the write adds to the target and does not start
    // afresh.
    EXPECT_EQ(direct.KeyExists(kUser, "Old"), target_exists);
  }
}

// A store beyond the cap is treated as a corrupt one: it reads as empty and
// the next write sets it aside. No write may grow a store beyond the cap.
TEST_F(RegistryTest, StoresBeyondTheCapAreSetAside) {
  std::filesystem::create_directories(dir_ + "/nested");
  // The file has the store's normal form, so its size alone makes it unacceptable. The value fills
  // the cap by itself, and the header, key line and quotes take the file beyond it.
  std::string big = "KELVO REGISTRY 1\n[HKEY_CURRENT_USER\\K]\n\"v\"=sz:\"";
  big += std::string(platform::kMaxRegistryStoreBytes, 'x');
  big += "\"\n";
  std::ofstream(file_, std::ios::binary) << big;
  RegistryStore store(file_);
  EXPECT_FALSE(store.KeyExists(kUser, "K"));
  EXPECT_TRUE(store.WriteValue(kUser, "Small", "v", RegistryValue::FromString("1")));
  EXPECT_EQ(ReadFile(file_ + ".corrupt").size(), big.size());
  EXPECT_EQ(RegistryStore(file_).ReadString(kUser, "Small", "v"), "1");

  // This value alone is as large as the cap, so any file holding it would be larger. The refused
  // write must leave the earlier value on disk.
  const std::string huge(platform::kMaxRegistryStoreBytes, 'y');
  EXPECT_FALSE(store.WriteValue(kUser, "Small", "v", RegistryValue::FromString(huge)));
  EXPECT_EQ(RegistryStore(file_).ReadString(kUser, "Small", "v"), "1");
}

// Builds a path of the given depth whose component names run from a to z and start again:
// DeepKey(3) is a\b\c. A component depends only on its position, so a shorter result is always a
// parent of a longer one with the same name length. With one-letter names the path has 2 * depth -
// 1 characters.
std::string DeepKey(size_t depth, size_t name_length = 1) {
  std::string key;
  for (size_t i = 0; i < depth; ++i) {
    if (i > 0) key += '\\';
    key += std::string(name_length, static_cast<char>('a' + i % 26));
  }
  return key;
}

// Windows' own limits: a key name component of 255 characters, 512 levels
// below the root, a value name of 16,383 characters; beyond them every
// change is refused.
TEST_F(RegistryTest, NamesKeepToTheWindowsLimits) {
  using platform::kMaxRegistryKeyDepth;
  using platform::kMaxRegistryKeyNameLength;
  using platform::kMaxRegistryValueNameLength;
  struct Case {
    std::string key;
    std::string value_name;
    bool accepted;
  };
  // Each limit is tried at its exact value and one beyond it. The third row puts the long
  // component between two valid ones, so checking only the first or the last would miss it. The
  // last row uses a key of its own, so the final check can show that a refused value does not
  // leave its key behind.
  const Case cases[] = {
      {DeepKey(1, kMaxRegistryKeyNameLength), "v", true},
      {DeepKey(1, kMaxRegistryKeyNameLength + 1), "v", false},
      {"Game\\" + DeepKey(1, kMaxRegistryKeyNameLength + 1) + "\\Below", "v", false},
      {DeepKey(kMaxRegistryKeyDepth), "v", true},
      {DeepKey(kMaxRegistryKeyDepth + 1), "v", false},
      {"Game", std::string(kMaxRegistryValueNameLength, 'n'), true},
      {"Other", std::string(kMaxRegistryValueNameLength + 1, 'n'), false},
  };
  RegistryStore store(file_);
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.key.size()) + "-byte key, " +
                             std::to_string(c.value_name.size()) + "-byte value name";
    EXPECT_EQ(store.WriteValue(kUser, c.key, c.value_name, RegistryValue::FromDword(1)), c.accepted)
        << what;
    // A fresh store shows what reached the file. A name beyond the limits simply finds nothing
    // when read.
    EXPECT_EQ(RegistryStore(file_).ReadDword(kUser, c.key, c.value_name).has_value(), c.accepted)
        << what;
    // Only for rows that test the key. In the row with the key "Other" the key itself is valid, so
    // CreateKey would accept it although the row expects a refusal. The added backslash checks
    // that a trailing separator does not count as another level.
    if (c.value_name == "v") {
      EXPECT_EQ(store.CreateKey(kUser, c.key + "\\"), c.accepted) << what;
      EXPECT_EQ(store.KeyExists(kUser, c.key), c.accepted) << what;
    }
  }
  EXPECT_FALSE(store.KeyExists(kUser, "Other"));
}

// A store whose names are beyond the limits is corrupt, as one that cannot be
// parsed; one at the limits reads.
TEST_F(RegistryTest, StoredNamesBeyondTheLimitsMakeTheStoreCorrupt) {
  using platform::kMaxRegistryKeyDepth;
  using platform::kMaxRegistryKeyNameLength;
  using platform::kMaxRegistryValueNameLength;
  struct Case {
    std::string key;
    size_t value_name_length;
    bool reads;
  };
  // Again each limit and one beyond it, this time written to the file by hand, because the store
  // would refuse to write the longer names.
  const Case cases[] = {
      {DeepKey(kMaxRegistryKeyDepth), 1, true},
      {DeepKey(kMaxRegistryKeyDepth + 1), 1, false},
      {DeepKey(2, kMaxRegistryKeyNameLength), 1, true},
      {DeepKey(2, kMaxRegistryKeyNameLength + 1), 1, false},
      {"K", kMaxRegistryValueNameLength, true},
      {"K", kMaxRegistryValueNameLength + 1, false},
  };
  std::filesystem::create_directories(dir_ + "/nested");
  for (const Case& c : cases) {
    const std::string name(c.value_name_length, 'n');
    // Opening the stream empties the file, so nothing stays from the previous case.
    std::ofstream(file_, std::ios::binary)
        << "KELVO REGISTRY 1\n[HKEY_CURRENT_USER\\" << c.key << "]\n\"" << name << "\"=hex:01\n";
    RegistryStore store(file_);
    const std::string what = std::to_string(c.key.size()) + "-byte key, " +
                             std::to_string(c.value_name_length) + "-byte value name";
    EXPECT_EQ(store.ValueExists(kUser, c.key, name), c.reads) << what;
    // Succeeds in each case. A file within the limits gains the key; one beyond them is set aside
    // first, and so the old value below is gone.
    EXPECT_TRUE(store.WriteValue(kUser, "After", "v", RegistryValue::FromDword(2))) << what;
    EXPECT_EQ(std::filesystem::exists(file_ + ".corrupt"), !c.reads) << what;
    EXPECT_EQ(RegistryStore(file_).ValueExists(kUser, c.key, name), c.reads) << what;
    // Removed so that the check for this file in the next case sees only that case's result.
    std::filesystem::remove(file_ + ".corrupt");
  }
}

// A deep key takes one line of the file, not one line per level with the
// whole path repeated; every level and the order of subkeys still read back.
TEST_F(RegistryTest, DeepKeysStayCompactAndReadBackWithTheirOrder) {
  const std::string deep = DeepKey(platform::kMaxRegistryKeyDepth);
  {
    RegistryStore store(file_);
    // The order of creation under the root is First, a, Empty. The later calls add keys inside
    // First and a, which must not move either of them.
    ASSERT_TRUE(store.CreateKey(kUser, "First"));
    ASSERT_TRUE(store.WriteValue(kUser, deep, "v", RegistryValue::FromString("bottom")));
    ASSERT_TRUE(store.CreateKey(kUser, "Empty"));
    ASSERT_TRUE(store.CreateKey(kUser, "First\\Later"));
    ASSERT_TRUE(store.CreateKey(kUser, "a\\b\\Third"));
  }
  // The path once, and little besides: with every level printed it would be
  // hundreds of kilobytes.
  EXPECT_LT(ReadFile(file_).size(), deep.size() + 400);
  RegistryStore again(file_);
  EXPECT_EQ(again.ReadString(kUser, deep, "v"), "bottom");
  // A level in the middle was never created by name; it exists as a parent of the deep key.
  EXPECT_TRUE(again.KeyExists(kUser, DeepKey(100)));
  EXPECT_EQ(again.SubkeyNames(kUser, ""), (std::vector<std::string>{"First", "a", "Empty"}));
  EXPECT_EQ(again.SubkeyNames(kUser, "a\\b"), (std::vector<std::string>{"c", "Third"}));
  EXPECT_EQ(again.SubkeyNames(kUser, "First"), std::vector<std::string>{"Later"});
  // DeepKey(301) has 601 characters, so the part from index 600 is its last component: position
  // 300, and 300 % 26 = 14 gives "o".
  EXPECT_EQ(again.SubkeyNames(kUser, DeepKey(300)),
            std::vector<std::string>{DeepKey(301).substr(600)});
  // Deleting a key takes its subtree and keeps the rest in order.
  EXPECT_TRUE(again.DeleteKey(kUser, "a\\b\\c"));
  // DeepKey(3) is the deleted a\b\c, the parent of all the deeper levels. The key a\b above it
  // must stay with its other child, Third.
  EXPECT_FALSE(again.KeyExists(kUser, DeepKey(3)));
  RegistryStore after(file_);
  EXPECT_EQ(after.SubkeyNames(kUser, "a\\b"), std::vector<std::string>{"Third"});
  EXPECT_EQ(after.SubkeyNames(kUser, ""), (std::vector<std::string>{"First", "a", "Empty"}));
  EXPECT_TRUE(after.KeyExists(kUser, "a\\b"));
}

}  // namespace
