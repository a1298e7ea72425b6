// Frames, transitions, render settings and the built-in matrix maths, on the
// recording device.
#include "media/Graphics_D3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "media/Graphics_D3DX8.h"
#include "media/Graphics_Sync.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Display.h"
#include "recording_device_fixture.h"
#include "tests/support/fake_window_support.h"

using platform::RenderState;
using platform::StageState;

namespace {

// A frameless form of 640 x 480.
struct FixedHost : FakeWindowHost {
  FixedHost() { w = 640, h = 480; }
};

// Region and drawing area are both 640 x 480 at scale 1, so a source rectangle and its destination
// can be compared without any scaling.
class FrameTest : public RecordingTest {
 protected:
  // The member frame_services is built with the fixture, before this runs, so AttachWindow already
  // finds the replaced services. The log is cleared last so that tests see only the calls they
  // cause.
  void SetUp() override {
    RecordingTest::SetUp();
    AttachWindow(nullptr);
    SetRegionScale(1, false);
    SetRegionSize(640, 480, false);
    rec->ClearLog();
  }
  // Reads the logged Present arguments in call order: 0 to 3 are the source rectangle and 4 to 7
  // the destination, each as left, top, right, bottom rather than as a width and height.
  std::vector<platform::Rect> Presents(bool source) const {
    std::vector<platform::Rect> out;
    for (auto* c : rec->Calls("Present")) {
      const size_t o = source ? 0 : 4;
      out.push_back(platform::Rect{int32_t(c->args[o]), int32_t(c->args[o + 1]),
                                   int32_t(c->args[o + 2]), int32_t(c->args[o + 3])});
    }
    return out;
  }
  // Counts vertical blank waits. Each test gets a new fixture, so it starts at 0; loops inside a
  // test must zero it themselves.
  int waits = 0;
  // The vertical_blank hook captures this to reach waits, so the hooks must not outlive the
  // fixture; holding them as a member ties the two together.
  platform::ScopedServices frame_services{{
      .window_host = [](platform::Window*) -> std::unique_ptr<platform::WindowHost> {
        return std::make_unique<FixedHost>();
      },
      .vertical_blank = [this] { ++waits; },
  }};
};

}  // namespace

TEST_F(FrameTest, EndFramePresentsTheDrawingAreaIntoTheRegion) {
  SetSynchronization(false);
  ASSERT_TRUE(EndFrame());
  auto src = Presents(true), dst = Presents(false);
  ASSERT_EQ(src.size(), 1u);
  EXPECT_EQ(src[0], (platform::Rect{0, 0, 640, 480}));
  EXPECT_EQ(dst[0], (platform::Rect{0, 0, 640, 480}));
  // With synchronization off EndFrame must not wait; the same call below waits once when it is on.
  EXPECT_EQ(waits, 0);
  SetSynchronization(true);
  EndFrame();
  EXPECT_EQ(waits, 1);
  SetSynchronization(false);
  // A failed present resets the device once.
  rec->presentResult = false;
  // Dropping the earlier presents leaves only what the failing EndFrame does in the log.
  rec->ClearLog();
  EndFrame();
  EXPECT_EQ(rec->Calls("Reset").size(), 1u);
  rec->ClearLog();
  // presentResult has not been set back to true, yet this call must not bring on another Reset.
  PresentFrame();
  EXPECT_TRUE(rec->Calls("Reset").empty());
}

