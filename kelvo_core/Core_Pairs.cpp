// Core_Pairs.cpp: gravity on several threads and the range collision's grid.
#include "Core_Pairs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kelvo {
namespace core_pairs {
namespace {

// Substances a helper pulls side by side (one block).
constexpr size_t kLanes = 4;
// A block this far or farther ahead of the substance in work waits until it has at least
// kBatch pulls to do; nearer blocks take every pull as soon as it can be done.
constexpr size_t kNear = 64;
constexpr size_t kBatch = 64;
// The most pulls a helper does on a block at one visit, so a block is seldom busy when the
// substance in work comes to it.
constexpr size_t kMaxBatch = 256;
// Below this many substances the threads cost more than they give.
constexpr size_t kThreadedFrom = 384;
// Idle helpers spin kSpins times, then sleep; the substance in work wakes them every kWake
// substances.
constexpr unsigned kSpins = 64;
constexpr size_t kWake = 32;

// Block states: a helper works on the block, or the substance in work has taken it over.
constexpr uint32_t kBusy = 1;
constexpr uint32_t kTaken = 2;

// s moves towards t by m / d over the distance d, when t is at least m away.
[[gnu::always_inline]] inline void Pull(double& sx, double& sy, double& sz, double tx, double ty,
                                        double tz, double m) {
  double dx = tx - sx, dy = ty - sy, dz = tz - sz;
  double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d > 0.0 && d >= m) {
    double k = m / d;
    sx += dx / d * k;
    sy += dy / d * k;
    sz += dz / d * k;
  }
}

// The same pull without a branch, for lanes the compiler turns into vector code: a skipped
// pull keeps the position as it was (adding 0 would turn -0 into +0).
[[gnu::always_inline]] inline void PullSelect(double& sx, double& sy, double& sz, double tx,
                                              double ty, double tz, double m) {
  double dx = tx - sx, dy = ty - sy, dz = tz - sz;
  double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  bool pulls = d > 0.0 && d >= m;
  double k = m / d;
  double nx = sx + dx / d * k, ny = sy + dy / d * k, nz = sz + dz / d * k;
  sx = pulls ? nx : sx;
  sy = pulls ? ny : sy;
  sz = pulls ? nz : sz;
}

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

struct Shared {
  const PullRows& rows;
  GravityScratch& s;
  unsigned helpers;
  std::atomic<size_t> done{0};  // substances whose positions are final
};

// Pulls the count substances from i0 on by substances from .. to - 1, side by side.
void PullBlock(const PullRows& rows, GravityScratch& s, size_t i0, size_t count, size_t from,
               size_t to) {
  double sx[kLanes], sy[kLanes], sz[kLanes];
  for (size_t l = 0; l < kLanes; ++l) {
    size_t i = i0 + (l < count ? l : 0);
    sx[l] = s.x[i], sy[l] = s.y[i], sz[l] = s.z[i];
  }
  const double* x = rows.x;
  const double* y = rows.y;
  const double* z = rows.z;
  const double* m = rows.m;
  if (count == kLanes) {
    for (size_t j = from; j < to; ++j)
      for (size_t l = 0; l < kLanes; ++l) PullSelect(sx[l], sy[l], sz[l], x[j], y[j], z[j], m[j]);
  } else {
    for (size_t j = from; j < to; ++j)
      for (size_t l = 0; l < count; ++l) PullSelect(sx[l], sy[l], sz[l], x[j], y[j], z[j], m[j]);
  }
  for (size_t l = 0; l < count; ++l) {
    size_t i = i0 + l;
    s.x[i] = sx[l], s.y[i] = sy[l], s.z[i] = sz[l];
  }
}

// Brings the lanes of block b to their pulls by substances 0 .. done - 1, at most `budget`
// more. A block not yet taken over starts at or after `done`, so its lanes stand even.
void AdvanceBlock(const PullRows& rows, GravityScratch& s, size_t b, size_t done, size_t budget) {
  const size_t i0 = b * kLanes;
  const size_t count = std::min(kLanes, rows.n - i0);
  const size_t from = s.pulled[i0];
  const size_t to = std::min(done, from + budget);
  if (to <= from) return;
  PullBlock(rows, s, i0, count, from, to);
  for (size_t l = 0; l < count; ++l) s.pulled[i0 + l] = uint32_t(to);
}

void Helper(Shared& sh, unsigned which) {
  const PullRows& rows = sh.rows;
  GravityScratch& s = sh.s;
  const size_t blocks = s.blocks;
  unsigned spins = 0;
  for (size_t first = which;;) {
    const size_t done = sh.done.load(std::memory_order_acquire);
    if (done >= rows.n) return;
    // Blocks the substance in work has passed are no longer ours to pull.
    while (first < blocks && (first + 1) * kLanes <= done) first += sh.helpers;
    bool worked = false;
    for (size_t b = first; b < blocks; b += sh.helpers) {
      const size_t i0 = b * kLanes;
      const size_t pending = done > s.pulled[i0] ? done - s.pulled[i0] : 0;
      const bool near = i0 < done + kNear;
      if (pending == 0 || (!near && pending < kBatch)) continue;
      uint32_t free = 0;
      if (!s.block_state[b].compare_exchange_strong(free, kBusy, std::memory_order_acquire))
        continue;  // taken over by the substance in work
      AdvanceBlock(rows, s, b, done, kMaxBatch);
      s.block_state[b].fetch_and(~kBusy, std::memory_order_release);
      worked = true;
    }
    // Out of work: spin a little, then sleep until the substance in work wakes the helpers.
    if (worked) {
      spins = 0;
    } else if (++spins < kSpins) {
      Pause();
    } else {
      sh.done.wait(done, std::memory_order_acquire);
      spins = 0;
    }
  }
}

}  // namespace
}  // namespace core_pairs

