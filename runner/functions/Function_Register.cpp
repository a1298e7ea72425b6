// Registration of every built-in unit, in the order of the units. Units that
// are not written yet take their place in this list when they come.
#include "functions/Function_Register.h"

#include "functions/Function_3D.h"
#include "functions/Function_Action.h"
#include "functions/Function_DPlay.h"
#include "functions/Function_Data_Structures.h"
#include "functions/Function_File.h"
#include "functions/Function_Game.h"
#include "functions/Function_Graphics.h"
#include "functions/Function_Interaction.h"
#include "functions/Function_Math.h"
#include "functions/Function_Particles.h"
#include "functions/Function_Resource.h"
#include "functions/Function_Resource_Assets.h"
#include "functions/Function_Resource_World.h"
#include "functions/Function_Misc.h"
#include "functions/Function_Sound.h"
#include "script/Code_Function.h"

void RegisterBuiltins() {
  if (FunctionCount() != 0) return;
  // The actions come before the game and motion unit, then the maths unit.
  RegisterFunctionRows(ActionFunctionRows());
  RegisterFunctionRows(GameFunctionRows());
  RegisterFunctionRows(MathFunctionRows());
  RegisterFunctionRows(GraphicsFunctionRows());
  RegisterFunctionRows(SoundFunctionRows());
  RegisterFunctionRows(ParticleFunctionRows());
  RegisterFunctionRows(DPlayFunctionRows());
  RegisterFunctionRows(D3DFunctionRows());
  // The external functions are registered with the miscellany, whose rows
  // hold them.
  ReadSecureMode();  // fixed as the file unit registers
  RegisterFunctionRows(FileFunctionRows());
  RegisterFunctionRows(InteractionFunctionRows());
  RegisterFunctionRows(MiscFunctionRows());
  RegisterFunctionRows(SpriteBackgroundFunctionRows());
  RegisterFunctionRows(AssetFunctionRows());
  RegisterFunctionRows(ObjectRoomFunctionRows());
  RegisterFunctionRows(DataStructureFunctionRows());
}
