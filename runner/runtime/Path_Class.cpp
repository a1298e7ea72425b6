// Paths: the straight and smoothed polylines, positions, edits, drawing and
// the path table.
#include "runtime/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Support_Number.h"
#include "base/Support_Stream.h"
#include "media/Graphics_Draw.h"
#include "script/Code_Constant.h"

namespace {

// The length is left 0 here; Measure fills it once the point stands in its place in computed_.
RComputedPoint FromControl(const RPathPoint& p) { return RComputedPoint{p.x, p.y, p.speed, 0}; }

// Speed is averaged like the coordinates, so it blends along a smoothed curve instead of jumping
// at a control point.
RComputedPoint Mid(const RComputedPoint& a, const RComputedPoint& b) {
  return RComputedPoint{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2, 0};
}

// Left squared to spare a root: Subdivide compares it with 16, which is a distance of 4.
double SquaredDistance(const RComputedPoint& a, const RComputedPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

// Kind, closing and precision survive, so points added afterwards are shaped by the same settings.
void CPath::Clear() {
  points_.clear();
  computed_.clear();
  segment_starts_.clear();
  length_ = 0;
}

// Copies what defines the path and derives the polyline again. The early return spares a path
// assigned to itself that work.
void CPath::Assign(const CPath& source) {
  if (&source == this) return;
  kind_ = source.kind_;
  closed_ = source.closed_;
  precision_ = source.precision_;
  points_ = source.points_;
  Compute();
}

// Reads the fields in record order, so the reads can't be rearranged. On false the path may
// already be emptied and hold new settings; ReadPath therefore loads into a fresh object and drops
// it on failure.
bool CPath::Load(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kRecordVersion) return false;
  kind_ = stream.ReadInteger();
  closed_ = stream.ReadBoolean();
  // Clamped as the setter clamps it: each level doubles the points per curve.
  precision_ = std::clamp(stream.ReadInteger(), 0, kMaxPrecision);
  const int32_t n = stream.ReadInteger();
  if (n < 0) return false;
  // A point is three reals, 24 bytes. The total is computed in 64 bits so a large count can't
  // overflow, and it is put to the stream before memory is reserved.
  stream.Require(int64_t(n) * 24);
  points_.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    RPathPoint p;
    p.x = stream.ReadReal();
    p.y = stream.ReadReal();
    p.speed = stream.ReadReal();
    points_.push_back(p);
  }
  Compute();
  return true;
}

// Every value but 1 becomes 0, the straight kind.
void CPath::SetKind(int32_t value) {
  kind_ = value == 1 ? 1 : 0;
  Compute();
}

void CPath::SetClosed(bool flag) {
  closed_ = flag;
  Compute();
}

void CPath::SetPrecision(int32_t value) {
  precision_ = std::clamp(value, 0, kMaxPrecision);
  Compute();
}

RPathPoint CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= PointCount()) return RPathPoint{0, 0, 1};
  return points_[size_t(index)];
}

// Returns the new point's index, which is the old count. Each branch leaves the same polyline
// Compute would build, and sets `from` to the first computed point whose length must be measured
// again.
int32_t CPath::AddPoint(double x, double y, double speed) {
  const int32_t count = PointCount();
  points_.push_back(RPathPoint{x, y, speed});
  // Only the end of the polyline changes: long paths are built a point at a time (the planners,
  // scripts), so an addition costs what it changes, not the whole path.
  size_t from = 0;
  if (kind_ == 1) {
    // With so few points there is no earlier part to keep: on a closed path of two points both
    // segments already wrap, and with fewer, count - 2 would be negative.
    if (count < (closed_ ? 3 : 2)) {
      Compute();
      return count;
    }
    if (closed_) {
      // The last two segments wrap round to the first points: they and the closing point go,
      // and the last three segments come.
      from = segment_starts_[size_t(count - 2)];
      computed_.resize(from);
      segment_starts_.resize(size_t(count - 2));
      // The new point is already in points_, so the indices wrap at count + 1.
      for (int32_t n = count - 2; n <= count; ++n) AddSegment(n, count + 1);
      // At precision 0 segments yield no points, so there may be no first point to repeat.
      if (!computed_.empty()) computed_.push_back(computed_.front());
    } else {
      // The last control point gives way to one more segment and the new last point.
      computed_.pop_back();
      from = computed_.size();
      AddSegment(count - 2, count + 1);
      computed_.push_back(FromControl(points_.back()));
    }
  } else {
    // The last computed point is the copy of the first that closes the line; it must go before the
    // new point and come back after it.
    if (closed_ && count > 0) computed_.pop_back();
    from = computed_.size();
    computed_.push_back(FromControl(points_.back()));
    if (closed_) computed_.push_back(FromControl(points_.front()));
  }
  Measure(from);
  return count;
}