using namespace core_pairs;

void GravitySerial(const PullRows& rows) {
  double* x = rows.x;
  double* y = rows.y;
  double* z = rows.z;
  const double* m = rows.m;
  const size_t n = rows.n;
  // The pulls of a few consecutive substances by the ones before them (already final) are
  // independent of each other and run side by side; the rest follow in order.
  for (size_t k = 0; k < n; k += kLanes) {
    size_t lanes = std::min(kLanes, n - k);
    double sx[kLanes], sy[kLanes], sz[kLanes];
    for (size_t l = 0; l < kLanes; ++l) {
      size_t i = k + (l < lanes ? l : 0);
      sx[l] = x[i], sy[l] = y[i], sz[l] = z[i];
    }
    if (lanes == kLanes) {
      for (size_t j = 0; j < k; ++j)
        for (size_t l = 0; l < kLanes; ++l) Pull(sx[l], sy[l], sz[l], x[j], y[j], z[j], m[j]);
    } else {
      for (size_t j = 0; j < k; ++j)
        for (size_t l = 0; l < lanes; ++l) Pull(sx[l], sy[l], sz[l], x[j], y[j], z[j], m[j]);
    }
    for (size_t l = 0; l < lanes; ++l) {
      size_t i = k + l;
      for (size_t j = k; j < n; ++j)
        if (j != i) Pull(sx[l], sy[l], sz[l], x[j], y[j], z[j], m[j]);
      x[i] = sx[l], y[i] = sy[l], z[i] = sz[l];
    }
  }
}

unsigned GravityHelpers(size_t n) {
  if (n < kThreadedFrom) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return 0;
  // The substance in work is the one chain that cannot be split. One helper keeps ahead of
  // it; more only wait and wake, and slow it down on a busy machine.
  return 1;
}

