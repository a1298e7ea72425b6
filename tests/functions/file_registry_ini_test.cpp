// The registry and INI built-ins, secure mode read from the registry, the
// INI forms of reals, and the unit's rows in the function table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <span>

#include "file_test_support.h"
#include "platform/Platform_Registry.h"
#include "runtime/Game_Data.h"

namespace file_test::file_registry_ini_test {
namespace {
using platform::RegistryRoot;
using platform::RegistryStore;
using platform::RegistryValue;

// Drives the registry and INI built-ins through Call(), as a script would, then checks the outcome
// from outside: registry writes through a RegistryStore opened on the same backing file, INI
// writes through the raw bytes on disk. The fixture pins GameId because the game's registry key is
// built from it. Messages pile up until Reports() drains them, so each check covers just the calls
// since the previous one. The tests at the end need no scratch folder: they cover the conversion
// between reals and INI text, and the rows the unit adds to the function table.
class FileRegistryTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // GameId is a global that outlives the test, so the old value is kept for TearDown().
    saved_game_id_ = GameId;
    // The number reappears in the expected key "Software\\Lorvane\\4711"; the two have to change
    // together.
    GameId = 4711;
  }
  void TearDown() override {
    GameId = saved_game_id_;
    ScratchFolderTest::TearDown();
  }
  int32_t saved_game_id_ = 0;
};

using FileIniTest = FileRegistryTest;

TEST_F(FileRegistryTest, GameKeyValues) {
  Call(F_RegistryWriteString, {S("Player"), S("Ann")});
  Call(F_RegistryWriteReal, {S("Best"), R(1234.5)});
  // Written as "Player" and read as "player": value names match without regard to case.
  EXPECT_TRUE(Same(S("Ann"), Call(F_RegistryReadString, {S("player")})));
  EXPECT_EQ(Call(F_RegistryReadReal, {S("BEST")}).real, 1234.5);
  // Values of the other type, and missing ones, read as nothing.
  EXPECT_TRUE(Same(S(""), Call(F_RegistryReadString, {S("Best")})));
  EXPECT_EQ(Call(F_RegistryReadReal, {S("Player")}).real, 0);
  EXPECT_TRUE(Same(S(""), Call(F_RegistryReadString, {S("nothing")})));
  // They live in the user's store under the game's key.
  RegistryStore store(registry_);
  // registry_ is the path SetUp() puts into KELVO_REGISTRY_FILE, so this store and the built-ins
  // meet in one file.
  EXPECT_EQ(store.ReadString(RegistryRoot::CurrentUser, "Software\\Lorvane\\4711", "Player"),
            "Ann");
  EXPECT_EQ(store.ReadDouble(RegistryRoot::CurrentUser, "Software\\Lorvane\\4711", "Best"), 1234.5);
  EXPECT_TRUE(Reports().empty());
}

// Asking has a side effect: the answer for "x" is 0, yet the game's key exists afterwards. The
// store is opened before the call and must still see the new key.
TEST_F(FileRegistryTest, ExistsCreatesTheGameKey) {
  RegistryStore store(registry_);
  EXPECT_FALSE(store.KeyExists(RegistryRoot::CurrentUser, "Software\\Lorvane\\4711"));
  EXPECT_EQ(Call(F_RegistryExists, {S("x")}).real, 0);
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "Software\\Lorvane\\4711"));
  Call(F_RegistryWriteReal, {S("x"), R(1)});
  EXPECT_EQ(Call(F_RegistryExists, {S("X")}).real, 1);
}

