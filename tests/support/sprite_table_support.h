// Sprite records for tests, and loading one written by the game writer into
// the runner's sprite table, as a game file's sprite chapter would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Support_Stream.h"
#include "runtime/Sprite_Class.h"
#include "tools/writer/Resource_Writer.h"

namespace test_support {

// A 16 x 16 sprite with its origin at the top left and a box mask, or, with
// left_half_only, a precise mask of only its left half solid.
inline gamewriter::SpriteRecord SquareSpriteRecord(bool left_half_only) {
  gamewriter::SpriteRecord record;
  record.width = 16;
  record.height = 16;
  record.bbox_left = 0;
  record.bbox_top = 0;
  record.bbox_right = 15;
  record.bbox_bottom = 15;
  record.bbox_mode = 2;
  record.precise = left_half_only;
  gamewriter::Image32 image;
  image.width = 16;
  image.height = 16;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      image.pixels.push_back(!left_half_only || x < 8 ? 0xFF336699u : 0u);
  record.frames = {image};
  return record;
}

// The new sprite's index; a record that does not load fails the test.
inline int32_t LoadTableSprite(const gamewriter::SpriteRecord& record) {
  const std::string bytes = gamewriter::SpriteRecordBytes(record);
  const int32_t index = NewSprite();
  CStream stream(bytes.data(), bytes.size());
  EXPECT_TRUE(GetSprite(index)->Load(stream));
  return index;
}

}  // namespace test_support
