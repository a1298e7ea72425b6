// Motion-planning grids: the id table, cells of positions and rectangles,
// cells forbidden by instances, the breadth-first path search with its
// corner rule and the path it writes, and the drawing of the cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/Support_Stream.h"
#include "functions/Motion_Grid.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Services.h"
#include "runtime/Instance_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tests/support/sprite_table_support.h"
#include "tools/writer/Resource_Writer.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

Points PointsOf(const CPath& path) {
  Points points;
  for (int32_t i = 0; i < path.PointCount(); ++i)
    points.emplace_back(path.GetPoint(i).x, path.GetPoint(i).y);
  return points;
}

class MotionGrid : public testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }

  // A grid at (0, 0) of columns x rows cells of 32 x 32 with the listed
  // cells forbidden.
  CGrid& Grid(int32_t columns, int32_t rows, const std::vector<std::pair<int, int>>& forbidden) {
    const int32_t id = CreateGrid(0, 0, columns, rows, 32, 32);
    EXPECT_GE(id, 0);
    for (const auto& [i, j] : forbidden) GridAddCell(id, i, j);
    return *GetGrid(id);
  }

  // The forbidden cells, column by column.
  static std::vector<std::pair<int, int>> Forbidden(const CGrid& grid) {
    std::vector<std::pair<int, int>> cells;
    for (int32_t i = 0; i < grid.HorizontalCells(); ++i)
      for (int32_t j = 0; j < grid.VerticalCells(); ++j)
        if (grid.Cell(i, j) == CGrid::kForbidden) cells.emplace_back(i, j);
    return cells;
  }

  // Every cell is free or forbidden: no distance of a search is left.
  static void ExpectOnlyFreeOrForbidden(const CGrid& grid) {
    for (int32_t i = 0; i < grid.HorizontalCells(); ++i)
      for (int32_t j = 0; j < grid.VerticalCells(); ++j)
        EXPECT_TRUE(grid.Cell(i, j) == CGrid::kFree || grid.Cell(i, j) == CGrid::kForbidden)
            << i << "," << j << " holds " << grid.Cell(i, j);
  }

  CPath path_;
};

TEST_F(MotionGrid, IdsTakeTheLowestEmptyEntryAndBadSizesGiveMinusOne) {
  EXPECT_EQ(CreateGrid(0, 0, 4, 3, 32, 32), 0);
  EXPECT_EQ(CreateGrid(0, 0, 4, 3, 32, 32), 1);
  EXPECT_EQ(CreateGrid(0, 0, 4, 3, 32, 32), 2);
  DestroyGrid(1);
  EXPECT_EQ(GetGrid(1), nullptr);
  EXPECT_EQ(CreateGrid(0, 0, 1, 1, 1, 1), 1);
  DestroyGrid(7);  // names nothing: nothing happens
  DestroyGrid(-1);
  EXPECT_NE(GetGrid(2), nullptr);

  struct Case {
    int32_t columns, rows, width, height;
  };
  const Case refused[] = {
      {4, 3, 0, 32},        {4, 3, 32, -1},        {0, 3, 32, 32},
      {4, -2, 32, 32},      {46341, 46341, 1, 1},  // the product overflows 32 bits
      {70000, 70000, 4, 4}, {2147483647, 2, 1, 1},
  };
  for (const Case& c : refused)
    EXPECT_EQ(CreateGrid(0, 0, c.columns, c.rows, c.width, c.height), -1)
        << c.columns << "x" << c.rows << " of " << c.width << "x" << c.height;
  EXPECT_EQ(CreateGrid(0, 0, 4, 3, 32, 32), 3);

  // Invalid ids are silent, and their search fails.
  GridAddCell(99, 0, 0);
  GridClearAll(-5);
  GridAddRectangle(99, 0, 0, 10, 10);
  EXPECT_FALSE(GridFindPath(99, &path_, 0, 0, 1, 1, true));
}

