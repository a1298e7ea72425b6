// Rooms and the game's course: entering and leaving rooms with persistent
// rooms and carried instances, creation code and its compile errors, the
// pending change code between steps, restart, the end by Esc or by a step
// limit, and a fatal error that no room change may hide.
#include <gtest/gtest.h>

#include "game_loop_fixture.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"

namespace game_loop_test {
namespace {

using gamewriter::ObjectRecord;
using gamewriter::RoomRecord;

class GameLoopRoom : public GameLoopTest {
 protected:
  // An object that logs its create, room start and room end events with a
  // tag, and the game end event.
  int32_t AddLoggingObject(const std::string& tag, bool persistent = false) {
    ObjectRecord object;
    object.persistent = persistent;
    object.events = {LogEvent(0, 0, tag + ".create"), LogEvent(7, 4, tag + ".start"),
                     LogEvent(7, 5, tag + ".end"), LogEvent(7, 3, tag + ".gameend")};
    return AddObject("obj_" + tag, object);
  }
};

TEST_F(GameLoopRoom, CreationCodeRunsBeforeCreateAndRoomCodeAfterGameStart) {
  ObjectRecord object;
  object.events = {CodeEvent(0, 0, "gl_log(\"create k=\" + string(k));"),
                   LogEvent(7, 2, "gamestart"), LogEvent(7, 4, "roomstart")};
  const int32_t index = AddObject("obj", object);
  RoomRecord room;
  room.creation_code = "gl_log(\"room code\");";
  room.instances = {Instance(index, 0, 0, "k = 7; gl_log(\"instance code\");")};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Joined(), "instance code create k=7 gamestart room code roomstart");
  EXPECT_TRUE(sink.Shown().empty());
}

TEST_F(GameLoopRoom, CompileErrorsOfCreationCodeAreReportedAndTheRoomGoesOn) {
  ObjectRecord object;
  object.events = {LogEvent(0, 0, "create"), LogEvent(7, 4, "roomstart")};
  const int32_t index = AddObject("obj", object);
  RoomRecord room;
  room.creation_code = "x = ;";
  room.instances = {Instance(index, 0, 0, "y = = 2;")};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Joined(), "create roomstart");
  const std::vector<std::string> texts = sink.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("COMPILATION ERROR in initialization code for instance\r", 0), 0u)
      << texts[0];
  EXPECT_EQ(texts[1].rfind("COMPILATION ERROR in room script\r", 0), 0u) << texts[1];
  // Non-fatal: the game goes on.
  EXPECT_FALSE(ErrorAborted());
  EXPECT_EQ(PendingChangeCode, kNoChange);
  Steps(1);
  EXPECT_TRUE(RunningFlag);
}

// The rest of the step after a phase that sets a change does not run; the
// main loop goes to the room between steps.
TEST_F(GameLoopRoom, APendingChangeStopsTheStepAndChangesTheRoomAfterIt) {
  ObjectRecord object;
  object.events = {CodeEvent(3, 1, "gl_log(\"begin\"); if (room == 0) gl_change(1);"),
                   CodeEvent(3, 0, "gl_log(\"step\");"),
                   CodeEvent(7, 4, "gl_log(\"start \" + string(room));"),
                   CodeEvent(7, 5, "gl_log(\"end \" + string(room));")};
  const int32_t index = AddObject("obj", object);
  for (const char* name : {"first", "second"}) {
    RoomRecord room;
    room.instances = {Instance(index)};
    AddRoom(name, room);
  }
  game.room_order = {0, 1};
  ASSERT_TRUE(Start());
  log.clear();
  Steps(1);
  EXPECT_EQ(Joined(), "begin end 0 start 1");
  EXPECT_EQ(CurrentRoomIndex, 1);
  EXPECT_EQ(PendingChangeCode, kNoChange);
  log.clear();
  Steps(1);
  EXPECT_EQ(Joined(), "begin step");
}

