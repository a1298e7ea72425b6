// 3D models: the table, the records, the text file (also under a locale whose
// decimal separator is a comma) and drawing, on the recording device.
#include "media/Graphics_3D_Model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>

#include "gl_window_fixture.h"
#include "media/Graphics_3D.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Texture.h"
#include "platform/Platform_File.h"
#include "recording_3d_fixture.h"
#include "tests/support/scoped_env_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder of the test's own.
class ModelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kelvo_models_" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    ClearModelTable();
    fs::remove_all(folder_);
  }
  std::string Path(const char* name) const { return (folder_ / name).string(); }
  fs::path folder_;
};

// Every kind of record once.
C3D_Model EveryKind() {
  C3D_Model m;
  m.Add(kModelPrimitiveBegin, 4);
  m.Add(kModelVertex, 10, -5.5, 0);
  m.Add(kModelVertexColor, 1, 2, 3, 255, 0.5);
  m.Add(kModelVertexTexture, 1, 2, 3, 0.25, 0.75);
  m.Add(kModelVertexTextureColor, 1, 2, 3, 0.25, 0.75, 65280, 1);
  m.Add(kModelVertexNormal, 1, 2, 3, 0, 0, -1);
  m.Add(kModelVertexNormalColor, 1, 2, 3, 0, 1, 0, 16711680, 0.25);
  m.Add(kModelVertexNormalTexture, 1, 2, 3, 1, 0, 0, 2, 3);
  m.Add(kModelVertexNormalTextureColor, 1, 2, 3, 0, 0, 1, 4, 5, 128, 1);
  m.Add(kModelPrimitiveEnd);
  m.Add(kModelBlock, 0, 0, 0, 10, 10, 10, 1, 2);
  m.Add(kModelCylinder, 0, 0, 0, 10, 10, 10, 1, 2, 1, 12);
  m.Add(kModelCone, 0, 0, 0, 10, 10, 10, 1, 2, 0, 5);
  m.Add(kModelEllipsoid, -1, -2, -3, 1, 2, 3, 1, 1, 8);
  m.Add(kModelWall, 0, 0, 0, 10, 0, 20, 3, 1);
  m.Add(kModelFloor, 0, 0, 0, 10, 10, 0, 2, 2);
  return m;
}

}  // namespace

TEST(ModelTable, TheLowestEmptyIdIsReused) {
  EXPECT_EQ(CreateModel(), 0);
  EXPECT_EQ(CreateModel(), 1);
  DestroyModel(0);
  EXPECT_FALSE(ModelExists(0));
  EXPECT_EQ(CreateModel(), 0);
  EXPECT_EQ(CreateModel(), 2);
  // Operations on missing models do nothing.
  DestroyModel(-1);
  DestroyModel(10);
  AddModelVertex(10, 1, 2, 3);
  EXPECT_FALSE(SaveModel(10, "x"));
  EXPECT_FALSE(LoadModel(-3, "x"));
  ClearModelTable();
  EXPECT_FALSE(ModelExists(0));
  EXPECT_EQ(CreateModel(), 0);
  ClearModelTable();
}

TEST(ModelTable, AddersStoreTheirKindAndValues) {
  const int32_t id = CreateModel();
  AddModelPrimitiveBegin(id, 5);
  AddModelVertexNormalTextureColor(id, 1, 2, 3, 4, 5, 6, 7, 8, 255, 0.5);
  AddModelCylinder(id, 1, 2, 3, 4, 5, 6, 7, 8, true, 24);
  AddModelCone(id, 1, 2, 3, 4, 5, 6, 7, 8, false, 3);
  AddModelEllipsoid(id, 1, 2, 3, 4, 5, 6, 7, 8, 16);
  AddModelPrimitiveEnd(id);
  const auto& r = GetModel(id)->Records();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], (RModelRecord{0, {5}}));
  EXPECT_EQ(r[1], (RModelRecord{9, {1, 2, 3, 4, 5, 6, 7, 8, 255, 0.5}}));
  EXPECT_EQ(r[2], (RModelRecord{11, {1, 2, 3, 4, 5, 6, 7, 8, 1, 24}}));
  EXPECT_EQ(r[3], (RModelRecord{12, {1, 2, 3, 4, 5, 6, 7, 8, 0, 3}}));
  EXPECT_EQ(r[4], (RModelRecord{13, {1, 2, 3, 4, 5, 6, 7, 8, 16}}));
  EXPECT_EQ(r[5], (RModelRecord{1, {}}));
  ClearModel(id);
  EXPECT_EQ(GetModel(id)->Count(), 0);
  ClearModelTable();
}

