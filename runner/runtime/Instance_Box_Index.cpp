// The grid index of instance boxes and the log of box changes it follows.
#include "runtime/Instance_Box_Index.h"

#include <algorithm>
#include <bit>

#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"

namespace instance_box_index {
namespace {

// A box that covers more cells than this is tested directly by every query.
constexpr int64_t kBigCells = 64;
// The built cells within the room go into a grid of every cell over them
// while it has at most this many cells per box-and-cell pair, and this many
// more.
constexpr size_t kGridCellsPerPair = 8;
constexpr size_t kGridCellsFree = 4096;
// A query box that covers more cells than this tests every slot instead.
constexpr int64_t kQueryCells = 256;
// Cells are at least 8 and at most 2^20 pixels square.
constexpr int kMinShift = 3;
constexpr int kMaxShift = 20;
// The log keeps at most this many changes; an index that finds older
// entries dropped rebuilds.
constexpr size_t kLogLimit = size_t{1} << 16;

struct ChangeLog {
  std::vector<CInstance*> entries;
  uint64_t base = 0;  // the absolute position of entries[0]
  uint64_t read = 0;  // the end of the log when an index last read it
  int watchers = 0;

  uint64_t End() const { return base + entries.size(); }
  void Drop() {
    base += entries.size();
    entries.clear();
  }
};

ChangeLog change_log;

ChangeLog& Log() { return change_log; }

void Note(CInstance* instance) {
  ChangeLog& log = Log();
  // The same instance again before any index read its last entry adds
  // nothing: whoever reads that entry sees the box as it is by then.
  if (!log.entries.empty() && log.entries.back() == instance && log.End() > log.read) return;
  if (log.entries.size() == kLogLimit) log.Drop();
  log.entries.push_back(instance);
}

uint64_t Mix(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

size_t TableSize(size_t entries) { return std::bit_ceil(std::max<size_t>(16, entries * 2)); }

uint64_t CellKey(int32_t cx, int32_t cy) { return uint64_t(uint32_t(cx)) << 32 | uint32_t(cy); }

// Where a cell's search starts in a table of mask + 1 entries.
size_t CellHash(uint64_t key, size_t mask) { return Mix(key) >> 32 & mask; }

}  // namespace
}  // namespace instance_box_index

using namespace instance_box_index;

void StartWatchingBoxChanges() {
  ChangeLog& log = Log();
  if (log.watchers++ > 0) return;
  // One position is skipped, so an index that read the log before knows
  // that changes went unlogged since.
  log.Drop();
  log.base += 1;
  log.read = log.base;
  SetBoundingBoxListener(&Note);
}

void StopWatchingBoxChanges() {
  ChangeLog& log = Log();
  if (log.watchers == 0 || --log.watchers > 0) return;
  SetBoundingBoxListener(nullptr);
  log.Drop();
}

// Asked for by every query and every followed move: defined before their
// callers so that they inline.
[[gnu::always_inline]] inline CBoxIndex::Box CBoxIndex::LiveBox(const CInstance& instance) {
  return Box{instance.bbox_left, instance.bbox_top, instance.bbox_right, instance.bbox_bottom};
}

[[gnu::always_inline]] inline int32_t CBoxIndex::GridCell(int32_t cx, int32_t cy) const {
  const int64_t gx = int64_t(cx) - grid_left_, gy = int64_t(cy) - grid_top_;
  if (gx < 0 || gx >= grid_width_ || gy < 0 || gy >= grid_height_) return -1;
  return int32_t(gy * grid_width_ + gx);
}

[[gnu::always_inline]] inline int32_t CBoxIndex::BuiltCell(int32_t cx, int32_t cy) const {
  const int32_t cell = GridCell(cx, cy);
  if (cell >= 0 || cells_.count == 0) return cell;
  const int32_t id = cells_.Find(CellKey(cx, cy));
  return id >= 0 ? grid_cells_ + id : -1;
}

[[gnu::always_inline]] inline bool CBoxIndex::SameCells(const Box& a, const Box& b) const {
  int32_t ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
  const int64_t a_cells = Cover(a, ax0, ay0, ax1, ay1);
  const int64_t b_cells = Cover(b, bx0, by0, bx1, by1);
  if (ax0 == bx0 && ay0 == by0 && ax1 == bx1 && ay1 == by1) return true;
  return a_cells > kBigCells && b_cells > kBigCells;
}

void CBoxIndex::Track(const CRoom& room, List list, int32_t object) {
  room_ = &room;
  list_ = list;
  object_ = object;
  built_ = false;
}

bool CBoxIndex::Stale() const {
  return !built_ || room_->ListVersion() != version_ || BoundingBoxEpoch != epoch_;
}

int32_t CBoxIndex::Count() const {
  switch (list_) {
    case List::kOwn:
      return room_->OwnInstanceCount(object_);
    case List::kFamily:
      return room_->ObjectInstanceCount(object_);
    case List::kActive:
      break;
  }
  return room_->InstanceCount();
}

CInstance* CBoxIndex::At(int32_t i) const {
  switch (list_) {
    case List::kOwn:
      return room_->OwnInstance(object_, i);
    case List::kFamily:
      return room_->ObjectInstance(object_, i);
    case List::kActive:
      break;
  }
  return room_->GetInstance(i);
}

uint64_t CBoxIndex::Layout() const {
  return list_ == List::kActive ? room_->ActiveListLayout() : room_->ObjectListsLayout();
}

void CBoxIndex::Refresh() {
  if (!built_) {
    Build();
    return;
  }
  if (room_->ListVersion() != version_) {
    if (!FollowAppends()) {
      Build();
      return;
    }
    version_ = room_->ListVersion();
  }
  if (BoundingBoxEpoch != epoch_) FollowMoves();
}

void CBoxIndex::CellTable::Reset(size_t entries) {
  keys.assign(TableSize(entries), 0);
  ids.assign(keys.size(), -1);
  count = 0;
}

int32_t CBoxIndex::CellTable::Find(uint64_t key) const {
  const size_t mask = keys.size() - 1;
  for (size_t h = CellHash(key, mask);; h = (h + 1) & mask) {
    if (ids[h] < 0) return -1;
    if (keys[h] == key) return ids[h];
  }
}

int32_t CBoxIndex::CellTable::Add(uint64_t key) {
  if ((count + 1) * 2 > keys.size()) {
    // Grows before it fills, keeping every id.
    std::vector<uint64_t> old_keys = std::move(keys);
    std::vector<int32_t> old_ids = std::move(ids);
    keys.assign(old_keys.size() * 2, 0);
    ids.assign(keys.size(), -1);
    const size_t mask = keys.size() - 1;
    for (size_t i = 0; i < old_keys.size(); ++i) {
      if (old_ids[i] < 0) continue;
      size_t h = CellHash(old_keys[i], mask);
      while (ids[h] >= 0) h = (h + 1) & mask;
      keys[h] = old_keys[i];
      ids[h] = old_ids[i];
    }
  }
  const size_t mask = keys.size() - 1;
  size_t h = CellHash(key, mask);
  for (; ids[h] >= 0; h = (h + 1) & mask)
    if (keys[h] == key) return ids[h];
  keys[h] = key;
  ids[h] = int32_t(count++);
  return ids[h];
}

void CBoxIndex::Build() {
  ++builds_;
  built_ = true;
  version_ = room_->ListVersion();
  layout_ = Layout();
  epoch_ = BoundingBoxEpoch;
  log_position_ = Log().End();
  Log().read = log_position_;
  const int32_t n = Count();
  slots_.resize(size_t(n));
  boxes_.resize(size_t(n));
  home_boxes_.resize(size_t(n));
  homes_.assign(size_t(n), Place::kCells);
  moved_boxes_.resize(size_t(n));
  big_.clear();
  moved_big_.clear();
  moved_count_ = 0;
  for (size_t c = 0; c < moved_cells_.count; ++c) moved_cell_slots_[c].clear();
  moved_cells_.Reset(64);

  // Cells about as large as the boxes are, so most boxes cover one to four.
  int64_t extents = 0;
  for (int32_t i = 0; i < n; ++i) {
    CInstance* instance = At(i);
    slots_[size_t(i)] = instance;
    const Box b = LiveBox(*instance);
    boxes_[size_t(i)] = b;
    home_boxes_[size_t(i)] = b;
    const int64_t w = std::abs(int64_t(b.right) - b.left), h = std::abs(int64_t(b.bottom) - b.top);
    extents += std::min<int64_t>(std::max(w, h) + 1, int64_t{1} << kMaxShift);
  }
  const uint64_t mean = n > 0 ? uint64_t(extents / n) : 1;
  shift_ = std::clamp(int(std::bit_width(std::max<uint64_t>(mean, 1) - 1)), kMinShift, kMaxShift);

  slot_keys_.assign(TableSize(size_t(n)), nullptr);
  slot_ids_.assign(slot_keys_.size(), -1);
  for (int32_t i = 0; i < n; ++i) PutSlot(slots_[size_t(i)], i);

  // Each box goes into every cell it covers, unless it covers too many.
  size_t pairs = 0;
  int32_t gx0 = 0, gy0 = 0, gx1 = -1, gy1 = -1;
  for (int32_t i = 0; i < n; ++i) {
    int32_t x0, y0, x1, y1;
    const int64_t cells = Cover(boxes_[size_t(i)], x0, y0, x1, y1);
    if (cells > kBigCells) {
      homes_[size_t(i)] = Place::kBig;
      big_.push_back(i);
      continue;
    }
    if (pairs == 0) {
      gx0 = x0, gy0 = y0, gx1 = x1, gy1 = y1;
    } else {
      gx0 = std::min(gx0, x0), gy0 = std::min(gy0, y0);
      gx1 = std::max(gx1, x1), gy1 = std::max(gy1, y1);
    }
    pairs += size_t(cells);
  }
  places_ = homes_;
  // The grid spans the boxes' cells within the room (instances without a
  // sprite, or far outside, have the table), unless that makes it large.
  gx0 = std::max(gx0, 0);
  gy0 = std::max(gy0, 0);
  gx1 = std::min(gx1, std::max(room_->room_width - 1, 0) >> shift_);
  gy1 = std::min(gy1, std::max(room_->room_height - 1, 0) >> shift_);
  int64_t grid_cells =
      std::max(int64_t(gx1) - gx0 + 1, int64_t{0}) * std::max(int64_t(gy1) - gy0 + 1, int64_t{0});
  if (grid_cells > int64_t(kGridCellsPerPair * pairs + kGridCellsFree)) grid_cells = 0;
  grid_left_ = gx0;
  grid_top_ = gy0;
  grid_width_ = grid_cells > 0 ? gx1 - gx0 + 1 : 0;
  grid_height_ = grid_cells > 0 ? gy1 - gy0 + 1 : 0;
  grid_cells_ = int32_t(grid_cells);
  cells_.Reset(64);
  cell_start_.assign(size_t(grid_cells), 0);
  pair_cells_.clear();
  for (int32_t i = 0; i < n; ++i) {
    if (homes_[size_t(i)] != Place::kCells) continue;
    int32_t x0, y0, x1, y1;
    Cover(boxes_[size_t(i)], x0, y0, x1, y1);
    for (int64_t cx = x0; cx <= x1; ++cx) {
      for (int64_t cy = y0; cy <= y1; ++cy) {
        int32_t cell = GridCell(int32_t(cx), int32_t(cy));
        if (cell < 0) {
          cell = grid_cells_ + cells_.Add(CellKey(int32_t(cx), int32_t(cy)));
          if (size_t(cell) == cell_start_.size()) cell_start_.push_back(0);
        }
        ++cell_start_[size_t(cell)];
        pair_cells_.push_back(cell);
      }
    }
  }
  // Counts to starts; the pairs come slot by slot, so each cell's run ascends.
  int32_t at = 0;
  for (int32_t& start : cell_start_) {
    const int32_t count = start;
    start = at;
    at += count;
  }
  cell_start_.push_back(at);
  cell_slots_.resize(size_t(at));
  std::vector<int32_t>& fill = cell_fill_;
  fill.assign(cell_start_.begin(), cell_start_.end() - 1);
  size_t pair = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (homes_[size_t(i)] != Place::kCells) continue;
    int32_t x0, y0, x1, y1;
    Cover(boxes_[size_t(i)], x0, y0, x1, y1);
    for (int64_t cx = x0; cx <= x1; ++cx) {
      for (int64_t cy = y0; cy <= y1; ++cy) {
        const int32_t cell = pair_cells_[pair++];
        cell_slots_[size_t(fill[size_t(cell)]++)] =
            uint32_t(i) << kEntryShift | (cx == x0 ? kFirstColumn : 0) | (cy == y0 ? kFirstRow : 0);
      }
    }
  }
}

