// Motion-planning grids and their table.
#include "functions/Motion_Grid.h"

#include <algorithm>
#include <memory>
#include <new>

#include "functions/Support_Data_Structures.h"
#include "media/Graphics_Draw.h"
#include "runtime/Instance_Class.h"
#include "runtime/Path_Class.h"

namespace motion_grid {
namespace {

// Marks cells as free or forbidden and searches them for a route, using one integer per cell for
// both jobs. FindPath turns room positions into cells, spreads outward from the start writing
// distances into the free cells, and lets WritePath follow falling distances back from the goal.
// It then resets what it wrote, so between searches a cell holds only free or forbidden. The
// functions at the end reach grids by id through one table, and CreateGrid's size checks are what
// the divisions and cell numbers in CGrid rely on.
constexpr double kPointSpeed = 100;
// Colours hold red in the lowest byte and green in the next, so 32768, which is 128 * 256, is a
// half-bright green.
constexpr uint32_t kForbiddenColor = 255;  // red
constexpr uint32_t kFreeColor = 32768;     // green

// The four orthogonal neighbours, west, east, north, south.
constexpr int32_t kOrthogonal[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
// The diagonals in the order the walk back tries them.
constexpr int32_t kWalkDiagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

}  // namespace
}  // namespace motion_grid

// The cell count is multiplied as size_t, so the product is not formed in 32 bits.
CGrid::CGrid(int32_t left, int32_t top, int32_t horizontal_cells, int32_t vertical_cells,
             int32_t cell_width, int32_t cell_height)
    : left_(left),
      top_(top),
      cell_width_(cell_width),
      cell_height_(cell_height),
      columns_(horizontal_cells),
      rows_(vertical_cells),
      cells_(static_cast<size_t>(horizontal_cells) * static_cast<size_t>(vertical_cells), kFree) {}

void CGrid::ClearAll() { std::fill(cells_.begin(), cells_.end(), kFree); }

void CGrid::ClearCell(int32_t column, int32_t row) {
  // At does no range check of its own, so Inside must be asked first.
  if (Inside(column, row)) At(column, row) = kFree;
}

void CGrid::AddCell(int32_t column, int32_t row) {
  if (Inside(column, row)) At(column, row) = kForbidden;
}

int32_t CGrid::Cell(int32_t column, int32_t row) const {
  return Inside(column, row) ? At(column, row) : kForbidden;
}

bool CGrid::CellOf(int32_t x, int32_t y, int32_t& column, int32_t& row) const {
  // Widened to 64 bits because the difference of two int32_t values may not fit in 32.
  const int64_t dx = int64_t{x} - left_;
  const int64_t dy = int64_t{y} - top_;
  // The right and bottom edges lie outside. With left 0, 10 columns and width 32, x = 319 is in
  // column 9 and x = 320 is off the grid. Negative offsets must be refused before the division,
  // which would turn -5 / 32 into column 0.
  if (dx < 0 || dx >= int64_t{columns_} * cell_width_) return false;
  if (dy < 0 || dy >= int64_t{rows_} * cell_height_) return false;
  column = static_cast<int32_t>(dx / cell_width_);
  row = static_cast<int32_t>(dy / cell_height_);
  return true;
}

// The division truncates toward zero, so a span ending less than one cell
// before the grid still reaches its first column.
void CGrid::ColumnRange(int64_t x1, int64_t x2, int32_t& first, int32_t& last) const {
  first = static_cast<int32_t>(std::max<int64_t>(0, (std::min(x1, x2) - left_) / cell_width_));
  // With left 0 and width 32, a span from -50 to -10 gives first 0 and last 0, while one from -90
  // to -40 gives last -1, below first, so the callers' loops do not run.
  last = static_cast<int32_t>(
      std::min<int64_t>(columns_ - 1, (std::max(x1, x2) - left_) / cell_width_));
}

void CGrid::RowRange(int64_t y1, int64_t y2, int32_t& first, int32_t& last) const {
  first = static_cast<int32_t>(std::max<int64_t>(0, (std::min(y1, y2) - top_) / cell_height_));
  last =
      static_cast<int32_t>(std::min<int64_t>(rows_ - 1, (std::max(y1, y2) - top_) / cell_height_));
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  int32_t first_column, last_column, first_row, last_row;
  // The corners may come in any order, as the range functions sort them with min and max. A
  // rectangle that misses the grid leaves one range empty and changes nothing.
  ColumnRange(x1, x2, first_column, last_column);
  RowRange(y1, y2, first_row, last_row);
  for (int32_t i = first_column; i <= last_column; ++i)
    for (int32_t j = first_row; j <= last_row; ++j) At(i, j) = value;
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  SetRectangle(x1, y1, x2, y2, kFree);
}

void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  SetRectangle(x1, y1, x2, y2, kForbidden);
}

