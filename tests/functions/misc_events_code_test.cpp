// Events performed from code, a parent chain whose events each call their
// parent's, and code compiled and run at run time from strings and files,
// in games built with the game writer and played headless; recursion
// through them ends the game with a fatal error instead of the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/functions/math_test_support.h"
#include "tests/functions/misc_game_fixture.h"

namespace misc_events_code_test {
namespace {

using game_loop_test::CodeEvent;

constexpr int32_t kStep = 3;
constexpr int32_t kOther = 7;

class MiscEventsCode : public misc_test::MiscGameTest {
 protected:
  int32_t Object(const std::string& name, std::vector<gamewriter::ObjectRecord::Event> events,
                 int32_t parent = -1) {
    gamewriter::ObjectRecord object;
    object.parent = parent;
    object.events = std::move(events);
    return AddObject(name, object);
  }
  void Room(const std::vector<int32_t>& objects) {
    gamewriter::RoomRecord room;
    for (int32_t object : objects) room.instances.push_back(Instance(object));
    AddRoom("room0", room);
  }
  // The first report's whole text, context and all.
  std::string FirstReport() const {
    const std::vector<std::string> texts = sink.Texts();
    return texts.empty() ? std::string() : texts.front();
  }
};

TEST_F(MiscEventsCode, EventsArePerformedForSelfByTypeNumberAndObject) {
  const int32_t player = Object(
      "player",
      {CodeEvent(kOther, 13, "gl_log(\"user3 \" + string(id));"),
       CodeEvent(kOther, 10, "gl_log(\"user0\");"),
       CodeEvent(0, 0,
                 "event_user(3); event_perform(ev_other, ev_user0);"
                 "event_perform_object(helper, ev_other, ev_user1);"
                 // Events no object has, and addresses no event has.
                 "event_perform(100000, 0); event_perform(-5, 3);"
                 "event_perform(ev_alarm, 99999999); event_user(1000000000000); event_user(-20);"
                 "event_perform_object(999, 0, 0); event_perform_object(-1, 3, 0);")});
  Object("helper", {CodeEvent(kOther, 11, "gl_log(\"helper for \" + string(id));")});
  Room({player});
  ASSERT_TRUE(Start());
  EXPECT_EQ(Joined(), "user3 100001 user0 helper for 100001");
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// A chain three deep: every level's step event runs once per step, each
// inside its child's, and a parent without the event ends the chain.
TEST_F(MiscEventsCode, InheritedEventsRunUpAParentChainThreeDeep) {
  const int32_t grand = Object("grand", {CodeEvent(kStep, 0, "gl_log(\"A\");")});
  const int32_t parent = Object(
      "parent", {CodeEvent(kStep, 0, "gl_log(\"B1\"); event_inherited(); gl_log(\"B2\");")}, grand);
  const int32_t child = Object(
      "child", {CodeEvent(kStep, 0, "gl_log(\"C1\"); event_inherited(); gl_log(\"C2\");")}, parent);
  // A parent without a step event, whose own parent has none either.
  const int32_t empty_parent = Object("empty_parent", {CodeEvent(0, 0, "")});
  const int32_t orphan =
      Object("orphan", {CodeEvent(kStep, 0, "gl_log(\"D1\"); event_inherited(); gl_log(\"D2\");")},
             empty_parent);
  // No parent at all.
  const int32_t single =
      Object("single", {CodeEvent(kStep, 0, "gl_log(\"E1\"); event_inherited(); gl_log(\"E2\");")});
  // A child that has no step event of its own inherits the whole chain.
  const int32_t heir = Object("heir", {}, child);
  Room({child, orphan, single, heir});
  ASSERT_TRUE(Start());
  Steps(3);
  const std::string step = "C1 B1 A B2 C2 D1 D2 E1 E2 C1 B1 A B2 C2";
  EXPECT_EQ(Joined(), step + " " + step + " " + step);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(MiscEventsCode, InheritedInATimeLineMomentDoesNothing) {
  gamewriter::TimeLineRecord line;
  gamewriter::ActionList moment;
  moment.actions.push_back(
      gamewriter::ActionRecord::Code("event_inherited(); gl_log(\"moment\");"));
  line.moments.push_back({0, moment});
  game.time_lines.Add("line", gamewriter::TimeLineRecordBytes(line));
  const int32_t grand = Object("grand", {CodeEvent(kStep, 0, "gl_log(\"grand\");")});
  const int32_t child = Object("child", {CodeEvent(0, 0, "timeline_index = line;")}, grand);
  Room({child});
  ASSERT_TRUE(Start());
  Steps(1);
  EXPECT_EQ(Joined(), "moment grand");
}

TEST_F(MiscEventsCode, StringsRunForTheCallerAndGiveTheirResult) {
  ASSERT_TRUE(
      StartWith("v = 3; execute_string(\"v = v + 4\"); global.v = v;"
                "global.five = execute_string(\"a = 2; return a + 3\");"
                "global.bad = execute_string(\"x = \");"
                "global.after_bad = 1;"
                "execute_string(\"y = no_such_variable_here\");"
                "global.after_error = 1;"));
  EXPECT_EQ(Global("v").real, 7);
  EXPECT_EQ(Global("five").real, 5);
  EXPECT_TRUE(builtin_test::SameValue(RValue::Real(0), Global("bad")));
  EXPECT_EQ(Global("after_bad").real, 1);
  EXPECT_EQ(Global("after_error").real, 1);
  const std::vector<std::string> texts = sink.Texts();
  ASSERT_EQ(texts.size(), 2u);
  // A compile error is reported without the action's context.
  EXPECT_EQ(texts[0].rfind("COMPILATION ERROR in string to be executed\r", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("ERROR in\r\naction number 1", 0), 0u) << texts[1];
  EXPECT_EQ(PendingChangeCode, -1);
}

TEST_F(MiscEventsCode, FilesRunLineByLineWhateverTheirLineEnds) {
  PlaceFile("lf.txt", "a = 1\nglobal.lf = a + 1\n");
  PlaceFile("crlf.txt", "a = 2\r\nglobal.crlf = a + 1\r\n");
  PlaceFile("cr.txt", "a = 3\rglobal.cr = a + 1\r");
  PlaceFile("Sub/NoLast.TXT", "a = 4\nglobal.nolast = a + 1");
  PlaceFile("result.txt", "return 9");
  // The error's line number shows the lines were joined by carriage returns.
  PlaceFile("broken.txt", "a = 1\n a = )\nb = 2\n");
  ASSERT_TRUE(
      StartWith("execute_file(\"lf.txt\"); execute_file(\"crlf.txt\"); execute_file(\"cr.txt\");"
                "execute_file(\"sub\\\\nolast.txt\"); global.result = execute_file(\"RESULT.txt\");"
                "execute_file(\"missing.txt\"); execute_file(\"broken.txt\");"));
  EXPECT_EQ(Global("lf").real, 2);
  EXPECT_EQ(Global("crlf").real, 3);
  EXPECT_EQ(Global("cr").real, 4);
  EXPECT_EQ(Global("nolast").real, 5);
  EXPECT_EQ(Global("result").real, 9);
  const std::vector<std::string> texts = sink.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("\r\n\r\nTrying to execute non-existing file."), std::string::npos)
      << texts[0];
  EXPECT_EQ(texts[1].rfind("COMPILATION ERROR in file to be executed\rError in code at line 2", 0),
            0u)
      << texts[1];
}

// Recursions that never end: a fatal error ends the game, and the levels
// above it unwind without starting the recursion again (each level here
// starts it twice, which would never end if they did).
TEST_F(MiscEventsCode, RecursionThroughStringsAndEventsEndsTheGameFatally) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<gamewriter::ObjectRecord::Event> events;
  };
  const std::vector<Case> cases = {
      {"string",
       "execute_string(\"deeper()\"); execute_string(\"deeper()\");",
       {CodeEvent(0, 0, "deeper();")}},
      {"event",
       "",
       {CodeEvent(kOther, 10, "event_user(0); event_user(0);"), CodeEvent(0, 0, "event_user(0);")}},
      {"event and string",
       "execute_string(\"event_perform(ev_other, ev_user0)\");",
       {CodeEvent(kOther, 10, "deeper(); deeper();"), CodeEvent(0, 0, "deeper();")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    sink.Clear();
    game.scripts.Add("deeper", gamewriter::ScriptRecord(c.script));
    Room({Object("obj", c.events)});
    ASSERT_TRUE(Start());
    EXPECT_EQ(PendingChangeCode, -400);
    EXPECT_TRUE(ErrorAborted());
    const std::string first = FirstReport();
    EXPECT_EQ(first.rfind("FATAL ERROR in", 0), 0u) << first.substr(0, 200);
    EXPECT_NE(first.find("nested too deeply"), std::string::npos) << first.substr(0, 400);
    EXPECT_EQ(sink.Texts().size(), 1u);
  }
}

}  // namespace
}  // namespace misc_events_code_test
