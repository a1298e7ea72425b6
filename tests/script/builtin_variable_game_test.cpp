// Built-in variables of the game: lives and health events, the refused room
// speed, read-only rows through the interpreter, texts, input, time and the
// action context.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "builtin_variable_fixture.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "script/Code_Function.h"

namespace builtin_variable_test {
namespace {

// (instance id, other event number) of every bv_record(number) call.
std::vector<std::pair<int32_t, int32_t>> records;

// Appends one pair per call, so the vector keeps the order in which the instances ran their
// handlers. The number comes from the action code's own argument and not from the event context,
// so it tells which of the two handlers ran.
void Record(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  records.emplace_back(self->id, static_cast<int32_t>(args[0].real));
}

// Object 0 answers "no more lives" (other event 6) and "no more health"
// (other event 9) by recording them; the room holds three of its instances.
class LivesAndHealth : public BuiltinVariableTest {
 protected:
  void SetUp() override {
    BuiltinVariableTest::SetUp();
    int32_t id = 0;
    // SetUp runs before each test of this fixture, so the lookup keeps a later run in the same
    // process from registering the name twice. The id it fills in is not used.
    if (!FindFunction("bv_record", id)) RegisterFunction("bv_record", &Record, 1);
    CObject* object = GetObjectResource(0);
    object->GetOrCreateEvent(7, 6)->AddCodeAction("bv_record(6)");
    object->GetOrCreateEvent(7, 9)->AddCodeAction("bv_record(9)");
    // The handlers call bv_record by name, so the function has to be registered before this. The
    // event lists are built afterwards, once both events exist.
    ASSERT_TRUE(object->Compile());
    BuildEventLists();
    // With 100001 from the base fixture this makes three instances of object 0, so one performed
    // event leaves three records.
    room_.AddInstanceWithId(100002, 0, 0, 0);
    room_.AddInstanceWithId(100003, 0, 0, 0);
    // The vector belongs to the whole file and not to the fixture, so it is emptied here and again
    // in TearDown.
    records.clear();
  }
  void TearDown() override {
    records.clear();
    BuiltinVariableTest::TearDown();
  }
  using Records = std::vector<std::pair<int32_t, int32_t>>;
};

// The event depends on the old value as well as the new one: it is performed when lives go from
// above 0 to 0 or less. So 3 to 0 records, while -1 to 3 and 0 to -1 do not.
TEST_F(LivesAndHealth, NoMoreLivesOnceWhenTheLivesRunOut) {
  EXPECT_EQ(GetReal("lives"), -1);
  ASSERT_TRUE(Set("lives", 3));
  EXPECT_TRUE(records.empty());  // from -1: nothing
  ASSERT_TRUE(Set("lives", 0));
  EXPECT_EQ(records, (Records{{100001, 6}, {100002, 6}, {100003, 6}}));
  records.clear();
  ASSERT_TRUE(Set("lives", -1));
  EXPECT_TRUE(records.empty());  // was not above 0
  EXPECT_EQ(GetReal("lives"), -1);
  ASSERT_TRUE(Set("lives", 1));
  // The half goes to the even neighbour, so lives drop from 1 to 0 and the event is performed.
  // Compared without rounding, 0.5 would still be above 0 and nothing would be recorded.
  ASSERT_TRUE(Set("lives", 0.5));  // rounds to 0
  EXPECT_EQ(records.size(), 3u);
}

TEST_F(LivesAndHealth, NoMoreHealthWhenTheHealthRunsOut) {
  EXPECT_EQ(GetReal("health"), 100);
  // Health keeps its fraction, unlike lives: 0.25 is still above 0, so no event comes yet. The
  // next write, to -3, is the one that crosses.
  ASSERT_TRUE(Set("health", 0.25));
  EXPECT_TRUE(records.empty());
  ASSERT_TRUE(Set("health", -3));
  EXPECT_EQ(records, (Records{{100001, 9}, {100002, 9}, {100003, 9}}));
  records.clear();
  // The old value is -3, so reaching 0 from below is no crossing, yet the value is still stored.
  ASSERT_TRUE(Set("health", 0));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(GetReal("health"), 0);
}

TEST_F(LivesAndHealth, AssignmentInCodePerformsTheEvent) {
  // The first assignment goes from -1 to 2 and records nothing; the compound one computes 2 - 2 =
  // 0 and goes through the same setter. Three records, not six, show that only the second
  // performed the event.
  Outcome run = Run("lives = 2; lives -= 2");
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(records.size(), 3u);
  EXPECT_EQ(Lives, 0);
}

TEST_F(BuiltinVariableTest, RoomSpeedOfZeroOrLessIsRefused) {
  room_.room_speed = 30;
  // The limit applies to the rounded value: 0.5 is above 0 as written, but it rounds to 0 and is
  // refused like the other two.
  for (const char* text : {"room_speed = 0", "room_speed = -5", "room_speed = 0.5"}) {
    // The error state outlasts a run, so without this reset the checks below could pass on what
    // the previous text left behind.
    ResetErrorReporting();
    Outcome run = Run(text);
    EXPECT_FALSE(run.ok) << text;
    // A refused write leaves two messages: the interpreter's general one in the code error, and
    // the setter's specific reason in the last error text.
    EXPECT_EQ(MessageOf(run.error), "Cannot assign to the variable") << text;
    EXPECT_EQ(LastErrorText(), "Trying to set the room speed to a value <= 0.") << text;
    EXPECT_TRUE(ErrorOccurred());
    EXPECT_FALSE(ErrorAborted());
    EXPECT_EQ(room_.room_speed, 30);
  }
  Outcome run = Run("room_speed = 60.5");
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(room_.room_speed, 60);
  EXPECT_EQ(GetReal("room_speed"), 60);
}

TEST_F(BuiltinVariableTest, ReadOnlyRowsCannotBeAssignedInCode) {
  // These programs do compile, since Run adds a failure for text that does not. The refusal comes
  // only when the assignment is executed.
  for (const char* name : {"id", "bbox_left", "mouse_x", "fps", "instance_count", "secure_mode"}) {
    Outcome run = Run(std::string(name) + " = 1");
    EXPECT_FALSE(run.ok) << name;
    EXPECT_EQ(MessageOf(run.error), "Cannot assign to the variable") << name;
  }
  EXPECT_EQ(self_->id, 100001);
  // The same refusal without the interpreter: the write itself gives false and leaves the id
  // alone.
  EXPECT_FALSE(Set("id", 5));
  EXPECT_EQ(self_->id, 100001);
}

TEST_F(BuiltinVariableTest, ReadOnlyRowsReadTheirState) {
  self_->object_index = 0;
  EXPECT_EQ(GetReal("id"), 100001);
  EXPECT_EQ(GetReal("object_index"), 0);
  self_->bbox_left = 3;
  self_->bbox_bottom = -7;
  EXPECT_EQ(GetReal("bbox_left"), 3);
  EXPECT_EQ(GetReal("bbox_bottom"), -7);
  Fps = 57;
  EXPECT_EQ(GetReal("fps"), 57);
  room_.room_width = 800;
  room_.room_height = 600;
  EXPECT_EQ(GetReal("room_width"), 800);
  EXPECT_EQ(GetReal("room_height"), 600);
  // The four values all differ, so a getter that read a neighbouring member would be noticed. In
  // order they are the object, type, number and action of the event.
  ActionContext = RActionContext{4, 7, 10, 2};
  EXPECT_EQ(GetReal("event_object"), 4);
  EXPECT_EQ(GetReal("event_type"), 7);
  EXPECT_EQ(GetReal("event_number"), 10);
  EXPECT_EQ(GetReal("event_action"), 2);
  // The room row reads this index and not the CurrentRoom pointer, which still points at the
  // fixture's room.
  CurrentRoomIndex = 3;
  EXPECT_EQ(GetReal("room"), 3);
  // The game id is put back by hand at the end, so that the changed value does not reach later
  // tests.
  const int32_t saved_game_id = GameId;
  GameId = 4321;
  EXPECT_EQ(GetReal("game_id"), 4321);
  GameId = saved_game_id;
}

TEST_F(BuiltinVariableTest, RoomRowsFollowTheRoomTableAndOrder) {
  const std::vector<int32_t> saved_order = RoomOrder;
  ClearRooms();
  for (int i = 0; i < 3; ++i) NewRoom();
  // First and last mean position in this list, not the lowest and highest index: the ends are 2
  // and 1, while the indexes run from 0 to 2.
  RoomOrder = {2, 0, 1};
  EXPECT_EQ(GetReal("room_first"), 2);
  EXPECT_EQ(GetReal("room_last"), 1);
  // A value other than the usual start makes it visible that asking for a room change leaves the
  // chosen transition alone.
  TransitionKind = 5;
  ASSERT_TRUE(Set("room", 0.5));  // rounds to room 0
  EXPECT_EQ(PendingChangeCode, 0);
  EXPECT_EQ(TransitionKind, 5);
  // Clears the first request, so the code found below can only come from the program. There 1.5
  // rounds to the even 2.
  PendingChangeCode = kNoChange;
  Outcome run = Run("room = 1.5");
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(PendingChangeCode, 2);
  EXPECT_EQ(GetReal("room"), CurrentRoomIndex);  // the change waits for the step's end
  ClearRooms();
  RoomOrder = saved_order;
}

TEST_F(BuiltinVariableTest, TextRowsTakeTheValuesText) {
  struct Case {
    const char* name;
    const std::string* field;
  };
  // Each case pairs a row with the variable behind it, so a write is checked both at the storage
  // and through the getter. The byte \xE9 has to pass unchanged; the space after it also ends the
  // hex escape, which would otherwise take in the b.
  for (const Case& c :
       {Case{"room_caption", &room_.room_caption}, Case{"caption_score", &CaptionScore},
        Case{"caption_lives", &CaptionLives}, Case{"caption_health", &CaptionHealth}}) {
    ASSERT_TRUE(SetText(c.name, "A \xE9 b"));
    EXPECT_EQ(*c.field, "A \xE9 b") << c.name;
    EXPECT_EQ(GetText(c.name), "A \xE9 b");
    ASSERT_TRUE(Set(c.name, 12));  // a real has no text
    EXPECT_EQ(*c.field, "") << c.name;
    EXPECT_EQ(GetText(c.name), "");
  }
  // The loop left the captions empty, so the default texts read below must come from this reset.
  ResetRunGlobals();
  EXPECT_EQ(GetText("caption_score"), "Score: ");
  EXPECT_EQ(GetText("caption_lives"), "Lives: ");
  EXPECT_EQ(GetText("caption_health"), "Health: ");
}

TEST_F(BuiltinVariableTest, ErrorRowsReadAndWriteTheSink) {
  EXPECT_EQ(GetReal("error_occurred"), 0);
  EXPECT_EQ(GetText("error_last"), "");
  ReportError("Something failed.", false);
  EXPECT_EQ(GetReal("error_occurred"), 1);
  EXPECT_EQ(GetText("error_last"), "Something failed.");
  // 0.4 lies below the limit of 0.5 and so clears the flag. The text is a separate row, written on
  // its own below.
  ASSERT_TRUE(Set("error_occurred", 0.4));
  EXPECT_FALSE(ErrorOccurred());
  ASSERT_TRUE(SetText("error_last", "cleared"));
  EXPECT_EQ(LastErrorText(), "cleared");
  EXPECT_EQ(GetText("error_last"), "cleared");
}

TEST_F(BuiltinVariableTest, KeyboardLastCharIsOneCharacter) {
  SetKeyboardLastChar('a');
  EXPECT_EQ(GetText("keyboard_lastchar"), "a");
  // An empty text has no first character to take, so the old one stays.
  ASSERT_TRUE(SetText("keyboard_lastchar", ""));
  EXPECT_EQ(KeyboardLastChar(), 'a');
  ASSERT_TRUE(Set("keyboard_lastchar", 66));  // a real: no text either
  EXPECT_EQ(KeyboardLastChar(), 'a');
  // Only the first byte is kept. It must be read as unsigned: as a signed char, 0xFC would be -4
  // and the comparison below would fail.
  ASSERT_TRUE(SetText("keyboard_lastchar", "\xFCxyz"));
  EXPECT_EQ(KeyboardLastChar(), 0xFC);
  EXPECT_EQ(GetText("keyboard_lastchar"), "\xFC");
  SetKeyboardLastChar(0);
  // Character 0 still gives a text of length one. The expected string needs an explicit length,
  // because a literal would end at the zero byte and compare as empty.
  EXPECT_EQ(GetText("keyboard_lastchar"), std::string(1, '\0'));
}

TEST_F(BuiltinVariableTest, InputRowsWriteTheInputState) {
  ASSERT_TRUE(SetText("keyboard_string", "typed"));
  EXPECT_EQ(KeyboardString(), "typed");
  EXPECT_EQ(GetText("keyboard_string"), "typed");
  SetKeyboardString("other");
  EXPECT_EQ(GetText("keyboard_string"), "other");
  // 65.5 goes up to 66 and the mouse button's 2.5 goes down to 2, so together they show ties going
  // to even.
  ASSERT_TRUE(Set("keyboard_key", 65.5));
  EXPECT_EQ(KeyboardKey(), 66);
  ASSERT_TRUE(Set("keyboard_lastkey", 37));
  EXPECT_EQ(GetReal("keyboard_lastkey"), 37);
  ASSERT_TRUE(Set("mouse_button", 2.5));
  EXPECT_EQ(MouseButton(), 2);
  ASSERT_TRUE(Set("mouse_lastbutton", 3));
  EXPECT_EQ(GetReal("mouse_lastbutton"), 3);
}

TEST_F(BuiltinVariableTest, ShowScoreAlsoMarksTheScoreShown) {
  EXPECT_FALSE(ShowScoreSet);
  // The value rounds to 0, so the score stays hidden, but the write alone is enough to set
  // ShowScoreSet.
  ASSERT_TRUE(Set("show_score", 0.5));
  EXPECT_FALSE(ShowScore);
  EXPECT_TRUE(ShowScoreSet);
  EXPECT_EQ(GetReal("show_score"), 0);
  ASSERT_TRUE(Set("show_lives", 1));
  EXPECT_TRUE(ShowLives);
  EXPECT_FALSE(ShowHealth);
}

TEST_F(BuiltinVariableTest, CurrentTimeIsMillisecondsOfTheClock) {
  // The clock counts microseconds and the row drops the remainder: 5,123,999 gives 5123, where
  // rounding would give 5124. One microsecond more completes the next millisecond.
  platform::FakeClock clock(5'123'999);
  // The scope holds the clock's address, so the clock is declared first and destroyed last.
  platform::ScopedServices scope({.clock = &clock});
  EXPECT_EQ(GetReal("current_time"), 5123);
  clock.Advance(1);
  EXPECT_EQ(GetReal("current_time"), 5124);
}

TEST_F(BuiltinVariableTest, DateRowsDescribeOneLocalDay) {
  const double year = GetReal("current_year");
  const double month = GetReal("current_month");
  const double day = GetReal("current_day");
  const double weekday = GetReal("current_weekday");
  EXPECT_GE(GetReal("current_hour"), 0);
  EXPECT_LE(GetReal("current_hour"), 23);
  EXPECT_LE(GetReal("current_minute"), 59);
  // 60 is allowed because a leap second can be reported that way.
  EXPECT_LE(GetReal("current_second"), 60);
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Rejects combinations that are no calendar day, such as 30 February, before the weekday is
  // worked out from them.
  ASSERT_TRUE(date.ok());
  // 1 is Sunday, 7 Saturday.
  EXPECT_EQ(weekday, std::chrono::weekday(std::chrono::sys_days(date)).c_encoding() + 1);
}

}  // namespace
}  // namespace builtin_variable_test
