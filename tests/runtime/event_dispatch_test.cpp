// The action-list interpreter and the event dispatch: blocks, else, repeat,
// exit, questions with not and applies-to, relative, code actions and their
// argument slots, the action context, inherited events, pending changes and
// lists that change while they run.
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "event_world_fixture.h"
#include "runtime/Run_Command.h"
#include "runtime/Script_Main.h"

namespace {

using evtest::calls;
using evtest::EventWorld;

// Event type number of the step event. Tests that name the event inside action text or as a word
// argument, such as ev_clear(object, 3, 0), spell it as the literal 3, so those strings have to
// change together with this constant.
constexpr int32_t kStep = 3;
constexpr int32_t kDestroyEvent = 1;

// A list written as words: a word of letters is an action that records it;
// T and F are questions answering true and false (!T, !F with the not flag,
// ?T and ?F the same as code questions); { } else exit are those kinds;
// rep:N is a repeat of N (an expression).
std::vector<std::unique_ptr<CAction>> Parse(const std::string& program) {
  // Words are split on white space only, so braces need spaces around them: "{ a }" gives three
  // actions, while "{a}" would become a single probe with that tag. A word that matches no form
  // falls through to the last branch, so a misspelt keyword shows up as an extra tag in the trace,
  // not as a parse error.
  std::vector<std::unique_ptr<CAction>> list;
  std::istringstream words(program);
  std::string word;
  while (words >> word) {
    if (word == "{") {
      list.push_back(EventWorld::Kind(CAction::kBeginBlock));
    } else if (word == "}") {
      list.push_back(EventWorld::Kind(CAction::kEndBlock));
    } else if (word == "else") {
      list.push_back(EventWorld::Kind(CAction::kElse));
    } else if (word == "exit") {
      list.push_back(EventWorld::Kind(CAction::kExit));
    } else if (word.rfind("rep:", 0) == 0) {
      list.push_back(EventWorld::Repeat(word.substr(4)));
    } else if (word == "T" || word == "F" || word == "!T" || word == "!F") {
      // ev_value records nothing, so a question leaves no mark in the trace and shows only through
      // the actions it lets run. The last letter gives the raw answer and the first character the
      // not flag: !F is built as answer 0 with negate set, which counts as true.
      auto q = EventWorld::Question("ev_value", {word.back() == 'T' ? "1" : "0"});
      q->negate = word[0] == '!';
      list.push_back(std::move(q));
    } else if (word == "?T" || word == "?F") {
      // The value the code returns is the answer. This takes the code path of a question, where T
      // and F take the path of a built-in function.
      auto q = EventWorld::Code(word == "?T" ? "return 1" : "return 0");
      q->question = true;
      list.push_back(std::move(q));
    } else {
      // The inner quotes make the word a string expression; without them it would be read as a
      // variable name.
      list.push_back(EventWorld::Function("ev_probe", {"'" + word + "'"}));
    }
  }
  return list;
}

// World shared by the tests below: one object with two instances in the room, self_ added before
// other_. Both belong to object_, so an action applied to object_ has two instances to visit, and
// an event run for all instances meets self_ first.
class EventDispatchTest : public EventWorld {
 protected:
  // The base set-up has to come first: it starts the run state that holds the object table and
  // registers the ev_ functions that the actions look up by name.
  void SetUp() override {
    EventWorld::SetUp();
    object_ = NewObject();
    self_ = Add(object_);
    other_ = Add(object_);
  }
  // Fills the step event of object_ from a program and performs it for
  // self_ with other_.
  void RunStep(const std::string& program) {
    // Event returns the existing event if there is one, so a second call in the same test would
    // append to the first program instead of replacing it.
    CEvent* event = Event(object_, kStep, 0);
    for (auto& action : Parse(program)) event->AddAction(std::move(action));
    ExecuteEvent(self_, other_, object_, kStep, 0);
  }

