// Running the game: start and end, moving between rooms with persistent
// rooms and instances, the main loop that performs one step every
// 1,000,000 / room speed microseconds while pumping window messages, and the
// step itself.
#pragma once

#include <cstdint>

void RunGame();
void StartGame();
void EndGame();
void EnterRoom(int32_t index, bool game_start);
void LeaveRoom(bool game_ending);
void SwitchRoom(int32_t index);
void LoadPendingGame();
void GameStep();
void MainLoop();
void HandleFunctionKeys();

// Debug window commands.
void PauseGame();
void StepGame();
void StopGame();
void SingleStep();

// Runs at most max_steps steps (tests and headless runs; 0 = no limit) in
// the main loop; the limit then ends the game as its end code would. Setting
// it starts the count again.
void SetStepLimit(int64_t max_steps);
// Steps the main loop has run since the limit was last set.
int64_t StepCount();
// Without a display (KELVO_HEADLESS), a test may ask the main loop not to
// wait between steps; everywhere else the steps keep the room speed.
void SetSkipWaits(bool skip);

// The handler the error reporter calls after a fatal error: the game ends
// with code -400, which neither entering nor leaving a room overwrites.
void InstallFatalErrorHandler();

// No step limit, waits kept, and the game window's focus no longer watched.
void ResetGameLoop();
