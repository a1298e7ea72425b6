// Sprites: bounding boxes, bit masks, the collision kernels under scale and
// rotation, records through the game writer, and loading from files.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/Support_Stream.h"
#include "platform/Platform_File.h"
#include "runtime/Sprite_Class.h"
#include "script/Code_Constant.h"
#include "start/Run_State.h"
#include "tests/support/bounded_child_support.h"
#include "tests/support/picture_file_support.h"
#include "tests/support/scratch_folder_support.h"
#include "tools/writer/Resource_Writer.h"

namespace {

constexpr uint32_t kSolid = 0xFF204060;
constexpr uint32_t kClear = 0x00000000;

// An 8 x 8 frame holding a horizontal bar over rows 3 and 4, all columns.
gamewriter::Image32 BarImage(int32_t size = 8) {
  gamewriter::Image32 image;
  image.width = size;
  image.height = size;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) image.pixels.push_back(y == 3 || y == 4 ? kSolid : kClear);
  return image;
}

gamewriter::Image32 EmptyImage() {
  gamewriter::Image32 image = BarImage();
  for (uint32_t& p : image.pixels) p = kClear;
  return image;
}

std::unique_ptr<CSprite> ReadSpriteRecord(const gamewriter::SpriteRecord& record) {
  const std::string bytes = gamewriter::SpriteRecordBytes(record);
  CStream stream(bytes.data(), bytes.size());
  auto sprite = std::make_unique<CSprite>();
  if (!sprite->Load(stream)) return nullptr;
  return sprite;
}

// The bar sprite, origin at its centre, frames: bar, then nothing.
std::unique_ptr<CSprite> BarSprite(bool precise = true) {
  gamewriter::SpriteRecord record;
  record.width = 8;
  record.height = 8;
  record.xoffset = 4;
  record.yoffset = 4;
  record.precise = precise;
  record.frames = {BarImage(), EmptyImage()};
  return ReadSpriteRecord(record);
}

TRect32 BoxAround(const RMaskPlacement& at, int32_t reach = 12) {
  return TRect32{at.x - reach, at.y - reach, at.x + reach, at.y + reach};
}

TEST(SpriteMaskTest, MasksHoldOneBitPerOpaquePixel) {
  auto sprite = BarSprite();
  ASSERT_NE(sprite, nullptr);
  ASSERT_TRUE(sprite->HasMasks());
  const CMask* mask = sprite->FrameMask(0);
  ASSERT_NE(mask, nullptr);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(mask->Get(x, y), y == 3 || y == 4) << x << "," << y;
  sprite->SetPrecise(false);
  EXPECT_FALSE(sprite->HasMasks());
  sprite->SetPrecise(true);
  EXPECT_TRUE(sprite->HasMasks());
}

struct PointCase {
  const char* what;
  RMaskPlacement at;
  int32_t px, py;
  bool hit;
};

TEST(SpriteMaskTest, PointTestUnderScaleAndRotation) {
  auto sprite = BarSprite();
  const PointCase cases[] = {
      {"centre", {20, 20, 1, 1, 0}, 20, 20, true},
      {"bar end", {20, 20, 1, 1, 0}, 23, 20, true},
      {"past the end", {20, 20, 1, 1, 0}, 24, 20, false},
      {"left end", {20, 20, 1, 1, 0}, 16, 19, true},
      {"above the bar", {20, 20, 1, 1, 0}, 20, 18, false},
      {"below the bar", {20, 20, 1, 1, 0}, 20, 21, false},
      {"xscale 2 reaches further", {20, 20, 2, 1, 0}, 27, 20, true},
      {"xscale 2 ends", {20, 20, 2, 1, 0}, 28, 20, false},
      {"yscale 2 thickens", {20, 20, 1, 2, 0}, 20, 21, true},
      {"mirrored", {20, 20, -1, 1, 0}, 24, 20, true},
      {"mirrored far side", {20, 20, -1, 1, 0}, 16, 20, false},
      {"turned 90: up", {20, 20, 1, 1, 90}, 20, 17, true},
      {"turned 90: down", {20, 20, 1, 1, 90}, 20, 23, true},
      {"turned 90: no longer right", {20, 20, 1, 1, 90}, 23, 20, false},
      {"turned 45: up-right", {20, 20, 1, 1, 45}, 22, 18, true},
      {"turned 45: down-right", {20, 20, 1, 1, 45}, 22, 22, false},
      {"turned 180 and scaled", {20, 20, 2, 1, 180}, 13, 20, true},
      {"zero xscale", {20, 20, 0, 1, 0}, 20, 20, false},
      {"zero yscale", {20, 20, 1, 0, 0}, 20, 20, false},
      {"NaN scale", {20, 20, std::numeric_limits<double>::quiet_NaN(), 1, 0}, 20, 20, false},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sprite->CollidesPointMask(0, c.at, c.px, c.py), c.hit);
  }
}