  int32_t object_ = -1;
  CInstance* self_ = nullptr;
  CInstance* other_ = nullptr;
};

// One row of the table: trace holds the tags of the recorded calls in order, joined by single
// spaces, as Trace builds it. The name becomes part of the test name, so it must be unique and
// made of letters, digits and underscores.
struct ListCase {
  const char* name;
  const char* program;
  const char* trace;
};

const ListCase kListCases[] = {
    {"plain_order", "a b c", "a b c"},
    {"exit_ends_the_list", "a exit b", "a"},
    {"exit_inside_a_block_ends_the_event", "a { b exit c } d", "a b"},
    {"exit_in_a_nested_block", "{ a { exit } b } c", "a"},
    {"false_question_skips_the_next_action", "F a b", "b"},
    {"true_question_runs_the_next_action", "T a b", "a b"},
    {"false_question_skips_a_block", "F { a b } c", "c"},
    {"false_question_runs_the_else_action", "F a else b c", "b c"},
    {"true_question_skips_the_else_action", "T a else b c", "a c"},
    {"else_with_blocks", "F { a } else { b c } d", "b c d"},
    {"else_if_chain", "F a else F b else c", "c"},
    {"two_questions_true_true", "T T a else b", "a"},
    {"two_questions_true_false_else_is_the_seconds", "T F a else b", "b"},
    {"two_questions_false_true_else_runs", "F T a else b", "b"},
    {"two_questions_false_false", "F F a else b", "b"},
    {"not_flag_negates", "!T a b !F c", "b c"},
    {"code_questions", "?T a ?F b c", "a c"},
    {"repeat_zero_runs_nothing", "rep:0 a b", "b"},
    {"repeat_negative_runs_nothing", "rep:-2 a b", "b"},
    {"repeat_zero_skips_a_block", "rep:0 { a b } c", "c"},
    {"repeat_two_and_a_half_is_two", "rep:2.5 a", "a a"},
    {"repeat_three_and_a_half_is_four", "rep:3.5 a", "a a a a"},
    {"repeat_of_a_block", "rep:2 { a b } c", "a b a b c"},
    {"repeat_count_from_an_expression", "rep:ev_value(3) a b", "a a a b"},
    {"exit_inside_a_repeat_ends_the_list", "rep:3 { a exit } b", "a"},
    {"repeat_of_a_question", "rep:2 T a b", "a a b"},
    {"skipped_question_takes_its_repeat_along", "F rep:3 a b", "b"},
    {"skipped_repeat_takes_its_question_along", "F rep:2 T a b", "b"},
    {"skipped_chain_of_questions", "F T T { a } b", "b"},
    {"skipped_block_holding_a_question", "F { T a } b", "b"},
    // Inside a skipped block a question governs an end of block, which is
    // then skipped as its action and does not close the block.
    {"skipped_question_governs_an_end_of_block", "F { T } a } b", "b"},
    {"stray_else_and_end_are_plain", "else a } b", "a b"},
    {"unterminated_block_runs_to_the_end", "{ a b", "a b"},
    {"question_at_the_end", "a T", "a"},
    {"repeat_at_the_end", "a rep:3", "a"},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from EventDispatchTest.
class ActionListTest : public EventDispatchTest, public ::testing::WithParamInterface<ListCase> {
 protected:
  void SetUp() override { EventDispatchTest::SetUp(); }
  void TearDown() override { EventDispatchTest::TearDown(); }
};

// Each row gets a fresh world, so programs cannot affect one another. The program text is added to
// a failure because the trace alone does not show which list was run.
TEST_P(ActionListTest, RunsTheActionsTheListSelects) {
  RunStep(GetParam().program);
  EXPECT_EQ(Trace(), GetParam().trace) << GetParam().program;
}

INSTANTIATE_TEST_SUITE_P(Lists, ActionListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Applies-to -------------------------------------------------------------

TEST_F(EventDispatchTest, AppliesToOtherSwapsSelfAndOther) {
  // Three probes in one list: the first does not offer applies-to, the second targets other and
  // the third names self outright. The third also shows that the swap made for the second is gone
  // by the next action.
  CEvent* event = Event(object_, kStep, 0);
  event->AddAction(Function("ev_probe", {"'self'"}));
  event->AddAction(AppliesTo(Function("ev_probe", {"'other'"}), owner::kOther));
  event->AddAction(AppliesTo(Function("ev_probe", {"'explicit self'"}), owner::kSelf));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  // ASSERT ends the test here if a call is missing, since the indexed reads below would otherwise
  // go past the end of calls.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].self, self_->id);
  EXPECT_EQ(calls[0].other, other_->id);
  EXPECT_EQ(calls[1].self, other_->id);
  EXPECT_EQ(calls[1].other, self_->id);
  EXPECT_EQ(calls[2].self, self_->id);
}

TEST_F(EventDispatchTest, AppliesToAnObjectVisitsItsFamilyWithOtherKept) {
  const int32_t base = NewObject();
  const int32_t child = NewObject(base);
  CInstance* b1 = Add(base);
  CInstance* c1 = Add(child);
  CInstance* destroyed = Add(base);
  // Setting the flag directly leaves the instance in the room, so the walk still has to pass over
  // it by checking the flag.
  destroyed->deleted = true;
  CEvent* event = Event(object_, kStep, 0);
  event->AddAction(AppliesTo(Function("ev_probe", {"'x'"}), base));
  // Applies-to is ignored when the action does not offer it.
  auto not_offered = Function("ev_probe", {"'y'"});
  not_offered->applies_to = base;
  event->AddAction(std::move(not_offered));
  // An applies-to value that names nothing does nothing.
  event->AddAction(AppliesTo(Function("ev_probe", {"'z'"}), owner::kAll));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  // The x action runs once for b1 and once for c1, whose object is a child of base. The y action
  // runs once for self_, and z leaves no trace.
  ASSERT_EQ(Trace(), "x x y");
  EXPECT_EQ(calls[0].self, b1->id);
  EXPECT_EQ(calls[1].self, c1->id);
  EXPECT_EQ(calls[0].other, other_->id);
  EXPECT_EQ(calls[1].other, other_->id);
  EXPECT_EQ(calls[2].self, self_->id);
}

// The trace holds one q for each instance that was asked, so it shows how far the walk went as
// well as the combined answer.
struct AppliedQuestionCase {
  const char* name;
  std::vector<int> answers;  // one instance per answer; none: no instances
  const char* trace;
};

// With answers 1, 0, 1 the second instance settles the result and the third is never asked: two q
// tags, then the else branch. With no instances nothing answers false, so the action after the
// question runs.
const AppliedQuestionCase kAppliedQuestionCases[] = {
    {"no_instances_is_true", {}, "yes"},
    {"all_true", {1, 1, 1}, "q q q yes"},
    {"stops_at_the_first_false", {1, 0, 1}, "q q no"},
};

class AppliedQuestionTest : public EventDispatchTest,
                            public ::testing::WithParamInterface<AppliedQuestionCase> {
 protected:
  void SetUp() override { EventDispatchTest::SetUp(); }
  void TearDown() override { EventDispatchTest::TearDown(); }
};

TEST_P(AppliedQuestionTest, IsTheAndOverTheInstances) {
  const int32_t target = NewObject();
  // Each instance answers its own variable through the code question.
  for (int answer : GetParam().answers) {
    CInstance* instance = Add(target);
    // Alarm 0 serves as storage for the answer of this instance; the question code reads it back
    // as alarm[0] of whichever instance it is run for.
    instance->SetAlarm(0, answer);
  }
  CEvent* event = Event(object_, kStep, 0);
  auto question = Code("ev_probe('q'); return alarm[0]");
  question->question = true;
  event->AddAction(AppliesTo(std::move(question), target));
  event->AddAction(Function("ev_probe", {"'yes'"}));
  event->AddAction(Kind(CAction::kElse));
  event->AddAction(Function("ev_probe", {"'no'"}));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(Questions, AppliedQuestionTest, ::testing::ValuesIn(kAppliedQuestionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Arguments, relative flag, code actions ---------------------------------

TEST_F(EventDispatchTest, FunctionActionGetsItsEvaluatedArguments) {
  CEvent* event = Event(object_, kStep, 0);
  // A folded constant and an expression evaluated for self and other.
  event->AddAction(Function("ev_probe", {"'t'", "2 + 3", "ev_value('s')", "other.id"}));
  // Prepare has already reduced 2 + 3 to a constant, while ev_value('s') keeps compiled code to be
  // run at each execution. Checking both here makes sure the event below exercises both kinds of
  // argument.
  ASSERT_EQ(event->GetAction(0)->argument_kinds[1], CAction::kArgumentConstant);
  ASSERT_NE(event->GetAction(0)->argument_codes[2], nullptr);
  ExecuteEvent(self_, other_, object_, kStep, 0);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].argc, 4);
  EXPECT_EQ(calls[0].args[1].real, 5);
  EXPECT_EQ(calls[0].args[2].string, "s");
  EXPECT_EQ(calls[0].args[3].real, other_->id);
}

TEST_F(EventDispatchTest, AnActionRunsAtMostSevenArguments) {
  // The record may hold eight; the eighth is never evaluated, so its side
  // effect never happens, and nothing reads past the executor's values.
  CEvent* event = Event(object_, kStep, 0);
  // The values line up with their positions, so argument 6 holds 6 and the last usable argument is
  // easy to check. Position 7 holds a probe call: if it were evaluated, the trace would gain the
  // tag 8th.
  std::vector<std::string> args = {"'eight'", "1", "2", "3", "4", "5", "6", "ev_probe('8th')"};
  event->AddAction(Function("ev_probe", args));
  event->AddAction(Code("ev_probe('code', argument6, argument7)", args));
  // Marks the slot just past the seven an action fills. The code action reads it as argument7 and
  // must find this value, which shows that the slot was not overwritten.
  ArgumentSlots[7] = RValue::String("caller's");
  ExecuteEvent(self_, other_, object_, kStep, 0);
  ASSERT_EQ(Trace(), "eight code");
  EXPECT_EQ(calls[0].argc, 7);
  EXPECT_EQ(calls[0].args[6].real, 6);
  EXPECT_EQ(calls[1].args[1].real, 6);
  EXPECT_EQ(calls[1].args[2].string, "caller's");
}

TEST_F(EventDispatchTest, RelativeFlagFollowsTheActionAndStaysAfterwards) {
  CEvent* event = Event(object_, kStep, 0);
  auto relative = Function("ev_probe", {"'rel'"});
  relative->relative_allowed = true;
  relative->relative = true;
  auto not_offered = Function("ev_probe", {"'not offered'"});
  // The flag is set on an action that does not offer it, so the call must see it as off, even
  // though the action before it left the global flag on.
  not_offered->relative = true;
  auto offered_off = Function("ev_probe", {"'off'"});
  offered_off->relative_allowed = true;
  event->AddAction(std::move(relative));
  event->AddAction(std::move(not_offered));
  event->AddAction(Function("ev_probe", {"'rel'"}));
  event->GetAction(2)->relative_allowed = true;
  event->GetAction(2)->relative = true;
  ExecuteEvent(self_, other_, object_, kStep, 0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].relative);
  EXPECT_FALSE(calls[1].relative);
  EXPECT_TRUE(calls[2].relative);
  // A function action does not put the flag back.
  EXPECT_TRUE(RelativeFlag);
}

TEST_F(EventDispatchTest, CodeActionSeesItsArgumentsAndRestoresTheCallers) {
  // Slots 0 and 1 are overwritten while the code runs and must come back. Slot 2 lies beyond the
  // two arguments of the action, so the code sees the caller's value there.
  ArgumentSlots[0] = RValue::String("caller 0");
  ArgumentSlots[1] = RValue::Real(41);
  ArgumentSlots[2] = RValue::String("caller 2");
  RelativeFlag = false;
  CEvent* event = Event(object_, kStep, 0);
  // The second argument reads argument0 while it is evaluated: the slots
  // fill in order, so it sees the first argument's value.
  auto code = Code("ev_probe('code', argument0, argument1, argument2, argument_relative)",
                   {"'first'", "argument0 + ' seen'"});
  code->relative_allowed = true;
  code->relative = true;
  event->AddAction(std::move(code));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[1].string, "first");
  EXPECT_EQ(calls[0].args[2].string, "first seen");
  EXPECT_EQ(calls[0].args[3].string, "caller 2");
  EXPECT_EQ(calls[0].args[4].real, 1);
  // The flag is on while the code runs and off again afterwards. A code action restores it, unlike
  // a function action, which leaves it set.
  EXPECT_TRUE(calls[0].relative);
  EXPECT_EQ(ArgumentSlots[0].string, "caller 0");
  EXPECT_EQ(ArgumentSlots[1].real, 41);
  EXPECT_EQ(ArgumentSlots[2].string, "caller 2");
  EXPECT_FALSE(RelativeFlag);
}

// The ids are read by the code itself, so this checks what the running code sees as id and
// other.id, not just the instances handed to a built-in.
TEST_F(EventDispatchTest, CodeRunsForSelfAndOther) {
  CEvent* event = Event(object_, kStep, 0);
  event->AddAction(Code("ev_probe('c', id, other.id)"));
  event->AddAction(AppliesTo(Code("ev_probe('d', id, other.id)"), owner::kOther));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[1].real, self_->id);
  EXPECT_EQ(calls[0].args[2].real, other_->id);
  EXPECT_EQ(calls[1].args[1].real, other_->id);
  EXPECT_EQ(calls[1].args[2].real, self_->id);
}

TEST_F(EventDispatchTest, UnknownFunctionAndExecutionNothingDoNothing) {
  CEvent* event = Event(object_, kStep, 0);
  auto missing = Function("ev_probe", {"'missing'"});
  // The id is overwritten after building, because the builder checks that the name is known and
  // would fail the test for an unknown function.
  missing->function_id = -1;
  auto nothing = Function("ev_probe", {"'nothing'"});
  nothing->execution = CAction::kNothing;
  auto script_id = Function("ev_probe", {"'script'"});
  // A function action runs built-ins only; an id from the script range is passed over like an
  // unknown one, and the list goes on to the next action.
  script_id->function_id = kFirstScriptId;
  event->AddAction(std::move(missing));
  event->AddAction(std::move(nothing));
  event->AddAction(std::move(script_id));
  event->AddAction(Function("ev_probe", {"'after'"}));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "after");
}

