// An object's event of one code action, as the benchmarks that build games
// give their objects.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "tools/writer/Resource_Writer.h"

namespace bench {

inline gamewriter::ObjectRecord::Event CodeEvent(int32_t type, int32_t number, std::string code) {
  gamewriter::ObjectRecord::Event event;
  event.type = type;
  event.number = number;
  event.list.actions.push_back(gamewriter::ActionRecord::Code(std::move(code)));
  return event;
}

}  // namespace bench
