// Game folders describing what the game file builder writes beyond objects:
// backgrounds, paths and fonts, rooms with background layers, views and
// tiles (read into the runner's tables, and played by the runner, whose
// screen_save shows them), and events numbered by the runner's own names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Graphics_Bitmap32.h"
#include "media/Font_Class.h"
#include "media/Font_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Room_Class.h"
#include "tests/support/bitmap_file_support.h"
#include "tests/support/build_paths_support.h"
#include "tests/tools/game_folder_fixture.h"
#include "tools/writer/Game_Writer.h"

namespace folder_rooms_test {
namespace {

namespace fs = std::filesystem;
using game_folder_fixture::Read;
using game_folder_fixture::Write;

// Turns JSON and pictures in a scratch folder into a game file and checks the result at two
// depths. Two tests load the file in this process and compare the runner's global tables with the
// JSON. The third starts the runner itself on the file and inspects the screenshot and the text
// file its game leaves behind. The fixture gives each test its own folder and run state. A test
// must write its input files before the folder is converted, and the tables mean something only
// once the load has succeeded, which is why the load is asserted.
class FolderRooms : public game_folder_fixture::GameFolderTest {};

// Fields left out of the JSON are tested as much as fields given. For paths, fonts, views and
// tiles, one entry spells out its values and a later one omits many of them, so the later one
// shows the defaults. Room r_plain lists no layers, views or tiles and shows what a bare room
// holds.
TEST_F(FolderRooms, BackgroundsPathsFontsAndRoomLayersViewsAndTilesReachTheRunner) {
  // The first layer refers to bg_floor by name and the second by its index 0; both forms are
  // accepted for a reference. A point's optional third number is its speed.
  Write(folder / "game.json", R"({
    "sprites": [ { "name": "spr_hero", "width": 8, "height": 8, "color": "#FFFFFF" } ],
    "backgrounds": [ { "name": "bg_floor", "width": 32, "height": 16, "color": "#204060" } ],
    "paths": [ { "name": "pth_bend", "kind": "smooth", "closed": false, "precision": 2,
                 "points": [[0, 0], [100, 0, 50], [100, 100]] },
               { "name": "pth_line", "points": [[0, 0], [10, 0]] } ],
    "fonts": [ { "name": "fnt_digits", "face": "DejaVu Sans", "size": 20, "bold": true,
                 "first": 48, "last": 57 },
               { "name": "fnt_plain" } ],
    "objects": [ { "name": "obj_hero", "sprite": "spr_hero" } ],
    "rooms": [ { "name": "r", "width": 1000, "height": 800,
      "backgrounds": [
        { "background": "bg_floor", "stretch": true, "hspeed": 2 },
        { "background": 0, "foreground": true, "visible": false, "x": 5, "y": 6,
          "htiled": false, "vtiled": false, "vspeed": -1 } ],
      "views": [
        { "xview": 100, "yview": 50, "wview": 320, "hview": 240, "wport": 640, "hport": 480,
          "object": "obj_hero", "hborder": 64, "vborder": 48, "hspeed": 4, "vspeed": 5 },
        { "visible": false, "xport": 640 },
        { "wview": 200, "hview": 100 } ],
      "tiles": [
        { "background": "bg_floor", "x": 10, "y": 20, "left": 16, "top": 4, "width": 8,
          "height": 8, "depth": -50 },
        { "background": "bg_floor", "x": 30, "y": 40, "left": 4 } ],
      "instances": [ { "object": "obj_hero", "x": 200, "y": 150 } ] },
      { "name": "r_plain" } ]
  })");
  std::string error;
  ASSERT_TRUE(WriteAndLoad(&error)) << error;
  // The sink collects the messages shown through the platform services, so an empty list means the
  // load raised none.
  EXPECT_TRUE(sink.Texts().empty());

