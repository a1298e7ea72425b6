// Picture decoders: icons (ours), JPEG (libjpeg-turbo), GIF (giflib).
#include "media/Graphics_Picture.h"

#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/Platform_File.h"

namespace {

// Turns picture files held in memory into 32-bit ARGB bitmaps. The general loader looks at the
// leading bytes, not a file name, and passes the data to the matching decoder. Icons are parsed
// here with explicit bounds checks, while JPEG and GIF go through their libraries, with an error
// jump and a read callback as the links. The loaders clear the output before they begin. A GIF is
// decoded into separate frames, which are then painted onto a canvas of the screen's size.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
  // The bytes are widened before shifting, because a top byte of 128 or more shifted by 24 would
  // overflow a signed int.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

// ---------------------------------------------------------------------------
// Icons

bool LoadICO(const unsigned char* data, size_t size, TBitmap& out) {
  out = TBitmap{};
  // The size test stands first so that the header reads after it stay inside the data.
  if (data == nullptr || size < 6 || U16(data) != 0 || (U16(data + 2) != 1 && U16(data + 2) != 2))
    return false;
  const size_t count = U16(data + 4);
  // Each directory entry takes 16 bytes after the 6-byte header; dividing instead of multiplying
  // checks that they all fit.
  if (count == 0 || count > (size - 6) / 16) return false;
  // The largest image, the deepest on a tie.
  size_t best = count;
  // Starting below any real area makes the first entry win at once, so best ends as a valid index.
  int64_t bestArea = -1, bestBits = -1;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* e = data + 6 + i * 16;
    // A side is stored in one byte, where 0 stands for 256.
    const int64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    const int64_t bits = U16(e + 6);
    if (w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
      best = i;
      bestArea = w * h;
      bestBits = bits;
    }
  }
  const unsigned char* e = data + 6 + best * 16;
  const uint32_t length = U32(e + 8), offset = U32(e + 12);
  // The offset is tested first so that the subtraction cannot wrap below zero.
  if (offset > size || length > size - offset) return false;
  const unsigned char* image = data + offset;
  if (length >= 8 && std::memcmp(image, "\x89PNG", 4) == 0) return false;  // PNG icons: no decoder
  // The fields read below end at byte 16.
  if (length < 16) return false;
  // The header's height covers the colour bits and the mask.
  const int32_t fullHeight = int32_t(U32(image + 8));
  if (fullHeight <= 0 || fullHeight % 2 != 0) return false;
  // A 32-pixel icon therefore has 64 in its header. The halved height is passed to LoadDIB, and
  // the byte count it returns locates the mask.
  const int32_t h = fullHeight / 2;
  TBitmap colour;
  size_t used = 0;
  if (!LoadDIB(image, length, h, colour, &used)) return false;
  const int32_t w = colour.width;
  // A 32-bit image whose top bytes are all zero carries no usable alpha, so the mask decides
  // instead. One nonzero top byte is enough for the stored alpha to be kept.
  bool hasAlpha = false;
  if (U16(image + 14) == 32)
    for (uint32_t p : colour.pixels) hasAlpha |= (p >> 24) != 0;
  // The AND mask follows: 1 bit per pixel, rows bottom-up, padded to 32 bits.
  const uint64_t maskStride = ((uint64_t(w) + 31) / 32) * 4;
  // When the mask is cut short it is ignored and the pixels become opaque.
  const bool haveMask = used <= length && maskStride * uint64_t(h) <= length - used;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = colour.pixels[size_t(y) * size_t(w) + size_t(x)];
      if (hasAlpha) continue;
      bool transparent = false;
      if (haveMask) {
        // Row 0 of the bitmap is the top, but the mask starts with the bottom row, so the row
        // index is flipped.
        const unsigned char* row = image + used + size_t(uint64_t(h - 1 - y) * maskStride);
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        transparent = (row[x / 8] >> (7 - x % 8)) & 1;
      }
      p = transparent ? (p & 0xFFFFFF) : (p | 0xFF000000u);
    }
  }
  colour.masked = true;
  out = std::move(colour);
  return true;
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

