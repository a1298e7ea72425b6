// The surface table, the render target, drawing, grabbing and copying surfaces,
// on the recording device.
#include "media/Graphics_Surface.h"

#include <gtest/gtest.h>

#include "media/Graphics_3D.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Texture.h"
#include "recording_device_fixture.h"

using platform::TransformKind;

namespace {

// Fixture that looks behind the surface calls: its helpers turn a surface id into the device's own
// texture record, so a test can compare real texels, handles and logged calls instead of trusting
// the table under test. The recorded log grows until ClearLog, which is why tests clear it just
// before the step they check.
class SurfaceTest : public RecordingTest {
 protected:
  // Goes from surface id to texture id to device handle on each call, because a freed id can be
  // given to a new surface with another texture.
  platform::TextureHandle Handle(int32_t id) const { return TextureSurface(SurfaceTexture(id)); }
  // Fills a surface's texels with their own index (row-major over the texture).
  void Number(int32_t id) {
    // The device hands its record out as const. Casting that away lets the test write texels
    // directly, without a drawing or update call. The surface must exist, as the pointer is not
    // checked.
    auto* t = const_cast<platform::RecordingDevice::TextureData*>(rec->Texture(Handle(id)));
    for (size_t i = 0; i < t->texels.size(); ++i) t->texels[i] = uint32_t(i);
  }
  // Rows are as long as the texture, not the surface: a surface 10 wide sits in a texture 16 wide,
  // so texel (2, 1) is at index 18.
  uint32_t Texel(int32_t id, int32_t x, int32_t y) const {
    const auto* t = rec->Texture(Handle(id));
    return t->texels[size_t(y) * size_t(t->width) + size_t(x)];
  }
  // Handles in the order they were bound since the log was last cleared; 0 is the back buffer.
  std::vector<double> TargetsSet() const {
    std::vector<double> out;
    for (const auto* c : rec->Calls("SetRenderTarget")) out.push_back(c->args[0]);
    return out;
  }
};

}  // namespace

TEST_F(SurfaceTest, IdsAreReusedAndSizesChecked) {
  EXPECT_EQ(CreateSurface(10, 10), 0);
  EXPECT_EQ(CreateSurface(20, 5), 1);
  EXPECT_EQ(CreateSurface(30, 30), 2);
  // Ids 1 and 2 stay in use, so the next surface shows whether the hole at 0 is filled or a new id
  // 3 is added.
  FreeSurface(0);
  EXPECT_FALSE(SurfaceExists(0));
  EXPECT_EQ(SurfaceWidth(0), -1);
  EXPECT_EQ(CreateSurface(7, 9), 0);
  EXPECT_EQ(SurfaceWidth(0), 7);
  EXPECT_EQ(SurfaceHeight(0), 9);
  EXPECT_EQ(SurfaceHeight(1), 5);
  EXPECT_GE(SurfaceTexture(1), 0);
  EXPECT_EQ(SurfaceTexture(7), -1);
  EXPECT_EQ(SurfaceTexture(-1), -1);
  // The texture is a cleared render target, large enough.
  const auto* t = rec->Texture(Handle(0));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->renderTarget);
  // Each side is rounded up to a power of two by itself: 7 becomes 8 and 9 becomes 16.
  EXPECT_EQ(t->width, 8);
  EXPECT_EQ(t->height, 16);
  for (uint32_t texel : t->texels) EXPECT_EQ(texel, 0u);

  // Zero and negative sides are refused in either position, and so are sides that are positive but
  // too large.
  const int32_t refused[][2] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {4097, 10}, {10, 1 << 30}};
  for (const auto& size : refused) EXPECT_EQ(CreateSurface(size[0], size[1]), -1) << size[0];
  // Refused sizes must not add to the three surfaces already there.
  EXPECT_EQ(SurfaceCount(), 3);
  FreeAllSurfaces();
  for (int id = 0; id < 3; ++id) EXPECT_FALSE(SurfaceExists(id));
  FreeDevice();
  EXPECT_EQ(CreateSurface(8, 8), -1);
}

