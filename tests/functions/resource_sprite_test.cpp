// The sprite and background resource built-ins in games played headless:
// sprites loaded from a BMP strip and an animated GIF, replaced, duplicated
// and merged, their bounding boxes and masks as instances collide through
// them; backgrounds from a JPEG, a colour and a gradient; the messages of
// missing resources; picture files of an unknown or damaged kind; and the
// registration of the unit's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/Function_Resource.h"
#include "resource_game_fixture.h"
#include "runtime/Background_Class.h"
#include "runtime/Sprite_Class.h"
#include "tests/support/picture_file_support.h"

namespace resource_test {
namespace {

constexpr uint32_t kOpaqueRed = 0xFFFF0000;
constexpr uint32_t kOpaqueGreen = 0xFF00FF00;
constexpr uint32_t kOpaqueBlue = 0xFF0000FF;

// One statement of a game's code, then a question whose value the game keeps
// for the test.
struct Step {
  std::string statement;
  std::string question;
  double expected;
};

class SpriteResources : public ResourceGame {
 protected:
  void SetUp() override {
    ResourceGame::SetUp();
    // A 12 x 4 strip of three 4 x 4 frames on black (the colour keyed out):
    // white at (1, 1) in frame 0, at (2, 2) and (3, 2) in frame 1, at (1, 0)
    // in frame 2.
    std::vector<uint32_t> strip(12 * 4, 0x000000);
    for (const auto& [x, y] : {std::pair{1, 1}, {6, 2}, {7, 2}, {9, 0}})
      strip[size_t(y * 12 + x)] = 0xFFFFFF;
    folder.Put("strip.bmp", gamewriter::MakeBmp(12, 4, strip));
    // Three 2 x 2 images: red, green, then red, green, blue, black.
    folder.Write("anim.gif", picture_files::MakeGif(2, 2,
                                                    {{0, 0, 2, 2, {1, 1, 1, 1}, -1, 0},
                                                     {0, 0, 2, 2, {2, 2, 2, 2}, -1, 0},
                                                     {0, 0, 2, 2, {1, 2, 3, 0}, -1, 0}}));
    // 16 x 8: red on the left half, blue on the right.
    std::vector<uint32_t> halves(16 * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) halves[size_t(y * 16 + x)] = x < 8 ? 0xFF0000 : 0x0000FF;
    folder.Write("halves.jpg", picture_files::MakeJpeg(16, 8, halves));
  }

  // Plays a game whose probe runs the steps in order, and checks every
  // question's value.
  void PlaySteps(const std::vector<Step>& steps) {
    std::string code;
    for (size_t i = 0; i < steps.size(); ++i) {
      code += steps[i].statement + "\n";
      if (!steps[i].question.empty())
        code += "global.q" + std::to_string(i) + " = " + steps[i].question + ";\n";
    }
    ASSERT_TRUE(Play(code));
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].question.empty()) continue;
      EXPECT_EQ(Real("q" + std::to_string(i)), steps[i].expected)
          << "step " << i << ": " << steps[i].question;
    }
  }

  CSprite* SpriteOf(std::string_view global) { return GetSprite(int32_t(Real(global))); }
};

TEST_F(SpriteResources, TheUnitRegistersItsFiftyRowsInOrder) {
  const auto rows = SpriteBackgroundFunctionRows();
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_STREQ(rows[0].name, "sprite_name");
  EXPECT_STREQ(rows[31].name, "sprite_merge");
  EXPECT_STREQ(rows[32].name, "background_name");
  EXPECT_STREQ(rows[49].name, "background_assign");
  // The _name and _get_name rows share one routine.
  EXPECT_EQ(rows[0].routine, rows[2].routine);
  EXPECT_EQ(rows[32].routine, rows[34].routine);
  int32_t first = -1, last = -1, before = -1;
  ASSERT_TRUE(FindFunction("sprite_name", first));
  ASSERT_TRUE(FindFunction("background_assign", last));
  ASSERT_TRUE(FindFunction("sound_name", before));
  EXPECT_EQ(last - first, 49);
  EXPECT_EQ(before, last + 1);
}