// An index equal to the count is allowed and appends; ChangePoint and DeletePoint need an existing
// point.
void CPath::InsertPoint(int32_t index, double x, double y, double speed) {
  if (index < 0 || index > PointCount()) return;
  points_.insert(points_.begin() + index, RPathPoint{x, y, speed});
  Compute();
}

void CPath::ChangePoint(int32_t index, double x, double y, double speed) {
  if (index < 0 || index >= PointCount()) return;
  points_[size_t(index)] = RPathPoint{x, y, speed};
  Compute();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= PointCount()) return;
  points_.erase(points_.begin() + index);
  Compute();
}

// Adds the inner points of the quadratic curve from a to c with control point b, in order along
// the curve. The ends are left out, so neighbouring segments don't repeat their shared end. Depth
// d gives at most 2^d - 1 points: 15 for 4, 255 for 8, none for 0.
void CPath::Subdivide(const RComputedPoint& a, const RComputedPoint& b, const RComputedPoint& c,
                      int32_t depth) {
  if (depth <= 0) return;
  // The curve's point halfway: for (0,0), (10,0), (10,10) it is (7.5, 2.5).
  const RComputedPoint m{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4,
                         (a.speed + 2 * b.speed + c.speed) / 4, 0};
  // A half whose end lies within 4 of the control point is flat enough to stay one line. The point
  // m goes in between the two halves, which keeps the order.
  if (SquaredDistance(a, b) > 16) Subdivide(a, Mid(a, b), m, depth - 1);
  computed_.push_back(m);
  if (SquaredDistance(b, c) > 16) Subdivide(m, Mid(b, c), c, depth - 1);
}

// The curve runs from the middle of points n and n+1 to the middle of n+1 and n+2, bending towards
// n+1. The remainder matters on closed paths: with 4 points, segment 3 uses points 3, 0 and 1.
void CPath::AddSegment(int32_t n, int32_t count) {
  auto p = [&](int32_t i) { return FromControl(points_[size_t(i % count)]); };
  segment_starts_.push_back(computed_.size());
  Subdivide(Mid(p(n), p(n + 1)), p(n + 1), Mid(p(n + 1), p(n + 2)), precision_);
}

// Continues from the length stored in the point before `from`, so the earlier points must already
// be measured; from 0 it starts afresh. Afterwards length_ equals the last point's length.
void CPath::Measure(size_t from) {
  length_ = from > 0 && from <= computed_.size() ? computed_[from - 1].l : 0;
  if (from < computed_.size()) measured_ += computed_.size() - from;
  for (size_t i = from; i < computed_.size(); ++i) {
    if (i > 0) {
      const double dx = computed_[i].x - computed_[i - 1].x;
      const double dy = computed_[i].y - computed_[i - 1].y;
      length_ += std::sqrt(dx * dx + dy * dy);
    }
    computed_[i].l = length_;
  }
}

// Rebuilds everything derived from the control points and settings; the edits end here so that
// computed_, segment_starts_ and length_ never lag behind them.
void CPath::Compute() {
  computed_.clear();
  segment_starts_.clear();
  const int32_t count = PointCount();
  if (kind_ == 1) {
    if (count > 0) {
      // An open smooth path starts and ends exactly on its end control points, while its curves
      // only reach the middles between points. With one or two points there are no curves, just
      // these ends.
      if (!closed_) computed_.push_back(FromControl(points_.front()));
      const int32_t segments = closed_ ? count : count - 2;
      for (int32_t n = 0; n < segments; ++n) AddSegment(n, count);
      if (closed_) {
        if (!computed_.empty()) computed_.push_back(computed_.front());
      } else {
        computed_.push_back(FromControl(points_.back()));
      }
    }
  } else {
    for (const RPathPoint& point : points_) computed_.push_back(FromControl(point));
    if (closed_ && count > 0) computed_.push_back(FromControl(points_.front()));
  }
  Measure(0);
}

