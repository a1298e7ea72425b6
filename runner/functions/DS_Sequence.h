// A sequence addressed by position, kept in a tree of small blocks that know
// how many values they hold: reading, inserting and erasing at a position
// cost O(log n), and reading next to the position read last costs O(1). The
// sorted maps keep their entries in one, so a bisection over positions reads
// exactly the entries an array would give, and an insert or delete shifts one
// block instead of the whole map.
//
// Values are moved between and within blocks by their bytes: T must be
// relocatable (nothing points into a T, and its bytes may be moved), as the
// script values are. Each value has a key (the member kKey of type K); inner
// nodes keep a copy of the first key under each child, so that values kept
// in key order can also be searched by key in one descent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

template <typename T, typename K, K T::*kKey>
class CDS_Sequence {
 public:
  CDS_Sequence() = default;
  ~CDS_Sequence() { Clear(); }
  CDS_Sequence(const CDS_Sequence&) = delete;
  CDS_Sequence& operator=(const CDS_Sequence&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The value at position i (below size()).
  const T& operator[](size_t i) const { return *At(i); }
  T& operator[](size_t i) { return *At(i); }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }

  // For values whose keys are ordered so that below(key) holds for a first
  // run of them and for none after: the position of the first value for which
  // it does not hold (size() when it holds for all). One descent, as a sorted
  // tree searches.
  template <typename Below>
  size_t LowerBound(Below below) const;

  // Puts the value at position i (up to size()), moving the later ones up.
  void Insert(size_t i, T value);
  // Removes the value at position i (below size()), moving the later ones down.
  void Erase(size_t i);
  void Clear();

 private:
  static constexpr uint32_t kLeaf = 64;  // values in a block at most
  static constexpr uint32_t kFan = 16;   // children of an inner node at most
  static constexpr int kMaxDepth = 16;   // kFan^15 blocks are more than memory holds

  struct Node {
    bool leaf;
    uint32_t n = 0;  // values (leaf) or children (inner)
    explicit Node(bool is_leaf) : leaf(is_leaf) {}
  };
  struct Leaf : Node {
    Leaf() : Node(true) {}
    T* Items() { return std::launder(reinterpret_cast<T*>(storage)); }
    alignas(T) unsigned char storage[sizeof(T) * kLeaf];
  };
  struct Inner : Node {
    Inner() : Node(false) { start[0] = 0; }
    // The children in order, child k holding the values start[k] .. start[k + 1] - 1
    // of this node (start[n] is how many it holds).
    Node* child[kFan];
    uint32_t start[kFan + 1];
    K key[kFan];  // the first key under each child
    // The child holding the node's value i (below start[n]).
    uint32_t ChildOf(size_t i) const {
      // The last child starting at or before i: a bisection in steps of halves.
      uint32_t k = 0;
      for (uint32_t step = kFan / 2; step > 0; step /= 2) {
        const uint32_t next = k + step;
        k = next < this->n && start[next] <= i ? next : k;
      }
      return k;
    }
  };
  struct Step {
    Inner* node;
    uint32_t index;
  };

