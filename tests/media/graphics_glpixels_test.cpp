// Pixel tests on the GL device: drawn offscreen, read back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "base/Graphics_Bitmap32.h"
#include "base/Support_Scope.h"
#include "gl_pixels_fixture.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Sync.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_GLHeaders.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_WindowFrame.h"
#include "start/Run_State.h"

using gltest::Near;
using gltest::Pixel;

namespace graphics_glpixels_test {
namespace {

// Textures interpolated.
class GLPixels : public GLPixelsTest {
 protected:
  void SetUp() override {
    GLPixelsTest::SetUp();
    if (!IsSkipped()) SetTextureInterpolation(true);
  }
};

constexpr uint32_t kBlack = 0xFF000000;

}  // namespace

TEST_F(GLPixels, ContextIsRealGL) {
  EXPECT_GE(D3DDevice()->MaxTextureSize(), 2048);
  EXPECT_EQ(D3DDevice()->BackBufferWidth(), 640);
}

TEST_F(GLPixels, SpriteQuadsLandOnExactPixels) {
  // A 3 x 2 image of distinct colours in a 4 x 2 texture, drawn with linear filtering:
  // texel centres meet pixel centres, so nothing blurs.
  CBitmap32 image;
  image.Allocate(3, 2);
  image.pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  const int32_t id = TextureFromBitmap(&image);
  ASSERT_GE(id, 0);
  DrawTexture(id, 10, 20);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(Pixel(10 + x, 20 + y), image.pixels[size_t(y * 3 + x)]) << x << "," << y;
  EXPECT_EQ(Pixel(9, 20), kBlack);
  EXPECT_EQ(Pixel(13, 20), kBlack);
  EXPECT_EQ(Pixel(10, 19), kBlack);
  EXPECT_EQ(Pixel(10, 22), kBlack);

  // Scaled by 2 without filtering, each texel covers exactly 2 x 2 pixels.
  SetTextureInterpolation(false);
  DrawTextureExt(id, 0xFFFFFF, 0, 0, 100, 100, 2, 2, 0, 1);
  EXPECT_EQ(Pixel(100, 100), 0xFFFF0000u);
  EXPECT_EQ(Pixel(101, 101), 0xFFFF0000u);
  EXPECT_EQ(Pixel(102, 100), 0xFF00FF00u);
  EXPECT_EQ(Pixel(105, 103), 0xFFFF00FFu);
  EXPECT_EQ(Pixel(106, 100), kBlack);
  FreeTexture(id);
}

TEST_F(GLPixels, TintAndAlphaOfQuads) {
  CBitmap32 image;
  image.Allocate(2, 2, 0xFFFFFFFF);
  const int32_t id = TextureFromBitmap(&image);
  // White texels modulated by a red tint at half alpha over black.
  DrawTextureExt(id, 0x0000FF, 0, 0, 50, 50, 1, 1, 0, 0.5);
  EXPECT_TRUE(Near(Pixel(50, 50), 0xFF800000u)) << std::hex << Pixel(50, 50);
  FreeTexture(id);
}

// Quads drawn through a projection that keeps w at 1 are interpolated without
// the perspective correction, which is then a multiplication by 1: their pixels
// are those of the same quads drawn through that projection doubled, whose w of
// 2 is corrected for.
TEST_F(GLPixels, QuadsDrawTheSameWithOrWithoutThePerspectiveCorrection) {
  // A soft disk of changing colour, as the particle shapes fade at their edge.
  CBitmap32 image;
  image.Allocate(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int a = std::clamp(int(255 - 32 * std::hypot(x - 7.5, y - 7.5)), 0, 255);
      image.pixels[size_t(y * 16 + x)] =
          uint32_t(a) << 24 | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x80;
    }
  const int32_t id = TextureFromBitmap(&image);
  ASSERT_GE(id, 0);
  auto frame = [&] {
    ClearToColor(0x204060);
    for (int i = 0; i < 12; ++i) {
      SetBlendMode(i % 3 == 2 ? 1 : 0);
      DrawTextureExt(id, 0x3080F0 + uint32_t(i) * 0x0A1400, 8, 8, 60 + 45 * i, 100 + 17 * i,
                     0.7 + 0.3 * i, 0.9 + 0.2 * i, 0.37 * i, 0.3 + 0.06 * i);
    }
    SetBlendMode(0);
    std::vector<uint32_t> pixels(640 * 480);
    D3DDevice()->ReadPixels(0, platform::Rect{0, 0, 640, 480}, pixels.data());
    return pixels;
  };
  const std::vector<uint32_t> plain = frame();
  platform::Matrix doubled = D3DDevice()->GetTransform(platform::TransformKind::Projection);
  const platform::Matrix kept = doubled;
  for (float& m : doubled) m *= 2;
  D3DDevice()->SetTransform(platform::TransformKind::Projection, doubled);
  const std::vector<uint32_t> divided = frame();
  D3DDevice()->SetTransform(platform::TransformKind::Projection, kept);
  FreeTexture(id);
  // The corner shows the background alone; the quads cover thousands of pixels.
  const uint32_t background = plain[0];
  EXPECT_GT(std::count_if(plain.begin(), plain.end(), [&](uint32_t p) { return p != background; }),
            5000);
  size_t differing = 0;
  for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != divided[i];
  EXPECT_EQ(differing, 0u);
}

TEST_F(GLPixels, ClearsStayInsideTheViewport) {
  SetDrawViewport(100, 50, 40, 30);
  ClearToColor(0x0000FF);
  EXPECT_EQ(Pixel(99, 50), kBlack);
  EXPECT_EQ(Pixel(100, 49), kBlack);
  EXPECT_EQ(Pixel(100, 50), 0xFFFF0000u);
  EXPECT_EQ(Pixel(139, 79), 0xFFFF0000u);
  EXPECT_EQ(Pixel(140, 79), kBlack);
  EXPECT_EQ(Pixel(139, 80), kBlack);
}

// A clear of a part reaches exactly the pixels of the viewport within the
// target, on the back buffer and on a surface, a viewport past the target's
// edge included; a surface keeps the colour's alpha.
TEST_F(GLPixels, ClearsOfPartsReachExactlyTheirPixels) {
  platform::Device* dev = D3DDevice();
  const platform::TextureHandle surface = dev->CreateTexture(64, 64, true);
  ASSERT_NE(surface, 0u);
  struct Case {
    const char* label;
    platform::TextureHandle target;
    platform::Viewport viewport;
    uint32_t argb;
    int32_t right, bottom;  // the last column and row cleared
  };
  const Case cases[] = {
      {"inside the back buffer", 0, {100, 50, 40, 30, 0, 1}, 0xFFFF0000, 139, 79},
      {"past the back buffer's corner", 0, {600, 450, 100, 100, 0, 1}, 0xFF00FF00, 639, 479},
      {"inside a surface", surface, {8, 4, 16, 24, 0, 1}, 0x800000FF, 23, 27},
      {"past a surface's corner", surface, {48, 40, 32, 32, 0, 1}, 0x40FFFF00, 63, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(dev->SetRenderTarget(c.target));
    dev->SetViewport(platform::Viewport{0, 0, 64, 64, 0, 1});
    dev->Clear(true, false, 0, 1);
    dev->SetViewport(c.viewport);
    dev->Clear(true, false, c.argb, 1);
    // The back buffer's alpha reads as 1.
    const uint32_t cleared = c.target == 0 ? (c.argb | 0xFF000000) : c.argb;
    const uint32_t before = c.target == 0 ? kBlack : 0;
    auto at = [&](int32_t x, int32_t y) {
      uint32_t p = 0;
      dev->ReadPixels(c.target, platform::Rect{x, y, x + 1, y + 1}, &p);
      return p;
    };
    const int32_t left = c.viewport.x, top = c.viewport.y;
    EXPECT_EQ(at(left, top), cleared);
    EXPECT_EQ(at(c.right, c.bottom), cleared);
    EXPECT_EQ(at(left - 1, top), before);
    EXPECT_EQ(at(left, top - 1), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  ASSERT_TRUE(dev->SetRenderTarget(0));
  dev->SetViewport(platform::Viewport{0, 0, 640, 480, 0, 1});
  dev->FreeTexture(surface);
}

TEST_F(GLPixels, BlendModes) {
  struct Case {
    int mode;
    uint32_t expect;
  };
  // Background grey 100, source grey 50 at alpha 0.5.
  const Case cases[] = {
      {0, 0xFF4B4B4B},  // normal: 50 x 0.5 + 100 x 0.5 = 75
      {1, 0xFF7D7D7D},  // add: 50 x 0.5 + 100 = 125
      {2, 0xFF6A6A6A},  // max: 25 + 100 x (1 - 50/255) = 105.4
      {3, 0xFF505050},  // subtract: 100 x (1 - 50/255) = 80.4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ClearToColor(0x646464);
    SetBlendMode(c.mode);
    SetDrawAlpha(0.5);
    SetDrawColor(0x323232);
    DrawRectangle(10, 10, 20, 20, false);
    EXPECT_TRUE(Near(Pixel(15, 15), c.expect, 2)) << std::hex << Pixel(15, 15);
  }
  // Raw factors: (one, one) adds the whole source.
  ClearToColor(0x646464);
  SetBlendModeExt(2, 2);
  SetDrawAlpha(0.5);
  SetDrawColor(0x323232);
  DrawRectangle(10, 10, 20, 20, false);
  EXPECT_TRUE(Near(Pixel(15, 15), 0xFF969696, 1)) << std::hex << Pixel(15, 15);
  // The back buffer's alpha reads as 1, so destination-alpha blending sees 1.
  ClearToColor(0x000000);
  SetBlendModeExt(7, 1);  // source x destination alpha
  SetDrawAlpha(1);
  SetDrawColor(0xFFFFFF);
  DrawRectangle(10, 10, 20, 20, false);
  EXPECT_EQ(Pixel(15, 15), 0xFFFFFFFFu);
  SetBlendMode(0);
}

TEST_F(GLPixels, ShapeCoverageColourAndAlpha) {
  SetDrawColor(0x00FF00);
  DrawRectangle(10, 10, 20, 20, false);
  EXPECT_EQ(Pixel(10, 10), 0xFF00FF00u);
  EXPECT_EQ(Pixel(19, 19), 0xFF00FF00u);
  EXPECT_EQ(Pixel(20, 15), kBlack);
  EXPECT_EQ(Pixel(15, 20), kBlack);
  EXPECT_EQ(Pixel(9, 15), kBlack);

  // A line lights both its end pixels; a point exactly one pixel.
  SetDrawColor(0xFFFFFF);
  DrawLine(30, 40, 40, 40);
  for (int x = 30; x <= 40; ++x) EXPECT_EQ(Pixel(x, 40), 0xFFFFFFFFu) << x;
  EXPECT_EQ(Pixel(41, 40), kBlack);
  EXPECT_EQ(Pixel(35, 39), kBlack);
  DrawPoint(60, 60);
  EXPECT_EQ(Pixel(60, 60), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(61, 60), kBlack);
  EXPECT_EQ(Pixel(60, 61), kBlack);

  // Half alpha red over black.
  SetDrawAlpha(0.5);
  SetDrawColor(0x0000FF);
  DrawCircle(200, 200, 20, false);
  EXPECT_TRUE(Near(Pixel(200, 200), 0xFF800000u)) << std::hex << Pixel(200, 200);
  EXPECT_EQ(Pixel(200, 225), kBlack);
  // Colours per corner blend across a triangle (Gouraud).
  SetDrawAlpha(1);
  DrawRectangleColor(300, 300, 340, 310, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, false);
  const uint32_t left = Pixel(300, 305), right = Pixel(339, 305), mid = Pixel(320, 305);
  EXPECT_GT((left >> 16) & 0xFF, 240u);
  EXPECT_GT(right & 0xFF, 240u);
  EXPECT_TRUE(Near(mid, 0xFF7F0080, 8)) << std::hex << mid;
  // An outlined rectangle leaves its inside alone.
  SetDrawColor(0xFFFFFF);
  DrawRectangle(400, 400, 410, 410, true);
  EXPECT_EQ(Pixel(400, 400), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(410, 410), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(405, 405), kBlack);
}

TEST_F(GLPixels, GrabScreenAndScreenPixel) {
  SetDrawColor(0x112233);
  DrawRectangle(0, 0, 5, 5, false);
  auto grab = GrabScreen(-10, -10, 20, 20);
  ASSERT_TRUE(grab);
  EXPECT_EQ(grab->width, 20);
  EXPECT_EQ(grab->pixelFormat, TPixelFormat::pf32bit);
  EXPECT_EQ(grab->pixels[0], 0xFF332211u);
  EXPECT_EQ(grab->pixels[6], kBlack);
  EXPECT_EQ(ScreenPixel(2, 2), 0x112233u);
  EXPECT_FALSE(GrabScreen(700, 0, 5, 5));
  EXPECT_EQ(ScreenPixel(700, 0), 0u);
}

TEST_F(GLPixels, TransitionBlendsNewFrameOverTheOld) {
  int waits = 0;
  uint32_t leftAtHalf = 0, rightAtHalf = 0;
  platform::ScopedServices services({
      .window_host =
          [](platform::Window*) { return platform::MakeWindowHost(gltest::TestWindow()); },
      .vertical_blank =
          [&] {
            // Before step 41 the window shows step 40: the left half new, the right half old.
            if (++waits == 41) {
              leftAtHalf = gltest::WindowPixel(100, 100);
              rightAtHalf = gltest::WindowPixel(600, 100);
            }
          },
  });
  // A scale-1 region of 640 x 480 in a 640 x 480 window.
  AttachWindow(nullptr);
  SetRegionScale(1, false);
  SetRegionSize(640, 480, true);
  ClearToColor(0x0000FF);  // red
  ASSERT_TRUE(EndFrame());
  EXPECT_EQ(gltest::WindowPixel(600, 100), 0xFFFF0000u);
  StartFrame();
  ClearToColor(0xFF0000);  // blue
  EXPECT_EQ(waits, 0);
  ASSERT_TRUE(FinishFrame(1));
  EXPECT_EQ(waits, 81);
  EXPECT_EQ(leftAtHalf, 0xFF0000FFu);
  EXPECT_EQ(rightAtHalf, 0xFFFF0000u);
  EXPECT_EQ(gltest::WindowPixel(600, 100), 0xFF0000FFu);
  // Presenting again without drawing shows the same frame.
  ASSERT_TRUE(PresentFrame());
  EXPECT_EQ(gltest::WindowPixel(10, 10), 0xFF0000FFu);
  DetachWindow();
}

// A present scaled to half size shows what the back buffer holds however it got
// there: cleared whole to one colour, and then cleared, drawn or copied into
// on its left half or not at all. Around the destination the window stays.
TEST_F(GLPixels, ScaledPresentsShowWhatTheBackBufferHolds) {
  constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
  platform::Device* device = D3DDevice();
  struct Case {
    const char* name;
    std::function<void()> after_clear;
    uint32_t left, right;
  };
  const Case cases[] = {
      {"nothing", [] {}, kRed, kRed},
      {"a clear of the whole", [] { ClearToColor(0xFF0000); }, kBlue, kBlue},
      {"a clear of the left half",
       [] {
         SetDrawViewport(0, 0, 320, 480);
         ClearToColor(0xFF0000);
         SetDrawViewport(0, 0, 640, 480);
       },
       kBlue, kRed},
      {"a rectangle drawn on the left half",
       [] {
         SetDrawColor(0xFF0000);
         DrawRectangle(0, 0, 319, 479, false);
       },
       kBlue, kRed},
      {"a copy onto the left half",
       [device] {
         const platform::TextureHandle surface = device->CreateTexture(320, 480, true);
         device->SetRenderTarget(surface);
         device->Clear(true, false, kBlue, 0);
         device->SetRenderTarget(0);
         device->CopyRect(surface, platform::Rect{0, 0, 320, 480}, 0, 0, 0);
         device->FreeTexture(surface);
       },
       kBlue, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->FillWindowRect(0, 0, 640, 480, kWhite);
    ClearToColor(0x0000FF);
    c.after_clear();
    ASSERT_TRUE(device->Present(platform::Rect{0, 0, 640, 480}, platform::Rect{100, 50, 420, 290}));
    EXPECT_EQ(gltest::WindowPixel(150, 100), c.left);
    EXPECT_EQ(gltest::WindowPixel(370, 280), c.right);
    EXPECT_EQ(gltest::WindowPixel(99, 100), kWhite);
    EXPECT_EQ(gltest::WindowPixel(420, 100), kWhite);
    EXPECT_EQ(gltest::WindowPixel(150, 290), kWhite);
  }
}

TEST_F(GLPixels, BatchingKeepsOrderAndMergesDraws) {
  CBitmap32 image;
  image.Allocate(1, 1, 0xFFFFFFFF);
  const int32_t id = TextureFromBitmap(&image);
  const uint64_t before = D3DDevice()->BackendDrawCalls();
  for (int i = 0; i < 100; ++i) DrawTextureExt(id, 0x0000FF, 0, 0, i, 0, 1, 1, 0, 1);
  // A shape in between breaks the batch but keeps the order: the last quad is blue
  // on top of the green rectangle.
  SetDrawColor(0x00FF00);
  DrawRectangle(0, 0, 200, 1, false);
  DrawTextureExt(id, 0xFF0000, 0, 0, 150, 0, 1, 1, 0, 1);
  EndFrame();
  EXPECT_LE(D3DDevice()->BackendDrawCalls() - before, 3u);
  EXPECT_EQ(Pixel(50, 0), 0xFF00FF00u);
  EXPECT_EQ(Pixel(150, 0), 0xFF0000FFu);
  FreeTexture(id);
}

TEST_F(GLPixels, CullingAndDepth) {
  SetCulling(true);
  SetDrawColor(0xFFFFFF);
  // Clockwise on screen (y down) is kept, counter-clockwise is culled.
  DrawTriangle(10, 10, 30, 10, 10, 30, false);
  DrawTriangle(50, 10, 50, 30, 70, 10, false);
  EXPECT_EQ(Pixel(15, 15), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(55, 15), kBlack);
  SetCulling(false);
  DrawTriangle(50, 10, 50, 30, 70, 10, false);
  EXPECT_EQ(Pixel(55, 15), 0xFFFFFFFFu);
}

TEST_F(GLPixels, RenderTargetsKeepAlphaAndCopy) {
  const int32_t id = NewTexture(16, 16, true);
  ASSERT_GE(id, 0);
  platform::Device* dev = D3DDevice();
  const platform::TextureHandle surface = TextureSurface(id);
  ASSERT_TRUE(dev->SetRenderTarget(surface));
  EXPECT_EQ(dev->GetViewport().width, 16);
  SetProjection(0, 0, 16, 16, 0);
  ClearToColorAlpha(0x0000FF, 0.5);  // surfaces keep their alpha
  SetBlendModeExt(2, 1);             // write the source as it is
  SetDrawAlpha(0.25);
  SetDrawColor(0x00FF00);
  DrawRectangle(4, 4, 8, 8, false);
  uint32_t texel = 0;
  dev->ReadPixels(surface, platform::Rect{0, 0, 1, 1}, &texel);
  EXPECT_TRUE(Near(texel, 0x80FF0000u)) << std::hex << texel;
  dev->ReadPixels(surface, platform::Rect{5, 5, 6, 6}, &texel);
  EXPECT_TRUE(Near(texel, 0x4000FF00u)) << std::hex << texel;
  SetBlendMode(0);
  SetDrawAlpha(1);
  ASSERT_TRUE(dev->SetRenderTarget(0));
  SetDrawViewport(0, 0, 640, 480);
  SetProjection(0, 0, 640, 480, 0);
  // Copied into the back buffer, whose alpha reads as 1.
  ASSERT_TRUE(dev->CopyRect(surface, platform::Rect{4, 4, 8, 8}, 0, 300, 200));
  EXPECT_EQ(Pixel(300, 200), 0xFF00FF00u);
  EXPECT_EQ(Pixel(299, 200), kBlack);
  // The surface drawn as a texture shows its pixels, blended by their alpha.
  DrawTexture(id, 400, 100);
  EXPECT_TRUE(Near(Pixel(400, 100), 0xFF800000u)) << std::hex << Pixel(400, 100);
  FreeTexture(id);
}

TEST_F(GLPixels, BuilderTexturesRepeatWhenAsked) {
  // A 2 x 1 texture, left red and right blue, drawn over 8 pixels with u 0 .. 4.
  CBitmap32 image;
  image.Allocate(2, 1);
  image.pixels = {0xFFFF0000, 0xFF0000FF};
  const int32_t id = TextureFromBitmap(&image);
  SetTextureInterpolation(false);
  SetTextureRepeat(true);
  BeginPrimitive(6, id);
  AddVertexTextureColor(0, 0, 0, 0, 0xFFFFFF, 1);
  AddVertexTextureColor(8, 0, 4, 0, 0xFFFFFF, 1);
  AddVertexTextureColor(8, 4, 4, 1, 0xFFFFFF, 1);
  AddVertexTextureColor(0, 4, 0, 1, 0xFFFFFF, 1);
  EndPrimitive();
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 1), x % 2 == 0 ? 0xFFFF0000u : 0xFF0000FFu) << x;
  SetTextureRepeat(false);
  FreeTexture(id);
}

// A frame all of one colour that was presented already is presented again as
// it was; whatever changed the back buffer, the window's kept image or the
// window since is shown by the next present.
TEST_F(GLPixels, APresentAfterAStillFrameShowsWhatChangedSince) {
  platform::Device* dev = D3DDevice();
  const platform::Rect all{0, 0, 640, 480};
  const platform::Viewport whole{0, 0, 640, 480, 0, 1};
  constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
  const platform::TextureHandle blue = dev->CreateTexture(64, 64, true);
  ASSERT_NE(blue, 0u);
  ASSERT_TRUE(dev->SetRenderTarget(blue));
  dev->Clear(true, false, kBlue, 1);
  ASSERT_TRUE(dev->SetRenderTarget(0));
  struct Case {
    const char* label;
    std::function<void()> change;
    uint32_t at20, at300;  // the window at (20, 20) and (300, 300)
  };
  const Case cases[] = {
      {"nothing", [] {}, kRed, kRed},
      {"the back buffer cleared to another colour", [&] { dev->Clear(true, false, kBlue, 1); },
       kBlue, kBlue},
      {"a rectangle drawn after the same clear",
       [&] {
         dev->Clear(true, false, kRed, 1);
         SetDrawColor(0xFF0000);
         DrawRectangle(10, 10, 50, 50, false);
       },
       kBlue, kRed},
      {"a part of the back buffer cleared, then another part to the frame's colour",
       [&] {
         dev->SetViewport(platform::Viewport{0, 0, 100, 100, 0, 1});
         dev->Clear(true, false, kBlue, 1);
         dev->SetViewport(platform::Viewport{200, 200, 200, 200, 0, 1});
         dev->Clear(true, false, kRed, 1);
         dev->SetViewport(whole);
       },
       kBlue, kRed},
      {"a rectangle copied into the back buffer",
       [&] {
         dev->CopyRect(blue, platform::Rect{0, 0, 64, 64}, 0, 0, 0);
       },
       kBlue, kRed},
      {"the window's image painted over", [&] { dev->FillWindowRect(0, 0, 640, 480, kBlue); }, kRed,
       kRed},
      {"the back buffer made again", [&] { dev->Reset(640, 480, false); }, kBlack, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dev->SetViewport(whole);
    dev->Clear(true, false, kRed, 1);
    ASSERT_TRUE(dev->Present(all, all));
    dev->Clear(true, false, kRed, 1);
    ASSERT_TRUE(dev->Present(all, all));
    c.change();
    ASSERT_TRUE(dev->Present(all, all));
    EXPECT_EQ(gltest::WindowPixel(20, 20), c.at20);
    EXPECT_EQ(gltest::WindowPixel(300, 300), c.at300);
  }
  dev->FreeTexture(blue);
}

// A scaled present of a one-colour part of the back buffer filters in the
// colour around it at the window's edges; when all of the back buffer is that
// colour next, the same present shows it to the edges.
TEST_F(GLPixels, AScaledPresentOfAOneColourPartIsShownAgainOnceAllIsThatColour) {
  platform::Device* dev = D3DDevice();
  const platform::Rect part{0, 0, 320, 240}, all{0, 0, 640, 480};
  const platform::Viewport whole{0, 0, 640, 480, 0, 1};
  constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
  dev->Clear(true, false, kRed, 1);
  dev->SetViewport(platform::Viewport{0, 0, 320, 240, 0, 1});
  dev->Clear(true, false, kBlue, 1);
  dev->SetViewport(whole);
  ASSERT_TRUE(dev->Present(part, all));
  dev->Clear(true, false, kBlue, 1);
  ASSERT_TRUE(dev->Present(part, all));
  EXPECT_EQ(gltest::WindowPixel(639, 100), kBlue);
  EXPECT_EQ(gltest::WindowPixel(100, 479), kBlue);
  EXPECT_EQ(gltest::WindowPixel(320, 240), kBlue);
}

// What the window's own framebuffer (bottom row first) shows after a present
// of a frame of several colours is the kept window image (top row first),
// pixel for pixel.
TEST_F(GLPixels, TheWindowShowsItsImageTopRowFirst) {
  platform::Device* dev = D3DDevice();
  const platform::Rect all{0, 0, 640, 480};
  dev->Clear(true, false, 0xFF0000FF, 1);
  dev->SetViewport(platform::Viewport{0, 0, 640, 1, 0, 1});
  dev->Clear(true, false, 0xFFFF0000, 1);
  dev->SetViewport(platform::Viewport{600, 440, 40, 40, 0, 1});
  dev->Clear(true, false, 0xFF00FF00, 1);
  dev->SetViewport(platform::Viewport{0, 0, 640, 480, 0, 1});
  SetDrawColor(0xFFFFFF);
  DrawRectangle(100, 200, 140, 260, false);
  // Presented whole, then scaled into the window's top-left quarter.
  for (const platform::Rect& to : {all, platform::Rect{0, 0, 320, 240}}) {
    SCOPED_TRACE(to.right);
    ASSERT_TRUE(dev->Present(all, to));
    std::vector<uint32_t> image(640 * 480), shown(640 * 480);
    ASSERT_TRUE(dev->ReadWindowImage(all, image.data()));
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, 640, 480, GL_BGRA, GL_UNSIGNED_BYTE, shown.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
    // The top row is red where the copy is not scaled (a scaled one blends it).
    if (to == all) {
      EXPECT_EQ(image[0], 0xFFFF0000u);
    }
    EXPECT_EQ(image[size_t(to.bottom - 1) * 640 + size_t(to.right - 1)], 0xFF00FF00u);
    int32_t differing = 0;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x)
        if (shown[size_t(479 - y) * 640 + size_t(x)] != image[size_t(y) * 640 + size_t(x)])
          ++differing;
    EXPECT_EQ(differing, 0);
  }
}

// After another GL user presented into the window, the same still frame is
// presented again, in its place.
TEST_F(GLPixels, AStillFrameIsPresentedAgainOverAnotherUsersFrame) {
  platform::Device* dev = D3DDevice();
  const platform::Rect all{0, 0, 640, 480};
  SDL_Window* window = gltest::TestWindow()->Native();
  platform::ForeignFrame other;
  SDL_SetWindowData(window, platform::kForeignFrameKey, &other);
  const ScopeExit forget(
      [window] { SDL_SetWindowData(window, platform::kForeignFrameKey, nullptr); });
  dev->Clear(true, false, 0xFFFF0000, 1);
  ASSERT_TRUE(dev->Present(all, all));
  other.shown = true;
  dev->Clear(true, false, 0xFFFF0000, 1);
  ASSERT_TRUE(dev->Present(all, all));
  EXPECT_FALSE(other.shown) << "the other user's frame is still shown";
}
}  // namespace graphics_glpixels_test