// Kinds 1 to 13 are transitions; 0 and 14, just outside that range, must fall back to a single
// plain present without waiting.
TEST_F(FrameTest, TransitionsPresentEightyOneTimes) {
  for (int kind : {0, 14}) {
    rec->ClearLog();
    waits = 0;
    ASSERT_TRUE(FinishFrame(kind));
    EXPECT_EQ(Presents(true).size(), 1u) << kind;
    EXPECT_EQ(waits, 0);
  }
  // Synchronization is off here, yet 81 waits are expected: a transition waits at every present
  // whatever that setting says.
  SetSynchronization(false);
  for (int kind = 1; kind <= 13; ++kind) {
    rec->ClearLog();
    waits = 0;
    ASSERT_TRUE(FinishFrame(kind));
    EXPECT_EQ(Presents(true).size(), 81u) << kind;
    EXPECT_EQ(waits, 81) << kind;
    // Whatever path a kind takes, its last present shows the whole area, so no strip of the old
    // picture can remain.
    EXPECT_EQ(Presents(true).back(), (platform::Rect{0, 0, 640, 480}));
  }
  // Steps count from 1, so step n is entry n - 1 of the logged presents.
  struct Case {
    int kind, step;
    platform::Rect source, dest;
  };
  // A step is an eightieth of the size. Kind 1 at step 40 shows 640 x 40 / 80 = 320 columns from
  // the left; kind 2 at step 20 shows 160 from the right, starting at 640 - 160 = 480. In kinds 6
  // and 9 source and destination differ because the picture slides in: at step 20 of kind 6 its
  // rightmost 160 columns land at the left edge.
  const Case cases[] = {
      {1, 40, {0, 0, 320, 480}, {0, 0, 320, 480}},
      {2, 20, {480, 0, 640, 480}, {480, 0, 640, 480}},
      {4, 40, {0, 240, 640, 480}, {0, 240, 640, 480}},
      {5, 40, {160, 120, 480, 360}, {160, 120, 480, 360}},
      {6, 20, {480, 0, 640, 480}, {0, 0, 160, 480}},
      {9, 20, {0, 0, 640, 120}, {0, 360, 640, 480}},
      {10, 1, {8, 0, 16, 480}, {8, 0, 16, 480}},
      {10, 40, {0, 0, 0, 480}, {0, 0, 0, 480}},  // the empty step
      {11, 1, {632, 0, 640, 480}, {632, 0, 640, 480}},
      {13, 40, {0, 480, 640, 480}, {0, 480, 640, 480}},
      {12, 60, {0, 0, 640, 240}, {0, 0, 640, 240}},
  };
  for (const Case& c : cases) {
    // Each row replays its whole transition, so the log must be empty for the index to match the
    // step.
    rec->ClearLog();
    FinishFrame(c.kind);
    // Packs both numbers into one label: kind 10, step 1 reads 1001.
    SCOPED_TRACE(c.kind * 100 + c.step);
    EXPECT_EQ(Presents(true)[size_t(c.step - 1)], c.source);
    EXPECT_EQ(Presents(false)[size_t(c.step - 1)], c.dest);
  }
}

TEST_F(FrameTest, RenderStatesApplyInOrder) {
  // This setter sends states itself, so the log is cleared before the call whose order is under
  // test.
  SetBlendModeExt(5, 6);
  rec->ClearLog();
  ApplyRenderStates();
  std::vector<int> order;
  // Only the state identifiers are kept, in the order sent; other device calls in between do not
  // affect the comparison.
  for (const auto& c : rec->calls)
    if (c.name == "SetRenderState") order.push_back(int(c.args[0]));
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(order[0], int(RenderState::AlphaBlendEnable));
  EXPECT_EQ(order[1], int(RenderState::CullMode));
  EXPECT_EQ(order[2], int(RenderState::SrcBlend));
  EXPECT_EQ(order[3], int(RenderState::DestBlend));
  EXPECT_EQ(order[4], int(RenderState::Lighting));
  EXPECT_EQ(order[5], int(RenderState::ShadeMode));
}

TEST_F(FrameTest, BlendModes) {
  // Each row is a mode, its source factor and its destination factor. Mode 7 is not a known mode
  // and gives the same pair as mode 0.
  const int expect[][3] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}};
  for (auto& e : expect) {
    SetBlendMode(e[0]);
    EXPECT_EQ(rec->renderStates[size_t(RenderState::SrcBlend)], uint32_t(e[1])) << e[0];
    EXPECT_EQ(rec->renderStates[size_t(RenderState::DestBlend)], uint32_t(e[2])) << e[0];
  }
  SetBlendModeExt(2, 2);
  // This 2 is the value that must still be on the device after the refused pair below.
  EXPECT_EQ(rec->renderStates[size_t(RenderState::SrcBlend)], 2u);
  // Values the device has no factor for are stored but never sent.
  SetBlendModeExt(99, -4);
  EXPECT_EQ(BlendSource(), 99);
  EXPECT_EQ(rec->renderStates[size_t(RenderState::SrcBlend)], 2u);
  // Replaces the stored 99 and -4, so they do not stay behind as the current factors.
  SetBlendMode(0);
}

