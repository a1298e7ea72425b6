// Drawing particles: on the recording device where each particle's quad goes,
// which sprite and frame it takes, its blend and the draw order; on the GL
// device the shapes, additive blending and the batching, read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/Support_Color.h"
#include "base/Support_Stream.h"
#include "gl_pixels_fixture.h"
#include "gl_window_fixture.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Texture.h"
#include "media/Particle_Form.h"
#include "particle_fixture.h"
#include "recording_device_fixture.h"
#include "runtime/Particle_Main.h"
#include "runtime/Sprite_Class.h"
#include "tests/support/sprite_table_support.h"
#include "tools/writer/Resource_Writer.h"

namespace {

using platform::RecordingDevice;

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

// A game sprite of `frames` 8 x 8 frames, one colour each, in the sprite table.
int32_t TableSprite(int32_t frames) {
  gamewriter::SpriteRecord record;
  record.width = record.height = 8;
  for (int32_t f = 0; f < frames; ++f) {
    gamewriter::Image32 image;
    image.width = image.height = 8;
    image.pixels.assign(64, 0xFF000000u | uint32_t(f * 40));
    record.frames.push_back(image);
  }
  const int32_t index = test_support::LoadTableSprite(record);
  GetSprite(index)->BuildTextures();
  return index;
}

class ParticleDraw : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    ASSERT_TRUE(InitDevice(0, 640, 480, false));
    SetBlendMode(0);
    s = CreateParticleSystem();
    rec->ClearLog();
  }

  std::vector<const RecordingDevice::Call*> Quads() const { return rec->Calls("DrawPrimitiveUP"); }
  static platform::TextureHandle TextureOf(const RecordingDevice::Call& c) {
    return platform::TextureHandle(c.args[4]);
  }
  static platform::TextureHandle FrameHandle(const CSprite* sprite, int32_t frame) {
    return TextureSurface(sprite->FrameTexture(frame));
  }
  // The destination blend factor at each quad, in order, from the factor
  // before the log.
  std::vector<uint32_t> DestBlendAtQuads(uint32_t dest) const {
    std::vector<uint32_t> out;
    for (const auto& call : rec->calls) {
      if (call.name == "SetRenderState" && call.args[0] == double(platform::RenderState::DestBlend))
        dest = uint32_t(call.args[1]);
      if (call.name == "DrawPrimitiveUP") out.push_back(dest);
    }
    return out;
  }

  // Draws system s, which holds one particle of a shape, since the log was
  // cleared: its quad is drawn with a texture of this device holding the
  // shape (`note` names the case).
  void ExpectDrawnWithAShapeOfThisDevice(int note) {
    DrawParticleSystem(s);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 1u) << note;
    const RecordingDevice::TextureData* texture = rec->Texture(TextureOf(*quads[0]));
    ASSERT_NE(texture, nullptr) << note;
    EXPECT_EQ(texture->width, 64) << note;
  }

  RecordingDevice* rec = nullptr;
  platform::ScopedServices services{{.device = platform::FakeFactory(rec)}};
  int32_t s = -1;
};

TEST_F(ParticleDraw, AParticleIsItsShapeScaledTurnedAndTinted) {
  const int32_t t = PlainType();
  SetParticleTypeShape(t, 1);
  SetParticleTypeSize(t, 0.5, 0.5, 0, 0);
  SetParticleTypeScale(t, 2, 1);
  SetParticleTypeColor1(t, kRed);
  SetParticleTypeAlpha1(t, 0.5);
  SetParticleSystemPosition(s, 10, 20);
  One(s, t, 100, 100);
  DrawParticleSystem(s);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(TextureOf(*quads[0]), FrameHandle(ParticleShapeSprite(1), 0));
  const auto& v = quads[0]->vertices;
  // 64 x 64 scaled by (2, 1) x 0.5 about the origin (32, 32), at the particle
  // plus the system's offset, less half a pixel.
  EXPECT_FLOAT_EQ(v[0].x, 110 - 32 - 0.5f);
  EXPECT_FLOAT_EQ(v[0].y, 120 - 16 - 0.5f);
  EXPECT_FLOAT_EQ(v[2].x, 110 + 32 - 0.5f);
  EXPECT_FLOAT_EQ(v[2].y, 120 + 16 - 0.5f);
  EXPECT_EQ(v[0].color, ColorToARGB(kRed, 0.5));

  // The orientation, plus the direction when relative, turns it.
  rec->ClearLog();
  ClearParticles(s);
  SetParticleTypeOrientation(t, 30, 30, 0, 0, true);
  SetParticleTypeDirection(t, 60, 60, 0, 0);
  SetParticleTypeScale(t, 1, 1);
  One(s, t, 100, 100);
  DrawParticleSystem(s);
  const auto& turned = Quads().at(0)->vertices;
  // A quarter turn counter-clockwise takes the top-left corner to the bottom left.
  EXPECT_NEAR(turned[0].x, 110 - 16.5, 1e-3);
  EXPECT_NEAR(turned[0].y, 120 + 16.5, 1e-3);
}

