// Built-in variables: the table's shape, the write rules (rounding, flags,
// reals), indexed rows and what a read gives back.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "builtin_variable_fixture.h"
#include "functions/Variable_BuiltIn.h"
#include "script/Code_Variable.h"

namespace builtin_variable_test {
namespace {

// The rows that may not be assigned.
const std::set<std::string> kReadOnly = {"object_index",      "id",
                                         "bbox_left",         "bbox_right",
                                         "bbox_top",          "bbox_bottom",
                                         "image_number",      "sprite_width",
                                         "sprite_height",     "sprite_xoffset",
                                         "sprite_yoffset",    "path_index",
                                         "argument_relative", "room_first",
                                         "room_last",         "game_id",
                                         "working_directory", "temp_directory",
                                         "instance_count",    "instance_id",
                                         "room_width",        "room_height",
                                         "background_width",  "background_height",
                                         "view_current",      "mouse_x",
                                         "mouse_y",           "fps",
                                         "current_time",      "current_year",
                                         "current_month",     "current_day",
                                         "current_weekday",   "current_hour",
                                         "current_minute",    "current_second",
                                         "event_type",        "event_number",
                                         "event_object",      "event_action",
                                         "secure_mode"};

// Holds the table against kReadOnly row by row. A new read-only row has to be added to that set as
// well, or its writable flag will not match.
TEST(BuiltinVariableTable, EveryRowReadsAndOnlyWritableRowsWrite) {
  ASSERT_EQ(BuiltinVariableCount(), kBuiltinVariableCount);
  int32_t read_only = 0;
  for (int32_t number = 0; number < kBuiltinVariableCount; ++number) {
    const RBuiltinVariable* row = GetBuiltinVariable(number);
    // Has to stop the test, because the lines below read through the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->getter, nullptr) << row->name;
    const bool expected_writable = kReadOnly.count(row->name) == 0;
    EXPECT_EQ(row->writable, expected_writable) << row->name;
    // The flag and the setter pointer have to agree: a writable row has a setter and a read-only
    // row has none.
    EXPECT_EQ(row->setter != nullptr, expected_writable) << row->name;
    if (!row->writable) ++read_only;
  }
  // The loop starts from the rows, so it would not notice a name in the set that no row carries.
  // Such a name makes the set larger than this count.
  EXPECT_EQ(read_only, static_cast<int32_t>(kReadOnly.size()));
}

// One write through the setter, then one read through the getter.
struct WriteCase {
  const char* name;
  // The write and the read have separate indexes, so a case can write through one index and look
  // for the value at another: alarm written at 12 is read back at 0.
  int32_t write_index;
  double written;
  int32_t read_index;
  // The value expected after the row's conversion, which may differ from the one written: 2.5
  // written to image_blend reads as 2.
  double read;
};

// googletest finds this through the argument's namespace, so it must stay beside WriteCase. A
// failing case then prints as "alarm[12] = 5 -> [0] 5" and not as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name << "[" << c.write_index << "] = " << c.written << " -> [" << c.read_index << "] "
      << c.read;
}

// The fixture is already a googletest Test, so only the parameter interface is added. Each case
// gets its own SetUp and a fresh instance.
class WriteRules : public BuiltinVariableTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteRules, ReadBack) {
  const WriteCase& c = GetParam();
  ASSERT_TRUE(Set(c.name, c.written, c.write_index));
  // Exact comparison works because the fractions expected back, such as 0.125 and 0.25, are exact
  // in binary. Values like 0.6 are written only to rows that turn them into whole numbers.
  EXPECT_EQ(GetReal(c.name, c.read_index), c.read);
}

