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
// the main loop.
void SetStepLimit(int64_t max_steps);
