// The graphics built-ins called through the function table on the recording
// device: their order, what they pass on and return, colour arithmetic, the
// text of drawn values, frames of sprites, tiles of the current room, and
// every message they report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Option_Main.h"
#include "base/Support_Color.h"
#include "base/Support_Stream.h"
#include "functions/Function_File.h"
#include "functions/Function_Graphics.h"
#include "math_test_support.h"
#include "media/Font_Class.h"
#include "media/Font_Main.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Text.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_Services.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tests/support/fake_window_support.h"
#include "tools/writer/Resource_Writer.h"

namespace {

using builtin_test::R;
using builtin_test::RuntimeErrorCapture;
using builtin_test::S;
using builtin_test::SameValue;
using Messages = std::vector<std::string>;

// Runs the graphics built-ins against a fake display and a device that records its draw calls
// instead of showing them. SetUp starts the run state, creates the device and makes an empty room
// current, and TearDown undoes this, because settings, resources and the current room are global.
// Call and Real find a row by name and run it, small helpers add sprites and backgrounds, and
// Draws returns the recorded primitives for checks of position, colour and count. Tests clear the
// recording before a call whose drawings they count, and put an error capture in scope to compare
// messages in order.
class GraphicsBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    display.mouseX = 5;
    display.mouseY = 7;
    StartRunState();
    AttachWindow(nullptr);
    ASSERT_TRUE(InitDevice(0, 640, 480, false));
    room = std::make_unique<CRoom>();
    // CurrentRoom is a plain pointer, and the fixture keeps the ownership. The tile and tiled
    // drawing tests work on this room.
    CurrentRoom = room.get();
    // Comes last so that the calls made while setting up the device do not count as drawings of a
    // test.
    rec->ClearLog();
  }
  void TearDown() override {
    // The run state is reset while the room still exists, because CurrentRoom points to it.
    ResetRunState();
    room.reset();
    // The separator is global, and the test of drawn values leaves it set to a comma.
    SetDecimalSeparator(0);
  }

  // Calls the built-in of that name, as the interpreter does, for self.
  RValue Call(std::string_view name, std::initializer_list<RValue> values,
              CInstance* self = nullptr) {
    // Self is null unless a test passes an instance, which matters to rows that take an image
    // number of -1 from the caller.
    return builtin_test::CallFor(self, builtin_test::RoutineNamed(name, GraphicsFunctionRows()),
                                 values);
  }
  double Real(std::string_view name, std::initializer_list<RValue> values = {},
              CInstance* self = nullptr) {
    return Call(name, values, self).real;
  }

  // A sprite of 8 x 4 frames (one per colour) with the origin (3, 1), textures made.
  int32_t AddSprite(int32_t frames) {
    gamewriter::SpriteRecord record;
    record.width = 8;
    record.height = 4;
    record.xoffset = 3;
    record.yoffset = 1;
    for (int32_t i = 0; i < frames; ++i) {
      gamewriter::Image32 frame;
      frame.width = 8;
      frame.height = 4;
      // Frame i is filled with the opaque colour i + 1 over its 8 x 4 = 32 pixels, so no two
      // frames are alike.
      frame.pixels.assign(32, 0xFF000000u | uint32_t(i + 1));
      record.frames.push_back(frame);
    }
    // The sprite takes the route of a real game file: the writer turns the record into bytes and
    // the loader reads them back.
    const std::string bytes = gamewriter::SpriteRecordBytes(record);
    CStream stream(bytes.data(), bytes.size());
    // New sprites go to the end of the list, so the index after the newest one does not exist. The
    // tests use that for their error cases.
    const int32_t index = SpriteCount();
    ResizeSprites(index + 1);
    EXPECT_TRUE(ReadSprite(stream, index, "spr"));
    // The tests compare frame textures and look at the quads drawn with them, so the textures are
    // made right away.
    GetSprite(index)->BuildTextures();
    return index;
  }
  int32_t AddBackground() {
    const int32_t index = NewBackground();
    // 16 x 8 pixels in one colour. The tiled tests derive their counts from this size.
    GetBackground(index)->MakeSolid(16, 8, 0x336699, false);
    return index;
  }
  // The pointers lead into the recording, so use them before the next ClearLog and ask again
  // afterwards.
  std::vector<const platform::RecordingDevice::Call*> Draws() const {
    return rec->Calls("DrawPrimitiveUP");
  }

  FakeDisplay display;
  platform::RecordingDevice* rec = nullptr;
  // The initialiser uses display and rec, so both have to be declared above it. The factory fills
  // rec in when the device is created, and until then it is null.
  platform::ScopedServices services{{.display = &display, .device = platform::FakeFactory(rec)}};
  std::unique_ptr<CRoom> room;
};

}  // namespace