void CGrid::AddInstance(const CInstance* instance, bool precise) {
  if (instance == nullptr) return;
  if (!precise) {
    // Without precise, the bounding box is treated as a plain rectangle and its shape is not
    // tested.
    SetRectangle(instance->bbox_left, instance->bbox_top, instance->bbox_right,
                 instance->bbox_bottom, kForbidden);
    return;
  }
  int32_t first_column, last_column, first_row, last_row;
  ColumnRange(instance->bbox_left, instance->bbox_right, first_column, last_column);
  RowRange(instance->bbox_top, instance->bbox_bottom, first_row, last_row);
  for (int32_t i = first_column; i <= last_column; ++i) {
    const double x1 = static_cast<double>(int64_t{left_} + int64_t{i} * cell_width_);
    for (int32_t j = first_row; j <= last_row; ++j) {
      // A cell already forbidden skips the collision test. Cells are only ever added here; none is
      // freed because the instance misses it.
      if (At(i, j) < 0) continue;
      const double y1 = static_cast<double>(int64_t{top_} + int64_t{j} * cell_height_);
      // The far edge is one less than the cell size, so neighbouring cells share no coordinate:
      // with width 32 and left 0 they test 0 to 31 and 32 to 63.
      if (instance->CollidesRectangle(true, x1, y1, x1 + cell_width_ - 1, y1 + cell_height_ - 1))
        At(i, j) = kForbidden;
    }
  }
}

bool CGrid::FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool allow_diagonal) {
  if (path == nullptr) return false;
  int32_t start_column, start_row, goal_column, goal_row;
  if (!CellOf(xstart, ystart, start_column, start_row)) return false;
  if (!CellOf(xgoal, ygoal, goal_column, goal_row)) return false;
  // A forbidden start or goal fails before any cell or the path is touched.
  if (At(start_column, start_row) < 0 || At(goal_column, goal_row) < 0) return false;

  // Packs column and row into one number, undone by / and % with rows_. With 10 rows, column 3 and
  // row 4 give 34. The limit on cells in CreateGrid keeps such numbers within 32 bits.
  const int32_t start = start_column * rows_ + start_row;
  const int32_t goal = goal_column * rows_ + goal_row;
  // The cells themselves are the visited set and the distances; every cell
  // reached is in the queue, which puts them back to free afterwards.
  queue_.clear();
  // Distances begin at 1 because 0 means free; a start holding 0 would look unvisited and be
  // queued again.
  cells_[static_cast<size_t>(start)] = 1;
  queue_.push_back(start);
  bool found = false;
  for (size_t head = 0; head < queue_.size(); ++head) {
    const int32_t cell = queue_[head];
    // If start and goal share a cell, this is true at once and the path gets just the two exact
    // positions.
    if (cell == goal) {
      found = true;
      break;
    }
    const int32_t i = cell / rows_;
    const int32_t j = cell % rows_;
    const int32_t next = cells_[static_cast<size_t>(cell)] + 1;
    // Open means inside, not forbidden and not yet reached. Since reach marks a cell at once, no
    // cell enters the queue twice.
    auto open = [&](int32_t ci, int32_t cj) { return Inside(ci, cj) && At(ci, cj) == kFree; };
    // All four answers are taken before any reach call, because reach makes a cell no longer open
    // and the diagonal tests below still need the earlier state.
    const bool west = open(i - 1, j), east = open(i + 1, j);
    const bool north = open(i, j - 1), south = open(i, j + 1);
    auto reach = [&](int32_t ci, int32_t cj) {
      At(ci, cj) = next;
      queue_.push_back(ci * rows_ + cj);
    };
    if (west) reach(i - 1, j);
    if (east) reach(i + 1, j);
    if (north) reach(i, j - 1);
    if (south) reach(i, j + 1);
    // A diagonal only past two open orthogonal neighbours, so the route never
    // cuts the corner of a forbidden cell.
    if (allow_diagonal) {
      if (south && west && open(i - 1, j + 1)) reach(i - 1, j + 1);
      if (north && west && open(i - 1, j - 1)) reach(i - 1, j - 1);
      if (south && east && open(i + 1, j + 1)) reach(i + 1, j + 1);
      if (north && east && open(i + 1, j - 1)) reach(i + 1, j - 1);
    }
  }
  // Must run before the cells are reset, since it reads the distances. A failed search never calls
  // it, so the path stays as it was.
  if (found) WritePath(path, start, goal, xstart, ystart, xgoal, ygoal, allow_diagonal);
  // Also needed after a failure or an early stop: a distance left behind would block the next
  // search as a cell that is not open.
  for (const int32_t cell : queue_) cells_[static_cast<size_t>(cell)] = kFree;
  return found;
}

