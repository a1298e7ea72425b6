// Paths: straight and smooth polylines, positions along them, setters,
// edits, records and the drawn positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/Support_Stream.h"
#include "runtime/Path_Class.h"
#include "script/Code_Constant.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

// Adds the points at speed 100. The closure is always set, because a new CPath is closed until
// told otherwise.
CPath Straight(std::initializer_list<std::pair<double, double>> points, bool closed) {
  CPath path;
  path.SetClosed(closed);
  for (const auto& [x, y] : points) path.AddPoint(x, y, 100);
  return path;
}

TEST(PathTest, StraightClosedPathPositions) {
  CPath path = Straight({{0, 0}, {100, 0}}, true);
  // A closed path repeats its start as the last computed point, so two points give three and the
  // length is 100 out plus 100 back.
  ASSERT_EQ(path.ComputedPoints().size(), 3u);
  EXPECT_EQ(path.Length(), 200);
  // Positions are a share of the whole length: 0.75 of 200 is 150, which is 50 along the way back.
  // Values below 0 or above 1 give the ends, and NaN gives the start.
  const struct {
    double t, x, y;
  } cases[] = {
      {0, 0, 0}, {0.25, 50, 0}, {0.5, 100, 0}, {0.75, 50, 0},
      {1, 0, 0}, {-0.5, 0, 0},  {2, 0, 0},     {std::numeric_limits<double>::quiet_NaN(), 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_DOUBLE_EQ(path.XAt(c.t), c.x);
    EXPECT_DOUBLE_EQ(path.YAt(c.t), c.y);
  }
}

TEST(PathTest, SpeedIsInterpolatedAndDegeneratePathsGiveTheirPoint) {
  CPath path;
  path.SetClosed(false);
  path.AddPoint(0, 0, 50);
  path.AddPoint(0, 10, 150);
  // Halfway between speeds 50 and 150 is 100; in the same way 0.3 of the 10 units gives y = 3.
  EXPECT_DOUBLE_EQ(path.SpeedAt(0.5), 100);
  EXPECT_DOUBLE_EQ(path.YAt(0.3), 3);

  CPath single = Straight({{7, 8}}, false);
  // With one point the length is 0, so a position cannot be found by dividing by it; every
  // position gives the point itself.
  EXPECT_EQ(single.Length(), 0);
  EXPECT_EQ(single.XAt(0.6), 7);
  EXPECT_EQ(single.YAt(0.6), 8);

  CPath empty;
  // A path without points still answers: speed 100 at the origin.
  EXPECT_EQ(empty.SpeedAt(0.5), 100);
  EXPECT_EQ(empty.XAt(0.5), 0);
}

// Points appended one at a time give, after each of them, the polyline that computing the whole
// path gives, in every kind, closure and smoothing depth (an addition computes only the end of
// the polyline that changes).
TEST(PathTest, AppendedPointsGiveTheWholePathsPolyline) {
  // The list holds the awkward cases: a position given twice with different speeds (a segment of
  // length 0), a jump to 1e6, a speed of 0 and a last point equal to the first.
  const double points[][3] = {{0, 0, 100},     {3, 4, 50},   {3, 4, 70},     {-10, 2.5, 100},
                              {1e6, -7, 0},    {40, 80, 20}, {41, 80.5, 30}, {-300, 120, 100},
                              {-300, 121, 60}, {0, 0, 100}};
  for (int kind = 0; kind <= 1; ++kind) {
    for (bool closed : {false, true}) {
      for (int32_t precision : {0, 1, 4, 8}) {
        CPath appended;
        appended.SetKind(kind);
        appended.SetClosed(closed);
        appended.SetPrecision(precision);
        int32_t added = 0;
        for (const auto& p : points) {
          // AddPoint returns the index of the new point. The increment happens after the
          // comparison, so from here on added is the number of points, as the trace below prints
          // it.
          EXPECT_EQ(appended.AddPoint(p[0], p[1], p[2]), added++);
          CPath whole;
          whole.Assign(appended);  // computed in one pass
          SCOPED_TRACE(testing::Message() << "kind " << kind << " closed " << closed
                                          << " precision " << precision << " points " << added);
          ASSERT_EQ(appended.ComputedPoints().size(), whole.ComputedPoints().size());
          for (size_t i = 0; i < whole.ComputedPoints().size(); ++i) {
            // Compared without a tolerance: the step-by-step computation has to do the same
            // arithmetic as the full pass, since a rounding difference would already fail here.
            EXPECT_EQ(appended.ComputedPoints()[i].x, whole.ComputedPoints()[i].x) << i;
            EXPECT_EQ(appended.ComputedPoints()[i].y, whole.ComputedPoints()[i].y) << i;
            EXPECT_EQ(appended.ComputedPoints()[i].speed, whole.ComputedPoints()[i].speed) << i;
            EXPECT_EQ(appended.ComputedPoints()[i].l, whole.ComputedPoints()[i].l) << i;
          }
          EXPECT_EQ(appended.Length(), whole.Length());
        }
      }
    }
  }
}

// A long path built a point at a time measures only the end each addition changes, in every
// kind and closure: at most the points of the last three segments of a smooth path (2^precision
// - 1 each) and its end points, never the whole path again.
TEST(PathTest, AppendingMeasuresOnlyTheChangedEnd) {
  struct Case {
    int32_t kind;
    bool closed;
    int32_t precision;
  };
  const Case cases[] = {{0, false, 4}, {0, true, 4}, {1, false, 4}, {1, true, 4}, {1, true, 8}};
  // Enough points to tell the two costs apart: measuring a straight open path again on each
  // addition would take about 2000 * 2001 / 2, or two million points, against the 4000 allowed
  // below.
  constexpr uint64_t kAdded = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << c.kind << " closed " << c.closed << " precision " << c.precision);
    CPath path;
    path.SetKind(c.kind);
    path.SetClosed(c.closed);
    path.SetPrecision(c.precision);
    // Taken after the setters, so that whatever they measure is not counted against the additions.
    const uint64_t before = path.MeasuredPoints();
    // x runs through 0, 30, up to 180 and starts over while y keeps rising by 3, so no two points
    // coincide.
    for (uint64_t i = 0; i < kAdded; ++i) path.AddPoint(double(i % 7 * 30), double(i * 3), 100);
    // For a smooth path of precision 4 this is 3 * 15 + 2 = 47 points an addition, for precision 8
    // it is 3 * 255 + 2 = 767; a straight path may measure 2.
    const uint64_t each = c.kind == 1 ? 3 * ((uint64_t{1} << c.precision) - 1) + 2 : 2;
    EXPECT_LE(path.MeasuredPoints() - before, kAdded * each);
    // The lower bound guards the counter itself: each point of the final polyline must have been
    // measured at least once, so a counter that stays at 0 fails.
    EXPECT_GE(path.MeasuredPoints() - before, path.ComputedPoints().size());
  }
}