TEST_F(GraphicsBuiltins, RowsKeepTheirOrder) {
  // A table of its own holds these rows alone, so a function's id equals its place in the list.
  ScopedFunctionTable table;
  RegisterFunctionRows(GraphicsFunctionRows());
  ASSERT_EQ(FunctionCount(), int32_t(GraphicsFunctionRows().size()));
  const struct {
    int32_t row;
    const char* name;
  } rows[] = {{1, "display_get_width"},  {60, "screen_save"},           {67, "make_color"},
              {68, "make_color_rgb"},    {116, "texture_set_priority"}, {117, "draw_set_font"},
              {124, "draw_text"},        {132, "draw_sprite"},          {150, "tile_get_x"},
              {182, "tile_layer_depth"}, {183, "surface_create"},       {204, "surface_copy_part"}};
  // The list above counts rows from 1 and the ids start at 0, hence the subtraction. The direct
  // lookups below use ids: 66 and 67 are make_color and make_color_rgb.
  for (const auto& r : rows) EXPECT_EQ(GetFunction(r.row - 1)->name, r.name) << r.row;
  // Two rows share one routine.
  EXPECT_EQ(GetFunction(66)->routine, GetFunction(67)->routine);
  EXPECT_EQ(GetFunction(15)->argument_count, 1);
  EXPECT_EQ(GetFunction(137)->argument_count, 16);
  EXPECT_EQ(GetFunction(196)->argument_count, 15);
  EXPECT_EQ(int32_t(GraphicsFunctionRows().size()), 204);
}

TEST_F(GraphicsBuiltins, ColourArithmetic) {
  // A colour is red + 256 * green + 65536 * blue, with no clipping: a red of 300 stays 300. Parts
  // are rounded with halves going to the even number, so 0.5, 1.5, 2.5 become 0, 2, 2 and give 512
  // + 131072. A huge part ends at the largest 64-bit integer. Taking apart keeps the sign: -512 /
  // 256 gives a green of -2. Hue and saturation wrap at 256, so 511 acts as 255. Merging rounds: a
  // quarter of 255 is 63.75 and becomes 64, or 0x40.
  const struct {
    const char* name;
    std::vector<double> args;
    double result;
  } cases[] = {
      {"make_color", {300, 0, 0}, 300},
      {"make_color", {255, 255, 255}, 16777215},
      {"make_color_rgb", {1, 2, 3}, 1 + 512 + 196608},
      {"make_color", {0.5, 1.5, 2.5}, 0 + 512 + 131072},
      {"make_color", {-1, 0, 0}, -1},
      {"make_color", {0, 0, 1e300}, 9223372036854775807.0},
      {"color_get_red", {-1}, -1},
      {"color_get_red", {16777215}, 255},
      {"color_get_green", {0x00AB00}, 0xAB},
      {"color_get_green", {-512}, -2},
      {"color_get_blue", {16711680}, 255},
      {"color_get_blue", {0x12345678}, 0x34},
      {"color_get_hue", {0x0000FF}, 0},
      {"color_get_saturation", {0x0000FF}, 255},
      {"color_get_value", {0x000080}, 128},
      {"color_get_saturation", {0x808080}, 0},
      {"merge_color", {0x0000FF, 0xFF0000, 0.5}, 0x800080},
      {"merge_color", {0x000000, 0x0000FF, 0.25}, 0x000040},
      {"make_color_hsv", {0, 255, 255}, 0x0000FF},
      {"make_color_hsv", {256, 255 + 256, 255}, 0x0000FF},
      {"make_color_hsv", {0, 0, 128}, 0x808080},
  };
  for (const auto& c : cases) {
    std::vector<RValue> values;
    for (double a : c.args) values.push_back(R(a));
    // The arguments sit in a vector, which Call does not accept, so the routine is looked up and
    // run directly.
    FunctionRoutine routine = builtin_test::RoutineNamed(c.name, GraphicsFunctionRows());
    RValue result;
    routine(nullptr, nullptr, int(values.size()), values.data(), result);
    EXPECT_DOUBLE_EQ(result.real, c.result) << c.name;
  }
  // The drawing colour and alpha are kept as given.
  Call("draw_set_color", {R(0x123456)});
  Call("draw_set_alpha", {R(0.3)});
  EXPECT_EQ(Real("draw_get_color"), 0x123456);
  EXPECT_EQ(Real("draw_get_alpha"), 0.3);
}

