// Motion-planning grids: a raster of equal cells laid over part of the room,
// each cell free or forbidden, and a breadth-first search for a shortest cell
// route between two room positions, written into a path. Grids live in a
// table of ids (the lowest empty entry is reused) until destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

class CGrid {
 public:
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kForbidden = -1;

  // Every cell free. The sizes must be at least 1 (CreateGrid checks them).
  CGrid(int32_t left, int32_t top, int32_t horizontal_cells, int32_t vertical_cells,
        int32_t cell_width, int32_t cell_height);

  void ClearAll();
  // Cells outside the grid are left alone.
  void ClearCell(int32_t column, int32_t row);
  void AddCell(int32_t column, int32_t row);
  // Every cell overlapping the rectangle (room coordinates, corners in any
  // order).
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Forbids the cells the instance's bounding box covers, or with precise
  // only those its shape meets. Nothing for no instance.
  void AddInstance(const CInstance* instance, bool precise);
  // A shortest route from the start to the goal, each step to one of the
  // four (or with diagonals eight) neighbouring cells, never past the corner
  // of a forbidden cell. On success the path runs straight and open from
  // the exact start through the centres of the cells between to the exact
  // goal; on failure it is left as it was.
  bool FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                bool allow_diagonal);
  // Forbidden cells red, free ones green, in the current drawing alpha.
  void Draw() const;

  // 0 free, -1 forbidden; -1 also for a cell outside the grid.
  int32_t Cell(int32_t column, int32_t row) const;
  int32_t HorizontalCells() const { return columns_; }
  int32_t VerticalCells() const { return rows_; }

 private:
  bool Inside(int64_t column, int64_t row) const {
    return column >= 0 && column < columns_ && row >= 0 && row < rows_;
  }
  // Cell (i, j) of a grid of n x m cells is number i * m + j.
  std::size_t Number(int32_t column, int32_t row) const {
    return static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_) +
           static_cast<std::size_t>(row);
  }
  int32_t& At(int32_t column, int32_t row) { return cells_[Number(column, row)]; }
  int32_t At(int32_t column, int32_t row) const { return cells_[Number(column, row)]; }
  // Whether a room position lies on the grid; its cell when it does.
  bool CellOf(int32_t x, int32_t y, int32_t& column, int32_t& row) const;
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // The column (row) range a span of room x (y) coordinates overlaps;
  // first > last when it overlaps none.
  void ColumnRange(int64_t x1, int64_t x2, int32_t& first, int32_t& last) const;
  void RowRange(int64_t y1, int64_t y2, int32_t& first, int32_t& last) const;
  // The route found by the search, goal to start, into the path.
  void WritePath(CPath* path, int32_t start, int32_t goal, int32_t xstart, int32_t ystart,
                 int32_t xgoal, int32_t ygoal, bool allow_diagonal) const;

  int32_t left_;
  int32_t top_;
  int32_t cell_width_;
  int32_t cell_height_;
  int32_t columns_;
  int32_t rows_;
  // Cell (i, j) at i * rows_ + j: 0 free, -1 forbidden, and during a search
  // the distance from the start (1 at the start).
  std::vector<int32_t> cells_;
  // The search's queue of cell numbers, kept between searches.
  std::vector<int32_t> queue_;
};

// Most cells one grid may have.
inline constexpr int64_t kMaxGridCells = int64_t{1} << 26;

// The id of a new grid in the lowest empty entry of the table; -1 when a
// cell size or a count is below 1 or the grid would have more than
// kMaxGridCells cells.
int32_t CreateGrid(int32_t left, int32_t top, int32_t horizontal_cells, int32_t vertical_cells,
                   int32_t cell_width, int32_t cell_height);
// The grid of an id, or null for an id that names none.
CGrid* GetGrid(int32_t id);
// The id forms: each does nothing for an invalid id (the search gives false).
void DestroyGrid(int32_t id);
void GridClearAll(int32_t id);
void GridClearCell(int32_t id, int32_t column, int32_t row);
void GridClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void GridAddCell(int32_t id, int32_t column, int32_t row);
void GridAddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void GridAddInstance(int32_t id, const CInstance* instance, bool precise);
bool GridFindPath(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal,
                  int32_t ygoal, bool allow_diagonal);
void GridDraw(int32_t id);
// Frees every grid and empties the table.
void ClearGrids();
