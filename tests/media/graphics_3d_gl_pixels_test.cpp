// Pixel tests of 3D drawing, drawing surfaces and models on the GL device: drawn
// offscreen, read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "base/Graphics_Bitmap32.h"
#include "base/Support_Color.h"
#include "gl_window_fixture.h"
#include "media/Graphics_3D.h"
#include "media/Graphics_3D_Model.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Surface.h"
#include "media/Graphics_Texture.h"
#include "start/Run_State.h"
#include "tests/support/bitmap_file_support.h"

using gltest::Near;
using gltest::Pixel;

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

class GL3D : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    gltest::IgnoreLeaks(true);
    if (!gltest::InstallGLDevice()) GTEST_SKIP() << "no GL context";
    SetBlendMode(0);
    SetDrawAlpha(1);
    SetDrawColor(kWhite);
    ClearToColor(0);
  }
  void TearDown() override {
    ResetRunState();
    gltest::IgnoreLeaks(false);
  }

  // 3D mode and a camera at (0, 0, -100) looking at the origin, y up, with a
  // field of view of 90 degrees: at z = 0 one unit is 2.4 pixels and the
  // origin is the pixel (320, 240).
  void Start3D() {
    Set3DMode(true);
    Camera();
    ClearToColor(0);
    ClearZBuffer();
  }
  static void Camera() { SetProjectionExt(0, 0, -100, 0, 0, 0, 0, 1, 0, 90, 640.0 / 480, 1, 1000); }

  // A square facing the camera (normal -z, clockwise on screen).
  static void Square(double cx, double cy, double z, double half, uint32_t color,
                     double alpha = 1) {
    BeginPrimitive3D(6, -1);
    AddVertex3DNormalColor(cx - half, cy - half, z, 0, 0, -1, color, alpha);
    AddVertex3DNormalColor(cx - half, cy + half, z, 0, 0, -1, color, alpha);
    AddVertex3DNormalColor(cx + half, cy + half, z, 0, 0, -1, color, alpha);
    AddVertex3DNormalColor(cx + half, cy - half, z, 0, 0, -1, color, alpha);
    EndPrimitive3D();
  }

  static uint32_t Centre() { return Pixel(320, 240); }
};

uint32_t Grey(int v) { return 0xFF000000u | uint32_t(v) * 0x010101u; }

}  // namespace

TEST_F(GL3D, TheNearerOfTwoShapesShowsWhateverTheOrder) {
  Start3D();
  Square(0, 0, 0, 10, kRed);
  Square(0, 0, 20, 30, kBlue);
  EXPECT_EQ(Centre(), 0xFFFF0000u);
  EXPECT_EQ(Pixel(320 + 40, 240), 0xFF0000FFu);  // the far square around the near one
  ClearToColor(0);
  ClearZBuffer();
  Square(0, 0, 20, 30, kBlue);
  Square(0, 0, 0, 10, kRed);
  EXPECT_EQ(Centre(), 0xFFFF0000u);
  // A cleared depth buffer lets the far one over what was drawn.
  ClearZBuffer();
  Square(0, 0, 20, 30, kBlue);
  EXPECT_EQ(Centre(), 0xFF0000FFu);
  // Without hidden-surface removal the later one wins.
  SetHiddenSurfaceRemoval(false);
  Square(0, 0, 0, 10, kRed);
  Square(0, 0, 20, 30, kBlue);
  EXPECT_EQ(Centre(), 0xFF0000FFu);
}

