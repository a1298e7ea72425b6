// What the resource built-ins must never do to the game that calls them, in
// games played headless (and under the sanitizers): free the event, the
// object, the time line, the moment or the script that is running; let a
// parent chain come back to itself; grow an object's events without bound;
// bring instances of objects that do not exist into a room; or leave a code
// action that did not compile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_game_fixture.h"
#include "runtime/Object_Class.h"
#include "runtime/TimeLine_Class.h"
#include "runtime/Script_Main.h"

namespace resource_test {
namespace {

using gamewriter::ActionRecord;

// rf_replace_script(index, text): gives the script new code at once, as a
// change of a script under a running call would.
void ReplaceScript(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CScript* script = GetScript(static_cast<int32_t>(args[0].real));
  if (script == nullptr) return;
  script->text = args[1].string.str();
  script->code.reset(CCode::Create(script->text, false));
  script->code->Compile();
}

// An event of the probe holding these actions.
ObjectRecord::Event Actions(int32_t type, int32_t number, std::vector<ActionRecord> actions) {
  ObjectRecord::Event event;
  event.type = type;
  event.number = number;
  event.list.actions = std::move(actions);
  return event;
}

ActionRecord Code(std::string text) { return ActionRecord::Code(std::move(text)); }

// A repeat action whose count is the expression.
ActionRecord Repeat(std::string count) {
  ActionRecord repeat;
  repeat.kind = 5;
  repeat.argument_count = 1;
  repeat.argument_kinds = {0};
  repeat.argument_texts = {std::move(count)};
  return repeat;
}

class ResourceFaults : public ResourceGame {
 protected:
  void SetUp() override {
    ResourceGame::SetUp();
    game_loop_test::EnsureFunction("rf_replace_script", &ReplaceScript, 2);
  }
  // Plays the probe with a log, its step event made of these actions.
  void PlayStep(std::vector<ActionRecord> step, std::string create = {}) {
    ASSERT_TRUE(Play("global.log = \"\";" + create, {Actions(3, 0, std::move(step))}));
  }
};

TEST_F(ResourceFaults, ClearingTheRunningEventEndsItAfterTheRunningAction) {
  PlayStep({Code("global.log += 'a'; object_event_clear(obj_probe, 3, 0); global.log += 'A';"),
            Code("global.log += 'b';")});
  Steps(2);
  EXPECT_EQ(Text("log"), "aA");
  EXPECT_EQ(GetObjectResource(probe_)->GetEvent(3, 0), nullptr);
}

TEST_F(ResourceFaults, ActionsPutInPlaceOfARunningListNeverRunUnderIt) {
  // The repeated action clears its own list and fills it anew: the repeat is
  // gone, so the new actions run only from the next step on, whatever places
  // in memory the new actions take.
  PlayStep({Code("global.log += 'x';"), Repeat("3"),
            Code("global.log += 'r'; object_event_clear(obj_probe, 3, 0);"
                 "object_event_add(obj_probe, 3, 0, \"global.log += 'n';\");"
                 "object_event_add(obj_probe, 3, 0, \"global.log += 'm';\");"
                 "object_event_add(obj_probe, 3, 0, \"global.log += 'o';\");")});
  Steps(1);
  EXPECT_EQ(Text("log"), "xr");
  Steps(1);
  EXPECT_EQ(Text("log"), "xrnmo");
}

TEST_F(ResourceFaults, ActionsAppendedToTheRunningListRunInTheSamePass) {
  PlayStep(
      {Code("global.log += 'a'; if (global.log == 'a') "
            "object_event_add(obj_probe, 3, 0, \"global.log += 'z';\");")});
  Steps(1);
  EXPECT_EQ(Text("log"), "az");
  Steps(1);
  EXPECT_EQ(Text("log"), "azaz");
}

TEST_F(ResourceFaults, DeletingTheRunningObjectEndsItsEventAndItsInstancesLeaveTheNextEntry) {
  PlayStep({Code("global.log += 'a'; global.gone = object_delete(obj_probe);"
                 "global.log += string(object_exists(obj_probe)) + string(x);"),
            Code("global.log += 'b';")});
  Steps(3);
  EXPECT_EQ(Text("log"), "a00");
  EXPECT_EQ(Real("gone"), 1);
  // The room's definition still places a probe: it no longer enters.
  SwitchRoom(0);
  EXPECT_EQ(CurrentRoom->InstanceCount(), 0);
  Steps(1);
  EXPECT_TRUE(Messages().empty());
}

// A time line made at run time whose moment at step 1 runs `moment`, then
// logs 'c'; the probe follows it.
std::string MomentGame(const std::string& moment) {
  return "global.t = timeline_add();"
         "timeline_moment_add(global.t, 1, \"" +
         moment +
         "\");"
         "timeline_moment_add(global.t, 1, \"global.log += 'c';\");"
         "timeline_index = global.t; timeline_position = 0; timeline_speed = 1;";
}

TEST_F(ResourceFaults, DeletingTheTimeLineInItsMomentEndsTheMoment) {
  ASSERT_TRUE(Play("global.log = \"\";" +
                   MomentGame("global.log += 'a'; timeline_delete(global.t); global.log += 'b';")));
  Steps(4);
  EXPECT_EQ(Text("log"), "ab");
  EXPECT_EQ(GetTimeLine(int32_t(Real("t"))), nullptr);
}

TEST_F(ResourceFaults, ClearingTheRunningMomentEndsIt) {
  ASSERT_TRUE(Play("global.log = \"\";" + MomentGame("global.log += 'a';"
                                                     "timeline_moment_clear(global.t, 1);"
                                                     "global.log += 'b';")));
  Steps(4);
  EXPECT_EQ(Text("log"), "ab");
  EXPECT_EQ(GetTimeLine(int32_t(Real("t")))->Count(), 0);
}

TEST_F(ResourceFaults, AMomentAddedBeforeTheRunningOneLetsItRunOn) {
  ASSERT_TRUE(Play("global.log = \"\";" +
                   MomentGame("global.log += 'a'; timeline_moment_add(global.t, 0, 'x = 1');")));
  Steps(4);
  EXPECT_EQ(Text("log"), "ac");
  EXPECT_EQ(GetTimeLine(int32_t(Real("t")))->Count(), 2);
}

TEST_F(ResourceFaults, AScriptChangedDuringItsCallRunsOnToItsEnd) {
  game.scripts.Add("scr_self", gamewriter::ScriptRecord(
                                   "global.log += 'x';"
                                   "rf_replace_script(scr_self, \"global.log += 'y'; return 2;\");"
                                   "global.log += 'z'; return 1;"));
  ASSERT_TRUE(
      Play("global.log = \"\";"
           "global.first = scr_self(); global.second = script_execute(scr_self);"));
  EXPECT_EQ(Text("log"), "xzy");
  EXPECT_EQ(Real("first"), 1);
  EXPECT_EQ(Real("second"), 2);
}

TEST_F(ResourceFaults, AParentThatWouldMakeACycleIsRefused) {
  ObjectRecord top;
  const int32_t a = AddObject("obj_a", top);
  ObjectRecord middle;
  middle.parent = a;
  const int32_t b = AddObject("obj_b", middle);
  ObjectRecord bottom;
  bottom.parent = b;
  AddObject("obj_c", bottom);
  ASSERT_TRUE(Play(
      "object_set_parent(obj_a, obj_c); object_set_parent(obj_a, obj_a);"
      "global.pa = object_get_parent(obj_a);"
      "object_set_parent(obj_b, -1); object_set_parent(obj_a, obj_c);"
      "global.pa2 = object_get_parent(obj_a);"
      "global.up = object_is_ancestor(obj_a, obj_b) + 10 * object_is_ancestor(obj_b, obj_a);"));
  EXPECT_EQ(Real("pa"), -1);
  EXPECT_EQ(Real("pa2"), 2);  // with b cut off, a may hang below c
  EXPECT_EQ(Real("up"), 1);
  EXPECT_EQ(GetObjectResource(b)->parent, -1);
}

TEST_F(ResourceFaults, ACycleInTheGameDataHangsNoWalk) {
  // The loader takes parents as written; every walk stays bounded.
  ObjectRecord first;
  first.parent = 1;
  first.events = {CodeEvent(3, 0, "global.steps += 1;")};
  AddObject("obj_first", first);
  ObjectRecord second;
  second.parent = 0;
  AddObject("obj_second", second);
  ASSERT_TRUE(
      Play("global.steps = 0; instance_create(0, 0, obj_second);"
           "global.own = object_is_ancestor(obj_first, obj_first);"
           "global.far = object_is_ancestor(obj_first, 77);"
           "global.n = instance_number(obj_first);"
           "object_event_add(obj_second, 7, 10, \"x = 1\");"));
  Steps(2);
  EXPECT_EQ(Real("own"), 1);
  EXPECT_EQ(Real("far"), 0);
  EXPECT_EQ(Real("n"), 1);
  EXPECT_EQ(Real("steps"), 2);
}

TEST_F(ResourceFaults, EventNumbersStopAt65535) {
  ASSERT_TRUE(
      Play("object_event_add(obj_probe, 7, 2000000000, \"x = 1\");"
           "object_event_add(obj_probe, 7, 65536, \"x = 1\");"
           "object_event_add(obj_probe, 7, 65535, \"x = 2\");"
           "object_event_clear(obj_probe, 7, 2000000000);"));
  const CObject* probe = GetObjectResource(probe_);
  ASSERT_EQ(probe->Events(7).size(), 1u);
  EXPECT_EQ(probe->Events(7).begin()->first, 65535);
}

TEST_F(ResourceFaults, RoomEntryLeavesOutInstancesOfObjectsThatDoNotExist) {
  ObjectRecord walker;
  walker.events = {CodeEvent(0, 0, "global.walkers += 1;")};
  AddObject("obj_walker", walker);
  AddObject("obj_gone", ObjectRecord{});
  ASSERT_TRUE(
      Play("global.walkers = 0; global.r = room_add();"
           "room_instance_add(global.r, 0, 0, 999); room_instance_add(global.r, 0, 0, -5);"
           "room_instance_add(global.r, 0, 0, obj_gone); object_delete(obj_gone);"
           "room_instance_add(global.r, 5, 5, obj_walker);"
           "room_goto(global.r);"));
  Steps(2);
  ASSERT_EQ(CurrentRoomIndex, Real("r"));
  ASSERT_EQ(CurrentRoom->InstanceCount(), 1);
  EXPECT_EQ(CurrentRoom->GetInstance(0)->x, 5);
  EXPECT_EQ(Real("walkers"), 1);
  // The definition keeps what was added.
  EXPECT_EQ(GetRoom(int32_t(Real("r")))->InstanceCount(), 4);
}

TEST_F(ResourceFaults, CodeThatDoesNotCompileEndsTheGameAndIsNotAppended) {
  ASSERT_TRUE(Play("object_event_add(obj_probe, 3, 0, \"x = (\");"));
  EXPECT_EQ(PendingChangeCode, kChangeAbort);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("COMPILATION ERROR in code action", 0), 0u) << Messages()[0];
  EXPECT_EQ(GetObjectResource(probe_)->GetEvent(3, 0), nullptr);
  EXPECT_FALSE(CodeErrorFlag());
}

}  // namespace
}  // namespace resource_test