TEST_F(FileRegistryTest, ChosenRoots) {
  struct Case {
    // Scripts pass reals, so 1.4 has to count as root 1, while a number outside the known roots,
    // such as 7, falls back to CurrentUser just as 0 does.
    double root;
    RegistryRoot expected;
  } cases[] = {
      {1, RegistryRoot::LocalMachine}, {2, RegistryRoot::ClassesRoot},
      {3, RegistryRoot::Users},        {0, RegistryRoot::CurrentUser},
      {7, RegistryRoot::CurrentUser},  {1.4, RegistryRoot::LocalMachine},
  };
  RegistryStore store(registry_);
  for (const Case& c : cases) {
    Call(F_RegistrySetRoot, {R(c.root)});
    // Gives each case a value name of its own, "v1.000000" for 1 and "v1.400000" for 1.4. Both
    // land in LocalMachine, so with a shared name the value left by the first could satisfy the
    // check of the second.
    std::string name = "v" + std::to_string(c.root);
    Call(F_RegistryWriteStringExt, {S("Software\\Test"), S(name), S("s")});
    EXPECT_EQ(store.ReadString(c.expected, "Software\\Test", name), "s") << c.root;
    EXPECT_TRUE(Same(S("s"), Call(F_RegistryReadStringExt, {S("software\\test"), S(name)})));
  }
  // The chosen root stays in force for later Ext calls, so it is set again here instead of relying
  // on whatever the last table row left; the LocalMachine check below depends on it.
  Call(F_RegistrySetRoot, {R(1)});
  Call(F_RegistryWriteRealExt, {S("Software\\Test"), S("r"), R(-2.5)});
  EXPECT_EQ(Call(F_RegistryReadRealExt, {S("Software\\Test"), S("r")}).real, -2.5);
  EXPECT_EQ(Call(F_RegistryExistsExt, {S("Software\\Test"), S("r")}).real, 1);
  // Like the game key query, the Ext query answers 0 and leaves the key it asked about behind.
  EXPECT_EQ(Call(F_RegistryExistsExt, {S("Software\\Fresh"), S("r")}).real, 0);
  EXPECT_TRUE(store.KeyExists(RegistryRoot::LocalMachine, "Software\\Fresh"));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileRegistryTest, SecureModeRefusesChosenRootsOnly) {
  SetSecure(true);
  Call(F_RegistryWriteStringExt, {S("Software\\Run"), S("evil"), S("x")});
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "In Secure mode you cannot write registry entries in Software\\Run"}));
  // The check above emptied the sink, so the same text appearing again proves that the real
  // variant reports for itself.
  Call(F_RegistryWriteRealExt, {S("Software\\Run"), S("evil"), R(1)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "In Secure mode you cannot write registry entries in Software\\Run"}));
  // In secure mode the query answers 0 without a message and without creating the key, unlike in
  // ChosenRoots.
  EXPECT_EQ(Call(F_RegistryExistsExt, {S("Software\\Run"), S("evil")}).real, 0);
  RegistryStore store(registry_);
  EXPECT_FALSE(store.KeyExists(RegistryRoot::CurrentUser, "Software\\Run"));
  Call(F_RegistryWriteString, {S("ok"), S("game key")});  // allowed
  EXPECT_TRUE(Same(S("game key"), Call(F_RegistryReadString, {S("ok")})));
  EXPECT_TRUE(Reports().empty());
}

