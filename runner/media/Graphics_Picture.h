// Picture files as the platform's picture loader reads them: BMP, icons, JPEG and GIF
// (metafiles cannot be drawn here, so they never load). Each decodes into a TBitmap;
// sizes from the file are checked before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Graphics_Bitmap32.h"

// An icon: the largest image of the file (most bits on a tie), masked by its AND mask
// or, for 32-bit images with alpha, by that alpha.
bool LoadICO(const unsigned char* data, size_t size, TBitmap& out);
// A JPEG picture as a 24-bit bitmap.
bool LoadJPEG(const unsigned char* data, size_t size, TBitmap& out);

// One image of a GIF file, placed on the logical screen.
struct TGifFrame {
  TBitmap image;  // masked: the transparent index has alpha 0
  int32_t left = 0;
  int32_t top = 0;
  // Disposal method of its graphic control extension: 0 none given, 1 do not dispose,
  // 2 restore to background, 3 restore to previous.
  int32_t disposal = 0;
  int32_t delayCentiseconds = 0;
};

struct TGifAnimation {
  int32_t width = 0;  // logical screen
  int32_t height = 0;
  std::vector<TGifFrame> frames;
};

// Every image of a GIF file. False when the images and the frames they
// become (one of the screen's size each) would hold more than
// CBitmap32::kMaxPixels pixels in all, as a damaged file is.
bool LoadGIFAnimation(const unsigned char* data, size_t size, TGifAnimation& out);
// The first image of a GIF on its logical screen, the rest of the screen transparent.
bool LoadGIF(const unsigned char* data, size_t size, TBitmap& out);
// Draws a frame onto a canvas of the screen's size, blending by its mask.
void DrawGifFrame(const TGifFrame& frame, TBitmap& canvas);

enum class TPictureKind { Unknown, Bitmap, Icon, Jpeg, Gif, Metafile };

// The kind by content (signature), which is what decides the decoder.
TPictureKind DetectPicture(const unsigned char* data, size_t size);
// Any picture kind by content; false for metafiles, unknown data and damage.
bool LoadPicture(const unsigned char* data, size_t size, TBitmap& out);
// Reads the file and loads it as a picture; false when it cannot be read.
bool LoadPictureFile(const std::string& path, TBitmap& out);
