// The shape, sprite, background and screen built-ins on the GL device, drawn
// offscreen and read back: what lands on which pixels, the colour that
// draw_getpixel reads, and the pictures screen_save writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../media/gl_pixels_fixture.h"
#include "base/Graphics_Bitmap32.h"
#include "base/Support_Stream.h"
#include "functions/Function_File.h"
#include "functions/Function_Graphics.h"
#include "math_test_support.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Window.h"
#include "runtime/Background_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tests/support/bitmap_file_support.h"
#include "tools/writer/Resource_Writer.h"

using builtin_test::R;
using builtin_test::S;
using gltest::Pixel;

namespace {

namespace fs = std::filesystem;

// Pixels read back as 0xAARRGGBB, while script colours passed to the built-ins keep red in the low
// byte: R(0x0000FF) reads back as kRed, 0xFFFF0000, and R(0xFF0000) as kBlue.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Adds to the GL fixture what the built-ins need around them: a current room, a scratch folder for
// saved pictures and a small sprite. Tests go through Call by script name, then compare single
// pixels of the back buffer with the constants above.
class GraphicsPixels : public GLPixelsTest {
 protected:
  // A skip raised inside the base SetUp returns from that function alone, so IsSkipped is asked
  // here before anything is made. After a skip both room and scratch stay empty, which TearDown
  // has to cope with.
  void SetUp() override {
    GLPixelsTest::SetUp();
    if (IsSkipped()) return;
    room = std::make_unique<CRoom>();
    CurrentRoom = room.get();
    // The process id keeps test processes running side by side out of each other's folders.
    scratch = fs::temp_directory_path() / ("kelvo_gfx_" + std::to_string(getpid()));
    fs::create_directories(scratch);
  }
  void TearDown() override {
    GLPixelsTest::TearDown();
    room.reset();
    // The path is empty when SetUp stopped at a skip; then there is no folder to remove.
    if (!scratch.empty()) fs::remove_all(scratch);
  }

  // Looks the routine up by its script name in the graphics table, which holds the surface and
  // screen_save routines too, so a test takes the same entry a script would.
  RValue Call(std::string_view name, std::initializer_list<RValue> values) {
    return builtin_test::Call(builtin_test::RoutineNamed(name, GraphicsFunctionRows()), values);
  }

  // A 4 x 2 sprite: the top row red, green, blue, white; the bottom row black
  // but opaque. Its origin is (1, 0).
  int32_t AddSprite() {
    gamewriter::SpriteRecord record;
    record.width = 4;
    record.height = 2;
    record.xoffset = 1;
    record.transparent = false;
    gamewriter::Image32 frame;
    frame.width = 4;
    frame.height = 2;
    // Rows run from the top, left to right: the first four values are the top row.
    frame.pixels = {kRed, kGreen, kBlue, kWhite, kBlack, kBlack, kBlack, kBlack};
    record.frames.push_back(frame);
    // The sprite is written out as record bytes and read back through ReadSprite instead of being
    // filled in by hand, so its size, origin and frame arrive the way a stored sprite's do.
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    // Makes the one slot, index 0, that ReadSprite fills and that the returned id names.
    ResizeSprites(1);
    // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one
    // returns the id.
    EXPECT_TRUE(ReadSprite(stream, 0, "spr_bar"));
    // Reading the record and building the textures are separate steps; the drawing tests need both
    // done.
    GetSprite(0)->BuildTextures();
    return 0;
  }

  // Owns the room; CurrentRoom is a plain pointer to it, set in SetUp.
  std::unique_ptr<CRoom> room;
  fs::path scratch;
};

}  // namespace

