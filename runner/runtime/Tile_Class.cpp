// The tile list's operations.
#include "runtime/Tile_Class.h"

#include <algorithm>
#include <utility>

namespace {

// Right and bottom edges excluded, size unscaled.
bool Holds(const RTile& t, double px, double py) {
  // With the far edges left out, tiles side by side never share a point: at x 0 and 16, both 16
  // wide, the point 16 belongs to the second only.
  return t.x <= px && px < t.x + t.width && t.y <= py && py < t.y + t.height;
}

// Here a point on a shared edge, such as 16 between tiles at 0 and 16, is held by both.
bool HoldsInclusive(const RTile& t, double px, double py) {
  return t.x <= px && px <= t.x + t.width && t.y <= py && py <= t.y + t.height;
}

}  // namespace

// Keeps the order of the remaining tiles, so a sorted list stays sorted. Indices after a removed
// tile move down, and cache_ is not adjusted.
template <typename Pred>
void CTileList::RemoveIf(Pred pred) {
  tiles_.erase(std::remove_if(tiles_.begin(), tiles_.end(), pred), tiles_.end());
}

void CTileList::GetTile(int32_t index, RTile& record) const {
  if (index >= 0 && index < Count()) record = tiles_[size_t(index)];
}

void CTileList::SetTile(int32_t index, const RTile& record) {
  if (index >= 0 && index < Count()) tiles_[size_t(index)] = record;
}

int32_t CTileList::AddTile(const RTile& record, int32_t& last_tile_id) {
  tiles_.push_back(record);
  // The copy's id replaces the one in record: with the counter at 10, the tile gets 11 and the
  // counter stays at 11.
  tiles_.back().id = ++last_tile_id;
  cache_ = Count() - 1;
  return cache_;
}

// Moves no counter, so the caller has to keep later ids from AddTile clear of these.
int32_t CTileList::AddTileWithId(const RTile& record) {
  tiles_.push_back(record);
  cache_ = Count() - 1;
  return cache_;
}

int32_t CTileList::TileIndexOfId(int32_t id) {
  // The cached index may be stale after a deletion or sort, so the id there is compared before it
  // is trusted; a mismatch costs only the scan.
  if (cache_ >= 0 && cache_ < Count() && tiles_[size_t(cache_)].id == id) return cache_;
  for (int32_t i = 0; i < Count(); ++i) {
    if (tiles_[size_t(i)].id == id) {
      cache_ = i;
      return i;
    }
  }
  return -1;
}

// The first match in list order wins, which in a sorted list is the one with the greatest depth. A
// miss leaves the cache as it was.
int32_t CTileList::TileIndexAt(double px, double py, bool foreground) {
  for (int32_t i = 0; i < Count(); ++i) {
    const RTile& t = tiles_[size_t(i)];
    if ((foreground ? t.depth < 0 : t.depth >= 0) && Holds(t, px, py)) {
      cache_ = i;
      return i;
    }
  }
  return -1;
}

void CTileList::DeleteTilesAt(double px, double py, bool foreground) {
  RemoveIf([&](const RTile& t) {
    return (foreground ? t.depth <= 0 : t.depth >= 0) && HoldsInclusive(t, px, py);
  });
}

void CTileList::DeleteTile(int32_t index) {
  if (index >= 0 && index < Count()) tiles_.erase(tiles_.begin() + index);
}

// A layer is simply the tiles whose depth is exactly equal, so 10 and 10.5 are different layers.
void CTileList::HideTileLayer(double depth) {
  for (RTile& t : tiles_)
    if (t.depth == depth) t.visible = false;
}

void CTileList::ShowTileLayer(double depth) {
  for (RTile& t : tiles_)
    if (t.depth == depth) t.visible = true;
}

void CTileList::DeleteTileLayer(double depth) {
  RemoveIf([&](const RTile& t) { return t.depth == depth; });
}

void CTileList::ShiftTileLayer(double depth, double dx, double dy) {
  for (RTile& t : tiles_) {
    if (t.depth == depth) {
      t.x += dx;
      t.y += dy;
    }
  }
}

int32_t CTileList::LayerTileIndexAt(double depth, double px, double py) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (tiles_[size_t(i)].depth == depth && Holds(tiles_[size_t(i)], px, py)) {
      cache_ = i;
      return i;
    }
  }
  return -1;
}

void CTileList::DeleteLayerTilesAt(double depth, double px, double py) {
  RemoveIf([&](const RTile& t) { return t.depth == depth && Holds(t, px, py); });
}

// Moving a layer onto an occupied depth merges the two for good. The list is not sorted again
// here.
void CTileList::SetTileLayerDepth(double depth, double new_depth) {
  for (RTile& t : tiles_)
    if (t.depth == depth) t.depth = new_depth;
}

// An insertion sort, quick when few tiles are out of place. The strict comparison stops at equal
// depths, which keeps their order: depths 0, 10, 5 become 10, 5, 0.
void CTileList::SortTilesByDepth() {
  bool sorted = true;
  for (size_t i = 1; i < tiles_.size() && sorted; ++i)
    if (tiles_[i].depth > tiles_[i - 1].depth) sorted = false;
  if (sorted) return;
  for (size_t i = 1; i < tiles_.size(); ++i)
    for (size_t j = i; j > 0 && tiles_[j].depth > tiles_[j - 1].depth; --j)
      std::swap(tiles_[j], tiles_[j - 1]);
}
