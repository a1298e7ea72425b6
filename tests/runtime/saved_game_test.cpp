// Saved games of games built with the game writer: the file's fields, round
// trips of every played room with instances on paths, alarms, variables and
// arrays, tiles, deactivated instances and a persistent room visited before;
// files that are short, damaged, of another version or of another game,
// which change nothing; saves that fail and keep the old file; the F5 and F6
// keys and game_load between steps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "functions/Function_File.h"
#include "game_loop_fixture.h"
#include "runtime/Run_Command.h"
#include "tests/support/scratch_folder_support.h"

namespace game_loop_test {
namespace {

namespace fs = std::filesystem;
using gamewriter::ObjectRecord;
using gamewriter::RoomRecord;

constexpr char kOtherVersion[] = "Cannot load game saved with other version.";
constexpr char kOtherGame[] = "This is a save file for a different game!";

class SavedGame : public GameLoopTest {
 protected:
  void SetUp() override {
    GameLoopTest::SetUp();
    cwd_ = fs::current_path();
  }
  // Tests that play in the folder (the function keys' file is relative)
  // are put back in the first one however they end.
  void TearDown() override {
    fs::current_path(cwd_);
    GameLoopTest::TearDown();
  }

  // Everything a save holds of the running game, as the bytes it writes.
  std::string Snapshot() {
    const size_t shown = sink.Shown().size();
    EXPECT_TRUE(SaveGame(folder_.Path("snapshot.sav")));
    EXPECT_EQ(sink.Shown().size(), shown);
    return folder_.Get("snapshot.sav");
  }

  // Whether the last message shown ends with the text.
  bool LastMessageIs(const std::string& text) const {
    const std::vector<std::string> texts = sink.Texts();
    return !texts.empty() && texts.back().size() >= text.size() &&
           texts.back().compare(texts.back().size() - text.size(), text.size(), text) == 0;
  }

  // Room 0 (persistent): a walker and a keeper with creation code. Room 1:
  // a walker, a sleeper deactivated by the room's code, a controller and two
  // tiles. The
  // walker follows path 0, sets an alarm, variables and arrays; every step
  // counts in n.
  void BuildGame() {
    game.game_id = 4242;
    game.library_init = {"global.g = 0;"};
    walker_sprite_ = AddBoxSprite("spr_box", 16, 16);
    gamewriter::PathRecord path;
    path.closed = false;
    path.points = {{0, 0, 100}, {200, 0, 100}, {200, 100, 50}};
    game.paths.Add("pth", gamewriter::PathRecordBytes(path));

    ObjectRecord walker;
    walker.sprite = walker_sprite_;
    walker.events = {
        CodeEvent(0, 0,
                  "path_start(0, 3, 1, 0); alarm[3] = 25; v = 7; n = 0; arr[5] = \"five\";"
                  " arr[2, 3] = 1.5; global.g += 1; global.garr[3] = \"x\";"
                  " gl_log(\"walker.create\");"),
        CodeEvent(3, 0, "n += 1;"), LogEvent(2, 3, "walker.alarm")};
    walker_ = AddObject("obj_walker", walker);
    ObjectRecord keeper;
    keeper.events = {LogEvent(0, 0, "keeper.create"), LogEvent(7, 4, "keeper.roomstart")};
    keeper_ = AddObject("obj_keeper", keeper);
    ObjectRecord sleeper;
    sleeper.sprite = walker_sprite_;
    sleeper_ = AddObject("obj_sleeper", sleeper);
    // Saves or asks for a load in its begin step when global.act says so.
    ObjectRecord controller;
    controller.events = {CodeEvent(0, 0, "global.act = 0; global.file = \"\";"),
                         CodeEvent(3, 1,
                                   "if (global.act == 1) { global.act = 0; game_save(global.file);"
                                   " gl_log(\"saved\"); }"
                                   " if (global.act == 2) { global.act = 0; game_load(global.file);"
                                   " gl_log(\"load asked\"); }")};
    const int32_t control = AddObject("obj_controller", controller);

    RoomRecord first;
    first.persistent = true;
    first.instances = {Instance(walker_, 10, 10), Instance(keeper_, 50, 50, "k = 3;")};
    AddRoom("first", first);
    RoomRecord second;
    second.creation_code =
        "score = 77; lives = 3; health = 55.5; cursor_sprite = 0;"
        " instance_deactivate_object(obj_sleeper);";
    second.instances = {Instance(walker_, 100, 100), Instance(sleeper_, 300, 300),
                        Instance(control)};
    gamewriter::RoomRecord::Tile tile;
    tile.x = 32;
    tile.y = 64;
    tile.id = ++game.last_tile_id;
    second.tiles.push_back(tile);
    tile.x = 48;
    tile.depth = -5;
    tile.id = ++game.last_tile_id;
    second.tiles.push_back(tile);
    AddRoom("second", second);
    game.room_order = {0, 1};
  }