  const CPath* bend = GetPathResource(0);
  ASSERT_NE(bend, nullptr);
  // "smooth" is stored as kind 1; pth_line leaves the kind out and gets 0.
  EXPECT_EQ(bend->Kind(), 1);
  EXPECT_FALSE(bend->Closed());
  EXPECT_EQ(bend->Precision(), 2);
  ASSERT_EQ(bend->PointCount(), 3);
  EXPECT_EQ(bend->GetPoint(1).x, 100);
  EXPECT_EQ(bend->GetPoint(1).speed, 50);
  // The third point gives no speed and gets 100.
  EXPECT_EQ(bend->GetPoint(2).speed, 100);
  const CPath* line = GetPathResource(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Kind(), 0);
  EXPECT_TRUE(line->Closed());
  EXPECT_EQ(line->Precision(), 4);
  // A closed path includes the way back to its start: 10 from (0, 0) to (10, 0) and 10 back make
  // 20.
  EXPECT_EQ(line->Length(), 20);

  // Fonts are rendered into their atlas as the runner renders a face.
  const CFont* digits = GetFont(FindFont("fnt_digits"));
  // An unknown name or a font that failed to load must stop the test here, before the pointer is
  // used.
  ASSERT_NE(digits, nullptr);
  EXPECT_EQ(digits->name, "DejaVu Sans");
  EXPECT_EQ(digits->size, 20);
  EXPECT_TRUE(digits->bold);
  EXPECT_FALSE(digits->italic);
  EXPECT_EQ(digits->first, 48);
  EXPECT_EQ(digits->last, 57);
  EXPECT_GT(digits->atlas_width, 0);
  // The atlas has one element per pixel. Both factors are cast before they are multiplied, so the
  // product is computed in size_t.
  EXPECT_EQ(digits->atlas.size(), size_t(digits->atlas_width) * size_t(digits->atlas_height));
  // '8' is code 56, inside the font's range of 48 to 57.
  EXPECT_GT(digits->Glyph('8').advance, 0);
  // fnt_plain gives nothing but its name, so its face, size and range are the defaults.
  const CFont* plain = GetFont(1);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->name, "Arial");
  EXPECT_EQ(plain->size, 12);
  EXPECT_EQ(plain->first, 32);
  EXPECT_EQ(plain->last, 127);

  const CRoom* room = GetRoom(0);
  ASSERT_NE(room, nullptr);
  const CBack& floor = room->backgrounds[0];
  EXPECT_TRUE(floor.background_visible);
  EXPECT_FALSE(floor.background_foreground);
  EXPECT_EQ(floor.background_index, 0);
  // Stretching becomes a scale of room size over background size: 1000 / 32 = 31.25 across and 800
  // / 16 = 50 down. Both are exact in binary, so comparing for equality is sound.
  EXPECT_EQ(floor.background_xscale, 1000.0 / 32);
  EXPECT_EQ(floor.background_yscale, 50);
  EXPECT_EQ(floor.background_hspeed, 2);
  const CBack& front = room->backgrounds[1];
  EXPECT_FALSE(front.background_visible);
  EXPECT_TRUE(front.background_foreground);
  EXPECT_EQ(front.background_x, 5);
  EXPECT_EQ(front.background_y, 6);
  EXPECT_FALSE(front.background_htiled || front.background_vtiled);
  EXPECT_EQ(front.background_vspeed, -1);
  EXPECT_EQ(front.background_xscale, 1);
  // A layer the room does not list stays hidden and holds -1 as its background.
  EXPECT_FALSE(room->backgrounds[2].background_visible);
  EXPECT_EQ(room->backgrounds[2].background_index, -1);

