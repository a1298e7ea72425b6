// Picture files that tests make with the libraries' own writers: JPEG
// through libjpeg and GIF through giflib.
#pragma once

#include <gif_lib.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace picture_files {

using Bytes = std::vector<unsigned char>;

// A JPEG of w x h from 0x00RRGGBB pixels, at top quality.
inline Bytes MakeJpeg(int w, int h, const std::vector<uint32_t>& rgb) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error manager has to be in place before the compressor is created, since creation already
  // reports its failures through it.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  // With a null buffer libjpeg allocates one itself and enlarges it as needed; mem and memSize are
  // final only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &mem, &memSize);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set first.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgb[size_t(y * w + x)];
      // 0x00FF8000 becomes the bytes 255, 128, 0.
      row[size_t(x) * 3] = uint8_t(c >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(c);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(mem, mem + memSize);
  // Destroying the compressor leaves the output buffer to the caller, so it is freed here once
  // copied.
  free(mem);
  return out;
}

// Appends to the Bytes given to EGifOpen as user data; giflib takes a count smaller than asked for
// as a write error.
inline int GifWrite(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

struct GifImage {
  int left, top, w, h;
  // Palette indices, w * h of them, row by row from the top even when interlace is set.
  std::vector<GifPixelType> indices;
  int transparent;  // -1: none
  int disposal;
  bool interlace = false;
};

// A GIF with a 4-colour global map: black, red, green, blue.
inline Bytes MakeGif(int sw, int sh, const std::vector<GifImage>& images) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  // The version goes out with the screen descriptor, so it must be chosen before that.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, sw, sh, 2, 0, map);
  for (const GifImage& img : images) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = img.disposal;
    gcb.TransparentColor = img.transparent;
    gcb.DelayTime = 7;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    // A graphics control block applies to the image that follows it, hence its place before the
    // descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
    EGifPutImageDesc(gif, img.left, img.top, img.w, img.h, img.interlace, nullptr);
    // The writer takes rows in file order, which for interlaced images is by pass.
    std::vector<int> order;
    if (img.interlace) {
      // Ten rows go out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < img.h; y += step[p]) order.push_back(y);
    } else {
      for (int y = 0; y < img.h; ++y) order.push_back(y);
    }
    for (int y : order) {
      // A copy, because EGifPutLine takes a mutable line and may mask its pixels in place.
      std::vector<GifPixelType> line(img.indices.begin() + y * img.w,
                                     img.indices.begin() + (y + 1) * img.w);
      EGifPutLine(gif, line.data(), img.w);
    }
  }
  // Closing writes the trailer, so out is complete only after this.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace picture_files