TEST_F(GL3D, CullingRemovesCounterClockwiseTrianglesAndTheBackOfABlock) {
  Start3D();
  SetCulling(true);
  Square(-20, 0, 0, 5, kWhite);  // clockwise on screen: kept
  BeginPrimitive3D(6, -1);       // the same corners the other way round: culled
  AddVertex3D(15, -5, 0);
  AddVertex3D(25, -5, 0);
  AddVertex3D(25, 5, 0);
  AddVertex3D(15, 5, 0);
  EndPrimitive3D();
  EXPECT_EQ(Pixel(320 - 48, 240), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(320 + 48, 240), kBlack);

  // A block lit from behind: its front face is dark, its back face bright. With
  // depth off the back face (drawn second) would show, unless it is culled.
  SetHiddenSurfaceRemoval(false);
  SetLighting(true);
  DefineDirectionalLight(0, kWhite, 0, 0, -1);
  EnableLight(0, true);
  ClearToColor(kRed);
  DrawBlock(-1, -10, -10, -10, 10, 10, 10, 1, 1);
  EXPECT_EQ(Centre(), kBlack);
  SetCulling(false);
  DrawBlock(-1, -10, -10, -10, 10, 10, 10, 1, 1);
  EXPECT_EQ(Centre(), 0xFFFFFFFFu);
  EnableLight(0, false);
}

TEST_F(GL3D, DirectionalLights) {
  Start3D();
  SetLighting(true);
  struct Case {
    double dx, dy, dz;
    int red;
  } cases[] = {
      {0, 0, 1, 255},   // shining straight at the face
      {0, 0, -1, 0},    // from behind
      {0, 1, 1, 180},   // at 45 degrees: cos 45 x 255
      {0, 0, 10, 255},  // the direction is normalised
      {1, 0, 0, 0},     // grazing
  };
  for (const Case& c : cases) {
    DefineDirectionalLight(3, kRed, c.dx, c.dy, c.dz);
    EnableLight(3, true);
    Square(0, 0, 0, 10, kWhite);
    EXPECT_TRUE(Near(Centre(), 0xFF000000u | uint32_t(c.red) << 16, 1))
        << c.dx << "," << c.dy << "," << c.dz << ": " << std::hex << Centre();
  }
  // The vertex colour is the material.
  DefineDirectionalLight(3, kWhite, 0, 0, 1);
  Square(0, 0, 0, 10, 0x804020);
  EXPECT_TRUE(Near(Centre(), 0xFF204080u, 1)) << std::hex << Centre();
  // Vertices without normals (2D drawing) go black under lighting.
  SetDrawColor(kWhite);
  SetPerspective(false);
  SetProjection(0, 0, 640, 480, 0);
  DrawRectangle(10, 10, 30, 30, false);
  EXPECT_EQ(Pixel(20, 20), kBlack);
  SetLighting(false);
  DrawRectangle(10, 10, 30, 30, false);
  EXPECT_EQ(Pixel(20, 20), 0xFFFFFFFFu);
  EnableLight(3, false);
}

TEST_F(GL3D, PointLightsFadeAndStopAtTheirRange) {
  Start3D();
  SetLighting(true);
  // The square's corners are sqrt(2700) from the light at (0, 0, -50); lighting
  // is per vertex, so the centre gets the corners' value.
  const double d = std::sqrt(2700.0), cosine = 50 / d;
  for (double range : {100.0, 52.0, 51.0, 0.0}) {
    DefinePointLight(7, kWhite, 0, 0, -50, range);
    EnableLight(7, true);
    Square(0, 0, 0, 10, kWhite);
    const double attenuation = range > 0 ? 1 / (1 + 4 / range * d) : 1;
    const int v = d > range ? 0 : int(std::lround(255 * cosine * attenuation));
    EXPECT_TRUE(Near(Centre(), Grey(v), 1)) << range << ": " << std::hex << Centre();
  }
  EnableLight(7, false);
}