TEST(ModelText, LinesOfTheFile) {
  C3D_Model empty;
  EXPECT_EQ(empty.Text(), "100\r\n0\r\n");
  C3D_Model m;
  m.Add(kModelVertex, 10, -5.5, 0);
  m.Add(kModelVertexColor, 1.23456, -0.00001, 1e12, 16777215, 1.03125);
  EXPECT_EQ(m.Text(),
            "100\r\n2\r\n"
            "2 10.0000 -5.5000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000\r\n"
            "3 1.2346 0.0000 1E+12 16777215.0000 1.0313 0.0000 0.0000 0.0000 0.0000 0.0000\r\n");
}

TEST(ModelText, ReadingBack) {
  C3D_Model m = EveryKind();
  C3D_Model back;
  ASSERT_TRUE(back.Parse(m.Text()));
  EXPECT_EQ(back.Records(), m.Records());

  // Four decimals are kept: (1.23456, 2, 3) comes back as (1.2346, 2, 3).
  C3D_Model v;
  v.Add(kModelVertex, 1.23456, 2, 3);
  ASSERT_TRUE(back.Parse(v.Text()));
  EXPECT_EQ(back.Records()[0].r[0], 1.2346);
  EXPECT_EQ(back.Records()[0].r[1], 2);

  // Numbers are blank-separated tokens: any blanks, line ends inside a record,
  // exponents, signs and the rest of a record's line ignored.
  ASSERT_TRUE(
      back.Parse("100 ignored\n2\r\n  6\t1e2 -2.5E-1 +3\n 0 0 1 0 0 0 0 junk\r\n"
                 "1 0 0 0 0 0 0 0 0 0 0"));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Records()[0], (RModelRecord{6, {100, -0.25, 3, 0, 0, 1}}));
  EXPECT_EQ(back.Records()[1].kind, 1);
}

TEST(ModelText, BadFilesFail) {
  struct Case {
    const char* text;
    int32_t count;  // the records the model holds afterwards
  } cases[] = {
      {"101\r\n0\r\n", 0},                               // another version
      {"", 0},                                           // no version
      {"100\r\n", 0},                                    // no count
      {"100\r\n-1\r\n", 0},                              // a negative count
      {"100\r\n2000000000\r\n2 0 0 0\r\n", 2000000000},  // far more than the file holds
      {"100.0\r\n0\r\n", 0},                             // not an integer
      {"100\r\n1\r\n2 0 0 0 inf 0 0 0 0 0 0\r\n", 1},    // no infinities
      {"100\r\n1\r\n2 0 0 0 0,5 0 0 0 0 0 0\r\n", 1},    // no comma separator
      {"100\r\n1\r\n2 0 0 0 0 0 0 0 0 0\r\n", 1},        // a value short
      {"100\r\n1\r\n2.5 0 0 0 0 0 0 0 0 0 0\r\n", 1},    // a kind is an integer
  };
  for (const Case& c : cases) {
    C3D_Model m = EveryKind();
    EXPECT_FALSE(m.Parse(c.text)) << c.text;
    EXPECT_EQ(m.Count(), c.count) << c.text;
  }
  // A file that promises 3 records and holds 2 keeps 3, the last all zero.
  C3D_Model two = EveryKind();
  std::string text = two.Text();
  text.replace(text.find("\r\n16\r\n"), 6, "\r\n17\r\n");
  C3D_Model m;
  EXPECT_FALSE(m.Parse(text));
  ASSERT_EQ(m.Count(), 17);
  EXPECT_EQ(m.Record(15), two.Records()[15]);
  EXPECT_EQ(m.Record(16), RModelRecord{});
  // So does a file of the shortest records, which a count checked against the
  // bytes left would refuse.
  C3D_Model compact;
  EXPECT_FALSE(compact.Parse("100\n3\n2 1 2 3 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0 0 0\n"));
  ASSERT_EQ(compact.Count(), 3);
  EXPECT_EQ(compact.Record(0), (RModelRecord{2, {1, 2, 3}}));
  EXPECT_EQ(compact.Record(1).kind, 1);
  EXPECT_EQ(compact.Record(2), RModelRecord{});
}