TEST_F(SurfaceTest, TargetsAndTheirViewports) {
  const int32_t a = CreateSurface(32, 16), b = CreateSurface(8, 8);
  // An off-centre viewport and projection, so that restoring them later cannot be mistaken for
  // falling back to defaults.
  SetDrawViewport(5, 6, 100, 50);
  SetProjection(5, 6, 100, 50, 0);
  // Both matrices are copied here, since selecting a target overwrites the device's current ones.
  const platform::Matrix view = rec->transforms[size_t(TransformKind::View)];
  const platform::Matrix projection = rec->transforms[size_t(TransformKind::Projection)];
  rec->ClearLog();

  ASSERT_TRUE(SetSurfaceTarget(a));
  EXPECT_EQ(SurfaceTarget(), a);
  EXPECT_EQ(rec->RenderTarget(), Handle(a));
  EXPECT_EQ(rec->GetViewport(), (platform::Viewport{0, 0, 32, 16, 0, 1}));
  // Set after the target was selected, so that a repeated selection which rebuilt the projection
  // would show.
  SetProjection(0, 0, 32, 16, 0);
  const platform::Matrix surfaceProjection = rec->transforms[size_t(TransformKind::Projection)];
  // Already the target: true, and the device is not touched.
  rec->ClearLog();
  ASSERT_TRUE(SetSurfaceTarget(a));
  EXPECT_TRUE(rec->calls.empty());
  EXPECT_EQ(rec->transforms[size_t(TransformKind::Projection)], surfaceProjection);
  // Another surface: the back buffer first, then the new one.
  ASSERT_TRUE(SetSurfaceTarget(b));
  EXPECT_EQ(TargetsSet(), (std::vector<double>{0, double(Handle(b))}));
  EXPECT_EQ(rec->GetViewport().width, 8);
  // Back to the back buffer, with the viewport and projection from before.
  ASSERT_TRUE(ResetSurfaceTarget());
  EXPECT_EQ(SurfaceTarget(), -1);
  EXPECT_EQ(rec->RenderTarget(), 0u);
  EXPECT_EQ(rec->GetViewport(), (platform::Viewport{5, 6, 100, 50, 0, 1}));
  EXPECT_EQ(rec->transforms[size_t(TransformKind::View)], view);
  // This is the projection from before surface a, not the one set while drawing on it: moving from
  // a to b must keep what was saved first.
  EXPECT_EQ(rec->transforms[size_t(TransformKind::Projection)], projection);
  EXPECT_FALSE(ResetSurfaceTarget());  // nothing saved any more

  EXPECT_FALSE(SetSurfaceTarget(5));
  EXPECT_FALSE(SetSurfaceTarget(-1));
  // Freeing the target surface brings the back buffer back.
  ASSERT_TRUE(SetSurfaceTarget(b));
  // The surface is freed while still bound, so the device must let go of it and the saved viewport
  // must return, as with an explicit reset.
  FreeSurface(b);
  EXPECT_EQ(SurfaceTarget(), -1);
  EXPECT_EQ(rec->RenderTarget(), 0u);
  EXPECT_EQ(rec->GetViewport().width, 100);
}

TEST_F(SurfaceTest, ThreeDModeAndDisplayResetsFreeEverySurface) {
  const int32_t a = CreateSurface(8, 8);
  CreateSurface(8, 8);
  // One of the surfaces is the current target, so freeing them all also has to unbind it.
  ASSERT_TRUE(SetSurfaceTarget(a));
  Set3DMode(true);
  EXPECT_FALSE(SurfaceExists(0));
  EXPECT_FALSE(SurfaceExists(1));
  EXPECT_EQ(SurfaceTarget(), -1);
  EXPECT_EQ(rec->RenderTarget(), 0u);
  // The textures must be gone from the device as well, not just the ids from the table.
  EXPECT_EQ(rec->LiveTextures(), 0u);
  EXPECT_EQ(CreateSurface(8, 8), 0);
  ResetDevice();
  EXPECT_FALSE(SurfaceExists(0));
}

