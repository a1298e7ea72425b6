// The game data loader: header, chapter order and versions, the common form
// of the resource tables and the room order.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/Option_Main.h"
#include "base/Support_Stream.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/Load_Form.h"
#include "start/Run_State.h"
#include "tools/writer/Game_Writer.h"

namespace {

constexpr const char* kNotValid = "Error: Not a valid Lorvane 6 file.";
constexpr const char* kWrongVersion = "Error: Wrong version number.";
constexpr const char* kResourceError = "Error: Error in resource data.";

// A record of the test's own resource kind: version 1, then a string.
std::string TestRecord(const std::string& text, int32_t version = 1) {
  // The version goes first because the readers registered in these tests check it before they take
  // the string. Passing 2 gives a record that is well formed but that both readers reject.
  gamewriter::ByteWriter w;
  w.Integer(version);
  w.String(text);
  return w.Take();
}

// Each test edits the fields of game, then Load turns them into bytes and runs the loader over
// those. Messages end up in sink and table callbacks in log, so a test can check both what was
// reported and how far the load went.
class GameDataTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearResourceTables();
    // A room for the order to name, read as a test record.
    ResourceTableHooks rooms;
    // The && stops at a wrong version, so the string is read only after a 1. An empty string is
    // rejected too, which is why the records here carry at least one character.
    rooms.read_record = [](CStream& s, int32_t, const std::string&) {
      return s.ReadInteger() == 1 && !s.ReadString().empty();
    };
    RegisterResourceTable(ResourceChapter::Room, std::move(rooms));
    game.rooms.Add("room0", TestRecord("r"));
  }
  // The tables plugged in here go; the next start plugs the runner's in again.
  void TearDown() override {
    // Hooks made by Track capture this fixture, so they must be dropped before it is destroyed; a
    // later call would write to a log that is gone.
    ClearResourceTables();
    ResetRunState();
  }

  bool Load() {
    const std::string data = game.GameData();
    // The bytes sit in a named local so that they outlive the stream reading them.
    CStream stream(data.data(), data.size());
    return LoadGameData(stream);
  }

  // Registers a table for kind that logs what the chapter does with it.
  void Track(ResourceChapter kind) {
    ResourceTableHooks hooks;
    hooks.clear = [this, kind] { log.push_back("clear " + std::to_string(int(kind))); };
    hooks.resize = [this](int32_t n) { log.push_back("resize " + std::to_string(n)); };
    // The version is checked before anything is logged, so a rejected record leaves no entry. An
    // accepted one gives, for example, "record 1 spr_a=A", which ties the slot index to the name
    // and the contents.
    hooks.read_record = [this](CStream& s, int32_t index, const std::string& name) {
      if (s.ReadInteger() != 1) return false;
      log.push_back("record " + std::to_string(index) + " " + name + "=" + s.ReadString());
      return true;
    };
    RegisterResourceTable(kind, std::move(hooks));
  }

  platform::ScriptedMessageSink sink;
  // Declared after sink because it takes its address: members are destroyed in reverse order, so
  // the services go first.
  platform::ScopedServices services{{.messages = &sink}};
  gamewriter::GameBuilder game;
  std::vector<std::string> log;
};

TEST_F(GameDataTest, LoadsTheSmallestGameAndKeepsItsHeader) {
  game.debug = true;
  game.game_id = 987654;
  // The values 0xF0 to 0xFF all have the high bit set, so a byte widened as signed would show up:
  // 0xF0 would become -16.
  for (int i = 0; i < 16; ++i) game.identifier[i] = uint8_t(0xF0 + i);
  // The empty first entry must keep its place in the list and not be dropped.
  game.library_init = {"", "global.a = 1"};
  game.last_instance_id = 100123;
  game.last_tile_id = 10000456;
  game.information.caption = "About";
  game.information.text = "{\\rtf1 hello}";
  ASSERT_TRUE(Load());
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_TRUE(DebugMode);
  EXPECT_EQ(GameId, 987654);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GameIdentifier[i], 0xF0 + i);
  EXPECT_EQ(LibraryInitCode, (std::vector<std::string>{"", "global.a = 1"}));
  EXPECT_EQ(RoomOrder, std::vector<int32_t>{0});
  EXPECT_EQ(LastInstanceId, 100123);
  EXPECT_EQ(LastTileId, 10000456);
  EXPECT_EQ(GameInformation.caption, "About");
  EXPECT_EQ(GameInformation.text, "{\\rtf1 hello}");
  // The caption is that of the last chapter, since nothing resets it after a complete load.
  EXPECT_EQ(LoadForm().Caption(), "Loading room order");
}

