// The network library's lifetime as seen by the engine frame: the handle
// tables exist from load to unload, and a full closure of the engine tears the
// library down exactly as kelvo_core_online_sys_free does.
#pragma once

// Ends the socket layer, destroys every buffer and socket in the handle
// tables, closes every raw file, and empties every entry (the tables keep their
// length, so old handles name nothing). Safe to call at any time, also more
// than once and during unload in either order with the tables' own release.
void NetworkTeardown();