TEST_F(GL3D, EightLightsAtMostByAnyNumbers) {
  Start3D();
  SetLighting(true);
  const int32_t numbers[] = {0, 5, 17, 100, 1000, 7, 3, 2, 50};
  for (int32_t n : numbers) {
    DefineDirectionalLight(n, 0x000010, 0, 0, 1);  // red 16 each
    EnableLight(n, true);
  }
  EnableLight(-1, true);  // ignored
  Square(0, 0, 0, 10, kWhite);
  EXPECT_TRUE(Near(Centre(), 0xFF800000u, 1)) << std::hex << Centre();  // 8 x 16
  // One off leaves seven: the ninth never came on.
  EnableLight(5, false);
  Square(0, 0, 0, 10, kWhite);
  EXPECT_TRUE(Near(Centre(), 0xFF700000u, 1)) << std::hex << Centre();
  EnableLight(50, true);
  Square(0, 0, 0, 10, kWhite);
  EXPECT_TRUE(Near(Centre(), 0xFF800000u, 1)) << std::hex << Centre();
  // A number enabled without a light of its own shines white along +z.
  for (int32_t n : numbers) EnableLight(n, false);
  EnableLight(12345, true);
  Square(0, 0, 0, 10, kWhite);
  EXPECT_EQ(Centre(), 0xFFFFFFFFu);
  EnableLight(12345, false);
}

TEST_F(GL3D, TexturesAreInterpolatedInPerspective) {
  // A floor 30 below the eye from z = 0 to 200, red on its nearer half and blue
  // on its farther one. On screen it runs from row 312 (near) up to row 264 (far);
  // its middle, z = 100, shows at row 276, above the middle row of the two (288)
  // where interpolating on the screen would put the change of colour.
  Start3D();
  SetTextureInterpolation(false);
  CBitmap32 image;
  image.Allocate(2, 2);
  image.pixels = {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF};
  const int32_t id = TextureFromBitmap(&image);
  ASSERT_GE(id, 0);
  BeginPrimitive3D(6, id);
  AddVertex3DTexture(-50, -30, 0, 0, 0);
  AddVertex3DTexture(-50, -30, 200, 0, 1);
  AddVertex3DTexture(50, -30, 200, 1, 1);
  AddVertex3DTexture(50, -30, 0, 1, 0);
  EndPrimitive3D();
  for (int y : {308, 290, 284, 280}) EXPECT_EQ(Pixel(320, y), 0xFFFF0000u) << y;
  for (int y : {272, 266}) EXPECT_EQ(Pixel(320, y), 0xFF0000FFu) << y;
  FreeTexture(id);
}

TEST_F(GL3D, FogGrowsWithEyeDepth) {
  Start3D();
  SetFog(true, kGreen, 50, 150);
  struct Case {
    double z;
    uint32_t expect;
  } cases[] = {
      {-60, 0xFFFF0000},  // depth 40: before the fog starts
      {0, 0xFF808000},    // depth 100: half way
      {100, 0xFF00FF00},  // depth 200: beyond its end
  };
  for (const Case& c : cases) {
    ClearToColor(0);
    ClearZBuffer();
    Square(0, 0, c.z, 10, kRed);
    EXPECT_TRUE(Near(Centre(), c.expect, 1)) << c.z << ": " << std::hex << Centre();
  }
  SetFog(false, kGreen, 50, 150);
  Square(0, 0, 100, 10, kRed);
  EXPECT_EQ(Centre(), 0xFFFF0000u);
}

TEST_F(GL3D, FogOfAnOrthographicViewRunsOnTheDepthBuffersScale) {
  // 2D drawing (depth 0) sits half way into the view's depth range.
  SetProjection(0, 0, 640, 480, 0);
  struct Case {
    double start, end;
    uint32_t expect;
  } cases[] = {{0, 1, 0xFF807F00}, {0.6, 1, 0xFFFF0000}, {0, 0.4, 0xFF00FF00}};
  for (const Case& c : cases) {
    SetFog(true, kGreen, c.start, c.end);
    SetDrawColor(kRed);
    DrawRectangle(10, 10, 20, 20, false);
    EXPECT_TRUE(Near(Pixel(15, 15), c.expect, 1)) << c.start << ": " << std::hex << Pixel(15, 15);
  }
}

TEST_F(GL3D, TheAlphaTestKeepsClearPixelsOutOfTheDepthBuffer) {
  Start3D();
  // A clear square in front does not hide the one behind it ...
  Square(0, 0, -50, 10, kWhite, 0);
  Square(0, 0, 0, 30, kBlue);
  EXPECT_EQ(Centre(), 0xFF0000FFu);
  // ... but an almost clear one (alpha 1 of 255) does.
  ClearToColor(0);
  ClearZBuffer();
  Square(0, 0, -50, 10, kWhite, 1.0 / 255);
  Square(0, 0, 0, 30, kBlue);
  EXPECT_TRUE(Near(Centre(), 0xFF010101u, 1)) << std::hex << Centre();
}