bool CBoxIndex::FollowAppends() {
  // Lists whose layout stayed only grew at their ends.
  if (Layout() != layout_) return false;
  const int32_t n = Count();
  const size_t old = slots_.size();
  if (size_t(n) < old) return false;
  if (size_t(n) * 2 > slot_keys_.size()) return false;  // the table would fill up
  for (size_t i = old; i < size_t(n); ++i) {
    CInstance* instance = At(int32_t(i));
    const int32_t slot = int32_t(i);
    slots_.push_back(instance);
    boxes_.push_back(LiveBox(*instance));
    home_boxes_.push_back(boxes_.back());
    homes_.push_back(Place::kMoved);
    places_.push_back(Place::kMoved);
    moved_boxes_.push_back(boxes_.back());
    PutSlot(instance, slot);
    ++moved_count_;
    PlaceMoved(slot);
  }
  return true;
}

void CBoxIndex::FollowMoves() {
  ChangeLog& log = Log();
  if (log.watchers == 0 || log_position_ < log.base) {
    // Changes went unlogged: nothing tells which boxes moved.
    Build();
    return;
  }
  for (size_t k = size_t(log_position_ - log.base); k < log.entries.size(); ++k) {
    const int32_t slot = SlotOf(log.entries[k]);
    if (slot >= 0) Follow(slot);
  }
  log_position_ = log.End();
  log.read = log_position_;
  epoch_ = BoundingBoxEpoch;
  // Moved boxes are found as fast as built ones; a build only tidies up.
  if (moved_count_ > 64 + slots_.size() / 2) Build();
}