TEST_F(ModelFiles, SavedAndLoadedByTheGamesNames) {
  const int32_t id = CreateModel();
  AddModelBlock(id, 0, 0, 0, 1, 2, 3, 1, 1);
  AddModelWall(id, 0, 0, 0, 4, 5, 6, 1, 1);
  ASSERT_TRUE(SaveModel(id, Path("m.d3d")));
  EXPECT_EQ(ReadFile(folder_ / "m.d3d"), GetModel(id)->Text());
  const int32_t other = CreateModel();
  AddModelVertex(other, 9, 9, 9);
  ASSERT_TRUE(LoadModel(other, Path("m.d3d")));
  EXPECT_EQ(GetModel(other)->Records(), GetModel(id)->Records());
  // A missing file loads nothing and empties the model.
  EXPECT_FALSE(LoadModel(other, Path("missing.d3d")));
  EXPECT_EQ(GetModel(other)->Count(), 0);
  // Names are matched without regard to case when the exact one is missing.
  ASSERT_TRUE(LoadModel(other, Path("M.D3D")));
  EXPECT_EQ(GetModel(other)->Count(), 2);
  EXPECT_FALSE(SaveModel(id, Path("no/such/folder/m.d3d")));
}

TEST_F(ModelFiles, AShortFileSavesItsBlankRecordsUnlessNoLoadCouldTakeThem) {
  C3D_Model few;
  EXPECT_FALSE(few.Parse("100\r\n3\r\n2 1 2 3 0 0 0 0 0 0 0\r\n"));
  ASSERT_TRUE(few.Save(Path("few.d3d")));
  C3D_Model back;
  ASSERT_TRUE(back.Load(Path("few.d3d")));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Record(0), (RModelRecord{2, {1, 2, 3}}));
  EXPECT_EQ(back.Record(2), RModelRecord{});
  EXPECT_EQ(back.Text(), few.Text());
  // Two billion blank lines would pass the cap of a whole-file read.
  C3D_Model many;
  EXPECT_FALSE(many.Parse("100\r\n2000000000\r\n"));
  EXPECT_FALSE(many.Save(Path("many.d3d")));
  EXPECT_FALSE(fs::exists(folder_ / "many.d3d"));
}

TEST_F(ModelFiles, OnlyRegularFilesAreRead) {
  // A pipe or a device has no end to read to; a folder is no file.
  ASSERT_EQ(::mkfifo(Path("pipe.d3d").c_str(), 0600), 0);
  fs::create_directory(folder_ / "folder.d3d");
  fs::create_symlink("/dev/null", folder_ / "device.d3d");
  fs::create_symlink("/dev/zero", folder_ / "endless.d3d");
  // A model file beyond the cap of a whole-file read (sparse: no disk is used).
  std::ofstream(Path("huge.d3d"), std::ios::binary) << "100\r\n0\r\n";
  fs::resize_file(folder_ / "huge.d3d", uintmax_t{platform::kMaxWholeFileBytes} + 1);
  const int32_t id = CreateModel();
  for (const char* name : {"pipe.d3d", "folder.d3d", "device.d3d", "endless.d3d", "huge.d3d"}) {
    SCOPED_TRACE(name);
    AddModelVertex(id, 1, 2, 3);
    EXPECT_FALSE(LoadModel(id, Path(name)));
    EXPECT_EQ(GetModel(id)->Count(), 0);
  }
}

