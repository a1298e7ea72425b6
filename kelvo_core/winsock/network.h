// The network library's handle tables and its lifetime as seen by the engine
// frame: the tables exist from load to unload, and a full closure of the
// engine tears the library down exactly as kelvo_core_online_sys_free does.
#pragma once

#include "platform/net/Platform_RawFile.h"

class CList;
class CBuffer;
class CSocket;

// Ends the socket layer, destroys every buffer and socket in the handle
// tables, closes every raw file, and empties every entry (the tables keep their
// length, so old handles name nothing). Safe to call at any time, also more
// than once and during unload in either order with the tables' own release.
void NetworkTeardown();

namespace network {

// The three handle tables: CBuffer*, CSocket* and file entries. A handle is an
// entry's index; freed entries are null and reused lowest first.
extern CList* buffers;
extern CList* sockets;
extern CList* files;

// Put the object into the first empty entry (or a new one) and return its
// handle, taking ownership; -1 when the table cannot grow (the object is
// destroyed, or the file closed).
int AddBuffer(CBuffer* buffer);
int AddSocket(CSocket* socket);
int AddFile(platform::net::FileHandle file);

}  // namespace network
