// The object and room resource built-ins in games played headless: object
// properties and ancestry, objects made at run time whose events, added at
// run time, then fire (create, step, keyboard), events cleared so that a
// child falls back to its parent's, parents changed under running rooms,
// and a room built at run time with its layers, views, instances and tiles,
// then entered.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "functions/Function_Data_Structures.h"
#include "functions/Function_Resource_World.h"
#include "resource_game_fixture.h"
#include "runtime/IO_Main.h"
#include "runtime/Room_Class.h"
#include "runtime/Tile_Class.h"
#include "tests/support/bounded_child_support.h"

namespace resource_test {
namespace {

// Plays small games without a window and drives the object and room built-ins from script. Sprites
// and objects made in C++ are added before Play or Start sets the game going; script then leaves
// its results in globals, which the tests read back with Real and Text. RunCode runs more script
// in the running game, and Steps advances it, which lets step and keyboard events fire and a
// requested room change take place. Messages gives the reported errors in order, so comparing the
// whole list also shows which bad calls stayed silent.
class WorldResources : public ResourceGame {};

// Row positions matter here as well as names: a built-in's id is its place in the function table,
// so a row inserted or moved shifts the ids after it. The sample rows at both ends and at the
// object/room boundary catch such a shift.
TEST_F(WorldResources, TheUnitRegistersItsFortyTwoRowsInOrder) {
  const auto rows = ObjectRoomFunctionRows();
  ASSERT_EQ(rows.size(), 42u);
  EXPECT_STREQ(rows[0].name, "object_name");
  EXPECT_STREQ(rows[10].name, "object_is_ancestor");
  EXPECT_STREQ(rows[21].name, "object_event_add");
  EXPECT_STREQ(rows[22].name, "room_name");
  EXPECT_STREQ(rows[32].name, "room_set_view");
  EXPECT_EQ(rows[32].argument_count, 16);
  EXPECT_STREQ(rows[41].name, "room_tile_clear");
  // Rows 0 and 2 share one routine, as do rows 22 and 24, so a change to either routine changes
  // two built-ins.
  EXPECT_EQ(rows[0].routine, rows[2].routine);
  EXPECT_EQ(rows[22].routine, rows[24].routine);
  int32_t first = -1, last = -1, after = -1, sprites = -1;
  ASSERT_TRUE(FindFunction("object_name", first));
  ASSERT_TRUE(FindFunction("room_tile_clear", last));
  ASSERT_TRUE(FindFunction(DataStructureFunctionRows()[0].name, after));
  ASSERT_TRUE(FindFunction("sprite_name", sprites));
  // With 42 rows in one unbroken block, the last id is the first plus 41, and the data structure
  // rows must begin at the very next id.
  EXPECT_EQ(last - first, 41);
  EXPECT_EQ(after, last + 1);
  // The three resource units: 50, 69 and 42 rows, one after the other.
  EXPECT_EQ(first - sprites, 50 + 69);
}

// The objects are added in the order grand, parent, child, orphan, which gives them indices 0 to
// 3. The chain of parents is 2 to 1 to 0 to -1, while the orphan points at index 40, where there
// is nothing. Script reads the properties first and changes them afterwards, so the early globals
// hold the values from the records and the later ones hold what the setters stored.
TEST_F(WorldResources, ObjectPropertiesAndAncestry) {
  const int32_t box = AddBoxSprite("spr_box", 8, 8);
  ObjectRecord parent;
  parent.sprite = box;
  parent.solid = true;
  parent.depth = -7;
  // This must come before the parent's record is added, because the record carries the index
  // returned here.
  const int32_t grand = AddObject("obj_grand", ObjectRecord{});
  parent.parent = grand;
  AddObject("obj_parent", parent);
  ObjectRecord child;
  // The literal relies on obj_parent being the second object added; another AddObject before it
  // would break the link.
  child.parent = 1;  // obj_parent
  child.mask = box;
  AddObject("obj_child", child);
  ObjectRecord orphan;
  orphan.parent = 40;  // no such object
  AddObject("obj_orphan", orphan);
  ASSERT_TRUE(Play(
      "global.sprite = object_get_sprite(obj_parent) + 10 * object_get_mask(obj_child);"
      "global.flags = object_get_solid(obj_parent) + 10 * object_get_visible(obj_parent)"
      "  + 100 * object_get_persistent(obj_parent);"
      "global.odepth = object_get_depth(obj_parent);"
      "global.parent = object_get_parent(obj_child);"
      "global.missing = object_get_sprite(99) + object_get_depth(99) + object_is_ancestor(99, 0);"
      "global.a = object_is_ancestor(obj_child, obj_grand);"
      "global.b = object_is_ancestor(obj_child, obj_parent);"
      "global.c = object_is_ancestor(obj_child, obj_child);"
      "global.d = object_is_ancestor(obj_grand, -1);"
      "global.e = object_is_ancestor(obj_grand, obj_child);"
      "global.f = object_is_ancestor(obj_orphan, 40);"
      "global.g = object_is_ancestor(obj_orphan, -1);"
      "object_set_depth(obj_child, 2.5); global.d25 = object_get_depth(obj_child);"
      "object_set_depth(obj_child, 3.5); global.d35 = object_get_depth(obj_child);"
      "object_set_sprite(obj_child, 77); object_set_mask(obj_child, -3);"
      "global.set = object_get_sprite(obj_child) + 1000 * object_get_mask(obj_child);"
      "object_set_solid(obj_child, 0.5); object_set_visible(obj_child, 0.4);"
      "object_set_persistent(obj_child, 1);"
      "global.setflags = object_get_solid(obj_child) + 10 * object_get_visible(obj_child)"
      "  + 100 * object_get_persistent(obj_child);"
      "object_set_sprite(obj_child, spr_box);"
      "global.made = instance_create(5, 5, obj_child);"
      "global.names = object_get_name(obj_child) + \"/\" + object_name(99);"
      "global.exists = object_exists(obj_child) + object_exists(99);"));
  // Two answers are packed into one number: the parent's sprite in the units and the child's mask
  // times ten.
  EXPECT_EQ(Real("sprite"), box + 10 * box);
  // Solid gives 1, visible gives 10 and persistent gives 0. Only solid was set in the record, so
  // an object is visible and not persistent by default.
  EXPECT_EQ(Real("flags"), 11);
  EXPECT_EQ(Real("odepth"), -7);
  EXPECT_EQ(Real("parent"), 1);
  // Only the sum of the three answers for object 99 is checked, so a change in one of them shows
  // here without telling which.
  EXPECT_EQ(Real("missing"), -3);
  EXPECT_EQ(Real("a"), 1);
  EXPECT_EQ(Real("b"), 1);
  // The walk starts at the object's parent, so an object is not its own ancestor.
  EXPECT_EQ(Real("c"), 0);
  EXPECT_EQ(Real("d"), 1);  // the walk meets -1 at once
  EXPECT_EQ(Real("e"), 0);
  EXPECT_EQ(Real("f"), 1);  // a parent that does not exist is still reached
  // The orphan's walk stops at the absent object 40 and so does not get as far as -1, unlike the
  // walk from obj_grand.
  EXPECT_EQ(Real("g"), 0);
  // Depths are rounded to the nearest whole number with ties going to the even one: 2.5 becomes 2
  // and 3.5 becomes 4.
  EXPECT_EQ(Real("d25"), 2);
  EXPECT_EQ(Real("d35"), 4);
  // The setters store an index without checking that such a sprite exists: 77 and -3 both come
  // back as given, and 77 + 1000 * -3 is -2923.
  EXPECT_EQ(Real("set"), 77 - 3000);
  // A real counts as true from 0.5 up: solid 0.5 gives 1, visible 0.4 gives 0 and persistent 1
  // gives 100.
  EXPECT_EQ(Real("setflags"), 101);
  EXPECT_EQ(Text("names"), "obj_child/<undefined>");
  EXPECT_EQ(Real("exists"), 1);
  // New instances take what the object holds now.
  const CInstance* made = nullptr;
  // The instance is found by the id that instance_create returned; made stays null if the room has
  // no live instance with that id.
  ForEachLiveInstance(CurrentRoomInstances{}, [&](const CInstance* instance) {
    if (instance->id == Real("made")) made = instance;
  });
  // This has to stop the test, as the checks below read through the pointer.
  ASSERT_NE(made, nullptr);
  // The script put spr_box back just before instance_create, so the instance shows that sprite and
  // not the 77 set earlier.
  EXPECT_EQ(made->sprite_index, box);
  EXPECT_EQ(made->depth, 4);
  EXPECT_TRUE(made->solid);
  EXPECT_FALSE(made->visible);
  EXPECT_TRUE(made->persistent);
}

// Three of the adds are ones that must have no effect: an event type of 11, a step event with
// sub-number -1, and an object that does not exist. They share one global, so a single check
// covers them.
TEST_F(WorldResources, EventsAddedToAnObjectMadeAtRunTimeFire) {
  ASSERT_TRUE(
      Play("global.created = 0; global.steps = 0; global.keys = 0;"
           "global.o = object_add();"
           "global.oname = object_get_name(global.o);"
           "object_event_add(global.o, 0, 0, \"global.created += 1; global.made_id = id;\");"
           "object_event_add(global.o, 3, 0, \"global.steps += 1;\");"
           "object_event_add(global.o, 5, 65, \"global.keys += 1;\");"
           "object_event_add(global.o, 11, 0, \"global.never = 1;\");"
           "object_event_add(global.o, 3, -1, \"global.never = 1;\");"
           "object_event_add(99, 3, 0, \"global.never = 1;\");"
           "global.i = instance_create(10, 10, global.o);"));
  EXPECT_EQ(Text("oname"), "__newobject" + std::to_string(int32_t(Real("o"))));
  // The create event runs inside instance_create, before any step has been asked for, and its id
  // is the one the call then returns.
  EXPECT_EQ(Real("created"), 1);
  EXPECT_EQ(Real("made_id"), Real("i"));
  // A global that was never assigned has no entry at all, so the null tells "not run" apart from a
  // stored 0.
  EXPECT_EQ(Global("never"), nullptr);
  Steps(3);
  // One step event fires per step for the single instance.
  EXPECT_EQ(Real("steps"), 3);
  EXPECT_EQ(Real("keys"), 0);
  // The keyboard event reacts from the next keyboard phase on.
  InputKeyDown(65);
  Steps(2);
  // A held key fires its event again in each step, so two steps give two.
  EXPECT_EQ(Real("keys"), 2);
  InputKeyUp(65);
  Steps(1);
  // After the release the count stays at 2, although the step event goes on.
  EXPECT_EQ(Real("keys"), 2);
  // The steps so far are 3 + 2 + 1.
  EXPECT_EQ(Real("steps"), 6);
  // The three adds without effect are silent too; they report no error.
  EXPECT_TRUE(Messages().empty());
}

// Two counters tell whose code ran. No instance of obj_parent itself is created, so from_parent
// rises only through objects that inherit its event, by one for each such instance in a step.
TEST_F(WorldResources, AClearedEventFallsBackToTheParentsAndNewParentsShare) {
  ObjectRecord parent;
  parent.events = {CodeEvent(3, 0, "global.from_parent += 1;")};
  const int32_t parent_index = AddObject("obj_parent", parent);
  ObjectRecord child;
  child.parent = parent_index;
  child.events = {CodeEvent(3, 0, "global.from_child += 1;")};
  AddObject("obj_child", child);
  // The loner starts with no parent and no events, so it adds nothing to either counter until it
  // is given a parent.
  AddObject("obj_loner", ObjectRecord{});
  AddProbe(
      "global.from_parent = 0; global.from_child = 0;"
      "instance_create(0, 0, obj_child); instance_create(0, 0, obj_loner);");
  // Start is used here rather than Play because the script was already handed over through
  // AddProbe.
  ASSERT_TRUE(Start());
  Steps(1);
  EXPECT_EQ(Real("from_child"), 1);
  // The child's own step event replaces the parent's; the two do not both run.
  EXPECT_EQ(Real("from_parent"), 0);
  // An event without actions is left alone; the child's own one, cleared,
  // gives way to the parent's.
  RunCode("object_event_clear(obj_child, 7, 3); object_event_clear(obj_child, 3, 0);");
  Steps(1);
  EXPECT_EQ(Real("from_child"), 1);
  EXPECT_EQ(Real("from_parent"), 1);
  // A new parent shares its events and its instances count with it.
  RunCode(
      "object_set_parent(obj_loner, obj_parent); global.n = instance_number(obj_parent);"
      "global.p = object_get_parent(obj_loner);");
  // The count for a parent includes instances of its descendants: one of obj_child and one of
  // obj_loner.
  EXPECT_EQ(Real("n"), 2);
  EXPECT_EQ(Real("p"), parent_index);
  Steps(1);
  // Two instances now run the parent's event in the same step, so the count goes from 1 to 3. The
  // loner's instance existed before it got this parent and still picks the event up.
  EXPECT_EQ(Real("from_parent"), 3);
  // Deleted, the child's instance performs nothing more.
  RunCode(
      "global.del = object_delete(obj_child); global.del2 = object_delete(obj_child);"
      "global.n = instance_number(obj_parent);");
  EXPECT_EQ(Real("del"), 1);
  EXPECT_EQ(Real("del2"), 0);
  // Only the loner's instance is left in the parent's count once obj_child is gone.
  EXPECT_EQ(Real("n"), 1);
  Steps(1);
  // Had the deleted child's instance still inherited the event, this would be 5.
  EXPECT_EQ(Real("from_parent"), 4);
  // The one message comes from the second object_delete, which also returned 0.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Trying to delete non-existing object."}));
}

// Objects added and deleted in turn, some with instances and events: each kept object's
// instances are counted and its events fire, and nothing of a deleted one is left.
TEST_F(WorldResources, ObjectsAddedAndDeletedInTurnKeepEveryListRight) {
  // The remainders by 2, 3 and 5 mix the cases: even i is kept, multiples of 3 have an instance,
  // and multiples of 5 have a step event. The event is added after the instance exists, so it must
  // reach instances that are already there. Object 15 has both and is then deleted.
  ASSERT_TRUE(
      Play("global.steps = 0; global.first = -1;"
           "for (i = 0; i < 300; i += 1) {"
           "  o = object_add(); if (global.first < 0) global.first = o;"
           "  if (i mod 3 == 0) instance_create(0, 0, o);"
           "  if (i mod 5 == 0) object_event_add(o, 3, 0, \"global.steps += 1;\");"
           "  if (i mod 2 == 1) object_delete(o);"
           "}"));
  // Object i has index first + i, because a deleted object keeps its place in the table and
  // indices are not reused.
  const int32_t first = int32_t(Real("first"));
  int32_t stepping = 0;
  std::string counts;
  for (int32_t i = 0; i < 300; ++i) {
    const bool kept = i % 2 == 0, made = i % 3 == 0;
    // Only multiples of 30 qualify, so stepping ends at 10: an event without an instance has
    // nothing to run it.
    if (kept && made && i % 5 == 0) ++stepping;
    counts +=
        "global.n" + std::to_string(i) + " = instance_number(" + std::to_string(first + i) + ");";
  }
  RunCode(counts);
  for (int32_t i = 0; i < 300; ++i) {
    const bool kept = i % 2 == 0, made = i % 3 == 0;
    // One instance is expected for the multiples of 6; deleted objects and those without instances
    // answer 0.
    EXPECT_EQ(Real("n" + std::to_string(i)), kept && made ? 1 : 0) << i;
  }
  Steps(2);
  // Two steps of ten instances give 20. A deleted object that still fired, such as number 15,
  // would push the sum higher.
  EXPECT_EQ(Real("steps"), 2 * stepping);
  EXPECT_TRUE(Messages().empty());
}

// Objects without events added and deleted in turn beside a few with instances: no room
// rebuilds its object lists for them, and each pair costs the same however many went before.
// The many pairs run in a child with a deadline, where a delete that went through the whole
// object table (deleted objects never leave it) would take a minute.
TEST_F(WorldResources, ObjectsAddedAndDeletedInTurnRebuildNoListAndCostNoMoreAsTheyGrow) {
  // These 21 objects with instances give the room real lists to lose, so a needless rebuild or a
  // dropped entry has something to show on.
  ASSERT_TRUE(
      Play("for (i = 0; i < 20; i += 1) instance_create(0, 0, object_add());"
           "global.kept = object_add(); instance_create(0, 0, global.kept);"));
  ASSERT_NE(CurrentRoom, nullptr);
  // The value is only compared with a later reading: an equal one means the lists were not laid
  // out anew in between.
  const uint64_t layout = CurrentRoom->ObjectListsLayout();
  // Builds the script for a given number of add and delete pairs. It ends by counting the kept
  // object's instances, so the answer is fresh for each run.
  const auto pairs = [](int32_t count) {
    return "for (i = 0; i < " + std::to_string(count) +
           "; i += 1) { o = object_add(); object_delete(o); }"
           "global.n = instance_number(global.kept);";
  };
  RunCode(pairs(2000));
  EXPECT_EQ(CurrentRoom->ObjectListsLayout(), layout) << "the lists were rebuilt";
  EXPECT_EQ(Real("n"), 1);
  // The return value is the verdict, 0 when the kept instance is still counted. A run that passes
  // the deadline must not give 0 either.
  EXPECT_EQ(RunInBoundedChild(
                [&] {
                  RunCode(pairs(100000));
                  return Real("n") == 1 ? 0 : 1;
                },
                BuildScaledDeadline(std::chrono::seconds(10))),
            0)
      << "the pairs did not end in time, or lost the kept instance";
  EXPECT_TRUE(Messages().empty());
}

// Deleting a parent takes its children's instances out of its ancestors' counts, whether they
// were made before the deletion or after it.
TEST_F(WorldResources, ADeletedParentCutsItsChildrenFromItsAncestors) {
  // Each case is two pieces of script placed around the deletion, with the counts expected
  // afterwards.
  struct Case {
    const char* what;
    const char* before;  // made before the parent is deleted
    const char* after;   // and after
    int32_t ancestor;    // instances the grandparent counts at the end
    int32_t child;       // and the child
  };
  // The child keeps its own instance in its own count even though the link above it is cut. In the
  // third case the deleted parent's instance leaves the grandparent's count too; in the fourth,
  // only the grandparent's own one remains there.
  const Case cases[] = {
      {"the child has an instance", "instance_create(0, 0, global.c);", "", 0, 1},
      {"the child has none yet", "", "instance_create(0, 0, global.c);", 0, 1},
      {"the parent has an instance", "instance_create(0, 0, global.p);", "", 0, 0},
      {"the grandparent's own instance stays", "instance_create(0, 0, global.g);",
       "instance_create(0, 0, global.c);", 1, 1},
  };
  // An empty script is enough: it gets a room running in which RunCode can create instances.
  ASSERT_TRUE(Play(""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New objects for each case: grandparent, parent and child, none with events.
    RunCode(std::string("global.g = object_add(); global.p = object_add(); global.c = object_add();"
                        "object_set_parent(global.p, global.g);"
                        "object_set_parent(global.c, global.p);") +
            c.before + "global.deleted = object_delete(global.p);" + c.after +
            "global.n = instance_number(global.g); global.m = instance_number(global.c);");
    // A result of 1 shows that the parent existed and was deleted, so the counts below are taken
    // after a real deletion.
    EXPECT_EQ(Real("deleted"), 1);
    EXPECT_EQ(Real("n"), c.ancestor);
    EXPECT_EQ(Real("m"), c.child);
  }
  EXPECT_TRUE(Messages().empty());
}

// The script builds the room while another one is being played, tries the failing calls and ends
// with room_goto. The change of room waits for the next step, so the checks before Steps(1) still
// see the old room and those after it see the new one. Index 8 is tried for a layer and a view,
// and neither call leaves a message.
TEST_F(WorldResources, ARoomBuiltAtRunTimeIsEntered) {
  ObjectRecord walker;
  // Noting the room inside the create event shows that the new room is already current when its
  // instances are created.
  walker.events = {CodeEvent(0, 0, "global.walkers += 1; global.walker_room = room;")};
  AddObject("obj_walker", walker);
  ASSERT_TRUE(Play(
      "global.walkers = 0;"
      "global.r = room_add();"
      "global.rname = room_get_name(global.r);"
      "room_set_width(global.r, 320.5); room_set_height(global.r, 240);"
      "room_set_caption(global.r, \"Built\"); room_set_persistent(global.r, 0.5);"
      "room_set_background_color(global.r, 255, 0.4);"
      "room_set_code(global.r, \"global.built_width = room_width;\");"
      "global.b = background_create_color(16, 16, 65280, 0);"
      "room_set_background(global.r, 1, 1, 0, global.b, 5.5, 6, 1, 0, 2, 3, 0.5);"
      "room_set_background(global.r, 8, 1, 1, global.b, 0, 0, 0, 0, 0, 0, 1);"
      "room_set_view(global.r, 2, 1, 10, 20, 300, 200, 1, 2, 320, 240, 16, 17, 4, 5, -1);"
      "room_set_view(global.r, 8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);"
      "room_set_view_enabled(global.r, 1);"
      "global.i1 = room_instance_add(global.r, 10.5, 20, obj_walker);"
      "global.i2 = room_instance_add(global.r, 30, 40, obj_walker);"
      "global.i0 = room_instance_add(99, 0, 0, obj_walker);"
      "global.t0 = room_tile_add(global.r, global.b, 0, 0, 8, 8, 30.5, 40, 1000);"
      "global.t1 = room_tile_add_ext(global.r, global.b, 1, 2, 3, 4, 5, 6, -7, 2, 3, 0.5);"
      "global.tm = room_tile_add(99, global.b, 0, 0, 8, 8, 0, 0, 0) * 10"
      "  + room_tile_add_ext(99, global.b, 0, 0, 8, 8, 0, 0, 0, 1, 1, 1);"
      "global.tb = room_tile_add(global.r, 99, 0, 0, 8, 8, 0, 0, 0) * 10"
      "  + room_tile_add_ext(global.r, 99, 0, 0, 8, 8, 0, 0, 0, 1, 1, 1);"
      "global.copy = room_duplicate(global.r);"
      "room_instance_clear(global.copy); room_tile_clear(global.copy);"
      "global.dmiss = room_duplicate(99); room_assign(99, global.r); room_assign(global.copy, 99);"
      "global.exists = room_exists(global.r) + room_exists(99) + 10 * (room_name(99) == "
      "\"<undefined>\");"
      "room_set_width(room, 999);"
      "room_goto(global.r);"));
  EXPECT_EQ(Text("rname"), "__newroom" + std::to_string(int32_t(Real("r"))));
  EXPECT_EQ(Real("i2"), Real("i1") + 1);
  // Instances added to a room that is not being played draw their ids from the same counter as
  // live ones.
  EXPECT_EQ(Real("i2"), LastInstanceId);
  EXPECT_EQ(Real("i0"), -1);
  // The results 0 and 1 match the places of the two tiles in the room's list, which the checks on
  // Tiles() below rely on.
  EXPECT_EQ(Real("t0"), 0);
  EXPECT_EQ(Real("t1"), 1);
  // The two calls fail differently for a missing room: -1 from room_tile_add and 0 from
  // room_tile_add_ext make -10, where two -1s would make -11.
  EXPECT_EQ(Real("tm"), -10);
  EXPECT_EQ(Real("tb"), -10);
  EXPECT_EQ(Real("dmiss"), 0);
  // The existing room gives 1, room 99 gives 0, and the matching name adds 10.
  EXPECT_EQ(Real("exists"), 11);
  // The room being played keeps its size; its definition takes the change.
  EXPECT_EQ(CurrentRoom->room_width, 640);
  EXPECT_EQ(GetRoom(0)->room_width, 999);
  const CRoom* copy = GetRoom(int32_t(Real("copy")));
  ASSERT_NE(copy, nullptr);
  // Clearing the copy must not touch its source, which is found below still holding two instances
  // and two tiles.
  EXPECT_EQ(copy->InstanceCount(), 0);
  EXPECT_EQ(copy->tiles.Count(), 0);
  EXPECT_EQ(copy->room_caption, "Built");

  Steps(1);
  // Checked before CurrentRoom is read, because the pointer is only the built room once the change
  // has happened.
  ASSERT_EQ(CurrentRoomIndex, Real("r"));
  const CRoom* room = CurrentRoom;
  // The width of 320.5 was stored as a whole number, while the instance and tile positions below
  // keep their half.
  EXPECT_EQ(room->room_width, 320);
  EXPECT_EQ(room->room_height, 240);
  EXPECT_EQ(room->room_caption, "Built");
  EXPECT_TRUE(room->room_persistent);
  EXPECT_EQ(room->background_color, 255);
  EXPECT_FALSE(room->background_showcolor);
  // The room's code ran on entry and already saw the new room's width.
  EXPECT_EQ(Real("built_width"), 320);
  EXPECT_EQ(Real("walkers"), 2);
  EXPECT_EQ(Real("walker_room"), Real("r"));
  ASSERT_EQ(room->InstanceCount(), 2);
  EXPECT_EQ(room->GetInstance(0)->id, Real("i1"));
  EXPECT_EQ(room->GetInstance(0)->x, 10.5);
  const CBack& layer = room->backgrounds[1];
  EXPECT_TRUE(layer.background_visible);
  EXPECT_FALSE(layer.background_foreground);
  EXPECT_EQ(layer.background_index, Real("b"));
  EXPECT_EQ(layer.background_x, 5.5);
  EXPECT_TRUE(layer.background_htiled);
  EXPECT_FALSE(layer.background_vtiled);
  EXPECT_EQ(layer.background_hspeed, 2);
  EXPECT_EQ(layer.background_alpha, 0.5);
  // room_set_background takes no scale, so the layer keeps its default of 1.
  EXPECT_EQ(layer.background_xscale, 1);
  // Layer 0 was not set, so a visible one would mean that a call had landed in the wrong slot.
  EXPECT_FALSE(room->backgrounds[0].background_visible);
  EXPECT_TRUE(room->view_enabled);
  // The arguments after the view index go in order to visibility, the view's place and size, the
  // port's place and size, the borders, the speeds and the object. The fields sampled here lie far
  // enough apart to show a shifted argument.
  const CView& view = room->views[2];
  EXPECT_TRUE(view.view_visible);
  EXPECT_EQ(view.view_xview, 10);
  EXPECT_EQ(view.view_wview, 300);
  EXPECT_EQ(view.view_yport, 2);
  EXPECT_EQ(view.view_vborder, 17);
  EXPECT_EQ(view.view_vspeed, 5);
  EXPECT_EQ(view.view_object, -1);
  EXPECT_FALSE(room->views[0].view_visible);
  ASSERT_EQ(room->tiles.Count(), 2);
  const RTile& tile = room->tiles.Tiles()[1];
  EXPECT_EQ(tile.left, 1);
  EXPECT_EQ(tile.height, 4);
  EXPECT_EQ(tile.depth, -7);
  EXPECT_EQ(tile.xscale, 2);
  EXPECT_EQ(tile.alpha, 0.5);
  // Neither tile built-in takes a colour, so the blend is plain white.
  EXPECT_EQ(tile.blend, 0xFFFFFF);
  EXPECT_EQ(room->tiles.Tiles()[0].x, 30.5);
  EXPECT_EQ(room->tiles.Tiles()[1].id, room->tiles.Tiles()[0].id + 1);
  // Only five calls report, in script order: the two tile calls with a missing background, the
  // duplicate, and the two assigns. The calls given room 99 for an instance or a tile fail through
  // their result alone.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Background does not exist.",
                            "Background does not exist.",
                            "Trying to duplicate non-existing room.",
                            "Error assigning a room.",
                            "Error assigning a room.",
                        }));
}

}  // namespace
}  // namespace resource_test