void CGrid::WritePath(CPath* path, int32_t start, int32_t goal, int32_t xstart, int32_t ystart,
                      int32_t xgoal, int32_t ygoal, bool allow_diagonal) const {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  // The walk goes backwards, so the goal is added first and the order is turned at the end. The
  // exact position is used, not the centre of its cell.
  path->AddPoint(xgoal, ygoal, motion_grid::kPointSpeed);
  int32_t i = goal / rows_;
  int32_t j = goal % rows_;
  auto holds = [&](int32_t ci, int32_t cj, int32_t value) {
    return Inside(ci, cj) && At(ci, cj) == value;
  };
  // Every reached cell but the start has a neighbour one step nearer, which
  // reached it; the walk ends at the start, the only cell holding 1.
  while (i * rows_ + j != start) {
    const int32_t previous = At(i, j) - 1;
    bool moved = false;
    for (const auto& step : motion_grid::kOrthogonal) {
      if (holds(i + step[0], j + step[1], previous)) {
        i += step[0];
        j += step[1];
        moved = true;
        break;
      }
    }
    if (!moved && allow_diagonal) {
      for (const auto& step : motion_grid::kWalkDiagonal) {
        // The cells (ci, j) and (i, cj) are the two beside the diagonal; both lie inside the grid,
        // as each takes its column and row from cells already known to be inside.
        const int32_t ci = i + step[0], cj = j + step[1];
        // Not past the corner of a forbidden cell.
        if (!holds(ci, cj, previous) || At(ci, j) < 0 || At(i, cj) < 0) continue;
        i = ci;
        j = cj;
        moved = true;
        break;
      }
    }
    if (!moved) break;
    // The start cell's centre is left out, as the exact start position is added after the loop.
    if (i * rows_ + j == start) break;
    path->AddPoint(
        static_cast<double>(int64_t{left_} + int64_t{i} * cell_width_ + cell_width_ / 2),
        static_cast<double>(int64_t{top_} + int64_t{j} * cell_height_ + cell_height_ / 2),
        motion_grid::kPointSpeed);
  }
  path->AddPoint(xstart, ystart, motion_grid::kPointSpeed);
  path->Reverse();
}

void CGrid::Draw() const {
  for (int32_t i = 0; i < columns_; ++i) {
    const double x1 = static_cast<double>(int64_t{left_} + int64_t{i} * cell_width_);
    for (int32_t j = 0; j < rows_; ++j) {
      const double y1 = static_cast<double>(int64_t{top_} + int64_t{j} * cell_height_);
      const uint32_t color =
          At(i, j) == kForbidden ? motion_grid::kForbiddenColor : motion_grid::kFreeColor;
      // Neighbouring rectangles share their edge coordinates, unlike the cell areas AddInstance
      // tests.
      DrawRectangleColor(x1, y1, x1 + cell_width_, y1 + cell_height_, color, color, color, color,
                         false);
    }
  }
}

// ---- The table ----

namespace {

CDS_Table<CGrid>& Grids() {
  // Built on the first call and then shared by all the id functions.
  static CDS_Table<CGrid> grids;
  return grids;
}

}  // namespace

int32_t CreateGrid(int32_t left, int32_t top, int32_t horizontal_cells, int32_t vertical_cells,
                   int32_t cell_width, int32_t cell_height) {
  if (cell_width < 1 || cell_height < 1 || horizontal_cells < 1 || vertical_cells < 1) return -1;
  // Multiplied in 64 bits: 65536 * 65536 would not fit in 32. 8192 by 8192 is exactly the limit
  // and passes; one more row is refused.
  if (int64_t{horizontal_cells} * int64_t{vertical_cells} > kMaxGridCells) return -1;
  std::unique_ptr<CGrid> grid;
  try {
    grid = std::make_unique<CGrid>(left, top, horizontal_cells, vertical_cells, cell_width,
                                   cell_height);
  } catch (const std::bad_alloc&) {
    // Too little memory for the cells gives the script the same -1 as bad sizes.
    return -1;
  }
  return Grids().Add(std::move(grid));
}

// The table keeps ownership, so the pointer must not be used after DestroyGrid or ClearGrids. An
// id may later name another grid, as empty entries are reused.
CGrid* GetGrid(int32_t id) { return Grids().Find(id); }

void DestroyGrid(int32_t id) { Grids().Remove(id); }

void GridClearAll(int32_t id) {
  if (CGrid* grid = GetGrid(id)) grid->ClearAll();
}

void GridClearCell(int32_t id, int32_t column, int32_t row) {
  if (CGrid* grid = GetGrid(id)) grid->ClearCell(column, row);
}

void GridClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* grid = GetGrid(id)) grid->ClearRectangle(x1, y1, x2, y2);
}

void GridAddCell(int32_t id, int32_t column, int32_t row) {
  if (CGrid* grid = GetGrid(id)) grid->AddCell(column, row);
}

void GridAddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* grid = GetGrid(id)) grid->AddRectangle(x1, y1, x2, y2);
}

void GridAddInstance(int32_t id, const CInstance* instance, bool precise) {
  if (CGrid* grid = GetGrid(id)) grid->AddInstance(instance, precise);
}

bool GridFindPath(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal,
                  int32_t ygoal, bool allow_diagonal) {
  CGrid* grid = GetGrid(id);
  // The null test comes first, so a bad id gives false and leaves the path alone.
  return grid != nullptr && grid->FindPath(path, xstart, ystart, xgoal, ygoal, allow_diagonal);
}

void GridDraw(int32_t id) {
  if (const CGrid* grid = GetGrid(id)) grid->Draw();
}

void ClearGrids() { Grids().Clear(); }
