// Sprites and backgrounds of a game folder made from its pictures as the
// runner makes them from picture files: the bottom-left pixel's colour keyed
// out of a transparent picture, strips cut into frames, the automatic
// bounding box over the opaque pixels, and the defaults of a new sprite.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/Background_Class.h"
#include "runtime/Sprite_Class.h"
#include "tests/tools/game_folder_fixture.h"
#include "tools/writer/Game_Writer.h"

namespace folder_pictures_test {
namespace {

using game_folder_fixture::Write;

constexpr uint32_t kKey = 0xFF00FF;  // the background colour of the pictures
constexpr uint32_t kInk = 0x00C000;

// A picture of width x height: ink where drawn(x, y), the key colour elsewhere.
template <typename Drawn>
std::vector<uint32_t> Picture(int32_t width, int32_t height, Drawn drawn) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) pixels.push_back(drawn(x, y) ? kInk : kKey);
  return pixels;
}

// A diamond touching the middle of each edge: its corners are background.
const std::vector<uint32_t> kDiamond = Picture(
    8, 8, [](int32_t x, int32_t y) { return std::abs(2 * x - 7) + std::abs(2 * y - 7) <= 8; });
// The diamond with its top-left corner in another colour: only the
// bottom-left pixel's colour is the key.
const std::vector<uint32_t> kDiamondMarkedTopLeft = [] {
  std::vector<uint32_t> pixels = kDiamond;
  pixels[0] = 0x0000FF;
  return pixels;
}();
// A block with a border of two background pixels.
const std::vector<uint32_t> kBordered =
    Picture(8, 8, [](int32_t x, int32_t y) { return x >= 2 && x <= 5 && y >= 2 && y <= 5; });
// Four 8 x 8 frames side by side; frame i has a 2 x 2 block at (2i, 2).
const std::vector<uint32_t> kStrip = Picture(32, 8, [](int32_t x, int32_t y) {
  return y >= 2 && y <= 3 && x % 8 >= 2 * (x / 8) && x % 8 <= 2 * (x / 8) + 1;
});

struct Probe {
  int32_t frame, x, y;
  uint32_t alpha;
  bool solid;  // an instance of the sprite at (0, 0) meets the pixel precisely
};

class FolderPictures : public game_folder_fixture::GameFolderTest {};

