// The draw forms of backgrounds on the recording device: the image's top-left
// corner is its origin in every form; a background without an image, or a
// stretch to no size, draws nothing.
#include <gtest/gtest.h>

#include <vector>

#include "media/Graphics_Texture.h"
#include "recording_device_fixture.h"
#include "runtime/Background_Class.h"

namespace {

struct Point {
  float x, y;
};

class BackgroundDraw : public RecordingTest {
 protected:
  // A 16 x 8 solid background with its texture on the recording device.
  void SetUp() override {
    RecordingTest::SetUp();
    background.MakeSolid(16, 8, 0x336699, false);
    rec->ClearLog();
  }
  void TearDown() override {
    background.Clear();
    RecordingTest::TearDown();
  }

  std::vector<const platform::RecordingDevice::Call*> Draws() const {
    return rec->Calls("DrawPrimitiveUP");
  }
  static void ExpectCorners(const platform::RecordingDevice::Call& call,
                            const std::vector<Point>& expected) {
    ASSERT_EQ(call.vertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(call.vertices[i].x, expected[i].x, 1e-4) << "corner " << i;
      EXPECT_NEAR(call.vertices[i].y, expected[i].y, 1e-4) << "corner " << i;
    }
  }

  CBackground background;
};

}  // namespace

TEST_F(BackgroundDraw, DrawPutsTheTopLeftCornerAtThePosition) {
  background.Draw(10, 20);
  ASSERT_EQ(Draws().size(), 1u);
  ExpectCorners(*Draws()[0], {{9.5f, 19.5f}, {25.5f, 19.5f}, {25.5f, 27.5f}, {9.5f, 27.5f}});
  EXPECT_EQ(platform::TextureHandle(Draws()[0]->args[4]), TextureSurface(background.Texture()));
  for (const auto& v : Draws()[0]->vertices) EXPECT_EQ(v.color, 0xFFFFFFFFu);
}

TEST_F(BackgroundDraw, DrawExtTurnsAboutTheTopLeftCorner) {
  // Scaled only: the corner stays at the position.
  background.DrawExt(40, 30, 0.5, 2, 0, 0xFFFFFF, 1);
  ExpectCorners(*Draws().back(), {{39.5f, 29.5f}, {47.5f, 29.5f}, {47.5f, 45.5f}, {39.5f, 45.5f}});

  // A quarter turn: the top edge points up from the corner, (dx, dy) -> (x + dy, y - dx).
  background.DrawExt(40, 30, 1, 1, 90, 0xFF0000, 0.6);
  const float l = -0.5f, r = 15.5f, t = -0.5f, b = 7.5f;
  ExpectCorners(*Draws().back(),
                {{40 + t, 30 - l}, {40 + t, 30 - r}, {40 + b, 30 - r}, {40 + b, 30 - l}});
  // Blue tint (BGR 0xFF0000) at alpha 0.6: alpha byte 153.
  for (const auto& v : Draws().back()->vertices) EXPECT_EQ(v.color, 0x990000FFu);
}

TEST_F(BackgroundDraw, DrawStretchedNeedsASize) {
  background.DrawStretched(0, 0, 32, 4, 0xFFFFFF, 1);
  ASSERT_EQ(Draws().size(), 1u);
  ExpectCorners(*Draws()[0], {{-0.5f, -0.5f}, {31.5f, -0.5f}, {31.5f, 3.5f}, {-0.5f, 3.5f}});

  struct Size {
    double w, h;
  };
  for (const Size& s : {Size{32, 0}, Size{0, 4}, Size{-1, 4}, Size{32, -2}}) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    rec->ClearLog();
    background.DrawStretched(0, 0, s.w, s.h, 0xFFFFFF, 1);
    EXPECT_TRUE(Draws().empty());
  }
}

TEST_F(BackgroundDraw, DrawPartTakesTheNamedPixels) {
  const RTexture* t = TextureEntry(background.Texture());
  ASSERT_NE(t, nullptr);
  background.DrawPart(4, 2, 8, 4, 100, 200, 2, 1, 0xFFFFFF, 1);
  const auto& call = *Draws().back();
  ExpectCorners(call, {{99.5f, 199.5f}, {115.5f, 199.5f}, {115.5f, 203.5f}, {99.5f, 203.5f}});
  EXPECT_FLOAT_EQ(call.vertices[0].u, 4.0f / float(t->textureWidth));
  EXPECT_FLOAT_EQ(call.vertices[0].v, 2.0f / float(t->textureHeight));
  EXPECT_FLOAT_EQ(call.vertices[2].u, 12.0f / float(t->textureWidth));
  EXPECT_FLOAT_EQ(call.vertices[2].v, 6.0f / float(t->textureHeight));
}

TEST_F(BackgroundDraw, DrawTiledCoversTheRegion) {
  struct Case {
    bool horizontal, vertical;
    size_t quads;
  };
  // Region (10, 10) 40 x 20 with tiles of 16 x 8 on the grid through (0, 0):
  // columns 0, 16, 32, 48 and rows 8, 16, 24.
  const Case cases[] = {{true, true, 12}, {true, false, 4}, {false, true, 3}, {false, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horizontal << c.vertical);
    rec->ClearLog();
    background.DrawTiled(0, 0, 1, 1, c.horizontal, c.vertical, 0xFFFFFF, 1, 10, 10, 40, 20);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), c.quads);
    const float x0 = -0.5f, y0 = c.vertical ? 7.5f : -0.5f;
    ExpectCorners(*draws[0], {{x0, y0}, {x0 + 16, y0}, {x0 + 16, y0 + 8}, {x0, y0 + 8}});
  }
}

TEST_F(BackgroundDraw, WithoutAnImageNothingIsDrawn) {
  CBackground empty;
  EXPECT_EQ(empty.Texture(), -1);
  empty.Draw(0, 0);
  empty.DrawExt(0, 0, 1, 1, 0, 0xFFFFFF, 1);
  empty.DrawStretched(0, 0, 10, 10, 0xFFFFFF, 1);
  empty.DrawPart(0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
  empty.DrawGeneral(0, 0, 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
  empty.DrawTiled(0, 0, 1, 1, true, true, 0xFFFFFF, 1, 0, 0, 64, 64);
  EXPECT_TRUE(Draws().empty());
}
