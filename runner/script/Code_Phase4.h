// Tree simplification: names declared with var become locals, variables with
// a constant owner become fixed variables, and operators on constants are
// computed by the same operations the interpreter uses.
#pragma once

#include <cstdint>
#include <vector>

#include "script/Code_Main.h"

// Clears the collector's flag, walks the tree post-order and gives true when
// no error was recorded. `local_ids` receives every id declared with var,
// each once; locals read after their declaration carry their slot (the
// position there).
bool Simplify(const CCode* code, RToken& root, std::vector<int32_t>& local_ids);