TEST_F(GameDataTest, HeaderChecks) {
  // Each row spoils one field of the valid triple 1230600, 1234321, 600, so the message can be
  // tied to that field. With 599 and 601 both refused, the version has to match exactly rather
  // than reach a minimum.
  const struct {
    int32_t magic, second_magic, version;
    const char* message;
  } cases[] = {
      {1230601, 1234321, 600, kNotValid},     {0, 1234321, 600, kNotValid},
      {1230600, 1234320, 600, kNotValid},     {1230600, 1234321, 599, kWrongVersion},
      {1230600, 1234321, 601, kWrongVersion}, {1230600, 1234321, 0, kWrongVersion},
  };
  for (const auto& c : cases) {
    sink.Clear();
    game.magic = c.magic;
    game.second_magic = c.second_magic;
    game.version = c.version;
    EXPECT_FALSE(Load());
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.message}) << c.magic << " " << c.version;
  }
}

TEST_F(GameDataTest, FillerCountsAndSeeds) {
  // Negative filler counts load just as 0 does, and the two extreme seeds must not upset the load
  // either.
  const struct {
    int32_t a, b, seed;
  } cases[] = {{0, 0, 5}, {0, 9, -5}, {11, 0, INT32_MIN}, {-1, -3, INT32_MAX}, {2, 2, -1}};
  for (const auto& c : cases) {
    game.filler_a = c.a;
    game.filler_b = c.b;
    game.seed = c.seed;
    EXPECT_TRUE(Load()) << c.a << " " << c.b << " " << c.seed;
  }
  EXPECT_TRUE(sink.Texts().empty());
  // A filler count beyond the data is a read past the end.
  game.filler_a = 0;
  const std::string data = game.GameData();
  std::string huge = data;
  // Bytes 4 to 7 become FF FF FF 3F, which read low byte first is 0x3FFFFFFF, or 1073741823. The
  // top byte stays below 0x80 so that the count is a large positive one, not a negative one.
  huge[4] = huge[5] = huge[6] = '\xFF';
  huge[7] = '\x3F';
  CStream stream(huge.data(), huge.size());
  // A load fails in two ways: a value that is refused returns false with a message, while data
  // that runs out throws StreamReadError to the caller.
  EXPECT_THROW(LoadGameData(stream), StreamReadError);
}

TEST_F(GameDataTest, EveryChapterChecksItsVersionAndStopsTheLoad) {
  struct Case {
    const char* caption;  // of the chapter that fails; "" for the settings
    int32_t* version;
    // The failing chapter counts itself, because its table is cleared before its version is
    // checked: sounds gives 1 and rooms 9. The chapters after the rooms have no table, so the
    // count stays at 9.
    int kinds_cleared;  // resource tables reached before the failure stops the load
  };
  const Case cases[] = {
      {"", &game.settings.version, 0},
      {"Loading sounds", &game.sounds.version, 1},
      {"Loading sprites", &game.sprites.version, 2},
      {"Loading backgrounds", &game.backgrounds.version, 3},
      {"Loading paths", &game.paths.version, 4},
      {"Loading scripts", &game.scripts.version, 5},
      {"Loading fonts", &game.fonts.version, 6},
      {"Loading time lines", &game.time_lines.version, 7},
      {"Loading objects", &game.objects.version, 8},
      {"Loading rooms", &game.rooms.version, 9},
      {"Loading help", &game.information.version, 9},
      {"Loading library init code", &game.library_init_version, 9},
      {"Loading room order", &game.room_order_version, 9},
  };
  for (const Case& c : cases) {
    for (int32_t delta : {-1, 1}) {
      // Registering a kind again replaces its table, the room table of SetUp included. Otherwise
      // the clear entries would pile up from pass to pass and the counts below would not hold.
      for (int k = 0; k < kResourceChapterCount; ++k) Track(ResourceChapter(k));
      log.clear();
      sink.Clear();
      // This wipes the caption left by the previous pass, so a stale one cannot satisfy the check
      // below.
      ShowLoadProgress(0, "before");
      LibraryInitCode = {"untouched"};
      const int32_t good = *c.version;
      *c.version = good + delta;
      EXPECT_FALSE(Load()) << c.caption;
      *c.version = good;
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{kResourceError}) << c.caption;
      if (*c.caption != '\0') {
        EXPECT_EQ(LoadForm().Caption(), c.caption);
      }
      int cleared = 0;
      // A search from position 0 with rfind can match only at the start, so this adds 1 for each
      // entry that begins with "clear" and 0 for the others.
      for (const std::string& entry : log) cleared += entry.rfind("clear", 0) == 0;
      EXPECT_EQ(cleared, c.kinds_cleared) << c.caption;
      // The library init chapter is reached only by the last two cases.
      const std::string caption = c.caption;
      const bool init_reached =
          caption == "Loading library init code" || caption == "Loading room order";
      // The old list is gone even when the library init chapter itself has the wrong version, so
      // it is dropped before that version is checked.
      EXPECT_EQ(LibraryInitCode == std::vector<std::string>{"untouched"}, !init_reached)
          << c.caption;
    }
  }
}