TEST_F(GL3D, PerspectiveViewsOfARoomAreMirroredVertically) {
  // In 3D mode a view's projection is the perspective one, which shows room y
  // upwards; the orthographic one shows it downwards as in 2D.
  Set3DMode(true);
  SetProjection(0, 0, 640, 480, 0);
  ClearToColor(0);
  ClearZBuffer();
  DrawRectangle(100, 50, 110, 60, false);
  EXPECT_EQ(Pixel(105, 425), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(105, 55), kBlack);
  SetPerspective(false);
  SetProjection(0, 0, 640, 480, 0);
  ClearToColor(0);
  DrawRectangle(100, 50, 110, 60, false);
  EXPECT_EQ(Pixel(105, 55), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(105, 425), kBlack);
  // The explicit cameras are the same two.
  ClearToColor(0);
  ClearZBuffer();
  SetProjectionPerspective(0, 0, 640, 480, 0);
  DrawRectangle(100, 50, 110, 60, false);
  EXPECT_EQ(Pixel(105, 425), 0xFFFFFFFFu);
  ClearToColor(0);
  SetProjectionOrtho(0, 0, 640, 480, 0);
  DrawRectangle(100, 50, 110, 60, false);
  EXPECT_EQ(Pixel(105, 55), 0xFFFFFFFFu);
}

TEST_F(GL3D, SurfacesRoundTrip) {
  const int32_t s = CreateSurface(64, 32);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(SetSurfaceTarget(s));
  ClearToColor(kRed);
  SetDrawColor(kGreen);
  DrawRectangle(10, 5, 20, 15, false);
  ASSERT_TRUE(ResetSurfaceTarget());
  const auto grab = GrabWholeSurface(s);
  ASSERT_TRUE(grab);
  ASSERT_EQ(grab->width, 64);
  ASSERT_EQ(grab->height, 32);
  EXPECT_EQ(grab->pixels[0], 0xFFFF0000u);
  EXPECT_EQ(grab->pixels[7 * 64 + 12], 0xFF00FF00u);
  EXPECT_EQ(grab->pixels[31 * 64 + 63], 0xFFFF0000u);
  EXPECT_EQ(SurfacePixel(s, 12, 7), kGreen);
  EXPECT_EQ(SurfacePixel(s, 64, 7), 0u);
  // The back buffer's viewport and projection are back: a rectangle lands where
  // it is drawn.
  SetDrawColor(kWhite);
  DrawRectangle(300, 300, 310, 310, false);
  EXPECT_EQ(Pixel(305, 305), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(311, 305), kBlack);
  // Drawn like a sprite.
  DrawSurface(s, 200, 100);
  EXPECT_EQ(Pixel(212, 107), 0xFF00FF00u);
  EXPECT_EQ(Pixel(200, 100), 0xFFFF0000u);
  EXPECT_EQ(Pixel(263, 131), 0xFFFF0000u);
  EXPECT_EQ(Pixel(264, 100), kBlack);
  DrawSurfaceStretched(s, 0, 400, 128, 16, kWhite, 1);
  EXPECT_EQ(Pixel(25, 403), 0xFF00FF00u);
  EXPECT_EQ(Pixel(127, 415), 0xFFFF0000u);
}

TEST_F(GL3D, NewSurfacesStartCleared) {
  const int32_t s = CreateSurface(16, 16);
  ASSERT_TRUE(SetSurfaceTarget(s));
  ClearToColor(kRed);
  ResetSurfaceTarget();
  FreeSurface(s);
  const int32_t t = CreateSurface(16, 16);
  EXPECT_EQ(t, s);
  const auto grab = GrabWholeSurface(t);
  ASSERT_TRUE(grab);
  for (uint32_t p : grab->pixels) ASSERT_EQ(p, 0u);
  EXPECT_EQ(CreateSurface(0, 16), -1);
  EXPECT_EQ(CreateSurface(16, -1), -1);
  EXPECT_EQ(CreateSurface(D3DDevice()->MaxTextureSize() + 1, 16), -1);
}