TEST(SpriteMaskTest, FrameIndicesWrap) {
  auto sprite = BarSprite();
  const RMaskPlacement at{20, 20, 1, 1, 0};
  EXPECT_TRUE(sprite->CollidesPointMask(0, at, 20, 20));
  EXPECT_FALSE(sprite->CollidesPointMask(-1, at, 20, 20));  // the last, empty frame
  EXPECT_TRUE(sprite->CollidesPointMask(2, at, 20, 20));
  EXPECT_TRUE(sprite->CollidesPointMask(-4, at, 20, 20));
  EXPECT_EQ(sprite->WrapFrame(-1), 1);
}

TEST(SpriteMaskTest, RectangleEllipseAndLineTests) {
  auto sprite = BarSprite();
  const RMaskPlacement at{20, 20, 1, 1, 0};
  const TRect32 box{16, 16, 23, 23};
  EXPECT_FALSE(sprite->CollidesRectangleMask(0, box, TRect32{10, 10, 30, 18}, at));
  EXPECT_TRUE(sprite->CollidesRectangleMask(0, box, TRect32{10, 10, 30, 19}, at));
  EXPECT_TRUE(sprite->CollidesRectangleMask(0, box, TRect32{23, 20, 40, 40}, at));
  const RMaskPlacement turned{20, 20, 1, 1, 90};
  EXPECT_FALSE(sprite->CollidesRectangleMask(0, BoxAround(turned), TRect32{22, 0, 40, 40}, turned));
  EXPECT_TRUE(sprite->CollidesRectangleMask(0, BoxAround(turned), TRect32{0, 23, 40, 40}, turned));

  // Ellipse inside the rectangle (10,15)-(16,25): its rightmost point (16,20) is on the bar.
  EXPECT_TRUE(sprite->CollidesEllipseMask(0, box, TRect32{10, 15, 16, 25}, at));
  // The rectangle's corner (16,19) lies on the bar but outside the ellipse.
  EXPECT_FALSE(sprite->CollidesEllipseMask(0, box, TRect32{10, 4, 16, 19}, at));

  EXPECT_TRUE(sprite->CollidesLineMask(0, box, 0, 0, 40, 40, at));
  EXPECT_FALSE(sprite->CollidesLineMask(0, box, 0, 30, 40, 30, at));  // horizontal, below
  EXPECT_TRUE(sprite->CollidesLineMask(0, box, 0, 20, 40, 20, at));   // horizontal, on it
  EXPECT_TRUE(sprite->CollidesLineMask(0, box, 18, 0, 19, 40, at));   // steep
  EXPECT_FALSE(sprite->CollidesLineMask(0, box, 0, 0, 40, 10, at));   // shallow, above
  EXPECT_FALSE(sprite->CollidesLineMask(0, BoxAround(turned), 0, 0, 40, 10, turned));
  EXPECT_TRUE(sprite->CollidesLineMask(0, BoxAround(turned), 0, 0, 40, 40, turned));
}

