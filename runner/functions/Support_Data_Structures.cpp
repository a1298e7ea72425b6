// The script data structures and their value comparison.
#include "functions/Support_Data_Structures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

namespace ds_compare {

double precision = kDefaultDSPrecision;
uint64_t precision_changes = 0;

}  // namespace ds_compare

using ds_compare::band_scale;
using ds_compare::band_shift;
using ds_compare::Compare3;
using ds_compare::precision;
using ds_compare::precision_changes;
using ds_compare::Tolerance;

namespace {

// 1 / the width of the bands of reals in a map's index: the least power of
// two above four tolerances, so that scaling by it is exact and the reals
// within the tolerance of one lie within a quarter band of it. 0 when the
// tolerance is not a fixed positive real, or the scale not a normal real.
double BandScale(double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) return 0;
  int e = 0;
  std::frexp(tolerance, &e);  // tolerance < 2^e
  const double scale = std::ldexp(1.0, -(e + 2));
  return std::isnormal(scale) ? scale : 0;
}

int BandShift(double scale) { return scale > 1 ? std::min(std::ilogb(scale), 63) : 0; }
}  // namespace

double ds_compare::band_scale = BandScale(kDefaultDSPrecision);
int ds_compare::band_shift = BandShift(band_scale);

namespace {

// Edits in the middle of a list or map shift the later entries by bytes: an
// RValue owns its text through one pointer and nothing points into an RValue,
// so moving its bytes relocates it. One memmove instead of a move per entry
// keeps inserts and deletes in large maps cheap.
static_assert(sizeof(RValue) == sizeof(int32_t) + 4 + sizeof(double) + sizeof(void*));

// Puts a copy of `value` at position p, moving the entries from p up by one.
void InsertAt(std::vector<RValue>& values, size_t p, const RValue& value) {
  RValue copy = value;  // `value` may live in `values`, which may reallocate
  const size_t n = values.size();
  values.emplace_back();  // an empty value: its bytes may be overwritten
  std::memmove(static_cast<void*>(values.data() + p + 1),
               static_cast<const void*>(values.data() + p), (n - p) * sizeof(RValue));
  new (values.data() + p) RValue(std::move(copy));  // slot p's old bytes now live at p + 1
}

// Removes the entry at position p, moving the later entries down by one.
void EraseAt(std::vector<RValue>& values, size_t p) {
  const size_t n = values.size();
  values[p].~RValue();
  std::memmove(static_cast<void*>(values.data() + p),
               static_cast<const void*>(values.data() + p + 1), (n - p - 1) * sizeof(RValue));
  new (values.data() + n - 1) RValue();  // the last slot's bytes now live at n - 2
  values.pop_back();
}

// Empties a container's values. The memory stays for the next values unless
// it is large: a list cleared and filled again every step reallocates nothing.
void ClearValues(std::vector<RValue>& values) {
  constexpr size_t kKeptCapacity = 4096;
  if (values.capacity() > kKeptCapacity) {
    std::vector<RValue>().swap(values);
  } else {
    values.clear();
  }
}

}  // namespace

int32_t CompareDSValues(const RValue& a, const RValue& b) { return Compare3(a, b); }

void SetDSPrecision(double x) {
  double next = std::fabs(x);
  if (next == precision) return;
  precision = next;
  band_scale = BandScale(next);
  band_shift = BandShift(band_scale);
  ++precision_changes;
}
double DSPrecision() { return precision; }
uint64_t DSPrecisionChanges() { return precision_changes; }

// --- Stack ------------------------------------------------------------------

void CDS_Stack::Clear() { ClearValues(values_); }

RValue CDS_Stack::Pop() {
  if (values_.empty()) return MissingDSValue();
  RValue top = std::move(values_.back());
  values_.pop_back();
  return top;
}

const RValue& CDS_Stack::Top() const { return values_.empty() ? MissingDSValue() : values_.back(); }

// --- Queue ------------------------------------------------------------------

void CDS_Queue::Clear() {
  ClearValues(values_);
  head_ = tail_ = 0;
}

void CDS_Queue::Enqueue(const RValue& value) {
  if (static_cast<size_t>(tail_) < values_.size()) {
    values_[static_cast<size_t>(tail_)] = value;
  } else {
    values_.push_back(value);
  }
  ++tail_;
}