// Takes t as a share of the length, not of the point count. On an open straight path from (0,0) at
// speed 100 to (100,0) at speed 50, t = 0.25 gives d = 25, so x 25 and speed 87.5.
RComputedPoint CPath::GetPosition(double t) const {
  if (computed_.empty()) return RComputedPoint{0, 0, 100, 0};
  if (computed_.size() == 1 || length_ == 0) return computed_.front();
  // Written as a negation so that NaN also becomes 0.
  if (!(t >= 0)) t = 0;
  if (t > 1) t = 1;
  if (t == 0) return computed_.front();
  if (t == 1) return computed_.back();
  const double d = length_ * t;
  // Finds the line that holds d. The bound keeps i + 1 a valid index, and "at most d" steps past
  // points that coincide, whose lengths are equal.
  size_t i = 0;
  while (i + 2 < computed_.size() && computed_[i + 1].l <= d) ++i;
  const RComputedPoint& a = computed_[i];
  const RComputedPoint& b = computed_[i + 1];
  const double span = b.l - a.l;
  if (span == 0) return a;
  const double f = (d - a.l) / span;
  return RComputedPoint{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f,
                        a.speed + (b.speed - a.speed) * f, d};
}

// Without points the starting bounds cancel out, and the centre is 0, 0.
void CPath::Center(double& cx, double& cy) const {
  double minx = 1e8, miny = 1e8, maxx = -1e8, maxy = -1e8;
  for (const RPathPoint& p : points_) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  cx = (minx + maxx) / 2;
  cy = (miny + maxy) / 2;
}

void CPath::Reverse() {
  std::reverse(points_.begin(), points_.end());
  Compute();
}

void CPath::Mirror() {
  double cx, cy;
  Center(cx, cy);
  // With x from 10 to 30 the centre is 20, so 10 becomes 30 and the bounding box stays where it
  // was.
  for (RPathPoint& p : points_) p.x = 2 * cx - p.x;
  Compute();
}

void CPath::Flip() {
  double cx, cy;
  Center(cx, cy);
  for (RPathPoint& p : points_) p.y = 2 * cy - p.y;
  Compute();
}

void CPath::Rotate(double angle) {
  double cx, cy;
  Center(cx, cy);
  const double theta = angle * (std::numbers::pi / 180.0);
  const double c = std::cos(theta), s = std::sin(theta);
  for (RPathPoint& p : points_) {
    const double dx = p.x - cx, dy = p.y - cy;
    // A positive angle turns a point right of the centre towards smaller y: at 90 degrees the
    // offset (1, 0) becomes (0, -1). Both offsets are taken first, since x is overwritten before y
    // is computed.
    p.x = cx + c * dx + s * dy;
    p.y = cy + c * dy - s * dx;
  }
  Compute();
}

void CPath::Scale(double xscale, double yscale) {
  double cx, cy;
  Center(cx, cy);
  for (RPathPoint& p : points_) {
    p.x = cx + xscale * (p.x - cx);
    p.y = cy + yscale * (p.y - cy);
  }
  Compute();
}

