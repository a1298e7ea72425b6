// Tiles: ids, finding and deletion edges, layers and the stable depth sort.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/Tile_Class.h"

namespace {

// Builds square tiles, puts them in a CTileList and checks point lookup, deletion, ids, depth
// order and layer edits. AddTile draws ids from the counter passed as last and advances it, so the
// tests keep one counter beside each list. Depths reads the list back in order, which shows both
// which tiles survived and how they were sorted.
RTile Tile(double x, double y, int32_t size, double depth) {
  RTile t;
  t.x = x;
  t.y = y;
  t.width = size;
  t.height = size;
  t.depth = depth;
  return t;
}

std::vector<double> Depths(const CTileList& list) {
  std::vector<double> d;
  for (const RTile& t : list.Tiles()) d.push_back(t.depth);
  return d;
}

TEST(TileTest, FindingExcludesAndDeletionIncludesTheFarEdges) {
  CTileList list;
  int32_t last = 0;
  list.AddTile(Tile(0, 0, 16, 5), last);
  EXPECT_EQ(list.TileIndexAt(15, 15, false), 0);
  EXPECT_EQ(list.TileIndexAt(16, 16, false), -1);
  EXPECT_EQ(list.TileIndexAt(15, 15, true), -1);
  list.DeleteTilesAt(16, 16, true);  // depth 5 is no foreground tile
  EXPECT_EQ(list.Count(), 1);
  // The tile covers 0 to 16. Lookup at 16 misses it, yet deletion at 16 removes it, so the two
  // edge tests can't share one comparison.
  list.DeleteTilesAt(16, 16, false);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TileTest, DepthZeroIsBothForegroundAndBackgroundForDeletion) {
  for (bool foreground : {true, false}) {
    CTileList list;
    int32_t last = 0;
    for (double depth : {100.0, 0.0, -100.0}) list.AddTile(Tile(0, 0, 8, depth), last);
    list.DeleteTilesAt(4, 4, foreground);
    // All three tiles lie under the point. The foreground pass removes 0 and -100, the background
    // pass 100 and 0.
    EXPECT_EQ(Depths(list), std::vector<double>{foreground ? 100.0 : -100.0});
  }
}

TEST(TileTest, IdsAdvanceAndAreNeverReused) {
  CTileList list;
  int32_t last = 10000000;
  for (int i = 0; i < 3; ++i) list.AddTile(Tile(i * 10, 0, 8, 0), last);
  EXPECT_EQ(list.Tiles()[0].id, 10000001);
  EXPECT_EQ(list.Tiles()[2].id, 10000003);
  list.DeleteTile(1);
  // Two tiles remain here, but the id comes from the counter, not from the count: 10000003 becomes
  // 10000004.
  const int32_t index = list.AddTile(Tile(0, 0, 8, 0), last);
  EXPECT_EQ(list.Tiles()[size_t(index)].id, 10000004);
  // Deleting index 1 moved this tile from index 2 to 1, and the lookup leaves the cache there.
  EXPECT_EQ(list.TileIndexOfId(10000003), 1);
  EXPECT_EQ(list.Cache(), 1);
  EXPECT_EQ(list.TileIndexOfId(10000002), -1);
  // An index past the end removes nothing.
  list.DeleteTile(7);
  EXPECT_EQ(list.Count(), 3);
}

TEST(TileTest, SortIsStableDescendingAndTheCacheChecksIds) {
  CTileList list;
  int32_t last = 0;
  const double depths[] = {0, 10, 0, 20, 10};
  for (double d : depths) list.AddTile(Tile(0, 0, 4, d), last);
  // The cache holds an index, which sorting makes stale: id 5 moves from index 4 to 2, and index 4
  // then holds id 3.
  const int32_t cached_id = list.Tiles()[size_t(list.Cache())].id;  // the last one added
  list.SortTilesByDepth();
  EXPECT_EQ(Depths(list), (std::vector<double>{20, 10, 10, 0, 0}));
  // Equal depths keep their order: ids 2 before 5, 1 before 3.
  EXPECT_EQ(list.Tiles()[1].id, 2);
  EXPECT_EQ(list.Tiles()[2].id, 5);
  EXPECT_EQ(list.Tiles()[3].id, 1);
  EXPECT_EQ(list.Tiles()[4].id, 3);
  const int32_t index = list.TileIndexOfId(cached_id);
  EXPECT_EQ(list.Tiles()[size_t(index)].id, cached_id);
}

TEST(TileTest, LayerOperationsUseExactDepths) {
  CTileList list;
  int32_t last = 0;
  list.AddTile(Tile(0, 0, 10, 1), last);
  list.AddTile(Tile(0, 0, 10, 1.5), last);
  list.AddTile(Tile(20, 0, 10, 1), last);
  list.HideTileLayer(1);
  EXPECT_FALSE(list.Tiles()[0].visible);
  EXPECT_TRUE(list.Tiles()[1].visible);
  list.ShowTileLayer(1);
  EXPECT_TRUE(list.Tiles()[2].visible);
  list.ShiftTileLayer(1, 5, -5);
  EXPECT_EQ(list.Tiles()[2].x, 25);
  EXPECT_EQ(list.Tiles()[1].x, 0);
  EXPECT_EQ(list.LayerTileIndexAt(1.5, 9, 0), 1);
  EXPECT_EQ(list.LayerTileIndexAt(1, 35, -5), -1);  // right edge excluded
  EXPECT_EQ(list.LayerTileIndexAt(1, 34, -5), 2);
  // The tile at depth 1.5 also covers (5, 0) but survives, because its depth differs.
  list.DeleteLayerTilesAt(1, 5, 0);
  EXPECT_EQ(Depths(list), (std::vector<double>{1.5, 1}));
  list.SetTileLayerDepth(1, -4);
  EXPECT_EQ(list.Tiles()[1].depth, -4);
  list.DeleteTileLayer(1.5);
  EXPECT_EQ(list.Count(), 1);
  RTile copy = Tile(99, 99, 1, 9);
  // A bad index leaves the output as it was.
  list.GetTile(5, copy);
  EXPECT_EQ(copy.x, 99);
  list.GetTile(0, copy);
  EXPECT_EQ(copy.x, 25);
}

}  // namespace