TEST_F(GraphicsBuiltins, WindowSettingsAndTheCursor) {
  Call("window_set_color", {R(255)});
  // Any cursor number is kept and returned. Of the two tried, -3 keeps the cursor shown and -1
  // hides it.
  Call("window_set_cursor", {R(-3)});
  EXPECT_EQ(Real("window_get_color"), 255);
  EXPECT_EQ(Real("window_get_cursor"), -3);
  EXPECT_TRUE(GameSettings.ShowCursor);
  Call("window_set_cursor", {R(-1)});
  EXPECT_FALSE(GameSettings.ShowCursor);
  Call("window_set_caption", {S("Score: 10")});
  EXPECT_TRUE(SameValue(S("Score: 10"), Call("window_get_caption", {})));
  // A number has an empty string part, and that part becomes the caption: the old text is replaced
  // by nothing, not by "12".
  Call("window_set_caption", {R(12)});
  EXPECT_TRUE(SameValue(S(""), Call("window_get_caption", {})));
  // The four flags share one naming pattern, so the setter and getter names are built from the
  // suffix. Values are rounded to a switch: 0.6 is on and 0.4 is off.
  for (const char* flag : {"stayontop", "sizeable", "showborder", "showicons"}) {
    const std::string set = std::string("window_set_") + flag;
    const std::string get = std::string("window_get_") + flag;
    Call(set, {R(0.6)});
    EXPECT_EQ(Real(get), 1) << flag;
    Call(set, {R(0.4)});
    EXPECT_EQ(Real(get), 0) << flag;
  }
  Call("window_set_region_scale", {R(1.5), R(0)});
  EXPECT_EQ(Real("window_get_region_scale"), 1.5);
  // Sizes are rounded to whole pixels, 200.4 to 200, while the scale above keeps its fraction.
  Call("window_set_region_size", {R(320), R(200.4), R(0)});
  EXPECT_EQ(Real("window_get_region_width"), 320);
  EXPECT_EQ(Real("window_get_region_height"), 200);
  // Halves go to the even number, so 40.5 becomes 40 and 41.5 becomes 42.
  Call("display_mouse_set", {R(40.5), R(41.5)});
  EXPECT_EQ(Real("display_mouse_get_x"), 40);
  EXPECT_EQ(Real("display_mouse_get_y"), 42);
  Call("set_automatic_draw", {R(0)});
  EXPECT_FALSE(AutomaticDraw);
  Call("set_automatic_draw", {R(1)});
  EXPECT_TRUE(AutomaticDraw);
}

