// Objects: records through the game writer and the loader, the event search
// through parents (cycles included), action reading and preparation.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/Support_Stream.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Object_Class.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

using gamewriter::ActionList;
using gamewriter::ActionRecord;
using gamewriter::ObjectRecord;

// Gives the action tests a registered builtin to find by name. It is there to be looked up and
// does nothing when called.
void NoOp(CInstance*, CInstance*, int, const RValue*, RValue&) {}
constexpr const char* kTestFunction = "object_test_builtin";

class ObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    int32_t id;
    // Registers the function only when the name is not found yet, so the many tests of one process
    // can share this set-up without registering it again.
    if (!FindFunction(kTestFunction, id)) RegisterFunction(kTestFunction, NoOp, 2);
  }
  void TearDown() override { ResetRunState(); }

  // Builds the objects chapter from records (an empty string leaves a slot empty).
  bool LoadChapter(const std::vector<std::pair<std::string, std::string>>& slots) {
    gamewriter::TableChapter chapter(400);
    for (const auto& [name, record] : slots) {
      if (record.empty())
        chapter.AddEmpty();
      else
        chapter.Add(name, record);
    }
    gamewriter::ByteWriter out;
    gamewriter::WriteTableChapter(out, chapter);
    CStream stream(out.Data().data(), out.Size());
    return LoadObjectResources(stream);
  }

  static ActionList OneCode(const std::string& text) {
    ActionList list;
    list.actions.push_back(ActionRecord::Code(text));
    return list;
  }

  // Declared before services, which hold a pointer to it. Members are destroyed in reverse order,
  // so the services go before the sink they refer to.
  platform::ScriptedMessageSink sink;
  platform::ScopedServices services{{.messages = &sink}};
};

// The values differ from one another where they can, so that two fields read in the wrong order
// would show. The empty second slot still counts towards the total of 2, but it does not exist as
// an object.
TEST_F(ObjectTest, RecordFieldsAndEventsRoundTrip) {
  ObjectRecord o;
  o.sprite = 3;
  o.solid = true;
  o.visible = false;
  o.depth = -7;
  o.persistent = true;
  o.parent = 1;
  o.mask = 2;
  o.events.push_back({2, 11, OneCode("a = 1")});
  o.events.push_back({10, 65, OneCode("b = 2")});
  o.events.push_back({2, 3, ActionList{}});
  ASSERT_TRUE(LoadChapter({{"obj_a", gamewriter::ObjectRecordBytes(o)}, {"", ""}}));
  ASSERT_EQ(ObjectResourceCount(), 2);
  const CObject* a = GetObjectResource(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->sprite, 3);
  EXPECT_TRUE(a->solid);
  EXPECT_FALSE(a->visible);
  EXPECT_EQ(a->depth, -7);
  EXPECT_TRUE(a->persistent);
  EXPECT_EQ(a->parent, 1);
  EXPECT_EQ(a->mask, 2);
  ASSERT_NE(a->GetEvent(2, 11), nullptr);
  EXPECT_EQ(a->GetEvent(2, 11)->Count(), 1);
  EXPECT_NE(a->GetEvent(10, 65), nullptr);
  // An event without actions counts as absent.
  EXPECT_EQ(a->GetEvent(2, 3), nullptr);
  EXPECT_FALSE(ObjectResourceExists(1));
  EXPECT_EQ(ObjectResourceName(1), "<undefined>");
  EXPECT_EQ(FindObjectResource("obj_a"), 0);
  EXPECT_EQ(FindResourceName(ResourceKind::kObject, "obj_a"), 0);
}

// A version 400 record always holds types 0 to 8, so 8 is the highest it can carry. A 430 record
// states its last type: 10 adds types beyond the old nine, and -1 means that no list follows.
TEST_F(ObjectTest, Version400HoldsNineTypesAnd430MoreOrFewer) {
  ObjectRecord v400;
  v400.version = 400;
  v400.events.push_back({8, 0, OneCode("x = 1")});
  ObjectRecord v430;
  v430.last_type = 10;
  v430.events.push_back({10, 5, OneCode("x = 1")});
  ObjectRecord ended;
  ended.last_type = -1;  // no event types at all
  ASSERT_TRUE(LoadChapter({{"a", gamewriter::ObjectRecordBytes(v400)},
                           {"b", gamewriter::ObjectRecordBytes(v430)},
                           {"c", gamewriter::ObjectRecordBytes(ended)}}));
  EXPECT_TRUE(GetObjectResource(0)->HasEventType(8));
  EXPECT_TRUE(GetObjectResource(1)->HasEventType(10));
  EXPECT_FALSE(GetObjectResource(2)->HasEventType(0));
}

