// The room's instance lists: the active instances in list order and, per
// object, the family list of its own instances and those of its descendants.
// Only what the variable store and the with statement need is here so far.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/Instance_Class.h"

// The parent of an object index, or a negative value for none. The object
// table installs its own; without one no object has a parent.
using ObjectParentLookup = int32_t (*)(int32_t object_index);
void SetObjectParentLookup(ObjectParentLookup lookup);
// Whether object is ancestor or one of its descendants. Parent chains are
// followed for a bounded number of steps, so a cycle cannot hang the game.
bool ObjectIsOrDescends(int32_t object, int32_t ancestor);

class CRoom {
 public:
  CRoom() = default;
  virtual ~CRoom() = default;
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Active instances, in list order.
  int32_t InstanceCount() const { return static_cast<int32_t>(instances_.size()); }
  // The i-th active instance, nil out of range.
  CInstance* GetInstance(int32_t i) const {
    return i >= 0 && i < InstanceCount() ? instances_[static_cast<size_t>(i)].get() : nullptr;
  }
  // The active instances of object and its descendants, in list order.
  int32_t ObjectInstanceCount(int32_t object);
  // The n-th of them, nil for a bad index.
  CInstance* ObjectInstance(int32_t object, int32_t n);

  // Appends an instance to the active list and gives it.
  CInstance* AddInstance(std::unique_ptr<CInstance> instance);
  CInstance* AddInstance(int32_t id, int32_t object_index) {
    return AddInstance(std::make_unique<CInstance>(id, object_index));
  }
  // Frees the instances marked deleted (after the step, never while code runs).
  void RemoveDeletedInstances();
  // Frees every instance.
  void ClearInstances();
  // Family lists are rebuilt after this; the object table calls it when
  // parents change.
  void InvalidateFamilies() { families_.clear(); }

 private:
  const std::vector<CInstance*>& Family(int32_t object);

  std::vector<std::unique_ptr<CInstance>> instances_;
  // Cached family lists by object index, dropped whenever the list changes.
  std::vector<std::unique_ptr<std::vector<CInstance*>>> families_;
};

// The room being played, or null before the first room is entered.
extern CRoom* CurrentRoom;