  // Plays a few steps in the first room, then moves to the second.
  void PlayIntoSecondRoom() {
    ASSERT_TRUE(Start());
    Steps(3);
    PendingChangeCode = 1;
    Steps(1);
    ASSERT_EQ(CurrentRoomIndex, 1);
    Steps(4);
    log.clear();
  }

  ScratchFolder folder_;
  fs::path cwd_;
  int32_t walker_sprite_ = -1;
  int32_t walker_ = -1;
  int32_t keeper_ = -1;
  int32_t sleeper_ = -1;
};

TEST_F(SavedGame, TheFileHoldsTheGameStateThenEveryPlayedRoomThenTheCounters) {
  BuildGame();
  PlayIntoSecondRoom();
  TransitionKind = 6;
  CursorFrame = 9;
  AutomaticDraw = false;
  ASSERT_TRUE(SaveGame(folder_.Path("layout.sav")));
  const std::string bytes = folder_.Get("layout.sav");
  CStream stream(bytes.data(), bytes.size());
  EXPECT_EQ(stream.ReadInteger(), 540);
  EXPECT_EQ(stream.ReadInteger(), 4242);
  EXPECT_EQ(stream.ReadInteger(), 1);  // room
  EXPECT_EQ(stream.ReadInteger(), 6);  // transition_kind
  EXPECT_EQ(stream.ReadInteger(), 77);
  EXPECT_EQ(stream.ReadInteger(), 3);
  EXPECT_EQ(stream.ReadReal(), 55.5);
  EXPECT_EQ(stream.ReadInteger(), 0);  // cursor_sprite
  EXPECT_EQ(stream.ReadInteger(), 9);
  EXPECT_EQ(stream.ReadInteger(), 0);  // automatic drawing, as an integer
  CVariableList globals;
  ASSERT_TRUE(globals.LoadFromStream(stream));
  ASSERT_NE(globals.Find(UserVariableId("g"), 0), nullptr);
  EXPECT_EQ(globals.Find(UserVariableId("g"), 0)->real, 2);
  EXPECT_EQ(stream.ReadInteger(), 2);  // a slot per room
  for (int32_t slot = 0; slot < 2; ++slot) {
    EXPECT_EQ(stream.ReadInteger(), 1) << slot;
    CRoom room;
    ASSERT_TRUE(room.LoadState(stream)) << slot;
    EXPECT_EQ(room.InstanceCount(), 2) << slot;
    EXPECT_EQ(room.DeactivatedCount(), slot) << slot;
    EXPECT_EQ(room.tiles.Count(), 2 * slot) << slot;
  }
  EXPECT_EQ(stream.ReadInteger(), LastInstanceId);
  EXPECT_EQ(stream.ReadInteger(), LastTileId);
  EXPECT_EQ(stream.Remaining(), 0);
}

TEST_F(SavedGame, LoadingRestoresEveryRoomAndValueAndPerformsNoEvent) {
  BuildGame();
  PlayIntoSecondRoom();
  const CInstance* walker = FirstOf(walker_);
  ASSERT_NE(walker, nullptr);
  const double path_position = walker->path_position;
  const int32_t alarm = walker->alarm[3];
  ASSERT_GT(path_position, 0);
  ASSERT_GT(alarm, 0);
  const int32_t sleeper_id = CurrentRoom->GetDeactivatedInstance(0)->id;
  ASSERT_TRUE(SaveGame(folder_.Path("game.sav")));
  const std::string saved = folder_.Get("game.sav");

  // The game goes on and changes: the walker moves on, the rooms change,
  // the globals go.
  Steps(5);
  Score = 1;
  GlobalVariables().Clear();
  PendingChangeCode = 0;
  Steps(1);
  ASSERT_EQ(CurrentRoomIndex, 0);
  log.clear();

  ASSERT_TRUE(LoadGame(folder_.Path("game.sav")));
  EXPECT_TRUE(log.empty()) << Joined();
  EXPECT_TRUE(sink.Shown().empty());
  EXPECT_EQ(Snapshot(), saved);
  EXPECT_EQ(CurrentRoomIndex, 1);
  ASSERT_EQ(RunRooms.size(), 2u);
  EXPECT_EQ(CurrentRoom, RunRooms[1].get());
  EXPECT_EQ(Score, 77);
  EXPECT_EQ(GlobalReal("g"), 2);
  walker = FirstOf(walker_);
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->path_position, path_position);
  EXPECT_EQ(walker->alarm[3], alarm);
  RValue cell;
  ASSERT_TRUE(walker->variables.GetValue(UserVariableId("arr"), 2 * 32000 + 3, cell));
  EXPECT_EQ(cell.real, 1.5);
  ASSERT_TRUE(walker->variables.GetValue(UserVariableId("arr"), 5, cell));
  EXPECT_EQ(cell.string, "five");
  ASSERT_EQ(CurrentRoom->DeactivatedCount(), 1);
  EXPECT_EQ(CurrentRoom->GetDeactivatedInstance(0)->id, sleeper_id);
  EXPECT_TRUE(CurrentRoom->GetDeactivatedInstance(0)->deactivated);
  EXPECT_EQ(CurrentRoom->tiles.Count(), 2);