  // Listing views enables them; a view shows unless it says otherwise.
  EXPECT_TRUE(room->view_enabled);
  const CView& follow = room->views[0];
  EXPECT_TRUE(follow.view_visible);
  EXPECT_EQ(follow.view_xview, 100);
  EXPECT_EQ(follow.view_yview, 50);
  EXPECT_EQ(follow.view_wview, 320);
  EXPECT_EQ(follow.view_hview, 240);
  EXPECT_EQ(follow.view_wport, 640);
  EXPECT_EQ(follow.view_hport, 480);
  // The followed object is stored as an index, and obj_hero is in slot 0. A view that names no
  // object holds -1.
  EXPECT_EQ(follow.view_object, 0);
  EXPECT_EQ(follow.view_hborder, 64);
  EXPECT_EQ(follow.view_vborder, 48);
  EXPECT_EQ(follow.view_hspeed, 4);
  EXPECT_EQ(follow.view_vspeed, 5);
  EXPECT_FALSE(room->views[1].view_visible);
  EXPECT_EQ(room->views[1].view_xport, 640);
  // This view gives only its visibility and xport, so its width, borders, speeds and object are
  // defaults.
  EXPECT_EQ(room->views[1].view_wview, 640);
  EXPECT_EQ(room->views[1].view_hborder, 32);
  EXPECT_EQ(room->views[1].view_hspeed, -1);
  EXPECT_EQ(room->views[1].view_object, -1);
  // The port takes the view's size unless it says its own.
  EXPECT_EQ(room->views[2].view_wport, 200);
  EXPECT_EQ(room->views[2].view_hport, 100);
  // Three views are listed; the fourth slot stays off although views are enabled for the room.
  EXPECT_FALSE(room->views[3].view_visible);

  // The count is asserted first because the checks below index the tile list directly.
  ASSERT_EQ(room->tiles.Count(), 2);
  const RTile& part = room->tiles.Tiles()[0];
  EXPECT_EQ(part.x, 10);
  EXPECT_EQ(part.y, 20);
  EXPECT_EQ(part.background, 0);
  EXPECT_EQ(part.left, 16);
  EXPECT_EQ(part.top, 4);
  EXPECT_EQ(part.width, 8);
  EXPECT_EQ(part.height, 8);
  EXPECT_EQ(part.depth, -50);
  // Without a size a tile takes the rest of its background from its corner.
  const RTile& rest = room->tiles.Tiles()[1];
  EXPECT_EQ(rest.left, 4);
  // The background is 32 x 16 and the tile starts at left 4 with top left out, so 32 - 4 = 28
  // columns and all 16 rows remain.
  EXPECT_EQ(rest.width, 28);
  EXPECT_EQ(rest.height, 16);
  EXPECT_EQ(rest.depth, 1000000);
  EXPECT_NE(part.id, rest.id);
  // The counter must not lag behind the ids the loaded tiles already use.
  EXPECT_GE(LastTileId, std::max(part.id, rest.id));

  const CRoom* bare = GetRoom(1);
  ASSERT_NE(bare, nullptr);
  // Without a "views" list the room's views are off as a whole, and the first view is off as well.
  EXPECT_FALSE(bare->view_enabled);
  EXPECT_FALSE(bare->views[0].view_visible);
  EXPECT_FALSE(bare->backgrounds[0].background_visible);
  EXPECT_EQ(bare->tiles.Count(), 0);
}