TEST_F(GameDataTest, EmptySlotsKeepTheIdsOfLaterResources) {
  Track(ResourceChapter::Sprite);
  game.sprites.AddEmpty();
  game.sprites.Add("spr_a", TestRecord("A"));
  game.sprites.AddEmpty();
  game.sprites.AddEmpty();
  game.sprites.Add("spr_b", TestRecord("B"));
  // The slots are empty, spr_a, empty, empty, spr_b, so the records must arrive with indexes 1 and
  // 4, not 0 and 1.
  ASSERT_TRUE(Load());
  EXPECT_EQ(log, (std::vector<std::string>{"clear 1", "resize 5", "record 1 spr_a=A",
                                           "record 4 spr_b=B"}));
  EXPECT_EQ(ResourceSlotCount(ResourceChapter::Sprite), 5);
  EXPECT_EQ(ResourceSlotCount(ResourceChapter::Room), 1);

  // All slots empty: a table of empty slots, no record read.
  log.clear();
  game.sprites.slots.assign(3, std::nullopt);
  ASSERT_TRUE(Load());
  EXPECT_EQ(log, (std::vector<std::string>{"clear 1", "resize 3"}));
}

TEST_F(GameDataTest, ResourceRecordsThatCannotBeRead) {
  // No record reader for the kind yet: a filled slot fails the chapter.
  game.objects.Add("obj", TestRecord("x"));
  EXPECT_FALSE(Load());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{kResourceError});
  EXPECT_EQ(LoadForm().Caption(), "Loading objects");

  // A reader that rejects its record fails the chapter too.
  sink.Clear();
  Track(ResourceChapter::Object);
  // The valid record added above has to go, so that the version 2 record is the only one the
  // chapter meets.
  game.objects.slots.clear();
  game.objects.Add("obj", TestRecord("x", 2));
  EXPECT_FALSE(Load());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{kResourceError});
}

TEST_F(GameDataTest, CountsTheDataCannotHoldFailAsReads) {
  for (int32_t count : {-1, INT32_MIN, 1 << 30, INT32_MAX}) {
    game.backgrounds.count = count;
    EXPECT_THROW(Load(), StreamReadError) << count;
  }
  // With the forced count withdrawn the load succeeds again, so the failures above came from the
  // count.
  game.backgrounds.count.reset();
  game.library_init_version = 500;
  EXPECT_TRUE(Load());
}

TEST_F(GameDataTest, RoomOrderRules) {
  game.rooms.Add("room1", TestRecord("r"));
  game.rooms.AddEmpty();  // rooms 0 and 1, slot 2 empty
  // An entry must be the index of a filled slot: 0 and 1 pass, 2 lies inside the table but is
  // empty, and 3 is one past its end. An empty order is refused, while repeats such as 1, 0, 1 are
  // kept as they stand.
  const struct {
    std::vector<int32_t> order;
    bool loads;
  } cases[] = {
      {{}, false},     {{0}, true},  {{1, 0, 1}, true},       {{-1}, false},        {{2}, false},
      {{0, 2}, false}, {{3}, false}, {{0, INT32_MIN}, false}, {{INT32_MAX}, false},
  };
  for (const auto& c : cases) {
    sink.Clear();
    game.room_order = c.order;
    EXPECT_EQ(Load(), c.loads) << testing::PrintToString(c.order);
    if (c.loads) {
      EXPECT_EQ(RoomOrder, c.order);
      EXPECT_TRUE(sink.Texts().empty());
    } else {
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{kResourceError});
    }
  }
}

TEST_F(GameDataTest, EveryCutOfTheDataIsAReadError) {
  game.settings.constants = {{"c", "1"}};
  game.library_init = {"x = 1"};
  // Without a reader for scripts the filled slot would fail its chapter with false, and cuts
  // further on would never throw.
  Track(ResourceChapter::Script);
  game.scripts.Add("scr", TestRecord("body"));
  const std::string data = game.GameData();
  // The full length is left out, so the longest cut lacks one byte. That it still throws shows
  // that the loader reads to the very end.
  for (size_t cut = 0; cut < data.size(); ++cut) {
    CStream stream(data.data(), cut);
    EXPECT_THROW(LoadGameData(stream), StreamReadError) << cut;
  }
}

}  // namespace