TEST(PathTest, SmoothPathsFollowTheSubdivision) {
  CPath path;
  path.SetClosed(false);
  path.SetKind(1);
  path.SetPrecision(0);
  path.AddPoint(0, 0, 100);
  path.AddPoint(100, 0, 100);
  path.AddPoint(100, 100, 100);
  // Precision 0: only the end points.
  ASSERT_EQ(path.ComputedPoints().size(), 2u);
  EXPECT_EQ(path.ComputedPoints()[1].x, 100);
  EXPECT_EQ(path.ComputedPoints()[1].y, 100);

  path.SetPrecision(1);
  // Precision 1 puts 2^1 - 1 = 1 point between the two ends.
  ASSERT_EQ(path.ComputedPoints().size(), 3u);
  // (mid(P0,P1) + 2 P1 + mid(P1,P2)) / 4 = ((50,0) + (200,0) + (100,50)) / 4.
  EXPECT_DOUBLE_EQ(path.ComputedPoints()[1].x, 87.5);
  EXPECT_DOUBLE_EQ(path.ComputedPoints()[1].y, 12.5);

  path.SetPrecision(8);
  const auto& points = path.ComputedPoints();
  // l is the length from the start up to the point, so it may stand still but never fall, and at
  // the last point it equals the whole length.
  for (size_t i = 1; i < points.size(); ++i) EXPECT_GE(points[i].l, points[i - 1].l);
  EXPECT_DOUBLE_EQ(points.back().l, path.Length());
  // The smoothed curve is shorter than the corner it cuts.
  EXPECT_LT(path.Length(), 200);
  // The curve cannot be shorter than the straight line between its ends, 100 * sqrt(2), about
  // 141.4.
  EXPECT_GT(path.Length(), 141);

  // No SetClosed call: this relies on a new path being closed, so the smooth curve has to end
  // exactly where it starts.
  CPath closed;
  closed.SetKind(1);
  for (auto [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 100.0}})
    closed.AddPoint(x, y, 100);
  ASSERT_GE(closed.ComputedPoints().size(), 2u);
  EXPECT_EQ(closed.ComputedPoints().front().x, closed.ComputedPoints().back().x);
  EXPECT_EQ(closed.ComputedPoints().front().y, closed.ComputedPoints().back().y);
}