// The rows follow one rule: the option alone turns secure mode on. Without it, stored values leave
// the mode on unless Warning or LorvaneRunning is a dword 0, and with no Preferences key it is
// off. So Warning 1 with LorvaneRunning 5 gives true, and Warning 1 with LorvaneRunning 0 gives
// false.
TEST_F(FileRegistryTest, SecureModeFromThePreferences) {
  constexpr const char* kKey = "Software\\Lorvane\\Version 6\\Preferences";
  struct Case {
    // Written under kKey before the mode is read; an empty list means that the Preferences key
    // does not exist.
    std::vector<std::pair<const char*, RegistryValue>> values;
    bool option;
    bool expected;
  } cases[] = {
      {{}, false, false},
      {{}, true, true},
      {{{"Warning", RegistryValue::FromDword(1)}}, false, true},
      {{{"Warning", RegistryValue::FromDword(0)}}, false, false},
      {{{"Warning", RegistryValue::FromDword(0)}}, true, true},
      {{{"Warning", RegistryValue::FromDword(1)}, {"LorvaneRunning", RegistryValue::FromDword(0)}},
       false,
       false},
      {{{"Warning", RegistryValue::FromDword(1)}, {"LorvaneRunning", RegistryValue::FromDword(5)}},
       false,
       true},
      {{{"Warning", RegistryValue::FromDword(0)}, {"LorvaneRunning", RegistryValue::FromDword(1)}},
       false,
       false},
      // A value of another type cannot say "off".
      {{{"Warning", RegistryValue::FromString("0")}}, false, true},
      {{{"Warning", RegistryValue::FromDword(1)},
        {"LorvaneRunning", RegistryValue::FromString("0")}},
       false,
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new file for each case keeps the values of one row from leaking into the next. Since n is
    // raised here, a failure message shows the row counted from 1.
    std::string file = folder_ + "/prefs" + std::to_string(n++);
    ::setenv("KELVO_REGISTRY_FILE", file.c_str(), 1);
    RegistryStore store(file);
    if (c.values.empty()) store.CreateKey(RegistryRoot::CurrentUser, "Software");
    for (const auto& [name, value] : c.values)
      store.WriteValue(RegistryRoot::CurrentUser, kKey, name, value);
    // The option goes in before ReadSecureMode(), the same order SetUp() and SetSecure() use.
    SetSecureModeOption(c.option);
    ReadSecureMode();
    EXPECT_EQ(SecureMode(), c.expected) << n;
    // Only a name with a separator is refused; "C:ab" has a drive but no separator and passes even
    // when the mode is on.
    EXPECT_EQ(SecureModeRefusesName("a\\b"), c.expected);
    EXPECT_FALSE(SecureModeRefusesName("C:ab"));
  }
}

// --- INI files ------------------------------------------------------------------------

TEST_F(FileIniTest, WrittenAndReadBack) {
  Put("game.ini",
      "; high scores\r\n"
      "[Scores]\r\n"
      "best = \"  42 \"\r\n"
      "best=99\r\n"
      "[Player]\r\n"
      "name='Ann'\r\n");
  Call(F_IniOpen, {S("GAME.INI")});
  // Of two "best" lines the first one wins, and the quotes are stripped while the blanks inside
  // them stay.
  EXPECT_TRUE(Same(S("  42 "), Call(F_IniReadString, {S("scores"), S("BEST"), S("d")})));
  EXPECT_EQ(Call(F_IniReadReal, {S("Scores"), S("best"), R(0)}).real, 0);  // the blank stops it
  EXPECT_TRUE(Same(S("Ann"), Call(F_IniReadString, {S("Player"), S("name"), S("")})));
  EXPECT_TRUE(Same(S("d"), Call(F_IniReadString, {S("Missing"), S("name"), S("d")})));
  EXPECT_EQ(Call(F_IniReadReal, {S("Missing"), S("x"), R(-1.5)}).real, -1.5);
  // The default comes back as the real it was passed as; 1e20 would not survive a detour through a
  // 64-bit integer.
  EXPECT_EQ(Call(F_IniReadReal, {S("Missing"), S("x"), R(1e20)}).real, 1e20);

  // Three kinds of write: a new key joins the end of its section, a new section goes to the end of
  // the file, and an existing key is replaced in place, keeping the spelling "name" although the
  // call says "NAME".
  Call(F_IniWriteReal, {S("Scores"), S("Ratio"), R(0.125)});
  Call(F_IniWriteString, {S("New"), S("k"), S("v")});
  Call(F_IniWriteString, {S("player"), S("NAME"), S("Bob")});
  // Read before F_IniClose, so each write must reach the disk by itself.
  EXPECT_EQ(Get("game.ini"),
            "; high scores\r\n"
            "[Scores]\r\n"
            "best = \"  42 \"\r\n"
            "best=99\r\n"
            "Ratio=0.125\r\n"
            "[Player]\r\n"
            "name=Bob\r\n"
            "[New]\r\n"
            "k=v\r\n");
  EXPECT_EQ(Call(F_IniReadReal, {S("scores"), S("ratio"), R(0)}).real, 0.125);
  EXPECT_EQ(Call(F_IniKeyExists, {S("scores"), S("ratio")}).real, 1);
  EXPECT_EQ(Call(F_IniKeyExists, {S("scores"), S("none")}).real, 0);
  EXPECT_EQ(Call(F_IniSectionExists, {S("NEW")}).real, 1);
  Call(F_IniKeyDelete, {S("New"), S("k")});
  EXPECT_EQ(Call(F_IniSectionExists, {S("New")}).real, 0);  // a section without keys
  // Removes the header with all its keys, both "best" lines included, but not the comment line
  // above it. [New] still stands in the file although the query above no longer counts it as a
  // section.
  Call(F_IniSectionDelete, {S("Scores")});
  EXPECT_EQ(Get("game.ini"), "; high scores\r\n[Player]\r\nname=Bob\r\n[New]\r\n");
  Call(F_IniClose, {});
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileIniTest, TheFileIsFixedWhenOpened) {
  std::filesystem::create_directory("elsewhere");
  Call(F_IniOpen, {S("settings.ini")});
  // The file does not exist yet and is first written after the folder has changed, so the built-in
  // must have fixed the full path at opening.
  std::filesystem::current_path("elsewhere");
  Call(F_IniWriteString, {S("a"), S("b"), S("c")});
  std::filesystem::current_path(folder_);
  EXPECT_EQ(Get("settings.ini"), "[a]\r\nb=c\r\n");
}

TEST_F(FileIniTest, OnlyPlainNamesAndOnlyWhenOpen) {
  using V = std::vector<std::string>;
  const char* kRead = "Trying to read from undefined INI file";
  const char* kWrite = "Trying to write to undefined INI file";
  const char* kChange = "Trying to change undefined INI file";
  struct Case {
    FunctionRoutine routine;
    const char* message;
  } cases[] = {
      {F_IniReadString, kRead},    {F_IniReadReal, kRead},        {F_IniKeyExists, kRead},
      {F_IniSectionExists, kRead}, {F_IniWriteString, kWrite},    {F_IniWriteReal, kWrite},
      {F_IniKeyDelete, kChange},   {F_IniSectionDelete, kChange},
  };
  for (const Case& c : cases) {
    // All routines get the same three strings, even F_IniSectionDelete, which takes one: the check
    // for an open file has to come before the arguments matter.
    Call(c.routine, {S("s"), S("k"), S("v")});
    EXPECT_EQ(Reports(), V{c.message});
  }
  Call(F_IniOpen, {S("first.ini")});
  // The rule about plain names belongs to INI files themselves and gives the same message with
  // secure mode off and on.
  for (bool secure : {false, true}) {
    SetSecure(secure);
    for (const char* name : {"..\\up.ini", "sub/down.ini", "C:\\root.ini"}) {
      Call(F_IniOpen, {S(name)});
      EXPECT_EQ(Reports(), V{"INI files must be located in the same directory as the program"});
    }
  }
  // Secure mode is still on from the last pass of the loop, so this also shows that it lets INI
  // writes through.
  Call(F_IniWriteString, {S("s"), S("k"), S("v")});  // the first file stays open
  EXPECT_EQ(Get("first.ini"), "[s]\r\nk=v\r\n");
  Call(F_IniClose, {});
  Call(F_IniReadString, {S("s"), S("k"), S("")});
  EXPECT_EQ(Reports(), V{kRead});
}

// Parsing stops at the first character that does not fit and keeps what it has: "1e+5" gives 1
// because the plus ends the exponent, and "1e5e2" ends at the second e. Each minus in the mantissa
// flips the sign, so "3-" is -3 and "--4" is 4. Comma and point both start the fraction. "0e400"
// must stay 0, where multiplying zero by an infinite power would give NaN.
TEST(FileIniReals, ParseIniReal) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"", 0},           {"1,5", 1.5}, {"-2.5e-2", -0.025}, {"1e+5", 1},    {"3-", -3},
      {"1.2.3", 1.2},    {"abc", 0},   {"--4", 4},          {"12 34", 12},  {"2E3", 2000},
      {"1e5e2", 100000}, {".5", 0.5},  {"1e-", 1},          {"7.25", 7.25}, {"1e400", INFINITY},
      {"0e400", 0},      {"-0", 0},
  };
  // The comparison is exact, but -0 equals 0, so the sign of a zero goes unchecked.
  for (const Case& c : cases) EXPECT_EQ(ParseIniReal(c.text), c.expected) << c.text;
}

