// Core_Pairs.h: the step's two stages over every ordered pair of substances, gravity and
// range collision, made fast without changing a bit of their results.
//
// Gravity pulls each substance by every other one in list order with the positions as they
// stand, so substance i's pulls by the substances before it need their final positions,
// and its pulls by those after it follow them. The pulls of later substances by finished
// ones are independent of the substance in work, so helper threads run them ahead, several
// substances side by side; the substance in work does the rest itself. Every substance
// sees the same values in the same order as in the plain loop.
//
// Range collision touches only pairs nearer than their ranges, so a grid of cells (kept up
// to date as pairs move) gives each substance the few others that may be in reach, in list
// order, and the exact test decides.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelvo {

// Positions and masses of the substances, one row each, in list order.
struct PullRows {
  double* x;
  double* y;
  double* z;
  const double* m;
  size_t n;
};

// Gravity in the plain order: substance by substance, pull by pull. The reference.
void GravitySerial(const PullRows& rows);

// What the threaded gravity keeps from step to step, so a step allocates little.
struct GravityScratch {
  std::vector<double> x, y, z;   // positions part way through their pulls
  std::vector<uint32_t> pulled;  // per substance: pulled by substances 0 .. pulled - 1
  std::unique_ptr<std::atomic<uint32_t>[]> block_state;
  size_t blocks = 0;          // blocks of the step in work
  size_t block_capacity = 0;  // entries of block_state
};

// The same pulls with `helpers` threads running the pulls by finished substances ahead.
// Bit for bit the result of GravitySerial.
void GravityThreaded(const PullRows& rows, unsigned helpers, GravityScratch& scratch);

// Helper threads worth starting for n substances on this machine (0: do it serially).
unsigned GravityHelpers(size_t n);

// A uniform grid of the substances' positions for the range collision: cells of a side at
// least twice the farthest reach of any pair, so a substance's reach covers at most two
// cells on each axis. Substances at places a cell cannot hold (not finite, or so far out
// that cell numbers would lose precision) are kept apart: those that are finite are tested
// by every query, the others can meet nothing.
class RangeGrid {
 public:
  // False when the grid cannot serve (a reach that is not finite, or none reaches at
  // all: then nothing collides, or everything must be tested); the caller scans instead.
  bool Build(const double* x, const double* y, const double* z, const double* r, size_t n);
  // Substance i now stands at (x, y, z).
  void Move(size_t i, double x, double y, double z);
  // The substances j from `from` on (ascending) that may lie within reach + r[j] of the
  // point; every one that does is among them.
  void Near(double x, double y, double z, double reach, size_t from, std::vector<uint32_t>& out);
  // The largest range, which bounds every reach.
  double MaxRange() const { return max_range_; }

 private:
  struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell&) const = default;
  };
  bool CellOf(double x, double y, double z, Cell& cell) const;
  int32_t Find(const Cell& cell) const;
  int32_t FindOrAdd(const Cell& cell);
  void Insert(size_t i, double x, double y, double z);
  void Remove(size_t i);

  double side_ = 1.0;
  double max_range_ = 0.0;
  // An open-addressing table from cells to their lists; the lists keep their storage from
  // step to step.
  std::vector<Cell> keys_;
  std::vector<int32_t> ids_;  // -1: empty
  std::vector<std::vector<uint32_t>> members_;
  size_t used_ = 0;
  std::vector<int32_t> cell_of_;  // per substance: its cell; -1 apart (kFar: among far_)
  std::vector<uint32_t> far_;     // finite but beyond the cells
};

}  // namespace kelvo