  // The leaf holding position i, its offset there, and the inner nodes above.
  Leaf* Descend(size_t i, size_t& offset, Step* path, int& depth) const;
  // The leaf read last answers at once; any other position goes through the tree.
  [[gnu::always_inline]] T* At(size_t i) const {
    if (i - leaf_start_ < leaf_count_) return leaf_items_ + (i - leaf_start_);
    return Find(i);
  }
  [[gnu::noinline]] T* Find(size_t i) const;
  static void Free(Node* node);
  // Adds delta to the counts along the path.
  static void Count(Step* path, int depth, int32_t delta) {
    for (int d = 0; d < depth; ++d) {
      Inner* node = path[d].node;
      for (uint32_t j = path[d].index + 1; j <= node->n; ++j) node->start[j] += uint32_t(delta);
    }
  }
  static size_t Total(const Node* node);
  // The first key under a node that holds values.
  static const K& FirstKey(const Node* node) {
    while (!node->leaf) node = static_cast<const Inner*>(node)->child[0];
    return static_cast<Leaf*>(const_cast<Node*>(node))->Items()[0].*kKey;
  }
  static void Recount(Inner* node) {
    for (uint32_t k = 0; k < node->n; ++k) {
      node->start[k + 1] = node->start[k] + uint32_t(Total(node->child[k]));
      if (Total(node->child[k]) > 0) node->key[k] = FirstKey(node->child[k]);
    }
  }
  // The first key under the node at the end of the path changed to key: so
  // did that of every node above reached through a first child.
  static void NewFirstKey(Step* path, int depth, const K& key) {
    for (int d = depth - 1; d >= 0; --d) {
      path[d].node->key[path[d].index] = key;
      if (path[d].index != 0) break;
    }
  }
  // Splits the full leaf at the end of the path, and the inner nodes above it
  // that fill up, then counts the changed nodes afresh.
  void Split(Step* path, int depth, Leaf* leaf);
  // Removes the child the path names at depth - 1 (already emptied and freed).
  void RemoveChild(Step* path, int depth);

  Node* root_ = nullptr;
  size_t size_ = 0;
  // The path to the leaf read last: each node with the position of its first
  // value and how many it holds; -1 (no path) after every change.
  struct Mark {
    Node* node;
    size_t start;
    size_t count;
  };
  mutable Mark finger_[kMaxDepth];
  mutable int finger_depth_ = -1;
  mutable T* leaf_items_ = nullptr;
  mutable size_t leaf_start_ = 0;
  mutable size_t leaf_count_ = 0;  // 0: no leaf
};

template <typename T, typename K, K T::*kKey>
typename CDS_Sequence<T, K, kKey>::Leaf* CDS_Sequence<T, K, kKey>::Descend(size_t i, size_t& offset,
                                                                           Step* path,
                                                                           int& depth) const {
  depth = 0;
  Node* node = root_;
  while (!node->leaf) {
    Inner* inner = static_cast<Inner*>(node);
    const uint32_t k = inner->ChildOf(i);
    i -= inner->start[k];
    if (path != nullptr) path[depth] = Step{inner, k};
    ++depth;
    node = inner->child[k];
  }
  offset = i;
  return static_cast<Leaf*>(node);
}

template <typename T, typename K, K T::*kKey>
T* CDS_Sequence<T, K, kKey>::Find(size_t i) const {
  // Up the path read last to the lowest node that holds position i, then
  // down from there: positions read one after another by a bisection mostly
  // share the lower part of their paths.
  int d = finger_depth_;
  while (d > 0 && !(i >= finger_[d].start && i - finger_[d].start < finger_[d].count)) --d;
  if (finger_depth_ < 0) {
    finger_[0] = Mark{root_, 0, size_};
    d = 0;
  }
  Node* node = finger_[d].node;
  size_t base = finger_[d].start;
  while (!node->leaf) {
    Inner* inner = static_cast<Inner*>(node);
    const uint32_t k = inner->ChildOf(i - base);
    base += inner->start[k];
    node = inner->child[k];
    finger_[++d] = Mark{node, base, inner->start[k + 1] - inner->start[k]};
  }
  finger_depth_ = d;
  leaf_items_ = static_cast<Leaf*>(node)->Items();
  leaf_start_ = base;
  leaf_count_ = node->n;
  return leaf_items_ + (i - base);
}

template <typename T, typename K, K T::*kKey>
void CDS_Sequence<T, K, kKey>::Insert(size_t i, T value) {
  finger_depth_ = -1;
  leaf_count_ = 0;
  if (root_ == nullptr) root_ = new Leaf();
  Step path[kMaxDepth];
  int depth = 0;
  size_t offset = 0;
  Leaf* leaf = Descend(i, offset, path, depth);
  if (leaf->n == kLeaf) {
    Split(path, depth, leaf);
    leaf = Descend(i, offset, path, depth);
  }
  // Past the last value of a leaf that is not the last one's: Descend gives
  // the end of the leaf before the next, which is the same place.
  T* items = leaf->Items();
  std::memmove(static_cast<void*>(items + offset + 1), static_cast<const void*>(items + offset),
               (leaf->n - offset) * sizeof(T));
  new (items + offset) T(std::move(value));
  ++leaf->n;
  Count(path, depth, 1);
  ++size_;
  if (offset == 0) NewFirstKey(path, depth, items[0].*kKey);
}