// The library's own part must stay first: the error handler gets a pointer to it and casts that
// back to the whole struct to find the jump buffer.
struct TJpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg requires this handler not to return, and its default one ends the process. The jump goes
// back to DecodeJpeg, which reports failure.
void JpegErrorExit(j_common_ptr info) {
  longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1);
}
void JpegSilent(j_common_ptr, int) {}

// Everything between setjmp and the end lives outside this frame or is trivially
// destructible, so the long jump skips no destructor.
bool DecodeJpeg(const unsigned char* data, size_t size, TBitmap& out) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JpegErrorExit;
  error.mgr.emit_message = JpegSilent;
  // Must come before the decoding calls, since they can jump here. On such a jump setjmp returns
  // nonzero, and the decoder is released.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // libjpeg does not convert these two colour spaces to RGB, so CMYK is requested and converted
  // below. Other images arrive as blue, green, red and a filler byte, which matches the pixel
  // layout in little-endian memory.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  // The library's sizes are unsigned, so they are capped before the conversion to int32_t.
  if (!out.SetSize(int32_t(std::min<JDIMENSION>(info.image_width, 0x7FFFFFFF)),
                   int32_t(std::min<JDIMENSION>(info.image_height, 0x7FFFFFFF))) ||
      out.Empty()) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  // Rows are written straight into the pixel array, so the decoder's width, height and 4 bytes a
  // pixel must match it exactly.
  if (int64_t(info.output_width) != out.width || int64_t(info.output_height) != out.height ||
      info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Reading a row advances output_scanline, which both ends the loop and selects the next row.
  while (info.output_scanline < info.output_height) {
    auto* row = reinterpret_cast<unsigned char*>(
        &out.pixels[size_t(info.output_scanline) * size_t(out.width)]);
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  // Copied out before the decoder is destroyed.
  const bool adobeInverted = info.saw_Adobe_marker;
  jpeg_destroy_decompress(&info);
  for (uint32_t& p : out.pixels) {
    if (cmyk) {
      // CMYK rows: bytes C, M, Y, K; Adobe files store them inverted.
      uint32_t c = p & 0xFF, m = (p >> 8) & 0xFF, yv = (p >> 16) & 0xFF, k = p >> 24;
      // Brings plain files to the inverted form, where 255 means no ink, so a channel is just
      // colour times black. A plain C of 0 and K of 127 become 255 and 128, giving a red of 128.
      if (!adobeInverted) c = 255 - c, m = 255 - m, yv = 255 - yv, k = 255 - k;
      const uint32_t r = c * k / 255, g = m * k / 255, b = yv * k / 255;
      p = 0xFF000000u | (r << 16) | (g << 8) | b;
    } else {
      // The filler byte becomes full alpha.
      p |= 0xFF000000u;
    }
  }
  return true;
}

}  // namespace

bool LoadJPEG(const unsigned char* data, size_t size, TBitmap& out) {
  out = TBitmap{};
  if (data == nullptr || size < 4) return false;
  out.pixelFormat = TPixelFormat::pf24bit;
  if (!DecodeJpeg(data, size, out)) {
    out = TBitmap{};
    return false;
  }
  out.pixelFormat = TPixelFormat::pf24bit;
  return true;
}

// ---------------------------------------------------------------------------
// GIF

