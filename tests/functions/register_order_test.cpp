// The start-up registration: every unit lands once, in unit order, with no
// name registered twice.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "functions/Function_Data_Structures.h"
#include "functions/Function_File.h"
#include "functions/Function_Math.h"
#include "functions/Function_Register.h"
#include "script/Code_Function.h"
#include "tests/support/Scoped_Function_Table.h"

namespace {

int32_t IdOf(const char* name) {
  int32_t id = -1;
  EXPECT_TRUE(FindFunction(name, id)) << name;
  return id;
}

TEST(RegisterBuiltins, UnitsInOrderOnceWithUniqueNames) {
  ScopedFunctionTable table;
  RegisterBuiltins();
  const int32_t count = FunctionCount();
  RegisterBuiltins();  // a second call adds nothing
  EXPECT_EQ(FunctionCount(), count);

  std::set<std::string> names;
  for (int32_t id = 0; id < count; ++id) {
    const RFunction* row = GetFunction(id);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(names.insert(row->name).second) << "registered twice: " << row->name;
  }
  // Maths before files before data structures.
  EXPECT_LT(IdOf("random"), IdOf("file_text_open_read"));
  EXPECT_LT(IdOf("file_text_open_read"), IdOf("ds_stack_create"));
  EXPECT_EQ(GetFunction(count - 1)->name.substr(0, 3), "ds_");
}

}  // namespace
