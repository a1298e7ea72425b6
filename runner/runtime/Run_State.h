// The runner's state as a whole: the one start that registers everything a
// game needs before it loads, and the one reset that takes every unit back
// to the state right after that start, with no game loaded.
//
// Rules:
// - A new unit that keeps state adds its reset line to ResetRunState.
// - A new unit of built-in functions adds its registration to RegisterBuiltins
//   (functions/Function_Register), which StartRunState calls; any other
//   one-time registration goes into StartRunState.
// - The runner's main block, every test fixture and every benchmark use these
//   two and repeat none of their lines. A fixture that adds test-only
//   built-ins adds them after StartRunState.
#pragma once

// Registers, in their fixed order: the built-in constants, the built-in
// variables, the built-in functions, the chapter readers of the resource
// tables and of the scripts, and the interpreter's evaluator of constants.
// A table already filled is left as it is, so calling it again changes
// nothing.
void StartRunState();

// Ends what a game left behind without running any of its code: the rooms
// and instances, every resource table, the loaded game data and settings,
// the game's constants, variables and globals, the error reports, input,
// files, data structures, sounds and the sound player, particles and
// effects, the multiplayer connection and its messages, drawing, textures,
// the window and the device.
// The registrations of StartRunState stay.
void ResetRunState();
