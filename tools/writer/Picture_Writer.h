// The pictures of a game folder made into sprite frames and background
// images as the runner makes them from picture files: a BMP file of any
// kind the runner reads, keyed by its bottom-left pixel when transparent,
// cut into a strip of frames, and the sprite's bounding box by the
// runner's own rule.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Graphics_Bitmap32.h"
#include "tools/writer/Resource_Writer.h"

namespace gamewriter {

// The image of a BMP file. A 32-bit picture whose alpha marks see-through
// pixels keeps that alpha. Any other picture (a 32-bit one whose alpha is all
// 0 or all 255 included) is opaque and, when transparent, loses every pixel of
// its bottom-left pixel's colour to alpha 0, the edges smoothed when smooth
// is set too. False when the bytes are not a BMP file the runner reads.
bool ImageFromBmp(std::string_view bmp, bool transparent, bool smooth, CBitmap32& image);

// The image record of an image.
Image32 ImageRecordOf(const CBitmap32& image);

// A strip of count frames side by side, each the strip's width div count
// wide (the columns left over are dropped); empty when that is 0.
std::vector<Image32> StripFrames(const CBitmap32& strip, int32_t count);

// Gives the sprite the bounding box the runner's sprite computes in its mode:
// automatic (0) spans the opaque pixels of every frame when the sprite is
// transparent, the whole frame otherwise, as full image (1) always does; a
// manual box (2) stays as it is.
void ComputeBoundingBox(SpriteRecord& sprite);

}  // namespace gamewriter