TEST_F(ModelFiles, ACommaLocaleWritesAndReadsTheSameBytes) {
  // A German locale compiled into the scratch folder (the machine may have none).
  const fs::path locales = folder_ / "locales";
  fs::create_directories(locales);
  const std::string make =
      "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "localedef (package locales) is needed";
  ScopedEnv path("LOCPATH", locales.c_str());

  C3D_Model m = EveryKind();
  m.Add(kModelVertex, 1234567.891, -0.125, 3.5e15);
  ASSERT_TRUE(m.Save(Path("c.d3d")));
  // The C library keeps a block of the locale path for good once it has loaded
  // a locale from it; that block is no leak of ours.
  gltest::IgnoreLeaks(true);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
  gltest::IgnoreLeaks(false);
  // The locale is in force: the C library prints a comma.
  EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
  const bool saved = m.Save(Path("de.d3d"));
  C3D_Model back;
  const bool loaded = back.Load(Path("de.d3d"));
  std::locale::global(previous);
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(saved);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(ReadFile(folder_ / "de.d3d"), ReadFile(folder_ / "c.d3d"));
  EXPECT_NE(ReadFile(folder_ / "de.d3d").find(" 1234567.8910 "), std::string::npos);
  C3D_Model inC;
  ASSERT_TRUE(inC.Load(Path("c.d3d")));
  EXPECT_EQ(back.Records(), inC.Records());
}

namespace {

class ModelDraw : public Recording3DTest {
 protected:
  // The primitives drawn, without the texture and addressing calls around them.
  std::vector<platform::RecordingDevice::Call> TakeDraws() {
    std::vector<platform::RecordingDevice::Call> out;
    for (const auto* c : rec->Calls("DrawPrimitiveUP")) out.push_back(*c);
    rec->ClearLog();
    return out;
  }
};

void ExpectSameDraws(const std::vector<platform::RecordingDevice::Call>& a,
                     const std::vector<platform::RecordingDevice::Call>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].args, b[i].args) << i;
    ASSERT_EQ(a[i].vertices.size(), b[i].vertices.size()) << i;
    for (size_t j = 0; j < a[i].vertices.size(); ++j) {
      const auto &p = a[i].vertices[j], &q = b[i].vertices[j];
      EXPECT_EQ(std::tie(p.x, p.y, p.z, p.nx, p.ny, p.nz, p.color, p.u, p.v),
                std::tie(q.x, q.y, q.z, q.nx, q.ny, q.nz, q.color, q.u, q.v))
          << i << " " << j;
    }
  }
}

}  // namespace

TEST_F(ModelDraw, RecordsReplayAtAnOffset) {
  const C3D_Model m = EveryKind();
  m.Draw(-1, 10, 0, 5);
  const auto model = TakeDraws();

  // The same commands given directly, every position shifted by (10, 0, 5);
  // normals and texture coordinates are not.
  BeginPrimitive3D(4, -1);
  AddVertex3D(20, -5.5, 5);
  AddVertex3DColor(11, 2, 8, 255, 0.5);
  AddVertex3DTexture(11, 2, 8, 0.25, 0.75);
  AddVertex3DTextureColor(11, 2, 8, 0.25, 0.75, 65280, 1);
  AddVertex3DNormal(11, 2, 8, 0, 0, -1);
  AddVertex3DNormalColor(11, 2, 8, 0, 1, 0, 16711680, 0.25);
  AddVertex3DNormalTexture(11, 2, 8, 1, 0, 0, 2, 3);
  AddVertex3DNormalTextureColor(11, 2, 8, 0, 0, 1, 4, 5, 128, 1);
  EndPrimitive3D();
  DrawBlock(-1, 10, 0, 5, 20, 10, 15, 1, 2);
  DrawCylinder(-1, true, 12, 10, 0, 5, 20, 10, 15, 1, 2);
  DrawCone(-1, false, 5, 10, 0, 5, 20, 10, 15, 1, 2);
  DrawEllipsoid(-1, 8, 9, -2, 2, 11, 2, 8, 1, 1);
  DrawWall(-1, 10, 0, 5, 20, 0, 25, 3, 1);
  DrawFloor(-1, 10, 0, 5, 20, 10, 5, 2, 2);
  const auto direct = TakeDraws();
  EXPECT_EQ(model.size(), 1u + 6 + 3 + 1 + 4 + 1 + 1);
  ExpectSameDraws(model, direct);
}