TEST_F(ParticleDraw, DrawingWigglesRepeatEverySixteenSteps) {
  const int32_t t = PlainType();
  SetParticleTypeSize(t, 1, 1, 0, 0.5);
  One(s, t, 0, 0).seed = 0;
  // The quad's width per pixel of the picture it shows: the drawn scale.
  std::vector<float> scales;
  for (int i = 0; i < 32; ++i) {
    rec->ClearLog();
    DrawParticleSystem(s);
    const auto& v = Quads().at(0)->vertices;
    scales.push_back((v[1].x - v[0].x) / ((v[1].u - v[0].u) * 64));
    UpdateParticleSystem(s);
  }
  for (int age = 0; age < 16; ++age) {
    const double v = double((age + 0) % 16) / 4;
    const double tri = (v > 2 ? 4 - v : v) - 1;
    EXPECT_NEAR(scales[size_t(age)], 1 + 0.5 * tri, 1e-4) << age;
    EXPECT_FLOAT_EQ(scales[size_t(age)], scales[size_t(age + 16)]);
  }
}

TEST_F(ParticleDraw, SpritesAnimateByAgeOrOverTheLife) {
  struct Case {
    const char* name;
    bool animate, stretch;
    int32_t age, life, offset;
    int32_t frame;
  };
  const Case cases[] = {
      {"Still", false, false, 5, 10, 1, 1},
      {"ByAge", true, false, 5, 10, 2, 3},       // (2 + 5) mod 4
      {"OverTheLife", true, true, 5, 10, 1, 3},  // floor(4 x 5 / 10) + 1
      {"OverTheLifeWraps", true, true, 9, 10, 3, 2},
  };
  const int32_t sprite = TableSprite(4);
  const int32_t t = PlainType();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetParticleTypeSprite(t, sprite, c.animate, c.stretch, false);
    ClearParticles(s);
    RParticle& p = One(s, t, 0, 0);
    p.age = c.age;
    p.life = c.life;
    p.image_offset = c.offset;
    rec->ClearLog();
    DrawParticleSystem(s);
    ASSERT_EQ(Quads().size(), 1u);
    EXPECT_EQ(TextureOf(*Quads()[0]), FrameHandle(GetSprite(sprite), c.frame));
  }
  // A sprite that is gone gives way to the shape; a shape outside 0..13
  // without a sprite, or a life of 0, draws nothing.
  DeleteSprite(sprite);
  rec->ClearLog();
  DrawParticleSystem(s);
  ASSERT_EQ(Quads().size(), 1u);
  EXPECT_EQ(TextureOf(*Quads()[0]), FrameHandle(ParticleShapeSprite(0), 0));
  SetParticleTypeShape(t, 14);
  rec->ClearLog();
  DrawParticleSystem(s);
  EXPECT_TRUE(Quads().empty());
  SetParticleTypeShape(t, 2);
  At(s, 0).life = 0;
  DrawParticleSystem(s);
  EXPECT_TRUE(Quads().empty());
}

