// Core_Physics.h: the nine kinds of physics element, their lists, ids, cursors and links.
//
// Elements live in doubly linked lists in creation order. Each live list node carries a
// serial number that never repeats in a load of the library; it is the node handle of the
// native twins, the cursor and the link reference, so a handle, cursor or link whose element
// was erased simply finds nothing. Ids (per kind, never repeated) and serials are indexed, so
// addressing an element costs the same whatever the list length.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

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

// Hash of ids compared as doubles: -0.0 and 0.0 are the same id.
struct IdHash {
  size_t operator()(double d) const noexcept { return std::hash<double>{}(d == 0.0 ? 0.0 : d); }
};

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
    auto f = by_id_.find(id);
    return f == by_id_.end() ? nullptr : &f->second->rec;
  }
  // The active element of a live node, or null.
  R* FindNode(NodeSerial s) {
    if (s == 0) return nullptr;
    auto f = by_serial_.find(s);
    return f == by_serial_.end() ? nullptr : &f->second->rec;
  }
  R* Current() { return FindNode(current_); }
  // -1 (by truncation) names the current element, anything else an exact id.
  R* Address(double id, bool minus_one_is_current);

  NodeSerial SerialOf(double id) const {
    auto f = by_id_.find(id);
    return f == by_id_.end() ? 0 : f->second->serial;
  }
  NodeSerial LastSerial() const { return active_.empty() ? 0 : active_.back().serial; }

  bool EraseId(double id) {
    auto f = by_id_.find(id);
    if (f == by_id_.end()) return false;
    Erase(f->second);
    return true;
  }
  bool EraseNode(NodeSerial s) {
    if (s == 0) return false;
    auto f = by_serial_.find(s);
    if (f == by_serial_.end()) return false;
    Erase(f->second);
    return true;
  }
  // Erases every active element; the inactive list, cursor and counter stay.
  void Clear() {
    active_.clear();
    by_id_.clear();
    by_serial_.clear();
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
    auto f = by_serial_.find(current_);
    return current_ == 0 || f == by_serial_.end() ? -1.0 : f->second->rec.id;
  }
  double Count() const override { return static_cast<double>(active_.size()); }

 private:
  void Index(Iter it) {
    it->serial = ++*serials_;
    by_serial_.emplace(it->serial, it);
    by_id_.emplace(it->rec.id, it);
  }
  void Unindex(Iter it) {
    by_serial_.erase(it->serial);
    by_id_.erase(it->rec.id);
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
    auto f = by_serial_.find(current_);
    if (current_ == 0 || f == by_serial_.end()) {
      current_ = LastOrFirst(forward);
      return false;
    }
    Iter it = f->second;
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
  std::unordered_map<double, Iter, IdHash> by_id_;
  std::unordered_map<NodeSerial, Iter> by_serial_;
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