// Halves next to both even and odd numbers are needed to tell ties-to-even from rounding half up:
// 2.5 gives 2 and 3.5 gives 4, where half up would give 3 and 4. The index cases lie on both sides
// of each limit: alarms end at 11, backgrounds and views at 7, arguments at 15. Writing alarm 0
// and reading alarm 12 shows that the getter follows the index rule as well as the setter.
INSTANTIATE_TEST_SUITE_P(
    BuiltinVariables, WriteRules,
    ::testing::Values(
        // Flags: true when the value rounds, ties to even, to 1 or more.
        WriteCase{"solid", 0, 0.5, 0, 0}, WriteCase{"solid", 0, 0.6, 0, 1},
        WriteCase{"solid", 0, 1.5, 0, 1}, WriteCase{"solid", 0, 2.5, 0, 1},
        WriteCase{"solid", 0, -0.6, 0, 0}, WriteCase{"visible", 0, 0.5, 0, 0},
        WriteCase{"persistent", 0, 7, 0, 1}, WriteCase{"room_persistent", 0, 0.6, 0, 1},
        WriteCase{"background_showcolor", 0, 0.5, 0, 0}, WriteCase{"view_enabled", 0, 1, 0, 1},
        WriteCase{"show_lives", 0, 0.6, 0, 1}, WriteCase{"show_health", 0, 0.5, 0, 0},
        // error_occurred compares the value itself with 0.5.
        WriteCase{"error_occurred", 0, 0.5, 0, 1}, WriteCase{"error_occurred", 0, 0.49, 0, 0},
        // Integer fields round ties to even.
        WriteCase{"image_blend", 0, 2.5, 0, 2}, WriteCase{"image_blend", 0, 3.5, 0, 4},
        WriteCase{"path_endaction", 0, -1.5, 0, -2}, WriteCase{"timeline_index", 0, 0.5, 0, 0},
        WriteCase{"score", 0, 10.5, 0, 10}, WriteCase{"score", 0, 11.5, 0, 12},
        WriteCase{"transition_kind", 0, 3.4, 0, 3}, WriteCase{"cursor_sprite", 0, -0.5, 0, 0},
        WriteCase{"background_color", 0, 255.5, 0, 256}, WriteCase{"view_xview", 2, 10.5, 2, 10},
        WriteCase{"view_object", 1, 100000.5, 1, 100000},
        WriteCase{"background_index", 3, 1.5, 3, 2}, WriteCase{"background_blend", 7, 0.5, 7, 0},
        // Reals are kept as they are.
        WriteCase{"depth", 0, 2.5, 0, 2.5}, WriteCase{"xprevious", 0, -0.25, 0, -0.25},
        WriteCase{"friction", 0, 0.125, 0, 0.125}, WriteCase{"image_alpha", 0, 0.5, 0, 0.5},
        WriteCase{"timeline_speed", 0, 1.5, 0, 1.5}, WriteCase{"health", 0, 99.5, 0, 99.5},
        WriteCase{"view_angle", 2, 10.5, 2, 10.5}, WriteCase{"background_x", 1, 12.5, 1, 12.5},
        WriteCase{"background_alpha", 5, 0.25, 5, 0.25},
        // Indexed rows address number 0 with an index outside their range.
        WriteCase{"alarm", 12, 5, 0, 5}, WriteCase{"alarm", -1, 7, 0, 7},
        WriteCase{"alarm", 11, 9, 11, 9}, WriteCase{"alarm", 0, 4, 12, 4},
        WriteCase{"background_x", 8, 3, 0, 3}, WriteCase{"background_y", -1, 4, 0, 4},
        WriteCase{"background_y", 0, 6, 8, 6}, WriteCase{"view_hport", 8, 200, 0, 200},
        WriteCase{"view_visible", -3, 1, 0, 1}, WriteCase{"argument", 20, 3, 0, 3},
        WriteCase{"argument", -1, 4, 0, 4},
        // Rows that are not indexed ignore the index: x[3] is x.
        WriteCase{"x", 3, 42, 0, 42}, WriteCase{"score", 5, 8, 0, 8}));

TEST_F(BuiltinVariableTest, IndexedRowsReachTheirFields) {
  // Two rules meet in one write: index 12 is outside the alarms and becomes 0, and 5.5 rounds to
  // the even 6.
  ASSERT_TRUE(Set("alarm", 5.5, 12));
  EXPECT_EQ(self_->Alarm(0), 6);
  ASSERT_TRUE(Set("alarm", 3, 11));
  EXPECT_EQ(self_->Alarm(11), 3);
  // The first and last layers get different values, so reading index 8 tells the two possible
  // fallbacks apart: 12 means number 0, while 77 would mean the nearest valid index.
  room_.backgrounds[0].background_x = 12;
  room_.backgrounds[7].background_x = 77;
  EXPECT_EQ(GetReal("background_x", 8), 12);
  EXPECT_EQ(GetReal("background_x", 7), 77);
  ASSERT_TRUE(Set("background_visible", 0.6, 3));
  EXPECT_TRUE(room_.backgrounds[3].background_visible);
  // Number 0 stays untouched, so a valid index is not redirected to it.
  EXPECT_FALSE(room_.backgrounds[0].background_visible);
  // Index 9 falls back to view 0, and 320.5 rounds to the even 320.
  ASSERT_TRUE(Set("view_wview", 320.5, 9));
  EXPECT_EQ(room_.views[0].view_wview, 320);
  ASSERT_TRUE(Set("view_hborder", 16, 6));
  EXPECT_EQ(room_.views[6].view_hborder, 16);
}

