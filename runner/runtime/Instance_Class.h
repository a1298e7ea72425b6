// One instance of an object living in a room. Only identity, object, own
// variables and the deleted and deactivated flags are here so far; position,
// motion, image and the rest join this class as the game model grows.
#pragma once

#include <cstdint>

#include "runtime/Variable_Class.h"

class CInstance {
 public:
  CInstance() = default;
  CInstance(int32_t instance_id, int32_t object) : id(instance_id), object_index(object) {}
  virtual ~CInstance() = default;
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;

  int32_t id = 0;
  // The object this is an instance of: an index into the object table, so
  // the instance never dangles when the object table changes.
  int32_t object_index = 0;
  // The instance's own variables.
  CVariableList variables;
  // Destroyed: skipped by every query, removed from the room after the step.
  bool deleted = false;
  // Asked to move to (or stay in) the deactivated list.
  bool deactivated = false;
};