TEST_F(FrameTest, SettersWithAndWithoutDevice) {
  SetTextureRepeat(true);
  EXPECT_EQ(rec->stageStates[size_t(StageState::AddressU)], 1u);
  SetTextureRepeat(false);
  SetTextureBlending(false);
  EXPECT_EQ(rec->stageStates[size_t(StageState::ColorOp)], 2u);
  SetTextureBlending(true);
  EXPECT_EQ(rec->stageStates[size_t(StageState::ColorOp)], 4u);
  SetShading(false);
  EXPECT_EQ(rec->renderStates[size_t(RenderState::ShadeMode)], 1u);
  SetShading(true);

  // From here on the setters differ: culling is dropped entirely without a device, while lighting
  // is remembered. The frame calls, the reset and the grab report failure instead.
  FreeDevice();
  SetCulling(true);  // ignored without a device, flag included
  EXPECT_FALSE(Culling());
  SetLighting(true);  // stored all the same
  EXPECT_TRUE(Lighting());
  SetLighting(false);
  EXPECT_FALSE(StartFrame());
  EXPECT_FALSE(EndFrame());
  EXPECT_FALSE(PresentFrame());
  EXPECT_FALSE(ResetDevice());
  EXPECT_FALSE(GrabScreen(0, 0, 1, 1));
}

TEST_F(FrameTest, FogNeedsTableFog) {
  // The colour is given with red in the low byte, so 0x0000FF reaches the device as opaque red,
  // 0xFFFF0000.
  SetFog(true, 0x0000FF, 10, 100);
  EXPECT_TRUE(FogEnabled());
  EXPECT_EQ(rec->renderStates[size_t(RenderState::FogColor)], 0xFFFF0000u);
  // Fog is still on from the call above, so the refused request must also switch it off on the
  // device, not merely return early.
  rec->tableFog = false;
  SetFog(true, 0, 0, 1);
  EXPECT_FALSE(FogEnabled());
  EXPECT_EQ(rec->renderStates[size_t(RenderState::FogEnable)], 0u);
}

namespace {
// At namespace scope the counter outlives the test, and the handler that increments it needs no
// capture.
int g_surfacesFreed = 0;
}

// A reset calls the registered handler exactly once, while the texture id stays valid and the
// viewport set beforehand is still in force afterwards.
TEST_F(FrameTest, ResetDropsSurfacesAndKeepsTextures) {
  const int32_t id = NewTexture(8, 8, false);
  g_surfacesFreed = 0;
  SetBeforeResetHandler([] { ++g_surfacesFreed; });
  SetDrawViewport(10, 10, 100, 100);
  ASSERT_TRUE(ResetDevice());
  EXPECT_EQ(g_surfacesFreed, 1);
  EXPECT_TRUE(TextureExists(id));
  EXPECT_EQ(rec->GetViewport().x, 10);
}

TEST_F(FrameTest, DrawingSizeIsClampedToTheDisplay) {
  SetDrawingSize(100000, 100000);
  EXPECT_LE(DrawingWidth(), 100000);
  EXPECT_EQ(DrawingWidth(), 1024);  // the desktop without a display
  rec->ClearLog();
  // The request is clamped to the size already in use, so nothing changes and no viewport is sent.
  SetDrawingSize(100000, 100000);
  EXPECT_TRUE(rec->Calls("SetViewport").empty());
  SetDrawingSize(640, 480);
  EXPECT_EQ(rec->GetViewport().width, 640);
}

