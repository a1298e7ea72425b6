// 3D models: recorded lists of 3D drawing commands (primitives, the eight
// vertex forms and the six shapes) that a game builds once and draws many
// times at any position with any texture; the table of models by id (the
// lowest empty id reused); and the model text file.
//
// The file: a line "100", a line with the record count, then one line per
// record: the kind, then ten values each after one space with exactly four
// decimals and "." as separator (CR LF line ends). It is read and written the
// same whatever the user's locale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Record kinds; values r1..r10 by kind as the adders below take them.
enum TModelKind : int32_t {
  kModelPrimitiveBegin = 0,  // r1 primitive kind
  kModelPrimitiveEnd = 1,
  kModelVertex = 2,                    // x, y, z
  kModelVertexColor = 3,               // x, y, z, colour, alpha
  kModelVertexTexture = 4,             // x, y, z, u, v
  kModelVertexTextureColor = 5,        // x, y, z, u, v, colour, alpha
  kModelVertexNormal = 6,              // x, y, z, nx, ny, nz
  kModelVertexNormalColor = 7,         // x, y, z, nx, ny, nz, colour, alpha
  kModelVertexNormalTexture = 8,       // x, y, z, nx, ny, nz, u, v
  kModelVertexNormalTextureColor = 9,  // x, y, z, nx, ny, nz, u, v, colour, alpha
  kModelBlock = 10,                    // x1, y1, z1, x2, y2, z2, h repeat, v repeat
  kModelCylinder = 11,                 // as block, closed (1 or 0), steps
  kModelCone = 12,                     // as cylinder
  kModelEllipsoid = 13,                // as block, steps
  kModelWall = 14,                     // as block
  kModelFloor = 15,                    // as block
};

struct RModelRecord {
  int32_t kind = 0;
  double r[10] = {};
  bool operator==(const RModelRecord&) const = default;
};

class C3D_Model {
 public:
  static constexpr int32_t kFileVersion = 100;

  void Clear();
  void Add(int32_t kind, double r1 = 0, double r2 = 0, double r3 = 0, double r4 = 0, double r5 = 0,
           double r6 = 0, double r7 = 0, double r8 = 0, double r9 = 0, double r10 = 0);
  // The records, the blank ones a short file left included.
  int64_t Count() const { return int64_t(records_.size()) + blanks_; }
  // Record index of Count(); a blank one (and one out of range) is all zero.
  RModelRecord Record(int64_t index) const;
  // The records read or added, without the blank ones.
  const std::vector<RModelRecord>& Records() const { return records_; }

  // The file's text, and reading it back. Parse fails on a wrong version, a
  // count below 0 or a bad number; after a failure among the records the
  // model keeps the count the file promised, the records not read all zero.
  // Records are kept as they are read, so a count the file does not hold
  // sizes nothing.
  std::string Text() const;
  bool Parse(std::string_view text);
  // The same through a file named as the game names files. Save refuses
  // (false) a text larger than a whole-file read takes back.
  bool Load(std::string_view fileName);
  bool Save(std::string_view fileName) const;

  // Replays the records through the 3D builder and shapes with (x, y, z) added
  // to every position (not to normals or texture coordinates); the texture
  // applies to the primitives begun here and to the shapes.
  void Draw(int32_t texture, double x, double y, double z) const;

 private:
  std::vector<RModelRecord> records_;
  // The blank records of a short file: a count, standing before
  // records_[blank_at_] (records added later follow them).
  size_t blank_at_ = 0;
  int64_t blanks_ = 0;
};

// The model table. Operations on an id out of range or on an empty entry do
// nothing (or give false).
int32_t CreateModel();
void DestroyModel(int32_t id);
bool ModelExists(int32_t id);
C3D_Model* GetModel(int32_t id);
void ClearModel(int32_t id);
bool LoadModel(int32_t id, std::string_view fileName);
bool SaveModel(int32_t id, std::string_view fileName);
void DrawModel(int32_t id, double x, double y, double z, int32_t texture);
// Every model destroyed and the table emptied.
void ClearModelTable();

void AddModelPrimitiveBegin(int32_t id, int32_t kind);
void AddModelPrimitiveEnd(int32_t id);
void AddModelVertex(int32_t id, double x, double y, double z);
void AddModelVertexColor(int32_t id, double x, double y, double z, int32_t color, double alpha);
void AddModelVertexTexture(int32_t id, double x, double y, double z, double u, double v);
void AddModelVertexTextureColor(int32_t id, double x, double y, double z, double u, double v,
                                int32_t color, double alpha);
void AddModelVertexNormal(int32_t id, double x, double y, double z, double nx, double ny,
                          double nz);
void AddModelVertexNormalColor(int32_t id, double x, double y, double z, double nx, double ny,
                               double nz, int32_t color, double alpha);
void AddModelVertexNormalTexture(int32_t id, double x, double y, double z, double nx, double ny,
                                 double nz, double u, double v);
void AddModelVertexNormalTextureColor(int32_t id, double x, double y, double z, double nx,
                                      double ny, double nz, double u, double v, int32_t color,
                                      double alpha);
void AddModelBlock(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                   double hrepeat, double vrepeat);
void AddModelCylinder(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                      double hrepeat, double vrepeat, bool closed, int32_t steps);
void AddModelCone(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                  double hrepeat, double vrepeat, bool closed, int32_t steps);
void AddModelEllipsoid(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                       double hrepeat, double vrepeat, int32_t steps);
void AddModelWall(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                  double hrepeat, double vrepeat);
void AddModelFloor(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                   double hrepeat, double vrepeat);