TEST_F(BuiltinVariableTest, ArgumentRowsShareTheSlots) {
  // Written straight into the slot, so the read shows that index 20, beyond the last slot 15,
  // gives slot 0.
  ArgumentSlots[0] = RValue::String("first");
  EXPECT_EQ(GetText("argument", 20), "first");
  // A slot holds a whole value, so a real can replace the text that was there. The numbered name
  // argument0 sees the change because it reads the same slot.
  ASSERT_TRUE(Set("argument", 5, 20));
  EXPECT_EQ(GetReal("argument0"), 5);
  ASSERT_TRUE(SetText("argument15", "last"));
  EXPECT_EQ(GetText("argument", 15), "last");
  EXPECT_EQ(ArgumentSlots[15].string, "last");
  ASSERT_TRUE(Set("argument", 9, 7));
  EXPECT_EQ(GetReal("argument7"), 9);
  // The row has no setter, so the flag behind it is changed directly.
  RelativeFlag = true;
  EXPECT_EQ(GetReal("argument_relative"), 1);
  RelativeFlag = false;
  EXPECT_EQ(GetReal("argument_relative"), 0);
}

TEST_F(BuiltinVariableTest, InstanceIdOutsideTheListIsNoone) {
  CInstance* second = room_.AddInstanceWithId(100002, 0, 0, 0);
  CInstance* third = room_.AddInstanceWithId(100003, 0, 0, 0);
  ASSERT_EQ(GetReal("instance_count"), 3);
  EXPECT_EQ(GetReal("instance_id", 0), self_->id);
  EXPECT_EQ(GetReal("instance_id", 1), second->id);
  EXPECT_EQ(GetReal("instance_id", 2), third->id);
  // Unlike the other indexed rows, this one does not fall back to number 0: an index outside the
  // list gives -4, so code can tell that nothing is there.
  EXPECT_EQ(GetReal("instance_id", 3), -4);
  EXPECT_EQ(GetReal("instance_id", -1), -4);
  // With three instances the first statement reads index 3, one past the end, and the second reads
  // index 2, the last one.
  Outcome run = Run("r = instance_id[instance_count]; s = instance_id[instance_count - 1]");
  ASSERT_TRUE(run.ok) << run.error;
  // The result of the run is the value of its last assignment, here s. The value of r has to be
  // fetched from the instance's own variables below.
  EXPECT_EQ(run.result.real, third->id);
  RValue r;
  ASSERT_TRUE(self_->variables.GetValue(VariableIdOfName("r"), 0, r));
  EXPECT_EQ(r.real, -4);
}

// The row has no field of its own. It reads -1 while image_speed is not 0 and image_index once the
// speed is 0. Writing 0 or more sets the index and stops the animation; other values set the speed
// to 1.
TEST_F(BuiltinVariableTest, ImageSingleStopsAndRestartsTheAnimation) {
  self_->image_speed = 0.5;
  self_->image_index = 3;
  EXPECT_EQ(GetReal("image_single"), -1);
  ASSERT_TRUE(Set("image_single", 2));
  EXPECT_EQ(self_->image_index, 2);
  EXPECT_EQ(self_->image_speed, 0);
  EXPECT_EQ(GetReal("image_single"), 2);
  // 0 is a frame like any other and keeps the animation stopped.
  ASSERT_TRUE(Set("image_single", 0));
  EXPECT_EQ(self_->image_index, 0);
  EXPECT_EQ(GetReal("image_single"), 0);
  // The speed becomes 1 and not the 0.5 it had before it was stopped, since the old speed is not
  // remembered.
  ASSERT_TRUE(Set("image_single", -1));
  EXPECT_EQ(self_->image_speed, 1);
  EXPECT_EQ(self_->image_index, 0);
  EXPECT_EQ(GetReal("image_single"), -1);
  // NaN is not "0 or more": it restarts the animation too.
  self_->image_speed = 0;
  // Comparisons with NaN are false, so the value takes the same branch as -1. The speed was set to
  // 0 just above, so the 1 can only come from this write.
  ASSERT_TRUE(Set("image_single", std::nan("")));
  EXPECT_EQ(self_->image_speed, 1);
}

