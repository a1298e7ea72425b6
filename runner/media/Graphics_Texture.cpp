// The texture table and the textured quads.
#include "media/Graphics_Texture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "base/Support_Color.h"
#include "base/Support_Number.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_D3DX8.h"

namespace {

// Keeps pictures in device textures and draws them, whole or in part, as textured quads. A picture
// enters through TextureFromBitmap or TextureFromAlphaMap, which take a slot with NewTexture and
// upload with FillTexture; the slot's index is the id that callers pass back. The quad calls look
// the id up, work out corners, colours and texture fractions in double precision, and send a fan
// of two triangles to the device. With an unknown id or no device they draw nothing. The table and
// the one vertex buffer are shared without locking, so calls must not overlap.
std::vector<RTexture> g_table;
TVertex2D g_quad[4];

// Gives the slot behind an id, or null for a negative, too large or freed one. The pointer leads
// into the vector, so it must not be kept across NewTexture, whose push_back can move the table,
// or across the calls that clear it.
RTexture* Entry(int32_t id) {
  if (id < 0 || id >= int32_t(g_table.size()) || !g_table[size_t(id)].exists) return nullptr;
  return &g_table[size_t(id)];
}

struct TCorner {
  double x, y;
};

// A turn by an angle in radians, counter-clockwise on screen (y down) for a
// positive one; angles within 0.01 of none leave corners unturned.
struct TTurn {
  bool rotate;
  double c = 1, s = 0;
  // A NaN angle fails this comparison too and so counts as no turn, which keeps NaN out of the
  // corners.
  explicit TTurn(double angle) : rotate(std::fabs(angle) >= 0.01) {
    if (rotate) {
      c = std::cos(angle);
      s = std::sin(angle);
    }
  }
};

// A corner offset about the anchor, turned.
TCorner Place(double x, double y, double dx, double dy, const TTurn& turn) {
  if (!turn.rotate) return {x + dx, y + dy};
  // For a quarter turn c is 0 and s is 1, so an offset of (10, 0) lands at (x, y - 10), straight
  // above the anchor.
  return {x + dx * turn.c + dy * turn.s, y - dx * turn.s + dy * turn.c};
}

void SetVertex(TVertex2D& v, const TCorner& p, uint32_t color, double u, double tv) {
  v = TVertex2D{float(p.x), float(p.y), DrawDepth, color, float(u), float(tv)};
}

// Corners and colours come in the order top-left, top-right, bottom-right, bottom-left, which the
// fan splits into triangles 0-1-2 and 0-2-3. The texture box is paired with them by position, so a
// change of order must be made in both arrays and in the four lines below. The stage states are
// set again for each quad, so a caller need not prepare them.
void DrawQuad(const RTexture& t, const TCorner c[4], const uint32_t colors[4], double u0, double v0,
              double u1, double v1) {
  platform::Device* dev = D3DDevice();
  if (dev == nullptr) return;
  SetVertex(g_quad[0], c[0], colors[0], u0, v0);
  SetVertex(g_quad[1], c[1], colors[1], u1, v0);
  SetVertex(g_quad[2], c[2], colors[2], u1, v1);
  SetVertex(g_quad[3], c[3], colors[3], u0, v1);
  dev->SetStageState(platform::StageState::AddressU, 3);
  dev->SetStageState(platform::StageState::AddressV, 3);
  dev->SetTexture(t.texture);
  dev->DrawPrimitiveUP(platform::PrimitiveType::TriangleFan, 2, g_quad, sizeof(TVertex2D),
                       platform::kFvfXyzDiffuseTex1);
}

// The four corners of a local box (left, top) .. (right, bottom) about (x, y).
void Corners(double x, double y, double left, double top, double right, double bottom, double angle,
             TCorner out[4]) {
  const TTurn turn(angle);
  out[0] = Place(x, y, left, top, turn);
  out[1] = Place(x, y, right, top, turn);
  out[2] = Place(x, y, right, bottom, turn);
  out[3] = Place(x, y, left, bottom, turn);
}

}  // namespace