TEST_F(SurfaceTest, GrabbingKeepsTheSizeAndMovesThePosition) {
  const int32_t s = CreateSurface(16, 16);
  Number(s);
  // A negative position moves to 0 with the size kept, so -5 with width 10 reads columns 0 to 10,
  // not 0 to 5. Right and bottom are then cut at 16. In the last row 3 + INT32_MAX does not fit in
  // 32 bits and must still end at the edge.
  struct Case {
    int32_t x, y, w, h;
    platform::Rect read;  // empty: nothing grabbed
  } cases[] = {
      {-5, -5, 10, 10, {0, 0, 10, 10}},
      {4, 2, 3, 5, {4, 2, 7, 7}},
      {10, 10, 20, 20, {10, 10, 16, 16}},
      {16, 0, 4, 4, {}},
      {0, 0, 0, 5, {}},
      {3, 3, INT32_MAX, INT32_MAX, {3, 3, 16, 16}},
  };
  for (const Case& c : cases) {
    rec->ClearLog();
    const auto bitmap = GrabSurface(s, c.x, c.y, c.w, c.h);
    if (c.read.Width() == 0) {
      EXPECT_EQ(bitmap, nullptr) << c.x << "," << c.y;
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixelFormat, TPixelFormat::pf32bit);
    ASSERT_EQ(bitmap->width, c.read.Width());
    ASSERT_EQ(bitmap->height, c.read.Height());
    const auto& read = rec->Calls("ReadPixels").back()->args;
    EXPECT_EQ(read[1], c.read.left);
    EXPECT_EQ(read[2], c.read.top);
    // The first and last pixels together fix position, size and row order. For the rectangle (4,
    // 2) to (7, 7) they are 2 x 16 + 4 = 36 and 6 x 16 + 6 = 102.
    EXPECT_EQ(bitmap->pixels[0], Texel(s, c.read.left, c.read.top));
    EXPECT_EQ(bitmap->pixels.back(), Texel(s, c.read.right - 1, c.read.bottom - 1));
  }
  EXPECT_EQ(GrabSurface(9, 0, 0, 4, 4), nullptr);
  EXPECT_EQ(GrabWholeSurface(s)->width, 16);
  // A pixel as a BGR colour.
  auto* t = const_cast<platform::RecordingDevice::TextureData*>(rec->Texture(Handle(s)));
  t->texels[2 * 16 + 3] = 0x80112233;
  // Alpha 0x80 is dropped and red 0x11 moves to the low byte, giving 0x332211.
  EXPECT_EQ(SurfacePixel(s, 3, 2), 0x332211u);
  // Column 16 is one past the right edge; outside pixels read as 0, like those of a missing
  // surface.
  EXPECT_EQ(SurfacePixel(s, 16, 2), 0u);
  EXPECT_EQ(SurfacePixel(4, 0, 0), 0u);
}

TEST_F(SurfaceTest, CopiesAreClippedToBothSurfaces) {
  const int32_t src = CreateSurface(40, 30), dst = CreateSurface(50, 20);
  // x, y is the destination corner; xs, ys, ws, hs the source rectangle. In the second row 10 of
  // 30 columns lie left of the source, so 20 are copied and the destination moves from 5 to 15. In
  // the last row INT32_MIN + INT32_MAX is -1: the copy ends left of the destination, and negating
  // that x would overflow.
  struct Case {
    int32_t x, y, xs, ys, ws, hs;
    platform::Rect from;  // empty: nothing copied
    int32_t tx, ty;
  } cases[] = {
      {5, 5, 0, 0, 10, 10, {0, 0, 10, 10}, 5, 5},
      // Source columns before 0 shift the destination instead.
      {5, 0, -10, 0, 30, 5, {0, 0, 20, 5}, 15, 0},
      // Cut at the source's right and bottom edges.
      {0, 0, 30, 25, 100, 100, {30, 25, 40, 30}, 0, 0},
      // Destination before 0 skips source columns and rows.
      {-4, -3, 0, 0, 10, 10, {4, 3, 10, 10}, 0, 0},
      // Cut at the destination's edges.
      {45, 15, 0, 0, 20, 20, {0, 0, 5, 5}, 45, 15},
      {50, 0, 0, 0, 5, 5, {}, 0, 0},
      {0, 0, 40, 0, 5, 5, {}, 0, 0},
      {0, 0, 0, 0, 0, 5, {}, 0, 0},
      {INT32_MIN, 0, 0, 0, INT32_MAX, 5, {}, 0, 0},
  };
  for (const Case& c : cases) {
    rec->ClearLog();
    CopySurfacePart(dst, c.x, c.y, src, c.xs, c.ys, c.ws, c.hs);
    const auto copies = rec->Calls("CopyRect");
    if (c.from.Width() == 0) {
      EXPECT_TRUE(copies.empty()) << c.x << " " << c.xs;
      continue;
    }
    ASSERT_EQ(copies.size(), 1u) << c.x << " " << c.xs;
    // Logged as source handle, the four edges of the source rectangle, destination handle,
    // destination corner.
    const auto& a = copies[0]->args;
    EXPECT_EQ(a[0], double(Handle(src)));
    EXPECT_EQ((platform::Rect{int32_t(a[1]), int32_t(a[2]), int32_t(a[3]), int32_t(a[4])}), c.from)
        << c.x << " " << c.xs;
    EXPECT_EQ(a[5], double(Handle(dst)));
    EXPECT_EQ(a[6], c.tx);
    EXPECT_EQ(a[7], c.ty);
  }
  rec->ClearLog();
  CopySurface(dst, 1, 2, src);
  ASSERT_EQ(rec->Calls("CopyRect").size(), 1u);
  EXPECT_EQ(rec->Calls("CopyRect")[0]->args[3], 40);  // the whole width, and the 18 rows left
  EXPECT_EQ(rec->Calls("CopyRect")[0]->args[4], 18);
  CopySurface(dst, 0, 0, 9);
  CopySurface(9, 0, 0, src);
  // The log was not cleared, so a count still at 1 means that neither a missing source nor a
  // missing destination reached the device.
  EXPECT_EQ(rec->Calls("CopyRect").size(), 1u);
}

