// Room drawing on the GL device, read back: views in their ports, the clears
// of the window and room colours, a target kept without the room colour, and
// the depth merge as it shows.
#include <gtest/gtest.h>

#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "room_draw_fixture.h"
#include "runtime/Particle_Main.h"
#include "runtime/Room_Draw.h"
#include "tests/media/gl_window_fixture.h"

namespace {

using gltest::Pixel;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFF404040;
constexpr uint32_t kYellow = 0xFFFFFF00;

class RoomPixels : public roomdraw::RoomDrawFixture {
 protected:
  std::unique_ptr<platform::Device> MakeTestDevice() override {
    gltest::IgnoreLeaks(true);
    leaks_ignored = true;
    return gltest::MakeGLDevice();
  }
  void SetUp() override {
    RoomDrawFixture::SetUp();
    if (IsSkipped()) return;
    SetBlendMode(0);
    SetTextureInterpolation(false);
    SetDrawAlpha(1);
    ClearToColor(0);
  }
  void TearDown() override {
    RoomDrawFixture::TearDown();
    if (leaks_ignored) gltest::IgnoreLeaks(false);
  }

  // An object showing a 16 x 16 square of one colour (ARGB).
  int32_t SquareObject(uint32_t argb) { return AddObject(AddSprite(16, 16, {argb})); }

  bool leaks_ignored = false;
};

}  // namespace

TEST_F(RoomPixels, TwoViewsShowTwoPartsOfTheRoomInTheirPorts) {
  SetWindowColor(0x404040);
  room->room_width = 1000;
  room->room_height = 1000;
  room->background_color = 0xFF0000;  // blue
  room->view_enabled = true;
  CView& a = room->views[0];
  a.view_visible = true;
  a.view_wview = a.view_wport = 320;
  a.view_hview = a.view_hport = 240;
  CView& b = room->views[1];
  b.view_visible = true;
  b.view_xview = 500;
  b.view_yview = 500;
  b.view_wview = b.view_wport = 320;
  b.view_hview = b.view_hport = 240;
  b.view_xport = 320;
  Place(SquareObject(kRed), 10, 10);
  Place(SquareObject(kGreen), 510, 520);
  RefreshScreen();

  // View 0: room (10, 10) at port (10, 10).
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(25, 25), kRed);
  EXPECT_EQ(Pixel(26, 26), kBlue);
  EXPECT_EQ(Pixel(200, 100), kBlue);
  // View 1: room (510, 520) at port (320 + 10, 20); the red square is not there.
  EXPECT_EQ(Pixel(330, 20), kGreen);
  EXPECT_EQ(Pixel(345, 35), kGreen);
  EXPECT_EQ(Pixel(330, 10), kBlue);
  EXPECT_EQ(Pixel(600, 200), kBlue);
  // Below both ports only the window colour was cleared.
  EXPECT_EQ(Pixel(10, 300), kGrey);
  EXPECT_EQ(Pixel(630, 470), kGrey);
}

TEST_F(RoomPixels, ATurnedViewShowsTheRoomTurned) {
  room->view_enabled = true;
  room->background_color = 0xFF0000;
  CView& view = room->views[0];
  view.view_visible = true;
  view.view_wview = view.view_wport = 200;
  view.view_hview = view.view_hport = 200;
  view.view_angle = 90;
  // A square right of the view's centre (room 160..176 x 92..108): turned a
  // quarter counter-clockwise it shows above the port's centre, at screen
  // 92..108 x 24..40, as the mouse mapping of turned views has it.
  Place(SquareObject(kRed), 160, 92);
  RefreshScreen();
  EXPECT_EQ(Pixel(100, 32), kRed) << std::hex << Pixel(100, 32);
  EXPECT_EQ(Pixel(168, 100), kBlue) << std::hex << Pixel(168, 100);
}

TEST_F(RoomPixels, WithoutTheRoomColourTheTargetIsKept) {
  room->background_showcolor = false;
  Place(SquareObject(kRed), 10, 10);
  ClearToColor(0x00FFFF);  // yellow
  RefreshScreen();
  EXPECT_EQ(Pixel(15, 15), kRed);
  EXPECT_EQ(Pixel(100, 100), kYellow);
  EXPECT_EQ(Pixel(639, 479), kYellow);

  room->background_showcolor = true;
  room->background_color = 0x404040;
  RefreshScreen();
  EXPECT_EQ(Pixel(100, 100), kGrey);
  EXPECT_EQ(Pixel(15, 15), kRed);
}

TEST_F(RoomPixels, TheDepthMergeShowsOnScreen) {
  struct Case {
    const char* name;
    double tile_depth;
    double instance_depth;
    uint32_t shown;
  };
  const Case cases[] = {
      {"EqualDepthTileOverInstance", 0, 0, kBlue},
      {"DeeperTileUnderInstance", 1, 0, kRed},
      {"DeeperInstanceUnderTile", 0, 1, kBlue},
      {"ForegroundDepthsToo", -100, -50, kBlue},
  };
  const int32_t background = AddBackground(16, 16, 0xFF0000);
  const int32_t object = SquareObject(kRed);
  CInstance* inst = Place(object, 50, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room->tiles.ClearTiles();
    AddTile(Tile(background, 50, 50, 16, 16, c.tile_depth));
    inst->depth = c.instance_depth;
    RefreshScreen();
    EXPECT_EQ(Pixel(58, 58), c.shown);
  }
}

TEST_F(RoomPixels, ParticlesShowBetweenInstancesAndTilesByDepth) {
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  struct Case {
    const char* name;
    double system_depth;
    uint32_t on_instance, on_tile;
  };
  // A red instance at depth 0 with a blue tile at depth -10 on part of it,
  // and a white square particle over both.
  const Case cases[] = {
      {"BelowBoth", 5, kRed, kBlue},
      {"OnTheInstancesDepthBelowIt", 0, kRed, kBlue},
      {"BetweenInstanceAndTile", -5, kWhite, kBlue},
      {"OnTheTilesDepthBelowIt", -10, kWhite, kBlue},
      {"AboveBoth", -20, kWhite, kWhite},
  };
  Place(SquareObject(kRed), 50, 50);
  AddTile(Tile(AddBackground(8, 8, 0xFF0000), 58, 58, 8, 8, -10));
  const int32_t type = CreateParticleType();
  SetParticleTypeShape(type, 2);
  SetParticleTypeSize(type, 0.5, 0.5, 0, 0);
  const int32_t s = CreateParticleSystem();
  CreateParticles(s, type, 1, 58, 58);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetParticleSystemDepth(s, c.system_depth);
    RefreshScreen();
    EXPECT_EQ(Pixel(52, 52), c.on_instance);
    EXPECT_EQ(Pixel(60, 60), c.on_tile);
  }
}
