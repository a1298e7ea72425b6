// Registration of every built-in unit, in the order of the units. Units that
// are not written yet take their place in this list when they come.
#include "functions/Function_Register.h"

#include "functions/Function_Data_Structures.h"
#include "functions/Function_File.h"
#include "functions/Function_Interaction.h"
#include "functions/Function_Math.h"
#include "script/Code_Function.h"

void RegisterBuiltins() {
  if (FunctionCount() != 0) return;
  // Actions, game and motion come before the maths unit.
  RegisterFunctionRows(MathFunctionRows());
  // Graphics, sound, particles, multiplayer, 3D and external functions follow here.
  ReadSecureMode();  // fixed as the file unit registers
  RegisterFunctionRows(FileFunctionRows());
  RegisterFunctionRows(InteractionFunctionRows());
  // Miscellany and the resource units follow here.
  RegisterFunctionRows(DataStructureFunctionRows());
}
