// The precise mask the collision benchmarks place: a disc with a notch in a
// square sprite, as the record the runner loads.
#pragma once

#include <cmath>
#include <string>

#include "tools/writer/Resource_Writer.h"

namespace bench {

inline std::string DiscSpriteRecord(int size) {
  gamewriter::SpriteRecord record;
  record.width = size;
  record.height = size;
  record.xoffset = size / 2;
  record.yoffset = size / 2;
  record.bbox_left = 2;
  record.bbox_top = 2;
  record.bbox_right = size - 3;
  record.bbox_bottom = size - 3;
  gamewriter::Image32 image;
  image.width = size;
  image.height = size;
  const double radius = size / 2.0 - 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
      const bool inside =
          dx * dx + dy * dy <= radius * radius && !(x > size * 5 / 8 && std::abs(dy) < 3);
      image.pixels.push_back(inside ? 0xFF808080u : 0u);
    }
  }
  record.frames = {image};
  return gamewriter::SpriteRecordBytes(record);
}

}  // namespace bench
