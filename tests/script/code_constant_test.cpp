// Constants: resource names, built-in and user constants.
#include <gtest/gtest.h>

#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script_support.h"

namespace {

// Returns only the number of the constant, so text constants have to be looked up with
// FindConstant directly.
double ConstantValue(const char* name) {
  RValue v;
  EXPECT_TRUE(FindConstant(name, v)) << name;
  return v.real;
}

TEST(BuiltinConstants, TableValues) {
  // Only a lower bound, because constants added by DefineConstants are counted too and other tests
  // may have run first.
  EXPECT_GE(ConstantCount(), 285);
  // Colours hold blue in the high byte and red in the low one, so aqua, green plus blue, is
  // 0xFFFF00 and yellow is 0x00FFFF. Names have to match the table letter for letter, which
  // includes cr_arrrow with its three r's.
  struct Row {
    const char* name;
    double value;
  } rows[] = {{"self", -1},
              {"local", -7},
              {"pi", 3.141592653589793},
              {"c_aqua", 0xFFFF00},
              {"c_navy", 0x800000},
              {"c_yellow", 0x00FFFF},
              {"vk_return", 13},
              {"vk_f12", 123},
              {"vk_numpad9", 105},
              {"vk_ralt", 165},
              {"ev_step", 3},
              {"ev_alarm", 2},
              {"ev_joystick1_button8", 28},
              {"ev_joystick2_left", 31},
              {"ev_global_middle_release", 58},
              {"ev_mouse_wheel_down", 61},
              {"ev_user15", 25},
              {"cr_arrrow", -2},
              {"cr_size_nesw", -6},
              {"cr_size_all", -22},
              {"se_equalizer", 64},
              {"ef_snow", 11},
              {"bm_src_alpha_sat", 11},
              {"pr_trianglefan", 6},
              {"fa_archive", 32},
              {"mb_any", -1},
              {"ps_change_motion", 2},
              {"pt_shape_snow", 13}};
  for (const Row& row : rows) EXPECT_EQ(ConstantValue(row.name), row.value) << row.name;
  RValue v;
  EXPECT_FALSE(FindConstant("cr_size_ew", v));
  EXPECT_FALSE(FindConstant("PI", v));  // exact case
}

TEST(ResourceNames, SearchOrderAndFirstIndexWin) {
  // One name is given to several kinds so that each step below can take away the current winner
  // and show the next. The room is set first, yet it is found last: the order of definition does
  // not count.
  SetResourceName(ResourceKind::kRoom, 0, "thing");
  SetResourceName(ResourceKind::kSprite, 4, "thing");
  SetResourceName(ResourceKind::kSprite, 2, "thing");
  EXPECT_EQ(ConstantValue("thing"), 2);  // sprites before rooms; lower index first
  SetResourceName(ResourceKind::kObject, 7, "thing");
  EXPECT_EQ(ConstantValue("thing"), 7);  // objects first of all
  EraseResourceName(ResourceKind::kObject, 7);
  EXPECT_EQ(ConstantValue("thing"), 2);
  SetResourceName(ResourceKind::kSprite, 2, "renamed");  // a rename moves the name
  EXPECT_EQ(ConstantValue("thing"), 4);
  EXPECT_EQ(ConstantValue("renamed"), 2);
  EXPECT_EQ(FindResourceName(ResourceKind::kRoom, "thing"), 0);
  EXPECT_EQ(ResourceName(ResourceKind::kSprite, 4), "thing");
  // An index without a name and a negative index give the same placeholder, so neither needs a
  // check before the call.
  EXPECT_EQ(ResourceName(ResourceKind::kSprite, 3), "<undefined>");
  EXPECT_EQ(ResourceName(ResourceKind::kSprite, -1), "<undefined>");
  EXPECT_FALSE(ResourceNameExists(ResourceKind::kSprite, 3));
  // Sprite 4 still carried the name. With the sprites gone the search gets as far as room 0.
  ClearResourceNames(ResourceKind::kSprite);
  EXPECT_EQ(ConstantValue("thing"), 0);
  // The names are kept outside the test, so this also leaves no "thing" behind for later ones.
  ClearResourceNames(ResourceKind::kRoom);
  RValue v;
  EXPECT_FALSE(FindConstant("thing", v));
}

class UserConstants : public ::testing::Test {
 protected:
  // Declared before the scope, which holds its address, so that it is destroyed after it.
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scope{{.messages = &sink}};
};

TEST_F(UserConstants, DefinedInOrderAndTrimmed) {
  // Values are worked out in list order, so a later one can use an earlier one: uc_second is 10 *
  // 2 + 255 = 275.
  ASSERT_TRUE(DefineConstants({{"  uc_first \t", "10"},
                               {"uc_second", "uc_first * 2 + c_red"},
                               {"uc_text", "'a' + 'b'"},
                               {"speed", "5"}}));
  EXPECT_EQ(ConstantValue("uc_first"), 10);
  EXPECT_EQ(ConstantValue("uc_second"), 275);
  RValue v;
  ASSERT_TRUE(FindConstant("uc_text", v));
  EXPECT_EQ(v.string, "ab");
  // A constant named like a built-in variable shadows it in all code.
  EXPECT_EQ(CompileText("speed + 1", true).tree, "6");
  EXPECT_TRUE(sink.Shown().empty());
}

TEST_F(UserConstants, BuiltinNameIsAddedButNeverFound) {
  // Taken first, because the count may already include constants from other tests. The new entry
  // raises it by one, but the search meets the built-in c_red first.
  int before = ConstantCount();
  ASSERT_TRUE(DefineConstants({{"c_red", "7"}}));
  EXPECT_EQ(ConstantCount(), before + 1);
  EXPECT_EQ(ConstantValue("c_red"), 255);
}

TEST_F(UserConstants, BadNameStopsWithItsMessage) {
  // The list is handled one entry at a time and nothing is undone: the constant before the bad
  // name stays defined, and those after it are never reached.
  EXPECT_FALSE(DefineConstants({{"uc_ok_before", "1"}, {"1abc", "2"}, {"uc_never", "3"}}));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "Constant name 1abc  is not valid.");
  EXPECT_EQ(ConstantValue("uc_ok_before"), 1);
  RValue v;
  EXPECT_FALSE(FindConstant("uc_never", v));
  sink.Clear();
  EXPECT_FALSE(DefineConstants({{"   ", "2"}}));
  // The message shows the trimmed name, here empty, so the one space before it and the two after
  // it leave three in a row.
  EXPECT_EQ(sink.Texts()[0], "Constant name   is not valid.");
  sink.Clear();
  EXPECT_FALSE(DefineConstants({{"a-b", "2"}}));
  EXPECT_EQ(sink.Texts()[0], "Constant name a-b  is not valid.");
}

TEST_F(UserConstants, BadValueStopsWithItsMessage) {
  EXPECT_FALSE(DefineConstants({{"uc_bad", "1 +"}}));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "Value for constant uc_bad  is not valid.");
  EXPECT_FALSE(CodeErrorFlag());  // reported, so nothing stale is left behind
  sink.Clear();
  // This value is well formed but cannot be computed, and it is reported with the same message as
  // one that does not parse.
  EXPECT_FALSE(DefineConstants({{"uc_div", "1/0"}}));
  EXPECT_EQ(sink.Texts()[0], "Value for constant uc_div  is not valid.");
}

}  // namespace
