// Loads a sprite record written by the game writer into the runner's sprite
// table, as a game file's sprite chapter would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/Sprite_Class.h"
#include "runtime/Support_Stream.h"
#include "tools/writer/Resource_Writer.h"

namespace test_support {

// The new sprite's index; a record that does not load fails the test.
inline int32_t LoadTableSprite(const gamewriter::SpriteRecord& record) {
  const std::string bytes = gamewriter::SpriteRecordBytes(record);
  const int32_t index = NewSprite();
  CStream stream(bytes.data(), bytes.size());
  EXPECT_TRUE(GetSprite(index)->Load(stream));
  return index;
}

}  // namespace test_support