// Takes the lowest free slot, or appends one, and creates its texture. Returns -1 when there is no
// device, the size is refused or creation fails; the slot then stays marked as free and the next
// call finds it again. The new texture has no image yet: FillTexture supplies it.
int32_t NewTexture(int32_t width, int32_t height, bool renderTarget) {
  int32_t id = -1;
  for (size_t i = 0; i < g_table.size(); ++i)
    if (!g_table[i].exists) {
      id = int32_t(i);
      break;
    }
  if (id < 0) {
    g_table.push_back(RTexture{});
    id = int32_t(g_table.size() - 1);
  }
  platform::Device* dev = D3DDevice();
  if (dev == nullptr) return -1;
  // The requirements check may change these two, so the slot records both sizes: the image's for
  // drawing and the texture's for turning pixels into texture fractions.
  int32_t tw = width, th = height;
  if (!D3DXCheckTextureRequirements(*dev, tw, th)) return -1;
  RTexture& entry = g_table[size_t(id)];
  if (entry.texture != 0) dev->FreeTexture(entry.texture);
  entry = RTexture{};
  entry.texture = D3DXCreateTexture(*dev, tw, th, renderTarget);
  if (entry.texture == 0) return -1;
  // Set after creation has succeeded, so that a failed slot is not taken for a live one.
  entry.exists = true;
  entry.imageWidth = width;
  entry.imageHeight = height;
  entry.textureWidth = tw;
  entry.textureHeight = th;
  return id;
}

// Uploads an image of imageWidth by imageHeight pixels, rows packed without gaps. An image that
// fills its texture goes up directly; a smaller one is first copied into a buffer with its last
// column and row repeated. For a 100 by 50 image in a 128 by 64 texture the buffer is 101 by 51,
// column 100 repeating column 99 and row 50 repeating row 49. An image without area counts as
// filled.
bool FillTexture(int32_t id, const uint32_t* pixels) {
  RTexture* t = Entry(id);
  platform::Device* dev = D3DDevice();
  if (t == nullptr || dev == nullptr || pixels == nullptr) return false;
  // The image never reaches past the texture, whatever sizes the table holds.
  const int32_t iw = std::min(t->imageWidth, t->textureWidth);
  const int32_t ih = std::min(t->imageHeight, t->textureHeight);
  const int32_t w = std::min(t->imageWidth + 1, t->textureWidth);
  const int32_t h = std::min(t->imageHeight + 1, t->textureHeight);
  if (iw <= 0 || ih <= 0) return true;
  if (t->imageWidth == t->textureWidth && t->imageHeight == t->textureHeight)
    return D3DXLoadSurfaceFromMemory(*dev, t->texture, pixels, w, h, t->imageWidth);
  // One repeated column and row keep filtering at the right and bottom edges from
  // reaching texels outside the image.
  std::vector<uint32_t> buffer(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    // The extra row reads the last image row again instead of running past the end of the pixels.
    const int32_t sy = std::min(y, ih - 1);
    // The source advances by the full image width even when fewer pixels of each row are copied,
    // or later rows would start in the wrong place.
    const uint32_t* src = pixels + size_t(sy) * size_t(t->imageWidth);
    uint32_t* dst = &buffer[size_t(y) * size_t(w)];
    std::copy_n(src, size_t(iw), dst);
    if (w > iw) dst[iw] = src[iw - 1];
  }
  return D3DXLoadSurfaceFromMemory(*dev, t->texture, buffer.data(), w, h, w);
}

void ClearTextureTable() { g_table.clear(); }

void ForgetTextureTable() { g_table.clear(); }

bool TextureExists(int32_t id) { return Entry(id) != nullptr; }

// Returns -1 for a missing or empty image, and also when the upload fails; the new slot is then
// freed first, so no half-made id remains.
int32_t TextureFromBitmap(const CBitmap32* image) {
  if (image == nullptr || !image->exists) return -1;
  const int32_t id = NewTexture(image->width, image->height, false);
  if (id < 0) return -1;
  if (!FillTexture(id, image->pixels.data())) {
    FreeTexture(id);
    return -1;
  }
  return id;
}