// --- Context, parents, inherited events -------------------------------------

TEST_F(EventDispatchTest, ChildGetsTheParentsEventAndTheContextNamesTheParent) {
  const int32_t parent = NewObject();
  const int32_t child = NewObject(parent);
  CInstance* kid = Add(child);
  Event(parent, kStep, 0)->AddAction(Function("ev_probe", {"'a'"}));
  // Reading the undefined variable raises an error in the second action, whose index is 1; the
  // message counts from one and says action number 2.
  Event(parent, kStep, 0)->AddAction(Code("undefined_thing = undefined_thing + 1"));
  // Values that no event here uses, so any field left unrestored is noticed. Only the action index
  // is expected to differ afterwards: it goes from 10 to 1, the index of the last action run.
  ActionContext = RActionContext{77, 8, 9, 10};
  ExecuteInstanceEvent(kid, kid, kStep, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].self, kid->id);
  EXPECT_EQ(calls[0].context.object_index, parent);
  EXPECT_EQ(calls[0].context.event_type, kStep);
  EXPECT_EQ(calls[0].context.event_number, 0);
  EXPECT_EQ(calls[0].context.action_index, 0);
  // The error of the second action names the parent.
  ASSERT_EQ(sink_.Shown().size(), 1u);
  const std::string& text = sink_.Shown()[0].text;
  EXPECT_NE(text.find("action number 2"), std::string::npos) << text;
  EXPECT_NE(text.find("for object " + ObjectResourceName(parent)), std::string::npos) << text;
  // Object, type and number come back; the action index keeps its last value.
  EXPECT_EQ(ActionContext.object_index, 77);
  EXPECT_EQ(ActionContext.event_type, 8);
  EXPECT_EQ(ActionContext.event_number, 9);
  EXPECT_EQ(ActionContext.action_index, 1);
}

