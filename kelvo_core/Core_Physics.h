// Core_Physics.h: the nine kinds of physics element, their lists, ids, cursors and links.
//
// Elements live in doubly linked lists in creation order. Each live list node carries a
// serial number that never repeats in a load of the library; it is the node handle of the
// native twins, the cursor and the link reference, so a handle, cursor or link whose element
// was erased simply finds nothing. Ids (per kind, never repeated) and serials are indexed in
// flat arrays, so addressing an element costs the same whatever the list length.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "Core_Number.h"
#include "Core_Pairs.h"
#include "Core_Vector.h"

namespace kelvo {

enum KindNumber : int32_t {
  kKindTexture = 220,
  kKindDisplayList = 221,
  kKindRenderQueue = 222,
  kKindSubstance = 223,
  kKindRay = 224,
  kKindCovalenceForce = 225,
  kKindForce = 226,
  kKindSurface = 227,
  kKindParticle = 228,
  kKindGlobalForce = 229,
  kKindBlackHole = 230,
  kKindWaveForce = 231,
};

// A reference to a list node by serial; 0 names nothing.
using NodeSerial = uint64_t;

struct KELVO_CORE_SUBSTANCE {
  double id = 0.0;
  double object = -1.0;
  Vec3 p;  // x, y, z
  double range = 0.0, mass = 0.0, energy = 0.0;
  bool solid = false;
  Vec3 v;  // inertion_x, inertion_y, inertion_z
  Vec3 q;  // previous_x, previous_y, previous_z
  Vec3 c;  // correction_x, correction_y, correction_z
};

struct KELVO_CORE_RAY {
  double id = 0.0;
  Vec3 p;
  double alpha = 0.0, beta = 0.0, angle = 0.0, energy = 0.0, frequency = 0.0;
};

struct KELVO_CORE_COVALENCE_FORCE {
  double id = 0.0;
  double substance_1 = -1.0, substance_2 = -1.0;
  double force = 0.0, resilience = 1.0;
  NodeSerial link_1 = 0, link_2 = 0;
};

struct KELVO_CORE_FORCE {
  double id = 0.0;
  Vec3 p;
  double alpha = 0.0, beta = 0.0, force = 0.0, speed = 0.0;
  double anchor = -1.0;
  NodeSerial link = 0;
};

struct KELVO_CORE_SURFACE {
  double id = 0.0;
  double substance[3] = {-1.0, -1.0, -1.0};
  double texture = -1.0;
  int32_t texture_value = -1;
  double texture_coord[3][3] = {};  // [vertex][value]
  double diffusion = 0.0, mirror = 0.0;
  int32_t orientation = 288;
  NodeSerial link[3] = {0, 0, 0};
};

struct KELVO_CORE_PARTICLE {
  double id = 0.0;
  double substance = -1.0;
  double width = 0.0, height = 0.0;
  double texture = -1.0;
  int32_t texture_value = -1;
  NodeSerial link = 0;
};

struct KELVO_CORE_GLOBAL_FORCE {
  double id = 0.0;
  double alpha = 0.0, beta = 0.0, force = 0.0;
};

struct KELVO_CORE_BLACK_HOLE {
  double id = 0.0;
  Vec3 p;
  double force = 0.0, range = 0.0;
  double anchor = -1.0;
  NodeSerial link = 0;
};

struct KELVO_CORE_WAVE_FORCE {
  double id = 0.0;
  Vec3 p;
  double force = 0.0, range = 0.0, length = 0.0, speed = 0.0;
  int32_t orientation = -1;
};

// An index from 64-bit keys to values, in one array of slots probed in line. Keys are ids and
// serials, which are handed out one after another: a key's slot is its place in its run of
// 64 keys within a run of 64 slots that a hash of the run picks, so keys used in order are
// found in slots in order (a step's updates by id walk memory forwards), while keys far
// apart spread over the array. At most half the slots are used.
template <class V>
class FlatIndex {
 public:
  // The value of a key, or null (also for the one key no element has, which marks free slots).
  V* Find(uint64_t key) {
    if (count_ == 0 || key == kEmpty) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key) return &s.value;
      if (s.key == kEmpty) return nullptr;
    }
  }
  const V* Find(uint64_t key) const { return const_cast<FlatIndex*>(this)->Find(key); }
  // Adds a key that is not held.
  void Insert(uint64_t key, V value) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    size_t i = Home(key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
    slots_[i] = Slot{key, value};
    ++count_;
  }
  void Erase(uint64_t key) {
    if (count_ == 0 || key == kEmpty) return;
    size_t i = Home(key);
    while (slots_[i].key != key) {
      if (slots_[i].key == kEmpty) return;
      i = (i + 1) & mask_;
    }
    // Moves back each later key of the run that its home allows into the gap.
    for (size_t j = (i + 1) & mask_; slots_[j].key != kEmpty; j = (j + 1) & mask_) {
      const size_t home = Home(slots_[j].key);
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i].key = kEmpty;
    --count_;
  }
  void Clear() {
    slots_.clear();
    mask_ = 0;
    count_ = 0;
  }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Slot {
    uint64_t key = kEmpty;
    V value{};
  };
  size_t Home(uint64_t key) const {
    const uint64_t run = (key >> 6) * 0x9E3779B97F4A7C15u;
    return static_cast<size_t>(((run >> 32) << 6 | (key & 63)) & mask_);
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? 128 : 2 * old.size());
    mask_ = slots_.size() - 1;
    count_ = 0;
    for (const Slot& s : old) {
      if (s.key != kEmpty) Insert(s.key, s.value);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// The key of an id: ids are the whole numbers 0, 1, 2, ... compared as doubles (-0.0 is
// id 0); any other double names no element and has no key.
inline bool IdKey(double id, uint64_t* key) {
  if (!(id >= 0.0 && id < 9007199254740992.0)) return false;  // 2^53
  const int64_t whole = TruncInt64(id);
  if (static_cast<double>(whole) != id) return false;
  *key = static_cast<uint64_t>(whole);
  return true;
}

// The cursor operations every object list offers, physics kind or not.
class CursorList {
 public:
  virtual ~CursorList() = default;
  virtual void CursorReset() = 0;
  virtual bool CursorNext() = 0;
  virtual bool CursorBack() = 0;
  virtual void CursorSet(double id) = 0;
  virtual double CurrentId() const = 0;  // -1.0 while unset
  virtual double Count() const = 0;
};

template <class R>
class ElementList final : public CursorList {
 public:
  struct Node {
    NodeSerial serial;
    R rec;
  };
  using List = std::list<Node>;
  using Iter = typename List::iterator;

  explicit ElementList(NodeSerial* serials) : serials_(serials) {}

  R& Create() {
    R rec;
    rec.id = counter_;
    counter_ += 1.0;
    Iter it = active_.insert(active_.end(), Node{0, rec});
    Index(it);
    return it->rec;
  }

  // The active element with exactly this id, or null.
  R* FindId(double id) {
    const Iter* f = IterOfId(id);
    return f ? &(*f)->rec : nullptr;
  }
  // The active element of a live node, or null.
  R* FindNode(NodeSerial s) {
    if (s == 0) return nullptr;
    const Iter* f = by_serial_.Find(s);
    return f ? &(*f)->rec : nullptr;
  }
  R* Current() { return FindNode(current_); }
  // -1 (by truncation) names the current element, anything else an exact id.
  R* Address(double id, bool minus_one_is_current);

  NodeSerial SerialOf(double id) const {
    const Iter* f = IterOfId(id);
    return f ? (*f)->serial : 0;
  }
  NodeSerial LastSerial() const { return active_.empty() ? 0 : active_.back().serial; }

  bool EraseId(double id) {
    const Iter* f = IterOfId(id);
    if (!f) return false;
    Erase(*f);
    return true;
  }
  bool EraseNode(NodeSerial s) {
    if (s == 0) return false;
    const Iter* f = by_serial_.Find(s);
    if (!f) return false;
    Erase(*f);
    return true;
  }
  // Erases every active element; the inactive list, cursor and counter stay.
  void Clear() {
    active_.clear();
    by_id_.Clear();
    by_serial_.Clear();
  }

  // Moves matching elements between the active and the inactive list, in list order, to the
  // end of the other list. A moved element is a new node: links and cursors to it are gone.
  template <class Pred>
  void Deactivate(Pred pred) {
    for (Iter it = active_.begin(); it != active_.end();) {
      Iter next = std::next(it);
      if (pred(it->rec)) {
        Unindex(it);
        inactive_.splice(inactive_.end(), active_, it);
      }
      it = next;
    }
  }
  template <class Pred>
  void Activate(Pred pred) {
    for (Iter it = inactive_.begin(); it != inactive_.end();) {
      Iter next = std::next(it);
      if (pred(it->rec)) {
        active_.splice(active_.end(), inactive_, it);
        Index(it);
      }
      it = next;
    }
  }

  List& active() { return active_; }
  const List& inactive() const { return inactive_; }
  double counter() const { return counter_; }
  NodeSerial current() const { return current_; }

  void CursorReset() override { current_ = LastOrFirst(true); }
  bool CursorNext() override { return Step(true); }
  bool CursorBack() override { return Step(false); }
  void CursorSet(double id) override {
    if (NodeSerial s = SerialOf(id)) current_ = s;
  }
  // Names the node of a link, or nothing when the link's element is gone.
  void CursorTo(NodeSerial s) { current_ = FindNode(s) ? s : 0; }
  double CurrentId() const override {
    const Iter* f = current_ == 0 ? nullptr : by_serial_.Find(current_);
    return f ? (*f)->rec.id : -1.0;
  }
  double Count() const override { return static_cast<double>(active_.size()); }

 private:
  const Iter* IterOfId(double id) const {
    uint64_t key = 0;
    return IdKey(id, &key) ? by_id_.Find(key) : nullptr;
  }
  void Index(Iter it) {
    it->serial = ++*serials_;
    by_serial_.Insert(it->serial, it);
    uint64_t key = 0;
    if (IdKey(it->rec.id, &key)) by_id_.Insert(key, it);
  }
  void Unindex(Iter it) {
    by_serial_.Erase(it->serial);
    uint64_t key = 0;
    if (IdKey(it->rec.id, &key)) by_id_.Erase(key);
    it->serial = 0;
  }
  void Erase(Iter it) {
    Unindex(it);
    active_.erase(it);
  }
  NodeSerial LastOrFirst(bool first) const {
    if (active_.empty()) return 0;
    return first ? active_.front().serial : active_.back().serial;
  }
  // Moves the cursor one element on; wrapping around the end (or starting from an unset
  // cursor) lands on the far end and reports false.
  bool Step(bool forward) {
    const Iter* f = current_ == 0 ? nullptr : by_serial_.Find(current_);
    if (!f) {
      current_ = LastOrFirst(forward);
      return false;
    }
    Iter it = *f;
    if (forward) {
      ++it;
      if (it == active_.end()) {
        current_ = LastOrFirst(true);
        return false;
      }
    } else {
      if (it == active_.begin()) {
        current_ = LastOrFirst(false);
        return false;
      }
      --it;
    }
    current_ = it->serial;
    return true;
  }

  NodeSerial* serials_;
  List active_;
  List inactive_;
  double counter_ = 0.0;
  NodeSerial current_ = 0;
  FlatIndex<Iter> by_id_;
  FlatIndex<Iter> by_serial_;
};

using SubstanceList = ElementList<KELVO_CORE_SUBSTANCE>;

struct PhysicsSwitches;

// Scratch of the step, kept between steps so a step allocates little once warm.
struct StepScratch {
  std::vector<KELVO_CORE_SUBSTANCE*> all;
  std::vector<KELVO_CORE_SUBSTANCE*> solid;
  std::vector<double> x, y, z, m, r;
  GravityScratch gravity;
  RangeGrid grid;
  std::vector<uint32_t> near;
};

// How a step spreads its work over pairs. Either way the results are the same, bit for
// bit; tests set the plain ways to compare.
struct StepPlan {
  int helpers = -1;        // gravity's helper threads; -1: as many as pay off
  bool range_grid = true;  // range collision finds its pairs through a grid, not a scan
};

// The physics world: every element list and the lock that keeps the lists whole while a
// step runs on a worker thread.
class World {
 public:
  World();

  NodeSerial serials = 0;  // last node serial handed out, shared by every kind
  ElementList<KELVO_CORE_SUBSTANCE> substance{&serials};
  ElementList<KELVO_CORE_RAY> ray{&serials};
  ElementList<KELVO_CORE_COVALENCE_FORCE> covalence_force{&serials};
  ElementList<KELVO_CORE_FORCE> force{&serials};
  ElementList<KELVO_CORE_SURFACE> surface{&serials};
  ElementList<KELVO_CORE_PARTICLE> particle{&serials};
  ElementList<KELVO_CORE_GLOBAL_FORCE> global_force{&serials};
  ElementList<KELVO_CORE_BLACK_HOLE> black_hole{&serials};
  ElementList<KELVO_CORE_WAVE_FORCE> wave_force{&serials};

  std::mutex lock;
  StepPlan plan;

  // The list of a physics kind number (223 to 231), or null.
  CursorList* Kind(int32_t kind);

  // Erases every active element of the nine kinds, in kind order.
  void ClearActive();

  // One physics step over the active lists (the caller holds the lock).
  void Step(const PhysicsSwitches& s);

 private:
  StepScratch scratch_;
};

template <class R>
R* ElementList<R>::Address(double id, bool minus_one_is_current) {
  // Exactly the doubles whose truncation toward zero is -1.
  if (id > -2.0 && id <= -1.0) return minus_one_is_current ? Current() : nullptr;
  return FindId(id);
}

}  // namespace kelvo
