// Sprites: frames, bounding boxes, masks, collision tests, file loading,
// textures, drawing and the sprite table.
#include "runtime/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/Support_Number.h"
#include "base/Support_Stream.h"
#include "media/Font_Class.h"
#include "media/Graphics_Picture.h"
#include "media/Graphics_Texture.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Path.h"
#include "script/Code_Constant.h"

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
// The canvas colour GIF images are composed on, $008040 as BGR.
constexpr uint32_t kGifCanvas = 0xFF408000u;

double Radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

// Only the text is folded, and only its ASCII letters, so the tail must be given in lower case:
// "HERO.GIF" matches ".gif", but a tail of ".GIF" would match nothing.
bool EndsWithIgnoreCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(text[text.size() - tail.size() + i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (a != static_cast<unsigned char>(tail[i])) return false;
  }
  return true;
}

}  // namespace

CMask::CMask(const CBitmap32& frame) : width_(frame.width), height_(frame.height) {
  const size_t count = size_t(width_) * size_t(height_);
  // One bit per pixel, row after row, plus a spare word, so a 64-bit stretch that begins in the
  // last used word still ends inside the vector. For 100 pixels that is 2 + 1 = 3 words.
  bits_.assign((count + 63) / 64 + 1, 0);
  // A pixel is solid when its alpha is anything but 0. Pixel 70 is bit 6 of word 1. Should the
  // frame hold fewer pixels than its size says, the remaining bits stay clear.
  for (size_t i = 0; i < count && i < frame.pixels.size(); ++i)
    if (frame.pixels[i] & kAlphaMask) bits_[i >> 6] |= uint64_t(1) << (i & 63);
}

// The sprite owns its texture ids, so they are given back with it.
CSprite::~CSprite() { FreeTextures(); }

// Textures are freed while their ids are still in the list; clearing the list first would lose
// them. The size falls back to 1 by 1, not 0, and precise and transparent start as true.
void CSprite::Clear() {
  FreeTextures();
  FreeMasks();
  frames.clear();
  textures.clear();
  bbox_mode = 0;
  bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
  number = 0;
  width = height = 1;
  xoffset = yoffset = 0;
  precise = true;
  transparent = true;
  smooth = false;
  preload = true;
}

// Assigning a sprite to itself must stop here, since Clear would destroy the frames about to be
// copied. The bounding box is copied, not computed, so one set by hand survives. Textures and
// masks come last because they depend on the copied frames and flags.
void CSprite::Assign(const CSprite& source) {
  if (&source == this) return;
  Clear();
  width = source.width;
  height = source.height;
  bbox_mode = source.bbox_mode;
  bbox_left = source.bbox_left;
  bbox_top = source.bbox_top;
  bbox_right = source.bbox_right;
  bbox_bottom = source.bbox_bottom;
  transparent = source.transparent;
  smooth = source.smooth;
  preload = source.preload;
  precise = source.precise;
  xoffset = source.xoffset;
  yoffset = source.yoffset;
  for (const auto& frame : source.frames) frames.push_back(CBitmap32::CreateCopy(frame.get()));
  number = FrameCount();
  BuildTextures();
  BuildMasks();
}

// Reads the fields in the stored order, in which the box comes as left, right, bottom, top. The
// box is taken as stored. No textures are made here; PrepareSpriteTextures does that for the whole
// table. After false the sprite may be partly filled, which is why ReadSprite loads into a
// separate one.
bool CSprite::Load(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kRecordVersion) return false;
  width = stream.ReadInteger();
  height = stream.ReadInteger();
  bbox_left = stream.ReadInteger();
  bbox_right = stream.ReadInteger();
  bbox_bottom = stream.ReadInteger();
  bbox_top = stream.ReadInteger();
  transparent = stream.ReadBoolean();
  smooth = stream.ReadBoolean();
  preload = stream.ReadBoolean();
  bbox_mode = stream.ReadInteger();
  precise = stream.ReadBoolean();
  xoffset = stream.ReadInteger();
  yoffset = stream.ReadInteger();
  const int32_t count = stream.ReadInteger();
  if (count < 0) return false;
  // Every image record takes at least eight bytes.
  stream.Require(int64_t(count) * 8);
  // The size matters only when there are frames, because FitFrames brings each of them to width by
  // height.
  if (count > 0 && CBitmap32::CheckedPixelCount(width, height) <= 0) return false;
  for (int32_t i = 0; i < count; ++i) frames.push_back(CBitmap32::CreateFromStream(stream));
  number = count;
  FitFrames();
  BuildMasks();
  return true;
}

// Gives each frame exactly the sprite's size. The collision tests depend on this: they check a
// position against the sprite's width and height and then index the mask, which has the size of
// its frame.
void CSprite::FitFrames() {
  for (auto& frame : frames) {
    if (!frame->exists || frame->width <= 0 || frame->height <= 0)
      frame->Allocate(width, height, 0);
    else
      frame->Resize(width, height);
  }
}

// --- Geometry and masks ---------------------------------------------------------

void CSprite::SetBoundingBoxMode(int32_t mode) {
  // Mode 0 fits the box to the opaque pixels, 1 takes the whole frame, and 2 leaves it to
  // SetBoundingBox. Changing to 2 keeps the current numbers, because ComputeBoundingBox leaves
  // that mode alone.
  if (mode < 0 || mode > 2 || mode == bbox_mode) return;
  bbox_mode = mode;
  ComputeBoundingBox();
}

// In modes 0 and 1 the call is ignored, since the box there is computed from the frames.
void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bbox_mode != 2) return;
  bbox_left = left;
  bbox_top = top;
  bbox_right = right;
  bbox_bottom = bottom;
}

// Masks exist only for precise sprites, so a change of the flag has to build or drop them.
void CSprite::SetPrecise(bool flag) {
  if (flag == precise) return;
  precise = flag;
  BuildMasks();
}