// The outer list goes on after the inner event has put its own type and number into the shared
// context. Without the restore, the second action would be reported as part of event 7, 10.
TEST_F(EventDispatchTest, NestedEventRestoresTheContextOfTheOuterOne) {
  Event(object_, kStep, 0)->AddAction(Function("ev_perform", {"7", "10"}));
  Event(object_, kStep, 0)->AddAction(Function("ev_probe", {"'outer'"}));
  Event(object_, 7, 10)->AddAction(Function("ev_probe", {"'inner'"}));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  ASSERT_EQ(Trace(), "inner outer");
  EXPECT_EQ(calls[0].context.event_type, 7);
  EXPECT_EQ(calls[0].context.event_number, 10);
  EXPECT_EQ(calls[1].context.event_type, kStep);
  EXPECT_EQ(calls[1].context.event_number, 0);
  EXPECT_EQ(calls[1].context.action_index, 1);
}

// The search continues from the object whose event is running, not from the object of the
// instance. From child it passes middle, which has no step event, and finds parent; from parent it
// finds grand. Starting from the instance's object each time would find parent again and never
// reach grand.
TEST_F(EventDispatchTest, InheritedEventRunsUpTheChainFromWhereTheEventWasFound) {
  const int32_t grand = NewObject();
  const int32_t parent = NewObject(grand);
  const int32_t middle = NewObject(parent);  // no step event of its own
  const int32_t child = NewObject(middle);
  CInstance* kid = Add(child);
  Event(grand, kStep, 0)->AddAction(Function("ev_probe", {"'grand'"}));
  Event(parent, kStep, 0)->AddAction(Function("ev_probe", {"'parent'"}));
  Event(parent, kStep, 0)->AddAction(Function("ev_inherited"));
  Event(child, kStep, 0)->AddAction(Function("ev_probe", {"'child'"}));
  Event(child, kStep, 0)->AddAction(Function("ev_inherited"));
  Event(child, kStep, 0)->AddAction(Function("ev_probe", {"'child again'"}));
  ExecuteInstanceEvent(kid, kid, kStep, 0);
  EXPECT_EQ(Trace(), "child parent grand child again");
  EXPECT_EQ(calls[2].context.object_index, grand);
  EXPECT_EQ(calls[3].context.object_index, child);
}

