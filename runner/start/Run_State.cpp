// The one start, the one reset and the one end of the runner's state.
#include "start/Run_State.h"

#include "base/Option_Main.h"
#include "base/Support_File.h"
#include "functions/Function_Action.h"
#include "functions/Function_Data_Structures.h"
#include "functions/Function_File.h"
#include "functions/Function_Interaction.h"
#include "functions/Function_Register.h"
#include "functions/Motion_Grid.h"
#include "functions/Motion_Potential.h"
#include "functions/Support_DLL.h"
#include "functions/Support_Data_Structures.h"
#include "functions/Variable_BuiltIn.h"
#include "media/DPlay_Main.h"
#include "media/Font_Main.h"
#include "media/Graphics_3D.h"
#include "media/Graphics_3D_Model.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Display.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Text.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "media/Sound_DirectX.h"
#include "media/Sound_Main.h"
#include "runtime/Background_Class.h"
#include "runtime/Code_Exec.h"
#include "runtime/Debug_Main.h"
#include "runtime/Event_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/Game_Executable.h"
#include "runtime/Help_Main.h"
#include "runtime/IO_Main.h"
#include "runtime/Load_Form.h"
#include "runtime/Object_Class.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"
#include "runtime/Path_Class.h"
#include "runtime/Resource_Chapters.h"
#include "runtime/Room_Class.h"
#include "runtime/Room_Draw.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Handle.h"
#include "runtime/Run_Main.h"
#include "runtime/Run_Score.h"
#include "runtime/Script_Main.h"
#include "runtime/Sprite_Class.h"
#include "runtime/Support_Message.h"
#include "runtime/TimeLine_Class.h"
#include "runtime/Variable_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/Code_Variable.h"

void StartRunState() {
  if (ConstantCount() == 0) RegisterBuiltinConstants();
  SetBuiltinVariableLookup(&FindBuiltinVariableById, &BuiltinVariableName);
  if (BuiltinVariableCount() == 0) RegisterBuiltinVariables();
  RegisterBuiltins();
  RegisterResourceChapters();
  RegisterScriptChapter();
  InstallConstantEvaluator();
  InstallFontSprites();
  SetSaveNameRule(&SecureModeRefusesName);
}

void ResetRunState() {
  // The game being played first: its rooms and instances refer to the tables
  // below. No event runs: a reset is not the game's end.
  ResetGameLoop();
  ResetRunGlobals();
  CurrentRoom = nullptr;
  ClearRooms();
  ResetCollisionQueries();
  ResetInstanceCache();
  ResetMousePhase();
  UnhookInput();
  ClearInput();
  ResetKeyMap();
  ActionContext = RActionContext();
  for (RValue& slot : ArgumentSlots) slot = RValue();

  // The resources, and the event lists built from the objects.
  ClearObjectResources();
  ClearTimeLines();
  ClearScripts();
  ClearPaths();
  ClearSprites();
  ClearBackgrounds();
  ClearSounds();
  ClearFonts();
  BuildEventLists();
  // Every table forgets its own names; a kind without a table of its own yet
  // is forgotten here.
  for (int32_t kind = 0; kind < kResourceKindCount; ++kind)
    ClearResourceNames(static_cast<ResourceKind>(kind));

  // What loading the game file read.
  ResetGameData();
  ResetGameExecutable();
  ResetSettings();
  CloseLoadForm();

  // The script's state: globals, the names compiled in, the game's constants
  // and the error reports.
  GlobalVariables().Clear();
  ResetUserVariables();
  ResetConstants();
  ResetErrorReporting();
  SetFatalErrorHandler(nullptr);
  ClearCodeError();
  SetCodeErrorText({});

  // What the built-in functions keep between calls.
  ResetFileFunctionState();
  ClearDataStructureTables();
  SetDSPrecision(kDefaultDSPrecision);
  ClearGrids();
  ResetPotentialSettings();

  // The sound player after the sounds that held its slots, with its device
  // and the MCI devices (CD audio, the game's own).
  ResetSoundPlayer();

  // The particles: the effects and the actions' system first, as their
  // systems and types live in the particle tables; the shapes' sprites while
  // the textures and the device they were made on are there.
  ResetEffects();
  ResetActionState();
  ResetParticleTables();
  FreeParticleShapes();

  ResetInteractionState();
  ResetExternalFunctions();
  ResetMultiplayer();

  // The looks of the runner's own windows; the windows beside the game close.
  ResetMessageLook();
  ResetHighscoreSettings();
  CloseGameInformation();
  ResetDebugWindow();

  // Drawing, the textures, the device and the window with its view mapping.
  // The device takes the drawing surfaces with it.
  ViewCurrent = 0;
  ResetDrawState();
  Reset3DDrawing();
  ClearModelTable();
  ResetTextDrawing();
  ClearTextureTable();
  ResetDrawingDevice();
  ResetWindow();
  ResetDisplay();
}

void ShutdownRunState() {
  ResetRunState();
  FreeD3DX();
  // Last: the sounds played from files there are closed by now.
  RemoveTempDirectory();
}
