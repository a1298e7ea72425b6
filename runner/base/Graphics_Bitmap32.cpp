// CBitmap32 constructors and edits, and the BMP reader and writer.
#include "base/Graphics_Bitmap32.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/Support_Color.h"
#include "base/Support_Stream.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Path.h"

namespace {

// Keeps pictures as 32-bit ARGB pixels, top row first, with exists, width, height and pixels
// changed together. Gradients, graphics and bitmaps are first drawn or copied into a TBitmap, then
// pass through CreateFrom24BitBitmap, where ApplySteps optionally cuts out the background and
// softens its edge. Sizes from callers and files go through CheckedPixelCount before memory is
// taken for them. Reading runs from LoadBMP or LoadDIB through DecodeDib, which parses the header,
// then the colour table, then the rows. Saving goes the other way through Write24, which drops
// alpha.
constexpr uint32_t kOpaque = 0xFF000000u;

// The result has alpha 0, so it serves both to compare colours without their alpha and to store a
// fully transparent pixel that still remembers its colour.
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
uint32_t Alpha(uint32_t argb) { return argb >> 24; }

// The device colour of a BGR script colour, opaque.
uint32_t OpaqueFromColor(uint32_t bgr) { return kOpaque | SwapRedBlue(bgr); }

}  // namespace

// ---------------------------------------------------------------------------
// TBitmap

bool TBitmap::SetSize(int32_t newWidth, int32_t newHeight) {
  // The format is left as it was, so callers set pixelFormat themselves. After a refused size the
  // bitmap is 0 x 0 with no pixels, never the old picture under a new size.
  const int64_t count = CBitmap32::CheckedPixelCount(newWidth, newHeight);
  pixels.clear();
  if (count < 0) {
    width = height = 0;
    return false;
  }
  width = newWidth;
  height = newHeight;
  pixels.assign(size_t(count), 0);
  return true;
}

// ---------------------------------------------------------------------------
// CBitmap32: storage

int64_t CBitmap32::CheckedPixelCount(int64_t w, int64_t h) {
  // Each side is tested before the multiplication, so a huge 64-bit side never enters the product.
  // A side of 0 is accepted and gives a count of 0; only -1 means refusal.
  if (w < 0 || h < 0 || w > kMaxPixels || h > kMaxPixels) return -1;
  const int64_t count = w * h;
  return count > kMaxPixels ? -1 : count;
}

// A 0-sized image still counts as existing. A refused size leaves the image cleared, so callers
// that ignore the result end up with a missing image, not a half-built one.
bool CBitmap32::Allocate(int32_t w, int32_t h, uint32_t fill) {
  const int64_t count = CheckedPixelCount(w, h);
  if (count < 0) {
    Clear();
    return false;
  }
  exists = true;
  width = w;
  height = h;
  pixels.assign(size_t(count), fill);
  return true;
}

