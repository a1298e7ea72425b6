// Test helper: empties the built-in function table for a scope and puts the
// rows that were there back afterwards, so tests that count or add rows leave
// other tests' rows alone.
#pragma once

#include <vector>

#include "script/Code_Function.h"

class ScopedFunctionTable {
 public:
  ScopedFunctionTable() {
    for (int32_t id = 0; id < FunctionCount(); ++id) saved_.push_back(*GetFunction(id));
    ClearFunctionTable();
  }
  ~ScopedFunctionTable() {
    ClearFunctionTable();
    for (const RFunction& row : saved_) RegisterFunction(row.name, row.routine, row.argument_count);
  }
  ScopedFunctionTable(const ScopedFunctionTable&) = delete;
  ScopedFunctionTable& operator=(const ScopedFunctionTable&) = delete;

 private:
  std::vector<RFunction> saved_;
};