TEST_F(BuiltinVariableTest, PositionAndMotionWriteThroughTheSetters) {
  // The instance starts at 10, 20. Each coordinate is written alone and the other must keep its
  // value.
  ASSERT_TRUE(Set("x", 30));
  EXPECT_EQ(self_->x, 30);
  EXPECT_EQ(self_->y, 20);
  ASSERT_TRUE(Set("y", 5));
  EXPECT_EQ(self_->x, 30);
  EXPECT_EQ(self_->y, 5);
  ASSERT_TRUE(Set("hspeed", 3));
  EXPECT_EQ(GetReal("speed"), 3);
  EXPECT_EQ(GetReal("direction"), 0);
  // Turning the motion keeps the speed of 3. Since y grows downwards, 90 degrees points up and the
  // vertical part is -3. The parts come from sine and cosine, so they are compared with a
  // tolerance.
  ASSERT_TRUE(Set("direction", 90));
  EXPECT_NEAR(GetReal("vspeed"), -3, 1e-9);
  EXPECT_NEAR(GetReal("hspeed"), 0, 1e-9);
  // Path positions are held between 0 and 1: 1.5 becomes 1, and -2 below becomes 0.
  ASSERT_TRUE(Set("path_position", 1.5));
  EXPECT_EQ(GetReal("path_position"), 1);
  ASSERT_TRUE(Set("path_positionprevious", -2));
  EXPECT_EQ(GetReal("path_positionprevious"), 0);
  ASSERT_TRUE(Set("sprite_index", 2.5));
  EXPECT_EQ(self_->sprite_index, 2);
  ASSERT_TRUE(Set("mask_index", 3.5));
  EXPECT_EQ(self_->mask_index, 4);
}

TEST_F(BuiltinVariableTest, StringValuesWriteNumbersAsZero) {
  // Text is not parsed as a number, so "12" is stored as 0.
  ASSERT_TRUE(SetText("depth", "12"));
  EXPECT_EQ(self_->depth, 0);
  // Starts as true, so the false below must come from the write.
  self_->solid = true;
  ASSERT_TRUE(SetText("solid", "1"));
  EXPECT_FALSE(self_->solid);
}

TEST_F(BuiltinVariableTest, SpriteMeasuresFollowTheScale) {
  EXPECT_EQ(GetReal("sprite_width"), 0);  // no sprite
  const int32_t index = NewSprite();
  CSprite* sprite = GetSprite(index);
  ASSERT_NE(sprite, nullptr);
  sprite->width = 32;
  sprite->height = 16;
  sprite->xoffset = 8;
  sprite->yoffset = 4;
  self_->sprite_index = index;
  // The measures are the sprite's numbers times the instance's scale, with the sign kept: 32 * 2 =
  // 64 across and 16 * -0.5 = -8 down. The offsets follow in the same way, 8 * 2 = 16 and 4 * -0.5
  // = -2.
  self_->image_xscale = 2;
  self_->image_yscale = -0.5;
  EXPECT_EQ(GetReal("sprite_width"), 64);
  EXPECT_EQ(GetReal("sprite_height"), -8);
  EXPECT_EQ(GetReal("sprite_xoffset"), 16);
  EXPECT_EQ(GetReal("sprite_yoffset"), -2);
}

TEST_F(BuiltinVariableTest, BackgroundSizeIsTheResourceShown) {
  const int32_t index = NewBackground();
  CBackground* background = GetBackground(index);
  ASSERT_NE(background, nullptr);
  background->width = 100;
  background->height = 50;
  // The resource already has its size, but the row goes through the layer's background_index,
  // which does not name it yet.
  EXPECT_EQ(GetReal("background_width", 0), 0);  // the layer shows none
  room_.backgrounds[0].background_index = index;
  // Index 8 falls back to layer 0, and the width is then taken from the resource that layer shows.
  EXPECT_EQ(GetReal("background_width", 8), 100);
  EXPECT_EQ(GetReal("background_height", 0), 50);
  EXPECT_EQ(GetReal("background_height", 1), 0);
}

TEST_F(BuiltinVariableTest, WithoutARoomReadsGiveZeroAndWritesAreDropped) {
  // self_ stays valid, as only the global pointer is cleared. Rows kept in the room then read as 0
  // or empty text, and instance_id as -4.
  CurrentRoom = nullptr;
  EXPECT_EQ(GetReal("room_width"), 0);
  EXPECT_EQ(GetReal("instance_count"), 0);
  EXPECT_EQ(GetReal("instance_id", 0), -4);
  EXPECT_EQ(GetReal("view_xview", 1), 0);
  EXPECT_EQ(GetReal("background_width", 0), 0);
  EXPECT_EQ(GetText("room_caption"), "");
  // The write still gives true although nothing is stored, so an assignment in code does not fail
  // for lack of a room.
  EXPECT_TRUE(Set("background_color", 5));
  EXPECT_TRUE(Set("view_visible", 1, 2));
  EXPECT_TRUE(SetText("room_caption", "lost"));
  // Brings the room back to check that the dropped writes never reached it: the colour is still
  // the room's initial one and not 5.
  CurrentRoom = &room_;
  EXPECT_EQ(room_.background_color, 0xC0C0C0);
  EXPECT_FALSE(room_.views[2].view_visible);
}

}  // namespace
}  // namespace builtin_variable_test
