// The script data structures: stacks, queues, lists, sorted maps, priority
// queues and grids of values, the one value comparison they all use, and the
// id tables through which scripts address them (lowest free id reused).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/Support_Number.h"
#include "functions/DS_Priority_Order.h"
#include "functions/DS_Sequence.h"
#include "script/Code_Main.h"

// Sign of a comparison of two values: reals within the precision are equal, a
// real is below every string, strings compare byte by byte.
int32_t CompareDSValues(const RValue& a, const RValue& b);
// Sets the tolerance of real comparisons to |x| (0: relative, 1e-12).
void SetDSPrecision(double x);
inline constexpr double kDefaultDSPrecision = 0.00000001;
double DSPrecision();
// How many times the precision has changed, so answers kept under an older one are known stale.
uint64_t DSPrecisionChanges();

// What an operation gives when it has nothing to give: the real 0.
inline constinit const RValue kMissingDSValue{};
inline const RValue& MissingDSValue() { return kMissingDSValue; }

class CDS_Stack {
 public:
  int32_t count() const { return static_cast<int32_t>(values_.size()); }
  void Clear();
  void Push(const RValue& value) { values_.push_back(value); }
  RValue Pop();
  const RValue& Top() const;
  bool Empty() const { return values_.empty(); }

 private:
  std::vector<RValue> values_;  // the top is last
};

class CDS_Queue {
 public:
  int32_t Size() const { return tail_ - head_; }
  void Clear();
  void Enqueue(const RValue& value);
  RValue Dequeue();
  const RValue& Head() const;
  const RValue& Tail() const;
  bool Empty() const { return head_ == tail_; }
  // The first live slot; for tests of the compaction.
  int32_t head_index() const { return head_; }

 private:
  int32_t tail_ = 0;
  int32_t head_ = 0;
  std::vector<RValue> values_;  // values_[head_ .. tail_ - 1] are the queue
};

class CDS_List {
 public:
  int32_t count() const { return static_cast<int32_t>(values_.size()); }
  void Clear();
  void Add(const RValue& value) { values_.push_back(value); }
  void Insert(int32_t position, const RValue& value);
  void Replace(int32_t position, const RValue& value) {
    if (position >= 0 && position < count()) values_[static_cast<size_t>(position)] = value;
  }
  void Delete(int32_t position);
  int32_t FindIndex(const RValue& value) const;
  const RValue& FindValue(int32_t position) const {
    if (position < 0 || position >= count()) return MissingDSValue();
    return values_[static_cast<size_t>(position)];
  }
  void Sort(bool ascending);
  bool Empty() const { return values_.empty(); }

 private:
  std::vector<RValue> values_;
};

