// The tournament tree of a priority queue's positions.
#include "functions/DS_Priority_Order.h"

#include <algorithm>
#include <bit>

// Keeps, for each node of a complete binary tree, the first position of the most extreme priority
// below it and a position of the next distinct one. Leaf p sits at index leaves_ + p, node n has
// children 2n and 2n + 1, and the root is node 1. Only positions are stored, so the caller passes
// the current priorities to each operation and reports changes through Update and Cover. Every
// inner node is the Join of its children, left before right, which is how ties go to the earlier
// position.
[[gnu::always_inline]] inline bool CDS_PriorityOrder::Before(const RValue& a,
                                                             const RValue& b) const {
  return largest_ ? DSExactlyBefore(b, a) : DSExactlyBefore(a, b);
}

[[gnu::always_inline]] inline int32_t CDS_PriorityOrder::More(const std::vector<RValue>& priorities,
                                                              int32_t a, int32_t b) const {
  // -1 stands for no position, so the other side wins. On a tie a stays, since b must be strictly
  // before it.
  if (a < 0) return b;
  if (b < 0) return a;
  return Before(priorities[static_cast<size_t>(b)], priorities[static_cast<size_t>(a)]) ? b : a;
}

[[gnu::always_inline]] inline CDS_PriorityOrder::Extreme CDS_PriorityOrder::Join(
    const std::vector<RValue>& priorities, Extreme left, Extreme right) const {
  if (left.first < 0) return right;
  if (right.first < 0) return left;
  const RValue& a = priorities[static_cast<size_t>(left.first)];
  const RValue& b = priorities[static_cast<size_t>(right.first)];
  // right.second cannot matter here: right.first is already more extreme than it.
  if (Before(a, b)) return Extreme{left.first, More(priorities, left.second, right.first)};
  if (Before(b, a)) return Extreme{right.first, More(priorities, left.first, right.second)};
  // Equal: the earlier position is the first.
  return Extreme{left.first, More(priorities, left.second, right.second)};
}

void CDS_PriorityOrder::Build(const std::vector<RValue>& priorities) {
  const int32_t count = static_cast<int32_t>(priorities.size());
  // At least 16 leaves, then powers of two: 20 priorities get 32 leaves and 64 nodes, with node 0
  // unused.
  leaves_ = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::max(count, 16))));
  nodes_.assign(2 * static_cast<size_t>(leaves_), Extreme{});
  for (int32_t p = 0; p < count; ++p) nodes_[static_cast<size_t>(leaves_ + p)] = Extreme{p, -1};
  // Downwards, so both children are finished before their parent.
  for (int32_t node = leaves_ - 1; node >= 1; --node) {
    nodes_[static_cast<size_t>(node)] = Join(priorities, nodes_[static_cast<size_t>(2 * node)],
                                             nodes_[static_cast<size_t>(2 * node + 1)]);
  }
  covered_ = count;
}

void CDS_PriorityOrder::Rejoin(const std::vector<RValue>& priorities, int32_t lo, int32_t hi) {
  // Both ends climb one level per round: with 32 leaves, 52 .. 53 gives node 26, then 13, 6, 3 and
  // 1.
  for (lo /= 2, hi /= 2; lo >= 1; lo /= 2, hi /= 2) {
    for (int32_t node = lo; node <= hi; ++node) {
      nodes_[static_cast<size_t>(node)] = Join(priorities, nodes_[static_cast<size_t>(2 * node)],
                                               nodes_[static_cast<size_t>(2 * node + 1)]);
    }
  }
}

void CDS_PriorityOrder::Cover(const std::vector<RValue>& priorities) {
  const int32_t count = static_cast<int32_t>(priorities.size());
  if (count <= covered_) return;
  // More leaves would shift every leaf index, so the whole tree is made anew.
  if (count > leaves_) {
    Build(priorities);
    return;
  }
  for (int32_t p = covered_; p < count; ++p)
    nodes_[static_cast<size_t>(leaves_ + p)] = Extreme{p, -1};
  Rejoin(priorities, leaves_ + covered_, leaves_ + count - 1);
  covered_ = count;
}

void CDS_PriorityOrder::RejoinUp(const std::vector<RValue>& priorities, int32_t p) {
  for (int32_t node = (leaves_ + p) / 2; node >= 1; node /= 2) {
    Extreme& held = nodes_[static_cast<size_t>(node)];
    const Extreme joined = Join(priorities, nodes_[static_cast<size_t>(2 * node)],
                                nodes_[static_cast<size_t>(2 * node + 1)]);
    // A node naming p can hold the same positions although p's priority changed, so the climb must
    // go on.
    if (joined.first == held.first && joined.second == held.second && joined.first != p &&
        joined.second != p)
      return;
    held = joined;
  }
}

void CDS_PriorityOrder::Update(const std::vector<RValue>& priorities, int32_t p) {
  if (p >= covered_) return;
  const bool present = p < static_cast<int32_t>(priorities.size());
  nodes_[static_cast<size_t>(leaves_ + p)] = present ? Extreme{p, -1} : Extreme{};
  // Range and First stop at covered_, so it must shrink with the queue.
  if (!present) covered_ = p;  // the last position went
  RejoinUp(priorities, p);
}

CDS_PriorityOrder::Extreme CDS_PriorityOrder::Range(const std::vector<RValue>& priorities,
                                                    int32_t from) const {
  Extreme left, right;
  int32_t l = leaves_ + from;
  int32_t r = leaves_ + covered_;
  // Nodes joined in position order: from the left end rightwards, from the
  // right end leftwards.
  while (l < r) {
    // An odd l is a right child whose parent reaches too far left, so it is taken alone. With 16
    // leaves, from 3 and covered_ 6, nodes 19 and 10 are joined.
    if (l & 1) left = Join(priorities, left, nodes_[static_cast<size_t>(l++)]);
    if (r & 1) right = Join(priorities, nodes_[static_cast<size_t>(--r)], right);
    l /= 2;
    r /= 2;
  }
  return Join(priorities, left, right);
}