TEST_F(ParticleDraw, NewestFirstWhenTheOrderIsReversed) {
  const int32_t red = PlainType(), blue = PlainType();
  SetParticleTypeColor1(red, kRed);
  SetParticleTypeColor1(blue, kBlue);
  One(s, red, 0, 0);
  One(s, blue, 0, 0);
  auto colours = [&] {
    std::vector<uint32_t> out;
    for (const auto* q : Quads()) out.push_back(q->vertices[0].color);
    return out;
  };
  DrawParticleSystem(s);
  EXPECT_EQ(colours(), (std::vector<uint32_t>{ColorToARGB(kRed, 1), ColorToARGB(kBlue, 1)}));
  rec->ClearLog();
  SetParticleSystemDrawOrder(s, false);
  DrawParticleSystem(s);
  EXPECT_EQ(colours(), (std::vector<uint32_t>{ColorToARGB(kBlue, 1), ColorToARGB(kRed, 1)}));
}

TEST_F(ParticleDraw, AdditiveParticlesBlendAddingAndLeaveNormalBlendingBehind) {
  const int32_t glow = PlainType(), plain = PlainType();
  SetParticleTypeBlend(glow, true);
  // The game's own blend (subtract) holds until the first additive particle.
  SetBlendMode(3);
  One(s, plain, 0, 0);
  One(s, glow, 0, 0);
  One(s, glow, 0, 0);
  One(s, plain, 0, 0);
  One(s, glow, 0, 0);
  const uint32_t before = rec->renderStates[size_t(platform::RenderState::DestBlend)];
  rec->ClearLog();
  DrawParticleSystem(s);
  // Destination factors: 4 inverse source colour, 2 one, 6 inverse source alpha.
  EXPECT_EQ(DestBlendAtQuads(before), (std::vector<uint32_t>{4, 2, 2, 6, 2}));
  EXPECT_EQ(BlendSource(), 5);
  EXPECT_EQ(BlendDestination(), 6);
  // Consecutive additive particles switch once: on, off, on and off at the end.
  int switches = 0;
  for (const auto* c : rec->Calls("SetRenderState"))
    switches += c->args[0] == double(platform::RenderState::DestBlend);
  EXPECT_EQ(switches, 4);
}

// A shape's quad leaves out its margin of clear pixels where drawing them
// would change nothing, and only there: the pixel shape's few visible pixels
// under normal, additive and darkening blends, its whole picture under blends
// in which a clear pixel still counts. The quad stays centred on the particle.
TEST_F(ParticleDraw, AShapesClearMarginIsLeftOutWhereClearPixelsDrawNothing) {
  struct Case {
    const char* name;
    int32_t source, destination;
    bool trimmed;
  };
  const Case cases[] = {{"normal", 5, 6, true},           {"additive", 5, 2, true},
                        {"darkening", 1, 6, true},        {"max", 5, 4, false},
                        {"subtract", 1, 4, false},        {"source whole", 2, 6, false},
                        {"destination gone", 5, 1, false}};
  const int32_t t = PlainType();
  SetParticleTypeShape(t, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBlendModeExt(c.source, c.destination);
    ClearParticles(s);
    One(s, t, 100, 100);
    rec->ClearLog();
    DrawParticleSystem(s);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    const auto& v = quads[0]->vertices;
    const double width = v[1].x - v[0].x, texels = (v[1].u - v[0].u) * 64;
    EXPECT_NEAR(width, texels, 1e-4);
    if (c.trimmed) {
      EXPECT_LE(width, 10);
      EXPECT_GT(v[0].u, 0);
    } else {
      EXPECT_FLOAT_EQ(width, 64);
      EXPECT_EQ(v[0].u, 0);
    }
    EXPECT_FLOAT_EQ((v[0].x + v[2].x) / 2, 100 - 0.5f);
    EXPECT_FLOAT_EQ((v[0].y + v[2].y) / 2, 100 - 0.5f);
  }
}