bool CBitmap32::AssignRecordPixels(int32_t w, int32_t h, const unsigned char* bytes, size_t size) {
  const int64_t count = CheckedPixelCount(w, h);
  // Dividing size by 4 avoids multiplying count. 15 bytes hold 3 whole pixels, so a 2 x 2 image is
  // refused; surplus bytes are ignored. Null bytes are accepted only when there are no pixels to
  // read.
  if (count < 0 || uint64_t(count) > size / 4 || (count > 0 && bytes == nullptr)) {
    Clear();
    return false;
  }
  Allocate(w, h);
  for (size_t i = 0; i < size_t(count); ++i) {
    const unsigned char* p = bytes + i * 4;
    // The bytes are joined lowest first, blue, green, red, alpha, so a record reads the same
    // whatever the byte order of the machine.
    pixels[i] =
        uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  return true;
}

void CBitmap32::Clear() {
  exists = false;
  width = height = 0;
  pixels.clear();
  // clear() alone keeps the vector's capacity; this asks for the memory itself to be given back.
  pixels.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// CBitmap32: constructors

std::unique_ptr<CBitmap32> CBitmap32::CreateFromStream(CStream& stream) {
  // The read order is the record's layout: version, exists flag, width, height, compressed pixels.
  // Another version or a false flag returns a missing image at once and reads nothing further,
  // while a damaged size or pixel block throws.
  auto result = std::make_unique<CBitmap32>();
  if (stream.ReadInteger() != kRecordVersion) return result;
  if (!stream.ReadBoolean()) return result;
  const int32_t w = stream.ReadInteger();
  const int32_t h = stream.ReadInteger();
  // Checked before the pixel block is read, so a bad size is reported as such and not as missing
  // pixels.
  if (CheckedPixelCount(w, h) < 0) throw StreamReadError("image size out of range");
  std::unique_ptr<CStream> block = stream.ReadCompressedStream();
  if (!result->AssignRecordPixels(w, h, block->Memory(), size_t(block->Size())))
    throw StreamReadError("image pixels shorter than its size");
  return result;
}

// A null source gives a missing image, so the result itself is never null.
std::unique_ptr<CBitmap32> CBitmap32::CreateCopy(const CBitmap32* image) {
  auto result = std::make_unique<CBitmap32>();
  if (image != nullptr) *result = *image;
  return result;
}

std::unique_ptr<CBitmap32> CBitmap32::CreatePart(const CBitmap32* image, int32_t left, int32_t top,
                                                 int32_t w, int32_t h) {
  auto result = std::make_unique<CBitmap32>();
  // A part that reaches outside the source gives a missing image; it is not clipped. The sums are
  // made in 64 bits because left + w can exceed the int32_t range.
  if (image == nullptr || !image->exists || left < 0 || top < 0 || w < 0 || h < 0 ||
      int64_t(left) + w > image->width || int64_t(top) + h > image->height)
    return result;
  result->Allocate(w, h);
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(&image->pixels[size_t(top + y) * size_t(image->width) + size_t(left)], size_t(w),
                &result->pixels[size_t(y) * size_t(w)]);
  return result;
}

std::unique_ptr<CBitmap32> CBitmap32::CreateSolid(int32_t w, int32_t h, uint32_t color) {
  auto result = std::make_unique<CBitmap32>();
  // Sides below 1 are raised to 1. A size above the limit makes Allocate clear the result, which
  // then comes back as missing.
  result->Allocate(std::max(1, w), std::max(1, h), OpaqueFromColor(color));
  return result;
}

namespace {

// The few strokes of a GDI canvas the gradients need, on a 24-bit bitmap, clipped.
struct TPainter {
  // Held by reference: the bitmap must outlive the painter and keep its size while strokes are
  // drawn.
  TBitmap& bmp;

  // Both axes are clipped here, so callers may pass coordinates outside the bitmap; an empty or
  // reversed range draws nothing.
  void Span(int64_t x0, int64_t x1, int64_t y, uint32_t argb) {
    if (y < 0 || y >= bmp.height) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, bmp.width);
    for (int64_t x = x0; x < x1; ++x) bmp.pixels[size_t(y * bmp.width + x)] = argb;
  }
  // Pixels [x0, x1) x [y0, y1): lines exclude their end point, rectangles their right
  // and bottom edge.
  void Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t argb) {
    for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y1, bmp.height); ++y)
      Span(x0, x1, y, argb);
  }
  // An ellipse filling the box [x0, x1) x [y0, y1): a pixel belongs when its centre
  // lies inside.
  void Ellipse(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t argb) {
    // An empty box would give a radius of 0 and a division by zero below.
    if (x1 <= x0 || y1 <= y0) return;
    const double cx = double(x0 + x1) / 2, cy = double(y0 + y1) / 2;
    const double rx = double(x1 - x0) / 2, ry = double(y1 - y0) / 2;
    for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y1, bmp.height); ++y) {
      const double dy = (double(y) + 0.5 - cy) / ry;
      // From the ellipse equation: at relative height dy the half width is rx * sqrt(1 - dy²). In
      // a 4 x 4 box row 0 has dy = -0.75 and half about 1.32, so columns 1 and 2 are painted.
      const double q = 1 - dy * dy;
      // Guards the square root against a negative argument.
      if (q < 0) continue;
      const double half = rx * std::sqrt(q);
      // Columns whose centre x + 0.5 lies within [cx - half, cx + half].
      const int64_t from = int64_t(std::ceil(cx - half - 0.5));
      const int64_t to = int64_t(std::floor(cx + half - 0.5)) + 1;
      // Cut to the box as well, so rounding cannot push the ellipse past its own edges.
      Span(std::max(from, x0), std::min(to, x1), y, argb);
    }
  }
};

}  // namespace