// The shapes share one black frame, each in a region of its own, so that no check sees another
// shape's pixels.
TEST_F(GraphicsPixels, ShapesCoverTheirPixels) {
  Call("draw_set_color", {R(0x0000FF)});
  // A filled rectangle spans its corners: pixel centres from x1 up to x2 itself.
  Call("draw_rectangle", {R(10), R(10), R(19), R(14), R(0)});
  // From (10, 10) to (19, 14) this fills columns 10 to 18 and rows 10 to 13: the centre of column
  // 18 is 18.5, below 19, while that of column 19 is 19.5, past it.
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(18, 13), kRed);
  EXPECT_EQ(Pixel(19, 13), kBlack);
  EXPECT_EQ(Pixel(15, 14), kBlack);
  Call("draw_set_color", {R(0x00FF00)});
  // The last argument 1 asks for the outline. Unlike the filled form it does reach the far corner,
  // so (40, 40) is coloured and the middle stays black.
  Call("draw_rectangle", {R(30), R(30), R(40), R(40), R(1)});
  EXPECT_EQ(Pixel(30, 35), kGreen);
  EXPECT_EQ(Pixel(40, 40), kGreen);
  EXPECT_EQ(Pixel(35, 35), kBlack);
  Call("draw_circle_color", {R(100), R(100), R(10), R(0xFF0000), R(0xFF0000), R(0)});
  EXPECT_EQ(Pixel(100, 100), kBlue);
  EXPECT_EQ(Pixel(107, 100), kBlue);
  // Inside the circle's bounding square but outside the circle: the pixel's centre is 8.5 away on
  // both axes, about 12 in all against a radius of 10.
  EXPECT_EQ(Pixel(91, 91), kBlack);
  Call("draw_line_color", {R(200), R(50), R(210), R(50), R(0xFFFFFF), R(0xFFFFFF)});
  EXPECT_EQ(Pixel(200, 50), kWhite);
  EXPECT_EQ(Pixel(205, 50), kWhite);
  EXPECT_EQ(Pixel(205, 51), kBlack);
  // Half alpha over black halves the channel.
  Call("draw_set_alpha", {R(0.5)});
  Call("draw_set_color", {R(0xFFFFFF)});
  Call("draw_point", {R(300), R(300)});
  // 255 times 0.5 is 127.5, which no byte holds, so the comparison allows for rounding either way.
  EXPECT_TRUE(gltest::Near(Pixel(300, 300), 0xFF808080)) << std::hex << Pixel(300, 300);
}

// The sprite's origin (1, 0) is what is placed at the given point in draw_sprite and
// draw_sprite_ext; the stretched form ignores it and starts at its top-left corner.
TEST_F(GraphicsPixels, SpritesLandAboutTheirOrigin) {
  const int32_t sprite = AddSprite();
  Call("draw_sprite", {R(sprite), R(0), R(51), R(20)});
  // Drawn at x = 51 with an origin of 1, the left column lands on 50, so red, green, blue and
  // white take columns 50 to 53 and column 49 stays clear.
  EXPECT_EQ(Pixel(50, 20), kRed);
  EXPECT_EQ(Pixel(51, 20), kGreen);
  EXPECT_EQ(Pixel(53, 20), kWhite);
  EXPECT_EQ(Pixel(53, 21), kBlack);
  EXPECT_EQ(Pixel(49, 20), kBlack);
  // Stretched to 8 x 4 from its top-left corner: every texel covers 2 x 2 pixels.
  Call("draw_sprite_stretched", {R(sprite), R(0), R(100), R(100), R(8), R(4)});
  EXPECT_EQ(Pixel(100, 100), kRed);
  EXPECT_EQ(Pixel(101, 101), kRed);
  // Texel column is pixel offset divided by 2: offset 2 gives column 1, green, and offset 7 gives
  // column 3, white. Row offset 2 is already the black bottom row.
  EXPECT_EQ(Pixel(102, 100), kGreen);
  EXPECT_EQ(Pixel(107, 101), kWhite);
  EXPECT_EQ(Pixel(107, 102), kBlack);
  // Turned 90 degrees about the origin: the top row runs up the screen.
  Call("draw_sprite_ext", {R(sprite), R(0), R(200), R(200), R(1), R(1), R(90), R(0xFFFFFF), R(1)});
  // The green column is the origin's and stays at the given point. Each column to its right moves
  // one pixel up, blue to 199 and white to 198, and the red one on its left moves down to 201.
  EXPECT_EQ(Pixel(200, 200), kGreen);
  EXPECT_EQ(Pixel(200, 199), kBlue);
  EXPECT_EQ(Pixel(200, 198), kWhite);
  EXPECT_EQ(Pixel(200, 201), kRed);
  // Tinted blue: only the blue and white texels keep a colour.
  Call("draw_sprite_ext", {R(sprite), R(0), R(301), R(300), R(1), R(1), R(0), R(0xFF0000), R(1)});
  // The tint multiplies channel by channel: red times blue leaves nothing, blue stays blue, and
  // white becomes blue. The left column is at 301 - 1 = 300.
  EXPECT_EQ(Pixel(300, 300), kBlack);
  EXPECT_EQ(Pixel(302, 300), kBlue);
  EXPECT_EQ(Pixel(303, 300), kBlue);
}