template <typename T, typename K, K T::*kKey>
size_t CDS_Sequence<T, K, kKey>::Total(const Node* node) {
  if (node->leaf) return node->n;
  return static_cast<const Inner*>(node)->start[node->n];
}

template <typename T, typename K, K T::*kKey>
void CDS_Sequence<T, K, kKey>::Split(Step* path, int depth, Leaf* leaf) {
  Leaf* next = new Leaf();
  const uint32_t keep = kLeaf / 2;
  std::memcpy(static_cast<void*>(next->Items()), static_cast<const void*>(leaf->Items() + keep),
              (kLeaf - keep) * sizeof(T));
  next->n = kLeaf - keep;
  leaf->n = keep;
  // The inner nodes that changed, level by level (the path's and the halves
  // split off them), to be counted afresh from the bottom.
  Inner* changed[kMaxDepth][2] = {};
  Node* add = next;
  int level = depth;
  for (; level > 0; --level) {
    Inner* parent = path[level - 1].node;
    uint32_t at = path[level - 1].index + 1;
    changed[level - 1][0] = parent;
    Inner* into = parent;
    if (parent->n == kFan) {
      Inner* half = new Inner();
      const uint32_t stay = kFan / 2;
      for (uint32_t k = stay; k < kFan; ++k) half->child[k - stay] = parent->child[k];
      half->n = kFan - stay;
      parent->n = stay;
      changed[level - 1][1] = half;
      if (at > stay) {
        into = half;
        at -= stay;
      }
      for (uint32_t k = into->n; k > at; --k) into->child[k] = into->child[k - 1];
      into->child[at] = add;
      ++into->n;
      add = half;  // goes into the level above
      continue;
    }
    for (uint32_t k = into->n; k > at; --k) into->child[k] = into->child[k - 1];
    into->child[at] = add;
    ++into->n;
    add = nullptr;
    break;
  }
  Inner* root = nullptr;
  if (add != nullptr) {
    // The root itself was split: a new root above both halves.
    root = new Inner();
    root->child[0] = root_;
    root->child[1] = add;
    root->n = 2;
    root_ = root;
  }
  for (int d = depth - 1; d >= 0; --d)
    for (Inner* node : changed[d])
      if (node != nullptr) Recount(node);
  if (root != nullptr) Recount(root);
}

template <typename T, typename K, K T::*kKey>
void CDS_Sequence<T, K, kKey>::Erase(size_t i) {
  finger_depth_ = -1;
  leaf_count_ = 0;
  Step path[kMaxDepth];
  int depth = 0;
  size_t offset = 0;
  Leaf* leaf = Descend(i, offset, path, depth);
  T* items = leaf->Items();
  items[offset].~T();
  std::memmove(static_cast<void*>(items + offset), static_cast<const void*>(items + offset + 1),
               (leaf->n - offset - 1) * sizeof(T));
  --leaf->n;
  Count(path, depth, -1);
  --size_;
  if (offset == 0 && leaf->n > 0) NewFirstKey(path, depth, items[0].*kKey);
  if (depth == 0) {
    if (leaf->n == 0) {
      delete leaf;
      root_ = nullptr;
    }
    return;
  }
  Inner* parent = path[depth - 1].node;
  const uint32_t k = path[depth - 1].index;
  if (leaf->n == 0) {
    delete leaf;
    RemoveChild(path, depth);
    return;
  }
  // A thin leaf takes in its next neighbour when both fit in one.
  if (leaf->n < kLeaf / 4 && k + 1 < parent->n) {
    Leaf* next = static_cast<Leaf*>(parent->child[k + 1]);
    if (leaf->n + next->n <= kLeaf) {
      std::memcpy(static_cast<void*>(leaf->Items() + leaf->n),
                  static_cast<const void*>(next->Items()), next->n * sizeof(T));
      // The values moved under the same parent: nothing above changes, and
      // the next leaf, now empty, goes.
      parent->start[k + 1] = parent->start[k + 2];
      leaf->n += next->n;
      next->n = 0;
      delete next;
      path[depth - 1].index = k + 1;
      RemoveChild(path, depth);
    }
  }
}