TEST_F(EventDispatchTest, InheritedInsideAMomentDoesNothing) {
  const int32_t parent = NewObject();
  // The instance's object does have an inheritable step event, so the silence of ev_inherited in
  // the moment is not just for want of a parent.
  GetObjectResource(object_)->parent = parent;
  Event(parent, kStep, 0)->AddAction(Function("ev_probe", {"'parent'"}));
  const int32_t line = NewTimeLine();
  GetTimeLine(line)->AddMoment(5);
  CEvent* moment = GetTimeLine(line)->GetMomentEvent(0);
  moment->AddAction(Function("ev_probe", {"'moment'"}));
  moment->AddAction(Function("ev_inherited"));
  ExecuteMoment(self_, self_, line, 0);
  ASSERT_EQ(Trace(), "moment");
  EXPECT_EQ(calls[0].context.object_index, line);
  EXPECT_EQ(calls[0].context.event_type, kTimeLineEvent);
  // The context carries the step of the moment, 5, while ExecuteMoment takes its position in the
  // time line, 0.
  EXPECT_EQ(calls[0].context.event_number, 5);
  // Position 1 is past the only moment and line + 1 names no time line; both calls are ignored, so
  // the count of calls stays at one.
  ExecuteMoment(self_, self_, line, 1);
  ExecuteMoment(self_, self_, line + 1, 0);
  EXPECT_EQ(calls.size(), 1u);
}