TEST(D3DX, Matrices) {
  // Row vectors are multiplied from the left, so the offset is simply added: (1, 1, 1) becomes (2,
  // 3, 4).
  const TMatrix t = D3DXMatrixTranslation(1, 2, 3);
  const TVector3 p = D3DXVec3TransformCoord({1, 1, 1}, t);
  EXPECT_FLOAT_EQ(p.x, 2);
  EXPECT_FLOAT_EQ(p.z, 4);
  // Rotation about z by 90 degrees takes x to y (row vectors, left-handed).
  const TVector3 r =
      D3DXVec3TransformCoord({1, 0, 0}, D3DXMatrixRotationZ(std::numbers::pi_v<float> / 2));
  EXPECT_NEAR(r.x, 0, 1e-6);
  EXPECT_NEAR(r.y, 1, 1e-6);
  // Rotation about an arbitrary axis must agree with the dedicated x rotation when that axis is x;
  // both take y to z.
  const TVector3 ax = D3DXVec3TransformCoord(
      {0, 1, 0}, D3DXMatrixRotationAxis({1, 0, 0}, std::numbers::pi_v<float> / 2));
  const TVector3 rx =
      D3DXVec3TransformCoord({0, 1, 0}, D3DXMatrixRotationX(std::numbers::pi_v<float> / 2));
  EXPECT_NEAR(ax.z, rx.z, 1e-6);
  EXPECT_NEAR(rx.z, 1, 1e-6);
  // The left factor applies first: y is scaled to 2, then moved by 2 to give 4. The opposite order
  // would give (1 + 2) x 2 = 6.
  const TMatrix m = D3DXMatrixMultiply(D3DXMatrixScaling(2, 2, 2), t);
  EXPECT_FLOAT_EQ(D3DXVec3TransformCoord({1, 1, 1}, m).y, 4);

  // The 2D view: room (0, 0) to the top-left of the clip square, (640, 480) to the
  // bottom-right, depth 0 in range.
  const TMatrix view = D3DXMatrixLookAtLH({320, 240, -16000}, {320, 240, 0}, {0, 1, 0});
  // The negative height turns y over, since room y grows downward: the top edge lies at -240 from
  // the eye, and -240 x 2 / -480 = 1.
  const TMatrix proj = D3DXMatrixOrthoLH(640, -480, 1, 32000);
  const TMatrix vp = D3DXMatrixMultiply(view, proj);
  const TVector3 tl = D3DXVec3TransformCoord({0, 0, 0}, vp);
  const TVector3 br = D3DXVec3TransformCoord({640, 480, 0}, vp);
  EXPECT_NEAR(tl.x, -1, 1e-5);
  EXPECT_NEAR(tl.y, 1, 1e-5);
  EXPECT_NEAR(br.x, 1, 1e-5);
  EXPECT_NEAR(br.y, -1, 1e-5);
  // The eye is 16000 away, so the depth is 15999 / 31999, about one half.
  EXPECT_GT(tl.z, 0);
  EXPECT_LT(tl.z, 1);
  const TMatrix persp = D3DXMatrixPerspectiveLH(2, 2, 1, 100);
  // After the division by w, the near plane maps to depth 0 and the far plane to 1.
  EXPECT_NEAR(D3DXVec3TransformCoord({1, 1, 1}, persp).z, 0, 1e-6);
  EXPECT_NEAR(D3DXVec3TransformCoord({1, 1, 100}, persp).z, 1, 1e-5);
  // The first element is the cotangent of half the angle at aspect 1, and cot 45 degrees is 1.
  const TMatrix fov = D3DXMatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, 1, 1, 100);
  EXPECT_NEAR(fov[0], 1, 1e-6);
}

TEST(D3DX, TextureRequirements) {
  platform::RecordingDevice device;
  device.maxTextureSize = 256;
  struct Case {
    int32_t w, h;
    bool ok;
    int32_t tw, th;
  };
  // Each side is rounded up to a power of two on its own, so 1 x 200 becomes 1 x 256. A side of
  // 257 is over the device limit of 256, and sides of zero or less are refused.
  const Case cases[] = {{10, 10, true, 16, 16}, {1, 200, true, 1, 256}, {16, 16, true, 16, 16},
                        {257, 1, false, 0, 0},  {0, 5, false, 0, 0},    {-3, 5, false, 0, 0}};
  for (const Case& c : cases) {
    // The sizes are passed as variables because the check writes the rounded values back; they are
    // compared only when it succeeds.
    int32_t w = c.w, h = c.h;
    EXPECT_EQ(D3DXCheckTextureRequirements(device, w, h), c.ok) << c.w << "x" << c.h;
    if (c.ok) {
      EXPECT_EQ(w, c.tw);
      EXPECT_EQ(h, c.th);
    }
  }
}