RValue CDS_Queue::Dequeue() {
  RValue front;
  if (head_ < tail_) {
    front = std::move(values_[static_cast<size_t>(head_)]);
    values_[static_cast<size_t>(head_)] = RValue();  // a dequeued string is freed at once
    ++head_;
  }
  // Move the live part to the front once more than half the used slots (and
  // more than 16) are consumed; the array keeps its length.
  if (head_ > 16 && head_ > tail_ / 2) {
    std::move(values_.begin() + head_, values_.begin() + tail_, values_.begin());
    tail_ -= head_;
    head_ = 0;
  }
  return front;
}

const RValue& CDS_Queue::Head() const {
  return head_ < tail_ ? values_[static_cast<size_t>(head_)] : MissingDSValue();
}

const RValue& CDS_Queue::Tail() const {
  return head_ < tail_ ? values_[static_cast<size_t>(tail_ - 1)] : MissingDSValue();
}

// --- List -------------------------------------------------------------------

void CDS_List::Clear() { ClearValues(values_); }

void CDS_List::Insert(int32_t position, const RValue& value) {
  if (position < 0 || position > count()) return;
  InsertAt(values_, static_cast<size_t>(position), value);
}

void CDS_List::Delete(int32_t position) {
  if (position < 0 || position >= count()) return;
  EraseAt(values_, static_cast<size_t>(position));
}