// The event is stored under wall but asked for with brick. The lookup climbs from brick to its
// parent wall, and the context keeps the number that was asked for, brick.
TEST_F(EventDispatchTest, CollisionEventIsFoundThroughTheOtherObjectsAncestors) {
  const int32_t wall = NewObject();
  const int32_t brick = NewObject(wall);
  Event(object_, kCollisionEvent, wall)->AddAction(Function("ev_probe", {"'hit'"}));
  CInstance* b = Add(brick);
  ExecuteInstanceEvent(self_, b, kCollisionEvent, brick);
  ASSERT_EQ(Trace(), "hit");
  EXPECT_EQ(calls[0].other, b->id);
  EXPECT_EQ(calls[0].context.event_number, brick);
}

// --- Pending changes ----------------------------------------------------------

TEST_F(EventDispatchTest, PendingChangeStopsTheListAndEveryLaterEvent) {
  CEvent* event = Event(object_, kStep, 0);
  for (auto& a : Parse("a rep:3 { b c }")) event->AddAction(std::move(a));
  // The indices count every word: a, rep:3, {, b, c, }, so action 3 is b. It is turned into
  // ev_pend, which records nothing; the change is then pending in the first round, before c or a
  // second round can run.
  event->GetAction(3)->function_id = evtest::FunctionId("ev_pend");
  event->GetAction(3)->argument_values[0] = RValue::Real(kChangeEndGame);
  event->AddAction(Function("ev_probe", {"'after'"}));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "a");
  EXPECT_EQ(PendingChangeCode, kChangeEndGame);
  calls.clear();
  // The pending code is still set, so all three ways of starting an event must refuse, even for an
  // event that would otherwise run.
  Event(object_, 7, 10)->AddAction(Function("ev_probe", {"'x'"}));
  ExecuteEvent(self_, other_, object_, 7, 10);
  ExecuteInstanceEvent(self_, other_, 7, 10);
  ExecuteEventForAll(7, 10);
  EXPECT_EQ(Trace(), "");
}

TEST_F(EventDispatchTest, PendingChangeStopsAnAppliesToLoop) {
  const int32_t target = NewObject();
  Add(target);
  Add(target);
  // The first instance runs its code to the end and leaves a change pending, so the second
  // instance is not visited and t appears once.
  Event(object_, kStep, 0)->AddAction(AppliesTo(Code("ev_probe('t'); ev_pend(3)"), target));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "t");
}

TEST_F(EventDispatchTest, EventForAllVisitsLiveInstancesInListOrder) {
  Event(object_, 7, 10)->AddAction(Code("ev_probe('all', id, other.id); ev_spawn(0)"));
  // Marked but still in the room, so the walk has to skip it. The one call left is for self_,
  // which is passed as its own other.
  other_->deleted = true;
  const int32_t count_before = room_.InstanceCount();
  ExecuteEventForAll(7, 10);
  ASSERT_EQ(Trace(), "all");
  EXPECT_EQ(calls[0].args[1].real, self_->id);
  EXPECT_EQ(calls[0].args[2].real, self_->id);
  // The instance made during the walk is not visited.
  EXPECT_EQ(room_.InstanceCount(), count_before + 1);
}

// --- Lists that change or disappear while they run ----------------------------

TEST_F(EventDispatchTest, ClearingTheRunningEventStopsIt) {
  CEvent* event = Event(object_, kStep, 0);
  event->AddAction(Function("ev_probe", {"'a'"}));
  event->AddAction(Function("ev_clear", {std::to_string(object_), "3", "0"}));
  event->AddAction(Function("ev_probe", {"'b'"}));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "a");
  // Clear empties the list but leaves the event object in place, so the pointer can still be read
  // here.
  EXPECT_EQ(event->Count(), 0);
}

TEST_F(EventDispatchTest, ClearingTheRunningEventInsideABlockAndARepeatStopsIt) {
  CEvent* event = Event(object_, kStep, 0);
  for (auto& a : Parse("rep:3 { T { a x } b } c")) event->AddAction(std::move(a));
  // Counting every word from zero, x is action 5, inside the inner block. It was built with one
  // argument, so the count, values and kinds are all rewritten for the three that ev_clear reads.
  // Stopping has to leave the inner block, the repeat and the outer list at once, hence a single
  // a.
  CAction* x = event->GetAction(5);
  x->function_id = evtest::FunctionId("ev_clear");
  x->argument_count = 3;
  x->argument_values[0] = RValue::Real(object_);
  x->argument_values[1] = RValue::Real(kStep);
  x->argument_values[2] = RValue::Real(0);
  x->argument_kinds = {CAction::kArgumentConstant, CAction::kArgumentConstant,
                       CAction::kArgumentConstant};
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "a");
}