TEST_F(SpriteResources, AStripFromABmpItsBoxAndItsMasksAsTheProbeCollides) {
  const std::string strip = FileArg("strip.bmp");
  PlaySteps({
      {"global.s = sprite_add(" + strip + ", 3, 1, 1, 0, 0, 2, 3);", "global.s >= 0", 1},
      {"", "sprite_get_number(global.s)", 3},
      {"", "sprite_get_width(global.s)", 4},
      {"", "sprite_get_height(global.s)", 4},
      {"", "sprite_get_xoffset(global.s)", 2},
      {"", "sprite_get_yoffset(global.s)", 3},
      {"", "sprite_get_transparent(global.s)", 1},
      {"", "sprite_get_precise(global.s)", 1},
      {"", "sprite_get_bbox_mode(global.s)", 0},
      // The opaque pixels of all frames together.
      {"", "sprite_get_bbox_left(global.s)", 1},
      {"", "sprite_get_bbox_top(global.s)", 0},
      {"", "sprite_get_bbox_right(global.s)", 3},
      {"", "sprite_get_bbox_bottom(global.s)", 2},
      // Frame 0 of the probe at (100, 100) is solid at room pixel (99, 98)
      // only; (100, 98) lies inside its box.
      {"sprite_index = global.s; image_speed = 0; x = 100; y = 100;", "bbox_bottom", 99},
      {"", "collision_point(99, 98, obj_probe, 1, 0) == id", 1},
      {"", "collision_point(100, 98, obj_probe, 1, 0)", -4},
      {"", "collision_point(100, 98, obj_probe, 0, 0) == id", 1},
      // In automatic mode the box is not taken; in manual mode it is, and
      // the probe's box follows.
      {"sprite_set_bbox(global.s, 0, 0, 3, 3);", "sprite_get_bbox_bottom(global.s)", 2},
      {"sprite_set_bbox_mode(global.s, 2); sprite_set_bbox(global.s, 0, 0, 3, 3);",
       "sprite_get_bbox_bottom(global.s)", 3},
      {"", "bbox_bottom", 100},
      {"sprite_set_bbox_mode(global.s, 5);", "sprite_get_bbox_mode(global.s)", 2},
      // Without precise checking the box alone answers.
      {"sprite_set_precise(global.s, 0.4);", "sprite_get_precise(global.s)", 0},
      {"", "collision_point(100, 98, obj_probe, 1, 0) == id", 1},
      {"sprite_set_offset(global.s, 0, 0);", "bbox_left", 100},
      // Precise at 0.5 and smoothing only above it.
      {"global.h = sprite_add(" + strip + ", 1, 0.5, 1, 0.5, 0.5, 0, 0);",
       "sprite_get_precise(global.h)", 1},
      {"", "sprite_get_smooth(global.h)", 0},
      {"", "sprite_get_preload(global.h)", 0},
      {"", "sprite_get_width(global.h)", 12},
  });
  const CSprite* sprite = SpriteOf("s");
  ASSERT_NE(sprite, nullptr);
  // The black key colour is transparent, the white pixels solid.
  EXPECT_EQ(sprite->Frame(1)->pixels[2 * 4 + 2] >> 24, 0xFFu);
  EXPECT_EQ(sprite->Frame(1)->pixels[2 * 4 + 1] >> 24, 0u);
  EXPECT_EQ(SpriteName(int32_t(Real("s"))), "__newsprite" + std::to_string(int32_t(Real("s"))));
}

