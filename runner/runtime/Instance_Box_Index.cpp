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

ChangeLog& Log() {
  static ChangeLog log;
  return log;
}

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

CBoxIndex::Box CBoxIndex::LiveBox(const CInstance& instance) {
  return Box{instance.bbox_left, instance.bbox_top, instance.bbox_right, instance.bbox_bottom};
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
  places_.assign(size_t(n), Place::kCells);
  seen_.assign(size_t(n), 0);
  query_ = 0;
  big_.clear();
  moved_.clear();

  // Cells about as large as the boxes are, so most boxes cover one to four.
  int64_t extents = 0;
  for (int32_t i = 0; i < n; ++i) {
    CInstance* instance = At(i);
    slots_[size_t(i)] = instance;
    const Box b = LiveBox(*instance);
    boxes_[size_t(i)] = b;
    const int64_t w = std::abs(int64_t(b.right) - b.left), h = std::abs(int64_t(b.bottom) - b.top);
    extents += std::min<int64_t>(std::max(w, h) + 1, int64_t{1} << kMaxShift);
  }
  const uint64_t mean = n > 0 ? uint64_t(extents / n) : 1;
  shift_ = std::clamp(int(std::bit_width(std::max<uint64_t>(mean, 1) - 1)), kMinShift, kMaxShift);

  slot_keys_.assign(TableSize(size_t(n)), nullptr);
  slot_ids_.assign(slot_keys_.size(), -1);
  for (int32_t i = 0; i < n; ++i) PutSlot(slots_[size_t(i)], i);

  // Each box goes into every cell it covers (boxes with their edges in either
  // order cover the cells between them), unless it covers too many.
  auto cover = [this](const Box& b, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    x0 = std::min(b.left, b.right) >> shift_;
    x1 = std::max(b.left, b.right) >> shift_;
    y0 = std::min(b.top, b.bottom) >> shift_;
    y1 = std::max(b.top, b.bottom) >> shift_;
    return (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
  };
  size_t pairs = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t x0, y0, x1, y1;
    const int64_t cells = cover(boxes_[size_t(i)], x0, y0, x1, y1);
    if (cells > kBigCells) {
      places_[size_t(i)] = Place::kBig;
      big_.push_back(i);
    } else {
      pairs += size_t(cells);
    }
  }
  cell_keys_.assign(TableSize(pairs), 0);
  cell_ids_.assign(cell_keys_.size(), -1);
  cell_count_ = 0;
  cell_start_.clear();
  pair_cells_.clear();
  for (int32_t i = 0; i < n; ++i) {
    if (places_[size_t(i)] != Place::kCells) continue;
    int32_t x0, y0, x1, y1;
    cover(boxes_[size_t(i)], x0, y0, x1, y1);
    for (int64_t cx = x0; cx <= x1; ++cx) {
      for (int64_t cy = y0; cy <= y1; ++cy) {
        const int32_t cell = CellFor(CellKey(int32_t(cx), int32_t(cy)));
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
    if (places_[size_t(i)] != Place::kCells) continue;
    int32_t x0, y0, x1, y1;
    const int64_t cells = cover(boxes_[size_t(i)], x0, y0, x1, y1);
    for (int64_t k = 0; k < cells; ++k) {
      const int32_t cell = pair_cells_[pair++];
      cell_slots_[size_t(fill[size_t(cell)]++)] = i;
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
    slots_.push_back(instance);
    boxes_.push_back(LiveBox(*instance));
    places_.push_back(Place::kMoved);
    moved_.push_back(int32_t(i));
    seen_.push_back(0);
    PutSlot(instance, int32_t(i));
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
    if (slot >= 0) MarkMoved(slot);
  }
  log_position_ = log.End();
  log.read = log_position_;
  epoch_ = BoundingBoxEpoch;
  if (moved_.size() > 32 + slots_.size() / 8) Build();
}

void CBoxIndex::MarkMoved(int32_t slot) {
  if (places_[size_t(slot)] == Place::kMoved) return;
  // A box back where it was indexed (after a place test moved it there and
  // back, say) is still found where it stands.
  const Box now = LiveBox(*slots_[size_t(slot)]);
  const Box& was = boxes_[size_t(slot)];
  if (now.left == was.left && now.top == was.top && now.right == was.right &&
      now.bottom == was.bottom)
    return;
  places_[size_t(slot)] = Place::kMoved;
  moved_.push_back(slot);
}

int32_t CBoxIndex::SlotOf(const CInstance* instance) const {
  const size_t mask = slot_keys_.size() - 1;
  for (size_t h = Mix(uint64_t(reinterpret_cast<uintptr_t>(instance))) >> 32 & mask;;
       h = (h + 1) & mask) {
    if (slot_ids_[h] < 0) return -1;
    if (slot_keys_[h] == instance) return slot_ids_[h];
  }
}

void CBoxIndex::PutSlot(const CInstance* instance, int32_t slot) {
  const size_t mask = slot_keys_.size() - 1;
  size_t h = Mix(uint64_t(reinterpret_cast<uintptr_t>(instance))) >> 32 & mask;
  while (slot_ids_[h] >= 0) h = (h + 1) & mask;
  slot_keys_[h] = instance;
  slot_ids_[h] = slot;
}

int32_t CBoxIndex::FindCell(uint64_t key) const {
  const size_t mask = cell_keys_.size() - 1;
  for (size_t h = Mix(key) >> 32 & mask;; h = (h + 1) & mask) {
    if (cell_ids_[h] < 0) return -1;
    if (cell_keys_[h] == key) return cell_ids_[h];
  }
}

int32_t CBoxIndex::CellFor(uint64_t key) {
  const size_t mask = cell_keys_.size() - 1;
  size_t h = Mix(key) >> 32 & mask;
  for (; cell_ids_[h] >= 0; h = (h + 1) & mask)
    if (cell_keys_[h] == key) return cell_ids_[h];
  cell_keys_[h] = key;
  cell_ids_[h] = int32_t(cell_count_++);
  cell_start_.push_back(0);
  return cell_ids_[h];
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
  const int32_t x0 = std::min(left, right) >> shift_, x1 = std::max(left, right) >> shift_;
  const int32_t y0 = std::min(top, bottom) >> shift_, y1 = std::max(top, bottom) >> shift_;
  if ((int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > kQueryCells) {
    // A box this large meets most of the room: test every slot.
    for (int32_t s = from; s < limit; ++s) {
      const Box b =
          places_[size_t(s)] == Place::kMoved ? LiveBox(*slots_[size_t(s)]) : boxes_[size_t(s)];
      if (meets(b)) out.push_back(s);
    }
    return;
  }
  if (++query_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    query_ = 1;
  }
  for (int64_t cx = x0; cx <= x1; ++cx) {
    for (int64_t cy = y0; cy <= y1; ++cy) {
      const int32_t cell = FindCell(CellKey(int32_t(cx), int32_t(cy)));
      if (cell < 0) continue;
      const int32_t end = cell_start_[size_t(cell) + 1];
      for (int32_t k = cell_start_[size_t(cell)]; k < end; ++k) {
        const int32_t s = cell_slots_[size_t(k)];
        if (s < from) continue;
        if (s >= limit) break;
        if (places_[size_t(s)] != Place::kCells || seen_[size_t(s)] == query_) continue;
        seen_[size_t(s)] = query_;
        if (meets(boxes_[size_t(s)])) out.push_back(s);
      }
    }
  }
  for (const int32_t s : big_) {
    if (s >= from && s < limit && places_[size_t(s)] == Place::kBig && meets(boxes_[size_t(s)]))
      out.push_back(s);
  }
  for (const int32_t s : moved_) {
    if (s >= from && s < limit && meets(LiveBox(*slots_[size_t(s)]))) out.push_back(s);
  }
  std::sort(out.begin(), out.end());
}