// Makes a white picture whose opacity comes from the map, one byte for each pixel in row order. An
// alpha byte of 0x80 becomes the pixel 0x80FFFFFF.
int32_t TextureFromAlphaMap(int32_t width, int32_t height, const unsigned char* alpha) {
  const int64_t count = CBitmap32::CheckedPixelCount(width, height);
  if (count <= 0 || alpha == nullptr) return -1;
  CBitmap32 image;
  if (!image.Allocate(width, height)) return -1;
  for (size_t i = 0; i < size_t(count); ++i)
    image.pixels[i] = (uint32_t(alpha[i]) << 24) | 0xFFFFFF;
  return TextureFromBitmap(&image);
}

// Marks the slot free, so NewTexture may hand the same id to another picture. An unknown or
// already freed id is ignored, which makes a second call harmless as long as the id has not been
// given out again.
void FreeTexture(int32_t id) {
  RTexture* t = Entry(id);
  if (t == nullptr) return;
  // After the device is gone (shut-down) there is nothing left to release.
  if (platform::Device* dev = D3DDevice()) dev->FreeTexture(t->texture);
  t->texture = 0;
  t->exists = false;
}

// The share of the texture's width that the image takes, used as the right-hand texture
// coordinate: 100 pixels in a 128-wide texture give 0.78125. An unknown id gives 1.
double TextureWidthFraction(int32_t id) {
  const RTexture* t = Entry(id);
  return t ? double(t->imageWidth) / t->textureWidth : 1.0;
}

double TextureHeightFraction(int32_t id) {
  const RTexture* t = Entry(id);
  return t ? double(t->imageHeight) / t->textureHeight : 1.0;
}

// Textures are resident from creation and GL keeps no priorities worth setting.
void PreloadTexture(int32_t) {}
void SetTexturePriority(int32_t, int32_t) {}

// An unknown id binds handle 0 rather than leaving the previous texture in place.
void SetDrawTexture(int32_t id) {
  platform::Device* dev = D3DDevice();
  if (dev == nullptr) return;
  const RTexture* t = Entry(id);
  dev->SetTexture(t ? t->texture : 0);
}

platform::TextureHandle TextureSurface(int32_t id) {
  const RTexture* t = Entry(id);
  return t ? t->texture : 0;
}

const RTexture* TextureEntry(int32_t id) { return Entry(id); }
// Counts slots, freed ones included, so it bounds the ids in use but does not tell how many
// pictures exist.
int32_t TextureCount() { return int32_t(g_table.size()); }

// ---------------------------------------------------------------------------
// Quads

void DrawTexture(int32_t id, double x, double y) {
  const RTexture* t = Entry(id);
  if (t == nullptr) return;
  // The corners lie half a pixel up and left because Direct3D 8 puts pixel centres at whole
  // coordinates. A 32-wide image at x = 10 spans 9.5 to 41.5, so texels and pixels line up one to
  // one.
  const TCorner c[4] = {{x - 0.5, y - 0.5},
                        {x + t->imageWidth - 0.5, y - 0.5},
                        {x + t->imageWidth - 0.5, y + t->imageHeight - 0.5},
                        {x - 0.5, y + t->imageHeight - 0.5}};
  const uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  DrawQuad(*t, c, colors, 0, 0, TextureWidthFraction(id), TextureHeightFraction(id));
}