// An end-of-path event that asks for a change does not stop the other
// instances' motion; the step stops after the boundary phase.
TEST_F(GameLoopRoom, MotionRunsForEveryInstanceEvenWhenAChangeIsPending) {
  gamewriter::PathRecord path;
  path.closed = false;
  path.points = {{0, 0, 100}, {4, 0, 100}};
  game.paths.Add("short", gamewriter::PathRecordBytes(path));
  ObjectRecord walker;
  walker.events = {CodeEvent(7, 8, "gl_change(1);"), LogEvent(3, 2, "endstep")};
  ObjectRecord runner;
  runner.events = {CodeEvent(0, 0, "hspeed = 3;"), LogEvent(7, 0, "outside")};
  const int32_t walker_index = AddObject("obj_walker", walker);
  const int32_t runner_index = AddObject("obj_runner", runner);
  RoomRecord first;
  first.width = 100;
  first.instances = {Instance(walker_index), Instance(runner_index, 99, 0)};
  AddRoom("first", first);
  AddRoom("second", RoomRecord());
  game.room_order = {0, 1};
  ASSERT_TRUE(Start());
  CInstance* walking = FirstOf(walker_index);
  CInstance* running = FirstOf(runner_index);
  ASSERT_NE(walking, nullptr);
  ASSERT_NE(running, nullptr);
  walking->StartPath(0, false, 4, 1, 0, 0);
  // The step must end before the change is acted on, to see the motion.
  GameStep();
  EXPECT_EQ(PendingChangeCode, 1);
  EXPECT_DOUBLE_EQ(running->x, 102);
  // No event runs while the change waits: not the boundary's, not end step.
  EXPECT_EQ(Joined(), "");
  PendingChangeCode = kNoChange;
}

TEST_F(GameLoopRoom, PersistentRoomsKeepTheirStateAndRunOnlyRoomStartAgain) {
  const int32_t keeper = AddLoggingObject("keeper");
  RoomRecord vault;
  vault.persistent = true;
  vault.creation_code = "gl_log(\"vault code\");";
  vault.instances = {Instance(keeper)};
  AddRoom("vault", vault);
  AddRoom("hall", RoomRecord());
  game.room_order = {0, 1};
  ASSERT_TRUE(Start());
  ASSERT_NE(FirstOf(keeper), nullptr);
  FirstOf(keeper)->x = 55;
  log.clear();
  PendingChangeCode = 1;
  Steps(1);
  EXPECT_EQ(CurrentRoomIndex, 1);
  ASSERT_EQ(RunRooms.size(), 2u);
  EXPECT_NE(RunRooms[0], nullptr);  // kept while the hall plays
  PendingChangeCode = 0;
  Steps(1);
  EXPECT_EQ(CurrentRoomIndex, 0);
  EXPECT_EQ(Joined(), "keeper.end keeper.start");
  ASSERT_NE(FirstOf(keeper), nullptr);
  EXPECT_EQ(FirstOf(keeper)->x, 55);
  EXPECT_EQ(CountOf(keeper), 1);
}

TEST_F(GameLoopRoom, NonPersistentRoomsStartAfresh) {
  const int32_t thing = AddLoggingObject("thing");
  RoomRecord hall;
  hall.instances = {Instance(thing)};
  AddRoom("hall", hall);
  AddRoom("other", RoomRecord());
  game.room_order = {0, 1};
  ASSERT_TRUE(Start());
  FirstOf(thing)->x = 55;
  log.clear();
  PendingChangeCode = 1;
  Steps(1);
  EXPECT_EQ(RunRooms[0], nullptr);
  PendingChangeCode = 0;
  Steps(1);
  EXPECT_EQ(Joined(), "thing.end thing.create thing.start");
  EXPECT_EQ(FirstOf(thing)->x, 0);
}