TEST_F(GL3D, SurfaceCopiesAreClipped) {
  const int32_t a = CreateSurface(32, 8), b = CreateSurface(32, 8);
  ASSERT_TRUE(SetSurfaceTarget(a));
  ClearToColor(kRed);
  SetDrawColor(kGreen);
  DrawRectangle(0, 0, 10, 8, false);
  ASSERT_TRUE(SetSurfaceTarget(b));
  ClearToColor(kBlue);
  ResetSurfaceTarget();
  // Source columns from -10 are skipped: a's columns 0 .. 16 land at 15 .. 31.
  CopySurfacePart(b, 5, 0, a, -10, 0, 30, 8);
  EXPECT_EQ(SurfacePixel(b, 14, 3), kBlue);
  EXPECT_EQ(SurfacePixel(b, 15, 3), kGreen);
  EXPECT_EQ(SurfacePixel(b, 24, 3), kGreen);
  EXPECT_EQ(SurfacePixel(b, 25, 3), kRed);
  EXPECT_EQ(SurfacePixel(b, 31, 7), kRed);
  EXPECT_EQ(SurfacePixel(a, 25, 3), kRed);
  // A destination before 0 skips as many source columns and rows.
  CopySurfacePart(b, -28, -4, a, 0, 0, 32, 8);
  EXPECT_EQ(SurfacePixel(b, 3, 3), kRed);
  EXPECT_EQ(SurfacePixel(b, 4, 3), kBlue);
  EXPECT_EQ(SurfacePixel(b, 3, 4), kBlue);
}

TEST_F(GL3D, ASurfaceCopiedOntoItselfReadsTheOldPixels) {
  const int32_t s = CreateSurface(16, 4);
  ASSERT_TRUE(SetSurfaceTarget(s));
  for (int x = 0; x < 16; ++x) {
    SetDrawColor(uint32_t(x * 16));
    DrawRectangle(x, 0, x + 1, 4, false);
  }
  ResetSurfaceTarget();
  std::vector<uint32_t> column(16);
  for (int x = 0; x < 16; ++x) column[size_t(x)] = uint32_t(x * 16);
  // Copies one after another, wider and then narrower than the ones before.
  struct Copy {
    int to, from, width;
  };
  for (const Copy c : {Copy{3, 0, 8}, Copy{0, 2, 14}, Copy{5, 4, 3}}) {
    CopySurfacePart(s, c.to, 0, s, c.from, 0, c.width, 4);
    const std::vector<uint32_t> before = column;
    for (int i = 0; i < c.width; ++i) column[size_t(c.to + i)] = before[size_t(c.from + i)];
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(SurfacePixel(s, x, 2), column[size_t(x)]) << c.to << " " << c.from << " " << x;
  }
}

TEST_F(GL3D, DrawingIntoASurfaceIn3DModeKeepsTheDepthBuffer) {
  Start3D();
  Square(0, 0, 0, 10, kRed);
  const int32_t s = CreateSurface(16, 16);
  ASSERT_TRUE(SetSurfaceTarget(s));
  ClearToColor(kGreen);
  SetDrawColor(kWhite);
  DrawRectangle(2, 2, 8, 8, false);
  ASSERT_TRUE(ResetSurfaceTarget());
  // The camera is back too: the far square shows around the near one only.
  Square(0, 0, 20, 30, kBlue);
  EXPECT_EQ(Centre(), 0xFFFF0000u);
  EXPECT_EQ(Pixel(320 + 40, 240), 0xFF0000FFu);
}