TEST_F(GraphicsPixels, BackgroundsTileTheRoom) {
  const int32_t background = NewBackground();
  GetBackground(background)->MakeSolid(4, 4, 0x0000FF, false);
  // The tiling takes its extent from the current room, so the size is set before the draw.
  room->room_width = 64;
  room->room_height = 32;
  // The x offset 2 puts tile edges at 2, 6 and so on, yet (0, 0) must be covered too: the tiling
  // has to begin with a tile at -2. The tile starting at 62 runs to 65, so the check outside the
  // room is made at 70, clear of it.
  Call("draw_background_tiled_ext", {R(background), R(2), R(0), R(1), R(1), R(0xFFFFFF), R(1)});
  EXPECT_EQ(Pixel(0, 0), kRed);
  EXPECT_EQ(Pixel(63, 31), kRed);
  // Tiles cover the room only.
  EXPECT_EQ(Pixel(70, 10), kBlack);
  EXPECT_EQ(Pixel(10, 36), kBlack);
  // Wipes the tiles, so that the black checked below is the edge of the part and not a leftover.
  ClearToColor(0);
  // Takes 2 x 2 pixels from (1, 1) of the background and puts them at (10, 10), so 12 is the first
  // column and row outside.
  Call("draw_background_part", {R(background), R(1), R(1), R(2), R(2), R(10), R(10)});
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(11, 11), kRed);
  EXPECT_EQ(Pixel(12, 12), kBlack);
}

TEST_F(GraphicsPixels, GetpixelReadsTheBackBufferAsAColourValue) {
  // Three different channel bytes, so a swap of red and blue would show: draw_getpixel must give
  // back 0x336699, not 0x996633.
  Call("draw_set_color", {R(0x336699)});
  Call("draw_rectangle", {R(0), R(0), R(9), R(9), R(0)});
  EXPECT_EQ(Call("draw_getpixel", {R(5), R(5)}).real, 0x336699);
  EXPECT_EQ(Call("draw_getpixel", {R(15), R(5)}).real, 0);
  EXPECT_EQ(Call("draw_getpixel", {R(-5), R(5000)}).real, 0);
}

TEST_F(GraphicsPixels, GetpixelOutsideTheDrawingAreaIsZeroOnEverySide) {
  // The whole area in one colour: a point outside reads 0, never an edge pixel.
  Call("draw_set_color", {R(0x336699)});
  // A filled rectangle stops short of its far corner, so passing the full width and height colours
  // the last column and row as well.
  Call("draw_rectangle", {R(0), R(0), R(DrawingWidth()), R(DrawingHeight()), R(0)});
  // The first coordinates outside: the area runs from 0 to right - 1 and bottom - 1.
  const double right = DrawingWidth(), bottom = DrawingHeight();
  // The table steps over each edge by one pixel. The -0.6 row separates rounding from truncation:
  // rounded it is -1 and outside, truncated it would be 0 and read the coloured edge.
  const struct {
    const char* name;
    double x, y, color;
  } cases[] = {
      {"inside", 5, 5, 0x336699},
      {"the last pixel", right - 1, bottom - 1, 0x336699},
      {"left", -1, 5, 0},
      {"above", 5, -1, 0},
      {"right", right, 5, 0},
      {"below", 5, bottom, 0},
      {"far left and above", -1e9, -1e9, 0},
      {"left by a rounding", -0.6, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Call("draw_getpixel", {R(c.x), R(c.y)}).real, c.color);
  }
}