namespace {

// A read position over memory the caller owns; pos never passes size.
struct TGifSource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

// The callback giflib reads through. Near the end it returns fewer bytes than asked, which is how
// the library learns that the data has run out.
int GifRead(GifFileType* gif, GifByteType* buffer, int count) {
  auto* src = static_cast<TGifSource*>(gif->UserData);
  const size_t n = std::min(size_t(std::max(count, 0)), src->size - src->pos);
  std::memcpy(buffer, src->data + src->pos, n);
  src->pos += n;
  return int(n);
}

// Closes the GIF on every way out of DecodeGif, early returns included.
struct TGifCloser {
  GifFileType* gif;
  ~TGifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// Reads image after image with giflib's low-level calls, so every size is checked
// before a line buffer is made (its one-call reader allocates whatever a file asks).
bool DecodeGif(const unsigned char* data, size_t size, TGifAnimation& out, bool firstOnly) {
  TGifSource src{data, size, 0};
  int error = 0;
  TGifCloser file{DGifOpen(&src, GifRead, &error)};
  GifFileType* gif = file.gif;
  if (gif == nullptr) return false;
  if (gif->SWidth <= 0 || gif->SHeight <= 0 ||
      CBitmap32::CheckedPixelCount(gif->SWidth, gif->SHeight) < 0)
    return false;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  // Every image becomes a frame the size of the screen: the frames, like the
  // images decoded, hold no more pixels in all than one picture may.
  const int64_t screen = int64_t(gif->SWidth) * gif->SHeight;
  int64_t decoded = 0;
  // Settings from a graphics control extension, held until the image they precede has been read. A
  // transparent index of -1 matches no pixel.
  int transparent = -1, disposal = 0, delay = 0;
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType type;
    // A read error keeps the frames finished so far, so a file cut off after its second image
    // still gives two.
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return !out.frames.empty();
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return !out.frames.empty();
      // The first byte is the block's length, and the control block needs 4 bytes after it.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        transparent = gcb.TransparentColor;
        disposal = gcb.DisposalMode;
        delay = gcb.DelayTime;
      }
      // The remaining sub-blocks must be read through, or the next record would start in the
      // middle of this extension.
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return !out.frames.empty();
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return !out.frames.empty();
    const GifImageDesc& desc = gif->Image;
    // An image's own colour table takes precedence over the shared one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // Unlike a read error, a bad or excessive size rejects the whole file, even when earlier
    // frames were good.
    if (desc.Width <= 0 || desc.Height <= 0 ||
        CBitmap32::CheckedPixelCount(desc.Width, desc.Height) < 0)
      return false;
    decoded += int64_t(desc.Width) * desc.Height;
    // Both totals are checked before this frame's pixels are allocated. The second allows for the
    // coming frame: with two stored, it counts three full screens.
    if (decoded > CBitmap32::kMaxPixels ||
        screen * int64_t(out.frames.size() + 1) > CBitmap32::kMaxPixels)
      return false;
    TGifFrame frame;
    frame.left = desc.Left;
    frame.top = desc.Top;
    frame.disposal = disposal;
    frame.delayCentiseconds = delay;
    frame.image.pixelFormat = TPixelFormat::pf8bit;
    frame.image.masked = true;
    frame.image.SetSize(desc.Width, desc.Height);
    line.resize(size_t(desc.Width));
    // Interlaced images arrive in four passes of rows.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    // For 10 rows, the passes fill 0 and 8, then 4, then 2 and 6, then the odd rows. A plain image
    // takes one pass in order.
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kStart[pass] : 0;
      const int step = desc.Interlace ? kStep[pass] : 1;
      for (int y = start; y < desc.Height; y += step) {
        // The frame has not been stored yet, so a half-read image is dropped.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return !out.frames.empty();
        uint32_t* row = &frame.image.pixels[size_t(y) * size_t(desc.Width)];
        for (int x = 0; x < desc.Width; ++x) {
          const int index = line[size_t(x)];
          // An index beyond the colour table, or no table at all, gives a transparent pixel
          // instead of a read out of bounds.
          if (index == transparent || map == nullptr || index >= map->ColorCount) {
            row[x] = 0;
            continue;
          }
          const GifColorType& c = map->Colors[index];
          row[x] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
        }
      }
    }
    out.frames.push_back(std::move(frame));
    // The settings applied to the image just stored and must not carry over to the next.
    transparent = -1;
    disposal = 0;
    delay = 0;
    if (firstOnly) break;
  }
  return !out.frames.empty();
}

}  // namespace

