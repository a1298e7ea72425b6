// The texture table and the quad routines, on the recording device.
#include "media/Graphics_Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "media/Graphics_D3D.h"
#include "media/Graphics_Surface.h"
#include "recording_device_fixture.h"

using TextureTable = RecordingTest;
using TextureDraw = RecordingTest;

TEST_F(TextureTable, IdsAreReusedLowestFirst) {
  EXPECT_EQ(NewTexture(4, 4, false), 0);
  EXPECT_EQ(NewTexture(4, 4, false), 1);
  EXPECT_EQ(NewTexture(4, 4, false), 2);
  FreeTexture(1);
  EXPECT_FALSE(TextureExists(1));
  EXPECT_EQ(NewTexture(8, 8, false), 1);
  EXPECT_EQ(NewTexture(8, 8, false), 3);
  EXPECT_EQ(TextureCount(), 4);
  EXPECT_EQ(rec->LiveTextures(), 4u);
}

TEST_F(TextureTable, SizesAndFractions) {
  const int32_t id = NewTexture(10, 20, false);
  const RTexture* t = TextureEntry(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->textureWidth, 16);
  EXPECT_EQ(t->textureHeight, 32);
  EXPECT_DOUBLE_EQ(TextureWidthFraction(id), 0.625);
  EXPECT_DOUBLE_EQ(TextureHeightFraction(id), 0.625);
  EXPECT_DOUBLE_EQ(TextureWidthFraction(-1), 1.0);
  // Beyond the device's largest texture, and non-positive sizes, are refused.
  rec->maxTextureSize = 64;
  EXPECT_EQ(NewTexture(65, 1, false), -1);
  EXPECT_EQ(NewTexture(0, 1, false), -1);
  EXPECT_EQ(NewTexture(64, 64, false), 1);  // the slot a refused texture added
}

TEST_F(TextureTable, FillRepeatsOneColumnAndRow) {
  CBitmap32 image;
  image.Allocate(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) image.At(x, y) = 0xFF000000u | uint32_t(y * 16 + x);
  const int32_t id = TextureFromBitmap(&image);
  ASSERT_GE(id, 0);
  const auto* data = rec->Texture(TextureSurface(id));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->width, 16);
  auto texel = [&](int x, int y) { return data->texels[size_t(y * 16 + x)]; };
  EXPECT_EQ(texel(3, 4), image.At(3, 4));
  EXPECT_EQ(texel(10, 4), image.At(9, 4));   // repeated column
  EXPECT_EQ(texel(4, 10), image.At(4, 9));   // repeated row
  EXPECT_EQ(texel(10, 10), image.At(9, 9));  // and their corner
  EXPECT_EQ(texel(11, 4), 0u);               // beyond: untouched, cleared when made
  EXPECT_EQ(texel(4, 11), 0u);

  // An image of the texture's size is loaded without a copy.
  CBitmap32 exact;
  exact.Allocate(16, 16, 0xFF123456);
  rec->ClearLog();
  const int32_t same = TextureFromBitmap(&exact);
  auto updates = rec->Calls("UpdateTexture");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]->args[3], 16);
  EXPECT_EQ(rec->Texture(TextureSurface(same))->texels[255], 0xFF123456u);
}

TEST_F(TextureTable, AlphaMapsAreWhite) {
  const unsigned char alpha[4] = {0, 64, 128, 255};
  const int32_t id = TextureFromAlphaMap(2, 2, alpha);
  const auto* data = rec->Texture(TextureSurface(id));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->texels[0], 0x00FFFFFFu);
  EXPECT_EQ(data->texels[1], 0x40FFFFFFu);
  EXPECT_EQ(data->texels[size_t(data->width)], 0x80FFFFFFu);
  EXPECT_EQ(TextureFromAlphaMap(-1, 2, alpha), -1);
  EXPECT_EQ(TextureFromBitmap(nullptr), -1);
}

