// The draw forms of sprites on the recording device: where each form puts the
// frame (origin, scales, angle, part, tiles), which frame it takes and what it
// refuses to draw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Support_Stream.h"
#include "media/Graphics_Texture.h"
#include "recording_device_fixture.h"
#include "runtime/Sprite_Class.h"
#include "tools/writer/Resource_Writer.h"

namespace {

struct Point {
  float x, y;
};

// An opaque w x h frame of one colour.
gamewriter::Image32 Frame(int32_t w, int32_t h, uint32_t argb) {
  gamewriter::Image32 image;
  image.width = w;
  image.height = h;
  image.pixels.assign(size_t(w) * size_t(h), argb);
  return image;
}

class SpriteDraw : public RecordingTest {
 protected:
  // A sprite of 8 x 4 frames with its origin at (3, 1), one frame per colour,
  // its textures made on the recording device.
  std::unique_ptr<CSprite> MakeSprite(const std::vector<uint32_t>& colours) {
    gamewriter::SpriteRecord record;
    record.width = 8;
    record.height = 4;
    record.xoffset = 3;
    record.yoffset = 1;
    for (uint32_t c : colours) record.frames.push_back(Frame(8, 4, c));
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    auto sprite = std::make_unique<CSprite>();
    EXPECT_TRUE(sprite->Load(stream));
    sprite->BuildTextures();
    rec->ClearLog();
    return sprite;
  }

  std::vector<const platform::RecordingDevice::Call*> Draws() const {
    return rec->Calls("DrawPrimitiveUP");
  }
  static std::vector<Point> Corners(const platform::RecordingDevice::Call& call) {
    std::vector<Point> out;
    for (const auto& v : call.vertices) out.push_back({v.x, v.y});
    return out;
  }
  static platform::TextureHandle TextureOf(const platform::RecordingDevice::Call& call) {
    return platform::TextureHandle(call.args[4]);
  }
  static void ExpectCorners(const platform::RecordingDevice::Call& call,
                            const std::vector<Point>& expected) {
    const std::vector<Point> got = Corners(call);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, expected[i].x, 1e-4) << "corner " << i;
      EXPECT_NEAR(got[i].y, expected[i].y, 1e-4) << "corner " << i;
    }
  }
};

}  // namespace

TEST_F(SpriteDraw, DrawPutsTheOriginAtThePosition) {
  auto sprite = MakeSprite({0xFF112233});
  sprite->Draw(0, 10, 20);
  ASSERT_EQ(Draws().size(), 1u);
  // Top-left at (10 - 3, 20 - 1), less the half pixel.
  ExpectCorners(*Draws()[0], {{6.5f, 18.5f}, {14.5f, 18.5f}, {14.5f, 22.5f}, {6.5f, 22.5f}});
  EXPECT_EQ(TextureOf(*Draws()[0]), TextureSurface(sprite->FrameTexture(0)));
  for (const auto& v : Draws()[0]->vertices) EXPECT_EQ(v.color, 0xFFFFFFFFu);
}

