// Model records, their text file and their drawing; the model table.
#include "media/Graphics_3D_Model.h"

#include <charconv>
#include <limits>

#include "base/Support_Number.h"
#include "base/Support_RealText.h"
#include "media/Graphics_3D.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Path.h"

namespace {

// Reads numbers as blank-separated tokens, the way text files are read a
// number at a time: blanks and line ends before a token are skipped, and a
// token runs to the next blank or line end.
class TTokenReader {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  explicit TTokenReader(std::string_view text) : text_(text) {}

  bool ReadInteger(int32_t& out) {
    const std::string_view t = Token();
    // An empty token means the text has run out.
    if (t.empty()) return false;
    // std::from_chars takes no leading plus, so it is stepped over; a plus standing alone is
    // refused below.
    size_t at = t[0] == '+' ? 1 : 0;
    if (at == t.size()) return false;
    const auto [end, ec] = std::from_chars(t.data() + at, t.data() + t.size(), out);
    // The whole token must be used up: "12x" fails, though out already holds 12 by then.
    return ec == std::errc() && end == t.data() + t.size();
  }

  // A decimal number with "." as separator and an optional exponent.
  bool ReadReal(double& out) {
    const std::string_view t = Token();
    bool digit = false;
    for (unsigned char c : t) {
      if (c >= '0' && c <= '9')
        digit = true;
      else if (c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
        return false;  // no "inf", "nan" or hexadecimal forms
    }
    // Turns away tokens made of signs, points or exponent letters alone, and the empty token; t[0]
    // below relies on it.
    if (!digit) return false;
    size_t at = t[0] == '+' ? 1 : 0;
    const auto [end, ec] =
        std::from_chars(t.data() + at, t.data() + t.size(), out, std::chars_format::general);
    // A number too large for a double, such as 1e999, fails through ec.
    return ec == std::errc() && end == t.data() + t.size();
  }

  // Skips past the end of the current line.
  void SkipLine() {
    while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
    // Takes CR, LF or the pair CR LF as one line end. Whatever else stood on the line is dropped
    // with it.
    if (at_ < text_.size() && text_[at_] == '\r') ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
  }

 private:
  // Covers tabs and control characters as well as the space. The unsigned type keeps bytes from
  // 128 up from counting as negative and so as blank.
  static bool Blank(unsigned char c) { return c <= ' '; }

  // Crosses line ends in search of a token, so a record line with too few numbers goes on taking
  // them from the next line.
  std::string_view Token() {
    while (at_ < text_.size() && Blank(static_cast<unsigned char>(text_[at_]))) ++at_;
    const size_t start = at_;
    while (at_ < text_.size() && !Blank(static_cast<unsigned char>(text_[at_]))) ++at_;
    return text_.substr(start, at_ - start);
  }

  std::string_view text_;
  size_t at_ = 0;
};

int32_t Rounded(double v) { return number::RoundToInt32(v); }

// A model's id is its index. A null entry is a destroyed model whose id CreateModel may hand out
// again.
std::vector<std::unique_ptr<C3D_Model>> g_models;

// The line of a record, its line end included.
std::string RecordLine(const RModelRecord& record) {
  // Writes the kind and all the numbers, used by that kind or not, because Parse expects the full
  // set on each record.
  std::string line = std::to_string(record.kind);
  for (double v : record.r) {
    line += ' ';
    line += realtext::FourDecimals(v);
  }
  line += "\r\n";
  return line;
}

}  // namespace

void C3D_Model::Clear() {
  records_.clear();
  records_.shrink_to_fit();
  // No blank run: indexes now map straight onto records_.
  blank_at_ = 0;
  blanks_ = 0;
}

// Blank records are counted, not stored: the list is records_ up to blank_at_, then blanks_ blank
// ones, then the rest of records_. If a file promises 10 records and the third fails, 3 are
// stored, blank_at_ is 3 and blanks_ is 7; indexes 3 to 9 give blank records and a record added
// later, index 10, is found at records_[3].
RModelRecord C3D_Model::Record(int64_t index) const {
  if (index < 0 || index >= Count()) return RModelRecord{};
  if (uint64_t(index) < blank_at_) return records_[size_t(index)];
  if (index < int64_t(blank_at_) + blanks_) return RModelRecord{};
  return records_[size_t(index - blanks_)];
}

void C3D_Model::Add(int32_t kind, double r1, double r2, double r3, double r4, double r5, double r6,
                    double r7, double r8, double r9, double r10) {
  // Goes behind a blank run too, since blank_at_ does not move.
  records_.push_back(RModelRecord{kind, {r1, r2, r3, r4, r5, r6, r7, r8, r9, r10}});
}

std::string C3D_Model::Text() const {
  std::string out = std::to_string(kFileVersion) + "\r\n" + std::to_string(Count()) + "\r\n";
  // Built once, as the run may be long.
  const std::string blank = RecordLine(RModelRecord{});
  // Goes one past the last stored record, so that a blank run at the very end is written as well.
  for (size_t i = 0; i <= records_.size(); ++i) {
    if (i == blank_at_)
      for (int64_t b = 0; b < blanks_; ++b) out += blank;
    if (i < records_.size()) out += RecordLine(records_[i]);
  }
  return out;
}

// The old records are gone even when this fails, and a false result can leave part of the file
// loaded. The text is a version line, a count line, then one line per record.
bool C3D_Model::Parse(std::string_view text) {
  Clear();
  TTokenReader reader(text);
  int32_t version = 0;
  if (!reader.ReadInteger(version)) return false;
  reader.SkipLine();
  // Only the exact version is taken; the model stays empty otherwise.
  if (version != kFileVersion) return false;
  int32_t count = 0;
  if (!reader.ReadInteger(count)) return false;
  reader.SkipLine();
  if (count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    // A record that fails keeps what was read of it; those after it are blank.
    RModelRecord record;
    bool read = reader.ReadInteger(record.kind);
    // Once a number fails, no further tokens are read, and the remaining numbers keep their
    // initial values.
    for (double& v : record.r) read = read && reader.ReadReal(v);
    // Stored before the test, so the damaged record itself is kept.
    records_.push_back(record);
    if (!read) {
      blank_at_ = records_.size();
      // Just the number of missing records is noted, so a short file claiming two billion of them
      // costs no memory.
      blanks_ = int64_t(count) - (i + 1);
      return false;
    }
    reader.SkipLine();
  }
  return true;
}

bool C3D_Model::Load(std::string_view fileName) {
  // Done before reading, so a file that can't be read leaves an empty model rather than the old
  // one.
  Clear();
  std::string text;
  if (!platform::ReadWholeFile(platform::ResolvePath(fileName), text)) return false;
  return Parse(text);
}

// Divides the size limit by the length of one blank line instead of multiplying the run up. A
// refused save returns before it touches the file.
bool C3D_Model::Save(std::string_view fileName) const {
  // Blank records a damaged file promised could make a file no load takes.
  if (uint64_t(blanks_) > platform::kMaxWholeFileBytes / RecordLine(RModelRecord{}).size())
    return false;
  return platform::WriteWholeFile(platform::ResolvePath(fileName), Text());
}

namespace {

void DrawRecord(const RModelRecord& rec, int32_t texture, double x, double y, double z) {
  const double* r = rec.r;
  // The offset is added to positions alone. For vertex kinds r[3] onward holds normals, texture
  // coordinates or colours, which must stay unshifted; qx, qy and qz serve the shapes, whose
  // second corner sits there.
  const double px = r[0] + x, py = r[1] + y, pz = r[2] + z;
  const double qx = r[3] + x, qy = r[4] + y, qz = r[5] + z;
  switch (rec.kind) {
    case kModelPrimitiveBegin:
      // Kinds, colours and step counts are kept as doubles like the rest, and are rounded back to
      // integers here.
      BeginPrimitive3D(Rounded(r[0]), texture);
      break;
    case kModelPrimitiveEnd:
      EndPrimitive3D();
      break;
    case kModelVertex:
      AddVertex3D(px, py, pz);
      break;
    case kModelVertexColor:
      AddVertex3DColor(px, py, pz, uint32_t(Rounded(r[3])), r[4]);
      break;
    case kModelVertexTexture:
      AddVertex3DTexture(px, py, pz, r[3], r[4]);
      break;
    case kModelVertexTextureColor:
      AddVertex3DTextureColor(px, py, pz, r[3], r[4], uint32_t(Rounded(r[5])), r[6]);
      break;
    case kModelVertexNormal:
      AddVertex3DNormal(px, py, pz, r[3], r[4], r[5]);
      break;
    case kModelVertexNormalColor:
      AddVertex3DNormalColor(px, py, pz, r[3], r[4], r[5], uint32_t(Rounded(r[6])), r[7]);
      break;
    case kModelVertexNormalTexture:
      AddVertex3DNormalTexture(px, py, pz, r[3], r[4], r[5], r[6], r[7]);
      break;
    case kModelVertexNormalTextureColor:
      AddVertex3DNormalTextureColor(px, py, pz, r[3], r[4], r[5], r[6], r[7],
                                    uint32_t(Rounded(r[8])), r[9]);
      break;
    case kModelBlock:
      DrawBlock(texture, px, py, pz, qx, qy, qz, r[6], r[7]);
      break;
    case kModelCylinder:
      // The closed flag is stored as 1 or 0, and the middle decides, so a slightly altered value
      // still reads correctly.
      DrawCylinder(texture, r[8] >= 0.5, Rounded(r[9]), px, py, pz, qx, qy, qz, r[6], r[7]);
      break;
    case kModelCone:
      DrawCone(texture, r[8] >= 0.5, Rounded(r[9]), px, py, pz, qx, qy, qz, r[6], r[7]);
      break;
    case kModelEllipsoid:
      // An ellipsoid has no closed flag, so its steps sit in r[8], not r[9] as for the cylinder
      // and cone.
      DrawEllipsoid(texture, Rounded(r[8]), px, py, pz, qx, qy, qz, r[6], r[7]);
      break;
    case kModelWall:
      DrawWall(texture, px, py, pz, qx, qy, qz, r[6], r[7]);
      break;
    case kModelFloor:
      DrawFloor(texture, px, py, pz, qx, qy, qz, r[6], r[7]);
      break;
    default:
      break;  // other kinds are skipped
  }
}

}  // namespace

void C3D_Model::Draw(int32_t texture, double x, double y, double z) const {
  // Replays the records in list order into the shared 3D builder: begin, vertices and end must
  // have been added in that order. As in Text, the extra round reaches a blank run at the end.
  for (size_t i = 0; i <= records_.size(); ++i) {
    // Each blank record begins a primitive of kind 0 afresh: one does what
    // all of them do.
    if (i == blank_at_ && blanks_ > 0) DrawRecord(RModelRecord{}, texture, x, y, z);
    if (i < records_.size()) DrawRecord(records_[i], texture, x, y, z);
  }
}

// ---------------------------------------------------------------------------
// The table

int32_t CreateModel() {
  size_t id = 0;
  while (id < g_models.size() && g_models[id]) ++id;
  // Grows the table when no slot is free. With models 0, 1 and 2 and 1 destroyed, the next id is
  // 1, so an old id may come to mean a new model.
  if (id == g_models.size()) g_models.emplace_back();
  g_models[id] = std::make_unique<C3D_Model>();
  return int32_t(id);
}

// Null for an id outside the table or a destroyed model. The pointer survives growth of the table,
// which moves the owners and not the models, but ends with DestroyModel or ClearModelTable.
C3D_Model* GetModel(int32_t id) {
  if (id < 0 || id >= int32_t(g_models.size())) return nullptr;
  return g_models[size_t(id)].get();
}

bool ModelExists(int32_t id) { return GetModel(id) != nullptr; }

void DestroyModel(int32_t id) {
  // Empties the slot without removing it, so the ids of later models do not shift.
  if (ModelExists(id)) g_models[size_t(id)].reset();
}

void ClearModel(int32_t id) {
  // The model keeps its id and can be filled again.
  if (C3D_Model* m = GetModel(id)) m->Clear();
}

bool LoadModel(int32_t id, std::string_view fileName) {
  C3D_Model* m = GetModel(id);
  // False may mean no such model, or a file that failed partway and left some records.
  return m != nullptr && m->Load(fileName);
}

bool SaveModel(int32_t id, std::string_view fileName) {
  const C3D_Model* m = GetModel(id);
  return m != nullptr && m->Save(fileName);
}

void DrawModel(int32_t id, double x, double y, double z, int32_t texture) {
  if (const C3D_Model* m = GetModel(id)) m->Draw(texture, x, y, z);
}

// Frees the models and their slots, so ids start from 0 again.
void ClearModelTable() { g_models.clear(); }

namespace {

// Numbers a kind does not use are stored as 0; r1 lands in r[0], r2 in r[1] and so on. An unknown
// id adds nothing. The order in which the callers below pass their arguments must match what
// DrawRecord reads for that kind.
void Append(int32_t id, int32_t kind, double r1 = 0, double r2 = 0, double r3 = 0, double r4 = 0,
            double r5 = 0, double r6 = 0, double r7 = 0, double r8 = 0, double r9 = 0,
            double r10 = 0) {
  if (C3D_Model* m = GetModel(id)) m->Add(kind, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10);
}

}  // namespace

void AddModelPrimitiveBegin(int32_t id, int32_t kind) { Append(id, kModelPrimitiveBegin, kind); }
void AddModelPrimitiveEnd(int32_t id) { Append(id, kModelPrimitiveEnd); }
void AddModelVertex(int32_t id, double x, double y, double z) { Append(id, kModelVertex, x, y, z); }
void AddModelVertexColor(int32_t id, double x, double y, double z, int32_t color, double alpha) {
  // The colour goes to r[3] and alpha to r[4]; a double holds any int32_t exactly.
  Append(id, kModelVertexColor, x, y, z, color, alpha);
}
void AddModelVertexTexture(int32_t id, double x, double y, double z, double u, double v) {
  Append(id, kModelVertexTexture, x, y, z, u, v);
}
void AddModelVertexTextureColor(int32_t id, double x, double y, double z, double u, double v,
                                int32_t color, double alpha) {
  // Texture coordinates push the colour on to r[5] and alpha to r[6].
  Append(id, kModelVertexTextureColor, x, y, z, u, v, color, alpha);
}
void AddModelVertexNormal(int32_t id, double x, double y, double z, double nx, double ny,
                          double nz) {
  Append(id, kModelVertexNormal, x, y, z, nx, ny, nz);
}
void AddModelVertexNormalColor(int32_t id, double x, double y, double z, double nx, double ny,
                               double nz, int32_t color, double alpha) {
  Append(id, kModelVertexNormalColor, x, y, z, nx, ny, nz, color, alpha);
}
void AddModelVertexNormalTexture(int32_t id, double x, double y, double z, double nx, double ny,
                                 double nz, double u, double v) {
  Append(id, kModelVertexNormalTexture, x, y, z, nx, ny, nz, u, v);
}
void AddModelVertexNormalTextureColor(int32_t id, double x, double y, double z, double nx,
                                      double ny, double nz, double u, double v, int32_t color,
                                      double alpha) {
  // The one kind here that fills all ten numbers, with the colour in r[8] and alpha in r[9].
  Append(id, kModelVertexNormalTextureColor, x, y, z, nx, ny, nz, u, v, color, alpha);
}
void AddModelBlock(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                   double hrepeat, double vrepeat) {
  Append(id, kModelBlock, x1, y1, z1, x2, y2, z2, hrepeat, vrepeat);
}
void AddModelCylinder(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                      double hrepeat, double vrepeat, bool closed, int32_t steps) {
  // The flag and steps come last here, while DrawCylinder takes them right after the texture;
  // DrawRecord puts them back in place.
  Append(id, kModelCylinder, x1, y1, z1, x2, y2, z2, hrepeat, vrepeat, closed ? 1 : 0, steps);
}
void AddModelCone(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                  double hrepeat, double vrepeat, bool closed, int32_t steps) {
  Append(id, kModelCone, x1, y1, z1, x2, y2, z2, hrepeat, vrepeat, closed ? 1 : 0, steps);
}
void AddModelEllipsoid(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                       double hrepeat, double vrepeat, int32_t steps) {
  // The steps take r[8], the place the closed flag has in a cylinder or cone.
  Append(id, kModelEllipsoid, x1, y1, z1, x2, y2, z2, hrepeat, vrepeat, steps);
}
void AddModelWall(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                  double hrepeat, double vrepeat) {
  Append(id, kModelWall, x1, y1, z1, x2, y2, z2, hrepeat, vrepeat);
}
void AddModelFloor(int32_t id, double x1, double y1, double z1, double x2, double y2, double z2,
                   double hrepeat, double vrepeat) {
  Append(id, kModelFloor, x1, y1, z1, x2, y2, z2, hrepeat, vrepeat);
}