  // The game runs on from the loaded state: the walker goes on along its
  // path, and the persistent first room is entered again as kept, without
  // create events.
  Steps(1);
  EXPECT_GT(FirstOf(walker_)->path_position, path_position);
  PendingChangeCode = 0;
  Steps(1);
  EXPECT_EQ(Joined(), "keeper.roomstart");
  ASSERT_NE(FirstOf(keeper_), nullptr);
  ASSERT_TRUE(FirstOf(keeper_)->variables.GetValue(UserVariableId("k"), 0, cell));
  EXPECT_EQ(cell.real, 3);
}

TEST_F(SavedGame, PlayedRoomsMissingFromTheFileAreFreedByTheLoad) {
  BuildGame();
  ASSERT_TRUE(Start());
  Steps(1);
  ASSERT_TRUE(SaveGame(folder_.Path("early.sav")));  // only the first room played
  PendingChangeCode = 1;
  Steps(2);
  ASSERT_EQ(CurrentRoomIndex, 1);
  ASSERT_TRUE(LoadGame(folder_.Path("early.sav")));
  EXPECT_EQ(CurrentRoomIndex, 0);
  ASSERT_EQ(RunRooms.size(), 2u);
  EXPECT_EQ(RunRooms[1], nullptr);
  log.clear();
  PendingChangeCode = 1;
  Steps(1);
  EXPECT_EQ(Joined(), "walker.create");  // entered afresh
}

// Every file that is not a whole save of this game is refused with the
// Part's message, before anything changes.
TEST_F(SavedGame, ShortDamagedAndForeignFilesChangeNothing) {
  BuildGame();
  PlayIntoSecondRoom();
  ASSERT_TRUE(SaveGame(folder_.Path("good.sav")));
  const std::string good = folder_.Get("good.sav");
  Steps(2);  // the running game differs from the file
  const std::string before = Snapshot();

  auto refused = [&](const std::string& bytes, const char* message, const std::string& what) {
    folder_.Put("bad.sav", bytes);
    sink.Clear();
    EXPECT_FALSE(LoadGame(folder_.Path("bad.sav"))) << what;
    EXPECT_TRUE(LastMessageIs(message))
        << what << ": " << (sink.Texts().empty() ? "" : sink.Texts().back());
    EXPECT_EQ(sink.Shown().size(), 1u) << what;
    sink.Clear();
    EXPECT_EQ(Snapshot(), before) << what;
  };
  auto with_integer = [&](size_t offset, int32_t value) {
    std::string bytes = good;
    bytes.replace(offset, 4, reinterpret_cast<const char*>(&value), 4);
    return bytes;
  };

  for (size_t size = 0; size < good.size(); size += size < 64 ? 1 : 23)
    refused(good.substr(0, size), kOtherVersion, "cut to " + std::to_string(size));
  refused(with_integer(0, 541), kOtherVersion, "version 541");
  refused(with_integer(4, 4243), kOtherGame, "game id");
  // The version is checked before the game id.
  refused(with_integer(4, 4243).replace(0, 1, "\x1d"), kOtherVersion, "both");
  refused(with_integer(8, 5), kOtherVersion, "a current room past the table");
  refused(with_integer(8, -1), kOtherVersion, "a negative current room");
  refused(with_integer(44, 439), kOtherVersion, "globals of another version");
  // The slot count follows the global variables.
  CStream stream(good.data(), good.size());
  stream.SetPosition(44);
  CVariableList globals;
  ASSERT_TRUE(globals.LoadFromStream(stream));
  const size_t slots = size_t(stream.Position());
  refused(with_integer(slots, 3), kOtherVersion, "more slots than rooms");
  refused(with_integer(slots, -2), kOtherVersion, "a negative slot count");
  refused(with_integer(slots, 0x7FFFFFFF), kOtherVersion, "a huge slot count");
  refused(with_integer(slots + 8, 541), kOtherVersion, "a saved room of another version");
  // The first slot marked absent: its room record is then read as the flag
  // of the second slot, which fails.
  refused(with_integer(slots + 4, 0), kOtherVersion, "the first slot absent");

  // A file saved where the first room was not played yet: the current
  // room's slot absent.
  {
    CStream cut;
    cut.Write(good.substr(0, slots));
    cut.SetPosition(slots);
    cut.WriteInteger(1);  // one slot
    cut.WriteInteger(0);  // not present
    cut.WriteInteger(LastInstanceId);
    cut.WriteInteger(LastTileId);
    std::string bytes(cut.View());
    bytes.replace(8, 4, std::string("\0\0\0\0", 4));  // room 0
    refused(bytes, kOtherVersion, "the current room not in the file");
  }

  // The game goes on as it was.
  EXPECT_TRUE(RunningFlag);
  Steps(1);
  EXPECT_TRUE(RunningFlag);
  EXPECT_EQ(CurrentRoomIndex, 1);
}

TEST_F(SavedGame, AMissingFileDoesNothingAndUnreadableOnesAreReported) {
  BuildGame();
  PlayIntoSecondRoom();
  const std::string before = Snapshot();
  EXPECT_FALSE(LoadGame(folder_.Path("nothing.sav")));
  EXPECT_FALSE(LoadGame(""));
  EXPECT_TRUE(sink.Shown().empty());
  fs::create_directory(folder_.Path("folder.sav"));
  EXPECT_FALSE(LoadGame(folder_.Path("folder.sav")));  // a folder is no file
  EXPECT_TRUE(sink.Shown().empty());
  ASSERT_EQ(::mkfifo(folder_.Path("pipe.sav").c_str(), 0600), 0);
  EXPECT_FALSE(LoadGame(folder_.Path("pipe.sav")));  // never waits for a writer
  EXPECT_TRUE(LastMessageIs("Failed to load game from file " + folder_.Path("pipe.sav")));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SavedGame, AFailedSaveKeepsTheOldFileAndSaysSo) {
  BuildGame();
  PlayIntoSecondRoom();
  ASSERT_TRUE(SaveGame(folder_.Path("kept.sav")));
  const std::string old = folder_.Get("kept.sav");
  Steps(3);

  // Files may not grow past a few bytes: the write fails part way.
  struct rlimit saved_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
  struct sigaction ignore {
  }, saved_action{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved_action), 0);
  struct rlimit small = saved_limit;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = SaveGame(folder_.Path("kept.sav"));
  ::setrlimit(RLIMIT_FSIZE, &saved_limit);
  ::sigaction(SIGXFSZ, &saved_action, nullptr);
  EXPECT_FALSE(written);
  EXPECT_TRUE(LastMessageIs("Failed to save game to file " + folder_.Path("kept.sav")));
  EXPECT_EQ(folder_.Get("kept.sav"), old);
  EXPECT_EQ(folder_.Count(), 1) << "no temporary file is left";