void CBoxIndex::Follow(int32_t slot) {
  const size_t s = size_t(slot);
  const Box now = LiveBox(*slots_[s]);
  if (now == boxes_[s]) return;
  boxes_[s] = now;
  if (places_[s] != Place::kMoved) {
    if (SameCells(now, home_boxes_[s])) return;
    places_[s] = Place::kMoved;
    ++moved_count_;
  } else {
    if (SameCells(now, moved_boxes_[s])) return;
    UnplaceMoved(slot);
    if (homes_[s] != Place::kMoved && SameCells(now, home_boxes_[s])) {
      // Back in the cells it was built in.
      places_[s] = homes_[s];
      --moved_count_;
      return;
    }
  }
  moved_boxes_[s] = now;
  PlaceMoved(slot);
}

void CBoxIndex::PlaceMoved(int32_t slot) {
  int32_t x0, y0, x1, y1;
  if (Cover(moved_boxes_[size_t(slot)], x0, y0, x1, y1) > kBigCells) {
    moved_big_.push_back(slot);
    return;
  }
  for (int64_t cx = x0; cx <= x1; ++cx) {
    for (int64_t cy = y0; cy <= y1; ++cy) {
      const int32_t cell = moved_cells_.Add(CellKey(int32_t(cx), int32_t(cy)));
      if (size_t(cell) >= moved_cell_slots_.size()) moved_cell_slots_.resize(size_t(cell) + 1);
      moved_cell_slots_[size_t(cell)].push_back(slot);
    }
  }
}