TEST_F(SpriteResources, AGifReplacedDuplicatedMergedAndDeleted) {
  const std::string gif = FileArg("anim.gif"), strip = FileArg("strip.bmp");
  PlaySteps({
      {"global.g = sprite_add(" + gif + ", 1, 0, 0, 0, 0, 0, 0);", "sprite_get_number(global.g)",
       3},
      {"", "sprite_get_width(global.g)", 2},
      // The merge copies the GIF's frames behind the strip's, at the strip's
      // size.
      {"global.s = sprite_add(" + strip +
           ", 3, 1, 1, 0, 0, 0, 0);"
           "global.m = sprite_duplicate(global.s); sprite_merge(global.m, global.g);",
       "sprite_get_number(global.m)", 6},
      {"", "sprite_get_width(global.m)", 4},
      {"", "sprite_get_number(global.s)", 3},
      {"", "sprite_replace(global.g, " + strip + ", 3, 1, 1, 0, 0, 1, 1)", 1},
      {"", "sprite_get_number(global.g)", 3},
      {"", "sprite_get_width(global.g)", 4},
      {"", "sprite_get_xoffset(global.g)", 1},
      {"sprite_assign(global.s, global.m);", "sprite_get_number(global.s)", 6},
      {"", "sprite_delete(global.m)", 1},
      {"", "sprite_exists(global.m)", 0},
      {"", "sprite_get_width(global.m)", -1},
      {"", "sprite_get_name(global.m) == \"<undefined>\"", 1},
      {"", "sprite_name(global.g) == \"__newsprite\" + string(global.g)", 1},
  });
  const CSprite* merged = SpriteOf("s");
  ASSERT_NE(merged, nullptr);
  // Frame 3 is the GIF's red image stretched to 4 x 4; frame 5 keeps its
  // four colours in their quarters.
  EXPECT_EQ(merged->Frame(3)->pixels[0], kOpaqueRed);
  EXPECT_EQ(merged->Frame(3)->pixels[15], kOpaqueRed);
  EXPECT_EQ(merged->Frame(4)->pixels[5], kOpaqueGreen);
  EXPECT_EQ(merged->Frame(5)->pixels[3], kOpaqueGreen);
  EXPECT_EQ(merged->Frame(5)->pixels[8], kOpaqueBlue);
}

TEST_F(SpriteResources, FilesGoThroughThePathResolver) {
  // Backslashes and another case name the same file.
  std::string windows = folder.Path("STRIP.BMP");
  for (char& c : windows)
    if (c == '/') c = '\\';
  PlaySteps({{"global.s = sprite_add(" + Quoted(windows) + ", 3, 1, 1, 0, 0, 0, 0);",
              "sprite_get_number(global.s)", 3}});
}

TEST_F(SpriteResources, MissingSpritesGiveMinusOneAndTheirMessages) {
  PlaySteps({
      {"", "sprite_exists(12)", 0},
      {"", "sprite_get_number(12)", -1},
      {"", "sprite_get_bbox_mode(-1)", -1},
      {"", "sprite_replace(12, \"x.bmp\", 1, 1, 1, 0, 0, 0, 0)", 0},
      {"", "sprite_delete(12)", 0},
      {"", "sprite_duplicate(12)", 0},
      {"sprite_assign(12, 13);", "", 0},
      {"sprite_merge(12, 13);", "", 0},
      {"global.e = sprite_create_from_screen(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);"
       "sprite_merge(global.e, 13);",
       "", 0},
      {"sprite_add_from_screen(12, 0, 0, 1, 1);", "", 0},
      {"sprite_add_from_surface(12, 0, 0, 0, 1, 1);", "", 0},
      {"sprite_set_offset(12, 1, 1); sprite_set_alpha_from_sprite(12, 0);", "", 0},
  });
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Trying to replace non-existing sprite.",
                            "Trying to delete non-existing sprite.",
                            "Trying to duplicate non-existing sprite.",
                            "Error assigning a sprite.",
                            "Trying to merge to non-existing sprite.",
                            "Trying to merge from non-existing sprite.",
                            "Trying to add to non-existing sprite.",
                            "Trying to add to non-existing sprite.",
                        }));
}