  // Nothing but a regular file is ever written.
  sink.Clear();
  fs::create_directory(folder_.Path("folder.sav"));
  EXPECT_FALSE(SaveGame(folder_.Path("folder.sav")));
  EXPECT_TRUE(LastMessageIs("Failed to save game to file " + folder_.Path("folder.sav")));
  EXPECT_TRUE(fs::is_directory(folder_.Path("folder.sav")));
  ASSERT_EQ(::mkfifo(folder_.Path("pipe.sav").c_str(), 0600), 0);
  EXPECT_FALSE(SaveGame(folder_.Path("pipe.sav")));
  EXPECT_TRUE(fs::is_fifo(folder_.Path("pipe.sav")));
  EXPECT_FALSE(SaveGame(""));
  EXPECT_TRUE(LastMessageIs("Failed to save game to file "));
}

TEST_F(SavedGame, SecureModeRefusesNamesWithAPath) {
  BuildGame();
  PlayIntoSecondRoom();
  fs::current_path(folder_.Root());
  SetSecureModeOption(true);
  ReadSecureMode();
  EXPECT_FALSE(SaveGame("C:\\games/slot.sav"));
  EXPECT_TRUE(LastMessageIs("In secure mode you cannot save game to file C:\\games/slot.sav"));
  EXPECT_FALSE(SaveGame(folder_.Path("slot.sav")));
  EXPECT_FALSE(fs::exists(folder_.Path("slot.sav")));
  EXPECT_TRUE(SaveGame("slot.sav"));
  EXPECT_TRUE(fs::exists(folder_.Path("slot.sav")));
  SetSecureModeOption(false);
  ReadSecureMode();
}

