// Variable names and ids, the built-in variable table and the function table.
#include <gtest/gtest.h>

#include "functions/Variable_BuiltIn.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "tests/support/scoped_function_table_support.h"

namespace {

TEST(BuiltinVariables, NumbersFollowRegistrationOrder) {
  // Checked first, because an added or dropped row changes the count, and a change in the middle
  // also shifts the numbers after it.
  ASSERT_EQ(BuiltinVariableCount(), kBuiltinVariableCount);
  struct Row {
    const char* name;
    int32_t number;
    bool writable;
  } rows[] = {{"x", 0, true},
              {"object_index", 13, false},
              {"alarm", 15, true},
              {"bbox_bottom", 23, false},
              {"image_single", 26, true},
              {"path_index", 39, false},
              {"timeline_speed", 48, true},
              {"argument_relative", 49, false},
              {"argument", 50, true},
              {"argument15", 66, true},
              {"room", 67, true},
              {"room_last", 69, false},
              {"instance_id", 78, false},
              {"background_visible", 86, true},
              {"background_height", 92, false},
              {"background_alpha", 100, true},
              {"view_current", 102, false},
              {"view_object", 117, true},
              {"mouse_y", 119, false},
              {"keyboard_lastchar", 124, true},
              {"caption_health", 132, true},
              {"fps", 133, false},
              {"current_weekday", 138, false},
              {"event_action", 145, false},
              {"secure_mode", 146, false},
              {"error_occurred", 147, true},
              {"error_last", 148, true}};
  for (const Row& row : rows) {
    EXPECT_EQ(FindBuiltinVariable(row.name), row.number) << row.name;
    EXPECT_EQ(BuiltinVariableName(row.number), row.name);
    EXPECT_EQ(GetBuiltinVariable(row.number)->writable, row.writable) << row.name;
  }
  // Names are case-sensitive, so "X" does not find x.
  EXPECT_EQ(FindBuiltinVariable("X"), -1);
  // 148 is the last row, so 149 is the first number past the end.
  EXPECT_EQ(BuiltinVariableName(149), "<unknown built-in variable>");
  EXPECT_EQ(BuiltinVariableName(-1), "<unknown built-in variable>");
}

TEST(BuiltinVariables, TableRefusesThe501stRow) {
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scope({.messages = &sink});
  while (BuiltinVariableCount() < kMaxBuiltinVariables) {
    // The current count goes into the name, so every filler is a new one. The rows are only
    // counted here, so they need no get or set function.
    RegisterVariable("filler_" + std::to_string(BuiltinVariableCount()), nullptr, nullptr, false);
  }
  EXPECT_TRUE(sink.Shown().empty());
  // A full table gives -1 and one message. The row must not be half added, so the name stays
  // unknown among the built-ins and is treated as a user variable.
  EXPECT_EQ(RegisterVariable("one_too_many", nullptr, nullptr, false), -1);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(FindBuiltinVariable("one_too_many"), -1);
  EXPECT_GE(VariableIdOfName("one_too_many"), kFirstUserVariableId);
  // Put the table back as the other tests expect it.
  ClearBuiltinVariables();
  RegisterBuiltinVariables();
  EXPECT_EQ(BuiltinVariableCount(), kBuiltinVariableCount);
}

TEST(UserVariables, IdsInFirstMetOrder) {
  // The names must not occur in any other test of the program, because ids are handed out once and
  // kept. Only two new names asked for directly after each other get neighbouring ids.
  int32_t a = UserVariableId("uv_first_met");
  int32_t b = UserVariableId("uv_second_met");
  EXPECT_GE(a, kFirstUserVariableId);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(UserVariableId("uv_first_met"), a);
  EXPECT_EQ(VariableIdOfName("uv_second_met"), b);
  // Built-in names are looked up before user names, so speed gives its table number and not a new
  // user id.
  EXPECT_EQ(VariableIdOfName("speed"), 9);
  EXPECT_EQ(UserVariableName(a), "uv_first_met");
  EXPECT_EQ(VariableNameOfId(b), "uv_second_met");
  EXPECT_EQ(VariableNameOfId(9), "speed");
  EXPECT_EQ(UserVariableName(kFirstUserVariableId + 1000000), "<unknown variable>");
  EXPECT_EQ(UserVariableName(99999), "<unknown variable>");
}

TEST(FunctionTable, RowsAndLookups) {
  ScopedFunctionTable table;
  int32_t first = RegisterFunction("ft_dup", nullptr, 2);
  int32_t second = RegisterFunction("ft_dup", nullptr, 3);
  // A repeated name is not refused. It gets a row of its own, which only its id can reach.
  EXPECT_EQ(second, first + 1);
  int32_t id = -1;
  ASSERT_TRUE(FindFunction("ft_dup", id));
  EXPECT_EQ(id, first);  // the first row of a name wins
  EXPECT_EQ(FunctionArgCount(first), 2);
  EXPECT_EQ(FunctionArgCount(second), 3);
  // The count is one past the last id, so both ends are tested. -100 is the answer for an id
  // without a row.
  EXPECT_EQ(FunctionArgCount(FunctionCount()), -100);
  EXPECT_EQ(FunctionArgCount(-1), -100);
  EXPECT_FALSE(FindFunction("FT_DUP", id));
  std::string long_name(80, 'n');
  int32_t cut = RegisterFunction(long_name, nullptr, 0);
  // Names are cut to 64 characters when they are registered, so the row is found by the shortened
  // name. Two names that differ only after that point would become the same.
  EXPECT_EQ(GetFunction(cut)->name, std::string(64, 'n'));
  EXPECT_TRUE(FindFunction(std::string(64, 'n'), id));
  EXPECT_EQ(id, cut);
}

}  // namespace
