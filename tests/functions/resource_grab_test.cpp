// Sprites and backgrounds grabbed from the screen and from drawing surfaces
// on the GL device: the pixels drawn become the frames and images, the screen
// without alpha (its background keyed out when asked), a surface with its
// alpha.
#include <gtest/gtest.h>

#include <string_view>

#include "../media/gl_pixels_fixture.h"
#include "functions/Function_Resource.h"
#include "math_test_support.h"
#include "runtime/Background_Class.h"
#include "runtime/Sprite_Class.h"

namespace {

using builtin_test::R;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;

class ResourceGrabs : public GLPixelsTest {
 protected:
  RValue Call(std::string_view name, std::initializer_list<RValue> values) {
    return builtin_test::Call(builtin_test::RoutineNamed(name, SpriteBackgroundFunctionRows()),
                              values);
  }
  int32_t Index(std::string_view name, std::initializer_list<RValue> values) {
    return int32_t(Call(name, values).real);
  }
  void Fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t bgr) {
    Call("draw_set_color", {R(bgr)});
    Call("draw_rectangle", {R(x1), R(y1), R(x2), R(y2), R(0)});
  }
};

TEST_F(ResourceGrabs, TheScreenBecomesFramesAndImages) {
  Fill(10, 10, 14, 12, 0x0000FF);  // red over x 10..13, y 10..11
  Fill(20, 10, 24, 12, 0x00FF00);  // green beside it
  const int32_t sprite = Index("sprite_create_from_screen",
                               {R(10), R(10), R(4), R(2), R(0), R(0), R(0), R(0), R(1), R(1)});
  CSprite* s = GetSprite(sprite);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->FrameCount(), 1);
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(s->height, 2);
  EXPECT_EQ(s->xoffset, 1);
  EXPECT_EQ(s->Frame(0)->pixels[0], kRed);
  EXPECT_EQ(s->Frame(0)->pixels[7], kRed);
  Call("sprite_add_from_screen", {R(sprite), R(20), R(10), R(4), R(2)});
  ASSERT_EQ(s->FrameCount(), 2);
  EXPECT_EQ(s->Frame(1)->pixels[0], kGreen);
  // With the background keyed out, the black corner of the grab (its bottom
  // left) and every black pixel becomes transparent.
  const int32_t keyed = Index("sprite_create_from_screen",
                              {R(8), R(10), R(4), R(2), R(1), R(1), R(0), R(0), R(0), R(0)});
  const CSprite* k = GetSprite(keyed);
  ASSERT_EQ(k->FrameCount(), 1);
  EXPECT_EQ(k->Frame(0)->pixels[0] >> 24, 0u);
  EXPECT_EQ(k->Frame(0)->pixels[2], kRed);
  EXPECT_EQ(k->bbox_left, 2);
  EXPECT_TRUE(k->HasMasks());
  const int32_t background =
      Index("background_create_from_screen", {R(10), R(10), R(8), R(2), R(0), R(0), R(0)});
  const CBackground* b = GetBackground(background);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 8);
  ASSERT_NE(b->Image(), nullptr);
  EXPECT_EQ(b->Image()->pixels[0], kRed);
}

TEST_F(ResourceGrabs, ASurfaceGivesItsAlpha) {
  const int32_t surface = int32_t(Call("surface_create", {R(4), R(4)}).real);
  ASSERT_GE(surface, 0);
  ASSERT_EQ(Call("surface_set_target", {R(surface)}).real, 1);
  Call("draw_clear_alpha", {R(0x00FF00), R(0.5)});
  ASSERT_EQ(Call("surface_reset_target", {}).real, 1);
  const int32_t sprite = Index("sprite_create_from_surface", {R(surface), R(0), R(0), R(4), R(4),
                                                              R(0), R(0), R(0), R(0), R(0), R(0)});
  const CSprite* s = GetSprite(sprite);
  ASSERT_EQ(s->FrameCount(), 1);
  const uint32_t pixel = s->Frame(0)->pixels[5];
  EXPECT_NEAR(double(pixel >> 24), 128, 1);
  EXPECT_EQ(pixel & 0x00FFFFFF, 0x00FF00u);
  // A smaller grab is stretched to the sprite's size.
  Call("sprite_add_from_surface", {R(sprite), R(surface), R(0), R(0), R(2), R(2)});
  ASSERT_EQ(s->FrameCount(), 2);
  EXPECT_EQ(s->Frame(1)->width, 4);
  const int32_t background = Index("background_create_from_surface",
                                   {R(surface), R(0), R(0), R(4), R(4), R(0), R(0), R(0)});
  const CBackground* b = GetBackground(background);
  ASSERT_NE(b->Image(), nullptr);
  EXPECT_NEAR(double(b->Image()->pixels[0] >> 24), 128, 1);
}

}  // namespace