TEST_F(ModelDraw, TheBlankRecordsOfAShortFileCostWhatOneDoes) {
  // Two billion records promised, two and a half held: the blanks stand
  // between what was read and what is added, and draw as one.
  C3D_Model m;
  EXPECT_FALSE(
      m.Parse("100\r\n2000000000\r\n0 4 0 0 0 0 0 0 0 0 0\r\n2 1 2 3 0 0 0 0 0 0 0\r\n2 5"));
  m.Add(kModelPrimitiveBegin, 4);
  for (int i = 0; i < 3; ++i) m.Add(kModelVertex, i, 1, 0);
  m.Add(kModelPrimitiveEnd);
  ASSERT_EQ(m.Count(), 2000000000 + 5);
  EXPECT_EQ(m.Record(2), (RModelRecord{2, {5}}));  // what was read of the third
  EXPECT_EQ(m.Record(3), RModelRecord{});
  EXPECT_EQ(m.Record(1999999999), RModelRecord{});
  EXPECT_EQ(m.Record(2000000000), (RModelRecord{0, {4}}));
  EXPECT_EQ(m.Record(2000000004).kind, kModelPrimitiveEnd);
  m.Draw(-1, 0, 0, 0);
  const auto model = TakeDraws();
  BeginPrimitive3D(4, -1);
  for (int i = 0; i < 3; ++i) AddVertex3D(i, 1, 0);
  EndPrimitive3D();
  ExpectSameDraws(model, TakeDraws());
}

TEST_F(ModelDraw, TheTextureGoesToPrimitivesAndShapesAndOtherKindsAreSkipped) {
  const int32_t id = CreateModel();
  AddModelPrimitiveBegin(id, 6);
  for (int i = 0; i < 4; ++i) AddModelVertex(id, i, i * i, 0);
  AddModelPrimitiveEnd(id);
  AddModelFloor(id, 0, 0, 0, 1, 1, 0, 1, 1);
  GetModel(id)->Add(99, 1, 2, 3);
  GetModel(id)->Add(-1);
  const int32_t texture = NewTexture(4, 4, false);
  DrawModel(id, 0, 0, 0, texture);
  const auto draws = TakeDraws();
  ASSERT_EQ(draws.size(), 2u);
  for (const auto& d : draws) EXPECT_EQ(d.args[4], double(TextureSurface(texture)));
  // The primitive kind and colours are rounded ties to even.
  ClearModel(id);
  GetModel(id)->Add(kModelPrimitiveBegin, 4.5);
  GetModel(id)->Add(kModelVertexColor, 0, 0, 0, 254.5, 1);
  for (int i = 0; i < 2; ++i) GetModel(id)->Add(kModelVertex, i, 1, 0);
  GetModel(id)->Add(kModelPrimitiveEnd);
  DrawModel(id, 0, 0, 0, -1);
  const auto list = TakeDraws();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].args[0], double(platform::PrimitiveType::TriangleList));
  EXPECT_EQ(list[0].vertices[0].color, 0xFFFE0000u);
  ClearModelTable();
}
