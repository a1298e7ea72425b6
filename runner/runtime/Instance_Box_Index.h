// An index of the bounding boxes of one list of instances in the room being
// played (an object's own instances, an object's family or the whole active
// list): a uniform grid of cells, so that the collision phase and the
// collision queries ask only for the instances whose boxes may meet a box
// instead of testing every instance. It answers with list positions in
// ascending order, exactly the positions whose boxes meet the box, as a scan
// of the whole list would.
//
// The index follows the room while box changes are watched: every box change
// is logged (NoteBoundingBoxChange), and the index keeps each instance's box
// as it last read it; one whose box still covers the same cells stays where
// it is, one that left them goes into cells of their own for moved boxes
// (and back when it returns), and instances appended to the list join those.
// Any other change of the room's lists, or many moves, rebuilds the index.
// Sprites, masks and objects changed at run time reach it the same way,
// through the instances' boxes and the room's list versions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CRoom;

// Box changes are logged while at least one watch is alive; watches nest.
// An index notices changes made while nothing watched, and rebuilds.
void StartWatchingBoxChanges();
void StopWatchingBoxChanges();

// A watch for the time of a scope.
class CBoxChangeWatch {
 public:
  CBoxChangeWatch() { StartWatchingBoxChanges(); }
  ~CBoxChangeWatch() { StopWatchingBoxChanges(); }
  CBoxChangeWatch(const CBoxChangeWatch&) = delete;
  CBoxChangeWatch& operator=(const CBoxChangeWatch&) = delete;
};

class CBoxIndex {
 public:
  enum class List : uint8_t {
    kOwn,     // the instances whose object is exactly the object
    kFamily,  // those of the object and its descendants
    kActive,  // every active instance (the object is not used)
  };

  // Makes the index one of object's own instances in room, built afresh at
  // the next Refresh.
  void Track(const CRoom& room, int32_t object) { Track(room, List::kOwn, object); }
  void Track(const CRoom& room, List list, int32_t object);
  // The room tracked; null before the first Track.
  const CRoom* Room() const { return room_; }
  // Whether the room's lists or any box changed since the last Refresh.
  bool Stale() const;
  // Brings the index up to date with the list and the logged box changes.
  void Refresh();
  // The positions p with from <= p < limit (and below the indexed count)
  // whose boxes meet the box (left, top, right, bottom; edges inclusive, by
  // the overlap rule of CInstance::CollidesInstance), ascending. Call after
  // Refresh.
  void Meeting(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t from,
               int32_t limit, std::vector<int32_t>& out);

  // For tests: how many full builds the index has made.
  uint64_t Builds() const { return builds_; }

 private:
  // Where a slot's box is found: in the cells or among the big boxes as
  // built, or, since its box changed (or it was appended), in the moved
  // cells or among the big moved boxes.
  enum class Place : uint8_t { kCells, kBig, kMoved };
  struct Box {
    int32_t left, top, right, bottom;
    bool operator==(const Box&) const = default;
  };

  // The cells of one grid: an open-addressing table from packed cell
  // coordinates to a cell id.
  struct CellTable {
    std::vector<uint64_t> keys;
    std::vector<int32_t> ids;  // -1: empty
    size_t count = 0;

    void Reset(size_t entries);
    int32_t Find(uint64_t key) const;
    // The cell's id, a new one (count - 1 after) when the key is new.
    int32_t Add(uint64_t key);
  };

  int32_t Count() const;
  CInstance* At(int32_t i) const;
  uint64_t Layout() const;
  void Build();
  // Follows a list that only grew by appends; false when it changed otherwise.
  bool FollowAppends();
  void FollowMoves();
  // Brings a slot whose box may have changed to where its box is now.
  void Follow(int32_t slot);
  void PlaceMoved(int32_t slot);
  void UnplaceMoved(int32_t slot);
  // The slot of a logged instance, -1 for one not in the list. Changes come
  // mostly in list order, so the slot found last and the one after it are
  // tried before the table.
  int32_t SlotOf(const CInstance* instance);
  void PutSlot(const CInstance* instance, int32_t slot);
  // The cells a box covers (edges in either order), and how many.
  int64_t Cover(const Box& box, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
    x0 = std::min(box.left, box.right) >> shift_;
    x1 = std::max(box.left, box.right) >> shift_;
    y0 = std::min(box.top, box.bottom) >> shift_;
    y1 = std::max(box.top, box.bottom) >> shift_;
    return (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
  }
  // Whether a box found by the cells of another is found by them alike: both
  // cover the same cells, or both too many.
  bool SameCells(const Box& a, const Box& b) const;
  static Box LiveBox(const CInstance& instance);

  const CRoom* room_ = nullptr;
  List list_ = List::kOwn;
  int32_t object_ = -1;
  bool built_ = false;
  uint64_t version_ = 0;
  uint64_t layout_ = 0;
  uint64_t epoch_ = 0;
  uint64_t log_position_ = 0;
  uint64_t builds_ = 0;

  std::vector<CInstance*> slots_;  // the list as indexed
  std::vector<Box> boxes_;         // each slot's box as last followed
  std::vector<Box> home_boxes_;    // each slot's box when it was built
  std::vector<Place> homes_;       // where the build put each slot (kMoved: appended)
  std::vector<Place> places_;      // where each slot is found now
  std::vector<int32_t> big_;       // slots built with boxes that cover too many cells
  int shift_ = 5;                  // cells are 2^shift_ pixels square

  // The built cells, and their slots in ascending order, one run per cell:
  // a grid of every cell over the built boxes' cells within the room when it
  // is small enough, so that neighbouring queries read neighbouring memory,
  // and a table of the other cells covered, numbered after the grid's.
  int32_t GridCell(int32_t cx, int32_t cy) const;   // -1 outside the grid
  int32_t BuiltCell(int32_t cx, int32_t cy) const;  // -1 for a cell no box covers
  int32_t grid_left_ = 0, grid_top_ = 0;            // the grid's first cell column and row
  int32_t grid_width_ = 0, grid_height_ = 0;
  int32_t grid_cells_ = 0;
  CellTable cells_;
  // A cell's entry: the slot, and whether the cell is in the first column or
  // the first row of the slot's cells. A query takes a slot in the first
  // cell it shares with the slot's box: in the slot's first column or its
  // own, and likewise for rows.
  static constexpr uint32_t kFirstColumn = 1, kFirstRow = 2;
  static constexpr int kEntryShift = 2;
  std::vector<int32_t> cell_start_;
  std::vector<uint32_t> cell_slots_;
  std::vector<int32_t> pair_cells_;  // scratch of the build
  std::vector<int32_t> cell_fill_;   // scratch of the build

  // The moved slots: each slot's box when it was put among them, the cells
  // of those boxes with their slots in no order (their lists keep their room
  // from one build to the next), and the moved boxes that cover too many
  // cells. A slot whose box changes within the cells it is found in stays.
  std::vector<Box> moved_boxes_;
  CellTable moved_cells_;
  std::vector<std::vector<int32_t>> moved_cell_slots_;
  std::vector<int32_t> moved_big_;
  size_t moved_count_ = 0;

  // Instances to slots: an open-addressing table.
  std::vector<const CInstance*> slot_keys_;
  std::vector<int32_t> slot_ids_;
  int32_t last_slot_ = 0;  // the slot SlotOf found last
};