// Draws on an opaque black 24-bit bitmap and converts it at the end without background removal, so
// the gradient comes out fully opaque. Sides below 1 count as 1; a size above the limit gives a
// missing image.
std::unique_ptr<CBitmap32> CBitmap32::CreateGradient(int32_t w, int32_t h, uint32_t color1,
                                                     uint32_t color2, int32_t kind) {
  TBitmap bmp;
  bmp.pixelFormat = TPixelFormat::pf24bit;
  if (!bmp.SetSize(std::max(1, w), std::max(1, h))) return std::make_unique<CBitmap32>();
  std::fill(bmp.pixels.begin(), bmp.pixels.end(), kOpaque);
  const int64_t W = bmp.width, H = bmp.height;
  TPainter paint{bmp};
  auto blend = [&](double t) { return OpaqueFromColor(BlendColors(color1, color2, t)); };
  // One step of a gradient of n + 1 steps: blend(0) when there is a single step.
  auto ratio = [](int64_t i, int64_t n) { return n == 0 ? 0.0 : double(i) / double(n); };
  switch (kind) {
    case 0:
      // The ratio stops short of 1: with W = 4 the columns get 0, 0.25, 0.5 and 0.75.
      for (int64_t i = 0; i < W; ++i) paint.Fill(i, 0, i + 1, H, blend(double(i) / double(W)));
      break;
    case 1:
      for (int64_t i = 0; i < H; ++i) paint.Fill(0, i, W, i + 1, blend(double(i) / double(H)));
      break;
    case 2:
    case 3: {
      // Nested shapes, each one pixel further in on every side, are painted over one another from
      // the outside in, so each leaves only its rim visible. The order matters: painted the other
      // way, the largest would cover the rest. In a 5 x 5 picture n = 2 and the last square is the
      // single centre pixel, at ratio 1.
      const int64_t n = std::min(W, H) / 2;
      // Ellipses do not reach the corners of their box, so the first colour is laid under them.
      if (kind == 3) paint.Fill(0, 0, W, H, OpaqueFromColor(color1));
      for (int64_t l = 0; l <= n; ++l) {
        if (kind == 2)
          paint.Fill(l, l, W - l, H - l, blend(ratio(l, n)));
        else
          paint.Ellipse(l, l, W - l, H - l, blend(ratio(l, n)));
      }
      break;
    }
    case 4: {
      // Columns are painted in pairs from both sides to the middle. At i = 0 the right one is
      // column W, which is clipped. With W = 4 the columns get the ratios 0, 0.5, 1 and 0.5.
      const int64_t m = W / 2;
      for (int64_t i = 0; i <= m; ++i) {
        const uint32_t c = blend(ratio(i, m));
        paint.Fill(i, 0, i + 1, H, c);
        paint.Fill(W - i, 0, W - i + 1, H, c);
      }
      break;
    }
    case 5: {
      // The same pairing as kind 4, with rows in place of columns.
      const int64_t m = H / 2;
      for (int64_t i = 0; i <= m; ++i) {
        const uint32_t c = blend(ratio(i, m));
        paint.Fill(0, i, W, i + 1, c);
        paint.Fill(0, H - i, W, H - i + 1, c);
      }
      break;
    }
    default:
      break;  // another kind paints nothing: the fresh bitmap stays black
  }
  return CreateFrom24BitBitmap(&bmp, false, false);
}

std::unique_ptr<CBitmap32> CBitmap32::CreateFromGraphic(const TBitmap* graphic,
                                                        bool removeBackground, bool smooth) {
  if (graphic == nullptr) return std::make_unique<CBitmap32>();
  TBitmap canvas;
  canvas.pixelFormat = TPixelFormat::pf32bit;
  // An empty graphic still gets a canvas of at least 1 x 1, which keeps its fill because the copy
  // loops then have nothing to copy.
  if (!canvas.SetSize(std::max(1, graphic->width), std::max(1, graphic->height)))
    return std::make_unique<CBitmap32>();
  // Must come before the drawing: masked-out pixels leave this colour showing. RemoveBackground
  // takes its key from the bottom-left pixel, so these areas become transparent when that corner
  // is masked out too.
  if (removeBackground)
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), OpaqueFromColor(kKeyBackgroundColor));
  const int32_t w = std::min(graphic->width, canvas.width);
  const int32_t h = std::min(graphic->height, canvas.height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t src = graphic->pixels[size_t(y) * size_t(graphic->width) + size_t(x)];
      uint32_t& dst = canvas.pixels[size_t(y) * size_t(canvas.width) + size_t(x)];
      // Without a mask the alpha byte means nothing here: the pixel is copied as it is, and the
      // later 24-bit step makes it opaque.
      if (!graphic->masked) {
        dst = src;
        continue;
      }
      const uint32_t a = Alpha(src);
      if (a == 255) {
        dst = src;
      } else if (a != 0) {
        uint32_t out = kOpaque;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
          // Adding 127 rounds the division to the nearest value. For s = 200, a = 128 and d = 100
          // it is (25600 + 12700 + 127) / 255 = 150.
          out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
        }
        dst = out;
      }
    }
  }
  return CreateFromBitmap(&canvas, removeBackground, smooth);
}