TEST_F(GraphicsBuiltins, DisplayChangesAnswerAndResetTheDeviceEitherWay) {
  // The fake display's fixed mode, 1024 x 768 at 60 Hz with 32 bits, decides the answers below.
  EXPECT_EQ(Real("display_get_width"), 1024);
  EXPECT_EQ(Real("display_get_height"), 768);
  EXPECT_EQ(Real("display_get_colordepth"), 32);
  EXPECT_EQ(Real("display_get_frequency"), 60);
  // A change succeeds when it asks for the mode the display already has. In display_set_all, which
  // takes width, height, frequency and depth, a 0 or -1 leaves that part open, so (0, 0, -1, 0)
  // succeeds, while 640 x 480 is refused even with the rest left open.
  const struct {
    const char* name;
    std::vector<double> args;
    double result;
  } cases[] = {
      {"display_set_size", {800, 600}, 0},   {"display_set_size", {1024, 768}, 1},
      {"display_set_colordepth", {16}, 0},   {"display_set_colordepth", {32}, 1},
      {"display_set_frequency", {75}, 0},    {"display_set_all", {1024, 768, 60, 32}, 1},
      {"display_set_all", {0, 0, -1, 0}, 1}, {"display_set_all", {640, 480, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    rec->ClearLog();
    std::vector<RValue> values;
    for (double a : c.args) values.push_back(R(a));
    FunctionRoutine routine = builtin_test::RoutineNamed(c.name, GraphicsFunctionRows());
    RValue result;
    routine(nullptr, nullptr, int(values.size()), values.data(), result);
    EXPECT_EQ(result.real, c.result) << c.name << " " << c.args[0];
    // One device reset follows each request, whether it was granted or refused. The log is cleared
    // for every case so the count does not add up.
    EXPECT_EQ(rec->Calls("Reset").size(), 1u) << c.name;
  }
  EXPECT_EQ(Real("display_test_all", {R(1024), R(768), R(60), R(32)}), 1);
  EXPECT_EQ(Real("display_test_all", {R(1280), R(768), R(60), R(32)}), 0);
  rec->ClearLog();
  // Answers 0 and still resets the device once.
  EXPECT_EQ(Real("display_reset"), 0);
  EXPECT_EQ(rec->Calls("Reset").size(), 1u);
}

TEST_F(GraphicsBuiltins, BlendModesAndTextures) {
  Call("draw_set_blend_mode", {R(1)});
  EXPECT_EQ(BlendDestination(), 2);  // additive: one
  Call("draw_set_blend_mode_ext", {R(5), R(6)});
  EXPECT_EQ(BlendSource(), 5);
  EXPECT_EQ(BlendDestination(), 6);
  const int32_t sprite = AddSprite(3);
  CInstance self(100001, 0, 0, 0);
  // An image number of -1 stands for the caller's image_index, which is cut and not rounded: 2.7
  // selects frame 2. Rounded to 3 it would wrap around to frame 0 of the three.
  self.image_index = 2.7;
  const double texture = Real("sprite_get_texture", {R(sprite), R(-1)}, &self);
  EXPECT_EQ(texture, GetSprite(sprite)->FrameTexture(2));
  // Image numbers beyond the last frame wrap around, so 4 in a sprite of three frames is frame 1.
  EXPECT_EQ(Real("sprite_get_texture", {R(sprite), R(4)}), GetSprite(sprite)->FrameTexture(1));
  EXPECT_EQ(Real("texture_exists", {R(texture)}), 1);
  EXPECT_EQ(Real("texture_exists", {R(-1)}), 0);
  // An unknown texture reports the full size of 1 instead of an error.
  EXPECT_EQ(Real("texture_get_width", {R(-1)}), 1);
  EXPECT_EQ(Real("texture_get_height", {R(77)}), 1);
  // 8 x 4 in an 8 x 4 texture; a 10 x 10 background sits in 16 x 16.
  EXPECT_EQ(Real("texture_get_width", {R(texture)}), 1);
  // Texture sizes are powers of two, and the built-in answers with the part the picture fills: 10
  // / 16 = 0.625.
  const int32_t background = NewBackground();
  GetBackground(background)->MakeSolid(10, 10, 0xFF, false);
  const double back_texture = Real("background_get_texture", {R(background)});
  EXPECT_EQ(back_texture, GetBackground(background)->Texture());
  EXPECT_EQ(Real("texture_get_width", {R(back_texture)}), 0.625);
  Call("texture_set_repeat", {R(1)});
  EXPECT_TRUE(TextureRepeat());
  Call("texture_set_interpolation", {R(0.5)});
  EXPECT_TRUE(TextureInterpolation());

  // Made just before the failing calls, so the list holds their messages alone. Both calls also
  // return 0.
  RuntimeErrorCapture errors;
  EXPECT_EQ(Real("sprite_get_texture", {R(9), R(0)}), 0);
  EXPECT_EQ(Real("background_get_texture", {R(9)}), 0);
  EXPECT_EQ(errors.messages(), (Messages{"Trying to get texture from non-existing sprite.",
                                         "Trying to get texture from non-existing background."}));
}

TEST_F(GraphicsBuiltins, ShapesPassTheirArgumentsOn) {
  // Built-in colours keep red in the lowest byte, while the device wants alpha, red, green, blue.
  // 0x0000FF therefore arrives as 0xFFFF0000, opaque red.
  Call("draw_set_color", {R(0x0000FF)});
  Call("draw_rectangle", {R(10), R(20), R(30), R(40), R(0)});
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->vertices[0].color, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].x, 10);
  rec->ClearLog();
  // The health bar's middle colour is halfway between its ends; at 50 the bar is
  // drawn in it.
  Call("draw_healthbar",
       {R(0), R(0), R(100), R(10), R(50), R(0), R(0x0000FF), R(0x00FF00), R(0), R(0), R(0)});
  ASSERT_FALSE(Draws().empty());
  EXPECT_EQ(Draws().back()->vertices[0].color, ColorToARGB(BlendColors(0xFF, 0xFF00, 0.5), 1));
  rec->ClearLog();
  Call("draw_primitive_begin", {R(2)});
  // Blue at half alpha: 0xFF0000 turns into 0x0000FF for the device, with 0x80 as alpha in front.
  // The second vertex names no colour of its own.
  Call("draw_vertex_color", {R(1), R(2), R(0xFF0000), R(0.5)});
  Call("draw_vertex", {R(3), R(4)});
  Call("draw_primitive_end", {});
  // Vertices are collected between begin and end and go out together, so two of them make one draw
  // call.
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->vertices[0].color, 0x800000FFu);
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[1].y, 4);

  const int32_t path = NewPathResource();
  GetPathResource(path)->AddPoint(0, 0, 100);
  GetPathResource(path)->AddPoint(50, 0, 100);
  rec->ClearLog();
  // The last argument, 0, draws the path relative to the given point, so its start at (0, 0)
  // appears at (100, 200).
  Call("draw_path", {R(path), R(100), R(200), R(0)});
  ASSERT_FALSE(Draws().empty());
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].x, 100);
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].y, 200);
  RuntimeErrorCapture errors;
  Call("draw_path", {R(path + 1), R(0), R(0), R(1)});
  EXPECT_EQ(errors.messages(), Messages{"Trying to drawn non-existing path."});
}

