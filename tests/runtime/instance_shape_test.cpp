// Instances: the bounding box under scale, mirroring and rotation, and the
// shape tests (point, rectangle, ellipse, line, instance pairs) with and
// without the mask-exact check.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/Support_Stream.h"
#include "runtime/Instance_Class.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

constexpr uint32_t kSolid = 0xFF204060;

// The defaults describe an 8 x 8 sprite, solid throughout, with its origin in the middle. The box
// edges are inclusive, so 0..7 covers the whole frame. The solid function receives the column and
// then the row in sprite pixels, not room coordinates.
struct SpriteShape {
  int32_t size = 8;
  int32_t xoffset = 4, yoffset = 4;
  int32_t left = 0, top = 0, right = 7, bottom = 7;
  bool precise = true;
  int32_t frames = 1;
  std::function<bool(int32_t, int32_t)> solid = [](int32_t, int32_t) { return true; };
};

class InstanceShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }

  static int32_t AddSprite(const SpriteShape& shape) {
    gamewriter::SpriteRecord record;
    record.width = shape.size;
    record.height = shape.size;
    record.xoffset = shape.xoffset;
    record.yoffset = shape.yoffset;
    record.bbox_left = shape.left;
    record.bbox_top = shape.top;
    record.bbox_right = shape.right;
    record.bbox_bottom = shape.bottom;
    record.precise = shape.precise;
    gamewriter::Image32 image;
    image.width = shape.size;
    image.height = shape.size;
    // Pixels are appended row by row, so y has to be the outer loop; swapping the loops would turn
    // the bar on its side.
    for (int32_t y = 0; y < shape.size; ++y)
      for (int32_t x = 0; x < shape.size; ++x)
        image.pixels.push_back(shape.solid(x, y) ? kSolid : 0u);
    // With frames at 0 the sprite keeps its size, box and precise flag but has no image, which
    // PreciseCheckWithoutFramesFails depends on.
    record.frames.assign(size_t(shape.frames), image);
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    const int32_t index = NewSprite();
    EXPECT_TRUE(GetSprite(index)->Load(stream));
    return index;
  }

  // An 8 x 8 sprite, origin at (4, 4), box the whole frame, solid only on
  // rows 3 and 4: placed at (50, 50) its box is 46..53 and the bar covers
  // room rows 49 and 50.
  static int32_t AddBar(bool precise = true) {
    SpriteShape shape;
    // The pixels stay the same when precise is false. That lets a test tell whether the box or the
    // mask decided.
    shape.precise = precise;
    shape.solid = [](int32_t, int32_t y) { return y == 3 || y == 4; };
    return AddSprite(shape);
  }

  static void Place(CInstance& instance, int32_t sprite, double x, double y) {
    instance.SetSpriteIndex(sprite);
    instance.SetPosition(x, y);
  }
};

// Expected edges are the offsets from the origin, scaled, then turned, then added to the position
// and rounded. The offsets are x -3..1 and y -2..2, so the plain box is 97..101 by 48..52.
// Mirroring makes x -1..3, hence 99..103. At 45 degrees the extreme x offset is -5 * 0.7071 =
// -3.54, giving 96. The mirrored quarter turn fixes the order: turning first would give 49..53 for
// y instead of 47..51.
struct BoxCase {
  const char* what;
  double x, y, xscale, yscale, angle;
  int32_t left, top, right, bottom;
};

// Sprite box (1, 2)..(5, 6) around the origin (4, 4).
const BoxCase kBoxCases[] = {
    {"plain", 100, 50, 1, 1, 0, 97, 48, 101, 52},
    {"mirrored", 100, 50, -1, 1, 0, 99, 48, 103, 52},
    {"flipped", 100, 50, 1, -1, 0, 97, 48, 101, 52},
    {"scaled", 100, 50, 2, 0.5, 0, 94, 49, 102, 51},
    {"ties to even", 100.5, 50, 1, 1, 0, 98, 48, 102, 52},
    {"quarter turn", 100, 50, 1, 1, 90, 98, 49, 102, 53},
    {"eighth turn", 100, 50, 1, 1, 45, 96, 48, 102, 54},
    {"half turn", 100, 50, 1, 1, 180, 99, 48, 103, 52},
    {"mirrored and turned", 100, 50, -1, 1, 90, 98, 47, 102, 51},
    {"zero scale", 100, 50, 0, 0, 0, 100, 50, 100, 50},
};