void CSprite::ComputeBoundingBox() {
  if (bbox_mode == 2) return;
  if (bbox_mode == 0 && transparent) {
    if (frames.empty()) {
      bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
      return;
    }
    // Starts inside out, so the first frame's bounds can only widen it: a 32 by 32 sprite begins
    // with left 31 and right 0. The result spans all frames, so bounds of 4..10 and 6..20 give
    // 4..20. Both edges are inclusive.
    TRect32 box{width - 1, height - 1, 0, 0};
    for (const auto& frame : frames) {
      const TRect32 r = frame->OpaqueBounds();
      box.left = std::min(box.left, r.left);
      box.top = std::min(box.top, r.top);
      box.right = std::max(box.right, r.right);
      box.bottom = std::max(box.bottom, r.bottom);
    }
    bbox_left = box.left;
    bbox_top = box.top;
    bbox_right = box.right;
    bbox_bottom = box.bottom;
    return;
  }
  bbox_left = 0;
  bbox_top = 0;
  bbox_right = width - 1;
  bbox_bottom = height - 1;
}

// With masks_built false the tests take every pixel of a frame as solid, so the flag must change
// together with the list.
void CSprite::FreeMasks() {
  masks.clear();
  masks_built = false;
}

// Either every frame has a mask at its own index or none has. Sprites that are not precise or not
// transparent get none and collide as full rectangles.
void CSprite::BuildMasks() {
  FreeMasks();
  if (!precise || !transparent || frames.empty()) return;
  masks.reserve(frames.size());
  for (const auto& frame : frames) masks.emplace_back(*frame);
  masks_built = true;
}

// Brings any frame number into range, counting backwards below zero. With 4 frames, 5 becomes 1,
// and -1 becomes 3, since the remainder -1 has 4 added to it. Without frames the answer is -1,
// which must not be used as an index.
int32_t CSprite::WrapFrame(int32_t frame) const {
  const int32_t n = FrameCount();
  // Mostly a frame of the sprite already: no division.
  if (frame >= 0 && frame < n) return frame;
  if (n == 0) return -1;
  int32_t r = frame % n;
  return r < 0 ? r + n : r;
}

// Does not wrap: a number outside the frames gives null, as does a sprite without masks.
const CMask* CSprite::FrameMask(int32_t frame) const {
  if (!masks_built || frame < 0 || frame >= int32_t(masks.size())) return nullptr;
  return &masks[size_t(frame)];
}

// Takes the frame number as it is, without WrapFrame; outside the range it returns a default
// rectangle.
TRect32 CSprite::FrameBounds(int32_t frame) const {
  if (frame < 0 || frame >= FrameCount()) return TRect32{};
  return frames[size_t(frame)]->OpaqueBounds();
}

std::unique_ptr<TBitmap> CSprite::FrameBitmap(int32_t frame) const {
  if (frame < 0 || frame >= FrameCount()) return nullptr;
  return frames[size_t(frame)]->ToBitmap();
}

// --- Collision tests ------------------------------------------------------------

bool CSprite::SolidAt(int32_t frame, const RMaskPlacement& at, double c, double s, double px,
                      double py) const {
  // A zero scale squeezes the frame to nothing: no pixel maps into it.
  if (at.xscale == 0 || at.yscale == 0) return false;
  // Goes backwards from the room to the frame: take the distance from the placement, turn it back,
  // divide by the scale and add the origin. With at.x 100, xscale 2, xoffset 8 and no turn, room
  // column 110 falls on (110 - 100) / 2 + 8 = 13.
  const double dx = px - at.x;
  const double dy = py - at.y;
  const double mx = (dx * c + dy * s) / at.xscale + xoffset;
  const double my = (dy * c - dx * s) / at.yscale + yoffset;
  // floor(v) lies in [0, n) exactly when v does, and for v >= 0 truncation is
  // floor; NaN fails the comparisons, so nothing undefined is converted.
  if (!(mx >= 0 && mx < width && my >= 0 && my < height)) return false;
  // A sprite without masks is solid over its whole rectangle. With masks the frame number is used
  // unchecked, so callers wrap it first.
  if (!masks_built) return true;
  return masks[size_t(frame)].Get(int32_t(mx), int32_t(my));
}

namespace sprite_class {
namespace {

// Room pixels as whole numbers, from left to right and top to bottom; wide
// enough for a step past an int32_t edge.
struct RPixelArea {
  // All four edges are inclusive, so a single pixel has left equal to right, and an area is empty
  // only once left exceeds right.
  int64_t left, top, right, bottom;
  bool Empty() const { return left > right || top > bottom; }
  // Only for an area narrowed from a TRect32, whose edges it keeps within.
  TRect32 Rect() const {
    return TRect32{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
  }
};

RPixelArea AreaOf(const TRect32& r) { return {r.left, r.top, r.right, r.bottom}; }

// A part of the room as reals.
struct RRoomSpan {
  double left, top, right, bottom;
};

// Narrows the whole numbers lo..hi to those within the reals from..to; a NaN
// end narrows nothing.
void Narrow(int64_t& lo, int64_t& hi, double from, double to) {
  // The lower end is rounded up and the upper end down: 0..10 narrowed to 2.3..7.8 becomes 3..7. A
  // limit beyond the other end, an infinite one included, is never converted to an integer; it
  // makes the range empty instead, as from = 50 turns 0..10 into 11..10.
  if (from > double(lo)) lo = from > double(hi) ? hi + 1 : number::TruncToInt64(std::ceil(from));
  if (to < double(hi)) hi = to < double(lo) ? lo - 1 : number::TruncToInt64(std::floor(to));
}

// Where the frame of the sprite placed at `at` and turned by c and s lies in
// the room: its rectangle scaled and turned about the placement, widened by
// a margin far beyond the rounding of the pixel mapping, so that no pixel
// outside it maps into the frame. Nowhere when no pixel maps into it at all
// (a NaN scale or turn makes every mapping NaN); everywhere when a scale is
// infinite or the frame's reach overflows.
RRoomSpan FrameSpan(const CSprite& sprite, const RMaskPlacement& at, double c, double s) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (std::isnan(at.xscale) || std::isnan(at.yscale) || std::isnan(c) || std::isnan(s))
    return {kInf, kInf, -kInf, -kInf};
  // The frame's centre and half sides, scaled, relative to the placement.
  const double cu = (0.5 * sprite.width - sprite.xoffset) * at.xscale;
  const double cv = (0.5 * sprite.height - sprite.yoffset) * at.yscale;
  // The half sides drop the sign of the scale, so a mirrored frame gets a proper extent too. For
  // width 32, xoffset 8 and xscale 2, cu is 16 and hu is 32: the frame reaches from -16 to 48
  // about the placement.
  const double hu = std::abs(0.5 * sprite.width * at.xscale);
  const double hv = std::abs(0.5 * sprite.height * at.yscale);
  // This turn is the inverse of the one in SolidAt, so the centre lands where its pixels are
  // found. The two formulas must be changed together.
  const double x = at.x + (cu * c - cv * s), y = at.y + (cu * s + cv * c);
  // Half the sides of the upright rectangle around the turned frame. After a quarter turn, half
  // sides of 32 and 8 give ex = 8 and ey = 32, up to rounding.
  const double ex = std::abs(hu * c) + std::abs(hv * s), ey = std::abs(hu * s) + std::abs(hv * c);
  // The mapping rounds within a few units in the last place of the
  // magnitudes it meets, room coordinates (below 2^33 apart) among them.
  const double magnitude = std::abs(double(at.x)) + std::abs(double(at.y)) + std::abs(cu) +
                           std::abs(cv) + hu + hv + 0x1p34;
  // The margin is never below one pixel and grows with the coordinates, so rounding cannot cut off
  // a solid pixel. Too wide a span costs only time, too narrow a one would lose hits.
  const double margin = 1 + magnitude * 1e-12;
  // A reach that is infinite or NaN cannot bound anything, so the whole area is kept and SolidAt
  // decides.
  if (!std::isfinite(margin)) return {-kInf, -kInf, kInf, kInf};
  return {x - ex - margin, y - ey - margin, x + ex + margin, y + ey + margin};
}

// Areas of up to this many pixels are scanned as they are: cutting them to
// a frame costs about as much as it could save.
constexpr double kScanWhole = 256;

// Narrows area to the part the frame can cover (see FrameSpan), unless it is
// small enough to scan whole; either way the same pixels can be solid.
void NarrowToFrame(RPixelArea& area, const CSprite& sprite, const RMaskPlacement& at, double c,
                   double s) {
  // An area of 16 by 16 pixels is just small enough to stay as it is; 17 by 16 is narrowed. The
  // product is formed in double, so a huge area cannot overflow it.
  if (area.Empty() ||
      double(area.right - area.left + 1) * double(area.bottom - area.top + 1) <= kScanWhole)
    return;
  const RRoomSpan span = FrameSpan(sprite, at, c, s);
  Narrow(area.left, area.right, span.left, span.right);
  Narrow(area.top, area.bottom, span.top, span.bottom);
}

}  // namespace
}  // namespace sprite_class

