// Reading back the BMP files that tests make the runner write.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "media/Graphics_Bitmap32.h"

// Reads a BMP file into image; false when it is missing or not a BMP.
inline bool ReadBitmapFile(const std::filesystem::path& path, CBitmap32& image) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  return LoadBMP(bytes.data(), bytes.size(), image);
}