void CBoxIndex::UnplaceMoved(int32_t slot) {
  const auto take = [slot](std::vector<int32_t>& list) {
    for (int32_t& entry : list) {
      if (entry != slot) continue;
      entry = list.back();
      list.pop_back();
      return;
    }
  };
  int32_t x0, y0, x1, y1;
  if (Cover(moved_boxes_[size_t(slot)], x0, y0, x1, y1) > kBigCells) {
    take(moved_big_);
    return;
  }
  for (int64_t cx = x0; cx <= x1; ++cx) {
    for (int64_t cy = y0; cy <= y1; ++cy) {
      const int32_t cell = moved_cells_.Find(CellKey(int32_t(cx), int32_t(cy)));
      if (cell >= 0) take(moved_cell_slots_[size_t(cell)]);
    }
  }
}

int32_t CBoxIndex::SlotOf(const CInstance* instance) {
  const size_t count = slots_.size();
  for (const size_t s : {size_t(last_slot_), size_t(last_slot_) + 1})
    if (s < count && slots_[s] == instance) return last_slot_ = int32_t(s);
  const size_t mask = slot_keys_.size() - 1;
  for (size_t h = Mix(uint64_t(reinterpret_cast<uintptr_t>(instance))) >> 32 & mask;;
       h = (h + 1) & mask) {
    if (slot_ids_[h] < 0) return -1;
    if (slot_keys_[h] == instance) return last_slot_ = slot_ids_[h];
  }
}

void CBoxIndex::PutSlot(const CInstance* instance, int32_t slot) {
  const size_t mask = slot_keys_.size() - 1;
  size_t h = Mix(uint64_t(reinterpret_cast<uintptr_t>(instance))) >> 32 & mask;
  while (slot_ids_[h] >= 0) h = (h + 1) & mask;
  slot_keys_[h] = instance;
  slot_ids_[h] = slot;
}