TEST(PathTest, SettersClampAndPointEditsCheckTheirIndex) {
  CPath path;
  // Precision is held to 0..8, which also bounds the points made for each curve, as their number
  // doubles with each step of precision.
  path.SetPrecision(12);
  EXPECT_EQ(path.Precision(), 8);
  path.SetPrecision(-3);
  EXPECT_EQ(path.Precision(), 0);
  // A kind that does not exist ends as 0, the straight kind.
  path.SetKind(7);
  EXPECT_EQ(path.Kind(), 0);
  path.AddPoint(1, 1, 100);
  path.InsertPoint(1, 2, 2, 100);  // index = count appends
  path.InsertPoint(3, 9, 9, 100);  // count + 1: nothing
  // Inserting at the front moves the others up, so the points are now 0, 1, 2 in order.
  path.InsertPoint(0, 0, 0, 100);
  ASSERT_EQ(path.PointCount(), 3);
  EXPECT_EQ(path.GetPoint(0).x, 0);
  EXPECT_EQ(path.GetPoint(2).x, 2);
  // An index outside the list, too high or negative, changes nothing; only the second DeletePoint
  // removes a point, leaving two.
  path.ChangePoint(5, 9, 9, 9);
  path.DeletePoint(-1);
  path.DeletePoint(1);
  EXPECT_EQ(path.PointCount(), 2);
  // Index 2 equals the count and so is just outside. The answer is a default point at the origin
  // with speed 1, unlike the 100 that an empty path gives as its speed.
  const RPathPoint outside = path.GetPoint(2);
  EXPECT_EQ(outside.x, 0);
  EXPECT_EQ(outside.speed, 1);
}

TEST(PathTest, EditsAboutTheCentre) {
  CPath path = Straight({{0, 0}, {10, 0}, {10, 20}}, false);
  double cx, cy;
  // The centre is the middle of the bounding box: x spans 0..10 and y 0..20. The mean of the
  // points would give about 6.67 for both.
  path.Center(cx, cy);
  EXPECT_EQ(cx, 5);
  EXPECT_EQ(cy, 10);
  // Mirroring reflects x about the centre: 2 * 5 - 0 = 10. Flip does the same with y: 2 * 10 - 0 =
  // 20.
  path.Mirror();
  EXPECT_EQ(path.GetPoint(0).x, 10);
  path.Flip();
  EXPECT_EQ(path.GetPoint(0).y, 20);
  // After both reflections the points are (10,20), (0,20), (0,0), so reversing brings (0,0) to the
  // front.
  path.Reverse();
  EXPECT_EQ(path.GetPoint(0).x, 0);
  EXPECT_EQ(path.GetPoint(0).y, 0);
  path.Shift(1, 2);
  EXPECT_EQ(path.GetPoint(0).x, 1);
  EXPECT_EQ(path.GetPoint(0).y, 2);

  CPath turn = Straight({{0, 0}, {10, 0}}, false);
  turn.Rotate(90);  // counter-clockwise on screen: +x turns to -y
  // The centre is (5,0), so the point at +5 on x ends at -5 on y. The tolerance allows for the
  // rounding of sine and cosine.
  EXPECT_NEAR(turn.GetPoint(1).x, 5, 1e-12);
  EXPECT_NEAR(turn.GetPoint(1).y, -5, 1e-12);
  turn.Scale(0, 0);  // collapses onto the centre without dividing
  EXPECT_NEAR(turn.GetPoint(0).x, 5, 1e-12);
  EXPECT_EQ(turn.Length(), 0);
  // Two points in the same place give length 0, and a position on such a path must still be a
  // number.
  EXPECT_TRUE(std::isfinite(turn.XAt(0.5)));

  CPath self = Straight({{0, 0}, {4, 0}}, false);
  // The source grows while it is being read here. Only the two points present at the start may be
  // copied, giving four.
  self.Append(self);
  EXPECT_EQ(self.PointCount(), 4);
}

TEST(PathTest, DrawnPositionsNeverDivideByZero) {
  std::vector<RComputedPoint> out;
  CPath tiny = Straight({{0, 0}, {1, 0}}, false);  // length 1: k = 0
  tiny.DrawPositions(false, 50, 60, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 50);
  EXPECT_EQ(out[0].y, 60);

  CPath line = Straight({{10, 0}, {50, 0}}, false);  // length 40: k = 10
  // 40 / 4 = 10 steps, and with the start itself 11 positions.
  line.DrawPositions(false, 0, 0, out);
  // out still held the position of the path before; 11 and not 12 shows that each call replaces
  // the contents.
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out.front().x, 0);
  EXPECT_EQ(out.back().x, 40);
  // With true the path keeps its own coordinates and starts at 10. With false, as above, its start
  // is moved to the given point, so x runs from 0 to 40.
  line.DrawPositions(true, 0, 0, out);
  EXPECT_EQ(out.front().x, 10);
}