std::unique_ptr<CBitmap32> CBitmap32::CreateFromBitmap(const TBitmap* bitmap, bool removeBackground,
                                                       bool smooth) {
  if (bitmap == nullptr) return std::make_unique<CBitmap32>();
  if (bitmap->pixelFormat == TPixelFormat::pf24bit)
    return CreateFrom24BitBitmap(bitmap, removeBackground, smooth);
  // Any other format goes through a 24-bit copy, which drops alpha.
  TBitmap copy = *bitmap;
  copy.pixelFormat = TPixelFormat::pf24bit;
  copy.masked = false;
  for (uint32_t& p : copy.pixels) p = kOpaque | Rgb(p);
  return CreateFrom24BitBitmap(&copy, removeBackground, smooth);
}

std::unique_ptr<CBitmap32> CBitmap32::CreateFrom24BitBitmap(const TBitmap* bitmap,
                                                            bool removeBackground, bool smooth) {
  auto result = std::make_unique<CBitmap32>();
  // A refused size gives -1, which as size_t is a huge number that no pixel vector matches, so
  // this one comparison catches both a bad size and a wrong pixel count.
  if (bitmap == nullptr || bitmap->pixelFormat != TPixelFormat::pf24bit ||
      bitmap->pixels.size() != size_t(CheckedPixelCount(bitmap->width, bitmap->height)))
    return result;
  result->Allocate(bitmap->width, bitmap->height);
  for (size_t i = 0; i < result->pixels.size(); ++i)
    result->pixels[i] = kOpaque | Rgb(bitmap->pixels[i]);
  result->ApplySteps(removeBackground, smooth);
  return result;
}

std::unique_ptr<CBitmap32> CBitmap32::CreateFrom32BitBitmap(const TBitmap* bitmap,
                                                            bool removeBackground, bool smooth) {
  auto result = std::make_unique<CBitmap32>();
  if (bitmap == nullptr || bitmap->pixelFormat != TPixelFormat::pf32bit ||
      bitmap->pixels.size() != size_t(CheckedPixelCount(bitmap->width, bitmap->height)))
    return result;
  result->Allocate(bitmap->width, bitmap->height);
  // Unlike the 24-bit path, alpha is taken over from the bitmap as it stands.
  result->pixels = bitmap->pixels;
  result->ApplySteps(removeBackground, smooth);
  return result;
}

// Smoothing works outward from transparent pixels, so it must follow the removal, and smooth has
// no effect unless the background is removed.
void CBitmap32::ApplySteps(bool removeBackground, bool smooth) {
  if (!removeBackground) return;
  RemoveBackground();
  if (smooth) SmoothEdges();
}

// ---------------------------------------------------------------------------
// CBitmap32: edits

void CBitmap32::RemoveBackground() {
  if (!Usable()) return;
  // The key is the colour of the bottom-left pixel. Every pixel of that colour becomes
  // transparent, also one enclosed by the picture, and its alpha plays no part in the comparison.
  const uint32_t key = Rgb(At(0, height - 1));
  for (uint32_t& p : pixels)
    if (Rgb(p) == key) p = Rgb(p);
  BleedEdgeColors();
}

// Gives transparent pixels next to the picture a neighbour's colour while they stay transparent,
// so filtering across the edge mixes in the picture's colour and not the key colour. The first
// visible neighbour wins, in the order left, right, above, below; diagonals do not count. The
// border is one pixel thick.
void CBitmap32::BleedEdgeColors() {
  if (!Usable()) return;
  // Alphas do not change, so only pixels opaque before the pass are ever read.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t& p = At(x, y);
      if (Alpha(p) != 0) continue;
      const int32_t nx[4] = {x - 1, x + 1, x, x};
      const int32_t ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= width || ny[k] >= height) continue;
        const uint32_t q = At(nx[k], ny[k]);
        if (Alpha(q) != 0) {
          p = Rgb(q);
          break;
        }
      }
    }
  }
}