TEST_F(ParticleDraw, InterpolationIsOnWhileASystemDraws) {
  SetTextureInterpolation(false);
  One(s, PlainType(), 0, 0);
  rec->ClearLog();
  DrawParticleSystem(s);
  uint32_t filter = 0;
  for (const auto& call : rec->calls) {
    if (call.name == "SetStageState" && call.args[0] == double(platform::StageState::MagFilter))
      filter = uint32_t(call.args[1]);
    if (call.name == "DrawPrimitiveUP") {
      EXPECT_EQ(filter, 2u);  // linear
    }
  }
  EXPECT_FALSE(TextureInterpolation());
}

TEST_F(ParticleDraw, DepthsOfTheSystemsThatDrawThemselves) {
  EXPECT_EQ(MaxParticleSystemDepth(), 0);
  DestroyParticleSystem(s);
  EXPECT_EQ(MaxParticleSystemDepth(), -1e9);
  const int32_t t = PlainType();
  const double depths[] = {5, 0, 0.005, -3, 100};
  std::vector<int32_t> systems;
  for (double d : depths) {
    systems.push_back(CreateParticleSystem());
    SetParticleSystemDepth(systems.back(), d);
    One(systems.back(), t, 0, 0);
  }
  SetParticleSystemAutoDraw(systems[4], false);
  EXPECT_EQ(MaxParticleSystemDepth(), 5);
  EXPECT_EQ(MaxParticleSystemDepthBelow(5), 0.005);
  EXPECT_EQ(MaxParticleSystemDepthBelow(0.005), 0);
  EXPECT_EQ(MaxParticleSystemDepthBelow(0), -3);
  EXPECT_EQ(MaxParticleSystemDepthBelow(-3), -1e9);

  // Both systems within 0.01 of 0 are drawn at 0, and again at 0.005.
  rec->ClearLog();
  DrawParticleSystemsAtDepth(0);
  EXPECT_EQ(Quads().size(), 2u);
  DrawParticleSystemsAtDepth(0.005);
  EXPECT_EQ(Quads().size(), 4u);
  // A drawing pass draws each once, at the first depth that reaches it.
  rec->ClearLog();
  BeginParticleDrawPass();
  DrawParticleSystemsAtDepthOnce(0.005);
  DrawParticleSystemsAtDepthOnce(0);
  EXPECT_EQ(Quads().size(), 2u);
  BeginParticleDrawPass();
  DrawParticleSystemsAtDepthOnce(0);
  EXPECT_EQ(Quads().size(), 4u);
  DrawParticleSystemsAtDepthOnce(100);  // drawn only when asked
  EXPECT_EQ(Quads().size(), 4u);
}

TEST_F(ParticleDraw, ShapesAreMadeAgainOnANewDevice) {
  const int32_t t = PlainType();
  SetParticleTypeShape(t, 1);
  for (int device = 0; device < 2; ++device) {
    if (device == 1) {
      FreeDevice();
      ASSERT_TRUE(InitDevice(0, 640, 480, false));
      rec->ClearLog();
    }
    ClearParticles(s);
    One(s, t, 100, 100);
    ExpectDrawnWithAShapeOfThisDevice(device);
  }
}

// Freeing the shapes (a reset, the end of a run) frees their textures on the
// device they were made on, and nothing on a device that came after, whose
// textures their old ids would name; the next draw makes them again.
TEST_F(ParticleDraw, FreeingTheShapesFreesTheirTexturesOnTheirOwnDeviceOnly) {
  const int32_t t = PlainType();
  SetParticleTypeShape(t, 1);
  for (const bool replaced : {false, true}) {
    ClearParticles(s);
    One(s, t, 100, 100);
    DrawParticleSystem(s);
    size_t live = rec->LiveTextures();
    if (replaced) {
      FreeDevice();
      ASSERT_TRUE(InitDevice(0, 640, 480, false));
      TableSprite(2 * kParticleShapeCount);  // the same ids, on the new device
      live = rec->LiveTextures();
    }
    rec->ClearLog();
    FreeParticleShapes();
    EXPECT_EQ(rec->Calls("FreeTexture").size(), replaced ? 0u : size_t(kParticleShapeCount))
        << replaced;
    EXPECT_EQ(rec->LiveTextures(), replaced ? live : live - kParticleShapeCount) << replaced;
    rec->ClearLog();
    ExpectDrawnWithAShapeOfThisDevice(replaced);
  }
}