TEST_F(TextureTable, FreeingAfterTheDeviceIsGoneDoesNothing) {
  const int32_t id = NewTexture(4, 4, false);
  FreeDevice();
  FreeTexture(id);  // must not reach a device
  EXPECT_FALSE(TextureExists(id));
  EXPECT_EQ(D3DDevice(), nullptr);
}

TEST_F(TextureDraw, QuadsShiftByHalfAPixel) {
  const int32_t id = NewTexture(10, 10, false);
  rec->ClearLog();
  DrawTexture(id, 5, 7);
  const auto& d = LastDraw();
  EXPECT_EQ(d.args[0], double(platform::PrimitiveType::TriangleFan));
  EXPECT_EQ(d.args[1], 2);
  EXPECT_EQ(d.args[3], double(platform::kFvfXyzDiffuseTex1));
  ASSERT_EQ(d.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(d.vertices[0].x, 4.5f);
  EXPECT_FLOAT_EQ(d.vertices[0].y, 6.5f);
  EXPECT_FLOAT_EQ(d.vertices[2].x, 14.5f);
  EXPECT_FLOAT_EQ(d.vertices[2].y, 16.5f);
  EXPECT_FLOAT_EQ(d.vertices[2].u, 0.625f);
  EXPECT_EQ(d.vertices[0].color, 0xFFFFFFFFu);
  // Addressing is forced to clamp.
  EXPECT_EQ(rec->stageStates[size_t(platform::StageState::AddressU)], 3u);
}

TEST_F(TextureDraw, ExtScalesRotatesAndTints) {
  const int32_t id = NewTexture(10, 10, false);
  DrawTextureExt(id, 0x0000FF, 2, 3, 100, 100, 2, 1, 0.005, 0.5);
  auto d = LastDraw();
  EXPECT_FLOAT_EQ(d.vertices[0].x, 100 - 4 - 0.5f);
  EXPECT_FLOAT_EQ(d.vertices[0].y, 100 - 3 - 0.5f);
  EXPECT_FLOAT_EQ(d.vertices[1].x, 100 - 4.5f + 20);
  EXPECT_EQ(d.vertices[0].color, 0x80FF0000u);
  // A quarter turn: the offset (dx, 0) lands straight above the anchor.
  DrawTextureExt(id, 0xFFFFFF, 0, 0, 100, 100, 1, 1, std::numbers::pi / 2, 1);
  d = LastDraw();
  const float dx = 10 - 0.5f, dy = -0.5f;  // top-right corner offset
  EXPECT_NEAR(d.vertices[1].x, 100 + dy, 1e-4);
  EXPECT_NEAR(d.vertices[1].y, 100 - dx, 1e-4);
}

TEST_F(TextureDraw, PartAndGeneralCoordinates) {
  const int32_t id = NewTexture(10, 10, false);
  DrawTextureGeneral(id, 0x0000FF, 0x00FF00, 2, 4, 4, 8, 10, 10, 1, 1, 0, 0xFF0000, 0xFFFFFF, 1);
  const auto& d = LastDraw();
  EXPECT_FLOAT_EQ(d.vertices[0].u, 2.0f / 16);
  EXPECT_FLOAT_EQ(d.vertices[2].u, 6.0f / 16);
  EXPECT_FLOAT_EQ(d.vertices[2].v, 12.0f / 16);
  EXPECT_FLOAT_EQ(d.vertices[2].x, 10 + 4 - 0.5f);
  EXPECT_EQ(d.vertices[0].color, 0xFFFF0000u);
  EXPECT_EQ(d.vertices[1].color, 0xFF00FF00u);
  EXPECT_EQ(d.vertices[2].color, 0xFF0000FFu);
  EXPECT_EQ(d.vertices[3].color, 0xFFFFFFFFu);
}

TEST_F(TextureDraw, TiledColumnsStartOnTheGrid) {
  const int32_t id = NewTexture(32, 32, false);
  struct Case {
    double regionLeft;
    float firstX;
    size_t columns;
  };
  // x = 5, tile 32: the grid runs ... -27, 5, 37, 69, 101 ...
  const Case cases[] = {{0, -27.5f, 3}, {100, 68.5f, 3}};
  for (const Case& c : cases) {
    rec->ClearLog();
    DrawTextureTiled(id, true, false, 0, 0, 5, 0, 1, 1, c.regionLeft, 0, 64, 64, 0xFFFFFF, 1);
    const auto draws = rec->Calls("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), c.columns) << c.regionLeft;
    EXPECT_FLOAT_EQ(draws[0]->vertices[0].x, c.firstX);
  }
  // Both directions: a 2 x 2 grid over a 40 x 40 region from (0, 0) with tile 32.
  rec->ClearLog();
  DrawTextureTiled(id, true, true, 0, 0, 0, 0, 1, 1, 0, 0, 40, 40, 0xFFFFFF, 1);
  EXPECT_EQ(rec->Calls("DrawPrimitiveUP").size(), 4u);
  // A tile narrower than a pixel draws nothing.
  const int32_t wide = NewTexture(40, 8, false);
  rec->ClearLog();
  DrawTextureTiled(wide, true, true, 0, 0, 0, 0, 0.01, 1, 0, 0, 64, 64, 0xFFFFFF, 1);
  EXPECT_TRUE(rec->Calls("DrawPrimitiveUP").empty());
}

TEST_F(TextureDraw, TilesCoverWhatTheTargetShowsNeverTheWholeRegion) {
  // A region two billion pixels wide, tiled across by 32-pixel columns: only
  // the columns the current view and target show are drawn (and one more
  // each side at most, within a quad's reach), on the same grid.
  const int32_t id = NewTexture(32, 32, false);
  const int32_t surface = CreateSurface(64, 64);
  ASSERT_GE(surface, 0);
  constexpr double kWide = 2146959360;  // a room width a damaged save can give
  struct Case {
    const char* name;
    std::function<void()> view;
    double shown_left, shown_right;  // the room's columns that must be covered
    size_t most;                     // columns drawn at most
  };
  const Case cases[] = {
      {"the drawing area", [] {}, 0, 640, 22},
      {"a view further on", [] { SetProjection(1000, 0, 640, 480, 0); }, 1000, 1640, 23},
      {"a view shown at half size",
       [] {
         SetDrawViewport(0, 0, 320, 240);
         SetProjection(0, 0, 640, 480, 0);
       },
       0, 640, 22},
      {"a view twice as large as its port", [] { SetProjection(0, 0, 1280, 960, 0); }, 0, 1280, 42},
      {"a turned view", [] { SetProjection(0, 0, 640, 480, 30); }, 0, 720, 40},
      {"views off in a room wider than the area",
       [] {
         SetDrawViewport(0, 0, 2146959360, 480);
         SetProjection(0, 0, 2146959360, 480, 0);
       },
       0, 640, 22},
      {"a surface as the target", [surface] { SetSurfaceTarget(surface); }, 0, 64, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDrawViewport(0, 0, 640, 480);
    SetProjection(0, 0, 640, 480, 0);
    c.view();
    rec->ClearLog();
    DrawTextureTiled(id, true, false, 0, 0, 5, 0, 1, 1, 0, 0, kWide, 64, 0xFFFFFF, 1);
    ResetSurfaceTarget();
    const auto draws = rec->Calls("DrawPrimitiveUP");
    ASSERT_FALSE(draws.empty());
    EXPECT_LE(draws.size(), c.most);
    // On the grid through x = 5, covering what is shown.
    EXPECT_FLOAT_EQ(std::fmod(draws.front()->vertices[0].x + 0.5f - 5, 32.0f), 0);
    EXPECT_LE(draws.front()->vertices[0].x, c.shown_left);
    EXPECT_GE(draws.back()->vertices[1].x, c.shown_right);
  }
}
