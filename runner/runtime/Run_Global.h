// The state of the running game shared by the game loop, the event dispatch,
// the commands, the room drawing and the built-in variables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Room_Class.h"

// -1 none; a room index >= 0: go to that room; the codes below otherwise.
inline constexpr int32_t kNoChange = -1;
inline constexpr int32_t kChangeEndGame = -100;
inline constexpr int32_t kChangeRestart = -200;
inline constexpr int32_t kChangeLoadGame = -300;
inline constexpr int32_t kChangeAbort = -400;

extern int32_t PendingChangeCode;
inline bool ChangePending() { return PendingChangeCode != kNoChange; }

extern bool RunningFlag;
extern bool PausedFlag;
// The run-time rooms, one slot per room index; null until first entered. A
// persistent room keeps its slot when left.
extern std::vector<std::unique_ptr<CRoom>> RunRooms;
// Index of CurrentRoom (the variable room).
extern int32_t CurrentRoomIndex;
// Copies of the persistent instances of the room being left.
extern std::vector<std::unique_ptr<CInstance>> CarriedInstances;
// The saved game that code -300 loads.
extern std::string LoadFileName;
extern int32_t TransitionKind;
extern bool AutomaticDraw;
extern int32_t Fps;
extern int32_t Score;
extern int32_t Lives;
extern double Health;
extern int32_t CursorSprite;
extern int32_t CursorFrame;

// Window caption parts (the room drawing builds the caption from them).
extern bool ShowScore;
extern bool ShowLives;
extern bool ShowHealth;
// Set once the game has assigned show_score or set the caption by action, so
// the score shows even while it is 0.
extern bool ShowScoreSet;
extern std::string CaptionScore;
extern std::string CaptionLives;
extern std::string CaptionHealth;

// The relative flag of the action being executed (argument_relative).
extern bool RelativeFlag;

// Every value above back to its state before the first game start.
void ResetRunGlobals();