// Each record breaks one level only: the object version, the number of event types, the version of
// an action list, and the version of an action. One bad record makes the whole chapter fail to
// load.
TEST_F(ObjectTest, BadRecordsFailTheChapter) {
  ObjectRecord wrong;
  wrong.version = 420;
  EXPECT_FALSE(LoadChapter({{"a", gamewriter::ObjectRecordBytes(wrong)}}));
  ObjectRecord too_many_types;
  // The highest event type is 10, so a last type of 11 is one too many.
  too_many_types.last_type = 11;
  EXPECT_FALSE(LoadChapter({{"a", gamewriter::ObjectRecordBytes(too_many_types)}}));
  ObjectRecord bad_list;
  ActionList list = OneCode("x = 1");
  list.version = 401;
  bad_list.events.push_back({0, 0, list});
  EXPECT_FALSE(LoadChapter({{"a", gamewriter::ObjectRecordBytes(bad_list)}}));
  ObjectRecord bad_action;
  ActionList action_list = OneCode("x = 1");
  action_list.actions[0].version = 439;
  bad_action.events.push_back({0, 0, action_list});
  EXPECT_FALSE(LoadChapter({{"a", gamewriter::ObjectRecordBytes(bad_action)}}));
}

TEST_F(ObjectTest, EventNumbersStopAt65535) {
  CObject object;
  ASSERT_NE(object.GetOrCreateEvent(3, kMaxEventNumber), nullptr);
  EXPECT_EQ(object.GetOrCreateEvent(3, kMaxEventNumber + 1), nullptr);
  EXPECT_EQ(object.GetOrCreateEvent(3, INT_MAX), nullptr);
  // The refused calls left nothing behind: only the event with the highest allowed number is in
  // the list.
  EXPECT_EQ(object.Events(3).size(), 1u);
  EXPECT_EQ(object.GetOrCreateEvent(11, 0), nullptr);
  EXPECT_EQ(object.GetOrCreateEvent(-1, 0), nullptr);
  EXPECT_EQ(object.GetOrCreateEvent(0, -1), nullptr);
}

// Objects built in the table directly: index i's parent and own events.
class EventSearchTest : public ObjectTest {
 protected:
  int32_t Add(int32_t parent) {
    const int32_t index = NewObjectResource();
    GetObjectResource(index)->parent = parent;
    return index;
  }
  // Adds a code action because an event without actions counts as absent and the search would pass
  // over it.
  static void Give(int32_t index, int32_t type, int32_t number) {
    GetObjectResource(index)->GetOrCreateEvent(type, number)->AddCodeAction("x = 1");
  }
  static int32_t OwnerOf(int32_t index, int32_t type, int32_t number) {
    // -2 is neither an index nor the -1 for "not found", so a result of -2 would show that the
    // search never set the owner.
    int32_t owner = -2;
    FindObjectEvent(index, type, number, &owner);
    return owner;
  }
};

// For event 3 both ancestors have actions and the nearer one, parent, wins. Event 0 exists only in
// grand, two levels up, and the search returns that very event and not a copy.
TEST_F(EventSearchTest, ParentsGiveEventsNearestFirst) {
  const int32_t grand = Add(-1);
  const int32_t parent = Add(grand);
  const int32_t child = Add(parent);
  Give(grand, 3, 0);
  Give(parent, 3, 0);
  Give(grand, 0, 0);
  GetObjectResource(child)->GetOrCreateEvent(3, 0);  // empty: still inherits
  EXPECT_EQ(OwnerOf(child, 3, 0), parent);
  EXPECT_EQ(OwnerOf(child, 0, 0), grand);
  EXPECT_EQ(OwnerOf(child, 1, 0), -1);
  EXPECT_EQ(GetObjectResource(child)->FindEvent(0, 0), GetObjectResource(grand)->GetEvent(0, 0));
  EXPECT_TRUE(GetObjectResource(child)->HasAncestor(grand));
  EXPECT_FALSE(GetObjectResource(grand)->HasAncestor(child));
  EXPECT_TRUE(GetObjectResource(child)->HasEventTypeWithParents(0));
  EXPECT_FALSE(GetObjectResource(child)->HasEventType(0));
}