bool CSprite::CollidesPointMask(int32_t frame, const RMaskPlacement& at, int32_t px,
                                int32_t py) const {
  // Without masks the position is not examined at all, not even against the frame's rectangle.
  if (!masks_built) return true;
  if (frames.empty()) return false;
  // Angles are in degrees and counter-clockwise on a screen whose y grows downwards, hence the
  // minus. At 90 degrees the cosine is about 0 and the sine about -1, so a point 10 above the
  // placement maps to 10 right of the origin in the frame.
  const double theta = -Radians(at.angle);
  return SolidAt(WrapFrame(frame), at, std::cos(theta), std::sin(theta), px, py);
}

// Tries the pixels of the area one by one and stops at the first solid one. The frame must already
// be wrapped. With an ellipse, which is given by its surrounding rectangle, pixels outside it are
// passed over.
bool CSprite::RectangleHit(int32_t frame, const TRect32& area, const RMaskPlacement& at,
                           const TRect32* ellipse) const {
  const double theta = -Radians(at.angle);
  const double c = std::cos(theta), s = std::sin(theta);
  // Only pixels inside the frame can be solid.
  sprite_class::RPixelArea pixels = sprite_class::AreaOf(area);
  sprite_class::NarrowToFrame(pixels, *this, at, c, s);
  double cx = 0, cy = 0, rx = 0, ry = 0;
  if (ellipse) {
    // The centre and radii come from the full rectangle, not the scanned part, so clipping does
    // not change the shape. Edges 10 and 20 give cx 15 and rx 5. Converting to double before
    // adding avoids integer overflow.
    cx = (double(ellipse->left) + ellipse->right) / 2;
    rx = (double(ellipse->right) - ellipse->left) / 2;
    cy = (double(ellipse->top) + ellipse->bottom) / 2;
    ry = (double(ellipse->bottom) - ellipse->top) / 2;
  }
  for (int64_t px = pixels.left; px <= pixels.right; ++px) {
    for (int64_t py = pixels.top; py <= pixels.bottom; ++py) {
      if (ellipse) {
        const double ex = (double(px) - cx) / rx, ey = (double(py) - cy) / ry;
        // Written as a negation so that NaN is passed over as well. An ellipse without width
        // divides by 0 and gets infinity or NaN for each pixel, so it hits nothing.
        if (!(ex * ex + ey * ey <= 1)) continue;
      }
      if (SolidAt(frame, at, c, s, double(px), double(py))) return true;
    }
  }
  return false;
}

