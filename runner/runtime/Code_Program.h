// Programs: the form the interpreter runs a compiled code object in. At its
// first run the code's tree is turned into a flat array of instructions over
// numbered value registers (the argument areas of calls first, then the
// declared locals and the temporaries), with jumps for the statements,
// operands bound to registers, constants and argument slots, and built-in
// routines bound.
// Every result, message, position and order of evaluation is the tree
// walk's: the walk (Code_Exec) stays the reference, and a program hands it
// the rare steps and the composing of errors on single nodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Code_Main.h"

class CInstance;

// The program to run the code with, built at the first call; null when the
// tree is to be walked instead (tree walking forced, or the argument rows
// moved since the program was built).
const CProgram* ProgramToRun(CCode& code);
// Runs the program of the code for self and other into result, on
// registers of its own; gives the run's code as the walk would.
int32_t RunCodeProgram(CInstance* self, CInstance* other, CCode* code, const CProgram& program,
                       RValue& result);

// Makes every run walk the tree (the reference programs are compared with)
// or run programs again.
void SetTreeWalking(bool walk);
bool TreeWalking();