// --- On the GL device ---

class ParticlePixels : public GLPixelsTest, public ParticleHelpers {
 protected:
  void SetUp() override {
    GLPixelsTest::SetUp();
    if (IsSkipped()) return;
    random_gen::SeedRandom(kSeed);
    s = CreateParticleSystem();
  }
  static int Grey(uint32_t argb) { return int(argb & 0xFF); }
  int32_t s = -1;
};

TEST_F(ParticlePixels, EveryShapeIsCentredAndFadesBeforeItsEdge) {
  const char* names[] = {"pixel",  "disk",  "square", "line",      "star",  "circle", "ring",
                         "sphere", "flare", "spark",  "explosion", "cloud", "smoke",  "snow"};
  const int32_t t = PlainType();
  for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
    SCOPED_TRACE(names[shape]);
    SetParticleTypeShape(t, shape);
    ClearParticles(s);
    One(s, t, 64, 64);
    ClearToColor(0);
    DrawParticleSystem(s);
    std::vector<uint32_t> block(128 * 128);
    ASSERT_TRUE(D3DDevice()->ReadPixels(0, platform::Rect{0, 0, 128, 128}, block.data()));
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const int g = Grey(block[size_t(y * 128 + x)]);
        // Nothing beyond the 64 x 64 picture, and its border row is dark.
        if (x < 32 || x >= 96 || y < 32 || y >= 96) {
          EXPECT_EQ(g, 0) << x << "," << y;
        } else if (x == 32 || x == 95 || y == 32 || y == 95) {
          EXPECT_LE(g, 8) << x << "," << y;
        }
        sum += g;
        sx += g * (x + 0.5);
        sy += g * (y + 0.5);
      }
    ASSERT_GT(sum, 0);
    EXPECT_NEAR(sx / sum, 64, 2.5);
    EXPECT_NEAR(sy / sum, 64, 2.5);
  }
}

TEST_F(ParticlePixels, DiskAndRingDifferWhereTheyShould) {
  const int32_t t = PlainType();
  SetParticleTypeShape(t, 1);
  One(s, t, 100, 100);
  SetParticleTypeShape(One(s, PlainType(), 300, 100).type, 6);
  DrawParticleSystem(s);
  EXPECT_EQ(gltest::Pixel(100, 100), 0xFFFFFFFFu);  // the disk is solid
  EXPECT_EQ(gltest::Pixel(125, 100), 0xFFFFFFFFu);
  EXPECT_EQ(gltest::Pixel(100, 134), 0xFF000000u);
  EXPECT_LT(Grey(gltest::Pixel(300, 100)), 16);  // the ring is open in the middle
  EXPECT_GT(Grey(gltest::Pixel(322, 100)), 200);
}

TEST_F(ParticlePixels, AdditiveParticlesAddUpWhereNormalOnesCover) {
  const int32_t t = PlainType();
  SetParticleTypeShape(t, 2);
  SetParticleTypeColor1(t, 0x404040);
  CreateParticles(s, t, 2, 100, 100);
  DrawParticleSystem(s);
  EXPECT_TRUE(gltest::Near(gltest::Pixel(100, 100), 0xFF404040u))
      << std::hex << gltest::Pixel(100, 100);
  SetParticleTypeBlend(t, true);
  ClearToColor(0);
  DrawParticleSystem(s);
  EXPECT_TRUE(gltest::Near(gltest::Pixel(100, 100), 0xFF808080u))
      << std::hex << gltest::Pixel(100, 100);
  EXPECT_EQ(BlendDestination(), 6);
}