TEST_F(GraphicsBuiltins, TiledDrawingsInAVastRoomCoverOnlyWhatIsShown) {
  // A room as wide as a damaged save can make it; the 640 x 480 drawing area
  // shows 40 x 60 tiles of 16 x 8, one more each way with the grid's offset,
  // and at most one more again within a tile's reach of the edge.
  room->room_width = 2146959360;
  room->room_height = 2146959360;
  const int32_t background = AddBackground();
  const int32_t sprite = AddSprite(1);  // 8 x 4
  const int32_t surface = int32_t(Real("surface_create", {R(16), R(8)}));
  ASSERT_GE(surface, 0);
  // The limits follow from the drawing area: 640 / 16 by 480 / 8 gives 40 x 60, and the 8 x 4
  // sprite needs 80 x 120. Two more each way are allowed because the offset (3, 1) leaves partial
  // tiles at the edges. A range is used so that the exact handling of an edge tile does not
  // matter.
  const struct {
    const char* name;
    std::vector<RValue> args;
    size_t least, most;
  } cases[] = {
      {"draw_background_tiled", {R(background), R(3), R(1)}, 40 * 60, 42 * 62},
      {"draw_background_tiled_ext",
       {R(background), R(3), R(1), R(1), R(1), R(0xFFFFFF), R(1)},
       40 * 60,
       42 * 62},
      {"draw_sprite_tiled", {R(sprite), R(0), R(3), R(1)}, 80 * 120, 82 * 122},
      {"draw_surface_tiled", {R(surface), R(3), R(1)}, 40 * 60, 42 * 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec->ClearLog();
    builtin_test::CallFor(nullptr, builtin_test::RoutineNamed(c.name, GraphicsFunctionRows()),
                          c.args);
    EXPECT_GE(Draws().size(), c.least);
    EXPECT_LE(Draws().size(), c.most);
  }
}

TEST_F(GraphicsBuiltins, DrawnValuesAreIntegersOrTwoDecimalsWithTheLocalesSeparator) {
  // Whole numbers are written without decimals however large they are, others with exactly two.
  // -0.125 becomes -0,13, with the half rounded away from zero. The separator applies to numbers
  // alone, so the point in the string stays.
  const struct {
    RValue value;
    char separator;
    const char* text;
  } cases[] = {
      {R(3), '.', "3"},          {R(2.5), '.', "2.50"},           {R(2.5), ',', "2,50"},
      {R(-0.125), ',', "-0,13"}, {R(1e12), ',', "1000000000000"}, {S("a.b"), ',', "a.b"},
      {R(-7), ',', "-7"},
  };
  for (const auto& c : cases) {
    SetDecimalSeparator(c.separator);
    EXPECT_EQ(DrawValueText(c.value), c.text) << c.text;
  }
  SetDecimalSeparator(',');
  // The real is drawn as those four characters, one quad each.
  Call("draw_text", {R(10), R(10), R(2.5)});
  // "2,50" has four characters, which proves that draw_text formats the number the same way and
  // draws one quad for each character.
  EXPECT_EQ(Draws().size(), 4u);
  rec->ClearLog();
  Call("draw_text", {R(10), R(10), R(3)});
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(GraphicsBuiltins, TextMeasuresTheStringPartOnly) {
  // A number is not converted to text for measuring. Its string part is empty, and empty text
  // measures 1 in both directions, just like the empty string below.
  EXPECT_EQ(Real("string_width", {R(5)}), 1);
  EXPECT_EQ(Real("string_height", {R(5)}), 1);
  EXPECT_EQ(Real("string_width", {S("")}), 1);
  const CFont& font = DefaultFont();
  EXPECT_EQ(Real("string_width", {S("ab")}), font.LineWidth("ab"));
  // The # starts a new line, so two lines are measured. In the _ext form the separation of 30 is
  // the step to the second line, and a width of -1 turns wrapping off: 30 plus the height of one
  // line.
  EXPECT_EQ(Real("string_height", {S("a#b")}), 2 * font.LineHeight());
  EXPECT_EQ(Real("string_height_ext", {S("a#b"), R(30), R(-1)}), font.LineHeight() + 30);
  // The width of a wrapped text does not depend on the separation.
  EXPECT_EQ(Real("string_width_ext", {S("aaaa aaaa"), R(100), R(1)}), font.LineWidth("aaaa "));
  Call("draw_set_halign", {R(2)});
  Call("draw_set_valign", {R(1.4)});
  EXPECT_EQ(TextHAlign(), 2);
  EXPECT_EQ(TextVAlign(), 1);
  // Font 3 does not exist, so the setting falls back to -1.
  Call("draw_set_font", {R(3)});
  EXPECT_EQ(DrawFont(), -1);
}

TEST_F(GraphicsBuiltins, SpriteRowsTakeTheCallersImageAndDrawNothingForNoSize) {
  const int32_t sprite = AddSprite(3);
  CInstance self(100001, 0, 0, 0);
  self.image_index = 2.7;
  Call("draw_sprite", {R(sprite), R(-1), R(20), R(30)}, &self);
  ASSERT_EQ(Draws().size(), 1u);
  // The fifth recorded argument holds the texture handle, and comparing it shows which frame was
  // drawn: 2.7 from the caller is cut to 2.
  EXPECT_EQ(platform::TextureHandle(Draws()[0]->args[4]),
            TextureSurface(GetSprite(sprite)->FrameTexture(2)));
  // The origin is subtracted, and the half pixel.
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].x, 16.5f);
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].y, 28.5f);
  rec->ClearLog();
  // A width of 0 or a height of -1 draws nothing and reports nothing.
  Call("draw_sprite_stretched", {R(sprite), R(0), R(0), R(0), R(0), R(10)});
  Call("draw_sprite_stretched_ext", {R(sprite), R(0), R(0), R(0), R(10), R(-1), R(0), R(1)});
  EXPECT_TRUE(Draws().empty());
  // An image number given as an argument is rounded, so 1.5 selects frame 2, unlike the caller's
  // own image_index, which is cut.
  Call("draw_sprite_stretched", {R(sprite), R(1.5), R(5), R(5), R(16), R(8)});
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(platform::TextureHandle(Draws()[0]->args[4]),
            TextureSurface(GetSprite(sprite)->FrameTexture(2)));
  // Stretched drawing leaves the origin out: 5 + 16 - 0.5 = 20.5 for the right edge.
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[2].x, 20.5f);
  rec->ClearLog();
  // Takes 4 x 2 pixels from (2, 1) of the frame. The position ignores the origin, giving 50 - 0.5,
  // and the texture coordinate starts 2 pixels into the 8 wide texture.
  Call("draw_sprite_part", {R(sprite), R(0), R(2), R(1), R(4), R(2), R(50), R(60)});
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].x, 49.5f);
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].u, 2.0f / 8);
  rec->ClearLog();
  // Tiled over the 640 x 480 room from the grid through (3, 1): 81 columns, 121 rows.
  Call("draw_sprite_tiled", {R(sprite), R(0), R(3), R(1)});
  // The origin (3, 1) cancels the offset (3, 1), so the grid starts at 0. 80 columns and 120 rows
  // would fill the room, and one more is drawn each way.
  EXPECT_EQ(Draws().size(), 81u * 121u);
  rec->ClearLog();
  Call("draw_sprite_ext", {R(sprite), R(1), R(10), R(10), R(1), R(1), R(0), R(0x00FF00), R(0.5)});
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->vertices[0].color, 0x8000FF00u);

  RuntimeErrorCapture errors;
  Call("draw_sprite", {R(sprite + 1), R(0), R(0), R(0)});
  Call("draw_background", {R(4), R(0), R(0)});
  EXPECT_EQ(errors.messages(), (Messages{"Trying to draw non-existing sprite.",
                                         "Trying to draw non-existing background."}));
}

