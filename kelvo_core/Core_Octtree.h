// Core_Octtree.h: a cubic grid of cells with one visibility bit each, marked top-down
// against the camera's view cone.
#pragma once

#include <cstdint>
#include <vector>

#include "Core_Vector.h"

namespace kelvo {

struct KELVO_CORE_OCTTREE {
  // Deepest level accepted: 2^(3 * level) bits must stay allocatable (2^30 bits, 128 MiB).
  static constexpr int32_t kMaxLevel = 10;

  int32_t level = 0;
  int32_t size = 0;  // cells per axis, 2^level
  Vec3 cell;         // edge lengths of one cell
  std::vector<uint64_t> bits;

  // A fresh grid of all-clear bits; false (and nothing changed) for a level that is negative
  // or too deep to allocate.
  bool Set(int32_t new_level, Vec3 new_cell);
  bool Get(int32_t i, int32_t j, int32_t k) const;
  // Marks every cell of the grid whose corner cell starts at `origin`, seen from `eye`
  // towards `target` with half-angle `angle`.
  void Progress(Vec3 origin, Vec3 eye, Vec3 target, double angle);

 private:
  void Fill(int32_t i0, int32_t i1, int32_t j0, int32_t j1, int32_t k0, int32_t k1, bool on);
  void Check(int32_t lvl, int32_t i0, int32_t i1, int32_t j0, int32_t j1, int32_t k0, int32_t k1);
  size_t Index(int32_t i, int32_t j, int32_t k) const {
    return (static_cast<size_t>(k) * size + j) * size + i;
  }

  Vec3 origin_, eye_, target_;
  double angle_ = 0.0;
};

}  // namespace kelvo