TEST_F(SpriteResources, UnknownAndDamagedPicturesFailAndLeaveNothingBehind) {
  folder.Put("junk.bmp", "BM this is no bitmap at all");
  folder.Put("image.png", "\x89PNG\r\n\x1a\n and the rest");
  const std::string gif = folder.Get("anim.gif");
  folder.Put("cut.gif", gif.substr(0, 14));
  folder.Put("bitmap.gif", folder.Get("strip.bmp"));  // the extension decides
  const std::string jpeg = folder.Get("halves.jpg");
  folder.Put("cut.jpg", jpeg.substr(0, 40));
  const std::string strip = FileArg("strip.bmp");
  PlaySteps({
      {"global.s = sprite_add(" + strip + ", 3, 1, 1, 0, 0, 0, 0);", "global.s", 0},
      {"", "sprite_add(" + FileArg("junk.bmp") + ", 1, 1, 1, 0, 0, 0, 0)", -1},
      {"", "sprite_add(" + FileArg("image.png") + ", 1, 1, 1, 0, 0, 0, 0)", -1},
      {"", "sprite_add(" + FileArg("cut.gif") + ", 1, 1, 1, 0, 0, 0, 0)", -1},
      {"", "sprite_add(" + FileArg("bitmap.gif") + ", 1, 1, 1, 0, 0, 0, 0)", -1},
      {"", "sprite_add(" + FileArg("cut.jpg") + ", 1, 1, 1, 0, 0, 0, 0)", -1},
      {"", "sprite_add(" + FileArg("none.bmp") + ", 1, 1, 1, 0, 0, 0, 0)", -1},
      // Nothing was left in the table: the next sprite takes index 1.
      {"", "sprite_exists(1)", 0},
      {"", "sprite_add(" + strip + ", 1, 1, 1, 0, 0, 0, 0)", 1},
      // A failed replace leaves the sprite as it was.
      {"", "sprite_replace(global.s, " + FileArg("junk.bmp") + ", 1, 1, 1, 0, 0, 0, 0)", 0},
      {"", "sprite_get_number(global.s)", 3},
      {"", "background_add(" + FileArg("cut.jpg") + ", 0, 0, 0)", -1},
      {"", "background_add(" + FileArg("image.png") + ", 0, 0, 0)", -1},
      {"global.b = background_add(" + FileArg("halves.jpg") + ", 0, 0, 0);", "global.b", 0},
      {"", "background_replace(global.b, " + FileArg("junk.bmp") + ", 0, 0, 0)", 0},
      {"", "background_get_width(global.b)", 16},
      {"", "background_exists(1)", 0},
  });
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(SpriteCount(), 2);
  EXPECT_EQ(BackgroundCount(), 1);
}

TEST_F(SpriteResources, EmptySlotsReplacedFromBadFilesStayEmpty) {
  ASSERT_TRUE(Play(""));
  const int32_t sprite = NewSprite(), background = NewBackground();
  ASSERT_TRUE(DeleteSprite(sprite));
  ASSERT_TRUE(DeleteBackground(background));
  EXPECT_FALSE(
      ReplaceSpriteResource(sprite, folder.Path("none.bmp"), 1, true, true, false, false, 0, 0));
  EXPECT_FALSE(SpriteExists(sprite));
  EXPECT_FALSE(ReplaceBackground(background, folder.Path("none.jpg"), false, false, false));
  EXPECT_FALSE(BackgroundExists(background));
  // A good file fills the empty slot.
  EXPECT_TRUE(
      ReplaceSpriteResource(sprite, folder.Path("strip.bmp"), 3, true, true, false, false, 0, 0));
  EXPECT_EQ(GetSprite(sprite)->FrameCount(), 3);
}