TEST_F(FolderPictures, SpritesAreMadeAsTheRunnerMakesThemFromPictures) {
  const std::vector<uint32_t> kRed32 = [] {
    // 32 bits with alpha: the left column see-through, the rest opaque red.
    std::vector<uint32_t> p;
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) p.push_back(x == 0 ? 0x00FF0000u : 0xFFFF0000u);
    return p;
  }();
  const struct {
    const char* what;
    std::string bmp;
    const char* keys;  // the sprite entry's keys beside its name and picture
    int32_t frames, width, height;
    TRect32 box;
    int32_t mode;
    bool precise;
    std::vector<Probe> probes;
  } cases[] = {
      {"a 24-bit picture is keyed by its bottom-left pixel and collides on its ink only",
       gamewriter::MakeBmp(8, 8, kDiamond),
       "",
       1,
       8,
       8,
       {0, 0, 7, 7},
       0,
       true,
       {{0, 0, 0, 0, false}, {0, 7, 7, 0, false}, {0, 3, 0, 255, true}, {0, 0, 3, 255, true}}},
      {"the key is the bottom-left pixel's colour, not the top-left one's",
       gamewriter::MakeBmp(8, 8, kDiamondMarkedTopLeft),
       "",
       1,
       8,
       8,
       {0, 0, 7, 7},
       0,
       true,
       {{0, 0, 0, 255, true}, {0, 0, 7, 0, false}, {0, 7, 7, 0, false}, {0, 1, 0, 0, false}}},
      {"the automatic box is the rectangle of the opaque pixels",
       gamewriter::MakeBmp(8, 8, kBordered),
       "",
       1,
       8,
       8,
       {2, 2, 5, 5},
       0,
       true,
       {{0, 1, 1, 0, false}, {0, 2, 2, 255, true}, {0, 5, 5, 255, true}, {0, 6, 6, 0, false}}},
      {"a strip is cut into frames, the box spans the opaque pixels of every frame",
       gamewriter::MakeBmp(32, 8, kStrip),
       R"("frames": 4,)",
       4,
       8,
       8,
       {0, 2, 7, 3},
       0,
       true,
       {{0, 0, 2, 255, true},
        {0, 2, 2, 0, false},
        {1, 0, 2, 0, false},
        {1, 2, 2, 255, true},
        {3, 7, 3, 255, true},
        {3, 0, 2, 0, false}}},
      {"a picture that is not transparent keeps every pixel and its whole box",
       gamewriter::MakeBmp(8, 8, kBordered),
       R"("transparent": false,)",
       1,
       8,
       8,
       {0, 0, 7, 7},
       0,
       true,
       {{0, 0, 0, 255, true}, {0, 3, 3, 255, true}}},
      {"without precise checking the frame's rectangle collides",
       gamewriter::MakeBmp(8, 8, kBordered),
       R"("precise": false,)",
       1,
       8,
       8,
       {2, 2, 5, 5},
       0,
       false,
       {{0, 0, 0, 0, true}, {0, 3, 3, 255, true}}},
      {"smoothed edges lose 32 of alpha for each see-through neighbour",
       gamewriter::MakeBmp(8, 8, kBordered),
       R"("smooth": true,)",
       1,
       8,
       8,
       {2, 2, 5, 5},
       0,
       true,
       {{0, 2, 2, 255 - 5 * 32, true}, {0, 3, 2, 255 - 3 * 32, true}, {0, 3, 3, 255, true}}},
      {"the full-image box",
       gamewriter::MakeBmp(8, 8, kBordered),
       R"("bbox": "full",)",
       1,
       8,
       8,
       {0, 0, 7, 7},
       1,
       true,
       {{0, 0, 0, 0, false}}},
      {"a manual box",
       gamewriter::MakeBmp(8, 8, kBordered),
       R"("bbox": {"left": 1, "top": 0, "right": 6, "bottom": 7},)",
       1,
       8,
       8,
       {1, 0, 6, 7},
       2,
       true,
       {{0, 2, 2, 255, true}}},
      {"a 32-bit picture keeps its alpha and is not keyed",
       gamewriter::MakeBmp32(4, 4, kRed32),
       "",
       1,
       4,
       4,
       {1, 0, 3, 3},
       0,
       true,
       {{0, 0, 3, 0, false}, {0, 1, 3, 255, true}, {0, 3, 0, 255, true}}},
      {"a 32-bit picture whose alpha is all 0 is taken as opaque and keyed",
       gamewriter::MakeBmp32(8, 8, kBordered),
       "",
       1,
       8,
       8,
       {2, 2, 5, 5},
       0,
       true,
       {{0, 0, 0, 0, false}, {0, 2, 2, 255, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(folder / "picture.bmp", c.bmp);
    Write(folder / "game.json", std::string(R"({"sprites": [{"name": "spr", )") + c.keys +
                                    R"( "bmp": "picture.bmp"}], "rooms": [{"name": "r"}]})");
    std::string error;
    ASSERT_TRUE(WriteAndLoad(&error)) << error;
    const CSprite* sprite = GetSprite(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->FrameCount(), c.frames);
    EXPECT_EQ(sprite->width, c.width);
    EXPECT_EQ(sprite->height, c.height);
    EXPECT_EQ(
        (TRect32{sprite->bbox_left, sprite->bbox_top, sprite->bbox_right, sprite->bbox_bottom}),
        c.box)
        << sprite->bbox_left << " " << sprite->bbox_top << " " << sprite->bbox_right << " "
        << sprite->bbox_bottom;
    EXPECT_EQ(sprite->bbox_mode, c.mode);
    EXPECT_EQ(sprite->precise, c.precise);
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(testing::Message() << "frame " << p.frame << " at " << p.x << "," << p.y);
      const CBitmap32* frame = sprite->Frame(p.frame);
      ASSERT_NE(frame, nullptr);
      ASSERT_TRUE(p.x < frame->width && p.y < frame->height);
      EXPECT_EQ(frame->At(p.x, p.y) >> 24, p.alpha);
      EXPECT_EQ(sprite->CollidesPointMask(p.frame, RMaskPlacement{}, p.x, p.y), p.solid);
    }
  }
}

// A colour block is one opaque colour: nothing of it is keyed out, and its
// frames are copies of the block.
TEST_F(FolderPictures, ColourBlocksStaySolid) {
  Write(folder / "game.json", R"({
    "sprites": [ { "name": "spr_block", "width": 4, "height": 3, "color": "#FF8000",
                   "frames": 2, "transparent": true } ],
    "rooms": [ { "name": "r" } ] })");
  std::string error;
  ASSERT_TRUE(WriteAndLoad(&error)) << error;
  const CSprite* block = GetSprite(0);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->FrameCount(), 2);
  EXPECT_EQ(block->Frame(1)->pixels, std::vector<uint32_t>(12, 0xFFFF8000u));
  EXPECT_EQ((TRect32{block->bbox_left, block->bbox_top, block->bbox_right, block->bbox_bottom}),
            (TRect32{0, 0, 3, 2}));
  EXPECT_TRUE(block->precise);
  EXPECT_TRUE(block->preload);
}

