// Readable names of events, as run-time error reports show them.
#pragma once

#include <cstdint>
#include <string>

// "Create Event", " Step Event", "Keyboard Event for <Left> Key", ...
std::string EventName(int32_t type, int32_t number);
// The key name of a key code as event names write it ("<Enter>", "A-key").
std::string EventKeyName(int32_t key);
