// Shared helpers of the script tests: a readable dump of compiled trees and
// compile shortcuts.
#pragma once

#include <string>
#include <string_view>

#include "script/Code_Main.h"

// One-line S-expression of a tree: constants as numbers or 'text', variables
// by name with their owner, operators by symbol.
std::string DumpTree(const RToken& node);

struct RCompileResult {
  bool ok = false;
  std::string error;  // the collected text when !ok
  std::string tree;   // DumpTree of the root when ok
  int32_t kind = 0;   // the code object's kind afterwards
};
RCompileResult CompileText(std::string_view text, bool expression);

// The message at the end of a collected text (after ": " of the position).
std::string MessageOf(const std::string& collected);
// The column the collected text names ("position N:").
int PositionOf(const std::string& collected);

// Names of the functions the test environment registers: f0 (no arguments),
// f1 (one), f2 (two), fany (any number).
