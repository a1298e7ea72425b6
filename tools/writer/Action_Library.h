// The standard action library as the authoring tool offers it: for each
// action the built-in function it calls, the kind of each argument, whether
// it is a question, and whether it offers the relative option and the
// choice of whom it applies to. Games name library actions by their
// function; the record written for one carries what the library says.
//
//   auto move = gamewriter::LibraryActionRecord("action_move", {"000010000", "4"});
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/writer/Resource_Writer.h"

namespace gamewriter {

// The library id the authoring tool gives its standard library.
inline constexpr int32_t kStandardLibraryId = 1;

struct LibraryAction {
  const char* function;
  // One letter per argument: 'e' an expression, 't' a text, 'b' a text or
  // an expression (by its first character), 'f' a font text.
  const char* kinds;
  bool question;
  bool relative;    // offers the relative option
  bool applies_to;  // offers the choice of self, other or an object
};

// Every action of the library, the six obsolete ones included.
std::span<const LibraryAction> LibraryActions();
// The action calling that function, or null.
const LibraryAction* FindLibraryAction(std::string_view function);

// The record of the library action with its arguments as the game writes
// them (texts for text arguments, expressions for the others). The argument
// count must be the action's: a mistake there throws std::invalid_argument.
ActionRecord LibraryActionRecord(std::string_view function, std::vector<std::string> arguments);

}  // namespace gamewriter