TEST_F(GraphicsBuiltins, BackgroundRowsHaveNoOrigin) {
  const int32_t background = AddBackground();
  rec->ClearLog();
  Call("draw_background_ext", {R(background), R(10), R(20), R(2), R(1), R(0), R(0xFFFFFF), R(1)});
  ASSERT_EQ(Draws().size(), 1u);
  // The left edge is 10 - 0.5 with no origin taken off. Doubling the width of 16 puts the right
  // edge 32 further on, at 41.5.
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].x, 9.5f);
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[2].x, 41.5f);
  rec->ClearLog();
  Call("draw_background_stretched", {R(background), R(0), R(0), R(-4), R(10)});
  EXPECT_TRUE(Draws().empty());
  Call("draw_background_tiled", {R(background), R(0), R(0)});
  // Placed at (0, 0) the tiles fit the room exactly, 640 / 16 by 480 / 8, with no extra row or
  // column.
  EXPECT_EQ(Draws().size(), 40u * 60u);
  rec->ClearLog();
  // The four values before the final alpha colour the corners one by one. Vertices 1 and 2 take
  // the second and third: green stays 0x00FF00 for the device, and 0xFF0000 becomes blue,
  // 0x0000FF.
  Call("draw_background_general", {R(background), R(0), R(0), R(16), R(8), R(0), R(0), R(1), R(1),
                                   R(0), R(0xFF), R(0xFF00), R(0xFF0000), R(0), R(1)});
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->vertices[1].color, 0xFF00FF00u);
  EXPECT_EQ(Draws()[0]->vertices[2].color, 0xFF0000FFu);
}