bool LoadGIFAnimation(const unsigned char* data, size_t size, TGifAnimation& out) {
  out = TGifAnimation{};
  if (data == nullptr || size < 6 || std::memcmp(data, "GIF", 3) != 0) return false;
  if (!DecodeGif(data, size, out, false)) {
    out = TGifAnimation{};
    return false;
  }
  return true;
}

// Paints a frame at its offset, cutting off what falls outside the canvas. Transparent pixels
// leave what is already there, so successive frames build up. The frame's disposal is not acted on
// here.
void DrawGifFrame(const TGifFrame& frame, TBitmap& canvas) {
  const TBitmap& img = frame.image;
  for (int32_t y = 0; y < img.height; ++y) {
    // Added in 64 bits so that a large offset cannot overflow.
    const int64_t cy = int64_t(frame.top) + y;
    if (cy < 0 || cy >= canvas.height) continue;
    for (int32_t x = 0; x < img.width; ++x) {
      const int64_t cx = int64_t(frame.left) + x;
      if (cx < 0 || cx >= canvas.width) continue;
      const uint32_t p = img.pixels[size_t(y) * size_t(img.width) + size_t(x)];
      if ((p >> 24) != 0) canvas.pixels[size_t(cy * canvas.width + cx)] = p;
    }
  }
}

bool LoadGIF(const unsigned char* data, size_t size, TBitmap& out) {
  out = TBitmap{};
  TGifAnimation gif;
  if (data == nullptr || size < 6 || std::memcmp(data, "GIF", 3) != 0) return false;
  if (!DecodeGif(data, size, gif, true)) return false;
  // The result has the size of the GIF's screen, not of its first image, which may be smaller and
  // offset.
  if (!out.SetSize(gif.width, gif.height)) return false;
  out.pixelFormat = TPixelFormat::pf8bit;
  out.masked = true;
  // A successful decode has at least one frame, so front() is valid.
  DrawGifFrame(gif.frames.front(), out);
  return true;
}

// ---------------------------------------------------------------------------
// Any picture

TPictureKind DetectPicture(const unsigned char* data, size_t size) {
  // Four bytes are the most that any test below reads.
  if (data == nullptr || size < 4) return TPictureKind::Unknown;
  if (data[0] == 'B' && data[1] == 'M') return TPictureKind::Bitmap;
  if (data[0] == 0xFF && data[1] == 0xD8) return TPictureKind::Jpeg;
  if (std::memcmp(data, "GIF8", 4) == 0) return TPictureKind::Gif;
  if (data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0)
    return TPictureKind::Icon;
  // Placeable and plain Windows metafiles, and enhanced metafiles.
  if (U32(data) == 0x9AC6CDD7u || U32(data) == 1 || U32(data) == 0x00090001u)
    return TPictureKind::Metafile;
  return TPictureKind::Unknown;
}

bool LoadPicture(const unsigned char* data, size_t size, TBitmap& out) {
  out = TBitmap{};
  // Detection looks at a few bytes, so the chosen loader still checks the data and can refuse it.
  switch (DetectPicture(data, size)) {
    case TPictureKind::Bitmap:
      return LoadBMP(data, size, out);
    case TPictureKind::Icon:
      return LoadICO(data, size, out);
    case TPictureKind::Jpeg:
      return LoadJPEG(data, size, out);
    case TPictureKind::Gif:
      return LoadGIF(data, size, out);
    default:
      return false;  // metafiles cannot be drawn here
  }
}

bool LoadPictureFile(const std::string& path, TBitmap& out) {
  out = TBitmap{};
  std::vector<unsigned char> bytes;
  // The file's bytes live just for this call; the bitmap holds the decoded pixels.
  if (!platform::ReadWholeFile(path, bytes)) return false;
  return LoadPicture(bytes.data(), bytes.size(), out);
}