namespace {

// The pixels `keep` of the image, where the whole image would be drawn with
// its origin at (x, y). An edge kept at 0 takes the whole image's corner as it
// is, so keeping the whole image gives its very quad.
void DrawExtWithin(const RTexture& t, uint32_t color, double xorigin, double yorigin, double x,
                   double y, double xscale, double yscale, double angle, double alpha,
                   const TRect32& keep) {
  // The half pixel is part of the offset from the anchor, so it turns together with the picture.
  const double left = -xorigin * xscale - 0.5, top = -yorigin * yscale - 0.5;
  // The kept rectangle is inclusive, hence the added 1. With origin 16, scale 2 and columns 4 to
  // 11 kept, left is -32.5 and the quad runs from -24.5 to -8.5 about x.
  const int32_t l = keep.left, r = keep.right + 1, u = keep.top, b = keep.bottom + 1;
  TCorner c[4];
  Corners(x, y, l == 0 ? left : left + l * xscale, u == 0 ? top : top + u * yscale,
          left + r * xscale, top + b * yscale, angle, c);
  const uint32_t argb = ColorToARGB(color, alpha);
  const uint32_t colors[4] = {argb, argb, argb, argb};
  const double tw = t.textureWidth, th = t.textureHeight;
  DrawQuad(t, c, colors, l / tw, u / th, r / tw, b / th);
}

}  // namespace

void DrawTextureExt(int32_t id, uint32_t color, double xorigin, double yorigin, double x, double y,
                    double xscale, double yscale, double angle, double alpha) {
  const RTexture* t = Entry(id);
  if (t == nullptr) return;
  DrawExtWithin(*t, color, xorigin, yorigin, x, y, xscale, yscale, angle, alpha,
                TRect32{0, 0, t->imageWidth - 1, t->imageHeight - 1});
}

void DrawTextureExtWithin(int32_t id, uint32_t color, double xorigin, double yorigin, double x,
                          double y, double xscale, double yscale, double angle, double alpha,
                          const TRect32& keep) {
  if (const RTexture* t = Entry(id))
    DrawExtWithin(*t, color, xorigin, yorigin, x, y, xscale, yscale, angle, alpha, keep);
}

// Draws a part of the image, given in image pixels, with its top-left corner at (x, y) and turned
// about that point; there is no separate origin. The two bottom colours come late in the parameter
// list, after the angle, and are put into corner order below.
void DrawTextureGeneral(int32_t id, uint32_t colorTopLeft, uint32_t colorTopRight, double left,
                        double top, double width, double height, double x, double y, double xscale,
                        double yscale, double angle, uint32_t colorBottomRight,
                        uint32_t colorBottomLeft, double alpha) {
  const RTexture* t = Entry(id);
  if (t == nullptr) return;
  TCorner c[4];
  Corners(x, y, -0.5, -0.5, width * xscale - 0.5, height * yscale - 0.5, angle, c);
  const uint32_t colors[4] = {ColorToARGB(colorTopLeft, alpha), ColorToARGB(colorTopRight, alpha),
                              ColorToARGB(colorBottomRight, alpha),
                              ColorToARGB(colorBottomLeft, alpha)};
  const double tw = t->textureWidth, th = t->textureHeight;
  DrawQuad(*t, c, colors, left / tw, top / th, (left + width) / tw, (top + height) / th);
}

void DrawTexturePart(int32_t id, uint32_t color, double left, double top, double width,
                     double height, double x, double y, double xscale, double yscale, double angle,
                     double alpha) {
  DrawTextureGeneral(id, color, color, left, top, width, height, x, y, xscale, yscale, angle, color,
                     color, alpha);
}

namespace {

// Starting step of a run of tiles that covers [regionStart, regionStart + extent):
// the tile grid through the rounded position, first step at or before the region.
double FirstTile(int32_t pos, int32_t step, double regionStart) {
  // The remainder keeps the sign of pos, so the next line brings a positive one into the range
  // above -step and up to 0. For pos 70, step 32 and a region start of 100: 6 becomes -26, then
  // three steps are added, giving 70, whose tile reaches to 102.
  double c = double(pos % step);
  if (c > 0) c -= step;
  if (c + step < regionStart) c += std::ceil((regionStart - c - step) / step) * step;
  return c;
}

// The part of a region along one axis that tiling covers: no more than what
// the target shows, widened by the reach of a quad about its grid point
// (`low` .. `high`), so that every tile that shows is still drawn and a
// region within the shown part stays as it is.
void CutToShown(double& start, double& end, double low, double high, double shown_low,
                double shown_high) {
  // A tile from -0.5 to 31.5 about its grid point has a reach of 32. With 0 to 640 shown, a region
  // from -10000 to 10000 shrinks to -32 to 672, while one from 100 to 300 is left alone.
  const double reach = std::fabs(low) + std::fabs(high);
  start = std::max(start, shown_low - reach);
  end = std::min(end, shown_high + reach);
}

}  // namespace