namespace {

// Inline: a returned box read back from memory whole stalls.
[[gnu::always_inline]] inline TRect32 Intersect(const TRect32& a, const TRect32& b) {
  // Boxes that do not meet give a left edge beyond the right one, as 0..10 and 20..30 give 20..10.
  // The callers' loops then run no step.
  return TRect32{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

}  // namespace

bool CSprite::CollidesRectangleMask(int32_t frame, const TRect32& box, const TRect32& rectangle,
                                    const RMaskPlacement& at) const {
  if (!masks_built) return true;
  if (frames.empty()) return false;
  return RectangleHit(WrapFrame(frame), Intersect(box, rectangle), at, nullptr);
}

bool CSprite::CollidesEllipseMask(int32_t frame, const TRect32& box, const TRect32& rectangle,
                                  const RMaskPlacement& at) const {
  if (!masks_built) return true;
  if (frames.empty()) return false;
  // The rectangle is passed twice in effect: cut to the box it limits the pixels scanned, and
  // whole it defines the ellipse.
  return RectangleHit(WrapFrame(frame), Intersect(box, rectangle), at, &rectangle);
}

bool CSprite::CollidesLineMask(int32_t frame, const TRect32& box, int32_t x1, int32_t y1,
                               int32_t x2, int32_t y2, const RMaskPlacement& at) const {
  if (!masks_built) return true;
  if (frames.empty()) return false;
  const int32_t f = WrapFrame(frame);
  // An upright or level line is a rectangle one pixel thick, and a single point is one too. Taking
  // them out here means neither difference is 0 below, so the slopes can be divided.
  if (x1 == x2 || y1 == y2) {
    const TRect32 segment{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return RectangleHit(f, Intersect(box, segment), at, nullptr);
  }
  const double theta = -Radians(at.angle);
  const double c = std::cos(theta), s = std::sin(theta);
  // Only the steps inside the frame can meet a solid pixel.
  sprite_class::RPixelArea pixels = sprite_class::AreaOf(box);
  sprite_class::NarrowToFrame(pixels, *this, at, c, s);
  // Two int32_t ends can lie further apart than an int32_t holds, so the differences are formed in
  // 64 bits.
  const int64_t ddx = int64_t(x2) - x1, ddy = int64_t(y2) - y1;
  // Steps along the longer direction, so that neighbouring samples are never more than one pixel
  // apart. The line from 0,0 to 3,10 is sampled in 11 rows, with x growing by 0.3 each time.
  if (std::llabs(ddx) < std::llabs(ddy)) {
    // Both coordinates are swapped together: the line stays the same and the loop can count
    // upwards.
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const double slope = (double(x2) - x1) / (double(y2) - y1);
    // The steps are cut to the narrowed box, but x is still worked out from y1, so cutting does
    // not shift the samples. x remains a real number; SolidAt does the mapping to a whole column.
    for (int64_t y = std::max<int64_t>(pixels.top, y1); y <= std::min<int64_t>(pixels.bottom, y2);
         ++y) {
      const double x = x1 + double(y - y1) * slope;
      if (SolidAt(f, at, c, s, x, double(y))) return true;
    }
  } else {
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const double slope = (double(y2) - y1) / (double(x2) - x1);
    for (int64_t x = std::max<int64_t>(pixels.left, x1); x <= std::min<int64_t>(pixels.right, x2);
         ++x) {
      const double y = y1 + double(x - x1) * slope;
      if (SolidAt(f, at, c, s, double(x), y)) return true;
    }
  }
  return false;
}

namespace sprite_class {
namespace {

// Largest side of a box overlap that the unrotated pair test maps axis by axis.
constexpr int64_t kMaxMappedSide = int64_t{1} << 16;

// For the room columns (or rows) from..to, the frame column (row) each one
// falls on, -1 outside the frame: what SolidAt computes with an angle of 0,
// where cos 0 is 1 and sin 0 a signed zero, so x and y map apart.
void MapAxis(int64_t from, int64_t to, int32_t origin, double scale, int32_t offset, int32_t size,
             int32_t* out) {
  if (scale == 1) {
    // Whole numbers all the way: the same values without a division.
    for (int64_t p = from; p <= to; ++p) {
      // With origin 100, offset 8 and size 32, room column 92 gives 0, 123 gives 31, and 124 gives
      // -1. The 64-bit sum keeps positions near the int32_t limits from overflowing.
      const int64_t m = p - origin + offset;
      out[p - from] = m >= 0 && m < size ? int32_t(m) : -1;
    }
    return;
  }
  for (int64_t p = from; p <= to; ++p) {
    // The range is tested before the conversion, because -0.5 would otherwise be cut to column 0.
    // At scale 2, origin 100 and offset 0, columns 100 and 101 both give 0, and 102 gives 1.
    const double m = (double(p) - origin) / scale + offset;
    out[p - from] = m >= 0 && m < size ? int32_t(m) : -1;
  }
}

}  // namespace
}  // namespace sprite_class

// Compares two frames that are not turned, for an area the caller has found not empty and frame
// numbers already wrapped. Unscaled pairs are compared by whole mask words; for others, columns
// and rows are mapped once and then looked up for each pixel.
bool CSprite::CollidesUnrotated(int32_t f, const TRect32& area, const RMaskPlacement& at,
                                const CSprite& other, int32_t g,
                                const RMaskPlacement& other_at) const {
  // A zero scale squeezes a frame to nothing: no pixel maps into it.
  if (at.xscale == 0 || at.yscale == 0 || other_at.xscale == 0 || other_at.yscale == 0)
    return false;
  // A null mask stands for a frame that is solid all over, and the steps below treat it so.
  const CMask* mask1 = masks_built ? &masks[size_t(f)] : nullptr;
  const CMask* mask2 = other.masks_built ? &other.masks[size_t(g)] : nullptr;
  if (at.xscale == 1 && at.yscale == 1 && other_at.xscale == 1 && other_at.yscale == 1) {
    // Unscaled frames map pixels one to one: both cover one rectangle of the
    // area, whose rows are compared 64 columns at a time.
    const int64_t c0 = std::max(
        {int64_t(area.left), int64_t(at.x) - xoffset, int64_t(other_at.x) - other.xoffset});
    // Right edges are inclusive, hence the -1: a frame of width 32 with xoffset 8 placed at 100
    // covers columns 92 to 123.
    const int64_t c1 = std::min({int64_t(area.right), int64_t(at.x) - xoffset + width - 1,
                                 int64_t(other_at.x) - other.xoffset + other.width - 1});
    const int64_t r0 =
        std::max({int64_t(area.top), int64_t(at.y) - yoffset, int64_t(other_at.y) - other.yoffset});
    const int64_t r1 = std::min({int64_t(area.bottom), int64_t(at.y) - yoffset + height - 1,
                                 int64_t(other_at.y) - other.yoffset + other.height - 1});
    if (c0 > c1 || r0 > r1) return false;
    const int64_t columns = c1 - c0 + 1;
    // Each mask's pixel of the next row lies its width further on.
    const auto first_bit = [c0, r0](const CMask* mask, const RMaskPlacement& place, int32_t xoff,
                                    int32_t yoff) {
      return mask != nullptr
                 ? mask->BitIndex(int32_t(c0 - place.x + xoff), int32_t(r0 - place.y + yoff))
                 : size_t{0};
    };
    // The position in each mask of the first shared pixel. Every row adds that mask's own width,
    // since the two frames may differ in size.
    size_t bit1 = first_bit(mask1, at, xoffset, yoffset);
    size_t bit2 = first_bit(mask2, other_at, other.xoffset, other.yoffset);
    const size_t step1 = mask1 != nullptr ? size_t(mask1->Width()) : 0;
    const size_t step2 = mask2 != nullptr ? size_t(mask2->Width()) : 0;
    // Whole words of a row, then its last part.
    const int64_t last = (columns - 1) & ~int64_t{63};
    // The tail holds 1 to 64 columns, never 0: 100 columns split into 64 and 36, while exactly 64
    // columns are all tail.
    const int64_t tail = columns - last;
    // A shift by 64 is undefined in C++, so a full tail gets its mask separately. A tail of 36
    // keeps the low 36 bits and drops columns beyond the shared rectangle.
    const uint64_t tail_bits = tail == 64 ? ~uint64_t{0} : (uint64_t{1} << tail) - 1;
    if (mask1 != nullptr && mask2 != nullptr && last == 0) {
      // The usual case, one word a row of both masks.
      for (int64_t r = r0; r <= r1; ++r, bit1 += step1, bit2 += step2)
        if ((mask1->BitsFrom(bit1) & mask2->BitsFrom(bit2) & tail_bits) != 0) return true;
      return false;
    }
    // A frame without a mask reads as all ones, so the AND leaves the other frame's pixels to
    // decide.
    const auto bits = [](const CMask* mask, size_t bit) {
      return mask != nullptr ? mask->BitsFrom(bit) : ~uint64_t{0};
    };
    for (int64_t r = r0; r <= r1; ++r, bit1 += step1, bit2 += step2) {
      for (int64_t k = 0; k < last; k += 64)
        if ((bits(mask1, bit1 + size_t(k)) & bits(mask2, bit2 + size_t(k))) != 0) return true;
      if ((bits(mask1, bit1 + size_t(last)) & bits(mask2, bit2 + size_t(last)) & tail_bits) != 0)
        return true;
    }
    return false;
  }
  const int64_t columns = int64_t(area.right) - area.left + 1;
  const int64_t rows = int64_t(area.bottom) - area.top + 1;
  // Kept between calls, so that repeated tests need not allocate again. It holds four lists in a
  // row: both frames' columns, then both frames' rows. For 10 columns and 5 rows that is 10 + 10 +
  // 5 + 5 = 30 entries.
  thread_local std::vector<int32_t> map;
  map.resize(size_t(2 * (columns + rows)));
  int32_t* col1 = map.data();
  int32_t* col2 = col1 + columns;
  int32_t* row1 = col2 + columns;
  int32_t* row2 = row1 + rows;
  using sprite_class::MapAxis;
  MapAxis(area.left, area.right, at.x, at.xscale, xoffset, width, col1);
  MapAxis(area.left, area.right, other_at.x, other_at.xscale, other.xoffset, other.width, col2);
  MapAxis(area.top, area.bottom, at.y, at.yscale, yoffset, height, row1);
  MapAxis(area.top, area.bottom, other_at.y, other_at.yscale, other.yoffset, other.height, row2);
  for (int64_t i = 0; i < columns; ++i) {
    const int32_t x1 = col1[i], x2 = col2[i];
    // A column outside either frame cannot hold a shared pixel, so all its rows are left out.
    if (x1 < 0 || x2 < 0) continue;
    for (int64_t j = 0; j < rows; ++j) {
      const int32_t y1 = row1[j], y2 = row2[j];
      if (y1 < 0 || y2 < 0) continue;
      if ((mask1 == nullptr || mask1->Get(x1, y1)) && (mask2 == nullptr || mask2->Get(x2, y2)))
        return true;
    }
  }
  return false;
}

bool CSprite::CollidesMasks(int32_t frame, const TRect32& box, const RMaskPlacement& at,
                            const CSprite& other, int32_t other_frame, const TRect32& other_box,
                            const RMaskPlacement& other_at) const {
  // Missing masks do not end this test early as they do in the point, line and rectangle tests:
  // such a frame takes part as a solid rectangle. Missing frames mean no collision.
  if (frames.empty() || other.frames.empty()) return false;
  const int32_t f = WrapFrame(frame), g = other.WrapFrame(other_frame);
  sprite_class::RPixelArea pixels = sprite_class::AreaOf(Intersect(box, other_box));
  if (pixels.Empty()) return false;
  const bool unrotated = at.angle == 0 && other_at.angle == 0;
  // Unscaled, unturned frames are cut to their rectangles by the shortcut itself.
  if (unrotated && at.xscale == 1 && at.yscale == 1 && other_at.xscale == 1 && other_at.yscale == 1)
    return CollidesUnrotated(f, pixels.Rect(), at, other, g, other_at);
  // Unturned frames need no sines: cos 0 is 1 and sin 0 a zero.
  double c1 = 1, s1 = 0, c2 = 1, s2 = 0;
  if (!unrotated) {
    const double t1 = -Radians(at.angle), t2 = -Radians(other_at.angle);
    c1 = std::cos(t1);
    s1 = std::sin(t1);
    c2 = std::cos(t2);
    s2 = std::sin(t2);
  }
  // Only pixels inside both frames can be solid in both.
  sprite_class::NarrowToFrame(pixels, *this, at, c1, s1);
  sprite_class::NarrowToFrame(pixels, other, other_at, c2, s2);
  if (pixels.Empty()) return false;
  // The mapped test needs memory in proportion to the sides of the overlap, so it is used only up
  // to 65536 pixels a side. A larger overlap goes to the loop below, which needs no lists.
  if (unrotated && pixels.right - pixels.left < sprite_class::kMaxMappedSide &&
      pixels.bottom - pixels.top < sprite_class::kMaxMappedSide)
    return CollidesUnrotated(f, pixels.Rect(), at, other, g, other_at);
  for (int64_t px = pixels.left; px <= pixels.right; ++px) {
    for (int64_t py = pixels.top; py <= pixels.bottom; ++py) {
      if (SolidAt(f, at, c1, s1, double(px), double(py)) &&
          other.SolidAt(g, other_at, c2, s2, double(px), double(py)))
        return true;
    }
  }
  return false;
}

// --- Frames and textures --------------------------------------------------------

void CSprite::Rebuild() {
  // Brings all that is derived from the frames up to date. Code that changes the frame list or its
  // flags calls this last, with the frames already fitted to the sprite's size.
  number = FrameCount();
  BuildTextures();
  ComputeBoundingBox();
  BuildMasks();
}

// All decoding goes into local frames, and the sprite is changed only by AdoptLoadedFrames at the
// end. A missing, unreadable or unsuitable file therefore leaves it as it was, which ReplaceSprite
// relies on.
bool CSprite::LoadFromFile(const std::string& file_name, int32_t frame_count, bool precise_flag,
                           bool transparent_flag, bool smooth_flag, bool preload_flag,
                           int32_t xorigin, int32_t yorigin) {
  const std::string path = platform::ResolvePath(file_name);
  std::vector<unsigned char> bytes;
  if (!platform::ReadWholeFile(path, bytes)) return false;
  std::vector<std::unique_ptr<CBitmap32>> loaded;
  int32_t w = 0, h = 0;
  // The kind is chosen by the name's ending, not the content. For a GIF the number of frames comes
  // from the file and frame_count is ignored.
  if (EndsWithIgnoreCase(file_name, ".gif")) {
    TGifAnimation gif;
    if (!LoadGIFAnimation(bytes.data(), bytes.size(), gif)) return false;
    TBitmap canvas;
    if (!canvas.SetSize(std::max(gif.width, 1), std::max(gif.height, 1))) return false;
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), kGifCanvas);
    for (const TGifFrame& image : gif.frames) {
      DrawGifFrame(image, canvas);
      loaded.push_back(CBitmap32::CreateFromBitmap(&canvas, transparent_flag, smooth_flag));
      // Each frame is copied off the canvas after drawing. Disposal 1 leaves the picture there for
      // the next image to draw over; with other values the next one starts on the plain canvas
      // colour.
      if (image.disposal != 1) std::fill(canvas.pixels.begin(), canvas.pixels.end(), kGifCanvas);
    }
    w = gif.width;
    h = gif.height;
  } else {
    TBitmap picture;
    if (!LoadPicture(bytes.data(), bytes.size(), picture)) return false;
    const int32_t count = std::max(frame_count, 1);
    // The picture is a strip of equal columns. The division rounds down, so 100 pixels for 3
    // frames give a width of 33 and the last pixel column is not used. A frame_count below 1
    // counts as 1.
    w = picture.width / count;
    h = picture.height;
    // More frames than columns would give frames without pixels.
    if (w <= 0 || h <= 0) return false;
    auto whole = CBitmap32::CreateFromGraphic(&picture, transparent_flag, smooth_flag);
    for (int32_t i = 0; i < count; ++i)
      loaded.push_back(CBitmap32::CreatePart(whole.get(), i * w, 0, w, h));
  }
  AdoptLoadedFrames(std::move(loaded), std::max(w, 1), std::max(h, 1), precise_flag,
                    transparent_flag, smooth_flag, preload_flag, xorigin, yorigin);
  return true;
}

// Clear resets the flags, so they are set after it; FitFrames needs the new size, and Rebuild
// needs frames and flags both. The box mode returns to 0, so a box set by hand before is replaced
// by a computed one.
void CSprite::AdoptLoadedFrames(std::vector<std::unique_ptr<CBitmap32>> loaded, int32_t w,
                                int32_t h, bool precise_flag, bool transparent_flag,
                                bool smooth_flag, bool preload_flag, int32_t xorigin,
                                int32_t yorigin) {
  Clear();
  width = w;
  height = h;
  frames = std::move(loaded);
  FitFrames();
  bbox_mode = 0;
  transparent = transparent_flag;
  smooth = smooth_flag;
  preload = preload_flag;
  precise = precise_flag;
  xoffset = xorigin;
  yoffset = yorigin;
  Rebuild();
}

namespace {

std::unique_ptr<CBitmap32> FrameFromPicture(const TBitmap& picture, bool has_alpha,
                                            bool transparent, bool smooth) {
  // A picture with its own alpha is converted without the transparent flag, which matters only for
  // the other kind.
  if (has_alpha) return CBitmap32::CreateFrom32BitBitmap(&picture, false, smooth);
  return CBitmap32::CreateFromBitmap(&picture, transparent, smooth);
}

}  // namespace

bool CSprite::LoadFromBitmap(const TBitmap& picture, bool precise_flag, bool transparent_flag,
                             bool smooth_flag, bool preload_flag, int32_t xorigin, int32_t yorigin,
                             bool has_alpha) {
  if (picture.Empty()) return false;
  std::vector<std::unique_ptr<CBitmap32>> loaded;
  loaded.push_back(FrameFromPicture(picture, has_alpha, transparent_flag, smooth_flag));
  AdoptLoadedFrames(std::move(loaded), picture.width, picture.height, precise_flag,
                    transparent_flag, smooth_flag, preload_flag, xorigin, yorigin);
  return true;
}

// The first frame decides the sprite's size, and later ones are brought to it: a 64 by 64 picture
// added to a 32 by 32 sprite ends as 32 by 32. An empty picture changes nothing.
void CSprite::AddFrame(const TBitmap& picture, bool has_alpha) {
  if (picture.Empty()) return;
  if (frames.empty()) {
    width = picture.width;
    height = picture.height;
  }
  // Uses the sprite's present transparent and smooth flags, so the new frame is converted by the
  // same settings.
  frames.push_back(FrameFromPicture(picture, has_alpha, transparent, smooth));
  FitFrames();
  Rebuild();
}

// Appends copies of the other sprite's frames, resized to this sprite's size; an empty sprite
// takes over the other's size first. Merged with itself, a sprite of 4 frames has 8.
void CSprite::Merge(const CSprite& other) {
  if (other.frames.empty()) return;
  if (frames.empty()) {
    width = other.width;
    height = other.height;
  }
  // Copy first: other may be this sprite.
  std::vector<std::unique_ptr<CBitmap32>> copies;
  for (const auto& frame : other.frames) copies.push_back(CBitmap32::CreateCopy(frame.get()));
  for (auto& copy : copies) frames.push_back(std::move(copy));
  FitFrames();
  Rebuild();
}

// The other sprite's frames are used in turn when it has fewer: five frames here and two there
// take 0, 1, 0, 1, 0.
void CSprite::SetAlphaFromSprite(const CSprite& other) {
  if (other.frames.empty()) return;
  for (size_t i = 0; i < frames.size(); ++i) {
    const CBitmap32* source = other.frames[i % other.frames.size()].get();
    // When the source is the very frame being changed, a copy is read instead, so the bitmap is
    // not read and written at once.
    if (source == frames[i].get()) {
      auto copy = CBitmap32::CreateCopy(source);
      frames[i]->SetAlphaFromBitmap(copy.get());
    } else {
      frames[i]->SetAlphaFromBitmap(source);
    }
  }
  // Only the textures follow the new alpha. Masks and bounding box stay as they were, so
  // collisions still go by the earlier alpha.
  BuildTextures();
}

// Keeps one id for each frame at the same index, with -1 where no texture could be made. The old
// ids are freed before the list is overwritten.
void CSprite::BuildTextures() {
  FreeTextures();
  textures.assign(frames.size(), -1);
  for (size_t i = 0; i < frames.size(); ++i) {
    textures[i] = TextureFromBitmap(frames[i].get());
    if (preload && textures[i] >= 0) PreloadTexture(textures[i]);
  }
}

// Ids are set to -1 as they are freed, so a second call, such as the destructor's after Clear,
// frees nothing twice. The list keeps its length.
void CSprite::FreeTextures() {
  for (int32_t& id : textures) {
    if (id >= 0) ::FreeTexture(id);
    id = -1;
  }
}

// Drops the ids without freeing them, for textures that are already gone. FreeTextures then skips
// these entries, and nothing is drawn until BuildTextures runs again.
void CSprite::ForgetTextures() { std::fill(textures.begin(), textures.end(), -1); }

// Wraps the frame number, so drawing accepts any. Returns -1 for a sprite without frames or
// without built textures, and the drawing methods then do nothing.
int32_t CSprite::FrameTexture(int32_t frame) const {
  const int32_t f = WrapFrame(frame);
  if (f < 0 || f >= int32_t(textures.size())) return -1;
  return textures[size_t(f)];
}

// --- Drawing --------------------------------------------------------------------

void CSprite::Draw(int32_t frame, double x, double y) const {
  const int32_t id = FrameTexture(frame);
  if (id < 0) return;
  // The origin is taken off here: drawn at x 100 with xoffset 8, the frame begins at 92. DrawExt
  // passes the origin on instead, because scaling and turning work about it.
  DrawTexture(id, x - xoffset, y - yoffset);
}

void CSprite::DrawExt(int32_t frame, double x, double y, double xscale, double yscale, double angle,
                      uint32_t color, double alpha) const {
  const int32_t id = FrameTexture(frame);
  if (id < 0) return;
  DrawTextureExt(id, color, xoffset, yoffset, x, y, xscale, yscale, Radians(angle), alpha);
}

void CSprite::DrawExtWithin(int32_t frame, double x, double y, double xscale, double yscale,
                            double angle, uint32_t color, double alpha, const TRect32& keep) const {
  const int32_t id = FrameTexture(frame);
  if (id < 0) return;
  DrawTextureExtWithin(id, color, xoffset, yoffset, x, y, xscale, yscale, Radians(angle), alpha,
                       keep);
}

void CSprite::DrawStretched(int32_t frame, double x, double y, double w, double h, uint32_t color,
                            double alpha) const {
  const int32_t id = FrameTexture(frame);
  // The comparisons are negated so that a NaN size is refused along with zero and negative ones;
  // the checks on width and height protect the divisions below.
  if (id < 0 || !(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
  // The origin is passed as 0, so x and y are the picture's corner. A w of 64 for a sprite 32 wide
  // becomes a scale of 2.
  DrawTextureExt(id, color, 0, 0, x, y, w / width, h / height, 0, alpha);
}

void CSprite::DrawPart(int32_t frame, double left, double top, double w, double h, double x,
                       double y, double xscale, double yscale, uint32_t color, double alpha) const {
  const int32_t id = FrameTexture(frame);
  if (id < 0) return;
  // The sprite's origin plays no part here, and left and top count from the frame's corner.
  DrawTexturePart(id, color, left, top, w, h, x, y, xscale, yscale, 0, alpha);
}

void CSprite::DrawGeneral(int32_t frame, double left, double top, double w, double h, double x,
                          double y, double xscale, double yscale, double angle, uint32_t c1,
                          uint32_t c2, uint32_t c3, uint32_t c4, double alpha) const {
  const int32_t id = FrameTexture(frame);
  if (id < 0) return;
  // The four colours are split in this call: c1 and c2 come before the part, c3 and c4 after the
  // angle.
  DrawTextureGeneral(id, c1, c2, left, top, w, h, x, y, xscale, yscale, Radians(angle), c3, c4,
                     alpha);
}

void CSprite::DrawTiled(int32_t frame, double x, double y, double xscale, double yscale,
                        bool horizontal, bool vertical, uint32_t color, double alpha,
                        double region_left, double region_top, double region_width,
                        double region_height) const {
  const int32_t id = FrameTexture(frame);
  if (id < 0) return;
  DrawTextureTiled(id, horizontal, vertical, xoffset, yoffset, x, y, xscale, yscale, region_left,
                   region_top, region_width, region_height, color, alpha);
}

// --- The sprite table -----------------------------------------------------------

namespace {

// Both lists have the same length and share their indexes, so they must grow and shrink together.
// A null slot is an empty or deleted sprite whose number stays taken.
struct SpriteTable {
  std::vector<std::unique_ptr<CSprite>> slots;
  std::vector<std::string> names;
};

SpriteTable& Table() {
  static SpriteTable table;
  return table;
}

const std::string kUndefined = "<undefined>";

// The new index is the count before insertion, and it also forms the name: with five slots the
// sprite becomes number 5, "__newsprite5".
int32_t AppendSprite(std::unique_ptr<CSprite> sprite) {
  const int32_t index = SpriteCount();
  Table().slots.push_back(std::move(sprite));
  Table().names.push_back("__newsprite" + std::to_string(index));
  SetResourceName(ResourceKind::kSprite, index, Table().names.back());
  return index;
}

// Takes back the latest AppendSprite, its resource name included. It is right only while the
// sprite to remove is still the last one; the index is read before the lists shrink.
void DropLastSprite() {
  const int32_t index = SpriteCount() - 1;
  Table().slots.pop_back();
  Table().names.pop_back();
  EraseResourceName(ResourceKind::kSprite, index);
}

}  // namespace

// Destroying the sprites also frees their textures, through the destructor.
void ClearSprites() {
  Table().slots.clear();
  Table().names.clear();
  ClearResourceNames(ResourceKind::kSprite);
}

void ResizeSprites(int32_t count) {
  ClearSprites();
  if (count < 0) count = 0;
  Table().slots.resize(size_t(count));
  Table().names.resize(size_t(count));
}

// Loads into a new sprite first, so a failing record leaves the slot and its name untouched. The
// resource name is set only once the sprite is in place.
bool ReadSprite(CStream& stream, int32_t index, const std::string& name) {
  if (index < 0 || index >= SpriteCount()) return false;
  auto sprite = std::make_unique<CSprite>();
  if (!sprite->Load(stream)) return false;
  Table().slots[size_t(index)] = std::move(sprite);
  Table().names[size_t(index)] = name;
  SetResourceName(ResourceKind::kSprite, index, name);
  return true;
}

bool LoadSprites(CStream& stream) {
  ClearSprites();
  if (stream.ReadInteger() != 400) return false;
  const int32_t count = stream.ReadInteger();
  // Each slot takes at least its four-byte boolean, so a count the stream cannot hold fails before
  // the table is sized by it. A negative count gives an empty table.
  if (count > 0) stream.Require(int64_t(count) * 4);
  ResizeSprites(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!stream.ReadBoolean()) continue;
    const std::string name = stream.ReadString();
    if (!ReadSprite(stream, i, name)) return false;
  }
  return true;
}

// Makes the textures for every loaded sprite, which reading the records does not do. Running it
// again is possible, since BuildTextures frees the old ones first.
void PrepareSpriteTextures() {
  for (auto& sprite : Table().slots)
    if (sprite) sprite->BuildTextures();
}

int32_t SpriteCount() { return static_cast<int32_t>(Table().slots.size()); }

bool SpriteExists(int32_t index) {
  return index >= 0 && index < SpriteCount() && Table().slots[size_t(index)] != nullptr;
}

// The pointer belongs to the table and ends when the slot is deleted, cleared or resized away, so
// callers should fetch it by index again rather than keep it.
CSprite* GetSprite(int32_t index) {
  // Asked for by every box update and pair test: one look at the table.
  const auto& slots = Table().slots;
  return index >= 0 && size_t(index) < slots.size() ? slots[size_t(index)].get() : nullptr;
}

const std::string& SpriteName(int32_t index) {
  return SpriteExists(index) ? Table().names[size_t(index)] : kUndefined;
}

// Searches in index order, so of two sprites with the same name the lower index wins. The
// comparison is case-sensitive and empty slots are skipped.
int32_t FindSprite(std::string_view name) {
  for (int32_t i = 0; i < SpriteCount(); ++i)
    if (SpriteExists(i) && Table().names[size_t(i)] == name) return i;
  return -1;
}

// The slot is appended before loading and taken off again on failure, so a failed call leaves the
// count and the names as they were.
int32_t AddSprite(const std::string& file_name, int32_t frame_count, bool precise, bool transparent,
                  bool smooth, bool preload, int32_t xorigin, int32_t yorigin) {
  const int32_t index = AppendSprite(std::make_unique<CSprite>());
  if (!Table().slots[size_t(index)]->LoadFromFile(file_name, frame_count, precise, transparent,
                                                  smooth, preload, xorigin, yorigin)) {
    DropLastSprite();
    return -1;
  }
  return index;
}

bool ReplaceSprite(int32_t index, const std::string& file_name, int32_t frame_count, bool precise,
                   bool transparent, bool smooth, bool preload, int32_t xorigin, int32_t yorigin) {
  if (index < 0 || index >= SpriteCount()) return false;
  auto& slot = Table().slots[size_t(index)];
  // A sprite made for an empty slot goes again when the file fails, so
  // nothing half-made stays in the table.
  const bool made = slot == nullptr;
  if (made) slot = std::make_unique<CSprite>();
  const bool loaded = slot->LoadFromFile(file_name, frame_count, precise, transparent, smooth,
                                         preload, xorigin, yorigin);
  // A sprite that was there before needs no undoing, because a failed LoadFromFile has not changed
  // it.
  if (!loaded && made) slot.reset();
  return loaded;
}

// The slot is emptied but not removed, so the sprites after it keep their indexes and SpriteCount
// stays the same.
bool DeleteSprite(int32_t index) {
  if (!SpriteExists(index)) return false;
  Table().slots[size_t(index)].reset();
  Table().names[size_t(index)].clear();
  EraseResourceName(ResourceKind::kSprite, index);
  return true;
}

// The copy is finished before AppendSprite runs, because growing the table may move its slots. The
// duplicate gets a new generated name, not the original's.
int32_t DuplicateSprite(int32_t index) {
  if (!SpriteExists(index)) return -1;
  auto copy = std::make_unique<CSprite>();
  copy->Assign(*Table().slots[size_t(index)]);
  return AppendSprite(std::move(copy));
}

// The destination must lie in the table but may be empty; a sprite is then made for it. It keeps
// its own name, since only the sprite's content is copied.
bool AssignSprite(int32_t dest, int32_t source) {
  if (!SpriteExists(source) || dest < 0 || dest >= SpriteCount()) return false;
  if (dest == source) return true;
  auto& slot = Table().slots[size_t(dest)];
  if (!slot) slot = std::make_unique<CSprite>();
  slot->Assign(*Table().slots[size_t(source)]);
  return true;
}

int32_t NewSprite() { return AppendSprite(std::make_unique<CSprite>()); }

// Gives the font code access to sprites by index. Each callback looks the sprite up anew and holds
// no pointer, so a sprite deleted meanwhile is simply not found: describe returns false, frame
// returns null and draw does nothing.
void InstallFontSprites() {
  RFontSprites sprites;
  sprites.describe = [](int32_t index, int32_t& width, int32_t& height, int32_t& frames) {
    const CSprite* source = GetSprite(index);
    if (source == nullptr) return false;
    width = source->width;
    height = source->height;
    frames = source->FrameCount();
    return true;
  };
  sprites.frame = [](int32_t index, int32_t frame) -> const CBitmap32* {
    const CSprite* source = GetSprite(index);
    return source != nullptr ? source->Frame(frame) : nullptr;
  };
  sprites.draw = [](int32_t index, int32_t frame, bool general, double x, double y, double xscale,
                    double yscale, double angle, const uint32_t colors[4], double alpha) {
    const CSprite* source = GetSprite(index);
    if (source == nullptr) return;
    // The general form covers the whole frame and uses all four colours; the plain one uses only
    // the first and draws about the sprite's origin.
    if (general)
      source->DrawGeneral(frame, 0, 0, source->width, source->height, x, y, xscale, yscale, angle,
                          colors[0], colors[1], colors[2], colors[3], alpha);
    else
      source->DrawExt(frame, x, y, xscale, yscale, angle, colors[0], alpha);
  };
  SetFontSprites(sprites);
}
