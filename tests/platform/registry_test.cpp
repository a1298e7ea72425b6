// The registry store: typed values, Windows naming rules, its file form and
// updates by several processes.
#include "platform/Platform_Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using platform::RegistryRoot;
using platform::RegistryStore;
using platform::RegistryType;
using platform::RegistryValue;

constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "h7-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/nested/registry";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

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
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  {
    RegistryStore store(file_);
    EXPECT_TRUE(
        store.WriteValue(kUser, "Software\\Game", "text", RegistryValue::FromString(bytes)));
    EXPECT_TRUE(store.WriteValue(kUser, "Software\\Game", "real", RegistryValue::FromDouble(-0.1)));
    EXPECT_TRUE(
        store.WriteValue(kUser, "Software\\Game", "flag", RegistryValue::FromDword(0x80000001u)));
    EXPECT_TRUE(
        store.WriteValue(kUser, "Software\\Game", "", RegistryValue::FromString("default")));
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
  ASSERT_TRUE(odd);
  EXPECT_EQ(static_cast<uint32_t>(odd->type), 11u);
  EXPECT_EQ(odd->data, std::string("\0\1", 2));
}

TEST_F(RegistryTest, TypedReadsRefuseOtherTypes) {
  RegistryStore store(file_);
  store.WriteValue(kUser, "K", "s", RegistryValue::FromString("12345678"));
  store.WriteValue(kUser, "K", "d", RegistryValue::FromDouble(2.5));
  store.WriteValue(kUser, "K", "short", RegistryValue{RegistryType::Binary, "1234"});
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
  store.WriteValue(kUser, "\\SOFTWARE\\lorvane\\42\\", "HIGHNAME", RegistryValue::FromString("b"));
  EXPECT_EQ(store.ReadString(kUser, "software\\LORVANE\\42", "highname"), "b");
  EXPECT_EQ(store.ValueNames(kUser, "Software\\Lorvane\\42"), std::vector<std::string>{"HighName"});
  EXPECT_EQ(store.SubkeyNames(kUser, "software"), std::vector<std::string>{"Lorvane"});
  // Windows-1252 letters beyond ASCII fold too.
  store.WriteValue(kUser, "K", "\xC9t\xE9", RegistryValue::FromString("e"));
  EXPECT_EQ(store.ReadString(kUser, "k", "\xE9T\xC9"), "e");
  // Only "\" splits; "/" belongs to the name.
  store.WriteValue(kUser, "a/b", "v", RegistryValue::FromString("slash"));
  EXPECT_FALSE(store.KeyExists(kUser, "a"));
  EXPECT_EQ(store.ReadString(kUser, "A/B", "v"), "slash");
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
  store.WriteValue(kUser, "A\\Bx", "v", RegistryValue::FromString("2"));
  EXPECT_TRUE(store.DeleteValue(kUser, "a\\b\\c", "V"));
  EXPECT_FALSE(store.ValueExists(kUser, "A\\B\\C", "v"));
  EXPECT_TRUE(store.KeyExists(kUser, "A\\B\\C"));
  EXPECT_TRUE(store.DeleteKey(kUser, "a\\B"));
  EXPECT_FALSE(store.KeyExists(kUser, "A\\B\\C"));
  EXPECT_FALSE(store.KeyExists(kUser, "A\\B"));
  EXPECT_EQ(store.ReadString(kUser, "A\\Bx", "v"), "2");  // a sibling with the same prefix stays
}

TEST_F(RegistryTest, ACorruptStoreReadsEmptyAndIsSetAside) {
  std::filesystem::create_directories(dir_ + "/nested");
  std::ofstream(file_) << "not a registry\n";
  RegistryStore store(file_);
  EXPECT_FALSE(store.KeyExists(kUser, "Software"));
  EXPECT_TRUE(store.WriteValue(kUser, "Software", "v", RegistryValue::FromString("new")));
  EXPECT_EQ(ReadFile(file_ + ".corrupt"), "not a registry\n");
  EXPECT_EQ(RegistryStore(file_).ReadString(kUser, "Software", "v"), "new");
}

TEST_F(RegistryTest, TheFileIsPrivateAndNoTemporaryFileStays) {
  RegistryStore store(file_);
  store.WriteValue(kUser, "K", "v", RegistryValue::FromString("x"));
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
  EXPECT_EQ(RegistryStore::DefaultFile(), file_);
  ::unsetenv("KELVO_REGISTRY_FILE");
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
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
    bool ok = child.ReadString(kUser, "shared", "PARENT") == std::optional<std::string>("p") &&
              child.WriteValue(kUser, "Shared", "child", RegistryValue::FromDouble(7.25));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(store.ReadDouble(kUser, "Shared", "child"), 7.25);
  EXPECT_EQ(store.ReadString(kUser, "Shared", "parent"), "p");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kChildren = 4;
  constexpr int kWrites = 25;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore child(file_);
      bool ok = true;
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
  EXPECT_EQ(store.ReadDword(kUser, "race", "V3_24"), 24u);
}

}  // namespace