// A persistent instance travels with its id; back in the persistent room it
// started in, its copy replaces the one left behind instead of doubling it.
TEST_F(GameLoopRoom, PersistentInstancesAreCarriedAndNeverDoubled) {
  const int32_t hero = AddLoggingObject("hero", true);
  RoomRecord home;
  home.persistent = true;
  home.instances = {Instance(hero, 8, 8)};
  AddRoom("home", home);
  AddRoom("away", RoomRecord());
  game.room_order = {0, 1};
  ASSERT_TRUE(Start());
  const int32_t id = FirstOf(hero)->id;
  FirstOf(hero)->x = 30;
  log.clear();
  PendingChangeCode = 1;
  Steps(1);
  ASSERT_EQ(CurrentRoomIndex, 1);
  ASSERT_NE(FirstOf(hero), nullptr);
  EXPECT_EQ(FirstOf(hero)->id, id);
  EXPECT_EQ(FirstOf(hero)->x, 30);
  // Carried, not created again.
  EXPECT_EQ(Joined(), "hero.end hero.start");
  FirstOf(hero)->x = 40;
  PendingChangeCode = 0;
  Steps(1);
  ASSERT_EQ(CurrentRoomIndex, 0);
  EXPECT_EQ(CountOf(hero), 1);
  EXPECT_EQ(FirstOf(hero)->id, id);
  EXPECT_EQ(FirstOf(hero)->x, 40);
}

TEST_F(GameLoopRoom, ARoomSpeedOfZeroBecomesOne) {
  RoomRecord room;
  room.speed = 0;
  AddRoom("slow", room);
  ASSERT_TRUE(Start());
  ASSERT_NE(CurrentRoom, nullptr);
  EXPECT_EQ(CurrentRoom->room_speed, 1);
  EXPECT_EQ(GetRoom(0)->room_speed, 0);  // the definition keeps its value
}

// Restart: the end events, then a fresh start with the globals cleared,
// score 0 and lives -1, and the library code run again; health is kept.
TEST_F(GameLoopRoom, RestartEndsAndStartsTheGameAgain) {
  game.library_init = {"global.started = 1;"};
  const int32_t thing = AddLoggingObject("thing");
  ObjectRecord scorer;
  scorer.events = {CodeEvent(0, 0, "score = 5; lives = 3; health = 40; global.kept = 1;")};
  const int32_t scorer_index = AddObject("obj_scorer", scorer);
  RoomRecord room;
  room.instances = {Instance(thing), Instance(scorer_index)};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Score, 5);
  log.clear();
  // The scorer runs again on restart; only check what the restart itself does.
  GetObjectResource(scorer_index)->Clear();
  BuildEventLists();
  PendingChangeCode = kChangeRestart;
  Steps(1);
  EXPECT_TRUE(RunningFlag);
  EXPECT_EQ(Joined(), "thing.end thing.gameend thing.create thing.start");
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(Lives, -1);
  EXPECT_EQ(Health, 40);
  EXPECT_EQ(GlobalReal("kept"), -999);
  EXPECT_EQ(GlobalReal("started"), 1);
}

TEST_F(GameLoopRoom, EscapeEndsTheGameAfterTheStepWithItsEndEvents) {
  for (const bool let_esc : {false, true}) {
    SCOPED_TRACE(let_esc ? "LetEsc" : "no LetEsc");
    TearDown();
    SetUp();
    const int32_t thing = AddLoggingObject("thing");
    RoomRecord room;
    room.instances = {Instance(thing)};
    AddRoom("room", room);
    game.settings.LetEsc = let_esc;
    ASSERT_TRUE(Start());
    log.clear();
    InputKeyDown(27);
    Steps(1);
    InputKeyUp(27);
    if (!let_esc) {
      EXPECT_TRUE(RunningFlag);
      EXPECT_EQ(Joined(), "");
      EXPECT_EQ(KeyboardLastKey(), 27);
      continue;
    }
    EXPECT_FALSE(RunningFlag);
    EXPECT_EQ(Joined(), "thing.end thing.gameend");
    EXPECT_EQ(KeyboardLastKey(), 0);
    EXPECT_TRUE(RunRooms.empty());
    EXPECT_EQ(CurrentRoom, nullptr);
  }
}