TEST_F(MotionGrid, RectanglesReachEveryCellTheyOverlap) {
  struct Case {
    int32_t x1, y1, x2, y2;
    std::vector<std::pair<int, int>> forbidden;
  };
  // A grid at (0, 0) of 4 x 3 cells of 32 x 32.
  const Case cases[] = {
      // -5 div 32 is 0: a rectangle less than a cell left of the grid still
      // reaches column 0.
      {-20, 0, -5, 10, {{0, 0}}},
      {-40, 0, -33, 10, {}},
      {40, 70, 40, 70, {{1, 2}}},                  // the cell of (40, 70)
      {70, 40, 31, 33, {{0, 1}, {1, 1}, {2, 1}}},  // corners in any order
      {-100,
       -100,
       1000,
       1000,
       {{0, 0},
        {0, 1},
        {0, 2},
        {1, 0},
        {1, 1},
        {1, 2},
        {2, 0},
        {2, 1},
        {2, 2},
        {3, 0},
        {3, 1},
        {3, 2}}},
      {128, 0, 200, 90, {}},  // right of the grid
  };
  for (const Case& c : cases) {
    const int32_t id = CreateGrid(0, 0, 4, 3, 32, 32);
    GridAddRectangle(id, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Forbidden(*GetGrid(id)), c.forbidden)
        << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    GridClearRectangle(id, c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(Forbidden(*GetGrid(id)).empty());
    DestroyGrid(id);
  }

  CGrid& grid = Grid(4, 3, {{3, 2}});
  grid.AddCell(4, 0);  // outside: nothing
  grid.AddCell(0, -1);
  grid.ClearCell(-1, 2);
  EXPECT_EQ(Forbidden(grid), (std::vector<std::pair<int, int>>{{3, 2}}));
  grid.ClearAll();
  EXPECT_TRUE(Forbidden(grid).empty());
}

TEST_F(MotionGrid, SearchesOnSmallGridsFindTheirKnownRoutes) {
  struct Case {
    const char* what;
    int32_t columns, rows;
    std::vector<std::pair<int, int>> forbidden;
    int32_t xstart, ystart, xgoal, ygoal;
    bool diagonal;
    Points route;
  };
  const Case cases[] = {
      {"start and goal in one cell", 4, 3, {}, 3, 4, 20, 30, true, {{3, 4}, {20, 30}}},
      {"a straight corridor",
       5,
       1,
       {},
       16,
       16,
       144,
       16,
       false,
       {{16, 16}, {48, 16}, {80, 16}, {112, 16}, {144, 16}}},
      {"the exact ends, the centres between",
       3,
       1,
       {},
       1,
       2,
       95,
       31,
       false,
       {{1, 2}, {48, 16}, {95, 31}}},
      {"around a wall without diagonals",
       3,
       3,
       {{1, 0}, {1, 1}},
       16,
       16,
       80,
       16,
       false,
       {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}, {80, 48}, {80, 16}}},
      {"a diagonal across an open field",
       3,
       3,
       {},
       16,
       16,
       80,
       80,
       true,
       {{16, 16}, {48, 48}, {80, 80}}},
      // The walk back of the search would take the diagonal from (2, 2) to
      // (3, 1) past the forbidden (3, 2); the route goes over the top.
      {"never past a forbidden corner",
       4,
       4,
       {{0, 3}, {1, 1}, {2, 3}, {3, 2}},
       16,
       48,
       112,
       48,
       true,
       {{16, 48}, {16, 16}, {48, 16}, {80, 16}, {112, 48}}},
  };
  for (const Case& c : cases) {
    ClearGrids();
    CGrid& grid = Grid(c.columns, c.rows, c.forbidden);
    CPath path;
    path.SetKind(1);
    path.SetClosed(true);
    ASSERT_TRUE(grid.FindPath(&path, c.xstart, c.ystart, c.xgoal, c.ygoal, c.diagonal)) << c.what;
    EXPECT_EQ(PointsOf(path), c.route) << c.what;
    EXPECT_EQ(path.Kind(), 0) << c.what;
    EXPECT_FALSE(path.Closed()) << c.what;
    for (int32_t i = 0; i < path.PointCount(); ++i)
      EXPECT_EQ(path.GetPoint(i).speed, 100) << c.what;
    ExpectOnlyFreeOrForbidden(grid);
    EXPECT_EQ(Forbidden(grid), c.forbidden) << c.what;
  }
}