// For type 4 the event number is the index of the other object. The indexes are base 0, enemy 1,
// boss 2, player 3 and hero 4. Player has only the event for 0, so a hit on boss is found by going
// from 2 through 1 to 0, and hero gets it from player. Hero against hero finds nothing, as its
// ancestors do not include base.
TEST_F(EventSearchTest, CollisionWithAParentOfTheOtherApplies) {
  const int32_t base = Add(-1);
  const int32_t enemy = Add(base);
  const int32_t boss = Add(enemy);
  const int32_t player = Add(-1);
  const int32_t hero = Add(player);
  Give(player, 4, base);
  EXPECT_EQ(OwnerOf(hero, 4, boss), player);
  EXPECT_EQ(OwnerOf(hero, 4, base), player);
  EXPECT_EQ(OwnerOf(hero, 4, hero), -1);
  // A deleted other object has no ancestors to try.
  DeleteObjectResource(boss);
  EXPECT_EQ(OwnerOf(hero, 4, boss), -1);
}

// Here a and b are each other's parent and self is its own. A walk that simply followed parents
// until -1 would never return, so a failure would show as a hang.
TEST_F(EventSearchTest, ParentCyclesEndEveryWalk) {
  const int32_t a = Add(-1);
  const int32_t b = Add(a);
  GetObjectResource(a)->parent = b;
  const int32_t self = Add(-1);
  GetObjectResource(self)->parent = self;
  EXPECT_EQ(OwnerOf(a, 3, 0), -1);
  EXPECT_EQ(OwnerOf(a, 4, b), -1);
  EXPECT_EQ(OwnerOf(self, 4, self), -1);
  EXPECT_FALSE(GetObjectResource(a)->HasAncestor(self));
  // Within a cycle an object counts as its own ancestor, because the walk from a comes back to a.
  EXPECT_TRUE(GetObjectResource(a)->HasAncestor(a));
  EXPECT_FALSE(GetObjectResource(self)->HasEventTypeWithParents(3));
  Give(b, 3, 0);
  // The guard against cycles must not end the walk too early: b is one step from a and its event
  // is still found.
  EXPECT_EQ(OwnerOf(a, 3, 0), b);
}

// No object here has any events, so the result is just the direct parent, whether or not it can
// handle the event.
TEST_F(EventSearchTest, InheritedCallsNeedAnObjectEvent) {
  const int32_t parent = Add(-1);
  const int32_t child = Add(parent);
  EXPECT_EQ(InheritedEventParent(child, 3), parent);
  EXPECT_EQ(InheritedEventParent(parent, 3), -1);
  // In a time-line moment the context names a time line, not an object.
  EXPECT_EQ(InheritedEventParent(child, kTimeLineEvent), -1);
}

// The default name is built from the index. A deleted slot is not used again: the next new object
// gets index 1, so old indexes do not come to mean another object.
TEST_F(ObjectTest, TableNamesAndDeletion) {
  EXPECT_EQ(NewObjectResource(), 0);
  EXPECT_EQ(ObjectResourceName(0), "__newobject0");
  EXPECT_EQ(FindResourceName(ResourceKind::kObject, "__newobject0"), 0);
  EXPECT_TRUE(DeleteObjectResource(0));
  EXPECT_FALSE(DeleteObjectResource(0));
  EXPECT_EQ(FindObjectResource("__newobject0"), -1);
  EXPECT_EQ(FindResourceName(ResourceKind::kObject, "__newobject0"), -1);
  EXPECT_EQ(NewObjectResource(), 1);
}

// --- Actions ---------------------------------------------------------------------

std::unique_ptr<CAction> ReadAction(const ActionRecord& record) {
  gamewriter::ByteWriter out;
  gamewriter::WriteAction(out, record);
  out.Integer(0x5A5A5A5A);  // what follows the record
  CStream stream(out.Data().data(), out.Size());
  auto action = CAction::Create(0);
  EXPECT_TRUE(action->LoadFromStream(stream));
  EXPECT_EQ(stream.ReadInteger(), 0x5A5A5A5A);
  return action;
}

// The count stops at kMaxArguments, but all twelve arguments must still be read. ReadAction checks
// the integer after the record, which would come out wrong if the rest were left in the stream.
TEST_F(ObjectTest, ExtraArgumentsAreReadAndDropped) {
  ActionRecord record = ActionRecord::Function(kTestFunction, {});
  record.argument_count = 12;
  for (int i = 0; i < 12; ++i) {
    record.argument_kinds.push_back(1);
    record.argument_texts.push_back("t" + std::to_string(i));
  }
  record.applies_to = -2;
  record.negate = true;
  auto action = ReadAction(record);
  EXPECT_EQ(action->argument_count, CAction::kMaxArguments);
  EXPECT_EQ(action->argument_texts[7], "t7");
  EXPECT_EQ(action->applies_to, -2);
  EXPECT_TRUE(action->negate);
}

