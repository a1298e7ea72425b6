// The instance the script benchmarks run their code for: one instance in a
// room of its own, made current the first time it is asked for.
#pragma once

#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"

namespace bench {

inline CInstance* ScriptSelf() {
  static CRoom room;
  static CInstance* self = [] {
    CurrentRoom = &room;
    return room.AddInstanceWithId(100001, 0, 0, 0);
  }();
  return self;
}

}  // namespace bench
