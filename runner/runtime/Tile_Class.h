// Tiles: the tile record and the tile list a room owns, with the finding,
// layer, deletion and depth-sort rules the room drawing and the tile
// built-ins use. Tiles are named by ids that never change; their indices
// change when tiles are deleted or sorted.
#pragma once

#include <cstdint>
#include <vector>

struct RTile {
  double x = 0;
  double y = 0;
  int32_t background = -1;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  double depth = 0;
  int32_t id = 0;
  double xscale = 1;
  double yscale = 1;
  int32_t blend = 0xFFFFFF;
  double alpha = 1;
  bool visible = true;
};

class CTileList {
 public:
  int32_t Count() const { return static_cast<int32_t>(tiles_.size()); }
  const std::vector<RTile>& Tiles() const { return tiles_; }
  // The cached index of the tile found or added last (-1 after Reset).
  int32_t Cache() const { return cache_; }
  void Reset() { cache_ = -1; }

  // Copies the tile into record; the record is left alone out of range.
  void GetTile(int32_t index, RTile& record) const;
  void SetTile(int32_t index, const RTile& record);
  // Appends a copy with the id last_tile_id + 1 (advancing the counter),
  // caches its index and returns it.
  int32_t AddTile(const RTile& record, int32_t& last_tile_id);
  // Appends the record keeping its own id (tiles of a room definition).
  int32_t AddTileWithId(const RTile& record);
  void ClearTiles() { tiles_.clear(); }
  int32_t TileIndexOfId(int32_t id);
  // Right and bottom edges excluded; foreground means depth < 0.
  int32_t TileIndexAt(double px, double py, bool foreground);
  // All edges included; foreground means depth <= 0, background >= 0.
  void DeleteTilesAt(double px, double py, bool foreground);
  void DeleteTile(int32_t index);
  void HideTileLayer(double depth);
  void ShowTileLayer(double depth);
  void DeleteTileLayer(double depth);
  void ShiftTileLayer(double depth, double dx, double dy);
  int32_t LayerTileIndexAt(double depth, double px, double py);
  void DeleteLayerTilesAt(double depth, double px, double py);
  void SetTileLayerDepth(double depth, double new_depth);
  // Descending depth, stable for equal depths.
  void SortTilesByDepth();

 private:
  template <typename Pred>
  void RemoveIf(Pred pred);
  std::vector<RTile> tiles_;
  int32_t cache_ = -1;
};