TEST(SpriteMaskTest, PairTestWithRotatedMasks) {
  auto a = BarSprite();
  auto b = BarSprite();
  const RMaskPlacement here{20, 20, 1, 1, 0};
  struct {
    const char* what;
    RMaskPlacement there;
    bool hit;
  } cases[] = {
      {"crossing bars", {22, 20, 1, 1, 90}, true},
      {"vertical bar beside the end", {30, 20, 1, 1, 90}, false},
      {"parallel bar above", {20, 17, 1, 1, 0}, false},
      {"parallel bar overlapping one row", {20, 19, 1, 1, 0}, true},
      {"scaled up reaches", {30, 20, 2, 1, 0}, true},
      {"scaled down misses", {30, 20, 0.5, 1, 0}, false},
      {"diagonal through", {20, 22, 1, 1, 45}, true},
      {"diagonal short of it", {20, 24, 1, 1, 45}, false},
      {"zero scale never collides", {20, 20, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(a->CollidesMasks(0, BoxAround(here), here, *b, 0, BoxAround(c.there), c.there),
              c.hit);
    EXPECT_EQ(b->CollidesMasks(0, BoxAround(c.there), c.there, *a, 0, BoxAround(here), here),
              c.hit);
  }
  // An empty frame never collides; disjoint boxes are never visited.
  const RMaskPlacement there{22, 20, 1, 1, 90};
  EXPECT_FALSE(a->CollidesMasks(1, BoxAround(here), here, *b, 0, BoxAround(there), there));
  EXPECT_FALSE(a->CollidesMasks(0, TRect32{0, 0, 5, 5}, here, *b, 0, BoxAround(there), there));
}

// Whether the frame covers room pixel (px, py), pixel by pixel as the pair
// test defines it: the mask where it has one, else the frame's rectangle.
bool Covers(const CSprite& sprite, const RMaskPlacement& at, int32_t px, int32_t py) {
  if (sprite.HasMasks()) return sprite.CollidesPointMask(0, at, px, py);
  if (at.xscale == 0 || at.yscale == 0) return false;
  const double mx = (double(px) - at.x) / at.xscale + sprite.xoffset;
  const double my = (double(py) - at.y) / at.yscale + sprite.yoffset;
  return mx >= 0 && mx < sprite.width && my >= 0 && my < sprite.height;
}

// The sizes and solidity of random sprites: up to width x height pixels, the
// y origin up to yoffset, and a share of solid pixels picked from density_lo
// to density_hi out of density_of.
struct RandomFrames {
  int width, height, yoffset;
  int density_lo, density_hi, density_of;
};

// A random sprite with one frame, precise when asked.
std::unique_ptr<CSprite> RandomSprite(std::mt19937& rng, bool precise, const RandomFrames& f) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  gamewriter::SpriteRecord record;
  record.width = pick(1, f.width);
  record.height = pick(1, f.height);
  record.xoffset = pick(-10, 40);
  record.yoffset = pick(-10, f.yoffset);
  record.precise = precise;
  gamewriter::Image32 image;
  image.width = record.width;
  image.height = record.height;
  const int density = pick(f.density_lo, f.density_hi);
  for (int32_t i = 0; i < record.width * record.height; ++i)
    image.pixels.push_back(pick(0, f.density_of - 1) < density ? kSolid : kClear);
  record.frames = {image};
  return ReadSpriteRecord(record);
}

// Unrotated pairs go through a shortcut (rows and columns mapped apart, and
// 64 columns at a time when nothing is scaled); on random frames, scales,
// offsets and boxes it answers as the pixel-by-pixel definition does.
TEST(SpriteMaskTest, UnrotatedPairsAnswerAsEveryPixelWould) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double scales[] = {1, 1, 1, -1, 2, 0.5, 3, -0.75, 0};
  // Wider than one 64-column word.
  const RandomFrames frames{70, 20, 20, 1, 9, 10};
  auto random_at = [&] {
    return RMaskPlacement{pick(0, 30), pick(0, 10), scales[pick(0, 8)], scales[pick(0, 8)],
                          pick(0, 1) ? 0.0 : -0.0};
  };
  // A box about the placement, as an instance's box lies about its position.
  auto random_box = [&](const RMaskPlacement& at) {
    return TRect32{at.x - pick(0, 60), at.y - pick(0, 30), at.x + pick(-5, 60),
                   at.y + pick(-5, 30)};
  };
  std::vector<std::unique_ptr<CSprite>> sprites;
  for (int i = 0; i < 40; ++i) {
    sprites.push_back(RandomSprite(rng, i % 5 != 0, frames));
    ASSERT_NE(sprites.back(), nullptr);
  }
  int hits = 0;
  for (int round = 0; round < 2000; ++round) {
    const CSprite* a = sprites[size_t(pick(0, 39))].get();
    const CSprite* b = sprites[size_t(pick(0, 39))].get();
    // Half the rounds unscaled on both sides, where the word shortcut applies.
    RMaskPlacement at = random_at(), bt = random_at();
    if (round % 2 == 0) at.xscale = at.yscale = bt.xscale = bt.yscale = 1;
    const TRect32 abox = random_box(at), bbox = random_box(bt);
    bool expected = false;
    for (int32_t px = std::max(abox.left, bbox.left);
         px <= std::min(abox.right, bbox.right) && !expected; ++px)
      for (int32_t py = std::max(abox.top, bbox.top); py <= std::min(abox.bottom, bbox.bottom);
           ++py)
        if (Covers(*a, at, px, py) && Covers(*b, bt, px, py)) {
          expected = true;
          break;
        }
    hits += expected;
    ASSERT_EQ(a->CollidesMasks(0, abox, at, *b, 0, bbox, bt), expected) << "round " << round;
  }
  EXPECT_GT(hits, 200);  // the rounds are not all misses
}