// Every diagonal step of a route passes two free cells, also on grids where
// forbidden cells crowd the diagonals.
TEST_F(MotionGrid, DiagonalStepsNeverCutTheCornerOfAForbiddenCell) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  int found = 0;
  for (int trial = 0; trial < 1000; ++trial) {
    ClearGrids();
    std::vector<std::pair<int, int>> forbidden;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        if (next() % 100 < 30 && !(i == 0 && j == 0) && !(i == 7 && j == 7))
          forbidden.emplace_back(i, j);
    CGrid& grid = Grid(8, 8, forbidden);
    CPath path;
    if (!grid.FindPath(&path, 16, 16, 240, 240, true)) continue;
    ++found;
    const Points points = PointsOf(path);
    for (size_t k = 1; k < points.size(); ++k) {
      const int i0 = int(points[k - 1].first) / 32, j0 = int(points[k - 1].second) / 32;
      const int i1 = int(points[k].first) / 32, j1 = int(points[k].second) / 32;
      ASSERT_LE(std::abs(i1 - i0) + std::abs(j1 - j0), 2) << trial;
      EXPECT_NE(grid.Cell(i1, j1), CGrid::kForbidden) << trial;
      if (i0 != i1 && j0 != j1) {
        EXPECT_NE(grid.Cell(i1, j0), CGrid::kForbidden) << "trial " << trial << " step " << k;
        EXPECT_NE(grid.Cell(i0, j1), CGrid::kForbidden) << "trial " << trial << " step " << k;
      }
    }
  }
  EXPECT_GT(found, 20);
}

TEST_F(MotionGrid, FailedSearchesLeaveThePathAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> forbidden;
    int32_t xstart, ystart, xgoal, ygoal;
  };
  // A grid at (0, 0) of 4 x 3 cells of 32 x 32.
  const Case cases[] = {
      {"a full column between", {{2, 0}, {2, 1}, {2, 2}}, 16, 16, 112, 80},
      {"the start outside", {}, -5, 10, 16, 16},
      {"the goal right of the grid", {}, 16, 16, 128, 16},
      {"the goal below the grid", {}, 16, 16, 16, 96},
      {"a forbidden start", {{0, 0}}, 16, 16, 112, 80},
      {"a forbidden goal", {{3, 2}}, 16, 16, 112, 80},
      // Diagonals only past open corners: the goal is shut in diagonally.
      {"shut in at a corner", {{2, 2}, {3, 1}}, 16, 16, 112, 80},
  };
  for (const Case& c : cases) {
    ClearGrids();
    CGrid& grid = Grid(4, 3, c.forbidden);
    CPath path;
    path.AddPoint(7, 8, 50);
    path.AddPoint(9, 10, 60);
    EXPECT_FALSE(grid.FindPath(&path, c.xstart, c.ystart, c.xgoal, c.ygoal, true)) << c.what;
    EXPECT_EQ(PointsOf(path), (Points{{7, 8}, {9, 10}})) << c.what;
    ExpectOnlyFreeOrForbidden(grid);
  }
  EXPECT_FALSE(Grid(4, 3, {}).FindPath(nullptr, 16, 16, 48, 16, true));
}

TEST_F(MotionGrid, PositionsAndCellsOfAGridAwayFromTheOrigin) {
  // Columns 0..2 cover x 100..129, rows 0..1 cover y -50..-31.
  const int32_t id = CreateGrid(100, -50, 3, 2, 10, 10);
  CGrid& grid = *GetGrid(id);
  EXPECT_TRUE(grid.FindPath(&path_, 100, -50, 129, -31, false));
  EXPECT_EQ(PointsOf(path_), (Points{{100, -50}, {105, -35}, {115, -35}, {129, -31}}));
  EXPECT_FALSE(grid.FindPath(&path_, 99, -50, 129, -31, false));
  EXPECT_FALSE(grid.FindPath(&path_, 100, -50, 130, -31, false));
  EXPECT_FALSE(grid.FindPath(&path_, 100, -51, 129, -30, false));
  GridAddRectangle(id, 95, -60, 99, -55);  // less than a cell up and left
  EXPECT_EQ(grid.Cell(0, 0), CGrid::kForbidden);
}