// Each transparent pixel takes 32 from the alpha of its visible neighbours, diagonals included,
// and the losses add up. An opaque pixel on a straight edge touches three transparent ones and
// ends at 255 - 96 = 159.
void CBitmap32::SmoothEdges() {
  if (!Usable()) return;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (Alpha(At(x, y)) != 0) continue;
      for (int32_t v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v) {
        for (int32_t u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u) {
          uint32_t& q = At(u, v);
          // The test keeps the subtraction from borrowing below zero. A pixel that starts at 255
          // stops at 31, so it never turns transparent during the pass and spreads the effect
          // further.
          if (Alpha(q) >= 32) q -= uint32_t(32) << 24;
        }
      }
    }
  }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
  if (!exists || other == nullptr || !other->exists) return;
  // Only the shared top-left area changes; pixels beyond the other image keep their alpha.
  const int32_t w = std::min(width, other->width), h = std::min(height, other->height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t o = other->At(x, y);
      const uint32_t bright = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
      uint32_t& p = At(x, y);
      // Brightness is the plain average of the three channels: 255, 128 and 0 give 127. Taking the
      // smaller value means a mask can only make a pixel more transparent, never bring one back.
      p = (std::min(Alpha(p), bright) << 24) | Rgb(p);
    }
  }
}

void CBitmap32::Resize(int32_t newWidth, int32_t newHeight) {
  if (!exists || (newWidth == width && newHeight == height)) return;
  const int64_t count = CheckedPixelCount(newWidth, newHeight);
  // A refused size leaves the image as it was.
  if (count < 0) return;
  std::vector<uint32_t> next(static_cast<size_t>(count));
  for (int64_t y = 0; y < newHeight; ++y) {
    // Nearest-pixel sampling, rounded down: widening 2 columns to 4 reads columns 0, 0, 1, 1, and
    // narrowing 4 to 2 reads 0 and 2. The 64-bit product cannot overflow.
    const int64_t sy = y * height / newHeight;
    for (int64_t x = 0; x < newWidth; ++x) {
      const int64_t sx = x * width / newWidth;
      next[size_t(y * newWidth + x)] = pixels[size_t(sy * width + sx)];
    }
  }
  // The old size is needed for sampling until the loops end, so pixels and size are replaced
  // together only here.
  pixels = std::move(next);
  width = newWidth;
  height = newHeight;
}

TRect32 CBitmap32::OpaqueBounds() const {
  if (!Usable()) return TRect32{};
  // Starts inside out so that the first visible pixel sets all four sides. The sides are
  // inclusive. A fully transparent 4 x 3 image returns this start value: left 3, top 2, right 0,
  // bottom 0.
  TRect32 r{width - 1, height - 1, 0, 0};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (Alpha(At(x, y)) == 0) continue;
      r.left = std::min(r.left, x);
      r.right = std::max(r.right, x);
      r.top = std::min(r.top, y);
      r.bottom = std::max(r.bottom, y);
    }
  }
  return r;
}

std::unique_ptr<TBitmap> CBitmap32::ToBitmap() const {
  // Null stands for a missing image. Otherwise alpha is discarded, so transparent pixels show
  // their stored colour.
  if (!exists) return nullptr;
  auto bmp = std::make_unique<TBitmap>();
  bmp->width = width;
  bmp->height = height;
  bmp->pixelFormat = TPixelFormat::pf24bit;
  bmp->pixels.resize(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) bmp->pixels[i] = kOpaque | Rgb(pixels[i]);
  return bmp;
}

// ---------------------------------------------------------------------------
// BMP reading

namespace {

// These readers go byte by byte, so fields may lie at any address and the machine's byte order
// does not matter.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const unsigned char* p) { return int32_t(U32(p)); }

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

// One colour channel held under a bit mask, widened to 8 bits.
struct TChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;

