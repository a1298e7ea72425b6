// Reading back the BMP files that tests make the runner write.
#pragma once

#include <filesystem>
#include <vector>

#include "base/Graphics_Bitmap32.h"
#include "platform/Platform_File.h"

// Reads a BMP file into image; false when it is missing or not a BMP.
inline bool ReadBitmapFile(const std::filesystem::path& path, CBitmap32& image) {
  std::vector<unsigned char> bytes;
  return platform::ReadWholeFile(path.string(), bytes) &&
         LoadBMP(bytes.data(), bytes.size(), image);
}
