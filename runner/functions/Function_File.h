// Built-in functions for files, folders, programs, the command line, the
// environment, the registry and INI files; the owner of secure mode.
//
// Games name files the Windows way: every name goes through the one path
// resolver, and names handed back to scripts keep "\" separators. Secure
// mode makes the built-ins that could reach outside the game's folder refuse
// names that contain a path separator, and refuse programs outright.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/Code_Function.h"

// The unit's 72 functions in their fixed order (this fixes their ids).
// ReadSecureMode runs before they are registered.
std::span<const RFunctionRow> FileFunctionRows();

// What scripts are given for a native path: 8-bit text with "\" separators.
std::string ScriptPath(std::string_view native);

// --- Secure mode ------------------------------------------------------------

// The runner's option, given before GAME, that turns secure mode on whatever
// the registry says. Scripts never see it among the game's parameters.
inline constexpr std::string_view kSecureModeOption = "--secure";

// Records whether the option was given; the runner calls it before it
// registers the built-ins.
void SetSecureModeOption(bool on);

// Sets secure mode from the option and from the authoring tool's preferences
// in the current user's registry ("Warning", and "LorvaneRunning" when
// present); a value of another type than a 32-bit integer counts as on.
void ReadSecureMode();

// The flag, fixed at start (the built-in variable `secure_mode`).
bool SecureMode();

// True when secure mode is on and the name contains "\" or "/": such names
// may not be written, deleted, renamed, copied or created.
bool SecureModeRefusesName(std::string_view name);

// The write rule for built-ins outside this unit that write files: when
// secure mode refuses the name, reports "In secure mode you cannot write file
// NAME" (non-fatal) and gives true, and the built-in writes nothing.
bool RefuseSecureWrite(std::string_view name);

// --- Text forms of reals -----------------------------------------------------

// The decimal separator of the user's locale ('.' unless the locale says
// otherwise), read once. Tests may set it.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// What file_text_write_real writes: a space, then the number with exactly 4
// decimals and at most 10 significant digits (scientific beyond 10 integer
// digits), with the locale's separator.
std::string FileRealText(double x);

// INI text of a real: general format (fixed unless the exponent is below -4
// or beyond 14), up to 15 significant digits, "E" with no "+" in the
// exponent, the locale's separator.
std::string IniRealText(double x);

// The INI reader of reals: a single pass in which "." or "," is the point,
// "E" or "e" starts the exponent, every "-" toggles a sign and any other
// character ends the number.
double ParseIniReal(std::string_view text);

// Closes every file, ends the search, drops the INI file and sets the
// registry root back to the current user (the runner's reset; a game restart
// keeps them).
void ResetFileFunctionState();

// The routines, in registration order.
void F_FileBinOpen(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileBinRewrite(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileBinClose(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileBinPosition(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileBinSize(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileBinSeek(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileBinReadByte(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileBinWriteByte(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextOpenRead(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextOpenWrite(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextOpenAppend(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextClose(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextReadString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextReadReal(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextReadln(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextEof(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextWriteString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextWriteReal(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileTextWriteln(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileOpenRead(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileOpenWrite(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileOpenAppend(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileClose(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileReadString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileReadReal(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileReadln(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileEof(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileWriteString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileWriteReal(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileWriteln(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileExists(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileDelete(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileRename(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileCopy(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_DirectoryExists(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_DirectoryCreate(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileFindFirst(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileFindNext(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileFindClose(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FileAttributes(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FilenameName(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FilenamePath(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FilenameDir(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FilenameDrive(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FilenameExt(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_FilenameChangeExt(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_ExecuteProgram(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_ExecuteShell(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_ParameterCount(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_ParameterString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_EnvironmentGetVariable(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryWriteString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryWriteReal(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryReadString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryReadReal(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryExists(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryWriteStringExt(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryWriteRealExt(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryReadStringExt(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryReadRealExt(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistryExistsExt(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_RegistrySetRoot(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniOpen(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniClose(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniReadString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniReadReal(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniWriteString(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniWriteReal(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniKeyExists(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniSectionExists(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniKeyDelete(CInstance*, CInstance*, int, const RValue*, RValue&);
void F_IniSectionDelete(CInstance*, CInstance*, int, const RValue*, RValue&);