// A code action that clears its own event frees itself while its code runs:
// the code runs to its end on a live tree, and the list stops after it.
TEST_F(EventDispatchTest, CodeThatClearsItsOwnEventRunsToItsEnd) {
  CEvent* event = Event(object_, kStep, 0);
  // The loop after ev_clear makes the code keep working once its action is gone from the list.
  // Both b tags show that it finished, and the missing c shows that the list did not resume.
  event->AddAction(Code("ev_probe('a'); ev_clear(" + std::to_string(object_) +
                        ", 3, 0); var i; for (i = 0; i < 2; i += 1) ev_probe('b')"));
  event->AddAction(Function("ev_probe", {"'c'"}));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "a b b");
  EXPECT_EQ(event->Count(), 0);
}

TEST_F(EventDispatchTest, DeletingTheRunningObjectStopsItsEvent) {
  CEvent* event = Event(object_, kStep, 0);
  event->AddAction(Function("ev_probe", {"'a'"}));
  // Applied to object_, the action still has other_ to visit when the first call deletes the
  // object, so both the walk over instances and the list around it must stop.
  event->AddAction(AppliesTo(Function("ev_delete_object", {std::to_string(object_)}), object_));
  event->AddAction(Function("ev_probe", {"'b'"}));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "a");
  EXPECT_FALSE(ObjectResourceExists(object_));
}

TEST_F(EventDispatchTest, DeletingTheTimeLineStopsItsMoment) {
  const int32_t line = NewTimeLine();
  GetTimeLine(line)->AddMoment(0);
  CEvent* moment = GetTimeLine(line)->GetMomentEvent(0);
  moment->AddAction(Function("ev_probe", {"'a'"}));
  moment->AddAction(Function("ev_delete_line", {std::to_string(line)}));
  moment->AddAction(Function("ev_probe", {"'b'"}));
  ExecuteMoment(self_, self_, line, 0);
  EXPECT_EQ(Trace(), "a");
  EXPECT_FALSE(TimeLineExists(line));
}

// The end of the list is not fixed when the event starts: an action appended by the second one is
// reached in the same run.
TEST_F(EventDispatchTest, ActionsAddedToTheRunningEventRunToo) {
  CEvent* event = Event(object_, kStep, 0);
  event->AddAction(Function("ev_probe", {"'a'"}));
  event->AddAction(Function("ev_add_probe", {std::to_string(object_), "3", "0", "'added'"}));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "a added");
}

TEST_F(EventDispatchTest, AnEventThatPerformsItselfEndsTheGameInsteadOfTheStack) {
  // No code runs between the levels, so only the dispatch can stop it.
  Event(object_, 7, 10)->AddAction(Function("ev_perform", {"7", "10"}));
  // The second action matters on the way back up: once the deepest level has set the pending
  // abort, it must not start a new descent at each level it returns to.
  Event(object_, 7, 10)->AddAction(Function("ev_perform", {"7", "10"}));
  ExecuteEvent(self_, other_, object_, 7, 10);
  EXPECT_EQ(PendingChangeCode, kChangeAbort);
  ASSERT_FALSE(sink_.Shown().empty());
  EXPECT_NE(sink_.Shown()[0].text.find("nested too deeply"), std::string::npos);
  EXPECT_TRUE(ErrorAborted());
}

// Performs the event from further down the stack than the test's own calls,
// so that a depth mark left raised by it makes a later outermost event look
// nested too deeply.
[[gnu::noinline]] void PerformFromDeeper(CInstance* self, CInstance* other, int32_t object,
                                         int32_t type, int32_t number) {
  // The array takes up 64 KiB of stack before the event starts. Being volatile, and written again
  // after the call, it stays in the frame for the whole call.
  volatile char pad[64 * 1024];
  pad[0] = 0;
  ExecuteEvent(self, other, object, type, number);
  pad[sizeof pad - 1] = pad[0];
}

