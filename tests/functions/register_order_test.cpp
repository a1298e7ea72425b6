// The start-up registration: every unit lands once, in unit order, with no
// name registered twice, and secure mode is fixed on the way.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "functions/Function_3D.h"
#include "functions/Function_Data_Structures.h"
#include "functions/Function_File.h"
#include "functions/Function_Game.h"
#include "functions/Function_Graphics.h"
#include "functions/Function_Math.h"
#include "functions/Function_Particles.h"
#include "functions/Function_Register.h"
#include "functions/Function_Sound.h"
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
  // Game and motion, maths, sounds, particles, 3D, files, data structures.
  EXPECT_LT(IdOf("random"), IdOf("sound_play"));
  EXPECT_LT(IdOf("MCI_command"), IdOf("part_type_create"));
  EXPECT_LT(IdOf("effect_clear"), IdOf("d3d_start"));
  EXPECT_LT(IdOf("d3d_model_floor"), IdOf("file_text_open_read"));
  EXPECT_LT(IdOf("instance_create"), IdOf("random"));
  EXPECT_LT(IdOf("file_text_open_read"), IdOf("ds_stack_create"));
  EXPECT_EQ(GetFunction(count - 1)->name.substr(0, 3), "ds_");
  // Each unit's rows lie together in list order.
  EXPECT_EQ(IdOf("sleep") - IdOf("move_random") + 1, int32_t(GameFunctionRows().size()));
  EXPECT_EQ(IdOf("lengthdir_y") - IdOf("is_real") + 1, int32_t(MathFunctionRows().size()));
  EXPECT_EQ(IdOf("sound_play"), IdOf("lengthdir_y") + 1);
  EXPECT_EQ(IdOf("MCI_command") - IdOf("sound_play") + 1, int32_t(SoundFunctionRows().size()));
  EXPECT_EQ(IdOf("d3d_model_floor") - IdOf("d3d_start") + 1, int32_t(D3DFunctionRows().size()));
  EXPECT_EQ(IdOf("effect_clear") - IdOf("part_type_create") + 1,
            int32_t(ParticleFunctionRows().size()));
  EXPECT_EQ(IdOf("ini_section_delete") - IdOf("file_bin_open") + 1,
            int32_t(FileFunctionRows().size()));
  EXPECT_EQ(count - IdOf("ds_set_precision"), int32_t(DataStructureFunctionRows().size()));
}

}  // namespace