// The collision tests as they are defined, visiting every pixel of the
// boxes' overlap: the reference the tests below hold the sprite's routines to.
namespace full_scan {

struct Turn {
  double c, s;
};

Turn TurnOf(double angle) {
  const double theta = -(angle * (std::numbers::pi / 180.0));
  return {std::cos(theta), std::sin(theta)};
}

bool Solid(const CSprite& sprite, int32_t frame, const RMaskPlacement& at, Turn t, double px,
           double py) {
  if (at.xscale == 0 || at.yscale == 0) return false;
  const double dx = px - at.x;
  const double dy = py - at.y;
  const double mx = (dx * t.c + dy * t.s) / at.xscale + sprite.xoffset;
  const double my = (dy * t.c - dx * t.s) / at.yscale + sprite.yoffset;
  if (!(mx >= 0 && mx < sprite.width && my >= 0 && my < sprite.height)) return false;
  if (!sprite.HasMasks()) return true;
  return sprite.FrameMask(frame)->Get(int32_t(mx), int32_t(my));
}

TRect32 Overlap(const TRect32& a, const TRect32& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

bool Pair(const CSprite& a, int32_t fa, const TRect32& abox, const RMaskPlacement& at,
          const CSprite& b, int32_t fb, const TRect32& bbox, const RMaskPlacement& bt) {
  if (a.FrameCount() == 0 || b.FrameCount() == 0) return false;
  fa = a.WrapFrame(fa);
  fb = b.WrapFrame(fb);
  const Turn ta = TurnOf(at.angle), tb = TurnOf(bt.angle);
  const TRect32 area = Overlap(abox, bbox);
  for (int64_t px = area.left; px <= area.right; ++px)
    for (int64_t py = area.top; py <= area.bottom; ++py)
      if (Solid(a, fa, at, ta, double(px), double(py)) &&
          Solid(b, fb, bt, tb, double(px), double(py)))
        return true;
  return false;
}

bool Rectangle(const CSprite& sprite, int32_t frame, const TRect32& box, const TRect32& rect,
               const RMaskPlacement& at, bool ellipse) {
  if (!sprite.HasMasks()) return true;
  if (sprite.FrameCount() == 0) return false;
  frame = sprite.WrapFrame(frame);
  const Turn t = TurnOf(at.angle);
  const double cx = (double(rect.left) + rect.right) / 2, rx = (double(rect.right) - rect.left) / 2;
  const double cy = (double(rect.top) + rect.bottom) / 2, ry = (double(rect.bottom) - rect.top) / 2;
  const TRect32 area = Overlap(box, rect);
  for (int64_t px = area.left; px <= area.right; ++px)
    for (int64_t py = area.top; py <= area.bottom; ++py) {
      if (ellipse) {
        const double ex = (double(px) - cx) / rx, ey = (double(py) - cy) / ry;
        if (!(ex * ex + ey * ey <= 1)) continue;
      }
      if (Solid(sprite, frame, at, t, double(px), double(py))) return true;
    }
  return false;
}

bool Line(const CSprite& sprite, int32_t frame, const TRect32& box, int32_t x1, int32_t y1,
          int32_t x2, int32_t y2, const RMaskPlacement& at) {
  if (!sprite.HasMasks()) return true;
  if (sprite.FrameCount() == 0) return false;
  if (x1 == x2 || y1 == y2)
    return Rectangle(sprite, frame, box,
                     {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}, at,
                     false);
  frame = sprite.WrapFrame(frame);
  const Turn t = TurnOf(at.angle);
  if (std::llabs(int64_t(x2) - x1) < std::llabs(int64_t(y2) - y1)) {
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    const double slope = (double(x2) - x1) / (double(y2) - y1);
    for (int64_t y = std::max(box.top, y1); y <= std::min(box.bottom, y2); ++y)
      if (Solid(sprite, frame, at, t, x1 + double(y - y1) * slope, double(y))) return true;
  } else {
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    const double slope = (double(y2) - y1) / (double(x2) - x1);
    for (int64_t x = std::max(box.left, x1); x <= std::min(box.right, x2); ++x)
      if (Solid(sprite, frame, at, t, double(x), y1 + double(x - x1) * slope)) return true;
  }
  return false;
}

}  // namespace full_scan

// On random frames, placements, scales, turns and boxes the sprite's tests
// answer exactly as the full scan of the boxes' overlap does.
TEST(SpriteMaskTest, EveryTestAnswersAsTheFullScanOfTheBoxesDoes) {
  std::mt19937 rng(11);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double scales[] = {1, 1, -1, 2, 0.5, 3, -0.75, 0, 1.37, -2.5, 0.05, 40};
  const double angles[] = {0, 0, -0.0, 90, 180, 270, -90, 45, 30.5, 359.9, 1000.7, -1e-9};
  std::vector<std::unique_ptr<CSprite>> sprites;
  for (int i = 0; i < 40; ++i) {
    sprites.push_back(RandomSprite(rng, i % 6 != 0, {40, 40, 40, 5, 70, 100}));
    ASSERT_NE(sprites.back(), nullptr);
  }
  // Every fourth round far out in the room, where the mapping rounds most.
  int32_t far = 0;
  auto random_at = [&] {
    RMaskPlacement at{far + pick(-30, 30), far + pick(-30, 30), scales[pick(0, 11)],
                      scales[pick(0, 11)], angles[pick(0, 11)]};
    if (pick(0, 3) == 0) at.angle = std::uniform_real_distribution<double>(0, 360)(rng);
    if (pick(0, 2) == 0) at.xscale = at.yscale;
    return at;
  };
  auto random_box = [&](const RMaskPlacement& at) {
    return TRect32{at.x - pick(0, 60), at.y - pick(0, 60), at.x + pick(-5, 60),
                   at.y + pick(-5, 60)};
  };
  constexpr int kRounds = 3000;
  int hits[4] = {}, masked = 0;
  for (int round = 0; round < kRounds; ++round) {
    far = round % 4 == 3 ? pick(-2'000'000'000, 2'000'000'000) : 0;
    const CSprite& a = *sprites[size_t(pick(0, 39))];
    const CSprite& b = *sprites[size_t(pick(0, 39))];
    // The partner near enough that the frames often meet.
    const RMaskPlacement at = random_at();
    RMaskPlacement bt = random_at();
    bt.x = at.x + pick(-20, 20);
    bt.y = at.y + pick(-20, 20);
    const TRect32 abox = random_box(at), bbox = random_box(bt);
    const bool pair = full_scan::Pair(a, 0, abox, at, b, 0, bbox, bt);
    ASSERT_EQ(a.CollidesMasks(0, abox, at, b, 0, bbox, bt), pair) << "pair, round " << round;
    const bool rectangle = full_scan::Rectangle(a, 0, abox, bbox, at, false);
    ASSERT_EQ(a.CollidesRectangleMask(0, abox, bbox, at), rectangle) << "rectangle, " << round;
    const bool ellipse = full_scan::Rectangle(a, 0, abox, bbox, at, true);
    ASSERT_EQ(a.CollidesEllipseMask(0, abox, bbox, at), ellipse) << "ellipse, round " << round;
    const int32_t x1 = at.x + pick(-60, 60), y1 = at.y + pick(-60, 60);
    const int32_t x2 = at.x + pick(-60, 60), y2 = at.y + pick(-60, 60);
    const bool line = full_scan::Line(a, 0, abox, x1, y1, x2, y2, at);
    ASSERT_EQ(a.CollidesLineMask(0, abox, x1, y1, x2, y2, at), line) << "line, round " << round;
    // How often each test hits where it scans (without masks the single
    // tests answer true at once).
    hits[0] += pair;
    if (a.HasMasks()) {
      masked += 1;
      hits[1] += rectangle;
      hits[2] += ellipse;
      hits[3] += line;
    }
  }
  // Every test meets both answers often: the rounds are neither all hits nor
  // all misses.
  EXPECT_GT(hits[0], kRounds / 20);
  EXPECT_LT(hits[0], kRounds * 19 / 20);
  for (int k = 1; k < 4; ++k) {
    EXPECT_GT(hits[k], masked / 20) << k;
    EXPECT_LT(hits[k], masked * 19 / 20) << k;
  }
}

// Boxes far larger than their frames (a manual box of +-100,000): only
// pixels inside a frame can be solid, so each test visits the frames' parts
// of the boxes and answers at once, as it does for boxes that fit the frames.
// Each test runs in a child with a deadline, so one that visits every pixel
// of the boxes fails the case instead of hanging the test.
TEST(SpriteMaskTest, HugeBoxesAnswerAsBoxesThatFitTheFrames) {
  auto a = BarSprite();
  auto b = BarSprite();
  const TRect32 huge{-100000, -100000, 100000, 100000};
  struct Case {
    const char* what;
    RMaskPlacement here, there;
    int32_t frame;  // of `a`; frame 1 is empty
  };
  const Case cases[] = {
      {"against a turned partner, apart", {0, 0, 1, 1, 0}, {40, 0, 1, 1, 45}, 0},
      {"against a turned partner, crossing", {0, 0, 1, 1, 0}, {2, 0, 1, 1, 90}, 0},
      {"both turned, apart", {0, 0, 1, 1, 30}, {0, 30, 1, 1, 60}, 0},
      {"scaled, apart", {0, 0, 2, 1, 0}, {0, 40, 1, 3, 0}, 0},
      {"scaled, overlapping", {0, 0, 2, 1, 0}, {9, 0, 1, 3, 0}, 0},
      {"unscaled, apart", {0, 0, 1, 1, 0}, {0, 3, 1, 1, 0}, 0},
      {"unscaled, overlapping", {0, 0, 1, 1, 0}, {0, 1, 1, 1, 0}, 0},
      {"an empty frame", {0, 0, 1, 1, 0}, {0, 0, 1, 1, 45}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRect32 fit_here = BoxAround(c.here, 40), fit_there = BoxAround(c.there, 40);
    const bool pair = full_scan::Pair(*a, c.frame, fit_here, c.here, *b, 0, fit_there, c.there);
    EXPECT_EQ(
        RunInBoundedChild(
            [&] { return a->CollidesMasks(c.frame, huge, c.here, *b, 0, huge, c.there) == pair; },
            std::chrono::seconds(5)),
        1);
    const bool rectangle = full_scan::Rectangle(*a, c.frame, fit_here, fit_here, c.here, false);
    const bool ellipse = full_scan::Rectangle(*a, c.frame, fit_here, fit_here, c.here, true);
    EXPECT_EQ(RunInBoundedChild(
                  [&] {
                    return a->CollidesRectangleMask(c.frame, huge, huge, c.here) == rectangle &&
                           a->CollidesEllipseMask(c.frame, huge, huge, c.here) == ellipse;
                  },
                  std::chrono::seconds(5)),
              1);
  }
}

TEST(SpriteMaskTest, WithoutMasksTheFrameRectangleDecides) {
  auto coarse = BarSprite(false);
  ASSERT_FALSE(coarse->HasMasks());
  const RMaskPlacement at{20, 20, 1, 1, 0};
  EXPECT_TRUE(coarse->CollidesPointMask(0, at, 0, 0));  // the bounding box decides
  auto fine = BarSprite();
  const RMaskPlacement above{20, 12, 1, 1, 0};
  // The coarse frame's top row (y 16) meets the fine bar only if the bar is there.
  EXPECT_FALSE(fine->CollidesMasks(0, BoxAround(above), above, *coarse, 0, BoxAround(at), at));
  const RMaskPlacement over{20, 13, 1, 1, 0};  // bar rows at 12..13
  EXPECT_FALSE(fine->CollidesMasks(0, BoxAround(over), over, *coarse, 0, BoxAround(at), at));
  const RMaskPlacement touching{20, 15, 1, 1, 0};  // bar rows at 14..15; coarse from 16
  EXPECT_FALSE(
      fine->CollidesMasks(0, BoxAround(touching), touching, *coarse, 0, BoxAround(at), at));
  const RMaskPlacement inside{20, 16, 1, 1, 0};  // bar rows 15..16
  EXPECT_TRUE(fine->CollidesMasks(0, BoxAround(inside), inside, *coarse, 0, BoxAround(at), at));

  CSprite empty;
  EXPECT_FALSE(empty.CollidesMasks(0, BoxAround(at), at, *fine, 0, BoxAround(at), at));
  EXPECT_FALSE(empty.HasMasks());
  EXPECT_TRUE(empty.CollidesPointMask(0, at, 20, 20));
}

TEST(SpriteMaskTest, BoundingBoxModes) {
  auto sprite = BarSprite();
  sprite->SetBoundingBoxMode(1);
  EXPECT_EQ(sprite->bbox_top, 0);
  EXPECT_EQ(sprite->bbox_bottom, 7);
  sprite->SetBoundingBoxMode(0);
  EXPECT_EQ(sprite->bbox_left, 0);
  EXPECT_EQ(sprite->bbox_top, 3);
  EXPECT_EQ(sprite->bbox_right, 7);
  EXPECT_EQ(sprite->bbox_bottom, 4);
  sprite->SetBoundingBoxMode(5);
  EXPECT_EQ(sprite->bbox_mode, 0);
  sprite->SetBoundingBox(1, 1, 2, 2);  // only in manual mode
  EXPECT_EQ(sprite->bbox_left, 0);
  sprite->SetBoundingBoxMode(2);
  sprite->SetBoundingBox(1, 1, 2, 2);
  sprite->SetBoundingBoxMode(2);
  EXPECT_EQ(sprite->bbox_right, 2);

  gamewriter::SpriteRecord record;
  record.width = 8;
  record.height = 8;
  record.frames = {EmptyImage()};
  auto clear = ReadSpriteRecord(record);
  clear->SetBoundingBoxMode(1);
  clear->SetBoundingBoxMode(0);
  EXPECT_EQ(clear->bbox_left, 7);
  EXPECT_EQ(clear->bbox_top, 7);
  EXPECT_EQ(clear->bbox_right, 0);
  EXPECT_EQ(clear->bbox_bottom, 0);
}

TEST(SpriteRecordTest, FieldsRoundTripInTheirOrder) {
  gamewriter::SpriteRecord record;
  record.width = 8;
  record.height = 8;
  record.bbox_left = 1;
  record.bbox_right = 6;
  record.bbox_bottom = 5;
  record.bbox_top = 2;
  record.transparent = false;
  record.smooth = true;
  record.preload = false;
  record.bbox_mode = 2;
  record.precise = false;
  record.xoffset = -3;
  record.yoffset = 9;
  record.frames = {BarImage(), BarImage(), EmptyImage()};
  auto sprite = ReadSpriteRecord(record);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->FrameCount(), 3);
  EXPECT_EQ(sprite->number, 3);
  EXPECT_EQ(sprite->bbox_left, 1);
  EXPECT_EQ(sprite->bbox_right, 6);
  EXPECT_EQ(sprite->bbox_bottom, 5);
  EXPECT_EQ(sprite->bbox_top, 2);
  EXPECT_FALSE(sprite->transparent);
  EXPECT_TRUE(sprite->smooth);
  EXPECT_FALSE(sprite->preload);
  EXPECT_EQ(sprite->bbox_mode, 2);
  EXPECT_FALSE(sprite->precise);
  EXPECT_EQ(sprite->xoffset, -3);
  EXPECT_EQ(sprite->yoffset, 9);
  EXPECT_EQ(sprite->Frame(1)->At(0, 3), kSolid);
  // Not transparent: no masks even though precise could be set.
  sprite->SetPrecise(true);
  EXPECT_FALSE(sprite->HasMasks());
  // Without a device there are no textures.
  EXPECT_EQ(sprite->FrameTexture(0), -1);

  record.version = 541;
  EXPECT_EQ(ReadSpriteRecord(record), nullptr);
}

TEST(SpriteRecordTest, SizesThatDisagreeWithTheImagesStayInside) {
  gamewriter::SpriteRecord record;
  record.width = 16;
  record.height = 12;
  record.xoffset = 0;
  record.yoffset = 0;
  gamewriter::Image32 missing;
  missing.exists = false;
  record.frames = {BarImage(4), missing};
  auto sprite = ReadSpriteRecord(record);
  ASSERT_NE(sprite, nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sprite->Frame(i)->width, 16);
    EXPECT_EQ(sprite->Frame(i)->height, 12);
  }
  const RMaskPlacement at{0, 0, 1, 1, 0};
  // The 4 x 4 bar (row 3) stretched over 12 rows covers rows 9 to 11.
  EXPECT_TRUE(sprite->CollidesPointMask(0, at, 15, 11));
  EXPECT_FALSE(sprite->CollidesPointMask(0, at, 15, 8));
  EXPECT_FALSE(sprite->CollidesPointMask(1, at, 15, 11));
  EXPECT_TRUE(sprite->CollidesRectangleMask(0, TRect32{0, 0, 15, 11}, TRect32{0, 0, 15, 11}, at));

