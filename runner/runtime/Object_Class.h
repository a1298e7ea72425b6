// CObject: the resource instances are made from (sprite, flags, depth,
// parent, mask and events), and the object table with its names.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/Event_Class.h"

class CStream;

// Event types 0 to 10: create, destroy, alarm, step, collision, keyboard,
// mouse, other, draw, key press, key release.
inline constexpr int32_t kEventTypeCount = 11;
inline constexpr int32_t kCollisionEvent = 4;
// Highest event number an object keeps: key codes, alarms, other events and
// object indices (the collision events) all lie far below it.
inline constexpr int32_t kMaxEventNumber = 65535;

class CObject {
 public:
  static constexpr int32_t kRecordVersion400 = 400;
  static constexpr int32_t kRecordVersion430 = 430;

  // Defaults, every event freed.
  void Clear();
  bool LoadFromStream(CStream& stream);

  // None for a type outside 0..10, or a number outside 0..kMaxEventNumber.
  CEvent* GetOrCreateEvent(int32_t type, int32_t number);
  // The own event when it holds at least one action; no parent search.
  CEvent* GetEvent(int32_t type, int32_t number) const;
  bool HasEventType(int32_t type) const;
  bool HasEventTypeWithParents(int32_t type) const;
  // The own or inherited event (see FindObjectEvent).
  CEvent* FindEvent(int32_t type, int32_t number) const;
  // Whether index is this object's parent, grandparent and so on.
  bool HasAncestor(int32_t index) const;
  // Prepares every event of types 0..10 with the error context's type and
  // number set; false at the first failure.
  bool Compile();

  // Own events of one type by number, empty ones included.
  const std::map<int32_t, CEventPtr>& Events(int32_t type) const {
    return events_[size_t(type)];
  }

  int32_t sprite = -1;
  bool solid = false;
  bool visible = true;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -1;
  int32_t mask = -1;

 private:
  std::array<std::map<int32_t, CEventPtr>, kEventTypeCount> events_;
};

// --- The object table ---------------------------------------------------------

void ClearObjectResources();
// The objects chapter (version 400, common table form).
bool LoadObjectResources(CStream& stream);
// Sizes the table to count empty slots (the chapter reader's resize).
void ResizeObjectResources(int32_t count);
// Reads one object record into slot index under that name.
bool ReadObjectResource(CStream& stream, int32_t index, const std::string& name);
// Prepares every existing object with the error context's object set.
bool CompileObjectResources();

int32_t ObjectResourceCount();
bool ObjectResourceExists(int32_t index);
CObject* GetObjectResource(int32_t index);
const std::string& ObjectResourceName(int32_t index);
int32_t FindObjectResource(std::string_view name);
int32_t NewObjectResource();
bool DeleteObjectResource(int32_t index);
// Whether giving object index the parent would make its parent chain come
// back to itself (the parent being the object or one of its descendants).
bool ParentMakesCycle(int32_t index, int32_t parent);

// The search of an event from object index: the object, then its ancestors;
// for a collision event with an existing object, then also the events with
// that object's ancestors. owner (when given) receives the index of the
// object in which the event was found, or -1. Every walk up a parent chain
// stops after as many steps as there are objects, so a cycle cannot hang it.
CEvent* FindObjectEvent(int32_t index, int32_t type, int32_t number, int32_t* owner = nullptr);

// The object whose event an inherited call runs: the parent of the context's
// object, or -1 when there is none or the context is not an object event (a
// time-line moment's context names a time line, not an object).
int32_t InheritedEventParent(int32_t context_object, int32_t context_type);
