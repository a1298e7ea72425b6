// The runner's state as a whole: the one start that registers everything a
// game needs before it loads, the one reset that takes every unit back to
// the state right after that start, with no game loaded, and the one end of a
// run that frees every unit's resources in order before the program exits.
//
// Rules:
// - A new unit that keeps state adds its reset line to ResetRunState; one
//   that holds what only the end of a run frees (what outlives a reset)
//   adds it to ShutdownRunState.
// - No file-level object's destructor may reach another unit: what an object
//   holds through another unit is freed by the reset and the end of a run in
//   their fixed order, and an object whose contents another thread may still
//   use at exit is never destroyed.
// - A new unit of built-in functions adds its registration to RegisterBuiltins
//   (functions/Function_Register), which StartRunState calls; any other
//   one-time registration goes into StartRunState.
// - The runner's main block, every test fixture and every benchmark use these
//   two and repeat none of their lines. A fixture that adds test-only
//   built-ins adds them after StartRunState.
#pragma once

// Registers, in their fixed order: the built-in constants, the built-in
// variables, the built-in functions, the chapter readers of the resource
// tables and of the scripts, and the interpreter's evaluator of constants;
// and what lower layers reach up through: the compiler's lookup of built-in
// variable names, the sprites of sprite fonts and secure mode's rule for
// saved games.
// A table already filled is left as it is, so calling it again changes
// nothing.
void StartRunState();

// Ends what a game left behind without running any of its code: the rooms
// and instances, every resource table, the loaded game data and settings,
// the game's constants, variables and globals, the error reports, input,
// files, data structures, sounds and the sound player, particles and
// effects with the particle shapes, drawing, textures, the window and the
// device. The registrations of StartRunState stay.
void ResetRunState();

// The end of a run, on every way a run ends (the game's end, its window
// closed, a fatal error, an unexpected exception, a quit signal the game
// answers), while the main form still exists: everything of the reset in its
// order, then what a reset keeps, the Direct3D helper library and the
// temporary folder with the files written there. Afterwards no file-level
// object holds anything whose release reaches another unit, so their
// destructors at exit free only their own memory.
void ShutdownRunState();