// Event numbers by name: the runner's own names of mouse, other and key
// events (as its messages write them, or in lower case with underscores),
// the step kinds, and the key names the folder took before.
TEST_F(FolderRooms, EventNumbersAreNamedAsTheRunnerNamesThem) {
  // Different spellings must give one pair of type and number: "room_start" and "Room Start" are
  // both 7, 4. User events count from 10, so user_defined_3 is 13. Keys use virtual key codes:
  // letters have their capital's code, so "q" is 81, keypad_7 is 96 + 7 = 103 and F12 is 112 + 11
  // = 123.
  const struct {
    const char* type;
    const char* number;
    int32_t event_type, event_number;
  } cases[] = {
      {"other", "room_start", 7, 4},
      {"other", "Room Start", 7, 4},
      {"other", "outside_room", 7, 0},
      {"other", "no_more_health", 7, 9},
      {"other", "user_defined_3", 7, 13},
      {"mouse", "left_pressed", 6, 4},
      {"mouse", "mouse_wheel_down", 6, 61},
      {"mouse", "joystick_2_button_8", 6, 43},
      {"mouse", "glob_middle_released", 6, 58},
      {"step", "begin", 3, 1},
      {"step", "End", 3, 2},
      {"step", "normal", 3, 0},
      {"keyboard", "page_up", 5, 33},
      {"keyboard", "pageup", 5, 33},
      {"keyboard", "ctrl", 5, 17},
      {"keyboard", "control", 5, 17},
      {"keyboard", "<Enter>", 5, 13},
      {"keyboard", "nokey", 5, 0},
      {"keyboard", "any_key", 5, 1},
      {"keyboard", "q", 5, 81},
      {"keyboard", "Q-key", 5, 81},
      {"keyboard", "7", 5, 55},
      {"keypress", "keypad_7", 9, 103},
      {"keypress", "keypad_*", 9, 106},
      {"keyrelease", "F12", 10, 123},
  };
  // Each round overwrites game.json and the game file in the same folder and loads again, so slot
  // 0 must hold this round's object and not the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.number);
    Write(folder / "game.json", std::string(R"({"objects": [{"name": "o", "events": [{"type": ")") +
                                    c.type + R"(", "number": ")" + c.number +
                                    R"("}]}], "rooms": [{"name": "r"}]})");
    std::string error;
    ASSERT_TRUE(WriteAndLoad(&error)) << error;
    const CObject* object = GetObjectResource(0);
    ASSERT_NE(object, nullptr);
    // The events here have no actions and must still be stored. The size is asserted before
    // begin() is dereferenced below.
    ASSERT_EQ(object->Events(c.event_type).size(), 1u);
    // The events of one type are keyed by event number, so the key of the single entry is the
    // number the name was resolved to.
    EXPECT_EQ(object->Events(c.event_type).begin()->first, c.event_number);
  }
}