  record.width = 0;
  EXPECT_EQ(ReadSpriteRecord(record), nullptr);
  record.width = 1 << 20;
  record.height = 1 << 20;
  EXPECT_EQ(ReadSpriteRecord(record), nullptr);
}

class SpriteTableTest : public testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.Path(name);
    EXPECT_TRUE(platform::WriteWholeFile(path, bytes));
    return path;
  }
  ScratchFolder dir;
};

TEST_F(SpriteTableTest, StripsAreCutIntoFrames) {
  // 64 x 32, background colour in the corner, one opaque column per frame.
  std::vector<uint32_t> pixels(64 * 32, 0x00FF00);
  for (int32_t f = 0; f < 4; ++f)
    for (int32_t y = 0; y < 32; ++y) pixels[size_t(y * 64 + f * 16 + 5 + f)] = 0xFF0000;
  const std::string path = Write("Strip.BMP", gamewriter::MakeBmp(64, 32, pixels));
  const int32_t index = AddSprite(path, 4, true, true, false, false, 2, 3);
  ASSERT_EQ(index, 0);
  const CSprite* sprite = GetSprite(index);
  EXPECT_EQ(sprite->FrameCount(), 4);
  EXPECT_EQ(sprite->width, 16);
  EXPECT_EQ(sprite->height, 32);
  EXPECT_EQ(sprite->xoffset, 2);
  EXPECT_EQ(SpriteName(0), "__newsprite0");
  EXPECT_EQ(FindResourceName(ResourceKind::kSprite, "__newsprite0"), 0);
  // The background colour is keyed out, so the box spans the columns 5 to 8.
  EXPECT_EQ(sprite->bbox_left, 5);
  EXPECT_EQ(sprite->bbox_right, 8);
  const RMaskPlacement at{2, 3, 1, 1, 0};
  EXPECT_TRUE(sprite->CollidesPointMask(2, at, 7, 10));
  EXPECT_FALSE(sprite->CollidesPointMask(2, at, 6, 10));

  EXPECT_EQ(AddSprite(dir.Path("missing.bmp"), 1, true, true, false, false, 0, 0), -1);
  EXPECT_EQ(SpriteCount(), 1);
  EXPECT_EQ(AddSprite(path, 65, true, true, false, false, 0, 0), -1);  // more frames than columns
  EXPECT_EQ(SpriteCount(), 1);
}

