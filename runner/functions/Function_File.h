// Built-in functions for files, folders, programs, the command line, the
// environment, the registry and INI files; the owner of secure mode.
//
// Games name files the Windows way: every name goes through the one path
// resolver, and names handed back to scripts keep "\" separators. Secure
// mode makes the built-ins that could reach outside the game's folder refuse
// names that contain a path separator, and refuse programs outright.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/Code_Function.h"

// Runs ReadSecureMode, then registers the 72 functions in their fixed order
// (this fixes their ids).
void RegisterFileFunctions();
// Number of functions RegisterFileFunctions adds.
inline constexpr int32_t kFileFunctionCount = 72;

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
#define KELVO_FILE_FUNCTIONS(X)                               \
  X(F_FileBinOpen, "file_bin_open", 2)                        \
  X(F_FileBinRewrite, "file_bin_rewrite", 1)                  \
  X(F_FileBinClose, "file_bin_close", 1)                      \
  X(F_FileBinPosition, "file_bin_position", 1)                \
  X(F_FileBinSize, "file_bin_size", 1)                        \
  X(F_FileBinSeek, "file_bin_seek", 2)                        \
  X(F_FileBinReadByte, "file_bin_read_byte", 1)               \
  X(F_FileBinWriteByte, "file_bin_write_byte", 2)             \
  X(F_FileTextOpenRead, "file_text_open_read", 1)             \
  X(F_FileTextOpenWrite, "file_text_open_write", 1)           \
  X(F_FileTextOpenAppend, "file_text_open_append", 1)         \
  X(F_FileTextClose, "file_text_close", 1)                    \
  X(F_FileTextReadString, "file_text_read_string", 1)         \
  X(F_FileTextReadReal, "file_text_read_real", 1)             \
  X(F_FileTextReadln, "file_text_readln", 1)                  \
  X(F_FileTextEof, "file_text_eof", 1)                        \
  X(F_FileTextWriteString, "file_text_write_string", 2)       \
  X(F_FileTextWriteReal, "file_text_write_real", 2)           \
  X(F_FileTextWriteln, "file_text_writeln", 1)                \
  X(F_FileOpenRead, "file_open_read", 1)                      \
  X(F_FileOpenWrite, "file_open_write", 1)                    \
  X(F_FileOpenAppend, "file_open_append", 1)                  \
  X(F_FileClose, "file_close", 0)                             \
  X(F_FileReadString, "file_read_string", 0)                  \
  X(F_FileReadReal, "file_read_real", 0)                      \
  X(F_FileReadln, "file_readln", 0)                           \
  X(F_FileEof, "file_eof", 0)                                 \
  X(F_FileWriteString, "file_write_string", 1)                \
  X(F_FileWriteReal, "file_write_real", 1)                    \
  X(F_FileWriteln, "file_writeln", 0)                         \
  X(F_FileExists, "file_exists", 1)                           \
  X(F_FileDelete, "file_delete", 1)                           \
  X(F_FileRename, "file_rename", 2)                           \
  X(F_FileCopy, "file_copy", 2)                               \
  X(F_DirectoryExists, "directory_exists", 1)                 \
  X(F_DirectoryCreate, "directory_create", 1)                 \
  X(F_FileFindFirst, "file_find_first", 2)                    \
  X(F_FileFindNext, "file_find_next", 0)                      \
  X(F_FileFindClose, "file_find_close", 0)                    \
  X(F_FileAttributes, "file_attributes", 2)                   \
  X(F_FilenameName, "filename_name", 1)                       \
  X(F_FilenamePath, "filename_path", 1)                       \
  X(F_FilenameDir, "filename_dir", 1)                         \
  X(F_FilenameDrive, "filename_drive", 1)                     \
  X(F_FilenameExt, "filename_ext", 1)                         \
  X(F_FilenameChangeExt, "filename_change_ext", 2)            \
  X(F_ExecuteProgram, "execute_program", 3)                   \
  X(F_ExecuteShell, "execute_shell", 2)                       \
  X(F_ParameterCount, "parameter_count", 0)                   \
  X(F_ParameterString, "parameter_string", 1)                 \
  X(F_EnvironmentGetVariable, "environment_get_variable", 1)  \
  X(F_RegistryWriteString, "registry_write_string", 2)        \
  X(F_RegistryWriteReal, "registry_write_real", 2)            \
  X(F_RegistryReadString, "registry_read_string", 1)          \
  X(F_RegistryReadReal, "registry_read_real", 1)              \
  X(F_RegistryExists, "registry_exists", 1)                   \
  X(F_RegistryWriteStringExt, "registry_write_string_ext", 3) \
  X(F_RegistryWriteRealExt, "registry_write_real_ext", 3)     \
  X(F_RegistryReadStringExt, "registry_read_string_ext", 2)   \
  X(F_RegistryReadRealExt, "registry_read_real_ext", 2)       \
  X(F_RegistryExistsExt, "registry_exists_ext", 2)            \
  X(F_RegistrySetRoot, "registry_set_root", 1)                \
  X(F_IniOpen, "ini_open", 1)                                 \
  X(F_IniClose, "ini_close", 0)                               \
  X(F_IniReadString, "ini_read_string", 3)                    \
  X(F_IniReadReal, "ini_read_real", 3)                        \
  X(F_IniWriteString, "ini_write_string", 3)                  \
  X(F_IniWriteReal, "ini_write_real", 3)                      \
  X(F_IniKeyExists, "ini_key_exists", 2)                      \
  X(F_IniSectionExists, "ini_section_exists", 1)              \
  X(F_IniKeyDelete, "ini_key_delete", 2)                      \
  X(F_IniSectionDelete, "ini_section_delete", 1)

#define KELVO_DECLARE_FILE_ROUTINE(routine, name, argc) \
  void routine(CInstance* self, CInstance* other, int argc_, const RValue* args, RValue& result);
KELVO_FILE_FUNCTIONS(KELVO_DECLARE_FILE_ROUTINE)
#undef KELVO_DECLARE_FILE_ROUTINE