TEST_F(InstanceShapeTest, BoundingBoxFollowsPositionScaleAndAngle) {
  SpriteShape shape;
  shape.left = 1;
  shape.top = 2;
  shape.right = 5;
  shape.bottom = 6;
  const int32_t sprite = AddSprite(shape);
  for (const BoxCase& c : kBoxCases) {
    CInstance instance;
    instance.SetSpriteIndex(sprite);
    instance.SetImageXScale(c.xscale);
    instance.SetImageYScale(c.yscale);
    instance.SetImageAngle(c.angle);
    // The position comes last here, while other tests change the mask or the angle after placing.
    // The box must be up to date after whichever setter ran last.
    instance.SetPosition(c.x, c.y);
    EXPECT_EQ(instance.bbox_left, c.left) << c.what;
    EXPECT_EQ(instance.bbox_top, c.top) << c.what;
    EXPECT_EQ(instance.bbox_right, c.right) << c.what;
    EXPECT_EQ(instance.bbox_bottom, c.bottom) << c.what;
    // Negative scales and turns swap the edges, so they have to be sorted again; the overlap tests
    // assume left <= right and top <= bottom.
    EXPECT_LE(instance.bbox_left, instance.bbox_right) << c.what;
    EXPECT_LE(instance.bbox_top, instance.bbox_bottom) << c.what;
    EXPECT_TRUE(instance.precise) << c.what;
  }
}

TEST_F(InstanceShapeTest, MaskSpriteDecidesTheBox) {
  const int32_t bar = AddBar(false);
  SpriteShape small;
  small.size = 4;
  small.xoffset = small.yoffset = 0;
  small.right = small.bottom = 3;
  const int32_t mask = AddSprite(small);
  CInstance instance;
  Place(instance, bar, 50, 50);
  EXPECT_EQ(instance.bbox_left, 46);
  EXPECT_FALSE(instance.precise);
  // Both the box and the precise flag now come from the mask. Its origin is its top left corner,
  // so the box is 50..53 although the visible sprite would give 46..53.
  instance.SetMaskIndex(mask);
  EXPECT_EQ(instance.bbox_left, 50);
  EXPECT_EQ(instance.bbox_bottom, 53);
  EXPECT_TRUE(instance.precise);

  for (const int32_t missing : {99, -5}) {
    // The first pass sets a mask that does not exist while the sprite is still valid, and there is
    // no falling back to the sprite. In the second pass -5 is just a marker: the mask becomes -1,
    // meaning the sprite is used, and then the sprite is taken away too.
    instance.SetMaskIndex(missing < 0 ? -1 : missing);
    if (missing < 0) instance.SetSpriteIndex(-1);
    EXPECT_EQ(instance.bbox_left, kNoBoundingBox) << missing;
    EXPECT_EQ(instance.bbox_top, kNoBoundingBox) << missing;
    EXPECT_EQ(instance.bbox_right, kNoBoundingBox) << missing;
    EXPECT_EQ(instance.bbox_bottom, kNoBoundingBox) << missing;
    EXPECT_FALSE(instance.precise) << missing;
  }
}

TEST_F(InstanceShapeTest, InstanceWithoutMaskSpriteCollidesWithNothingInTheRoom) {
  const int32_t bar = AddBar();
  CInstance ghost;
  ghost.SetPosition(50, 50);
  CInstance solid;
  Place(solid, bar, 50, 50);
  for (const bool precise : {false, true}) {
    EXPECT_FALSE(ghost.CollidesPoint(precise, 50, 50));
    EXPECT_FALSE(ghost.CollidesRectangle(precise, 0, 0, 1000, 1000));
    EXPECT_FALSE(ghost.CollidesEllipse(precise, 0, 0, 1000, 1000));
    EXPECT_FALSE(ghost.CollidesLine(precise, 0, 0, 1000, 1000));
    // Asked from both sides, since either the caller or the argument may be the one without a
    // shape.
    EXPECT_FALSE(ghost.CollidesInstance(solid, precise));
    EXPECT_FALSE(solid.CollidesInstance(ghost, precise));
  }
  // Two shapeless instances share the far-away box, yet never meet.
  CInstance second_ghost;
  second_ghost.SetPosition(50, 50);
  EXPECT_FALSE(ghost.CollidesInstance(second_ghost, false));
  EXPECT_FALSE(ghost.CollidesInstance(second_ghost, true));
}

// Points are rounded to whole pixels before testing: 45.5 becomes 46, the box's first column,
// while 53.6 becomes 54, one past its last. The box test passes anywhere in 46..53, the mask test
// just on rows 49 and 50.
struct PointCase {
  const char* what;
  double px, py;
  bool by_box, by_mask;
};