  explicit TChannel(uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    // The lowest set bit gives the shift, and the shifted mask is the largest value. The mask
    // 0x03E0 gives shift 5 and max 31.
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  uint32_t Get(uint32_t v) const {
    if (max == 0) return 0;
    const uint64_t raw = (v & mask) >> shift;
    // Scales to 0 .. 255 with rounding: 16 of 31 gives (4080 + 15) / 31 = 132. The 64-bit raw
    // value keeps the product from overflowing even for a 32-bit mask.
    return uint32_t((raw * 255 + max / 2) / max);
  }
};

struct TDibHeader {
  // These defaults are what remains when a short header lacks a field.
  int64_t width = 0;
  int64_t height = 0;  // negative: top row first
  uint32_t bitCount = 0;
  uint32_t compression = kBiRgb;
  uint32_t colorsUsed = 0;
  size_t headerSize = 0;
  size_t paletteEntrySize = 4;
  bool windows = true;  // a Windows header (not OS/2 2.x), for what compression 3 means
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool hasMasks = false;
};

// Reads the info header at data[pos]; afterwards pos points past it and any masks
// that follow it.
bool ReadDibHeader(const unsigned char* data, size_t size, size_t& pos, TDibHeader& h) {
  // pos is compared first because size - pos is unsigned and would wrap around.
  if (pos > size || size - pos < 4) return false;
  const uint32_t hs = U32(data + pos);
  if (hs < 12 || hs > size - pos) return false;
  const unsigned char* p = data + pos;
  h.headerSize = hs;
  // The 12-byte header has 16-bit unsigned sides, no compression field and palette entries of 3
  // bytes instead of 4.
  if (hs == 12) {
    h.width = U16(p + 4);
    h.height = U16(p + 6);
    h.bitCount = U16(p + 10);
    h.paletteEntrySize = 3;
    h.windows = false;
  } else {
    if (hs < 16) return false;
    h.width = I32(p + 4);
    h.height = I32(p + 8);
    h.bitCount = U16(p + 14);
    // Later fields are read only when the header's own length covers them.
    h.compression = hs >= 20 ? U32(p + 16) : kBiRgb;
    h.colorsUsed = hs >= 36 ? U32(p + 32) : 0;
    h.windows = hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124;
  }
  pos += hs;
  if (h.windows && (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields)) {
    const size_t count = h.compression == kBiAlphaBitfields ? 4 : 3;
    const unsigned char* m;
    // Headers of 52 bytes or more contain the colour masks, and from 56 bytes also the alpha mask.
    // After a 40-byte header they follow as separate data, so pos must move past them or the
    // palette would be read from the wrong place.
    if (hs >= 52) {
      m = p + 40;
      if (hs >= 56) h.masks[3] = U32(p + 52);
    } else {
      if (size - pos < count * 4) return false;
      m = data + pos;
      pos += count * 4;
      if (count == 4) h.masks[3] = U32(m + 12);
    }
    h.masks[0] = U32(m);
    h.masks[1] = U32(m + 4);
    h.masks[2] = U32(m + 8);
    h.hasMasks = true;
  }
  return true;
}

// DecodeDib has already refused other depths, so the default case means 32.
TPixelFormat FormatOf(uint32_t bitCount) {
  switch (bitCount) {
    case 1:
      return TPixelFormat::pf1bit;
    case 4:
      return TPixelFormat::pf4bit;
    case 8:
      return TPixelFormat::pf8bit;
    case 16:
      return TPixelFormat::pf16bit;
    case 24:
      return TPixelFormat::pf24bit;
    default:
      return TPixelFormat::pf32bit;
  }
}

// Decodes the pixels of an RLE8 or RLE4 stream into out (bottom row first in the stream).
// Data that ends early leaves the rest of the picture at its fill; runs outside the
// picture are dropped.
void DecodeRle(const unsigned char* p, size_t n, bool four, const uint32_t* palette,
               size_t paletteSize, TBitmap& out) {
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  const int64_t w = out.width, h = out.height;
  auto put = [&](uint32_t index) {
    // x moves on even when the pixel is dropped, so the rest of the run keeps its place. An index
    // beyond the palette gives black.
    if (x < w && y < h)
      out.pixels[size_t((h - 1 - y) * w + x)] = index < paletteSize ? palette[index] : kOpaque;
    ++x;
  };
  size_t i = 0;
  while (i + 1 < n && y < h) {
    const unsigned count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) {
      for (unsigned k = 0; k < count; ++k)
        put(four ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // move right and up
      if (i + 1 >= n) break;
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {  // a literal run of `value` indices, padded to a 16-bit boundary
      // Five RLE4 indices take 3 bytes and one byte of padding. A run that would read past the
      // data ends the decoding.
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (bytes > n - i) break;
      for (unsigned k = 0; k < value; ++k) {
        const unsigned char b = p[i + (four ? k / 2 : k)];
        put(four ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      i += bytes + (bytes & 1);
    }
  }
}

// Decodes the DIB whose header lies at data[headerPos]. bitsPos is where the pixel
// data starts, or 0 for right after the palette.
bool DecodeDib(const unsigned char* data, size_t size, size_t headerPos, size_t bitsPos,
               int32_t heightOverride, TBitmap& out, size_t* bytesUsed) {
  out = TBitmap{};
  TDibHeader h;
  size_t pos = headerPos;
  if (!ReadDibHeader(data, size, pos, h)) return false;
  // A nonzero override replaces the header's height along with its sign, so a negative one means
  // top row first.
  if (heightOverride != 0) h.height = heightOverride;
  const uint32_t bpp = h.bitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
  if (h.compression == kBiRle8 && bpp != 8) return false;
  if (h.compression == kBiRle4 && bpp != 4) return false;
  // Mask compression is accepted only for 16 and 32 bits with masks actually read; unknown
  // compressions end here too.
  if (!rle && h.compression != kBiRgb && !(h.hasMasks && (bpp == 16 || bpp == 32))) return false;
  const bool topDown = h.height < 0;
  if (topDown && rle) return false;
  const int64_t width = h.width, height = topDown ? -h.height : h.height;
  // Done before the pixels are allocated, so a header cannot ask for more than the image limit.
  if (width <= 0 || height <= 0 || CBitmap32::CheckedPixelCount(width, height) < 0) return false;

  // The colour table: its declared length decides where the bits start; at most the
  // first 2^bpp entries can be addressed.
  uint32_t palette[256];
  size_t paletteSize = 0;
  {
    uint64_t declared = h.colorsUsed;
    // A count of 0 stands for a full table: 256 entries at 8 bits.
    if (bpp <= 8 && declared == 0) declared = uint64_t(1) << bpp;
    // A known start of the bits bounds the table (OS/2 files often store fewer entries).
    if (bpp <= 8 && bitsPos >= pos && bitsPos <= size)
      declared = std::min<uint64_t>(declared, (bitsPos - pos) / h.paletteEntrySize);
    const uint64_t tableBytes = declared * h.paletteEntrySize;
    if (pos > size || tableBytes > size - pos) {
      if (bpp <= 8) return false;
      declared = 0;  // an optional table for deep pictures: ignore a bad count
    }
    if (bpp <= 8) {
      // Surplus entries are not stored, which keeps the writes inside palette[256], but they still
      // count in declared when the start of the bits is worked out.
      paletteSize = size_t(std::min<uint64_t>(declared, uint64_t(1) << bpp));
      for (size_t k = 0; k < paletteSize; ++k) {
        const unsigned char* e = data + pos + k * h.paletteEntrySize;
        palette[k] = kOpaque | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
      }
    }
    if (bitsPos == 0) bitsPos = pos + size_t(declared * h.paletteEntrySize);
  }
  if (bitsPos > size) return false;
  const unsigned char* bits = data + bitsPos;
  const size_t available = size - bitsPos;

  // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy 16.
  const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  if (!rle) {
    const uint64_t lastRow = (uint64_t(width) * bpp + 7) / 8;
    // The last row may lack its padding: two such rows need 16 + 15 = 31 bytes. This check is what
    // allows the row loop below to read without further tests.
    if (stride * uint64_t(height - 1) + lastRow > available) return false;
  }

  out.width = int32_t(width);
  out.height = int32_t(height);
  out.pixelFormat = FormatOf(bpp);
  // Opaque black is what remains visible where an RLE stream skips pixels or ends early.
  out.pixels.assign(size_t(width * height), kOpaque);

  if (rle) {
    DecodeRle(bits, available, h.compression == kBiRle4, palette, paletteSize, out);
    // The decoder does not report where the RLE stream ended, so all the data from the header on
    // counts as used.
    if (bytesUsed) *bytesUsed = size - headerPos;
    return true;
  }

  TChannel red, green, blue, alpha;
  if (bpp == 16) {
    red = TChannel(h.hasMasks ? h.masks[0] : 0x7C00);
    green = TChannel(h.hasMasks ? h.masks[1] : 0x03E0);
    blue = TChannel(h.hasMasks ? h.masks[2] : 0x001F);
    alpha = TChannel(h.hasMasks ? h.masks[3] : 0);
  } else if (bpp == 32) {
    red = TChannel(h.hasMasks ? h.masks[0] : 0xFF0000);
    green = TChannel(h.hasMasks ? h.masks[1] : 0xFF00);
    blue = TChannel(h.hasMasks ? h.masks[2] : 0xFF);
    // Plain 32-bit rows keep their fourth byte, which is alpha for 32-bit bitmaps.
    alpha = TChannel(h.hasMasks ? h.masks[3] : 0xFF000000u);
  }
  for (int64_t row = 0; row < height; ++row) {
    const unsigned char* src = bits + size_t(uint64_t(row) * stride);
    // The output always has its top row first, so files stored bottom row first are turned over
    // here.
    const int64_t y = topDown ? row : height - 1 - row;
    uint32_t* dst = &out.pixels[size_t(y * width)];
    for (int64_t x = 0; x < width; ++x) {
      uint32_t c;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = uint64_t(x) * bpp;
          const unsigned b = src[bit / 8];
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
          // 0.
          const unsigned index = (b >> (8 - bpp - (bit % 8))) & ((1u << bpp) - 1);
          // Palette entries past paletteSize were never set, so they must not be read.
          c = index < paletteSize ? palette[index] : kOpaque;
          break;
        }
        case 24: {
          const unsigned char* q = src + x * 3;
          c = kOpaque | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
          break;
        }
        default: {
          const uint32_t v = bpp == 16 ? U16(src + x * 2) : U32(src + x * 4);
          // Without an alpha mask the pixel is opaque; Get would return 0 and make it invisible.
          const uint32_t a = alpha.mask != 0 ? alpha.Get(v) : 255;
          c = (a << 24) | (red.Get(v) << 16) | (green.Get(v) << 8) | blue.Get(v);
          break;
        }
      }
      dst[x] = c;
    }
  }
  // Counted from the start of the header, with the padding of every row included.
  if (bytesUsed) *bytesUsed = bitsPos - headerPos + size_t(stride * uint64_t(height));
  return true;
}

}  // namespace

// Reads a DIB without a file header, so the bits are taken to follow the colour table. On failure
// out is emptied and bytesUsed is left untouched; bytesUsed may be null.
bool LoadDIB(const unsigned char* data, size_t size, int32_t heightOverride, TBitmap& out,
             size_t* bytesUsed) {
  if (data == nullptr) return false;
  if (!DecodeDib(data, size, 0, 0, heightOverride, out, bytesUsed)) {
    out = TBitmap{};
    return false;
  }
  return true;
}

bool LoadBMP(const unsigned char* data, size_t size, TBitmap& out) {
  out = TBitmap{};
  // 14 bytes of file header plus 12 for the smallest info header.
  if (data == nullptr || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  size_t bitsPos = U32(data + 10);
  // An offset that points into the headers is taken as missing.
  if (bitsPos < 14 + 12) bitsPos = 0;
  if (!DecodeDib(data, size, 14, bitsPos, 0, out, nullptr)) {
    out = TBitmap{};
    return false;
  }
  return true;
}

bool LoadBMP(const unsigned char* data, size_t size, CBitmap32& out) {
  // Cleared before decoding, so a failed read leaves a missing image and not the previous picture.
  out.Clear();
  TBitmap bmp;
  if (!LoadBMP(data, size, bmp)) return false;
  out.exists = true;
  out.width = bmp.width;
  out.height = bmp.height;
  out.pixels = std::move(bmp.pixels);
  return true;
}

// ---------------------------------------------------------------------------
// BMP writing

namespace {

std::vector<unsigned char> Write24(int32_t w, int32_t h, const uint32_t* pixels) {
  // Rounds the row up to a multiple of 4: a width of 5 gives (15 + 3) & ~3 = 16.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  const size_t imageBytes = stride * size_t(h);
  const size_t total = 14 + 40 + imageBytes;
  // The zero fill supplies the row padding and the header fields not set below, among them
  // compression 0 for plain rows.
  std::vector<unsigned char> out(total, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = uint8_t(v >> (8 * k));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(total));
  // The pixels start after the headers: 14 + 40 = 54.
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, uint32_t(imageBytes));
  // The field counts pixels per metre: 2835 * 0.0254 is about 72.
  put32(38, 2835);  // 72 dots per inch
  put32(42, 2835);
  for (int32_t y = 0; y < h; ++y) {
    // A positive height in the header means bottom row first, so rows are written in reverse
    // order.
    unsigned char* row = &out[54 + size_t(h - 1 - y) * stride];
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
      row[x * 3] = uint8_t(p);
      row[x * 3 + 1] = uint8_t(p >> 8);
      row[x * 3 + 2] = uint8_t(p >> 16);
    }
  }
  return out;
}

}  // namespace

std::vector<unsigned char> SaveBMP(const CBitmap32& image) {
  if (!image.exists || image.pixels.size() != size_t(image.width) * size_t(image.height))
    return Write24(0, 0, nullptr);
  return Write24(image.width, image.height, image.pixels.data());
}

std::vector<unsigned char> SaveBMP(const TBitmap& bitmap) {
  // The pixel count must match the size, since Write24 indexes the pixels by width and height
  // without checks of its own.
  if (bitmap.pixels.size() !=
      size_t(std::max(0, bitmap.width)) * size_t(std::max(0, bitmap.height)))
    return Write24(0, 0, nullptr);
  return Write24(bitmap.width, bitmap.height, bitmap.pixels.data());
}

bool SaveBitmapFile(const TBitmap& bitmap, std::string_view file_name) {
  const std::vector<unsigned char> bytes = SaveBMP(bitmap);
  // The view carries its length, so zero bytes in the data do not cut the file short.
  return platform::WriteWholeFile(
      platform::ResolvePath(file_name),
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