void GravityThreaded(const PullRows& rows, unsigned helpers, GravityScratch& s) {
  const size_t n = rows.n;
  if (helpers == 0 || n < 2) {
    GravitySerial(rows);
    return;
  }
  s.x.assign(rows.x, rows.x + n);
  s.y.assign(rows.y, rows.y + n);
  s.z.assign(rows.z, rows.z + n);
  s.pulled.assign(n, 0);
  const size_t blocks = (n + kLanes - 1) / kLanes;
  if (s.block_capacity < blocks || !s.block_state) {
    s.block_state = std::make_unique<std::atomic<uint32_t>[]>(blocks);
    s.block_capacity = blocks;
  }
  for (size_t b = 0; b < blocks; ++b) s.block_state[b].store(0, std::memory_order_relaxed);
  s.blocks = blocks;

  Shared sh{rows, s, helpers};
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (unsigned h = 0; h < helpers; ++h) threads.emplace_back(Helper, std::ref(sh), h);

  double* x = rows.x;
  double* y = rows.y;
  double* z = rows.z;
  const double* m = rows.m;
  // Whether the block in work was taken from a helper still pulling it: then its substances
  // start over from their own positions rather than wait for the helper.
  bool afresh = false;
  for (size_t i = 0; i < n; ++i) {
    if (i % kLanes == 0) {
      // Take the block over: no helper starts on it from here on.
      const size_t b = i / kLanes;
      afresh = s.block_state[b].fetch_or(kTaken, std::memory_order_acq_rel) & kBusy;
    }
    double sx = x[i], sy = y[i], sz = z[i];
    size_t j = 0;
    if (!afresh) sx = s.x[i], sy = s.y[i], sz = s.z[i], j = s.pulled[i];
    for (; j < i; ++j) Pull(sx, sy, sz, x[j], y[j], z[j], m[j]);
    for (size_t j = i + 1; j < n; ++j) Pull(sx, sy, sz, x[j], y[j], z[j], m[j]);
    x[i] = sx, y[i] = sy, z[i] = sz;
    sh.done.store(i + 1, std::memory_order_release);
    if ((i + 1) % kWake == 0 || i + 1 == n) sh.done.notify_all();
  }
  for (std::thread& t : threads) t.join();
}

// --- Range grid ------------------------------------------------------------------------

namespace core_pairs {
namespace {

// Cell numbers stay well inside the range where a double counts every whole number.
constexpr double kFarCells = 0x1p50;
constexpr int32_t kApart = -1;
constexpr int32_t kFar = -2;

uint64_t HashCell(int64_t x, int64_t y, int64_t z) {
  uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full;
  h ^= uint64_t(z) * 0x165667B19E3779F9ull;
  return h ^ (h >> 29);
}

}  // namespace
}  // namespace core_pairs

bool RangeGrid::CellOf(double x, double y, double z, Cell& cell) const {
  const double cx = std::floor(x / side_), cy = std::floor(y / side_), cz = std::floor(z / side_);
  if (!(std::fabs(cx) < kFarCells && std::fabs(cy) < kFarCells && std::fabs(cz) < kFarCells))
    return false;
  cell = Cell{int64_t(cx), int64_t(cy), int64_t(cz)};
  return true;
}

int32_t RangeGrid::Find(const Cell& c) const {
  const size_t mask = keys_.size() - 1;
  for (size_t h = HashCell(c.x, c.y, c.z) & mask;; h = (h + 1) & mask) {
    if (ids_[h] < 0) return -1;
    if (keys_[h] == c) return ids_[h];
  }
}

int32_t RangeGrid::FindOrAdd(const Cell& c) {
  const size_t mask = keys_.size() - 1;
  size_t h = HashCell(c.x, c.y, c.z) & mask;
  for (; ids_[h] >= 0; h = (h + 1) & mask)
    if (keys_[h] == c) return ids_[h];
  if ((used_ + 1) * 2 > keys_.size()) {
    // Keep the table at most half full: grow it and place every cell again.
    std::vector<Cell> keys(keys_.size() * 2);
    std::vector<int32_t> ids(keys.size(), -1);
    const size_t grown = keys.size() - 1;
    for (size_t k = 0; k < keys_.size(); ++k) {
      if (ids_[k] < 0) continue;
      size_t g = HashCell(keys_[k].x, keys_[k].y, keys_[k].z) & grown;
      while (ids[g] >= 0) g = (g + 1) & grown;
      keys[g] = keys_[k];
      ids[g] = ids_[k];
    }
    keys_.swap(keys);
    ids_.swap(ids);
    return FindOrAdd(c);
  }
  keys_[h] = c;
  ids_[h] = int32_t(used_);
  if (members_.size() <= used_) members_.emplace_back();
  members_[used_].clear();
  return int32_t(used_++);
}