// What every map's index works with, kept by the precision setting.
namespace ds_compare {

extern double precision;  // the tolerance of real comparisons
// 1 / the width of the bands of reals in a map's index; 0 when the
// tolerance allows no index.
extern double band_scale;
// log2(band_scale) when positive, else 0: the trailing zero bits a scaled
// whole key's band has.
extern int band_shift;
// Counts the changes of the precision, so answers kept under an older one are known stale.
extern uint64_t precision_changes;

// How far, in bands, a real within the tolerance of another may lie from it:
// a quarter band, and a little for the rounding of the difference.
inline constexpr double kBandReach = 0.25 + 0x1p-40;

// A scaled key x's band: the nearest whole number (ties to even), and how far
// x lies from it, both exact. Beyond 2^51, where the reals are at least half
// a band apart, and for the infinities, x is its own band.
struct Band {
  double whole;
  double offset;  // x - whole, within half a band
};
[[gnu::always_inline]] inline Band BandOf(double x) {
  if (!(std::fabs(x) < number::kNearestWholeBelow)) return Band{x, 0};
  const double whole = number::NearestWhole(x);
  return Band{whole, x - whole};
}

// The neighbouring band that may also hold reals within the tolerance of
// one in this band: 1 above, -1 below, 0 none (for most reals).
[[gnu::always_inline]] inline int BandBeyond(const Band& band) {
  if (band.offset + kBandReach >= 0.5) return 1;
  if (band.offset - kBandReach <= -0.5) return -1;
  return 0;
}

// Hashes whose top bits pick the chain: a multiplication carries every bit
// upwards.
inline uint64_t MixHash(uint64_t h) { return h * 0x9E3779B97F4A7C15u; }
// A band up to kNearestWholeBelow (which a key just below it rounds to)
// hashes by its integer, turned so that the zero bits a whole key's band
// ends in (band_shift of them) go to the top: whole keys then hash as
// consecutive integers do. Larger bands hash by their bits.
[[gnu::always_inline]] inline uint64_t HashOfWholeBand(int64_t band) {
  return MixHash(std::rotr(static_cast<uint64_t>(band), band_shift));
}
inline uint64_t HashOfBand(double band) {
  if (std::fabs(band) <= number::kNearestWholeBelow)
    return HashOfWholeBand(static_cast<int64_t>(band));
  return MixHash(std::bit_cast<uint64_t>(band));
}

// The high and low halves of a full product, folded: every bit of either
// factor reaches the top bits, which pick a chain.
[[gnu::always_inline]] inline uint64_t FoldedProduct(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// A text's hash, from sixteen bytes at a time and the last (up to) sixteen
// read as two overlapping words, so that the short keys games use hash in a
// few steps.
[[gnu::always_inline]] inline uint64_t HashOfText(const RString& text) {
  constexpr uint64_t kOdd1 = 0x9E3779B97F4A7C15u, kOdd2 = 0xD6E8FEB86659FD93u;
  const auto load = [](const char* at, size_t bytes) {
    uint64_t v = 0;
    std::memcpy(&v, at, bytes);
    return v;
  };
  const char* p = text.data();
  size_t n = text.size();
  uint64_t h = n;
  for (; n > 16; p += 16, n -= 16)
    h = FoldedProduct(load(p, 8) ^ kOdd1 ^ h, load(p + 8, 8) ^ kOdd2);
  uint64_t a = 0, b = 0;
  if (n > 8) {
    a = load(p, 8);
    b = load(p + n - 8, 8);
  } else if (n >= 4) {
    a = load(p, 4);
    b = load(p + n - 4, 4);
  } else if (n > 0) {
    a = load(p, 1) | load(p + n / 2, 1) << 8 | load(p + n - 1, 1) << 16;
  }
  return FoldedProduct(a ^ kOdd1, b ^ kOdd2 ^ h);
}

// How far apart two reals may be and still compare equal: the precision, or
// with precision 0 a relative 1e-12 (never below 1e-12).
[[gnu::always_inline]] inline double Tolerance(double a, double b) {
  double tolerance = precision;
  if (tolerance == 0) {
    tolerance = 1e-12 * std::min(std::fabs(a), std::fabs(b));
    if (!(tolerance >= 1e-12)) tolerance = 1e-12;
  }
  return tolerance;
}

// The comparison itself, inlined into the container loops (maps and priority
// queues spend most of their time here).
[[gnu::always_inline]] inline int32_t Compare3(const RValue& a, const RValue& b) {
  if (a.IsReal() && b.IsReal()) {
    if (std::fabs(a.real - b.real) <= Tolerance(a.real, b.real)) return 0;
    return a.real < b.real ? -1 : 1;
  }
  if (a.IsString() && b.IsString()) {
    int c = Compare(a.string, b.string);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a.IsReal() ? -1 : 1;
}

// Compare3 (a, b) == 0 under the fixed tolerance an index works with.
[[gnu::always_inline]] inline bool EqualInIndex(const RValue& a, const RValue& b) {
  if ((a.kind | b.kind) == RValue::kReal) return std::fabs(a.real - b.real) <= precision;
  return a.IsString() && b.IsString() && a.string == b.string;
}

}  // namespace ds_compare

// Keys kept ascending by CompareDSValues; equal keys may repeat, the newest
// after the older ones. The entries sit in a position-addressed tree, so the
// bisection reads the same positions an array would and an edit shifts one
// small block.
//
// While the keys stand in their exact order (reals by value, then strings; no
// NaN) and the precision is a fixed tolerance, an index answers the searches
// for equal keys: the key nodes are hashed by text, or by the band of reals of
// four tolerances' width they fall in, so that the keys equal to a real lie in
// its band or the next. The first equal key in the order is then the least of
// them in the exact order, the earliest added among exact duplicates. Added
// keys wait outside the tree until an operation needs the order: in exact
// order a key's place follows from the exact order alone, whatever the
// tolerance was when it came.
class CDS_Map {
 public:
  CDS_Map() = default;
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  int32_t count() const { return count_; }
  void Clear();
  void Add(const RValue& key, const RValue& value);
  void Replace(const RValue& key, const RValue& value);
  void Delete(const RValue& key);
  bool Exists(const RValue& key) const;
  const RValue& FindValue(const RValue& key) const;
  const RValue& FindPrevious(const RValue& key) const;
  const RValue& FindNext(const RValue& key) const;
  const RValue& FindFirst() const;
  const RValue& FindLast() const;
  // First index in lo..hi whose key is not below the key; -1 when none.
  int32_t LowerIndex(const RValue& key, int32_t lo, int32_t hi) const;
  // Last index in lo..hi whose key is not above the key; -1 when none.
  int32_t UpperIndex(const RValue& key, int32_t lo, int32_t hi) const;
  bool Empty() const { return count_ == 0; }

 private:
  static constexpr int32_t kNone = -1;
  // Node.place for a node in the tree and for a free node; otherwise its
  // index in pending_.
  static constexpr int32_t kInTree = -1;
  static constexpr int32_t kFree = -2;

  // A key and its value; the tree's entries name their node. A node fills
  // one cache line, so a search by the index reads one line per node.
  struct alignas(64) Node {
    RValue key;
    RValue value;
    uint64_t stamp = 0;            // order of adding, among exact duplicates
    mutable int32_t next = kNone;  // the next node of its index chain, or of the free list
    mutable int32_t place = kFree;
  };
  static_assert(sizeof(Node) == 64);
  struct Entry {
    RValue key;
    int32_t node;
  };

  const RValue& Key(int32_t i) const { return entries_[static_cast<size_t>(i)].key; }
  const Node& NodeAt(int32_t i) const { return nodes_[static_cast<size_t>(i)]; }
  Node& NodeAt(int32_t i) { return nodes_[static_cast<size_t>(i)]; }
  // LowerIndex and UpperIndex on the tree as it stands.
  int32_t TreeLower(const RValue& key, int32_t lo, int32_t hi) const;
  int32_t TreeUpper(const RValue& key, int32_t lo, int32_t hi) const;
  // TreeLower and TreeUpper over the whole tree.
  int32_t FirstNotBelow(const RValue& key) const;
  int32_t LastNotAbove(const RValue& key) const;
  // The tree position of the first entry whose key equals the key, or -1.
  int32_t FindEqual(const RValue& key) const;
  // The node of the first key equal to the key, by the index or the tree; kNone when none.
  int32_t FindNode(const RValue& key) const;
  // Mostly one chain holds every key equal to a key (QuickSlot); this walk
  // of that chain takes few registers. It gives the node found (kNone when
  // none), or false when it cannot answer: without the index, near the edge
  // of a band, or beside another equal key (of which the full walk picks
  // the first).
  bool QuickFind(const RValue& key, int32_t& found) const;
  // The one chain that holds every key equal to a text key or to a real key
  // away from the edges of its band, when the index answers; false for the
  // other keys.
  bool QuickSlot(const RValue& key, size_t& slot) const;
  // FindNode for text keys and for the real keys QuickFind does not answer.
  int32_t SlowFindNode(const RValue& key) const;

  // Whether the index answers for the current precision; decides afresh
  // after a change of the precision (rebuilding the chains, or putting the
  // waiting keys into the tree when the index cannot answer).
  bool Indexed() const;
  void Decide() const;
  // The first equal key's node among the index chains, and where its chain
  // names it (when link is given); kNone when none.
  int32_t IndexFind(const RValue& key, int32_t** link) const;
  // IndexFind along one chain, best the node found so far.
  void IndexWalk(uint64_t hash, const RValue& key, int32_t& best, int32_t** link) const;
  // Whether an equal key's node comes before the best one found so far.
  bool FoundFirst(int32_t node, int32_t best) const;
  // The hashes of the chains that may hold keys equal to a key, its own
  // chain's first; none for a NaN.
  struct Chains {
    uint64_t hash[2];
    int count = 0;
  };
  Chains ChainsOf(const RValue& key) const;
  size_t Slot(uint64_t hash) const;
  void Link(int32_t node, uint64_t hash) const;
  void Rehash(size_t slots) const;
  // Drops the deleted nodes' places from pending_ once they are most of it.
  void CompactPending() const;
  // Puts the waiting keys into the tree, in the order they were added.
  void Flush() const;
  // The exact place of a key in the tree, as Add's place in exact order.
  size_t ExactPlace(const RValue& key) const;

  int32_t NewNode(const RValue& key, const RValue& value);
  // NewNode when a free node is there.
  int32_t NewFreeNode(const RValue& key, const RValue& value);
  void FreeNode(int32_t node);
  // Whether a key equal to `key` lies exactly above it in the chain, which
  // takes the key out of the exact order.
  bool EqualAboveIn(size_t slot, const RValue& key) const;
  // Puts a new node at the end of the waiting list.
  void Wait(int32_t node);
  void DropTexts(Node& node);
  // Add and Delete for the keys their quick paths leave.
  void SlowAdd(const RValue& key, const RValue& value);
  void SlowDelete(const RValue& key);
  void QuickDelete(const RValue& key);
  void DeleteText(const RValue& key);
  // Takes a node, already out of its chain, out of the waiting list or the
  // tree, and frees it; Unplace does it for all but the latest key waiting.
  void Remove(int32_t node);
  void Unplace(int32_t node);
  // Add and Delete through the tree.
  void TreeAdd(const RValue& key, const RValue& value);
  void TreeErase(int32_t position);

  int32_t count_ = 0;
  uint64_t stamps_ = 0;
  std::vector<Node> nodes_;
  int32_t free_ = kNone;
  // The order and the index are kept lazily, so searches may bring them up to date.
  mutable CDS_Sequence<Entry, RValue, &Entry::key> entries_;
  mutable std::vector<int32_t> pending_;  // nodes not yet in the tree (kNone: since deleted)
  mutable int32_t pending_live_ = 0;
  mutable std::vector<int32_t> heads_;  // the index chains, a power of two of them
  mutable int slot_shift_ = 64;         // a hash's chain is its top log2(chains) bits
  mutable int32_t grow_at_ = 0;         // the count at which an add doubles the chains
  mutable bool indexed_ = false;
  mutable uint64_t decided_change_ = ~uint64_t{0};  // the precision change indexed_ belongs to
  // Whether the keys stand in their exact order. Then "below the key" holds
  // for a first run of entries and for none after (likewise "not above"),
  // under any tolerance, so a plain descent of the tree finds what the
  // bisection finds. A key added within the tolerance of others, out of that
  // order, turns it off until the map is cleared.
  bool exact_order_ = true;
};

// The search, the existence test and the replacement stand here, so that the
// built-ins inline them.

[[gnu::always_inline]] inline bool CDS_Map::Indexed() const {
  if (decided_change_ != ds_compare::precision_changes) [[unlikely]]
    Decide();
  return indexed_;
}

inline size_t CDS_Map::Slot(uint64_t hash) const {
  return static_cast<size_t>(hash >> slot_shift_);
}

[[gnu::always_inline]] inline bool CDS_Map::QuickSlot(const RValue& key, size_t& slot) const {
  // A decision to take afresh is the slow paths' (which call nothing here).
  if (decided_change_ != ds_compare::precision_changes || !indexed_) [[unlikely]]
    return false;
  if (!key.IsReal()) {
    slot = Slot(ds_compare::HashOfText(key.string));
    return true;
  }
  // Large reals, the infinities and NaN take the full walk, so that the
  // band here needs no choice between a real and its nearest whole.
  const double x = key.real * ds_compare::band_scale;
  if (!(std::fabs(x) < number::kNearestWholeBelow)) [[unlikely]]
    return false;
  // Rounded as BandOf rounds (to nearest, ties to even), in one step.
  const int64_t whole = number::ConvertToNearest(x);
  const double whole_real = static_cast<double>(whole);
  if (ds_compare::BandBeyond(ds_compare::Band{whole_real, x - whole_real}) != 0) [[unlikely]]
    return false;
  slot = Slot(ds_compare::HashOfWholeBand(whole));
  return true;
}

[[gnu::always_inline]] inline bool CDS_Map::QuickFind(const RValue& key, int32_t& found) const {
  size_t slot;
  if (!QuickSlot(key, slot)) [[unlikely]]
    return false;
  found = kNone;
  for (int32_t i = heads_[slot]; i != kNone; i = NodeAt(i).next) {
    if (!ds_compare::EqualInIndex(NodeAt(i).key, key)) continue;
    if (found != kNone) [[unlikely]]
      return false;
    found = i;
  }
  return true;
}

[[gnu::always_inline]] inline int32_t CDS_Map::FindNode(const RValue& key) const {
  // A text key's comparisons may call out, so its search stands out of line
  // and a real key's calls nothing.
  if (!key.IsReal()) [[unlikely]]
    return SlowFindNode(key);
  int32_t found;
  if (QuickFind(key, found)) [[likely]]
    return found;
  return SlowFindNode(key);
}

[[gnu::always_inline]] inline bool CDS_Map::Exists(const RValue& key) const {
  return FindNode(key) != kNone;
}

[[gnu::always_inline]] inline const RValue& CDS_Map::FindValue(const RValue& key) const {
  const int32_t node = FindNode(key);
  return node != kNone ? NodeAt(node).value : MissingDSValue();
}

[[gnu::always_inline]] inline void CDS_Map::Replace(const RValue& key, const RValue& value) {
  const int32_t node = FindNode(key);
  if (node != kNone) NodeAt(node).value = value;
}

[[gnu::always_inline]] inline int32_t CDS_Map::NewNode(const RValue& key, const RValue& value) {
  if (free_ == kNone) {
    free_ = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  return NewFreeNode(key, value);
}

[[gnu::always_inline]] inline int32_t CDS_Map::NewFreeNode(const RValue& key, const RValue& value) {
  const int32_t i = free_;
  Node& n = NodeAt(i);
  free_ = n.next;
  // A free node holds no text, so its empty strings are written over without
  // a release, and only a key or a value with text takes a reference.
  n.key.kind = key.kind;
  n.key.real = key.real;
  if (!key.string.empty()) [[unlikely]]
    new (&n.key.string) RString(key.string);
  n.value.kind = value.kind;
  n.value.real = value.real;
  if (!value.string.empty()) [[unlikely]]
    new (&n.value.string) RString(value.string);
  n.stamp = stamps_++;
  n.next = kNone;
  n.place = kInTree;
  ++count_;
  return i;
}

[[gnu::always_inline]] inline void CDS_Map::FreeNode(int32_t node) {
  // The texts go last, out of line; a free node's kinds and reals are never read.
  Node& n = NodeAt(node);
  n.place = kFree;
  n.next = free_;
  free_ = node;
  --count_;
  if (!n.key.string.empty() || !n.value.string.empty()) [[unlikely]]
    DropTexts(n);
}

[[gnu::always_inline]] inline bool CDS_Map::EqualAboveIn(size_t slot, const RValue& key) const {
  bool above = false;
  for (int32_t i = heads_[slot]; i != kNone; i = NodeAt(i).next) {
    const RValue& k = NodeAt(i).key;
    above |= k.IsReal() && k.real > key.real && ds_compare::EqualInIndex(k, key);
  }
  return above;
}

[[gnu::always_inline]] inline void CDS_Map::Wait(int32_t node) {
  NodeAt(node).place = static_cast<int32_t>(pending_.size());
  pending_.push_back(node);
  ++pending_live_;
}

[[gnu::always_inline]] inline void CDS_Map::Remove(int32_t node) {
  const int32_t place = NodeAt(node).place;
  if (place >= 0 && static_cast<size_t>(place) + 1 == pending_.size()) [[likely]] {
    // The latest key waiting, mostly: it goes as if it never came, with
    // the places of keys deleted before it.
    --pending_live_;
    do {
      pending_.pop_back();
    } while (!pending_.empty() && pending_.back() == kNone);
    FreeNode(node);
  } else {
    Unplace(node);
  }
}

// A text key, or a real key away from its band's edges, waits for the tree,
// linked in its chain, unless a key equal to it lies exactly above it (which
// takes it out of the exact order), the chains or the waiting list must
// grow, or no node is free.
[[gnu::always_inline]] inline void CDS_Map::Add(const RValue& key, const RValue& value) {
  size_t slot;
  if (!QuickSlot(key, slot) || count_ >= grow_at_ || free_ == kNone ||
      pending_.size() == pending_.capacity()) [[unlikely]]
    return SlowAdd(key, value);
  if (EqualAboveIn(slot, key)) [[unlikely]]
    return SlowAdd(key, value);
  const int32_t node = NewFreeNode(key, value);
  Wait(node);
  NodeAt(node).next = std::exchange(heads_[slot], node);
}

// A text key, or a real key away from its band's edges, with one key equal
// to it or none, is found in its chain; the others, of which the earliest
// goes, take the full walk.
[[gnu::always_inline]] inline void CDS_Map::QuickDelete(const RValue& key) {
  size_t slot;
  if (!QuickSlot(key, slot)) [[unlikely]]
    return SlowDelete(key);
  int32_t* link = nullptr;
  for (int32_t* at = &heads_[slot]; *at != kNone; at = &NodeAt(*at).next) {
    if (!ds_compare::EqualInIndex(NodeAt(*at).key, key)) continue;
    if (link) [[unlikely]]
      return SlowDelete(key);
    link = at;
  }
  if (!link) return;
  const int32_t node = *link;
  *link = NodeAt(node).next;  // out of its chain
  Remove(node);
}

// A text key's comparisons may call out, so its delete stands out of line
// and a real key's calls nothing.
[[gnu::always_inline]] inline void CDS_Map::Delete(const RValue& key) {
  if (!key.IsReal()) [[unlikely]]
    return DeleteText(key);
  QuickDelete(key);
}

// Unsorted (value, priority) pairs; removal moves the last pair into the gap.
// The minimum is the first position a scan finds by the tolerance comparison
// (ties keep the earlier position), which trees of the exact order find in
// O(log n): the scan moves on only to a priority that compares below the one
// it holds, and a subtree holds such a priority exactly when its smallest
// does. When the smallest priority has no other within the tolerance, the
// scan ends on its first position; otherwise the scan's steps are taken one
// by one through the tree. Priorities that are not finite reals (NaN and the
// infinities compare unlike equal values) send the queue back to the scan.
// Pairs added wait outside the trees, a few at a time, and the scan goes on
// over them after a tree's answer.
class CDS_Priority {
 public:
  int32_t count() const { return static_cast<int32_t>(values_.size()); }
  void Clear();
  void Add(const RValue& value, const RValue& priority);
  void ChangePriority(const RValue& value, const RValue& priority);
  const RValue& FindPriority(const RValue& value) const;
  void DeleteValue(const RValue& value);
  const RValue& FindMin() const;
  const RValue& FindMax() const;
  RValue DeleteMin();
  RValue DeleteMax();
  bool Empty() const { return values_.empty(); }

 private:
  int32_t FirstMatch(const RValue& value) const;
  // Position of the first minimum (below) or maximum; -1 when empty. The
  // answer is kept until the pairs or the precision change, and an Add
  // updates it in place, since a scan that reached the old end would meet
  // the new pair last.
  int32_t Extreme(bool below) const;
  // Extreme when no answer is kept.
  int32_t FindExtreme(bool below) const;
  // The kept answers after the pair at `last` came.
  void KeepExtremesAfterAdd(int32_t last);
  // The scan itself, from position `from` on, position `best` holding the extreme so far.
  int32_t Scan(bool below, int32_t best, int32_t from) const;
  // Forgets the kept positions when the precision changed since they were found.
  void ForgetIfPrecisionChanged() const;
  void RemoveAt(int32_t position);
  // Position p's priority changed, came or went.
  void Changed(int32_t p);

  std::vector<RValue> values_;
  std::vector<RValue> priorities_;
  mutable int32_t min_position_ = -1;  // -1: unknown
  mutable int32_t max_position_ = -1;
  // The answers kept over all positions but the last when the last pair
  // came, which its removal brings back: a queue often gives up the pair it
  // just took. -1 when unknown, or when anything else changed since.
  mutable int32_t min_before_last_ = -1;
  mutable int32_t max_before_last_ = -1;
  mutable uint64_t precision_change_ = 0;  // the precision change count they belong to
  // The trees of the smallest and of the largest priorities, built when first
  // asked, and how many priorities are reals that are not finite.
  mutable CDS_PriorityOrder lowest_{false};
  mutable CDS_PriorityOrder highest_{true};
  int32_t unordered_ = 0;
};

// Reals that are not finite break the order the trees rely on.
[[gnu::always_inline]] inline bool DSUnorderedPriority(const RValue& priority) {
  return priority.IsReal() && !std::isfinite(priority.real);
}

// The common steps of a queue run inline in the built-ins: a queue mostly
// takes a pair and gives up its extreme one at a time.
[[gnu::always_inline]] inline void CDS_Priority::ForgetIfPrecisionChanged() const {
  if (precision_change_ == ds_compare::precision_changes) [[likely]]
    return;
  precision_change_ = ds_compare::precision_changes;
  min_position_ = max_position_ = min_before_last_ = max_before_last_ = -1;
}

[[gnu::always_inline]] inline void CDS_Priority::Changed(int32_t p) {
  // A position the trees do not hold yet changes nothing in them (a tree not
  // built holds none).
  if (p < lowest_.covered()) lowest_.Update(priorities_, p);
  if (p < highest_.covered()) highest_.Update(priorities_, p);
}

[[gnu::always_inline]] inline void CDS_Priority::KeepExtremesAfterAdd(int32_t last) {
  if (last == 0) {
    min_position_ = max_position_ = 0;
    return;
  }
  const RValue& priority = priorities_[static_cast<size_t>(last)];
  const size_t min = static_cast<size_t>(min_position_);
  const size_t max = static_cast<size_t>(max_position_);
  if (min_position_ >= 0 && ds_compare::Compare3(priority, priorities_[min]) < 0)
    min_position_ = last;
  if (max_position_ >= 0 && ds_compare::Compare3(priority, priorities_[max]) > 0)
    max_position_ = last;
}

[[gnu::always_inline]] inline void CDS_Priority::Add(const RValue& value, const RValue& priority) {
  ForgetIfPrecisionChanged();
  values_.push_back(value);
  priorities_.push_back(priority);
  unordered_ += DSUnorderedPriority(priority);
  // The new position lies past the trees' (they never hold more positions
  // than there were pairs), so they wait for it to be covered.
  const int32_t last = count() - 1;
  min_before_last_ = min_position_;
  max_before_last_ = max_position_;
  if (last == 0 || min_position_ >= 0 || max_position_ >= 0) KeepExtremesAfterAdd(last);
}

[[gnu::always_inline]] inline int32_t CDS_Priority::Extreme(bool below) const {
  ForgetIfPrecisionChanged();
  const int32_t known = below ? min_position_ : max_position_;
  if (known >= 0) return known;
  return FindExtreme(below);
}

[[gnu::always_inline]] inline void CDS_Priority::RemoveAt(int32_t position) {
  const size_t p = static_cast<size_t>(position);
  unordered_ -= DSUnorderedPriority(priorities_[p]);
  const bool last = p + 1 == values_.size();
  if (!last) {
    values_[p] = std::move(values_.back());
    priorities_[p] = std::move(priorities_.back());
  }
  values_.pop_back();
  priorities_.pop_back();
  // The last position's leaf goes first, so that no node of the trees names
  // a position past the end while the moved pair is entered.
  Changed(count());
  Changed(position);
  // Without the last pair the others stand as they stood before it came.
  min_position_ = last ? min_before_last_ : -1;
  max_position_ = last ? max_before_last_ : -1;
  min_before_last_ = max_before_last_ = -1;
}

[[gnu::always_inline]] inline RValue CDS_Priority::DeleteMin() {
  const int32_t i = Extreme(true);
  if (i < 0) return MissingDSValue();
  RValue value = std::move(values_[static_cast<size_t>(i)]);  // the slot is refilled or dropped
  RemoveAt(i);
  return value;
}

[[gnu::always_inline]] inline RValue CDS_Priority::DeleteMax() {
  const int32_t i = Extreme(false);
  if (i < 0) return MissingDSValue();
  RValue value = std::move(values_[static_cast<size_t>(i)]);
  RemoveAt(i);
  return value;
}

// width columns of height cells; cell (x, y) is column x, row y.
class CDS_Grid {
 public:
  // Most cells a grid may have; a larger size is refused.
  static constexpr int64_t kMaxCells = int64_t{1} << 24;

  // Negative sizes count as 0; a size beyond kMaxCells gives a 0 x 0 grid.
  CDS_Grid(int32_t width, int32_t height);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Keeps the cells inside both sizes, new cells are real 0. False (and no
  // change) for a size beyond kMaxCells; negative sizes count as 0.
  bool Resize(int32_t width, int32_t height);
  void Clear(const RValue& value);

  void SetCell(int32_t x, int32_t y, const RValue& value);
  void AddCell(int32_t x, int32_t y, const RValue& value);
  void MultiplyCell(int32_t x, int32_t y, const RValue& value);
  const RValue& GetCell(int32_t x, int32_t y) const;

  void SetRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
  void AddRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
  void MultiplyRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
  double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
  double ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
  double ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;

  void SetDisk(const RValue& value, double xm, double ym, double r);
  void AddDisk(const RValue& value, double xm, double ym, double r);
  void MultiplyDisk(const RValue& value, double xm, double ym, double r);
  double GetDiskSum(double xm, double ym, double r) const;
  double GetDiskMax(double xm, double ym, double r) const;
  double GetDiskMin(double xm, double ym, double r) const;
  double GetDiskMean(double xm, double ym, double r) const;
  double ValueDiskExists(const RValue& value, double xm, double ym, double r) const;
  double ValueDiskX(const RValue& value, double xm, double ym, double r) const;
  double ValueDiskY(const RValue& value, double xm, double ym, double r) const;

 private:
  struct Area;  // a rectangle or a disk, clipped to the grid
  template <typename Visit>
  void ForEach(const Area& area, Visit visit);
  template <typename Visit>
  void ForEach(const Area& area, Visit visit) const;
  Area Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  Area Disk(double xm, double ym, double r) const;
  RValue* Cell(int32_t x, int32_t y);

  double Sum(const Area& area, int64_t* real_cells) const;
  double Max(const Area& area) const;
  double Min(const Area& area) const;
  // The first matching cell in visiting order; false when none.
  bool Find(const Area& area, const RValue& value, bool reals_only, int32_t& x, int32_t& y) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<RValue> cells_;  // column-major: cell (x, y) at x * height_ + y
};

// An id table of one kind: an id is an index, the lowest free one is reused,
// and the number of used entries never shrinks. An empty entry always
// follows the used ones, where every id that names none is looked up, so
// that a lookup takes one comparison and one load.
template <typename T>
class CDS_Table {
 public:
  CDS_Table() : entries_(1) {}
  // Takes the container, gives its id.
  int32_t Add(std::unique_ptr<T> container) {
    Forget();
    while (free_hint_ < used_ && entries_[free_hint_]) ++free_hint_;
    const size_t id = free_hint_;
    entries_[id] = std::move(container);
    if (id == used_) {
      entries_.emplace_back();  // the new end entry
      ++used_;
    }
    ++free_hint_;
    return static_cast<int32_t>(id);
  }
  // The container of a rounded id, or null. A game mostly works on one
  // container at a time, whose entry stays at hand.
  [[gnu::always_inline]] T* Find(double id) const {
    const size_t index = number::RoundToIndex(id, used_);
    if (index == last_index_) [[likely]]
      return last_;
    last_index_ = index;
    last_ = entries_[index].get();
    return last_;
  }
  // Frees the container; false when the id holds none.
  bool Remove(double id) {
    Forget();
    const size_t index = number::RoundToIndex(id, used_);
    if (!entries_[index]) return false;
    entries_[index].reset();
    if (index < free_hint_) free_hint_ = index;
    return true;
  }
  int32_t used_count() const { return static_cast<int32_t>(used_); }
  void Clear() {
    Forget();
    entries_.clear();
    entries_.emplace_back();
    used_ = 0;
    free_hint_ = 0;
  }

 private:
  void Forget() { last_index_ = SIZE_MAX; }

  std::vector<std::unique_ptr<T>> entries_;  // used_ entries, then the empty end entry
  size_t used_ = 0;
  size_t free_hint_ = 0;  // no empty entry lies below it
  // The entry Find gave last, until the entries change.
  mutable size_t last_index_ = SIZE_MAX;
  mutable T* last_ = nullptr;
};