// Leaving a shape's clear margin out of its quad changes what is drawn by no
// more than rounding: every shape, turned and scaled, in normal and additive
// blending, against its whole picture drawn in the same place.
TEST_F(ParticlePixels, ShapesWithoutTheirClearMarginDrawTheSamePixels) {
  struct Placed {
    double x, y, size, angle;
  };
  const Placed placed[] = {{100, 100, 1, 0},    {260, 120, 0.37, 33},    {440, 130, 1.7, -71.5},
                           {150, 330, 0.6, 90}, {400, 340, 2.3, 200.25}, {560, 420, 0.15, 12}};
  constexpr uint32_t kColour = 0x3080F0;
  constexpr double kAlpha = 0.8;
  std::vector<uint32_t> drawn(640 * 480), whole(640 * 480);
  const platform::Rect all{0, 0, 640, 480};
  for (const bool additive : {false, true}) {
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << (additive ? " additive" : ""));
      const int32_t t = PlainType();
      SetParticleTypeShape(t, shape);
      SetParticleTypeBlend(t, additive);
      SetParticleTypeColor1(t, kColour);
      SetParticleTypeAlpha1(t, kAlpha);
      ClearParticles(s);
      for (const Placed& p : placed) {
        RParticle& particle = One(s, t, p.x, p.y);
        particle.size = p.size;
        particle.orientation = p.angle;
      }
      ClearToColor(0x202020);
      DrawParticleSystem(s);
      ASSERT_TRUE(D3DDevice()->ReadPixels(0, all, drawn.data()));

      ClearToColor(0x202020);
      SetTextureInterpolation(true);
      SetBlendMode(additive ? 1 : 0);
      for (const Placed& p : placed)
        ParticleShapeSprite(shape)->DrawExt(0, p.x, p.y, p.size, p.size, p.angle, kColour, kAlpha);
      SetBlendMode(0);
      SetTextureInterpolation(false);
      ASSERT_TRUE(D3DDevice()->ReadPixels(0, all, whole.data()));

      // The quads differ, so the rasteriser's texture coordinates may round
      // apart: a pixel here and there a level off, no more. How many depends
      // on the processor the rasteriser's code is made for.
      size_t lit = 0, differ = 0;
      int most = 0;
      for (size_t i = 0; i < drawn.size(); ++i) {
        lit += whole[i] != 0xFF202020u;
        if (drawn[i] == whole[i]) continue;
        ++differ;
        for (int shift = 0; shift < 24; shift += 8)
          most = std::max(
              most, std::abs(int((drawn[i] >> shift) & 0xFF) - int((whole[i] >> shift) & 0xFF)));
      }
      EXPECT_LE(most, 1);
      EXPECT_LE(differ, lit / 20 + 4);
      DestroyParticleType(t);
    }
  }
}

TEST_F(ParticlePixels, ParticlesOfOneTextureAndBlendDrawInOneBatch) {
  struct Case {
    const char* name;
    bool mixed;  // every other particle additive
    uint64_t most_calls;
  };
  const Case cases[] = {{"OneType", false, 1}, {"AlternatingBlends", true, 1000}};
  const int32_t normal = PlainType(), glow = PlainType();
  SetParticleTypeSize(normal, 0.1, 0.1, 0, 0);
  SetParticleTypeSize(glow, 0.1, 0.1, 0, 0);
  SetParticleTypeBlend(glow, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearParticles(s);
    for (int i = 0; i < 1000; ++i)
      CreateParticles(s, c.mixed && i % 2 ? glow : normal, 1, (i * 37) % 640, (i * 53) % 480);
    ClearToColor(0);
    gltest::Pixel(0, 0);  // flushes what came before
    const uint64_t before = D3DDevice()->BackendDrawCalls();
    DrawParticleSystem(s);
    gltest::Pixel(0, 0);
    const uint64_t calls = D3DDevice()->BackendDrawCalls() - before;
    EXPECT_GE(calls, 1u);
    EXPECT_LE(calls, c.most_calls);
  }
  // An additive system of one type is one batch as well.
  SetParticleTypeBlend(normal, true);
  const uint64_t before = D3DDevice()->BackendDrawCalls();
  ClearParticles(s);
  CreateParticles(s, normal, 1000, 320, 240);
  DrawParticleSystem(s);
  gltest::Pixel(0, 0);
  EXPECT_EQ(D3DDevice()->BackendDrawCalls() - before, 1u);
}

}  // namespace