template <typename T, typename K, K T::*kKey>
void CDS_Sequence<T, K, kKey>::RemoveChild(Step* path, int depth) {
  Inner* parent = path[depth - 1].node;
  const uint32_t k = path[depth - 1].index;
  // The child holds nothing (start[k] == start[k + 1]).
  for (uint32_t j = k + 1; j < parent->n; ++j) {
    parent->child[j - 1] = parent->child[j];
    parent->key[j - 1] = parent->key[j];
  }
  for (uint32_t j = k + 1; j < parent->n; ++j) parent->start[j] = parent->start[j + 1];
  --parent->n;
  // When the first child went, the parent's first key changed.
  if (k == 0 && parent->n > 0) NewFirstKey(path, depth - 1, parent->key[0]);
  if (parent->n == 0) {
    if (depth - 1 == 0) {
      delete parent;
      root_ = nullptr;
      return;
    }
    delete parent;
    RemoveChild(path, depth - 1);
    return;
  }
  // A root with one child gives way to it.
  while (!root_->leaf && root_->n == 1) {
    Inner* old = static_cast<Inner*>(root_);
    root_ = old->child[0];
    delete old;
  }
}

template <typename T, typename K, K T::*kKey>
template <typename Below>
size_t CDS_Sequence<T, K, kKey>::LowerBound(Below below) const {
  if (root_ == nullptr) return 0;
  Node* node = root_;
  size_t base = 0;
  int d = 0;
  finger_[0] = Mark{root_, 0, size_};
  while (!node->leaf) {
    // The last child whose first value is below, or the first child.
    Inner* inner = static_cast<Inner*>(node);
    // One half, then a walk.
    uint32_t lo = 0;
    if (kFan / 2 < inner->n && below(inner->key[kFan / 2])) lo = kFan / 2;
    while (lo + 1 < inner->n && below(inner->key[lo + 1])) ++lo;
    base += inner->start[lo];
    node = inner->child[lo];
    finger_[++d] = Mark{node, base, inner->start[lo + 1] - inner->start[lo]};
  }
  finger_depth_ = d;
  Leaf* leaf = static_cast<Leaf*>(node);
  leaf_items_ = leaf->Items();
  leaf_start_ = base;
  leaf_count_ = leaf->n;
  // The first value not below: halves down to a few values, then a walk,
  // whose loads do not wait on each other's answers.
  uint32_t lo = 0, length = leaf->n;
  while (length > 8) {
    const uint32_t half = length / 2;
    if (below(leaf_items_[lo + half - 1].*kKey)) lo += half;
    length -= half;
  }
  const uint32_t end = lo + length;
  while (lo < end && below(leaf_items_[lo].*kKey)) ++lo;
  return base + lo;
}

template <typename T, typename K, K T::*kKey>
void CDS_Sequence<T, K, kKey>::Free(Node* node) {
  if (node->leaf) {
    Leaf* leaf = static_cast<Leaf*>(node);
    for (uint32_t k = 0; k < leaf->n; ++k) leaf->Items()[k].~T();
    delete leaf;
    return;
  }
  Inner* inner = static_cast<Inner*>(node);
  for (uint32_t k = 0; k < inner->n; ++k) Free(inner->child[k]);
  delete inner;
}

template <typename T, typename K, K T::*kKey>
void CDS_Sequence<T, K, kKey>::Clear() {
  if (root_ != nullptr) Free(root_);
  root_ = nullptr;
  size_ = 0;
  finger_depth_ = -1;
  leaf_count_ = 0;
}
