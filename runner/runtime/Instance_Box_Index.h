// An index of the bounding boxes of one list of instances in the room being
// played (an object's own instances, an object's family or the whole active
// list): a uniform grid of cells, so that the collision phase and the
// collision queries ask only for the instances whose boxes may meet a box
// instead of testing every instance. It answers with list positions in
// ascending order, exactly the positions whose boxes meet the box, as a scan
// of the whole list would.
//
// The index follows the room while box changes are watched: every box change
// is logged (NoteBoundingBoxChange), and the index takes moved instances out
// of its cells into a short list it tests directly (one whose box is back
// where it was indexed stays); a list that grew by appends keeps the index,
// any other change of the room's lists rebuilds it. Sprites, masks and
// objects changed at run time reach it the same way, through the instances'
// boxes and the room's list versions.
#pragma once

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
  enum class Place : uint8_t { kCells, kBig, kMoved };
  struct Box {
    int32_t left, top, right, bottom;
  };

  int32_t Count() const;
  CInstance* At(int32_t i) const;
  uint64_t Layout() const;
  void Build();
  // Follows a list that only grew by appends; false when it changed otherwise.
  bool FollowAppends();
  void FollowMoves();
  void MarkMoved(int32_t slot);
  int32_t SlotOf(const CInstance* instance) const;
  void PutSlot(const CInstance* instance, int32_t slot);
  int32_t FindCell(uint64_t key) const;
  int32_t CellFor(uint64_t key);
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
  std::vector<Box> boxes_;         // each slot's box when it was placed
  std::vector<Place> places_;
  std::vector<int32_t> big_;    // slots that cover too many cells
  std::vector<int32_t> moved_;  // slots whose boxes changed since the build
  int shift_ = 5;               // cells are 2^shift_ pixels square

  // Cells: an open-addressing table from packed cell coordinates to a cell,
  // and the cells' slots in ascending order, one run per cell.
  std::vector<uint64_t> cell_keys_;
  std::vector<int32_t> cell_ids_;  // -1: empty
  std::vector<int32_t> cell_start_;
  std::vector<int32_t> cell_slots_;
  std::vector<int32_t> pair_cells_;  // scratch of the build
  std::vector<int32_t> cell_fill_;   // scratch of the build
  size_t cell_count_ = 0;

  // Instances to slots: an open-addressing table.
  std::vector<const CInstance*> slot_keys_;
  std::vector<int32_t> slot_ids_;

  std::vector<uint32_t> seen_;  // per slot, the query that last took it
  uint32_t query_ = 0;
};
