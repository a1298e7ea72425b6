// The particle form's image list: the 15 pictures the built-in particle shapes
// are made from, drawn in code. Picture 0 is the colour picture every shape
// shares (plain white); pictures 1 to 14 are the brightness masks of shapes 0
// to 13 (pixel, disk, square, line, star, circle, ring, sphere, flare, spark,
// explosion, cloud, smoke, snow), each 64 x 64, centred on (32, 32) and fading
// out before the border.
#pragma once

#include <cstdint>

#include "base/Graphics_Bitmap32.h"

inline constexpr int32_t kParticleShapeCount = 14;
inline constexpr int32_t kParticleShapeSize = 64;
inline constexpr int32_t kParticleFormPictureCount = kParticleShapeCount + 1;

// Picture i of the list as an opaque 24-bit bitmap (masks are grey levels);
// an empty bitmap for an index outside 0..14.
TBitmap ParticleFormPicture(int32_t index);