int32_t CDS_List::FindIndex(const RValue& value) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    if (Compare3(values_[i], value) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// An insertion sort: ascending moves a value down past strictly greater ones,
// descending past smaller or equal ones. With a tolerance "equal" is not
// transitive, so no other sort gives the same order.
void CDS_List::Sort(bool ascending) {
  for (size_t i = 1; i < values_.size(); ++i) {
    for (size_t k = i; k >= 1; --k) {
      bool greater = Compare3(values_[k - 1], values_[k]) > 0;
      if (greater != ascending) break;
      std::swap(values_[k - 1], values_[k]);
    }
  }
}

// --- Map --------------------------------------------------------------------

void CDS_Map::Clear() {
  entries_.Clear();
  std::vector<Node>().swap(nodes_);
  std::vector<int32_t>().swap(pending_);
  std::vector<int32_t>().swap(heads_);
  free_ = kNone;
  count_ = 0;
  stamps_ = 0;
  pending_live_ = 0;
  indexed_ = false;
  decided_change_ = ~uint64_t{0};
  exact_order_ = true;
}

int32_t CDS_Map::TreeLower(const RValue& key, int32_t lo, int32_t hi) const {
  while (hi - lo >= 8) {
    int32_t mid = lo + (hi - lo) / 2;
    if (Compare3(Key(mid), key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (int32_t i = lo; i <= hi; ++i) {
    if (Compare3(Key(i), key) >= 0) return i;
  }
  return -1;
}

int32_t CDS_Map::TreeUpper(const RValue& key, int32_t lo, int32_t hi) const {
  while (hi - lo >= 8) {
    int32_t mid = lo + (hi - lo) / 2;
    if (Compare3(Key(mid), key) > 0) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  for (int32_t i = hi; i >= lo; --i) {
    if (Compare3(Key(i), key) <= 0) return i;
  }
  return -1;
}

int32_t CDS_Map::LowerIndex(const RValue& key, int32_t lo, int32_t hi) const {
  Flush();
  return TreeLower(key, lo, hi);
}

int32_t CDS_Map::UpperIndex(const RValue& key, int32_t lo, int32_t hi) const {
  Flush();
  return TreeUpper(key, lo, hi);
}

namespace {

// Compare3 (a, b) < 0 and <= 0, for two reals without a branch on the
// answer, which a search cannot guess.
[[gnu::always_inline]] inline bool Below(const RValue& a, const RValue& b) {
  if ((a.kind | b.kind) != RValue::kReal) return Compare3(a, b) < 0;
  return !(std::fabs(a.real - b.real) <= Tolerance(a.real, b.real)) & (a.real < b.real);
}
[[gnu::always_inline]] inline bool NotAbove(const RValue& a, const RValue& b) {
  if ((a.kind | b.kind) != RValue::kReal) return Compare3(a, b) <= 0;
  return (std::fabs(a.real - b.real) <= Tolerance(a.real, b.real)) | (a.real < b.real);
}

using ds_compare::Band;
using ds_compare::BandBeyond;
using ds_compare::BandOf;
using ds_compare::HashOfBand;
using ds_compare::HashOfText;

}  // namespace

// Flattened: the descent calls its test at every step.
[[gnu::flatten]] int32_t CDS_Map::FirstNotBelow(const RValue& key) const {
  if (!exact_order_) return TreeLower(key, 0, static_cast<int32_t>(entries_.size()) - 1);
  const size_t i = entries_.LowerBound([&](const RValue& k) { return Below(k, key); });
  return i < entries_.size() ? static_cast<int32_t>(i) : -1;
}

// Flattened: the descent calls its test at every step.
[[gnu::flatten]] int32_t CDS_Map::LastNotAbove(const RValue& key) const {
  if (!exact_order_) return TreeUpper(key, 0, static_cast<int32_t>(entries_.size()) - 1);
  const size_t i = entries_.LowerBound([&](const RValue& k) { return NotAbove(k, key); });
  return static_cast<int32_t>(i) - 1;
}

int32_t CDS_Map::FindEqual(const RValue& key) const {
  int32_t i = FirstNotBelow(key);
  if (i >= 0 && Compare3(Key(i), key) == 0) return i;
  return -1;
}

// --- Map: the index ---

void CDS_Map::Decide() const {
  decided_change_ = precision_changes;
  indexed_ = exact_order_ && band_scale != 0;
  if (!indexed_) {
    Flush();
    std::vector<int32_t>().swap(heads_);
    return;
  }
  Rehash(2 * std::max<size_t>(16, std::bit_ceil(static_cast<size_t>(count_))));
}

[[gnu::always_inline]] inline CDS_Map::Chains CDS_Map::ChainsOf(const RValue& key) const {
  // The chain of the key's text, or the chains of the key's band and, when
  // the key lies within reach of its edge, of the band beyond.
  Chains chains;
  if (!key.IsReal()) {
    chains.hash[chains.count++] = HashOfText(key.string);
    return chains;
  }
  const double x = key.real * band_scale;
  if (x != x) return chains;  // a NaN equals nothing, and is never held
  const Band band = BandOf(x);
  chains.hash[chains.count++] = HashOfBand(band.whole);
  if (const int beyond = BandBeyond(band))
    chains.hash[chains.count++] = HashOfBand(band.whole + beyond);
  return chains;
}

inline void CDS_Map::Link(int32_t node, uint64_t hash) const {
  NodeAt(node).next = std::exchange(heads_[Slot(hash)], node);
}

void CDS_Map::Rehash(size_t slots) const {
  heads_.assign(slots, kNone);
  slot_shift_ = 64 - std::countr_zero(slots);
  grow_at_ = static_cast<int32_t>(std::min<size_t>(slots / 2, INT32_MAX));
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].place != kFree) Link(static_cast<int32_t>(i), ChainsOf(nodes_[i].key).hash[0]);
  }
}

using ds_compare::EqualInIndex;

// Out of line: most keys have no other key within the tolerance.
[[gnu::noinline]] bool CDS_Map::FoundFirst(int32_t node, int32_t best) const {
  // The least in the exact order, the earliest of exact duplicates.
  const Node& n = NodeAt(node);
  const Node& b = NodeAt(best);
  if (DSExactlyBefore(b.key, n.key)) return false;
  return DSExactlyBefore(n.key, b.key) || b.stamp >= n.stamp;
}

[[gnu::always_inline]] inline void CDS_Map::IndexWalk(uint64_t hash, const RValue& key,
                                                      int32_t& best, int32_t** link) const {
  for (int32_t* at = &heads_[Slot(hash)]; *at != kNone; at = &NodeAt(*at).next) {
    if (!EqualInIndex(NodeAt(*at).key, key)) continue;
    if (best != kNone && !FoundFirst(*at, best)) [[unlikely]]
      continue;
    best = *at;
    if (link) *link = at;
  }
}

[[gnu::always_inline]] inline int32_t CDS_Map::IndexFind(const RValue& key, int32_t** link) const {
  int32_t best = kNone;
  const Chains chains = ChainsOf(key);
  // Two chains only for a real near the edge of its band.
  if (chains.count > 0) IndexWalk(chains.hash[0], key, best, link);
  if (chains.count > 1) [[unlikely]]
    IndexWalk(chains.hash[1], key, best, link);
  return best;
}

size_t CDS_Map::ExactPlace(const RValue& key) const {
  // After every key exactly below or equal. (An infinity, which compares
  // above itself, would go before the infinities equal to it, but they are
  // never found, so which goes first cannot be seen.)
  return entries_.LowerBound([&](const RValue& k) { return !DSExactlyBefore(key, k); });
}

void CDS_Map::Flush() const {
  if (pending_.empty()) return;
  for (const int32_t node : pending_) {
    if (node == kNone) continue;
    const Node& n = NodeAt(node);
    entries_.Insert(ExactPlace(n.key), Entry{n.key, node});
    n.place = kInTree;
  }
  pending_.clear();
  pending_live_ = 0;
}

[[gnu::always_inline]] inline void CDS_Map::CompactPending() const {
  if (pending_.size() < 32 || static_cast<size_t>(pending_live_) * 2 > pending_.size()) return;
  size_t kept = 0;
  for (const int32_t node : pending_) {
    if (node == kNone) continue;
    NodeAt(node).place = static_cast<int32_t>(kept);
    pending_[kept++] = node;
  }
  pending_.resize(kept);
}

// --- Map: nodes and operations ---

void CDS_Map::TreeAdd(const RValue& key, const RValue& value) {
  const int32_t p = LastNotAbove(key) + 1;
  if (exact_order_) {
    // Still in order when the key is no NaN and stands between its neighbours.
    const bool nan = key.IsReal() && key.real != key.real;
    const int32_t n = static_cast<int32_t>(entries_.size());
    if (nan || (p > 0 && DSExactlyBefore(key, Key(p - 1))) ||
        (p < n && DSExactlyBefore(Key(p), key)))
      exact_order_ = false;
  }
  const int32_t node = NewNode(key, value);
  entries_.Insert(static_cast<size_t>(p), Entry{key, node});
}

void CDS_Map::TreeErase(int32_t position) {
  const int32_t node = entries_[static_cast<size_t>(position)].node;
  entries_.Erase(static_cast<size_t>(position));
  FreeNode(node);
}

void CDS_Map::SlowAdd(const RValue& key, const RValue& value) {
  if (Indexed()) {
    // Out of the exact order when a key equal to it is exactly above it.
    const Chains chains = ChainsOf(key);
    bool out_of_order = chains.count == 0;  // a NaN
    for (int c = 0; c < chains.count; ++c) out_of_order |= EqualAboveIn(Slot(chains.hash[c]), key);
    if (!out_of_order) {
      const int32_t node = NewNode(key, value);
      Wait(node);
      if (count_ > grow_at_) {
        Rehash(2 * heads_.size());  // links the new node too
      } else {
        Link(node, chains.hash[0]);
      }
      return;
    }
    // The key goes out of the exact order: from now on the tree answers alone.
    Flush();
    std::vector<int32_t>().swap(heads_);
    indexed_ = false;
    exact_order_ = false;
  }
  TreeAdd(key, value);
}

// Out of line, so that QuickFind's callers save few registers.
[[gnu::noinline]] int32_t CDS_Map::SlowFindNode(const RValue& key) const {
  if (int32_t found; !key.IsReal() && QuickFind(key, found)) return found;
  if (!Indexed()) {
    const int32_t i = FindEqual(key);
    return i >= 0 ? entries_[static_cast<size_t>(i)].node : kNone;
  }
  return IndexFind(key, nullptr);
}

void CDS_Map::SlowDelete(const RValue& key) {
  if (!Indexed()) {
    const int32_t i = FindEqual(key);
    if (i >= 0) TreeErase(i);
    return;
  }
  int32_t* link = nullptr;
  const int32_t node = IndexFind(key, &link);
  if (node == kNone) return;
  *link = NodeAt(node).next;  // out of its chain
  Remove(node);
}

void CDS_Map::DeleteText(const RValue& key) { QuickDelete(key); }

void CDS_Map::DropTexts(Node& n) {
  n.key.string = RString();
  n.value.string = RString();
}

void CDS_Map::Unplace(int32_t node) {
  const Node& n = NodeAt(node);
  if (n.place == kInTree) {
    // The earliest of its exact duplicates, all of which are in the tree.
    entries_.Erase(entries_.LowerBound([&](const RValue& k) { return DSExactlyBefore(k, n.key); }));
  } else {
    --pending_live_;
    pending_[static_cast<size_t>(n.place)] = kNone;
    CompactPending();
  }
  FreeNode(node);
}

const RValue& CDS_Map::FindPrevious(const RValue& key) const {
  Flush();
  if (entries_.empty()) return MissingDSValue();
  int32_t i = FirstNotBelow(key);
  if (i > 0) return Key(i - 1);
  if (i == -1) return entries_.back().key;
  return MissingDSValue();
}

const RValue& CDS_Map::FindNext(const RValue& key) const {
  Flush();
  int32_t j = LastNotAbove(key);
  if (j + 1 < count_) return Key(j + 1);
  return MissingDSValue();
}

const RValue& CDS_Map::FindFirst() const {
  Flush();
  return entries_.empty() ? MissingDSValue() : entries_.front().key;
}
const RValue& CDS_Map::FindLast() const {
  Flush();
  return entries_.empty() ? MissingDSValue() : entries_.back().key;
}

// --- Priority queue -----------------------------------------------------------

namespace {

// Steps of the scan taken through a tree before the rest is scanned plainly.
constexpr int kMaxTreeSteps = 32;
// Queues shorter than this are scanned: a tree costs more than it saves.
constexpr int32_t kTreeFrom = 48;
// Pairs added that wait outside a tree, scanned after it, before it takes them in.
constexpr int32_t kMaxWaiting = 16;

}  // namespace

void CDS_Priority::Clear() {
  ClearValues(values_);
  ClearValues(priorities_);
  min_position_ = max_position_ = min_before_last_ = max_before_last_ = -1;
  lowest_.Forget();
  highest_.Forget();
  unordered_ = 0;
}

int32_t CDS_Priority::FirstMatch(const RValue& value) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    if (Compare3(values_[i], value) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

void CDS_Priority::ChangePriority(const RValue& value, const RValue& priority) {
  int32_t i = FirstMatch(value);
  if (i < 0) return;
  RValue& slot = priorities_[static_cast<size_t>(i)];
  unordered_ += DSUnorderedPriority(priority) - DSUnorderedPriority(slot);
  slot = priority;
  Changed(i);
  min_position_ = max_position_ = min_before_last_ = max_before_last_ = -1;
}

const RValue& CDS_Priority::FindPriority(const RValue& value) const {
  int32_t i = FirstMatch(value);
  return i >= 0 ? priorities_[static_cast<size_t>(i)] : MissingDSValue();
}

void CDS_Priority::DeleteValue(const RValue& value) {
  int32_t i = FirstMatch(value);
  if (i >= 0) RemoveAt(i);
}

inline int32_t CDS_Priority::Scan(bool below, int32_t best, int32_t from) const {
  size_t held = static_cast<size_t>(best);
  const size_t end = priorities_.size();
  auto step = [&](size_t b) {
    int32_t c = Compare3(priorities_[b], priorities_[held]);
    if (below ? c < 0 : c > 0) held = b;
  };
  size_t b = static_cast<size_t>(from);
  for (; b + 1 < end; ++b) step(b);
  if (b < end) {
    // What the scan holds before it reaches the last pair answers for the
    // others, which the last pair's removal brings back.
    (below ? min_before_last_ : max_before_last_) = static_cast<int32_t>(held);
    step(b);
  }
  return static_cast<int32_t>(held);
}

int32_t CDS_Priority::FindExtreme(bool below) const {
  if (values_.empty()) return -1;
  int32_t& known = below ? min_position_ : max_position_;
  if (unordered_ > 0) {
    known = Scan(below, 0, 1);
    return known;
  }
  CDS_PriorityOrder& tree = below ? lowest_ : highest_;
  if (!tree.Built()) {
    if (count() < kTreeFrom) {
      known = Scan(below, 0, 1);
      return known;
    }
    tree.Build(priorities_);
  } else if (count() - tree.covered() > kMaxWaiting) {
    tree.Cover(priorities_);
  }
  // The scan over the tree's positions, then on over those added since.
  const int32_t covered = tree.covered();
  if (covered == 0) {
    known = Scan(below, 0, 1);
    return known;
  }
  auto beyond_of = [below](const RValue& held) {
    return [below, &held](const RValue& p) {
      const int32_t c = Compare3(p, held);
      return below ? c < 0 : c > 0;
    };
  };
  // Mostly the whole tree answers at once: its extreme is where the scan
  // ends when it stands first, or when it is beyond the first priority and
  // nothing else is within the tolerance of it (the next distinct priority
  // of the whole tree is at least as extreme as that of any part).
  const CDS_PriorityOrder::Extreme all = tree.All();
  const RValue& extreme = priorities_[static_cast<size_t>(all.first)];
  int32_t best = 0;
  if (all.first == 0 ||
      (beyond_of(priorities_[0])(extreme) &&
       (all.second < 0 || Compare3(priorities_[static_cast<size_t>(all.second)], extreme) != 0))) {
    best = all.first;
  } else {
    // Otherwise the scan from position 0, a step at a time: each step goes
    // to the first later priority beyond the one held.
    for (int steps = 0; best + 1 < covered; ++steps) {
      if (steps == kMaxTreeSteps) {
        known = Scan(below, best, best + 1);
        return known;
      }
      const RValue& held = priorities_[static_cast<size_t>(best)];
      auto beyond = beyond_of(held);
      const CDS_PriorityOrder::Extreme e = tree.Range(priorities_, best + 1);
      const RValue& most = priorities_[static_cast<size_t>(e.first)];
      if (!beyond(most)) break;  // nothing later is beyond the one held
      if (e.second < 0 || Compare3(priorities_[static_cast<size_t>(e.second)], most) != 0) {
        best = e.first;  // no other priority within the tolerance of the extreme
        break;
      }
      const int32_t next = tree.First(priorities_, best + 1, beyond);
      if (next < 0) break;
      best = next;
    }
  }
  known = covered < count() ? Scan(below, best, covered) : best;
  return known;
}

const RValue& CDS_Priority::FindMin() const {
  int32_t i = Extreme(true);
  return i >= 0 ? values_[static_cast<size_t>(i)] : MissingDSValue();
}

const RValue& CDS_Priority::FindMax() const {
  int32_t i = Extreme(false);
  return i >= 0 ? values_[static_cast<size_t>(i)] : MissingDSValue();
}

// --- Grid -------------------------------------------------------------------

// Columns x0..x1 and rows y0..y1 (empty when x0 > x1 or y0 > y1); a disk
// also keeps its centre and radius for the membership test.
struct CDS_Grid::Area {
  int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  bool disk = false;
  long double xm = 0, ym = 0, rr = 0;

  bool Contains(int32_t x, int32_t y) const {
    if (!disk) return true;
    long double dx = x - xm;
    long double dy = y - ym;
    return rr >= dx * dx + dy * dy;
  }
};

namespace {

bool SizeFits(int32_t& width, int32_t& height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  return int64_t{width} * height <= CDS_Grid::kMaxCells;
}

// A real from floor() or ceil() as a column or row, saturated to int32.
int32_t WholeToIndex(double v) { return number::TruncToInt32(v); }

}  // namespace

CDS_Grid::CDS_Grid(int32_t width, int32_t height) {
  if (!SizeFits(width, height)) width = height = 0;
  width_ = width;
  height_ = height;
  cells_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
}

bool CDS_Grid::Resize(int32_t width, int32_t height) {
  if (!SizeFits(width, height)) return false;
  std::vector<RValue> cells(static_cast<size_t>(width) * static_cast<size_t>(height));
  const int32_t keep_w = std::min(width, width_);
  const int32_t keep_h = std::min(height, height_);
  for (int32_t x = 0; keep_h > 0 && x < keep_w; ++x) {
    for (int32_t y = 0; y < keep_h; ++y) {
      cells[static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(y)] =
          std::move(*Cell(x, y));
    }
  }
  cells_.swap(cells);
  width_ = width;
  height_ = height;
  return true;
}

RValue* CDS_Grid::Cell(int32_t x, int32_t y) {
  return &cells_[static_cast<size_t>(x) * static_cast<size_t>(height_) + static_cast<size_t>(y)];
}

void CDS_Grid::Clear(const RValue& value) {
  for (RValue& cell : cells_) cell = value;
}

namespace {

bool Inside(int32_t x, int32_t y, int32_t width, int32_t height) {
  return x >= 0 && x < width && y >= 0 && y < height;
}

// Adding keeps the cell's kind: text is appended to a string cell, the
// number added to a real cell, whatever the added value's kind.
void AddTo(RValue& cell, const RValue& value) {
  if (cell.IsString()) {
    if (cell.string.size() + value.string.size() <= RString::kMaxLength) {
      cell.string.Append(value.string.view());
    }
  } else {
    cell.real += value.real;
  }
}

void MultiplyBy(RValue& cell, const RValue& value) {
  if (cell.IsReal()) cell.real *= value.real;
}

}  // namespace

void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue& value) {
  if (Inside(x, y, width_, height_)) *Cell(x, y) = value;
}

void CDS_Grid::AddCell(int32_t x, int32_t y, const RValue& value) {
  if (Inside(x, y, width_, height_)) AddTo(*Cell(x, y), value);
}

void CDS_Grid::MultiplyCell(int32_t x, int32_t y, const RValue& value) {
  if (Inside(x, y, width_, height_)) MultiplyBy(*Cell(x, y), value);
}

const RValue& CDS_Grid::GetCell(int32_t x, int32_t y) const {
  if (!Inside(x, y, width_, height_)) return MissingDSValue();
  return cells_[static_cast<size_t>(x) * static_cast<size_t>(height_) + static_cast<size_t>(y)];
}

CDS_Grid::Area CDS_Grid::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Area a;
  a.x0 = std::max(0, std::min(x1, x2));
  a.x1 = std::min(width_ - 1, std::max(x1, x2));
  a.y0 = std::max(0, std::min(y1, y2));
  a.y1 = std::min(height_ - 1, std::max(y1, y2));
  return a;
}

CDS_Grid::Area CDS_Grid::Disk(double xm, double ym, double r) const {
  Area a;
  a.disk = true;
  a.xm = xm;
  a.ym = ym;
  a.rr = static_cast<long double>(r) * r;
  a.x0 = std::max(0, WholeToIndex(std::floor(xm - r)));
  a.x1 = std::min(width_ - 1, WholeToIndex(std::ceil(xm + r)));
  a.y0 = std::max(0, WholeToIndex(std::floor(ym - r)));
  a.y1 = std::min(height_ - 1, WholeToIndex(std::ceil(ym + r)));
  return a;
}

template <typename Visit>
void CDS_Grid::ForEach(const Area& area, Visit visit) {
  if (area.y0 > area.y1) return;  // no rows: do not walk the columns
  for (int32_t x = area.x0; x <= area.x1; ++x) {
    for (int32_t y = area.y0; y <= area.y1; ++y) {
      if (area.Contains(x, y)) visit(*Cell(x, y));
    }
  }
}

template <typename Visit>
void CDS_Grid::ForEach(const Area& area, Visit visit) const {
  const_cast<CDS_Grid*>(this)->ForEach(area, [&](const RValue& cell) { visit(cell); });
}

double CDS_Grid::Sum(const Area& area, int64_t* real_cells) const {
  double sum = 0;
  int64_t n = 0;
  ForEach(area, [&](const RValue& cell) {
    if (cell.IsReal()) {
      sum += cell.real;
      ++n;
    }
  });
  if (real_cells) *real_cells = n;
  return sum;
}

double CDS_Grid::Max(const Area& area) const {
  double best = -100000000;
  ForEach(area, [&](const RValue& cell) {
    if (cell.IsReal() && cell.real > best) best = cell.real;
  });
  return best;
}

double CDS_Grid::Min(const Area& area) const {
  double best = 100000000;
  ForEach(area, [&](const RValue& cell) {
    if (cell.IsReal() && cell.real < best) best = cell.real;
  });
  return best;
}

bool CDS_Grid::Find(const Area& area, const RValue& value, bool reals_only, int32_t& fx,
                    int32_t& fy) const {
  if (area.y0 > area.y1) return false;
  for (int32_t x = area.x0; x <= area.x1; ++x) {
    for (int32_t y = area.y0; y <= area.y1; ++y) {
      if (!area.Contains(x, y)) continue;
      const RValue& cell =
          cells_[static_cast<size_t>(x) * static_cast<size_t>(height_) + static_cast<size_t>(y)];
      if (reals_only && !cell.IsReal()) continue;
      if (Compare3(cell, value) == 0) {
        fx = x;
        fy = y;
        return true;
      }
    }
  }
  return false;
}

void CDS_Grid::SetRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
  ForEach(Rectangle(x1, y1, x2, y2), [&](RValue& cell) { cell = value; });
}