const PointCase kPointCases[] = {
    {"on the bar", 50, 50, true, true},
    {"box corner off the bar", 46, 46, true, false},
    {"left of the box", 45, 50, false, false},
    {"rounds into the box", 45.5, 49, true, true},
    {"rounds out of the box", 53.6, 49, false, false},
    {"below the bar", 50, 51, true, false},
};

TEST_F(InstanceShapeTest, PointTest) {
  CInstance instance;
  Place(instance, AddBar(), 50, 50);
  for (const PointCase& c : kPointCases) {
    EXPECT_EQ(instance.CollidesPoint(false, c.px, c.py), c.by_box) << c.what;
    EXPECT_EQ(instance.CollidesPoint(true, c.px, c.py), c.by_mask) << c.what;
  }
  // Deletion is checked ahead of the shape, so a point that hit the box a moment ago now misses.
  instance.deleted = true;
  EXPECT_FALSE(instance.CollidesPoint(false, 50, 50));
}

// Shared by three tests: the two points are opposite corners of a rectangle, corners of the box
// around an ellipse, or the ends of a line.
struct AreaCase {
  const char* what;
  double x1, y1, x2, y2;
  bool by_box, by_mask;
};

// The first two rows are the same rectangle with its corners exchanged, so the corners must be put
// in order before comparing. The third meets the bar in the single pixel (46, 49), and the fourth
// stops one column short of the box.
const AreaCase kRectangleCases[] = {
    {"corner off the bar", 40, 40, 47, 47, true, false},
    {"corners given backwards", 47, 47, 40, 40, true, false},
    {"touches the bar's end", 40, 49, 46, 49, true, true},
    {"outside", 0, 0, 45, 100, false, false},
    {"covers everything", 0, 0, 100, 100, true, true},
};

TEST_F(InstanceShapeTest, RectangleTest) {
  CInstance instance;
  Place(instance, AddBar(), 50, 50);
  for (const AreaCase& c : kRectangleCases) {
    EXPECT_EQ(instance.CollidesRectangle(false, c.x1, c.y1, c.x2, c.y2), c.by_box) << c.what;
    EXPECT_EQ(instance.CollidesRectangle(true, c.x1, c.y1, c.x2, c.y2), c.by_mask) << c.what;
  }
}

// For the ellipse in 30..48 the centre is 39 and the radius 9. The box's nearest corner is 7 away
// on both axes, and 49 + 49 = 98 is more than 81, so it misses. For 36..50 the sum is 9 + 9 = 18
// against 49, a hit. A flat ellipse has a radius of 0, by which the distance cannot be divided, so
// it is treated as a rectangle.
const AreaCase kEllipseCases[] = {
    // Boxes overlap at the corner (46, 46), which lies outside the ellipse.
    {"corner outside", 30, 30, 46, 46, false, false},
    {"corner outside, deeper overlap", 30, 30, 48, 48, false, false},
    {"corner inside", 36, 36, 50, 50, true, true},
    {"centre over the box, above the bar", 48, 20, 52, 46, true, false},
    {"centre column, no overlap", 48, 20, 52, 45, false, false},
    {"flat: the rectangle decides", 50, 40, 50, 60, true, true},
    {"flat off the bar", 40, 47, 60, 47, true, false},
};

TEST_F(InstanceShapeTest, EllipseTest) {
  CInstance instance;
  Place(instance, AddBar(), 50, 50);
  for (const AreaCase& c : kEllipseCases) {
    // Even without the mask check the ellipse's own curve counts, not merely the box around it.
    EXPECT_EQ(instance.CollidesEllipse(false, c.x1, c.y1, c.x2, c.y2), c.by_box) << c.what;
    EXPECT_EQ(instance.CollidesEllipse(true, c.x1, c.y1, c.x2, c.y2), c.by_mask) << c.what;
  }
}