void DrawTextureTiled(int32_t id, bool tileHorizontally, bool tileVertically, double xorigin,
                      double yorigin, double x, double y, double xscale, double yscale,
                      double regionLeft, double regionTop, double regionWidth, double regionHeight,
                      uint32_t color, double alpha) {
  const RTexture* t = Entry(id);
  platform::Device* dev = D3DDevice();
  if (t == nullptr || dev == nullptr) return;
  // The grid step is the scaled size rounded to whole pixels, while the quads keep the unrounded
  // size: 10 pixels at scale 1.26 give a step of 13 and quads 12.6 wide.
  const int32_t tw = number::RoundToInt32(t->imageWidth * xscale);
  const int32_t th = number::RoundToInt32(t->imageHeight * yscale);
  // A zero step would divide by zero in FirstTile and keep the loops below from advancing.
  // Negative scales end here too, so they draw nothing.
  if (tw < 1 || th < 1) return;
  const double left = -xscale * xorigin - 0.5, right = xscale * t->imageWidth + left;
  const double top = -yscale * yorigin - 0.5, bottom = yscale * t->imageHeight + top;
  const uint32_t argb = ColorToARGB(color, alpha);
  const float u1 = float(TextureWidthFraction(id)), v1 = float(TextureHeightFraction(id));
  // Set once before the loops, since the tiles share one texture and go to the device without
  // DrawQuad.
  dev->SetStageState(platform::StageState::AddressU, 3);
  dev->SetStageState(platform::StageState::AddressV, 3);
  dev->SetTexture(t->texture);
  const int32_t xr = number::RoundToInt32(x), yr = number::RoundToInt32(y);
  double xStart = regionLeft, xEnd = regionLeft + regionWidth;
  double yStart = regionTop, yEnd = regionTop + regionHeight;
  if (const std::optional<TShownArea> shown = ShownArea(DrawDepth)) {
    CutToShown(xStart, xEnd, left, right, shown->left, shown->right);
    CutToShown(yStart, yEnd, top, bottom, shown->top, shown->bottom);
  }
  // A direction that is not tiled ignores its region and gets a single tile at the rounded
  // position.
  const double x0 = tileHorizontally ? FirstTile(xr, tw, xStart) : xr;
  const double y0 = tileVertically ? FirstTile(yr, th, yStart) : yr;
  for (double cx = x0;; cx += tw) {
    // Written as a negated comparison so that a NaN bound ends the loop instead of letting it run
    // on.
    if (tileHorizontally && !(cx < xEnd)) break;
    for (double cy = y0;; cy += th) {
      if (tileVertically && !(cy < yEnd)) break;
      const float l = float(cx + left), r = float(cx + right);
      const float tp = float(cy + top), b = float(cy + bottom);
      g_quad[0] = TVertex2D{l, tp, DrawDepth, argb, 0, 0};
      g_quad[1] = TVertex2D{r, tp, DrawDepth, argb, u1, 0};
      g_quad[2] = TVertex2D{r, b, DrawDepth, argb, u1, v1};
      g_quad[3] = TVertex2D{l, b, DrawDepth, argb, 0, v1};
      dev->DrawPrimitiveUP(platform::PrimitiveType::TriangleFan, 2, g_quad, sizeof(TVertex2D),
                           platform::kFvfXyzDiffuseTex1);
      if (!tileVertically) break;
    }
    if (!tileHorizontally) break;
  }
}
