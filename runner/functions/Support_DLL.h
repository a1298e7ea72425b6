// External functions: the table of functions that scripts define from
// outside libraries, and the calls into them with real and string
// arguments. Each definition prepares its libffi call interface once; the
// one x86-64 calling convention serves both call types a script may name,
// and there a direct call serves every shape.
//
// A library name is a game's file name ("Data\Engine.dll"): "\" separates
// folders, names are matched without regard to case, a ".dll" name is also
// tried as ".so", and only ELF libraries for this machine are loaded. A name
// is looked for in the game's folder, then in the working folder; the
// runner's own libraries stand in for the Windows libraries of the same
// name ("kelvo_core.dll" is kelvo_core.so beside the runner).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/Code_Main.h"

// Types of arguments and results.
inline constexpr int32_t kExternalReal = 0;
inline constexpr int32_t kExternalString = 1;
// Call types; both are the same call on this machine.
inline constexpr int32_t kExternalCdecl = 0;
inline constexpr int32_t kExternalStdcall = 1;
// Most arguments of a definition, and most when any is a string.
inline constexpr int32_t kMaxExternalArguments = 12;
inline constexpr int32_t kMaxExternalStringArguments = 4;

// Defines a function and gives its id (its index in the table), or -1 on
// any failure: too many arguments, a string argument among more than four,
// a library that cannot be found or loaded, a missing export. A failed
// definition leaves no entry, and a library it loaded for itself is
// unloaded again. `arg_types` holds arg_count entries (0 real, 1 string);
// a result type other than 0 is a string. Nothing is reported here.
int32_t ExternalDefine(std::string_view library, std::string_view function, int32_t call_type,
                       int32_t arg_count, const int32_t* arg_types, int32_t result_type);

// Calls function `id` with exactly its defined number of arguments and puts
// its result into `result` (real 0 first). A bad id, another argument count
// or a freed library does nothing. Each argument goes as its defined type:
// the real part of the value, or a private copy of its string part (an
// empty string for a real), so the library can never change a script's
// string. A string result is copied at once; a null one is "".
void ExternalCall(int32_t id, int32_t arg_count, const RValue* args, RValue& result);

// Unloads the library defined under that name (ignoring case): its ids stay
// and their calls do nothing from then on; defining again loads it anew.
void ExternalFree(std::string_view library);

// Whether calls go through libffi's prepared interface for every
// definition, as they do where no direct call serves; off (the direct call)
// by default on x86-64. Tests run every shape both ways.
void UseLibffiCalls(bool on);

// Functions defined so far (ids are 0 to this - 1).
int32_t ExternalFunctionCount();

// The native file a game's library name stands for, "" when there is none.
std::string FindExternalLibrary(std::string_view library);

// Unloads every library and empties the table (the runner's reset; within a
// run nothing empties it).
void ResetExternalFunctions();
