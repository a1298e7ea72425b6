// The start-up registration: every unit lands once, in unit order, with no
// name registered twice, and secure mode is fixed on the way.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "functions/Function_3D.h"
#include "functions/Function_Action.h"
#include "functions/Function_DPlay.h"
#include "functions/Function_Data_Structures.h"
#include "functions/Function_File.h"
#include "functions/Function_Game.h"
#include "functions/Function_Graphics.h"
#include "functions/Function_Interaction.h"
#include "functions/Function_Math.h"
#include "functions/Function_Misc.h"
#include "functions/Function_Particles.h"
#include "functions/Function_Register.h"
#include "functions/Function_Resource.h"
#include "functions/Function_Resource_Assets.h"
#include "functions/Function_Resource_World.h"
#include "functions/Function_Sound.h"
#include "script/Code_Function.h"
#include "tests/support/scoped_function_table_support.h"

namespace {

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
  // Each unit's rows lie together, in list order, and the units follow one
  // another in their fixed order with nothing between them.
  const std::span<const RFunctionRow> units[] = {
      ActionFunctionRows(),        GameFunctionRows(),          MathFunctionRows(),
      GraphicsFunctionRows(),      SoundFunctionRows(),         ParticleFunctionRows(),
      DPlayFunctionRows(),         D3DFunctionRows(),           FileFunctionRows(),
      InteractionFunctionRows(),   MiscFunctionRows(),          SpriteBackgroundFunctionRows(),
      AssetFunctionRows(),         ObjectRoomFunctionRows(),
      DataStructureFunctionRows(),
  };
  int32_t next = 0;
  for (const auto& rows : units) {
    ASSERT_FALSE(rows.empty());
    for (const RFunctionRow& row : rows) {
      ASSERT_LT(next, count);
      EXPECT_EQ(GetFunction(next)->name, row.name) << "at " << next;
      ++next;
    }
  }
  EXPECT_EQ(next, count);
}

}  // namespace