TEST_F(GraphicsPixels, ScreenSavesWriteBitmapsOfTheDrawingArea) {
  Call("draw_set_color", {R(0x0000FF)});
  Call("draw_rectangle", {R(2), R(3), R(4), R(5), R(0)});
  const std::string whole = (scratch / "whole.bmp").string();
  const std::string part = (scratch / "part.bmp").string();
  Call("screen_save", {S(whole)});
  // Left 2, top 3, width 10, height 4. The red square covers (2, 3) to (3, 4) of the screen, so in
  // the cut it moves to (0, 0) to (1, 1).
  Call("screen_save_part", {S(part), R(2), R(3), R(10), R(4)});
  // A picture that can't be read is reported with its path, and the image is returned anyway so
  // that the size checks after it still run.
  auto read = [](const std::string& path) {
    CBitmap32 image;
    EXPECT_TRUE(ReadBitmapFile(path, image)) << path;
    return image;
  };
  const CBitmap32 screen = read(whole);
  EXPECT_EQ(screen.width, DrawingWidth());
  EXPECT_EQ(screen.height, DrawingHeight());
  EXPECT_EQ(screen.At(2, 3), kRed);
  EXPECT_EQ(screen.At(3, 4), kRed);
  EXPECT_EQ(screen.At(4, 4), kBlack);
  const CBitmap32 cut = read(part);
  EXPECT_EQ(cut.width, 10);
  EXPECT_EQ(cut.height, 4);
  EXPECT_EQ(cut.At(0, 0), kRed);
  EXPECT_EQ(cut.At(1, 1), kRed);
  EXPECT_EQ(cut.At(2, 0), kBlack);
  EXPECT_EQ(cut.At(0, 2), kBlack);
  // A part wholly outside the drawing area writes nothing.
  const std::string outside = (scratch / "outside.bmp").string();
  Call("screen_save_part", {S(outside), R(5000), R(0), R(10), R(10)});
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(GraphicsPixels, SurfacesTakeDrawingAndDrawCopyAndSaveIt) {
  const int32_t id = int32_t(Call("surface_create", {R(8), R(4)}).real);
  // Fatal, since everything after this uses the id.
  ASSERT_GE(id, 0);
  EXPECT_EQ(Call("surface_exists", {R(id)}).real, 1);
  EXPECT_EQ(Call("surface_get_width", {R(id)}).real, 8);
  EXPECT_EQ(Call("surface_get_height", {R(id)}).real, 4);
  EXPECT_GE(Call("surface_get_texture", {R(id)}).real, 0);
  // A red 4 x 4 square in the surface's left half; the back buffer stays black.
  ASSERT_EQ(Call("surface_set_target", {R(id)}).real, 1);
  Call("draw_set_color", {R(0x0000FF)});
  // Fills columns 0 to 3 over the full height of the 8 x 4 surface and leaves columns 4 to 7
  // untouched.
  Call("draw_rectangle", {R(0), R(0), R(4), R(4), R(0)});
  // The target must be reset before Pixel is used, so that the back buffer is what is read and
  // drawn on from here.
  EXPECT_EQ(Call("surface_reset_target", {}).real, 1);
  EXPECT_EQ(Pixel(1, 1), kBlack);
  EXPECT_EQ(Call("surface_getpixel", {R(id), R(3), R(3)}).real, 0x0000FF);
  EXPECT_EQ(Call("surface_getpixel", {R(id), R(4), R(0)}).real, 0);

  // Drawn over white, its transparent half leaves the white.
  ClearToColor(0xFFFFFF);
  Call("draw_surface", {R(id), R(100), R(50)});
  EXPECT_EQ(Pixel(100, 50), kRed);
  EXPECT_EQ(Pixel(103, 53), kRed);
  EXPECT_EQ(Pixel(104, 50), kWhite);
  Call("draw_surface_stretched", {R(id), R(200), R(0), R(16), R(8)});
  // Stretching 8 x 4 to 16 x 8 doubles each pixel: the red half spans 200 to 207 and the
  // transparent half starts at 208.
  EXPECT_EQ(Pixel(207, 7), kRed);
  EXPECT_EQ(Pixel(208, 0), kWhite);

  // A copy lands at its place in the other surface.
  const int32_t other = int32_t(Call("surface_create", {R(4), R(4)}).real);
  ASSERT_GE(other, 0);
  // The destination and the place in it come first, the source last. Source column 0 lands on
  // column 2, so column 1 stays empty.
  Call("surface_copy", {R(other), R(2), R(0), R(id)});
  EXPECT_EQ(Call("surface_getpixel", {R(other), R(2), R(0)}).real, 0x0000FF);
  EXPECT_EQ(Call("surface_getpixel", {R(other), R(1), R(0)}).real, 0);

  // Saved whole and in part, and read back.
  const std::string whole = (scratch / "surface.bmp").string();
  const std::string part = (scratch / "surface_part.bmp").string();
  Call("surface_save", {R(id), S(whole)});
  // The cut starts at source column 2, so its columns 0 and 1 are red and from column 2, source
  // column 4, it is empty.
  Call("surface_save_part", {R(id), S(part), R(2), R(1), R(4), R(2)});
  auto read = [](const std::string& path) {
    CBitmap32 image;
    EXPECT_TRUE(ReadBitmapFile(path, image)) << path;
    return image;
  };
  const CBitmap32 saved = read(whole);
  EXPECT_EQ(saved.width, 8);
  EXPECT_EQ(saved.height, 4);
  // The mask drops the top byte: the colour is compared here, not the alpha.
  EXPECT_EQ(saved.At(0, 0) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(saved.At(5, 0) & 0xFFFFFF, 0u);
  const CBitmap32 cut = read(part);
  EXPECT_EQ(cut.width, 4);
  EXPECT_EQ(cut.height, 2);
  EXPECT_EQ(cut.At(1, 0) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(cut.At(2, 0) & 0xFFFFFF, 0u);

  // Not saved under an empty name, nor in secure mode under a name with a separator.
  builtin_test::RuntimeErrorCapture errors;
  const std::string refused = (scratch / "refused.bmp").string();
  Call("surface_save", {R(id), S("")});
  // Setting the option is not enough; ReadSecureMode makes it take effect. The pair is repeated
  // with false below, so that secure mode does not stay on for later tests.
  SetSecureModeOption(true);
  ReadSecureMode();
  Call("surface_save", {R(id), S(refused)});
  Call("surface_save_part", {R(id), S(refused), R(0), R(0), R(1), R(1)});
  SetSecureModeOption(false);
  ReadSecureMode();
  EXPECT_FALSE(fs::exists(refused));
  const std::string secure = "In secure mode you cannot write file " + refused;
  // One message per refused call, in call order: the empty name, then the whole save and the part
  // save.
  EXPECT_EQ(errors.messages(),
            (std::vector<std::string>{"Trying to save surface to empty image file name.", secure,
                                      secure}));

  Call("surface_free", {R(id)});
  EXPECT_EQ(Call("surface_exists", {R(id)}).real, 0);
  EXPECT_EQ(Call("surface_get_width", {R(id)}).real, -1);
}