int GifWrite(GifFileType* gif, const GifByteType* data, int count) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), count);
  return count;
}

// A 4 x 2 animation of three 2 x 2 images on a black/red palette: each image
// paints its own corner red, the second keeps what was drawn before it.
std::string ThreeFrameGif() {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  GifColorType colors[2] = {{0, 0, 0}, {255, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 4, 2, 1, 0, map);
  const int lefts[3] = {0, 2, 0};
  const int disposals[3] = {DISPOSAL_UNSPECIFIED, DISPOSE_DO_NOT, DISPOSE_BACKGROUND};
  for (int i = 0; i < 3; ++i) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = disposals[i];
    gcb.TransparentColor = -1;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
    EGifPutImageDesc(gif, lefts[i], 0, 2, 2, false, nullptr);
    GifPixelType line[2] = {1, 1};
    for (int y = 0; y < 2; ++y) EGifPutLine(gif, line, 2);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

TEST_F(SpriteTableTest, AnimatedGifsComposeOnTheCanvas) {
  const std::string path = Write("anim.gif", ThreeFrameGif());
  const int32_t index = AddSprite(path, 1, true, false, false, false, 0, 0);
  ASSERT_EQ(index, 0);
  const CSprite* sprite = GetSprite(index);
  ASSERT_EQ(sprite->FrameCount(), 3);
  EXPECT_EQ(sprite->width, 4);
  EXPECT_EQ(sprite->height, 2);
  const uint32_t red = 0xFFFF0000, canvas = 0xFF408000;
  // Frame 0: left half red. Frame 1 is drawn on a fresh canvas (frame 0
  // asked for disposal); frame 2 on frame 1's canvas (do not dispose).
  EXPECT_EQ(sprite->Frame(0)->At(0, 0), red);
  EXPECT_EQ(sprite->Frame(0)->At(3, 0), canvas);
  EXPECT_EQ(sprite->Frame(1)->At(0, 0), canvas);
  EXPECT_EQ(sprite->Frame(1)->At(3, 1), red);
  EXPECT_EQ(sprite->Frame(2)->At(0, 0), red);
  EXPECT_EQ(sprite->Frame(2)->At(3, 1), red);
}

// A GIF of a few bytes may ask for many frames of a large screen: one load
// that would hold more pixels than one picture may fails as a bad file does,
// leaving the table and the sprite it was to replace as they were.
TEST_F(SpriteTableTest, AnimationsBeyondThePixelsOfOnePictureAreRefused) {
  const picture_files::GifImage dot{0, 0, 1, 1, {1}, -1, 0};
  const auto many = picture_files::MakeGif(2048, 2048, std::vector(17, dot));
  const std::string path = Write("many.gif", std::string(many.begin(), many.end()));
  EXPECT_LT(many.size(), 1000u);
  EXPECT_EQ(AddSprite(path, 1, true, true, false, false, 0, 0), -1);
  EXPECT_EQ(SpriteCount(), 0);
  const std::string three = Write("anim.gif", ThreeFrameGif());
  ASSERT_EQ(AddSprite(three, 1, true, true, false, false, 0, 0), 0);
  EXPECT_FALSE(ReplaceSprite(0, path, 1, true, true, false, false, 0, 0));
  EXPECT_EQ(GetSprite(0)->FrameCount(), 3);
  EXPECT_EQ(GetSprite(0)->width, 4);
  // As many frames as one picture's pixels still load.
  const auto sixteen = picture_files::MakeGif(2048, 2048, std::vector(16, dot));
  EXPECT_TRUE(ReplaceSprite(0, Write("sixteen.gif", std::string(sixteen.begin(), sixteen.end())), 1,
                            true, true, false, false, 0, 0));
  EXPECT_EQ(GetSprite(0)->FrameCount(), 16);
}

TEST_F(SpriteTableTest, TableOperations) {
  EXPECT_EQ(NewSprite(), 0);
  EXPECT_EQ(DuplicateSprite(3), -1);
  EXPECT_EQ(DuplicateSprite(0), 1);
  EXPECT_EQ(SpriteName(1), "__newsprite1");
  EXPECT_FALSE(AssignSprite(2, 0));
  EXPECT_TRUE(DeleteSprite(1));
  EXPECT_FALSE(DeleteSprite(1));
  EXPECT_FALSE(AssignSprite(0, 1));
  EXPECT_EQ(SpriteName(1), "<undefined>");
  EXPECT_EQ(FindSprite("__newsprite1"), -1);
  EXPECT_EQ(FindResourceName(ResourceKind::kSprite, "__newsprite1"), -1);
}

}  // namespace