TEST_F(GameLoopRoom, F1ShowsTheGameInformationAndClearsTheInput) {
  for (const bool let_f1 : {false, true}) {
    SCOPED_TRACE(let_f1 ? "LetF1" : "no LetF1");
    TearDown();
    SetUp();
    platform::ScriptedDialogDriver dialogs;
    platform::ScopedServices scope({.dialogs = &dialogs});
    RoomRecord room;
    room.instances = {Instance(AddLoggingObject("thing"))};
    AddRoom("room", room);
    game.settings.LetF1 = let_f1;
    ASSERT_TRUE(Start());
    GameInformation.text = "{\\rtf1 Help}";
    InputKeyDown(112);
    Steps(1);
    EXPECT_TRUE(RunningFlag);
    if (!let_f1) {
      EXPECT_TRUE(dialogs.Shown().empty());
      EXPECT_EQ(KeyboardLastKey(), 112);
      continue;
    }
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Last<platform::InformationRequest>().rich_text, "{\\rtf1 Help}");
    EXPECT_EQ(KeyboardLastKey(), 0);
    EXPECT_FALSE(KeyIsDown(112));
  }
}

// The main loop itself: the step limit ends the game as its end code would.
TEST_F(GameLoopRoom, TheStepLimitEndsARunOfTheMainLoop) {
  ObjectRecord counter;
  counter.events = {CodeEvent(3, 0, "global.n += 1;"), LogEvent(7, 3, "gameend")};
  game.library_init = {"global.n = 0;"};
  RoomRecord room;
  room.speed = 1000000;  // as fast as the loop can go
  room.instances = {Instance(AddObject("obj_counter", counter))};
  AddRoom("room", room);
  ASSERT_TRUE(Load());
  SetStepLimit(5);
  RunGame();
  EXPECT_EQ(StepCount(), 5);
  EXPECT_FALSE(RunningFlag);
  EXPECT_EQ(Joined(), "gameend");
  // The game has ended; its globals stay as the last step left them.
  EXPECT_EQ(GlobalReal("n"), 5);
}

// A fatal error ends the game even when it comes while rooms change: room
// end events raising it, or the library's init code before the first room.
TEST_F(GameLoopRoom, AFatalErrorIsNeverOverwrittenByEnteringOrLeavingARoom) {
  ObjectRecord breaker;
  breaker.events = {CodeEvent(3, 1, "if (room == 0) gl_change(1);"),
                    CodeEvent(7, 5, "if (room == 0) gl_fatal();"), LogEvent(7, 3, "gameend")};
  const int32_t index = AddObject("obj_breaker", breaker);
  ObjectRecord greeter;
  greeter.events = {LogEvent(0, 0, "greeter.create"), LogEvent(7, 4, "greeter.start")};
  const int32_t greeter_index = AddObject("obj_greeter", greeter);
  RoomRecord first;
  first.instances = {Instance(index)};
  AddRoom("first", first);
  RoomRecord second;
  second.instances = {Instance(greeter_index)};
  AddRoom("second", second);
  game.room_order = {0, 1};
  game.settings.DisplayErrors = false;
  ASSERT_TRUE(Load());
  SetStepLimit(50);
  RunGame();
  // The step limit was not what ended it: the fatal error was.
  EXPECT_EQ(StepCount(), 1);
  EXPECT_TRUE(ErrorAborted());
  EXPECT_FALSE(RunningFlag);
  EXPECT_EQ(Joined(), "") << "nothing of the second room ran";
}

TEST_F(GameLoopRoom, AFatalErrorOfTheLibraryInitCodeEndsTheGameBeforeItsRoom) {
  ObjectRecord greeter;
  greeter.events = {LogEvent(0, 0, "create"), LogEvent(3, 0, "step"), LogEvent(7, 3, "gameend")};
  RoomRecord room;
  room.instances = {Instance(AddObject("obj_greeter", greeter))};
  AddRoom("room", room);
  game.library_init = {"gl_fatal();"};
  game.settings.DisplayErrors = false;
  ASSERT_TRUE(Load());
  SetStepLimit(50);
  RunGame();
  EXPECT_EQ(StepCount(), 0);
  EXPECT_FALSE(RunningFlag);
  EXPECT_TRUE(ErrorAborted());
  // The end events still run: the room was entered, its code was not.
  EXPECT_EQ(Joined(), "gameend");
}

}  // namespace
}  // namespace game_loop_test
