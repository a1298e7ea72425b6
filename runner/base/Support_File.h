// The run's temporary folder, and opening documents and starting programs.
//
// Paths here are native ("/" separated, UTF-8). The temporary folder is one
// too ("/tmp/lv_ttt_12345"); scripts that add "\name" to it still reach the
// right file, because every game path goes through the path resolver, which
// accepts either separator.
#pragma once

#include <string>
#include <string_view>

// Creates the temporary folder under the first of $TMPDIR, $TEMP and $TMP
// that is set (else /tmp), then /tmp, then the current folder: "lv_ttt_"
// and a random number below 100,000, made atomically with mode 0700 and
// drawn again when the name is taken. Shows the failure message when all
// three places fail and goes on. Runs once; later calls do nothing. True
// when the folder exists.
bool InitTempDirectory();

// Removes the plain files of the temporary folder (links are removed as
// links, never followed) and the folder itself; of its subfolders only those
// noted by NoteTempSubfolder, innermost first, the same way.
void RemoveTempDirectory();
// Notes a folder the runner made inside the temporary folder, after the
// folders that hold it, so that it goes with it.
void NoteTempSubfolder(const std::string& path);

// The temporary folder's path, without a trailing separator. Creates the
// folder on first use when InitTempDirectory has not run.
std::string TempDirectory();

// A name for a new file in the temporary folder: "a", a random number from 0
// to 99,999 and the extension, drawn again while such a file exists.
std::string MakeTempFileName(std::string_view extension);

// Opens a file (a game path, taken relative to folder when relative) or a web
// address with the desktop's handler; a program file with the executable bit
// is started with the parameters instead. False when the file does not exist
// or nothing could be started.
bool ShellOpen(std::string_view file, std::string_view parameters, std::string_view folder);

// Starts the program (a game path, or a name searched on PATH) with the
// arguments split by the Windows command-line rules, in folder (empty: the
// current one), never through a shell. With wait it pumps every 50 ms until
// the program has ended. False when the program cannot be started.
bool RunProgram(std::string_view program, std::string_view arguments, std::string_view folder,
                bool wait);
