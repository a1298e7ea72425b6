// Core_Octtree.cpp: the octtree grid, its top-down box check and its exports.
#include "Core_Octtree.h"

#include <new>

#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"

namespace kelvo {

// Replaces the grid with an all-off one of 2^new_level cells per axis. The new bits are built
// apart and swapped in last, so a refused level or a failed allocation leaves the old grid whole.
bool KELVO_CORE_OCTTREE::Set(int32_t new_level, Vec3 new_cell) {
  if (new_level < 0 || new_level > kMaxLevel) return false;
  int32_t new_size = int32_t{1} << new_level;
  size_t count = static_cast<size_t>(new_size) * new_size * new_size;
  std::vector<uint64_t> fresh;
  try {
    // One bit per cell, rounded up to whole words: level 0 has 1 cell and takes 1 word, level 3
    // has 512 cells and takes 8.
    fresh.assign((count + 63) / 64, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  level = new_level;
  size = new_size;
  cell = new_cell;
  bits.swap(fresh);
  return true;
}

// Cells outside the grid read as off; the range test must come before the index is used on the
// bits.
bool KELVO_CORE_OCTTREE::Get(int32_t i, int32_t j, int32_t k) const {
  if (i < 0 || j < 0 || k < 0 || i >= size || j >= size || k >= size) return false;
  size_t n = Index(i, j, k);
  return (bits[n / 64] >> (n % 64)) & 1u;
}

// Both ends of each range are inclusive, and nothing here checks them against the grid.
void KELVO_CORE_OCTTREE::Fill(int32_t i0, int32_t i1, int32_t j0, int32_t j1, int32_t k0,
                              int32_t k1, bool on) {
  for (int32_t k = k0; k <= k1; ++k)
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = i0; i <= i1; ++i) {
        size_t n = Index(i, j, k);
        uint64_t bit = uint64_t{1} << (n % 64);
        if (on)
          bits[n / 64] |= bit;
        else
          bits[n / 64] &= ~bit;
      }
}

// Expects a cube of 2^lvl cells per side, bounds inclusive. For i0 = 0 and i1 = 3 the centre is
// 2.0 and the corners lie at 0 and 4.
void KELVO_CORE_OCTTREE::Check(int32_t lvl, int32_t i0, int32_t i1, int32_t j0, int32_t j1,
                               int32_t k0, int32_t k1) {
  // The box centre and its eight corners, in cell units from the grid origin. Each is tested
  // as the world point itself, so the answer is visibility from wherever the camera stands.
  const double us[3] = {(i0 + i1 + 1) / 2.0, static_cast<double>(i0), i1 + 1.0};
  const double vs[3] = {(j0 + j1 + 1) / 2.0, static_cast<double>(j0), j1 + 1.0};
  const double ws[3] = {(k0 + k1 + 1) / 2.0, static_cast<double>(k0), k1 + 1.0};
  int inside = 0;
  auto test = [&](double u, double v, double w) {
    Vec3 p{origin_.x + u * cell.x, origin_.y + v * cell.y, origin_.z + w * cell.z};
    if (in_angle_field(eye_, target_, p, angle_)) ++inside;
  };
  test(us[0], vs[0], ws[0]);
  // The three bits of c pick the low or high side on each axis, giving the eight corners.
  for (int c = 0; c < 8; ++c) test(us[1 + (c & 1)], vs[1 + ((c >> 1) & 1)], ws[1 + (c >> 2)]);
  // When all nine points agree, the whole box is settled without going down further.
  if (inside == 9 || inside == 0) {
    Fill(i0, i1, j0, j1, k0, k1, inside == 9);
    return;
  }
  // A single cell with mixed points counts as visible.
  if (lvl <= 0) {
    Fill(i0, i1, j0, j1, k0, k1, true);
    return;
  }
  // First index of the upper half: 0 to 7 splits into 0 to 3 and 4 to 7.
  int32_t mi = i0 + (i1 - i0 + 1) / 2;
  int32_t mj = j0 + (j1 - j0 + 1) / 2;
  int32_t mk = k0 + (k1 - k0 + 1) / 2;
  for (int half = 0; half < 2; ++half) {
    int32_t ka = half ? mk : k0, kb = half ? k1 : mk - 1;
    Check(lvl - 1, i0, mi - 1, j0, mj - 1, ka, kb);
    Check(lvl - 1, mi, i1, j0, mj - 1, ka, kb);
    Check(lvl - 1, mi, i1, mj, j1, ka, kb);
    Check(lvl - 1, i0, mi - 1, mj, j1, ka, kb);
  }
}

// The view is kept in members for the recursion to read. Every cell is rewritten, on or off, so no
// clearing is needed between calls.
void KELVO_CORE_OCTTREE::Progress(Vec3 origin, Vec3 eye, Vec3 target, double angle) {
  if (size <= 0) return;
  origin_ = origin;
  eye_ = eye;
  target_ = target;
  angle_ = angle;
  Check(level, 0, size - 1, 0, size - 1, 0, size - 1);
}

}  // namespace kelvo

using kelvo::TheEngine;
using kelvo::TruncInt32;

extern "C" {

double kelvo_core_octtree_set(double level, double cell_x, double cell_y, double cell_z) {
  // NaN and out-of-range levels become INT32_MIN, so they also take the negative exit.
  int32_t l = TruncInt32(level);
  if (l < 0) return 1.0;  // a negative level keeps the grid, as it always has
  return kelvo::Truth(TheEngine().octtree.Set(l, {cell_x, cell_y, cell_z}));
}

// Indices truncate toward zero, so -0.5 reads cell 0, while NaN turns negative and gives 0.0.
double kelvo_core_octtree_get(double i, double j, double k) {
  return kelvo::Truth(TheEngine().octtree.Get(TruncInt32(i), TruncInt32(j), TruncInt32(k)));
}

// The point given is the grid's origin; eye and target come from the engine's camera. The result
// is 1.0 even with no grid set.
double kelvo_core_octtree_progress(double x, double y, double z, double angle) {
  kelvo::Engine& e = TheEngine();
  e.octtree.Progress({x, y, z}, e.camera.from, e.camera.to, angle);
  return 1.0;
}

}  // extern "C"
