// Sprite frames and background images from pictures, through the runner's
// own picture and sprite code.
#include "tools/writer/Picture_Writer.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/Support_Stream.h"
#include "runtime/Sprite_Class.h"

namespace gamewriter {

namespace {

// Whether a 32-bit picture's alpha tells pixels apart: all 0 is a fourth
// byte nobody filled, all 255 no see-through pixel at all.
bool UsesAlpha(const TBitmap& picture) {
  if (picture.pixelFormat != TPixelFormat::pf32bit || picture.pixels.empty()) return false;
  const auto [low, high] =
      std::minmax_element(picture.pixels.begin(), picture.pixels.end(),
                          [](uint32_t a, uint32_t b) { return (a >> 24) < (b >> 24); });
  return (*high >> 24) != 0 && (*low >> 24) != 255;
}

}  // namespace

bool ImageFromBmp(std::string_view bmp, bool transparent, bool smooth, CBitmap32& image) {
  TBitmap picture;
  if (!LoadBMP(reinterpret_cast<const unsigned char*>(bmp.data()), bmp.size(), picture))
    return false;
  const std::unique_ptr<CBitmap32> made =
      UsesAlpha(picture) ? CBitmap32::CreateFrom32BitBitmap(&picture, false, smooth)
                         : CBitmap32::CreateFromGraphic(&picture, transparent, smooth);
  image = std::move(*made);
  return image.exists;
}

Image32 ImageRecordOf(const CBitmap32& image) {
  Image32 record;
  record.exists = image.exists;
  record.width = image.width;
  record.height = image.height;
  record.pixels = image.pixels;
  return record;
}

std::vector<Image32> StripFrames(const CBitmap32& strip, int32_t count) {
  std::vector<Image32> frames;
  const int32_t width = count > 0 ? strip.width / count : 0;
  if (width <= 0) return frames;
  for (int32_t i = 0; i < count; ++i)
    frames.push_back(
        ImageRecordOf(*CBitmap32::CreatePart(&strip, i * width, 0, width, strip.height)));
  return frames;
}

void ComputeBoundingBox(SpriteRecord& sprite) {
  if (sprite.bbox_mode == 2) return;
  // The runner's sprite reads the record and computes the box as it would
  // for a sprite it loaded.
  const std::string bytes = SpriteRecordBytes(sprite);
  CStream stream(bytes.data(), bytes.size());
  CSprite read;
  if (!read.Load(stream)) return;
  read.ComputeBoundingBox();
  sprite.bbox_left = read.bbox_left;
  sprite.bbox_top = read.bbox_top;
  sprite.bbox_right = read.bbox_right;
  sprite.bbox_bottom = read.bbox_bottom;
}

}  // namespace gamewriter