void RangeGrid::Insert(size_t i, double x, double y, double z) {
  if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) {
    cell_of_[i] = kApart;  // a place that meets nothing
    return;
  }
  Cell c;
  if (!CellOf(x, y, z, c)) {
    cell_of_[i] = kFar;
    far_.push_back(uint32_t(i));
    return;
  }
  const int32_t id = FindOrAdd(c);
  members_[size_t(id)].push_back(uint32_t(i));
  cell_of_[i] = id;
}

void RangeGrid::Remove(size_t i) {
  const int32_t id = cell_of_[i];
  std::vector<uint32_t>& list = id == kFar ? far_ : members_[size_t(std::max(id, 0))];
  if (id == kApart) return;
  auto it = std::find(list.begin(), list.end(), uint32_t(i));
  if (it != list.end()) {
    *it = list.back();
    list.pop_back();
  }
  cell_of_[i] = kApart;
}

bool RangeGrid::Build(const double* x, const double* y, const double* z, const double* r,
                      size_t n) {
  max_range_ = -INFINITY;
  for (size_t i = 0; i < n; ++i)
    if (r[i] > max_range_) max_range_ = r[i];  // NaN ranges reach nothing
  if (!(max_range_ < INFINITY)) return n == 0;
  // A reach is at most twice the largest range (a little more for the rounding of the
  // sums and distances), so a side of four times it keeps every reach within two cells.
  side_ = max_range_ > 0 ? 4.0 * max_range_ * (1.0 + 1e-8) : 1.0;
  if (!(side_ < INFINITY)) return false;
  used_ = 0;
  keys_.assign(std::bit_ceil(std::max<size_t>(64, n * 2)), Cell{});
  ids_.assign(keys_.size(), -1);
  cell_of_.assign(n, kApart);
  far_.clear();
  for (size_t i = 0; i < n; ++i) Insert(i, x[i], y[i], z[i]);
  return true;
}

void RangeGrid::Move(size_t i, double x, double y, double z) {
  Remove(i);
  Insert(i, x, y, z);
}

void RangeGrid::Near(double x, double y, double z, double reach, size_t from,
                     std::vector<uint32_t>& out) {
  out.clear();
  // Nothing reaches a place that is not finite, nor anything with a reach that is not
  // positive (a pair collides only nearer than its ranges' sum).
  if (!(reach > 0.0) || !(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) return;
  // Rounding of the sums and of the distance may bring a pair a hair nearer than its
  // coordinates say: widen the reach a little.
  const double widened = reach * (1.0 + 1e-9);
  Cell lo, hi;
  if (!CellOf(x - widened, y - widened, z - widened, lo) ||
      !CellOf(x + widened, y + widened, z + widened, hi) || hi.x - lo.x > 2 || hi.y - lo.y > 2 ||
      hi.z - lo.z > 2) {
    // Out where cells do not serve: every substance may be in reach.
    for (size_t j = from; j < cell_of_.size(); ++j)
      if (cell_of_[j] != kApart) out.push_back(uint32_t(j));
    return;
  }
  for (int64_t cx = lo.x; cx <= hi.x; ++cx) {
    for (int64_t cy = lo.y; cy <= hi.y; ++cy) {
      for (int64_t cz = lo.z; cz <= hi.z; ++cz) {
        const int32_t id = Find(Cell{cx, cy, cz});
        if (id < 0) continue;
        for (uint32_t j : members_[size_t(id)])
          if (j >= from) out.push_back(j);
      }
    }
  }
  for (uint32_t j : far_)
    if (j >= from) out.push_back(j);
  std::sort(out.begin(), out.end());
}

}  // namespace kelvo