TEST_F(SurfaceTest, ACopyOntoItselfReadsTheRectangleAsItWas) {
  const int32_t s = CreateSurface(16, 16);
  Number(s);
  const uint32_t before = Texel(s, 2, 0);
  CopySurfacePart(s, 3, 0, s, 0, 0, 8, 1);
  EXPECT_EQ(Texel(s, 5, 0), before);
  // Columns 0 to 7 go to 3 to 10 and overlap. Copying left to right in place would pass this test
  // at column 5 but leave 1 here, since columns 4 and 7 would already be overwritten.
  EXPECT_EQ(Texel(s, 10, 0), 7u);
}

TEST_F(SurfaceTest, DrawingASurfaceDrawsItsTexture) {
  const int32_t s = CreateSurface(10, 20);
  // A zero width, a negative height and a missing surface must each draw nothing; the log is
  // checked once for all three.
  DrawSurfaceStretched(s, 0, 0, 0, 5, 0xFFFFFF, 1);
  DrawSurfaceStretched(s, 0, 0, 5, -1, 0xFFFFFF, 1);
  DrawSurface(7, 0, 0);
  EXPECT_TRUE(rec->Calls("DrawPrimitiveUP").empty());
  DrawSurfaceStretched(s, 100, 50, 20, 10, 0xFFFFFF, 1);
  const auto& v = LastDraw().vertices;
  EXPECT_FLOAT_EQ(v[0].x, 99.5f);
  // The given size replaces the surface's own 10 x 20: 100 + 20, less the half-pixel shift.
  EXPECT_FLOAT_EQ(v[2].x, 119.5f);
  EXPECT_FLOAT_EQ(v[2].y, 59.5f);
  // Degrees here, radians below: a quarter turn puts the right edge above the anchor.
  DrawSurfaceExt(s, 100, 100, 1, 1, 90, 0xFFFFFF, 1);
  // The top-right corner is (9.5, -0.5) from the anchor; turned by 90 degrees it becomes (-0.5,
  // -9.5), hence 99.5 and 90.5.
  EXPECT_NEAR(LastDraw().vertices[1].x, 99.5, 1e-4);
  EXPECT_NEAR(LastDraw().vertices[1].y, 100.5 - 10, 1e-4);
  DrawSurfacePart(s, 2, 4, 5, 5, 0, 0, 1, 1, 0xFFFFFF, 1);
  // Coordinates are fractions of the 16 x 32 texture, not of the 10 x 20 surface.
  EXPECT_FLOAT_EQ(LastDraw().vertices[0].u, 2.0f / 16);
  EXPECT_FLOAT_EQ(LastDraw().vertices[0].v, 4.0f / 32);
  EXPECT_EQ(LastDraw().args[4], double(Handle(s)));
}
