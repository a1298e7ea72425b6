// Private scratch folders: made so that nobody else's folder is ever taken
// over, and removed without following a link out of them. The game's rules
// (where, under which name, when) live with the caller. Game code reaches
// the machine only through platform/ (see platform/Platform_File.h).
#pragma once

#include <string>

namespace platform {

enum class PrivateFolderResult {
  Made,       // the folder is new, and only this user may enter it (mode 0700)
  NameTaken,  // something (a folder, a file, a link, dangling or not) has the name
  Failed,     // it cannot be made there at all (no parent, no permission, ...)
};

// Makes the folder, never reusing anything that has the name already.
PrivateFolderResult MakePrivateFolder(const std::string& path);

// Deletes the plain files and the links (as links) directly inside the
// folder, then the folder when that leaves it empty; subfolders and what
// they hold stay. Nothing happens when the name is a link rather than a
// folder, so nothing behind a swapped-in link is touched.
void RemovePrivateFolder(const std::string& path);
// The same without allocating, for a process that may be in any state (the
// quit watchdog).
void RemovePrivateFolder(const char* path);

}  // namespace platform
