// CPath: control points turned into a straight or smoothed polyline with
// cumulative lengths, positions along it, edits and drawing, and the path
// table with its names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CStream;

struct RPathPoint {
  double x = 0;
  double y = 0;
  double speed = 100;
};

struct RComputedPoint {
  double x = 0;
  double y = 0;
  double speed = 100;
  double l = 0;  // polyline length from the first computed point
};

class CPath {
 public:
  static constexpr int32_t kRecordVersion = 530;
  static constexpr int32_t kMaxPrecision = 8;

  void Clear();
  void Assign(const CPath& source);
  bool Load(CStream& stream);

  void SetKind(int32_t value);
  void SetClosed(bool flag);
  void SetPrecision(int32_t value);
  int32_t Kind() const { return kind_; }
  bool Closed() const { return closed_; }
  int32_t Precision() const { return precision_; }

  int32_t PointCount() const { return static_cast<int32_t>(points_.size()); }
  // Outside the range: x 0, y 0, speed 1.
  RPathPoint GetPoint(int32_t index) const;
  int32_t AddPoint(double x, double y, double speed);
  void InsertPoint(int32_t index, double x, double y, double speed);
  void ChangePoint(int32_t index, double x, double y, double speed);
  void DeletePoint(int32_t index);

  RComputedPoint GetPosition(double t) const;
  double XAt(double t) const { return GetPosition(t).x; }
  double YAt(double t) const { return GetPosition(t).y; }
  double SpeedAt(double t) const { return GetPosition(t).speed; }
  double Length() const { return length_; }
  const std::vector<RComputedPoint>& ComputedPoints() const { return computed_; }
  // For tests: how many computed points the path has measured since it was made (every change
  // measures the points it made or moved).
  uint64_t MeasuredPoints() const { return measured_; }

  // Centre of the control points' bounding box.
  void Center(double& cx, double& cy) const;
  void Reverse();
  void Mirror();
  void Flip();
  void Rotate(double angle);
  void Scale(double xscale, double yscale);
  void Shift(double dx, double dy);
  void Append(const CPath& other);

  // The positions at t = i/k for i = 0..k, k the length / 4 rounded, as far
  // as a primitive holds them (so a long path shows its start, and its length
  // sizes nothing); at least one position, so a path too short to draw
  // divides nothing.
  void DrawPositions(bool absolute, double x, double y, std::vector<RComputedPoint>& out) const;
  // Draws DrawPositions as a line strip.
  void Draw(bool absolute, double x, double y) const;

  void Compute();

 private:
  void Subdivide(const RComputedPoint& a, const RComputedPoint& b, const RComputedPoint& c,
                 int32_t depth);
  // The curve of smooth segment n of a path of `count` control points, its start noted.
  void AddSegment(int32_t n, int32_t count);
  // The lengths of the computed points from `from` on.
  void Measure(size_t from);

  std::vector<RPathPoint> points_;
  int32_t kind_ = 0;
  bool closed_ = true;
  int32_t precision_ = 4;
  std::vector<RComputedPoint> computed_;
  // Of a smooth path: where each segment's points start in computed_.
  std::vector<size_t> segment_starts_;
  double length_ = 0;
  uint64_t measured_ = 0;
};

void ClearPaths();
bool LoadPaths(CStream& stream);
void ResizePaths(int32_t count);
bool ReadPath(CStream& stream, int32_t index, const std::string& name);
int32_t PathResourceCount();
bool PathResourceExists(int32_t index);
CPath* GetPathResource(int32_t index);
const std::string& PathResourceName(int32_t index);
int32_t FindPathResource(std::string_view name);
int32_t NewPathResource();
bool DeletePathResource(int32_t index);
int32_t DuplicatePathResource(int32_t index);
bool AssignPathResource(int32_t dest, int32_t source);