TEST(PathTest, DrawnPositionsStopAtTheBuildersVertexLimit) {
  // k = length / 4 positions apart; the strip takes at most 1001 of them, so
  // a long path shows its start and sizes nothing by its length.
  const double inf = std::numeric_limits<double>::infinity();
  // At 40000 k would be 10000, but drawing ends 1000 steps of 4 after the start, at x = 4000. The
  // lengths from 1e12 up give a k that no 32-bit integer can hold, and a NaN length leaves only
  // the start.
  const struct {
    const char* name;
    double x2;      // the second point, from (0, 0)
    size_t count;   // positions drawn
    double last_x;  // the last of them (NaN: not checked)
  } cases[] = {
      {"short", 40, 11, 40},
      {"exactly the limit", 4000, 1001, 4000},
      {"ten times the limit", 40000, 1001, 4000},
      {"a linear path of 1e12", 1e12, 1001, std::nan("")},
      {"a second point at 1e300", 1e300, 1001, std::nan("")},
      {"an infinite length", inf, 1001, std::nan("")},
      {"no length at all", std::nan(""), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPath path = Straight({{0, 0}, {c.x2, 0}}, false);
    std::vector<RComputedPoint> out;
    path.DrawPositions(true, 0, 0, out);
    // Must be an ASSERT: front() and back() below are undefined on an empty vector.
    ASSERT_EQ(out.size(), c.count);
    EXPECT_EQ(out.front().x, 0);
    if (!std::isnan(c.last_x)) {
      EXPECT_DOUBLE_EQ(out.back().x, c.last_x);
    }
  }
}

// The path table belongs to the run state, so starting and resetting it around each test keeps
// paths from leaking into the next one.
class PathTableTest : public testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }
};

TEST_F(PathTableTest, RecordsRoundTripWithPrecisionClamped) {
  gamewriter::PathRecord record;
  record.kind = 1;
  record.closed = false;
  record.precision = 1000000;  // would be 2^1000000 points per curve
  record.points = {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}};
  gamewriter::TableChapter chapter(420);
  chapter.Add("pth", gamewriter::PathRecordBytes(record));
  chapter.AddEmpty();
  gamewriter::ByteWriter out;
  gamewriter::WriteTableChapter(out, chapter);
  CStream stream(out.Data().data(), out.Size());
  ASSERT_TRUE(LoadPaths(stream));
  ASSERT_EQ(PathResourceCount(), 2);
  const CPath* path = GetPathResource(0);
  ASSERT_NE(path, nullptr);
  // A precision that is too large is brought down to 8 on loading; the record is not refused for
  // it.
  EXPECT_EQ(path->Precision(), 8);
  EXPECT_EQ(path->Kind(), 1);
  EXPECT_FALSE(path->Closed());
  EXPECT_EQ(path->GetPoint(1).speed, 50);
  EXPECT_EQ(FindResourceName(ResourceKind::kPath, "pth"), 0);
  // The empty entry counts as a slot of the table but has no path, and its name reads as this
  // placeholder.
  EXPECT_EQ(PathResourceName(1), "<undefined>");

  // The copy goes behind the last slot, index 2, and takes its default name from that index.
  EXPECT_EQ(DuplicatePathResource(0), 2);
  EXPECT_EQ(PathResourceName(2), "__newpath2");
  // path was fetched before the table grew, so this also relies on an entry keeping its address
  // when another is added.
  EXPECT_EQ(GetPathResource(2)->Length(), path->Length());
  EXPECT_TRUE(AssignPathResource(1, 0));
  // The table has three slots by now, so index 5 is out of range and the call reports failure.
  EXPECT_FALSE(AssignPathResource(0, 5));
  EXPECT_TRUE(DeletePathResource(0));
  EXPECT_EQ(FindPathResource("pth"), -1);

  gamewriter::PathRecord wrong;
  // Unlike the precision, a wrong record version is not repaired: it fails the whole chapter.
  wrong.version = 520;
  gamewriter::TableChapter bad(420);
  bad.Add("p", gamewriter::PathRecordBytes(wrong));
  gamewriter::ByteWriter bad_out;
  gamewriter::WriteTableChapter(bad_out, bad);
  CStream bad_stream(bad_out.Data().data(), bad_out.Size());
  EXPECT_FALSE(LoadPaths(bad_stream));
}

}  // namespace