// F5 saves to "_save<id>.sav" at once; F6 loads it at once, and the rest of
// the step runs on the loaded game.
TEST_F(SavedGame, TheFunctionKeysSaveAndLoadAtOnce) {
  BuildGame();
  game.game_id = 12345;
  PlayIntoSecondRoom();
  fs::current_path(folder_.Root());
  EXPECT_EQ(FunctionKeySaveName(), "_save12345.sav");

  SetKeyboardLastKey(116);
  Steps(1);
  ASSERT_TRUE(fs::exists(folder_.Path("_save12345.sav")));
  EXPECT_EQ(KeyboardLastKey(), 0);
  const CInstance* walker = FirstOf(walker_);
  RValue n;
  ASSERT_TRUE(walker->variables.GetValue(UserVariableId("n"), 0, n));
  const double saved_n = n.real;

  Steps(4);
  SetKeyboardLastKey(117);
  Steps(1);
  walker = FirstOf(walker_);
  ASSERT_TRUE(walker->variables.GetValue(UserVariableId("n"), 0, n));
  // Both keys act before the step events: the file holds n from before the
  // saving step's event, and the loading step's event counted on the
  // loaded instance.
  EXPECT_EQ(n.real, saved_n);

  // Without the setting the keys do nothing.
  GameSettings.LetF5F6 = false;
  fs::remove(folder_.Path("_save12345.sav"));
  SetKeyboardLastKey(116);
  Steps(1);
  EXPECT_FALSE(fs::exists(folder_.Path("_save12345.sav")));
}

// game_save writes at once, from inside the step; game_load only asks, and
// the game loop loads after the step, clearing the input first.
TEST_F(SavedGame, GameSaveAtOnceAndGameLoadBetweenSteps) {
  BuildGame();
  PlayIntoSecondRoom();
  const std::string name = folder_.Path("code.sav");
  GlobalVariables().SetValue(UserVariableId("file"), 0, RValue::String(name));
  GlobalVariables().SetValue(UserVariableId("act"), 0, RValue::Real(1));
  Steps(1);
  const std::string saved = folder_.Get("code.sav");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(Joined(), "saved");

  Steps(3);
  log.clear();
  GlobalVariables().SetValue(UserVariableId("act"), 0, RValue::Real(2));
  InputKeyDown(65);
  Steps(1);
  // The event ran on after game_load; the rest of the step did not.
  EXPECT_EQ(Joined(), "load asked");
  EXPECT_EQ(PendingChangeCode, kNoChange);
  EXPECT_FALSE(KeyIsDown(65));
  EXPECT_EQ(Snapshot(), saved);

  // A fatal error pending is never replaced by a load.
  PendingChangeCode = kChangeAbort;
  RequestGameLoad(name);
  EXPECT_EQ(PendingChangeCode, kChangeAbort);
  RequestGameEnd();
  PendingChangeCode = kNoChange;
  RequestGameLoad("other.sav");
  EXPECT_EQ(PendingChangeCode, kChangeLoadGame);
  EXPECT_EQ(LoadFileName, "other.sav");
  PendingChangeCode = kNoChange;
}

}  // namespace
}  // namespace game_loop_test