void CDS_Grid::AddRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
  ForEach(Rectangle(x1, y1, x2, y2), [&](RValue& cell) { AddTo(cell, value); });
}

void CDS_Grid::MultiplyRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
  ForEach(Rectangle(x1, y1, x2, y2), [&](RValue& cell) { MultiplyBy(cell, value); });
}

double CDS_Grid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  return Sum(Rectangle(x1, y1, x2, y2), nullptr);
}

double CDS_Grid::GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  return Max(Rectangle(x1, y1, x2, y2));
}

double CDS_Grid::GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  return Min(Rectangle(x1, y1, x2, y2));
}

double CDS_Grid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  int64_t n = 0;
  double sum = Sum(Rectangle(x1, y1, x2, y2), &n);
  return n ? sum / static_cast<double>(n) : 0;
}

double CDS_Grid::ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             const RValue& value) const {
  int32_t x, y;
  return Find(Rectangle(x1, y1, x2, y2), value, true, x, y) ? 1 : 0;
}

double CDS_Grid::ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const {
  int32_t x = 0, y = 0;
  return Find(Rectangle(x1, y1, x2, y2), value, true, x, y) ? x : 0;
}

double CDS_Grid::ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const {
  int32_t x = 0, y = 0;
  return Find(Rectangle(x1, y1, x2, y2), value, true, x, y) ? y : 0;
}

