// The one path resolver and the one 8-bit codec.
//
// Games name files the Windows way ("C:\Games\Data\level1.txt", 8-bit
// Windows-1252 text); Linux wants "/"-separated UTF-8 names and tells case
// apart. Every place where a game's path or text meets the desktop goes
// through here; script strings stay 8-bit everywhere else.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// --- 8-bit codec -----------------------------------------------------------

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same value,
// as Windows itself decodes them, so every byte string round-trips.
std::string Windows1252ToUtf8(std::string_view bytes);
// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// UTF-8 to Windows-1252. A code point the code page cannot hold, and every
// byte of a malformed sequence, becomes '?'.
std::string Utf8ToWindows1252(std::string_view utf8);

// The Unicode code point of one Windows-1252 byte.
char32_t Windows1252ToCodePoint(unsigned char c);

// Case folding of Windows-1252 letters (ASCII, the accented Latin-1 letters,
// and the letter pairs of 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF).
unsigned char ToLower1252(unsigned char c);
unsigned char ToUpper1252(unsigned char c);
// True when the two 8-bit strings are equal without regard to case.
bool EqualsIgnoreCase1252(std::string_view a, std::string_view b);

// --- Path resolver ---------------------------------------------------------

// The game's path in native separators, still 8-bit: every "\" becomes "/"
// and a leading drive letter ("C:") is dropped, so "C:\temp\a.txt" is
// "/temp/a.txt" and "C:a.txt" is "a.txt". Nothing is looked up on disk.
std::string NativeSeparators(std::string_view game_path);

// The native UTF-8 path that a game's path names. Each component is taken as
// it stands when it exists; when it does not, an entry of that folder whose
// name equals it without regard to case is used instead (the first in byte
// order when several do). Components that match nothing are kept as given,
// so a file about to be created resolves to its own name. A relative path
// stays relative (to the current directory).
std::string ResolvePath(std::string_view game_path);
// ResolvePath for a relative game's path joined to a native folder (UTF-8,
// taken as it stands); an absolute game's path ignores the folder.
std::string ResolvePathIn(std::string_view folder, std::string_view game_path);

// True when a game's path is a plain relative name that stays inside the
// folder it is joined to: not empty, no leading separator, no drive letter,
// no ".." component. Names of files a game extracts are checked with this.
bool IsContainedRelativePath(std::string_view game_path);

// The parts of a native path: the folder ("." for a bare name, "/" for a
// name at the root) and the last component.
std::string FolderOfNativePath(std::string_view path);
std::string LeafOfNativePath(std::string_view path);

// Joins a native (UTF-8) folder and a game's relative 8-bit name with one
// "/"; the name's separators are made native and its text UTF-8.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace platform