TEST_F(GraphicsBuiltins, TilesOfTheCurrentRoom) {
  const int32_t background = AddBackground();
  // New tiles take the next number after this one, so setting it makes their ids predictable.
  LastTileId = 10000000;
  const double first =
      Real("tile_add", {R(background), R(0), R(0), R(16), R(16), R(32), R(48), R(1000)});
  const double second =
      Real("tile_add", {R(background), R(4), R(4), R(8), R(8), R(100), R(100), R(-5)});
  EXPECT_EQ(first, 10000001);
  EXPECT_EQ(second, 10000002);
  // Besides the values passed to tile_add, the list checks the defaults of a new tile: visible,
  // scale 1, white blend and full alpha.
  const struct {
    const char* getter;
    double value;
  } fresh[] = {{"tile_get_x", 32},       {"tile_get_y", 48},
               {"tile_get_left", 0},     {"tile_get_width", 16},
               {"tile_get_depth", 1000}, {"tile_get_visible", 1},
               {"tile_get_xscale", 1},   {"tile_get_blend", 0xFFFFFF},
               {"tile_get_alpha", 1},    {"tile_get_background", double(background)}};
  for (const auto& f : fresh) EXPECT_EQ(Real(f.getter, {R(first)}), f.value) << f.getter;

  // Positions keep their fractions, while the region in the background is rounded to whole pixels:
  // 1.4 becomes 1 and 2.6 becomes 3.
  Call("tile_set_position", {R(first), R(1.5), R(2.5)});
  Call("tile_set_region", {R(first), R(1.4), R(2.6), R(3), R(4)});
  Call("tile_set_scale", {R(first), R(2), R(3)});
  Call("tile_set_blend", {R(first), R(0xFF)});
  Call("tile_set_alpha", {R(first), R(0.25)});
  Call("tile_set_visible", {R(first), R(0)});
  Call("tile_set_depth", {R(first), R(7)});
  const struct {
    const char* getter;
    double value;
  } changed[] = {{"tile_get_x", 1.5},      {"tile_get_y", 2.5},     {"tile_get_left", 1},
                 {"tile_get_top", 3},      {"tile_get_width", 3},   {"tile_get_height", 4},
                 {"tile_get_xscale", 2},   {"tile_get_yscale", 3},  {"tile_get_blend", 0xFF},
                 {"tile_get_alpha", 0.25}, {"tile_get_visible", 0}, {"tile_get_depth", 7}};
  for (const auto& c : changed) EXPECT_EQ(Real(c.getter, {R(first)}), c.value) << c.getter;

  // The third argument asks for foreground tiles. The second tile has the negative depth -5 and
  // belongs there, so the same point finds nothing among the background tiles.
  EXPECT_EQ(Real("tile_find", {R(101), R(101), R(1)}), second);
  EXPECT_EQ(Real("tile_find", {R(101), R(101), R(0)}), -1);
  // The tile is 8 wide from 100, so 107 is its last pixel and 108 lies outside.
  EXPECT_EQ(Real("tile_layer_find", {R(-5), R(107), R(107)}), second);
  EXPECT_EQ(Real("tile_layer_find", {R(-5), R(108), R(108)}), -1);
  Call("tile_layer_shift", {R(-5), R(10), R(0)});
  EXPECT_EQ(Real("tile_get_x", {R(second)}), 110);
  // Moves every tile at depth -5 to depth 3, so the calls that follow have to name the layer as 3.
  Call("tile_layer_depth", {R(-5), R(3)});
  EXPECT_EQ(Real("tile_get_depth", {R(second)}), 3);
  Call("tile_layer_hide", {R(3)});
  EXPECT_EQ(Real("tile_get_visible", {R(second)}), 0);
  Call("tile_layer_show", {R(3)});
  EXPECT_EQ(Real("tile_get_visible", {R(second)}), 1);
  EXPECT_EQ(Real("tile_exists", {R(second)}), 1);
  Call("tile_delete", {R(second)});
  EXPECT_EQ(Real("tile_exists", {R(second)}), 0);
  EXPECT_EQ(Real("tile_exists", {R(first)}), 1);
  // The first tile was given depth 7 above, so deleting that layer removes it.
  Call("tile_layer_delete", {R(7)});
  EXPECT_EQ(Real("tile_exists", {R(first)}), 0);

  RuntimeErrorCapture errors;
  // A missing tile answers -1 for its background but 0 for its position, and both calls report an
  // error.
  EXPECT_EQ(Real("tile_get_background", {R(42)}), -1);
  EXPECT_EQ(Real("tile_get_x", {R(42)}), 0);
  EXPECT_EQ(Real("tile_add", {R(background + 1), R(0), R(0), R(1), R(1), R(0), R(0), R(0)}), -1);
  const double third = Real("tile_add", {R(background), R(0), R(0), R(1), R(1), R(0), R(0), R(0)});
  // The missing background is reported and refused, and the tile keeps the one it had.
  Call("tile_set_background", {R(third), R(background + 1)});
  EXPECT_EQ(Real("tile_get_background", {R(third)}), background);
  Call("tile_delete", {R(42)});
  EXPECT_EQ(errors.messages(),
            (Messages{"Tile does not exist.", "Tile does not exist.", "Background does not exist.",
                      "Background does not exist.", "Tile does not exist."}));
}