// The text carries at most 15 significant digits. Its exponent is written without a plus because
// ParseIniReal() stops there: "1E+20" would read back as 1.
TEST(FileIniReals, IniRealTextReadsBack) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0, "0"},
      {100, "100"},
      {0.125, "0.125"},
      {-2.5, "-2.5"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1.0 / 3, "0.333333333333333"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IniRealText(c.x), c.text) << c.x;
    // The tolerance is relative because of the 15 digits: 1234567890123456 reads back as
    // 1234567890123460, off by 4 where about 12 is allowed. For 0 it is zero, so that must match
    // exactly.
    EXPECT_NEAR(ParseIniReal(IniRealText(c.x)), c.x, std::fabs(c.x) * 1e-14) << c.x;
  }
  // The separator is global and affects writing, while reading takes either sign. It is set back
  // below, as no fixture does that here.
  SetDecimalSeparator(',');
  EXPECT_EQ(IniRealText(-2.5), "-2,5");
  EXPECT_EQ(ParseIniReal(IniRealText(-2.5)), -2.5);
  SetDecimalSeparator('.');
}

// --- The function table -------------------------------------------------------------------

TEST(FileFunctionTable, RowsInTheirOrderAndCallableByName) {
  // Rows may already be registered, so the new ones are found relative to this count.
  int32_t first = FunctionCount();
  const std::span<const RFunctionRow> expected = FileFunctionRows();
  RegisterFunctionRows(expected);
  // Fatal on purpose: the loops below index up to 71 in both tables.
  ASSERT_EQ(expected.size(), size_t{72});
  ASSERT_EQ(FunctionCount() - first, 72);
  // The first row of every table of the unit, and its last.
  struct Pinned {
    // Position within the unit's rows. Inserting a row shifts the later positions and changes the
    // 72 used in this test.
    size_t index;
    const char* name;
    int32_t argc;
  } pinned[] = {{0, "file_bin_open", 2},
                {8, "file_text_open_read", 1},
                {19, "file_open_read", 1},
                {30, "file_exists", 1},
                {46, "execute_program", 3},
                {51, "registry_write_string", 2},
                {56, "registry_write_string_ext", 3},
                {62, "ini_open", 1},
                {71, "ini_section_delete", 1}};
  for (const Pinned& p : pinned) {
    EXPECT_STREQ(expected[p.index].name, p.name);
    EXPECT_EQ(expected[p.index].argument_count, p.argc) << p.name;
  }
  for (int32_t i = 0; i < 72; ++i) {
    const RFunction* row = GetFunction(first + i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, expected[size_t(i)].name);
    EXPECT_EQ(row->routine, expected[size_t(i)].routine) << row->name;
    EXPECT_EQ(row->argument_count, expected[size_t(i)].argument_count) << row->name;
  }
  // The id from the name lookup must fit GetFunction(), and the routine found there is run to show
  // that the row leads to working code.
  int32_t id = -1;
  ASSERT_TRUE(FindFunction("filename_ext", id));
  RValue result = Call(GetFunction(id)->routine, {S("C:\\a\\b.txt")});
  EXPECT_TRUE(Same(S(".txt"), result));
}

}  // namespace
}  // namespace file_test::file_registry_ini_test