// An unknown name does not make the record fail: it loads with function_id -1 and sends one
// message. The sink is checked as empty before that, so the single text must come from the second
// action.
TEST_F(ObjectTest, FunctionNamesResolveAmongBuiltinsOnly) {
  auto found = ReadAction(ActionRecord::Function(kTestFunction, {}));
  int32_t id;
  ASSERT_TRUE(FindFunction(kTestFunction, id));
  EXPECT_EQ(found->function_id, id);
  EXPECT_TRUE(sink.Texts().empty());
  auto missing = ReadAction(ActionRecord::Function("no_such_builtin", {}));
  EXPECT_EQ(missing->function_id, -1);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "Failed to locate action function no_such_builtin");
}

struct PrepareCase {
  std::string text;
  int32_t kind;
  int32_t expected_kind;
  RValue expected_value;
  bool has_code;
};

// A kind 2 text gives the same string with or without quotes, and kind 1 is taken as it stands.
// "3+4" needs no variable and becomes the constant 7, while "x + 1" depends on x and is kept as
// code to run later.
TEST_F(ObjectTest, PrepareTurnsArgumentsIntoConstantsOrCode) {
  const PrepareCase cases[] = {
      {"abc", 2, CAction::kArgumentConstant, RValue::String("abc"), false},
      {"'abc'", 2, CAction::kArgumentConstant, RValue::String("abc"), false},
      {"", 2, CAction::kArgumentConstant, RValue::String(""), false},
      {"plain text", 1, CAction::kArgumentConstant, RValue::String("plain text"), false},
      {"3+4", 0, CAction::kArgumentConstant, RValue::Real(7), false},
      {"x + 1", 5, CAction::kArgumentExpression, RValue(), true},
  };
  for (const PrepareCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new action for every case, because Prepare rewrites the kinds and texts in place.
    CAction action(0);
    action.execution = CAction::kFunction;
    action.argument_count = 1;
    action.argument_kinds[0] = c.kind;
    action.argument_texts[0] = c.text;
    ASSERT_TRUE(action.Prepare());
    EXPECT_EQ(action.argument_kinds[0], c.expected_kind);
    EXPECT_EQ(action.argument_codes[0] != nullptr, c.has_code);
    if (!c.has_code) {
      EXPECT_EQ(action.argument_values[0].kind, c.expected_value.kind);
      EXPECT_EQ(action.argument_values[0].real, c.expected_value.real);
      EXPECT_EQ(action.argument_values[0].string, c.expected_value.string);
    }
    // The source text is dropped in both cases, so after Prepare only the value or the code is
    // left to use.
    EXPECT_TRUE(action.argument_texts[0].empty());
  }
}

// Prepare turns the two arguments, a name and a value, into the text of an assignment and compiles
// it. The action then counts as a normal one without arguments, and the relative flag has become
// the choice between = and +=.
TEST_F(ObjectTest, SetVariableActionsCompileToAssignments) {
  for (bool relative : {false, true}) {
    CAction action(CAction::kSetVariable);
    action.execution = CAction::kRunCode;
    action.relative = relative;
    action.argument_count = 2;
    action.argument_texts[0] = "x";
    action.argument_texts[1] = "5";
    ASSERT_TRUE(action.Prepare());
    ASSERT_NE(action.code, nullptr);
    EXPECT_EQ(action.code->text, relative ? "x += 5" : "x = 5");
    EXPECT_EQ(action.kind, CAction::kNormal);
    EXPECT_EQ(action.argument_count, 0);
  }
}

// The faulty code is the second action of the second object, so both its object index and its
// action index are 1. The good object and the good action before it show that the context moves on
// with the compile.
TEST_F(ObjectTest, CompileErrorsReportWithTheActionContext) {
  ObjectRecord o;
  ActionList list = OneCode("x = 1");
  list.actions.push_back(ActionRecord::Code("x = = ;"));
  o.events.push_back({3, 1, list});
  ASSERT_TRUE(LoadChapter({{"first", gamewriter::ObjectRecordBytes(ObjectRecord{})},
                           {"second", gamewriter::ObjectRecordBytes(o)}}));
  // Starts from a clean error state, so that ErrorAborted() below can only report the compile that
  // follows.
  ResetErrorReporting();
  EXPECT_FALSE(CompileObjectResources());
  EXPECT_EQ(ActionContext.object_index, 1);
  EXPECT_EQ(ActionContext.event_type, 3);
  EXPECT_EQ(ActionContext.event_number, 1);
  EXPECT_EQ(ActionContext.action_index, 1);
  EXPECT_TRUE(ErrorAborted());
  ResetErrorReporting();
}

}  // namespace