// Backgrounds from pictures (keyed when transparent, which they are not by
// default), from a colour and from a gradient.
TEST_F(FolderPictures, BackgroundsAreMadeFromPicturesAndColours) {
  Write(folder / "border.bmp", gamewriter::MakeBmp(8, 8, kBordered));
  Write(folder / "game.json", R"({
    "backgrounds": [ { "name": "bg_plain", "bmp": "border.bmp" },
                     { "name": "bg_keyed", "bmp": "border.bmp", "transparent": true,
                       "preload": true },
                     null,
                     { "name": "bg_solid", "width": 3, "height": 2, "color": "#102030" },
                     { "name": "bg_ramp", "width": 4, "height": 1, "color": "#000000",
                       "color2": "#FFFFFF", "gradient": 0 } ],
    "rooms": [ { "name": "r" } ] })");
  std::string error;
  ASSERT_TRUE(WriteAndLoad(&error)) << error;
  ASSERT_EQ(BackgroundCount(), 5);
  const CBackground* plain = GetBackground(0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(plain->Image(), nullptr);
  EXPECT_EQ(plain->width, 8);
  EXPECT_FALSE(plain->transparent);
  EXPECT_EQ(plain->Image()->At(0, 0), 0xFF000000u | kKey);
  const CBackground* keyed = GetBackground(1);
  ASSERT_NE(keyed, nullptr);
  EXPECT_TRUE(keyed->transparent && keyed->preload);
  EXPECT_EQ(keyed->Image()->At(0, 0) >> 24, 0u);
  EXPECT_EQ(keyed->Image()->At(3, 3), 0xFF000000u | kInk);
  EXPECT_FALSE(BackgroundExists(2));
  const CBackground* solid = GetBackground(3);
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->height, 2);
  EXPECT_EQ(solid->Image()->pixels, std::vector<uint32_t>(6, 0xFF102030u));
  const CBackground* ramp = GetBackground(4);
  ASSERT_NE(ramp, nullptr);
  EXPECT_EQ(ramp->Image()->At(0, 0), 0xFF000000u);
  EXPECT_EQ(ramp->Image()->At(2, 0), 0xFF808080u);
}

}  // namespace
}  // namespace folder_pictures_test
