// The state of the running game.
#include "runtime/Run_Global.h"

int32_t PendingChangeCode = kNoChange;
bool RunningFlag = false;
bool PausedFlag = false;
std::vector<std::unique_ptr<CRoom>> RunRooms;
int32_t CurrentRoomIndex = 0;
std::vector<std::unique_ptr<CInstance>> CarriedInstances;
std::string LoadFileName;
int32_t TransitionKind = 0;
bool AutomaticDraw = true;
int32_t Fps = 0;
int32_t Score = 0;
int32_t Lives = -1;
double Health = 100;
int32_t CursorSprite = -1;
int32_t CursorFrame = 0;

bool ShowScore = true;
bool ShowLives = false;
bool ShowHealth = false;
bool ShowScoreSet = false;
std::string CaptionScore = "Score: ";
std::string CaptionLives = "Lives: ";
std::string CaptionHealth = "Health: ";

bool RelativeFlag = false;

// The values repeat the initializers above, so a changed default or a new variable has to be
// entered in both places.
void ResetRunGlobals() {
  PendingChangeCode = kNoChange;
  RunningFlag = false;
  PausedFlag = false;
  // CurrentRoom does not own its room, so it is set to null while RunRooms still holds that room;
  // after the clear below it would dangle. A current room found in no slot is left as it is.
  if (CurrentRoom != nullptr) {
    for (const auto& room : RunRooms) {
      if (room.get() == CurrentRoom) CurrentRoom = nullptr;
    }
  }
  RunRooms.clear();
  // With the slots gone, index 0 names no room until RunRooms is filled again.
  CurrentRoomIndex = 0;
  CarriedInstances.clear();
  LoadFileName.clear();
  TransitionKind = 0;
  AutomaticDraw = true;
  Fps = 0;
  Score = 0;
  Lives = -1;
  Health = 100;
  CursorSprite = -1;
  CursorFrame = 0;
  ShowScore = true;
  ShowLives = false;
  ShowHealth = false;
  ShowScoreSet = false;
  CaptionScore = "Score: ";
  CaptionLives = "Lives: ";
  CaptionHealth = "Health: ";
  RelativeFlag = false;
}