void CDS_Grid::SetDisk(const RValue& value, double xm, double ym, double r) {
  ForEach(Disk(xm, ym, r), [&](RValue& cell) { cell = value; });
}

void CDS_Grid::AddDisk(const RValue& value, double xm, double ym, double r) {
  ForEach(Disk(xm, ym, r), [&](RValue& cell) { AddTo(cell, value); });
}

void CDS_Grid::MultiplyDisk(const RValue& value, double xm, double ym, double r) {
  ForEach(Disk(xm, ym, r), [&](RValue& cell) { MultiplyBy(cell, value); });
}

double CDS_Grid::GetDiskSum(double xm, double ym, double r) const {
  return Sum(Disk(xm, ym, r), nullptr);
}

double CDS_Grid::GetDiskMax(double xm, double ym, double r) const { return Max(Disk(xm, ym, r)); }
double CDS_Grid::GetDiskMin(double xm, double ym, double r) const { return Min(Disk(xm, ym, r)); }

double CDS_Grid::GetDiskMean(double xm, double ym, double r) const {
  int64_t n = 0;
  double sum = Sum(Disk(xm, ym, r), &n);
  return n ? sum / static_cast<double>(n) : 0;
}

double CDS_Grid::ValueDiskExists(const RValue& value, double xm, double ym, double r) const {
  int32_t x, y;
  return Find(Disk(xm, ym, r), value, false, x, y) ? 1 : 0;
}

double CDS_Grid::ValueDiskX(const RValue& value, double xm, double ym, double r) const {
  int32_t x = 0, y = 0;
  return Find(Disk(xm, ym, r), value, false, x, y) ? x : 0;
}

double CDS_Grid::ValueDiskY(const RValue& value, double xm, double ym, double r) const {
  int32_t x = 0, y = 0;
  return Find(Disk(xm, ym, r), value, false, x, y) ? y : 0;
}
