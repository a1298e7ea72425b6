// Shared libraries a game loads at run time: opening a library file, looking
// up an exported function, closing it again, and the check that a file is a
// library this process can load at all.
#pragma once

#include <string>

namespace platform {

// An opened library; null names none.
using LibraryHandle = void*;

// True when the file is a regular file holding an ELF shared object for
// this machine: the ELF magic, 64 bits, little-endian, x86-64, and a
// shared-object or position-independent type. A Windows library (an "MZ"
// file), a text file or a library for another machine is not, nor is a FIFO,
// a device or a folder (none of which is ever waited on).
bool IsLoadableLibrary(const std::string& native_path);

// Opens the library at an absolute native path with every symbol bound at
// once and its names kept to itself. A relative path, which the system would
// look for along its own search path, is refused, and so is anything but a
// regular file. Opening the same file twice gives the same handle and needs
// two closes. Null on failure.
LibraryHandle OpenLibrary(const std::string& native_path);

// The address of an exported name, or null.
void* LibrarySymbol(LibraryHandle library, const std::string& name);

// Closes one opening of the library; the last close unloads it.
void CloseLibrary(LibraryHandle library);

}  // namespace platform