TEST_F(EventDispatchTest, AFailureThatUnwindsEveryLevelLeavesNothingRaised) {
  // A script called with an argument from a code action of a nested event
  // fails the way an allocation that cannot be met does.
  const int32_t script = AddScript("scr_fail", "ev_throw(argument0)");
  ASSERT_TRUE(GetScript(script)->Compile()) << CodeErrorText();
  Event(object_, kStep, 1)->AddAction(Function("ev_perform", {"7", "10"}));
  Event(object_, 7, 10)->AddAction(Code("scr_fail(5)"));
  // Kept so the running count can be checked after the throw; the event is not cleared in this
  // test, so the pointer stays valid.
  const CCode* code = Event(object_, 7, 10)->GetAction(0)->code.get();
  ASSERT_NE(code, nullptr);
  const RValue* slots = ArgumentSlots.data();
  ActionContext = RActionContext{77, 8, 9, 0};
  // The throw passes through the script, the code action and two nested events. The checks that
  // follow cover what each must put back while unwinding: the context, the running count of the
  // code and the storage behind the argument slots.
  EXPECT_THROW(PerformFromDeeper(self_, other_, object_, kStep, 1), std::bad_alloc);
  EXPECT_EQ(ActionContext.object_index, 77);
  EXPECT_EQ(ActionContext.event_type, 8);
  EXPECT_EQ(ActionContext.event_number, 9);
  EXPECT_EQ(code->running, 0);
  EXPECT_EQ(ArgumentSlots.data(), slots);

  // The next outermost event, its code included, runs as if nothing had failed.
  Event(object_, kStep, 0)->AddAction(Function("ev_probe", {"'list'"}));
  Event(object_, kStep, 0)->AddAction(Code("ev_probe('code')"));
  ExecuteEvent(self_, other_, object_, kStep, 0);
  EXPECT_EQ(Trace(), "list code");
  EXPECT_TRUE(sink_.Shown().empty());
  EXPECT_NE(PendingChangeCode, kChangeAbort);

  // A destroy event that failed once runs again when the instance is destroyed again.
  Event(object_, kDestroyEvent, 0)->AddAction(Function("ev_throw"));
  // The failed destroy event must leave self_ able to be destroyed again. The throwing action is
  // then replaced by a probe, and the second call has to run it and mark the instance deleted.
  EXPECT_THROW(DestroyInstance(self_), std::bad_alloc);
  Event(object_, kDestroyEvent, 0)->Clear();
  Event(object_, kDestroyEvent, 0)->AddAction(Function("ev_probe", {"'destroyed'"}));
  calls.clear();
  DestroyInstance(self_);
  EXPECT_EQ(Trace(), "destroyed");
  EXPECT_TRUE(self_->deleted);
}

TEST_F(EventDispatchTest, NoEventNoObjectOrNoInstanceDoesNothing) {
  // In turn: an object without the event, an index with no object, an event type nothing was added
  // for, a null instance, and an inherited event asked for outside any event. None may record a
  // call or show an error.
  ExecuteEvent(self_, other_, object_, kStep, 0);
  ExecuteEvent(self_, other_, 999, kStep, 0);
  ExecuteEvent(self_, other_, object_, 11, 0);
  ExecuteInstanceEvent(nullptr, other_, kStep, 0);
  ExecuteInheritedEvent(self_, other_);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(sink_.Shown().empty());
}

// --- Library initialization code ------------------------------------------------

TEST_F(EventDispatchTest, LibraryInitCodeRunsEachTextWithATemporaryInstance) {
  // The empty text in the middle is passed over. The ids and the position all read as 0, and
  // other.id matching id shows no separate instance acting as other.
  LibraryInitCode = {"ev_probe('first', id, x, y, other.id)", "", "ev_probe('second')"};
  RunLibraryInitCode();
  ASSERT_EQ(Trace(), "first second");
  EXPECT_EQ(calls[0].args[1].real, 0);
  EXPECT_EQ(calls[0].args[2].real, 0);
  EXPECT_EQ(calls[0].args[3].real, 0);
  EXPECT_EQ(calls[0].args[4].real, 0);
  EXPECT_TRUE(sink_.Shown().empty());
}

TEST_F(EventDispatchTest, LibraryInitCodeThatDoesNotCompileIsFatal) {
  // The first text has already run when the second fails to compile, so ok is recorded before the
  // error ends the run.
  LibraryInitCode = {"ev_probe('ok')", "x = = 3", "ev_probe('after')"};
  RunLibraryInitCode();
  // Nothing runs after the fatal error.
  EXPECT_EQ(Trace(), "ok");
  EXPECT_TRUE(ErrorAborted());
  ASSERT_EQ(sink_.Shown().size(), 1u);
  const std::string& text = sink_.Shown()[0].text;
  // A search from position 0 that returns 0 means the text starts with this heading; the size
  // check below it then makes sure that a message follows the heading.
  EXPECT_EQ(text.rfind("COMPILATION ERROR in library initialization code\r", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("COMPILATION ERROR in library initialization code\r").size());
}

}  // namespace