void CBoxIndex::Meeting(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t from,
                        int32_t limit, std::vector<int32_t>& out) {
  out.clear();
  from = std::max(from, 0);
  limit = std::min(limit, int32_t(slots_.size()));
  if (from >= limit) return;
  const auto meets = [&](const Box& b) {
    return !(right < b.left || b.right < left || bottom < b.top || b.bottom < top);
  };
  int32_t x0, y0, x1, y1;
  if (Cover(Box{left, top, right, bottom}, x0, y0, x1, y1) > kQueryCells) {
    // A box this large meets most of the room: test every slot.
    for (int32_t s = from; s < limit; ++s)
      if (meets(boxes_[size_t(s)])) out.push_back(s);
    return;
  }
  // A slot stands in every cell its box covers (its box as followed covers
  // the cells it was put in), and is taken in the first cell of those the
  // query covers too. Boxes that meet cover cells in common. The tables are
  // read through locals: what the results are written to could be any of
  // them, as far as the compiler knows.
  const Box* const boxes = boxes_.data();
  const Place* const places = places_.data();
  const int32_t* const starts = cell_start_.data();
  const uint32_t* const entries = cell_slots_.data();
  const auto take = [&](int32_t s) {
    if (s >= from && meets(boxes[size_t(s)])) out.push_back(s);
  };
  // The entries from k to end, of cells whose first-column and first-row
  // flags are as first says for all of them.
  const auto take_entries = [&](int32_t k, int32_t end, uint32_t first) {
    for (; k < end; ++k) {
      const uint32_t entry = entries[size_t(k)];
      if (((entry | first) & (kFirstColumn | kFirstRow)) != (kFirstColumn | kFirstRow)) continue;
      const int32_t s = int32_t(entry >> kEntryShift);
      if (s < limit && places[size_t(s)] == Place::kCells) take(s);
    }
  };
  // The grid's cells of a row lie side by side: the row's first cell, then
  // the others' entries at once.
  const int64_t gx0 = std::max<int64_t>(int64_t(x0) - grid_left_, 0);
  const int64_t gx1 = std::min<int64_t>(int64_t(x1) - grid_left_, int64_t(grid_width_) - 1);
  const bool in_grid = x0 >= grid_left_ && int64_t(x1) - grid_left_ < grid_width_;
  for (int32_t cy = y0; cy <= y1; ++cy) {
    const uint32_t first_row = cy == y0 ? kFirstRow : 0;
    const int64_t gy = int64_t(cy) - grid_top_;
    const bool grid_row = gy >= 0 && gy < grid_height_;
    if (grid_row && gx0 <= gx1) {
      const size_t row = size_t(gy * grid_width_);
      const uint32_t first = first_row | (gx0 == int64_t(x0) - grid_left_ ? kFirstColumn : 0);
      take_entries(starts[row + size_t(gx0)], starts[row + size_t(gx0) + 1], first);
      take_entries(starts[row + size_t(gx0) + 1], starts[row + size_t(gx1) + 1], first_row);
    }
    if (cells_.count == 0 || (grid_row && in_grid)) continue;
    // Cells outside the grid, in the table.
    for (int32_t cx = x0; cx <= x1; ++cx) {
      if (grid_row && GridCell(cx, cy) >= 0) continue;
      const int32_t cell = BuiltCell(cx, cy);
      if (cell < 0) continue;
      take_entries(starts[size_t(cell)], starts[size_t(cell) + 1],
                   first_row | (cx == x0 ? kFirstColumn : 0));
    }
  }
  if (moved_count_ > 0) {
    for (int32_t cy = y0; cy <= y1; ++cy) {
      for (int32_t cx = x0; cx <= x1; ++cx) {
        const int32_t moved = moved_cells_.Find(CellKey(cx, cy));
        if (moved < 0) continue;
        for (const int32_t s : moved_cell_slots_[size_t(moved)]) {
          if (s >= limit) continue;
          const Box& b = boxes_[size_t(s)];
          if (cx == std::max(x0, std::min(b.left, b.right) >> shift_) &&
              cy == std::max(y0, std::min(b.top, b.bottom) >> shift_))
            take(s);
        }
      }
    }
  }
  for (const int32_t s : big_)
    if (s >= from && s < limit && places_[size_t(s)] == Place::kBig && meets(boxes_[size_t(s)]))
      out.push_back(s);
  for (const int32_t s : moved_big_)
    if (s >= from && s < limit && meets(boxes_[size_t(s)])) out.push_back(s);
  // Mostly a few, and mostly in order already.
  if (out.size() > 32) {
    std::sort(out.begin(), out.end());
    return;
  }
  for (size_t i = 1; i < out.size(); ++i) {
    const int32_t s = out[i];
    size_t j = i;
    for (; j > 0 && out[j - 1] > s; --j) out[j] = out[j - 1];
    out[j] = s;
  }
}