TEST_F(GL3D, ASavedSurfaceIsABitmapOfItsPixels) {
  const int32_t s = CreateSurface(5, 3);
  ASSERT_TRUE(SetSurfaceTarget(s));
  ClearToColor(0x102030);
  SetDrawColor(kGreen);
  DrawPoint(1, 1);
  ResetSurfaceTarget();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kelvo_surface_" + std::to_string(getpid()));
  const auto grab = GrabWholeSurface(s);
  ASSERT_TRUE(grab);
  ASSERT_TRUE(SaveBitmapFile(*grab, file.string()));
  CBitmap32 image;
  const bool read = ReadBitmapFile(file, image);
  std::filesystem::remove(file);
  ASSERT_TRUE(read);
  ASSERT_EQ(image.width, 5);
  ASSERT_EQ(image.height, 3);
  EXPECT_EQ(image.At(0, 0), 0xFF302010u);
  EXPECT_EQ(image.At(1, 1), 0xFF00FF00u);
  EXPECT_EQ(image.At(4, 2), 0xFF302010u);
  EXPECT_EQ(GrabWholeSurface(s + 1), nullptr);
}

TEST_F(GL3D, AModelReadBackDrawsTheShapesItRecords) {
  Start3D();
  SetLighting(true);
  DefineDirectionalLight(1, kWhite, 0.3, -0.5, 1);
  EnableLight(1, true);
  SetDrawColor(0x40C0FF);
  auto shapes = [](double dx) {
    DrawBlock(-1, -30 + dx, -20, 0, -10 + dx, 0, 20, 1, 1);
    DrawCylinder(-1, true, 16, 0 + dx, -20, 0, 20 + dx, 0, 20, 1, 1);
    DrawEllipsoid(-1, 12, -10 + dx, 5, -5, 10 + dx, 25, 15, 1, 1);
    DrawFloor(-1, -40 + dx, -30, 30, 40 + dx, 30, 30, 1, 1);
    BeginPrimitive3D(4, -1);
    AddVertex3DNormalColor(-40 + dx, 20, -10, 0, 0, -1, kGreen, 1);
    AddVertex3DNormalColor(-30 + dx, 30, -10, 0, 0, -1, kGreen, 1);
    AddVertex3DNormalColor(-20 + dx, 20, -10, 0, 0, -1, kRed, 1);
    EndPrimitive3D();
  };
  shapes(5);
  const auto direct = GrabWholeScreen();

  const int32_t m = CreateModel();
  AddModelBlock(m, -30, -20, 0, -10, 0, 20, 1, 1);
  AddModelCylinder(m, 0, -20, 0, 20, 0, 20, 1, 1, true, 16);
  AddModelEllipsoid(m, -10, 5, -5, 10, 25, 15, 1, 1, 12);
  AddModelFloor(m, -40, -30, 30, 40, 30, 30, 1, 1);
  AddModelPrimitiveBegin(m, 4);
  AddModelVertexNormalColor(m, -40, 20, -10, 0, 0, -1, int32_t(kGreen), 1);
  AddModelVertexNormalColor(m, -30, 30, -10, 0, 0, -1, int32_t(kGreen), 1);
  AddModelVertexNormalColor(m, -20, 20, -10, 0, 0, -1, int32_t(kRed), 1);
  AddModelPrimitiveEnd(m);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kelvo_model_" + std::to_string(getpid()));
  ASSERT_TRUE(SaveModel(m, file.string()));
  const int32_t back = CreateModel();
  ASSERT_TRUE(LoadModel(back, file.string()));
  std::filesystem::remove(file);
  ClearToColor(0);
  ClearZBuffer();
  DrawModel(back, 5, 0, 0, -1);
  const auto model = GrabWholeScreen();
  ASSERT_TRUE(direct && model);
  ASSERT_EQ(direct->pixels.size(), model->pixels.size());
  size_t lit = 0, differ = 0;
  for (size_t i = 0; i < direct->pixels.size(); ++i) {
    if (direct->pixels[i] != kBlack) ++lit;
    if (direct->pixels[i] != model->pixels[i]) ++differ;
  }
  EXPECT_GT(lit, 5000u);
  EXPECT_EQ(differ, 0u);
  EnableLight(1, false);
}