void CPath::Shift(double dx, double dy) {
  for (RPathPoint& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  Compute();
}

// Takes only the other path's points; kind, closing and precision stay this path's own.
void CPath::Append(const CPath& other) {
  if (other.points_.empty()) return;
  const std::vector<RPathPoint> tail = other.points_;  // other may be this path
  points_.insert(points_.end(), tail.begin(), tail.end());
  Compute();
}

void CPath::DrawPositions(bool absolute, double x, double y,
                          std::vector<RComputedPoint>& out) const {
  out.clear();
  const RComputedPoint start = GetPosition(0);
  // Absolute adds x, y to the path's own coordinates; otherwise the whole path is moved so that
  // its start lands on x, y.
  const double ox = absolute ? x : x - start.x;
  const double oy = absolute ? y : y - start.y;
  const int32_t k = number::RoundToInt32(length_ / 4);
  if (k <= 0) {
    out.push_back(RComputedPoint{start.x + ox, start.y + oy, start.speed, 0});
    return;
  }
  const int32_t last = std::min(k, kPrimitiveVertexLimit - 1);
  out.reserve(size_t(last) + 1);
  for (int32_t i = 0; i <= last; ++i) {
    // Divides by k even when the vertex limit cuts the count, which keeps the spacing near 4. A
    // length of 100 gives k = 25 and 26 positions.
    RComputedPoint p = GetPosition(double(i) / k);
    p.x += ox;
    p.y += oy;
    out.push_back(p);
  }
}

void CPath::Draw(bool absolute, double x, double y) const {
  std::vector<RComputedPoint> positions;
  DrawPositions(absolute, x, y, positions);
  BeginPrimitive(3, -1);
  for (const RComputedPoint& p : positions) AddVertex(p.x, p.y);
  EndPrimitive();
}

// --- The path table -------------------------------------------------------------

namespace path_class {
namespace {

// Two parallel lists: an index means the same path in both, so they must grow and shrink together.
// A null slot is an index without a path.
struct PathTable {
  std::vector<std::unique_ptr<CPath>> slots;
  std::vector<std::string> names;
};

// Made at the first call, so it is ready whichever unit asks first.
PathTable& Table() {
  static PathTable table;
  return table;
}

const std::string kUndefined = "<undefined>";

// Takes a new index at the end even if earlier slots are empty. Index 3 is named "__newpath3", and
// the name is registered as well.
int32_t AppendPath(std::unique_ptr<CPath> path) {
  const int32_t index = PathResourceCount();
  Table().slots.push_back(std::move(path));
  Table().names.push_back("__newpath" + std::to_string(index));
  SetResourceName(ResourceKind::kPath, index, Table().names.back());
  return index;
}

}  // namespace
}  // namespace path_class

void ClearPaths() {
  path_class::Table().slots.clear();
  path_class::Table().names.clear();
  ClearResourceNames(ResourceKind::kPath);
}

// Drops the existing paths rather than keeping them; the new slots are all null until ReadPath
// fills them.
void ResizePaths(int32_t count) {
  ClearPaths();
  if (count < 0) count = 0;
  path_class::Table().slots.resize(size_t(count));
  path_class::Table().names.resize(size_t(count));
}

// The slot and its name change only after the whole record has loaded, so a failed read leaves the
// old entry in place.
bool ReadPath(CStream& stream, int32_t index, const std::string& name) {
  if (index < 0 || index >= PathResourceCount()) return false;
  auto path = std::make_unique<CPath>();
  if (!path->Load(stream)) return false;
  path_class::Table().slots[size_t(index)] = std::move(path);
  path_class::Table().names[size_t(index)] = name;
  SetResourceName(ResourceKind::kPath, index, name);
  return true;
}

bool LoadPaths(CStream& stream) {
  ClearPaths();
  if (stream.ReadInteger() != 420) return false;
  const int32_t count = stream.ReadInteger();
  if (count > 0) stream.Require(int64_t(count) * 4);
  ResizePaths(count);
  for (int32_t i = 0; i < count; ++i) {
    // A false flag stands for an unused index: the slot stays null and later paths keep their
    // numbers.
    if (!stream.ReadBoolean()) continue;
    const std::string name = stream.ReadString();
    if (!ReadPath(stream, i, name)) return false;
  }
  return true;
}

// Counts null slots too, so it is the bound for indices, not the number of existing paths.
int32_t PathResourceCount() { return static_cast<int32_t>(path_class::Table().slots.size()); }

bool PathResourceExists(int32_t index) {
  return index >= 0 && index < PathResourceCount() &&
         path_class::Table().slots[size_t(index)] != nullptr;
}

// The table keeps ownership. The pointer outlasts growth of the table, but not deletion, clearing
// or a new record read into the slot.
CPath* GetPathResource(int32_t index) {
  return PathResourceExists(index) ? path_class::Table().slots[size_t(index)].get() : nullptr;
}

// The reference points into the name list, so adding a path may invalidate it; copy the name if it
// must last.
const std::string& PathResourceName(int32_t index) {
  return PathResourceExists(index) ? path_class::Table().names[size_t(index)]
                                   : path_class::kUndefined;
}

// Compares exactly and returns the lowest match. Deleted entries are skipped, so their cleared
// names don't match an empty search.
int32_t FindPathResource(std::string_view name) {
  for (int32_t i = 0; i < PathResourceCount(); ++i)
    if (PathResourceExists(i) && path_class::Table().names[size_t(i)] == name) return i;
  return -1;
}

int32_t NewPathResource() { return path_class::AppendPath(std::make_unique<CPath>()); }

// The entry stays as a null slot, so the indices of the other paths don't shift.
bool DeletePathResource(int32_t index) {
  if (!PathResourceExists(index)) return false;
  path_class::Table().slots[size_t(index)].reset();
  path_class::Table().names[size_t(index)].clear();
  EraseResourceName(ResourceKind::kPath, index);
  return true;
}

// The copy gets a generated name of its own, not the source's.
int32_t DuplicatePathResource(int32_t index) {
  if (!PathResourceExists(index)) return -1;
  auto copy = std::make_unique<CPath>();
  copy->Assign(*path_class::Table().slots[size_t(index)]);
  return path_class::AppendPath(std::move(copy));
}

// The destination must be within the table but may be empty; a path is then made for it. An
// existing one is overwritten in place, so pointers to it stay valid.
bool AssignPathResource(int32_t dest, int32_t source) {
  if (!PathResourceExists(source) || dest < 0 || dest >= PathResourceCount()) return false;
  if (dest == source) return true;
  auto& slot = path_class::Table().slots[size_t(dest)];
  if (!slot) slot = std::make_unique<CPath>();
  slot->Assign(*path_class::Table().slots[size_t(source)]);
  return true;
}