// Overlapping boxes are not enough for a line. The one from (30, 50) to (50, 30) is at y 34 when
// it reaches column 46, above the box's top at 46. Vertical lines have no slope to divide by, and
// their x is rounded first: 45.6 falls in column 46, 45.4 in column 45.
const AreaCase kLineCases[] = {
    {"along the bar", 40, 50, 60, 50, true, true},
    {"parallel, off the bar", 40, 47, 60, 47, true, false},
    {"diagonal across the bar", 46, 53, 53, 46, true, true},
    {"diagonal backwards", 53, 46, 46, 53, true, true},
    {"crosses from below", 40, 60, 60, 40, true, true},
    // The segment's box meets the instance's, the clipped segment stays above.
    {"passes above the corner", 30, 50, 50, 30, false, false},
    {"passes below the corner", 50, 70, 70, 50, false, false},
    {"vertical through the bar", 50, 0, 50, 100, true, true},
    // Rounds into the box's left column: vertical, never divided.
    {"vertical just left of the box", 45.6, 0, 45.6, 100, true, true},
    {"vertical left of the box", 45.4, 0, 45.4, 100, false, false},
};

TEST_F(InstanceShapeTest, LineTest) {
  CInstance instance;
  Place(instance, AddBar(), 50, 50);
  for (const AreaCase& c : kLineCases) {
    EXPECT_EQ(instance.CollidesLine(false, c.x1, c.y1, c.x2, c.y2), c.by_box) << c.what;
    EXPECT_EQ(instance.CollidesLine(true, c.x1, c.y1, c.x2, c.y2), c.by_mask) << c.what;
  }
}

TEST_F(InstanceShapeTest, VerticalLineIsNotClipped) {
  // Box x 0..20, a single solid pixel at (10, 15).
  SpriteShape shape;
  shape.size = 21;
  shape.xoffset = shape.yoffset = 0;
  shape.right = shape.bottom = 20;
  shape.solid = [](int32_t x, int32_t y) { return x == 10 && y == 15; };
  CInstance instance;
  Place(instance, AddSprite(shape), 0, 0);
  EXPECT_TRUE(instance.CollidesLine(false, 10, 0, 10, 100));
  // The line runs on to y 100, far past the box's bottom at 20, and still has to find the pixel in
  // row 15. The next check exchanges its ends, which must make no difference.
  EXPECT_TRUE(instance.CollidesLine(true, 10, 0, 10, 100));
  EXPECT_TRUE(instance.CollidesLine(true, 10, 100, 10, 0));
  EXPECT_FALSE(instance.CollidesLine(true, 11, 0, 11, 100));
  // Clipped at both sides: the slope carries over to the box edges.
  EXPECT_TRUE(instance.CollidesLine(true, -10, 5, 30, 25));
  // The slope is 20 / 40 = 0.5. Starting at y 5 the line is at 15 in column 10 and hits the pixel;
  // starting at 6 it is at 16 and misses by one row.
  EXPECT_FALSE(instance.CollidesLine(true, -10, 6, 30, 26));
}

TEST_F(InstanceShapeTest, RotatedMask) {
  CInstance instance;
  Place(instance, AddBar(), 50, 50);
  // A quarter turn maps the bar's row offsets -1 and 0 to the same column offsets. The angle
  // changes after placing, so SetImageAngle alone must refresh the box.
  instance.SetImageAngle(90);
  // The bar now stands upright over room columns 49 and 50.
  EXPECT_TRUE(instance.CollidesPoint(true, 50, 48));
  // This point lay on the bar before the turn, so a mask test that ignored the angle would still
  // report a hit.
  EXPECT_FALSE(instance.CollidesPoint(true, 47, 50));
  EXPECT_TRUE(instance.CollidesLine(true, 50, 0, 50, 100));
  // Column 46 is inside the turned box but not on the bar, so the mask has to reject it.
  EXPECT_FALSE(instance.CollidesLine(true, 46, 0, 46, 100));
}

TEST_F(InstanceShapeTest, ZeroScaleMaskCoversNothing) {
  CInstance instance;
  Place(instance, AddBar(), 50, 50);
  // The box shrinks to column 50 but does not vanish, so the plain tests still hit. Mapping a room
  // pixel back to the mask would divide by the zero scale, so the mask check must answer false
  // without doing it.
  instance.SetImageXScale(0);
  CInstance other;
  Place(other, AddBar(), 50, 50);
  EXPECT_TRUE(instance.CollidesPoint(false, 50, 50));
  EXPECT_FALSE(instance.CollidesPoint(true, 50, 50));
  EXPECT_FALSE(instance.CollidesRectangle(true, 0, 0, 100, 100));
  EXPECT_FALSE(instance.CollidesLine(true, 50, 0, 50, 100));
  EXPECT_TRUE(instance.CollidesInstance(other, false));
  EXPECT_FALSE(instance.CollidesInstance(other, true));
}