TEST_F(GraphicsBuiltins, PicturesAreNotSavedUnderEmptyOrRefusedNames) {
  RuntimeErrorCapture errors;
  Call("screen_save", {S("")});
  Call("screen_save_part", {S(""), R(0), R(0), R(1), R(1)});
  // A number as file name counts as empty because its string part is, so the same message comes a
  // third time.
  Call("screen_save", {R(3)});
  // Setting the option is not enough: ReadSecureMode has to run before the file functions follow
  // it. The same pair of calls switches the mode off again at the end, since it is global.
  SetSecureModeOption(true);
  ReadSecureMode();
  // A path below the game's folder and an absolute one are refused alike, each with the name as it
  // was given.
  Call("screen_save", {S("sub/shot.bmp")});
  Call("screen_save_part", {S("C:\\shot.bmp"), R(0), R(0), R(1), R(1)});
  SetSecureModeOption(false);
  ReadSecureMode();
  const std::string empty = "Trying to save screen to empty image file name.";
  EXPECT_EQ(errors.messages(),
            (Messages{empty, empty, empty, "In secure mode you cannot write file sub/shot.bmp",
                      "In secure mode you cannot write file C:\\shot.bmp"}));
}

TEST_F(GraphicsBuiltins, MissingSurfacesAreReportedByTheRowsThatUseThem) {
  RuntimeErrorCapture errors;
  // Creating, asking, freeing and targeting answer quietly.
  EXPECT_EQ(Real("surface_exists", {R(3)}), 0);
  EXPECT_EQ(Real("surface_get_width", {R(3)}), -1);
  EXPECT_EQ(Real("surface_get_height", {R(3)}), -1);
  EXPECT_EQ(Real("surface_get_texture", {R(3)}), -1);
  Call("surface_free", {R(3)});
  EXPECT_EQ(Real("surface_set_target", {R(3)}), 0);
  EXPECT_TRUE(errors.messages().empty());
  // These rows need an existing surface. Unlike the quiet ones above, they have to report a
  // missing one and then do nothing.
  const char* const users[] = {"draw_surface",           "draw_surface_ext",
                               "draw_surface_stretched", "draw_surface_stretched_ext",
                               "draw_surface_part",      "draw_surface_part_ext",
                               "draw_surface_general",   "draw_surface_tiled",
                               "draw_surface_tiled_ext", "surface_save",
                               "surface_save_part",      "surface_getpixel",
                               "surface_copy",           "surface_copy_part"};
  rec->ClearLog();
  for (const char* name : users) {
    int32_t id = -1;
    builtin_test::RoutineNamed(name, GraphicsFunctionRows());
    ASSERT_TRUE(FindFunction(name, id)) << name;
    const RFunction& row = *GetFunction(id);
    // Surface 3 wherever a surface goes; a file name second.
    std::vector<RValue> args(size_t(row.argument_count), R(3));
    args[1] = S("x.bmp");
    // A fresh capture for each name shows that one call reports exactly one message, also where
    // both surfaces of a copy are missing.
    RuntimeErrorCapture each;
    RValue result;
    row.routine(nullptr, nullptr, row.argument_count, args.data(), result);
    EXPECT_EQ(result.real, 0) << name;
    EXPECT_EQ(each.messages(), Messages{"Trying to use non-existing surface."}) << name;
  }
  // The log was cleared before the loop, so this covers all the rows at once: none drew anything
  // after reporting.
  EXPECT_TRUE(Draws().empty());
}
