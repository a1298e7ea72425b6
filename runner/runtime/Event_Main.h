// Performing events: finding the action list of an instance's object (or an
// ancestor), running it through the action-list interpreter, the event
// lists and collision pairs the step phases walk, and the library
// initialization code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEvent;
class CInstance;
class CStream;

inline constexpr int32_t kEventNumberCount = 256;

// Rebuilds the event lists of types 0..10 and the collision pairs.
void BuildEventLists();
// Object indices, ascending, that have or inherit event (type, number).
const std::vector<int32_t>& EventList(int32_t type, int32_t number);
struct RCollisionPair {
  int32_t first;
  int32_t second;
};
const std::vector<RCollisionPair>& CollisionPairs();

// The event and the object of the parent chain in which it was found.
CEvent* FindEventWithOwner(int32_t object_index, int32_t type, int32_t number, int32_t& owner);

void ExecuteEvent(CInstance* self, CInstance* other, int32_t object_index, int32_t type,
                  int32_t number);
void ExecuteInstanceEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number);
void ExecuteEventForAll(int32_t type, int32_t number);
void ExecuteMoment(CInstance* self, CInstance* other, int32_t time_line, int32_t moment);
// action_inherited / event_inherited: the event of the parent of the object
// in which the running event was found.
void ExecuteInheritedEvent(CInstance* self, CInstance* other);

// Compiles and runs each text of the library initialization chapter.
void RunLibraryInitCode();
