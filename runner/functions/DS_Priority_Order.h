// A tournament tree over the positions of a priority queue, by the exact
// order of the priorities (reals by value, below every string; strings byte
// by byte): each node knows the first position of its smallest priority and
// a position of the next smallest distinct one. With it a queue finds the
// position the scan of its pairs would find in O(log n), ties and the
// tolerance of real comparisons included (CDS_Priority explains how).
// A mirror of the order (largest first) serves the maximum.
#pragma once

#include <cstdint>
#include <vector>

#include "script/Code_Main.h"

// Whether a comes strictly before b in the exact order of data-structure
// values: reals by value (a NaN before nothing), below every string; strings
// byte by byte. The tolerance comparison agrees with it wherever it does not
// call two values equal.
[[gnu::always_inline]] inline bool DSExactlyBefore(const RValue& a, const RValue& b) {
  if ((a.kind | b.kind) == RValue::kReal) return a.real < b.real;
  if (a.IsString() && b.IsString()) return Compare(a.string, b.string) < 0;
  return a.IsReal();  // a real comes before every string
}

class CDS_PriorityOrder {
 public:
  // largest: the tree of the largest priorities instead of the smallest.
  explicit CDS_PriorityOrder(bool largest) : largest_(largest) {}

  bool Built() const { return !nodes_.empty(); }
  // Builds the tree over priorities[0 .. count - 1].
  void Build(const std::vector<RValue>& priorities);
  void Forget() {
    nodes_.clear();
    covered_ = 0;
  }
  // The tree holds positions 0 .. covered() - 1; positions added after them
  // wait outside it until Cover.
  int32_t covered() const { return covered_; }
  void Cover(const std::vector<RValue>& priorities);
  // Position p changed (or, at the count, went away); nothing for a
  // position outside the tree.
  void Update(const std::vector<RValue>& priorities, int32_t p);

  struct Extreme {
    int32_t first = -1;   // the first position of the most extreme priority
    int32_t second = -1;  // a position of the next most extreme distinct one
  };
  // Over the positions from .. covered() - 1; over all of them.
  Extreme Range(const std::vector<RValue>& priorities, int32_t from) const;
  Extreme All() const { return nodes_[1]; }
  // The first position from `from` on (below covered()) whose priority
  // passes beyond(priority), or -1. beyond must hold for a priority whenever
  // it holds for a less extreme one of the same kind order (the tolerance
  // comparison does).
  template <typename Beyond>
  int32_t First(const std::vector<RValue>& priorities, int32_t from, Beyond beyond) const;

 private:
  // Whether priority a comes strictly before b in this tree's order.
  // Defined inline where they are used, in the tree's own source.
  bool Before(const RValue& a, const RValue& b) const;
  Extreme Join(const std::vector<RValue>& priorities, Extreme left, Extreme right) const;
  int32_t More(const std::vector<RValue>& priorities, int32_t a, int32_t b) const;

  // Recomputes the inner nodes above the leaves lo .. hi.
  void Rejoin(const std::vector<RValue>& priorities, int32_t lo, int32_t hi);
  // Recomputes the nodes above position p's leaf, up to the first that comes
  // out as it was without naming p: the nodes above it see what they saw. (A
  // node naming another changed position lies on that position's own path.)
  void RejoinUp(const std::vector<RValue>& priorities, int32_t p);

  bool largest_;
  int32_t leaves_ = 0;  // a power of two, at least covered_
  int32_t covered_ = 0;
  std::vector<Extreme> nodes_;
};

template <typename Beyond>
int32_t CDS_PriorityOrder::First(const std::vector<RValue>& priorities, int32_t from,
                                 Beyond beyond) const {
  if (from >= covered_) return -1;
  // Up from the leaf of `from`, looking at the right siblings of the path for
  // the first subtree whose extreme passes; then down into it.
  auto passes = [&](int32_t node) {
    const int32_t p = nodes_[static_cast<size_t>(node)].first;
    return p >= 0 && beyond(priorities[static_cast<size_t>(p)]);
  };
  int32_t node = leaves_ + from;
  if (!passes(node)) {
    for (;;) {
      // The next subtree to the right at the lowest level possible.
      while (node & 1) node >>= 1;
      if (node == 0) return -1;
      ++node;
      if (passes(node)) break;
    }
  }
  while (node < leaves_) {
    node *= 2;
    if (!passes(node)) ++node;
  }
  return node - leaves_;
}