// ---- Cells forbidden by instances ----

class MotionGridInstances : public MotionGrid {
 protected:
  void SetUp() override {
    MotionGrid::SetUp();
    // Sprite 0: 16 x 16 with its origin at the top left, precise, only its
    // left half solid.
    const gamewriter::SpriteRecord record = test_support::SquareSpriteRecord(true);
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    ResizeSprites(1);
    ASSERT_TRUE(ReadSprite(stream, 0, "half"));
  }
};

TEST_F(MotionGridInstances, BoxesOrPreciseShapesForbidCells) {
  // Cells of 4 x 4 at (0, 0); the instance covers x 8..23, y 4..19.
  CInstance instance(100001, 8, 4, -1);
  instance.SetSpriteIndex(0);
  ASSERT_TRUE(instance.precise);

  const int32_t box = CreateGrid(0, 0, 8, 8, 4, 4);
  GridAddInstance(box, &instance, false);
  std::vector<std::pair<int, int>> covered;
  for (int i = 2; i <= 5; ++i)
    for (int j = 1; j <= 4; ++j) covered.emplace_back(i, j);
  EXPECT_EQ(Forbidden(*GetGrid(box)), covered);

  // Precise: only the solid left half, x 8..15.
  const int32_t shape = CreateGrid(0, 0, 8, 8, 4, 4);
  GridAddInstance(shape, &instance, true);
  std::vector<std::pair<int, int>> solid;
  for (int i = 2; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) solid.emplace_back(i, j);
  EXPECT_EQ(Forbidden(*GetGrid(shape)), solid);

  // No sprite: a box far outside the room forbids nothing; no instance
  // neither.
  CInstance bare(100002, 8, 4, -1);
  const int32_t none = CreateGrid(0, 0, 8, 8, 4, 4);
  GridAddInstance(none, &bare, false);
  GridAddInstance(none, nullptr, false);
  EXPECT_TRUE(Forbidden(*GetGrid(none)).empty());
}

// ---- Drawing ----

TEST_F(MotionGrid, DrawingShowsForbiddenCellsRedAndFreeOnesGreen) {
  platform::RecordingDevice* recording = nullptr;
  platform::ScopedServices services{{.device = platform::FakeFactory(recording)}};
  ASSERT_TRUE(InitDevice(0, 640, 480, false));
  SetDrawAlpha(1);
  CGrid& grid = Grid(2, 2, {{1, 0}});
  ASSERT_TRUE(grid.FindPath(&path_, 0, 0, 63, 63, true));
  recording->ClearLog();
  grid.Draw();
  const auto draws = recording->Calls("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 4u);
  struct Expected {
    float x1, y1;
    uint32_t argb;
  };
  // Column by column: (0, 0), (0, 1), (1, 0), (1, 1).
  const Expected expected[] = {
      {0, 0, 0xFF008000u}, {0, 32, 0xFF008000u}, {32, 0, 0xFFFF0000u}, {32, 32, 0xFF008000u}};
  for (size_t k = 0; k < 4; ++k) {
    const auto& vertices = draws[k]->vertices;
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_FLOAT_EQ(vertices[0].x, expected[k].x1);
    EXPECT_FLOAT_EQ(vertices[0].y, expected[k].y1);
    EXPECT_FLOAT_EQ(vertices[2].x, expected[k].x1 + 32);
    EXPECT_FLOAT_EQ(vertices[2].y, expected[k].y1 + 32);
    for (const auto& vertex : vertices) EXPECT_EQ(vertex.color, expected[k].argb) << k;
  }
  SetDrawAlpha(0.5);
  recording->ClearLog();
  grid.Draw();
  const uint32_t alpha = recording->Calls("DrawPrimitiveUP")[2]->vertices[0].color >> 24;
  EXPECT_GT(alpha, 0x70u);
  EXPECT_LT(alpha, 0x90u);
}

}  // namespace