// The room as the runner plays it, on the screen screen_save takes: the
// window is the size of the view's port and shows the room from the view's
// corner, the tile is the part of its background it names, and the sprites'
// keyed backgrounds are neither drawn nor met.
TEST_F(FolderRooms, ARoomWithAViewAndTilesPlaysOnScreen) {
  constexpr uint32_t kKey = 0xFF00FF, kInk = 0x00C000;
  // Pixels are listed row by row from the top, so y runs in the outer loop.
  std::vector<uint32_t> diamond, bordered, halves;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      // Pixel (3, 0) gives 1 + 7 = 8 and is ink; corner (0, 0) gives 7 + 7 = 14 and is key colour.
      diamond.push_back(std::abs(2 * x - 7) + std::abs(2 * y - 7) <= 8 ? kInk : kKey);
      bordered.push_back(x >= 2 && x <= 5 && y >= 2 && y <= 5 ? kInk : kKey);
    }
  // Red on the left and blue on the right, so a tile cut from the wrong half shows up as the wrong
  // colour.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) halves.push_back(x < 8 ? 0xFF0000 : 0x0000FF);
  Write(folder / "diamond.bmp", gamewriter::MakeBmp(8, 8, diamond));
  Write(folder / "bordered.bmp", gamewriter::MakeBmp(8, 8, bordered));
  Write(folder / "halves.bmp", gamewriter::MakeBmp(16, 16, halves));
  // The probe draws last: it saves the screen drawn so far and what an
  // instance would meet at the sprites' corners and inside them.
  Write(folder / "game.json", R"({
    "sprites": [ { "name": "spr_diamond", "bmp": "diamond.bmp" },
                 { "name": "spr_bordered", "bmp": "bordered.bmp" } ],
    "backgrounds": [ { "name": "bg_halves", "bmp": "halves.bmp" } ],
    "objects": [
      { "name": "obj_diamond", "sprite": "spr_diamond" },
      { "name": "obj_bordered", "sprite": "spr_bordered" },
      { "name": "obj_probe", "depth": -100, "events": [
        { "type": "create", "actions": [ { "code": "saved = 0;" } ] },
        { "type": "draw", "actions": [ { "code":
          "if (saved == 0) { saved = 1; screen_save('shot.bmp'); var f; f = file_text_open_write('result.txt'); file_text_write_string(f, string(collision_point(140, 100, obj_diamond, true, false) != noone) + ' ' + string(collision_point(143, 100, obj_diamond, true, false) != noone) + ' ' + string(collision_point(160, 100, obj_bordered, false, false) != noone) + ' ' + string(collision_point(162, 102, obj_bordered, false, false) != noone)); file_text_close(f); }"
        } ] } ] } ],
    "rooms": [ { "name": "r", "color": "#000000",
      "views": [ { "xview": 100, "yview": 50, "wview": 200, "hview": 150,
                   "wport": 200, "hport": 150 } ],
      "tiles": [ { "background": "bg_halves", "x": 120, "y": 60, "left": 8, "width": 8 } ],
      "instances": [ { "object": "obj_diamond", "x": 140, "y": 100 },
                     { "object": "obj_bordered", "x": 160, "y": 100 },
                     { "object": "obj_probe" } ] } ]
  })");
  // The folder is only converted here, not loaded, because the runner loads the file in its own
  // process.
  const fs::path game = folder / "room.game";
  std::string error;
  ASSERT_TRUE(gamewriter::WriteGameFromFolder(folder.string(), game.string(), &error)) << error;
  const fs::path run = folder / "run";
  // This creates the run folder too. The command changes into it, so the relative names the game
  // saves to end up there.
  fs::create_directories(run / "tmp");
  const std::string runner = std::string(kelvo_test::BinaryDir()) + "/bin/runner";
  // The step limit ends the run, and timeout makes a hung runner fail with a nonzero status. The
  // saved flag in the probe lets only its first draw write the files. Error output is kept in
  // errors.txt to be quoted when a check fails.
  const std::string command = "cd '" + run.string() +
                              "' && KELVO_HEADLESS=1 SDL_VIDEODRIVER=offscreen "
                              "SDL_AUDIODRIVER=dummy KELVO_STEP_LIMIT=3 KELVO_SKIP_WAITS=1 "
                              "TMPDIR='" +
                              (run / "tmp").string() + "' timeout 300 '" + runner + "' '" +
                              game.string() + "' 2>errors.txt";
  // The output files are worth reading only after a run that ended normally.
  ASSERT_EQ(std::system(command.c_str()), 0) << Read(run / "errors.txt");

  // Corners of the sprites meet nothing; their ink and their boxes do.
  EXPECT_EQ(Read(run / "result.txt"), "0 1 0 1");
  CBitmap32 shot;
  ASSERT_TRUE(ReadBitmapFile(run / "shot.bmp", shot)) << Read(run / "errors.txt");
  ASSERT_EQ(shot.width, 200);
  ASSERT_EQ(shot.height, 150);
  // Screen positions are room positions less the view's corner (100, 50). The tile at (120, 60)
  // starts at (20, 10) and, being 8 x 16, ends at (27, 25). The diamond at (140, 100) starts at
  // (40, 50), the bordered sprite at (160, 100) at (60, 50).
  const struct {
    int32_t x, y;
    uint32_t rgb;
    const char* what;
  } pixels[] = {
      {20, 10, 0x0000FF, "the tile's top-left, from the background's right half"},
      {27, 25, 0x0000FF, "the tile's bottom-right"},
      {19, 10, 0x000000, "left of the tile"},
      {28, 10, 0x000000, "right of the tile"},
      {20, 26, 0x000000, "below the tile"},
      {40, 50, 0x000000, "the diamond's keyed corner"},
      {47, 57, 0x000000, "the diamond's opposite corner"},
      {43, 53, kInk, "the diamond's ink"},
      {61, 51, 0x000000, "the bordered sprite's border"},
      {62, 52, kInk, "the bordered sprite's ink"},
  };
  // The mask drops the top byte, so only the colour is compared.
  for (const auto& p : pixels)
    EXPECT_EQ(shot.At(p.x, p.y) & 0xFFFFFF, p.rgb) << p.what << " at " << p.x << "," << p.y;
}

}  // namespace
}  // namespace folder_rooms_test