TEST_F(InstanceShapeTest, PreciseCheckWithoutFramesFails) {
  SpriteShape shape;
  shape.frames = 0;
  CInstance instance;
  Place(instance, AddSprite(shape), 50, 50);
  // The flag comes from the sprite record and is set even without frames. Without it the checks
  // below would not reach the mask at all.
  ASSERT_TRUE(instance.precise);
  CInstance other;
  Place(other, AddBar(), 50, 50);
  EXPECT_TRUE(instance.CollidesPoint(false, 50, 50));
  EXPECT_FALSE(instance.CollidesPoint(true, 50, 50));
  EXPECT_FALSE(instance.CollidesRectangle(true, 0, 0, 100, 100));
  EXPECT_FALSE(instance.CollidesEllipse(true, 0, 0, 100, 100));
  EXPECT_FALSE(instance.CollidesLine(true, 0, 50, 100, 50));
  // The other instance has a usable mask, yet one missing mask is enough to fail the exact check,
  // whichever of the two asks.
  EXPECT_FALSE(instance.CollidesInstance(other, true));
  EXPECT_FALSE(other.CollidesInstance(instance, true));
}

// The flags choose the sprites in the test. by_box is the answer when the exact check is not asked
// for, by_mask when it is.
struct PairCase {
  const char* what;
  bool first_precise;
  double x1, y1;
  bool second_precise;
  double x2, y2;
  bool by_box, by_mask;
};

// At (50, 50) the bar covers rows 49 and 50. A block at y 55 covers rows 51..58 and misses it, one
// at y 52 covers 48..55 and hits. Edges are inclusive: at x 57 the second box starts in column 53,
// the first one's last, and they touch, while at x 58 a box starts in 54 and they do not.
const PairCase kPairCases[] = {
    {"bars side by side", true, 50, 50, true, 55, 50, true, true},
    {"bars above each other", true, 50, 50, true, 50, 55, true, false},
    {"neither precise: the boxes decide", false, 50, 50, false, 50, 55, true, true},
    {"only one precise, block misses the bar", true, 50, 50, false, 50, 55, true, false},
    {"only one precise, block covers the bar", true, 50, 50, false, 50, 52, true, true},
    {"apart", true, 50, 50, true, 58, 50, false, false},
    {"boxes touch at an edge", false, 50, 50, false, 57, 50, true, true},
};

TEST_F(InstanceShapeTest, InstancePairs) {
  const int32_t precise_bar = AddBar(true);
  SpriteShape block;
  block.precise = false;
  const int32_t plain_block = AddSprite(block);
  // This sprite's pixels form the same bar, so at y 50 and y 55 its pixels never meet. The
  // expected hit therefore shows that the masks are ignored when neither sprite is precise.
  const int32_t plain_bar = AddBar(false);
  for (const PairCase& c : kPairCases) {
    CInstance first, second;
    Place(first, c.first_precise ? precise_bar : plain_bar, c.x1, c.y1);
    // A second instance without a precise mask is a solid block when the
    // first is precise, so the mask of one still decides.
    Place(second, c.second_precise ? precise_bar : (c.first_precise ? plain_block : plain_bar),
          c.x2, c.y2);
    EXPECT_EQ(first.CollidesInstance(second, false), c.by_box) << c.what;
    EXPECT_EQ(first.CollidesInstance(second, true), c.by_mask) << c.what;
    // The answer must not depend on which instance asks, above all when just one of them is
    // precise.
    EXPECT_EQ(second.CollidesInstance(first, true), c.by_mask) << c.what;
  }
}

TEST_F(InstanceShapeTest, InstanceNeverCollidesWithItselfOrWhenDeleted) {
  const int32_t bar = AddBar();
  CInstance first, second;
  Place(first, bar, 50, 50);
  Place(second, bar, 50, 50);
  // Both instances stand in the same place and collide, so the misses that follow can come only
  // from comparing an instance with itself or from the deleted flag.
  EXPECT_TRUE(first.CollidesInstance(second, true));
  EXPECT_FALSE(first.CollidesInstance(first, false));
  second.deleted = true;
  // A deleted instance is ignored both as the argument and as the caller, and its own area and
  // line tests fail as well.
  EXPECT_FALSE(first.CollidesInstance(second, false));
  EXPECT_FALSE(second.CollidesInstance(first, false));
  EXPECT_FALSE(second.CollidesRectangle(false, 0, 0, 100, 100));
  EXPECT_FALSE(second.CollidesEllipse(false, 0, 0, 100, 100));
  EXPECT_FALSE(second.CollidesLine(false, 0, 0, 100, 100));
}

}  // namespace