TEST_F(SpriteResources, BackgroundsFromAJpegAColourAndAGradient) {
  const std::string jpeg = FileArg("halves.jpg");
  PlaySteps({
      {"global.b = background_add(" + jpeg + ", 0.5, 0.5, 0.5);", "background_get_width(global.b)",
       16},
      {"", "background_get_height(global.b)", 8},
      {"", "background_get_transparent(global.b)", 1},
      {"", "background_get_smooth(global.b)", 1},
      {"", "background_get_preload(global.b)", 0},
      {"global.c = background_create_color(10, 20, 255, 1);", "background_get_width(global.c)", 10},
      {"", "background_get_height(global.c)", 20},
      {"", "background_get_name(global.c) == \"__newbackground\" + string(global.c)", 1},
      {"global.d = background_duplicate(global.b);", "background_get_width(global.d)", 16},
      {"background_assign(global.d, global.c);", "background_get_height(global.d)", 20},
      {"global.g = background_create_gradient(8, 4, 0, 16777215, 0, 0);",
       "background_get_width(global.g)", 8},
      {"", "background_replace(global.g, " + jpeg + ", 0, 0, 1)", 1},
      {"", "background_get_width(global.g)", 16},
      {"", "background_get_preload(global.g)", 1},
      {"", "background_delete(global.d)", 1},
      {"", "background_get_width(global.d)", -1},
      {"", "background_name(global.d) == \"<undefined>\"", 1},
      {"", "background_delete(global.d)", 0},
      {"", "background_duplicate(global.d)", 0},
      {"background_assign(global.c, global.d);",
       "background_replace(global.d, " + jpeg + ", 0, 0, 0)", 0},
  });
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Trying to delete non-existing background.",
                            "Trying to duplicate non-existing background.",
                            "Error assigning a background.",
                            "Trying to replace non-existing background.",
                        }));
  const CBackground* halves = GetBackground(int32_t(Real("b")));
  ASSERT_NE(halves, nullptr);
  ASSERT_NE(halves->Image(), nullptr);
  // Flat blocks decode almost exactly.
  const uint32_t left = halves->Image()->pixels[0], right = halves->Image()->pixels[15];
  EXPECT_GT((left >> 16) & 0xFF, 0xF0u);
  EXPECT_LT(left & 0xFF, 0x10u);
  EXPECT_GT(right & 0xFF, 0xF0u);
  EXPECT_LT((right >> 16) & 0xFF, 0x10u);
  // Colour 255 is red.
  const CBackground* solid = GetBackground(int32_t(Real("c")));
  ASSERT_NE(solid->Image(), nullptr);
  EXPECT_EQ(solid->Image()->pixels[0], kOpaqueRed);
}

TEST_F(SpriteResources, AGrabThatGivesNothingLeavesASpriteWithoutFramesThatIsSafeToUse) {
  // A rectangle wholly outside the screen: the new sprite keeps its place,
  // without frames; an instance showing it draws, animates and collides
  // without ever choosing a frame among none.
  ASSERT_TRUE(
      Play("global.steps = 0;"
           "global.e = sprite_create_from_screen(5000, 5000, 10, 10, 1, 1, 0, 0, 3, 4);"
           "global.n = sprite_get_number(global.e);"
           "global.xo = sprite_get_xoffset(global.e);"
           "global.f = background_create_from_screen(5000, 5000, 10, 10, 0, 0, 0);"
           "global.fw = background_get_width(global.f);"
           "global.v = sprite_create_from_surface(77, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0);"
           "sprite_add_from_surface(global.v, 77, 0, 0, 4, 4);"
           "global.vn = sprite_get_number(global.v);"
           "sprite_index = global.e; mask_index = global.e; image_index = 5; image_speed = 1;"
           "global.hit = place_meeting(x, y, obj_probe) + collision_point(x, y, all, 1, 0);"
           "draw_sprite(global.e, -1, 0, 0); draw_sprite_ext(global.e, 3, 0, 0, 1, 1, 0, 0, 1);",
           {CodeEvent(3, 0, "global.steps += 1; global.hit2 = place_free(x, y);")}));
  Steps(3);
  EXPECT_EQ(Real("n"), 0);
  EXPECT_EQ(Real("xo"), 3);
  EXPECT_EQ(Real("fw"), 0);
  EXPECT_EQ(Real("vn"), 0);
  EXPECT_EQ(Real("hit"), -4);
  EXPECT_EQ(Real("steps"), 3);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace resource_test
