// The start-up registration: every unit lands once, in unit order, with no
// name registered twice, and secure mode is fixed on the way.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "functions/Function_Data_Structures.h"
#include "functions/Function_File.h"
#include "functions/Function_Interaction.h"
#include "functions/Function_Math.h"
#include "functions/Function_Register.h"
#include "script/Code_Function.h"
#include "tests/support/scoped_function_table_support.h"

namespace {

int32_t IdOf(const char* name) {
  int32_t id = -1;
  EXPECT_TRUE(FindFunction(name, id)) << name;
  return id;
}

TEST(RegisterBuiltins, UnitsInOrderOnceWithUniqueNames) {
  ScopedFunctionTable table;
  SetSecureModeOption(true);
  RegisterBuiltins();
  EXPECT_TRUE(SecureMode());
  SetSecureModeOption(false);
  ReadSecureMode();
  const int32_t count = FunctionCount();
  RegisterBuiltins();  // a second call adds nothing
  EXPECT_EQ(FunctionCount(), count);

  std::set<std::string> names;
  for (int32_t id = 0; id < count; ++id) {
    const RFunction* row = GetFunction(id);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(names.insert(row->name).second) << "registered twice: " << row->name;
  }
  // Maths before files before interaction before data structures.
  EXPECT_LT(IdOf("random"), IdOf("file_text_open_read"));
  EXPECT_LT(IdOf("file_text_open_read"), IdOf("show_message"));
  EXPECT_LT(IdOf("show_message"), IdOf("ds_stack_create"));
  EXPECT_EQ(GetFunction(count - 1)->name.substr(0, 3), "ds_");
  // Each unit's rows lie together in list order.
  EXPECT_EQ(IdOf("lengthdir_y") - IdOf("is_real") + 1, int32_t(MathFunctionRows().size()));
  EXPECT_EQ(IdOf("ini_section_delete") - IdOf("file_bin_open") + 1,
            int32_t(FileFunctionRows().size()));
  EXPECT_EQ(IdOf("mouse_wait") - IdOf("show_message") + 1,
            int32_t(InteractionFunctionRows().size()));
  // show_message_ext comes right after draw_highscore.
  EXPECT_EQ(IdOf("show_message_ext"), IdOf("draw_highscore") + 1);
  EXPECT_EQ(count - IdOf("ds_set_precision"), int32_t(DataStructureFunctionRows().size()));
}

}  // namespace
