// CBitmap32: the runner's in-memory picture (ARGB pixels, top row first), its
// constructors and edits, the platform bitmap it is made from, and BMP reading
// and writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CStream;

// Pixel formats a platform bitmap can come in; only 24 and 32 bits are taken as they are.
enum class TPixelFormat : uint8_t { pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit };

// A picture as the platform's toolkit holds it (what a BMP, icon, JPEG or GIF decodes to).
// Pixels are 0xAARRGGBB, top row first. For plain bitmaps the alpha byte is data that
// drawing ignores (it means something only for 32-bit bitmaps); for masked pictures
// (icons, GIFs) alpha is the mask and drawing blends by it.
struct TBitmap {
  int32_t width = 0;
  int32_t height = 0;
  TPixelFormat pixelFormat = TPixelFormat::pf24bit;
  bool masked = false;
  std::vector<uint32_t> pixels;

  // Sizes the bitmap to width x height zeroed pixels; false (and left empty) when
  // the size is negative or beyond the largest picture accepted.
  bool SetSize(int32_t newWidth, int32_t newHeight);
  bool Empty() const { return width <= 0 || height <= 0; }
};

// Inclusive pixel rectangle.
struct TRect32 {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const TRect32&) const = default;
};

class CBitmap32 {
 public:
  // Largest picture accepted from any source, in pixels (8192 x 8192).
  static constexpr int64_t kMaxPixels = int64_t(1) << 26;

  bool exists = false;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // width x height, empty when the image does not exist

  CBitmap32() = default;

  // width x height pixels when both are non-negative and the count is within
  // kMaxPixels; -1 otherwise. Computed in 64 bits, so no product overflows.
  static int64_t CheckedPixelCount(int64_t w, int64_t h);

  // Makes the image exist with width x height pixels of the given value; false and
  // empty when the size is refused.
  bool Allocate(int32_t w, int32_t h, uint32_t fill = 0);
  // Takes width x height little-endian ARGB pixels (bytes blue, green, red, alpha) as
  // the stream record stores them. False and empty when the size is refused or the
  // bytes are fewer than width x height x 4.
  bool AssignRecordPixels(int32_t w, int32_t h, const unsigned char* bytes, size_t size);
  void Clear();

  uint32_t& At(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

  // The stream record: version 540, exists, width, height and a compressed block of
  // width x height x 4 bytes. Another version gives an empty image and reads nothing
  // more; a negative or oversized size or a short block fails with StreamReadError.
  static constexpr int32_t kRecordVersion = 540;
  static std::unique_ptr<CBitmap32> CreateFromStream(CStream& stream);
  static std::unique_ptr<CBitmap32> CreateCopy(const CBitmap32* image);
  static std::unique_ptr<CBitmap32> CreatePart(const CBitmap32* image, int32_t left, int32_t top,
                                               int32_t w, int32_t h);
  static std::unique_ptr<CBitmap32> CreateSolid(int32_t w, int32_t h, uint32_t color);
  static std::unique_ptr<CBitmap32> CreateGradient(int32_t w, int32_t h, uint32_t color1,
                                                   uint32_t color2, int32_t kind);
  static std::unique_ptr<CBitmap32> CreateFromGraphic(const TBitmap* graphic, bool removeBackground,
                                                      bool smooth);
  static std::unique_ptr<CBitmap32> CreateFromBitmap(const TBitmap* bitmap, bool removeBackground,
                                                     bool smooth);
  static std::unique_ptr<CBitmap32> CreateFrom24BitBitmap(const TBitmap* bitmap,
                                                          bool removeBackground, bool smooth);
  static std::unique_ptr<CBitmap32> CreateFrom32BitBitmap(const TBitmap* bitmap,
                                                          bool removeBackground, bool smooth);

  void RemoveBackground();
  void SmoothEdges();
  void BleedEdgeColors();
  void SetAlphaFromBitmap(const CBitmap32* other);
  void Resize(int32_t newWidth, int32_t newHeight);
  TRect32 OpaqueBounds() const;
  std::unique_ptr<TBitmap> ToBitmap() const;

 private:
  bool Usable() const { return exists && width > 0 && height > 0; }
  void ApplySteps(bool removeBackground, bool smooth);
};

// Colour that pictures are laid on when their background is to be keyed out (BGR 32832).
constexpr uint32_t kKeyBackgroundColor = 32832;

// Decodes a BMP file (Windows and OS/2 headers; 1, 4, 8, 16, 24 and 32 bits; bit
// fields; RLE4 and RLE8; bottom-up and top-down). Every size from the file is checked
// before anything is allocated; false on any damage, leaving out empty.
bool LoadBMP(const unsigned char* data, size_t size, TBitmap& out);
// The same, as an image: alpha 255 except for 32-bit files, which keep their alpha byte.
bool LoadBMP(const unsigned char* data, size_t size, CBitmap32& out);
// Decodes a device-independent bitmap that starts with its info header (as icons
// embed it). heightOverride, when not 0, replaces the header's height.
bool LoadDIB(const unsigned char* data, size_t size, int32_t heightOverride, TBitmap& out,
             size_t* bytesUsed = nullptr);

// Encodes a 24-bit bottom-up BMP of the image's colours (alpha dropped).
std::vector<unsigned char> SaveBMP(const CBitmap32& image);
std::vector<unsigned char> SaveBMP(const TBitmap& bitmap);
// Writes SaveBMP's bytes to the file a game names (through the path resolver),
// replacing it atomically; false when writing fails.
bool SaveBitmapFile(const TBitmap& bitmap, std::string_view file_name);