TEST_F(SpriteDraw, EveryFormWrapsTheFrameIndex) {
  auto sprite = MakeSprite({0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
  std::vector<platform::TextureHandle> frame_textures;
  for (int32_t f = 0; f < 3; ++f) frame_textures.push_back(TextureSurface(sprite->FrameTexture(f)));
  ASSERT_NE(frame_textures[0], frame_textures[1]);
  ASSERT_NE(frame_textures[1], frame_textures[2]);

  struct Case {
    int32_t frame;
    size_t shown;
  };
  const Case cases[] = {{0, 0}, {2, 2}, {3, 0}, {7, 1}, {-1, 2}, {-3, 0}, {-4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    rec->ClearLog();
    sprite->Draw(c.frame, 0, 0);
    sprite->DrawExt(c.frame, 0, 0, 2, 2, 30, 0xFFFFFF, 1);
    sprite->DrawStretched(c.frame, 0, 0, 4, 4, 0xFFFFFF, 1);
    sprite->DrawPart(c.frame, 0, 0, 2, 2, 0, 0, 1, 1, 0xFFFFFF, 1);
    sprite->DrawGeneral(c.frame, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
    sprite->DrawTiled(c.frame, 0, 0, 1, 1, false, false, 0xFFFFFF, 1, 0, 0, 8, 4);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 6u);
    for (const auto* d : draws) EXPECT_EQ(TextureOf(*d), frame_textures[c.shown]);
  }
}

TEST_F(SpriteDraw, ASpriteWithoutFramesDrawsNothing) {
  CSprite sprite;
  sprite.Draw(0, 10, 10);
  sprite.Draw(-1, 10, 10);
  sprite.DrawExt(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
  sprite.DrawStretched(0, 10, 10, 5, 5, 0xFFFFFF, 1);
  sprite.DrawPart(0, 0, 0, 1, 1, 10, 10, 1, 1, 0xFFFFFF, 1);
  sprite.DrawGeneral(0, 0, 0, 1, 1, 10, 10, 1, 1, 0, 0, 0, 0, 0, 1);
  sprite.DrawTiled(0, 10, 10, 1, 1, true, true, 0xFFFFFF, 1, 0, 0, 100, 100);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(SpriteDraw, DrawExtScalesAndTurnsAboutTheOrigin) {
  auto sprite = MakeSprite({0xFFFFFFFF});
  // Scaled 2 x 0.5: the origin (3, 1) stays on (100, 50).
  sprite->DrawExt(0, 100, 50, 2, 0.5, 0, 0xFFFFFF, 1);
  // left = -3 x 2 - 0.5, top = -1 x 0.5 - 0.5; the frame spans 16 x 2.
  ExpectCorners(*Draws().back(),
                {{93.5f, 49.0f}, {109.5f, 49.0f}, {109.5f, 51.0f}, {93.5f, 51.0f}});

  // A quarter turn counter-clockwise: an offset (dx, dy) lands at (x + dy, y - dx).
  // The red tint at alpha 0.2 gives alpha byte 51 in every corner.
  sprite->DrawExt(0, 100, 50, 1, 1, 90, 0x0000FF, 0.2);
  const float l = -3.5f, r = 4.5f, t = -1.5f, b = 2.5f;
  ExpectCorners(*Draws().back(),
                {{100 + t, 50 - l}, {100 + t, 50 - r}, {100 + b, 50 - r}, {100 + b, 50 - l}});
  for (const auto& v : Draws().back()->vertices) EXPECT_EQ(v.color, 0x33FF0000u);
}

TEST_F(SpriteDraw, DrawStretchedIgnoresTheOriginAndNeedsASize) {
  auto sprite = MakeSprite({0xFFFFFFFF});
  sprite->DrawStretched(0, 10, 20, 16, 12, 0x00FF00, 0.5);
  ASSERT_EQ(Draws().size(), 1u);
  ExpectCorners(*Draws()[0], {{9.5f, 19.5f}, {25.5f, 19.5f}, {25.5f, 31.5f}, {9.5f, 31.5f}});
  EXPECT_EQ(Draws()[0]->vertices[0].color, 0x8000FF00u);

  struct Size {
    double w, h;
  };
  for (const Size& s : {Size{0, 5}, Size{5, 0}, Size{-4, 5}, Size{5, -1}}) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    rec->ClearLog();
    sprite->DrawStretched(0, 10, 20, s.w, s.h, 0xFFFFFF, 1);
    EXPECT_TRUE(Draws().empty());
  }
}

TEST_F(SpriteDraw, DrawPartTakesThePartWithoutTheOrigin) {
  auto sprite = MakeSprite({0xFFFFFFFF});
  const int32_t id = sprite->FrameTexture(0);
  const double tw = TextureEntry(id)->textureWidth, th = TextureEntry(id)->textureHeight;
  sprite->DrawPart(0, 2, 1, 4, 2, 30, 40, 1, 3, 0xFFFFFF, 1);
  const auto& call = *Draws().back();
  ExpectCorners(call, {{29.5f, 39.5f}, {33.5f, 39.5f}, {33.5f, 45.5f}, {29.5f, 45.5f}});
  EXPECT_FLOAT_EQ(call.vertices[0].u, float(2 / tw));
  EXPECT_FLOAT_EQ(call.vertices[0].v, float(1 / th));
  EXPECT_FLOAT_EQ(call.vertices[2].u, float(6 / tw));
  EXPECT_FLOAT_EQ(call.vertices[2].v, float(3 / th));
}

TEST_F(SpriteDraw, DrawGeneralGivesEachCornerItsColour) {
  auto sprite = MakeSprite({0xFFFFFFFF});
  sprite->DrawGeneral(0, 0, 0, 8, 4, 0, 0, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);
  const auto& v = Draws().back()->vertices;
  ASSERT_EQ(v.size(), 4u);
  // Arguments name top-left, top-right, bottom-right, bottom-left in that order.
  EXPECT_EQ(v[0].color, 0xFFFF0000u);
  EXPECT_EQ(v[1].color, 0xFF00FF00u);
  EXPECT_EQ(v[2].color, 0xFF0000FFu);
  EXPECT_EQ(v[3].color, 0xFFFFFFFFu);
}

TEST_F(SpriteDraw, DrawTiledShiftsTheGridByTheOrigin) {
  auto sprite = MakeSprite({0xFFFFFFFF});
  // Tiles of 8 on the grid through x = 5 (..., -3, 5, 13, 21, 29) over a region
  // 32 wide; a single row at y = 2. Each quad starts 3 left and 1 up of its cell.
  sprite->DrawTiled(0, 5, 2, 1, 1, true, false, 0xFFFFFF, 1, 0, 0, 32, 16);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 5u);
  const float cells[] = {-3, 5, 13, 21, 29};
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(i);
    const float x = cells[i] - 3.5f;
    ExpectCorners(*draws[i], {{x, 0.5f}, {x + 8, 0.5f}, {x + 8, 4.5f}, {x, 4.5f}});
  }

  // Both directions over a 16 x 8 region from (0, 0): the cells are chosen on
  // the unshifted grid (columns 0 and 8, rows 0 and 4), so 2 x 2 quads, each
  // moved up and left by the origin.
  rec->ClearLog();
  sprite->DrawTiled(0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1, 0, 0, 16, 8);
  ASSERT_EQ(Draws().size(), 4u);
  ExpectCorners(*Draws()[3], {{4.5f, 2.5f}, {12.5f, 2.5f}, {12.5f, 6.5f}, {4.5f, 6.5f}});
}
