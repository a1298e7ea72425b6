// The room definition record and the saved-room record, written by the game
// writer and read back; damaged counts; the room and room order chapters of
// a whole game.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/Support_Stream.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Resource_Chapters.h"
#include "runtime/Room_Class.h"
#include "script/Code_Constant.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

using gamewriter::RoomRecord;
using gamewriter::RoomStateRecord;

// Reads bytes as a definition record; a read past the end counts as failure.
bool LoadDefinition(CRoom& room, const std::string& bytes) {
  // The two ways a load can fail, a false result and a StreamReadError, are folded into one false,
  // so the damaged cases can share a single assertion. Another exception type, such as one from a
  // huge allocation, is not caught and still fails the test.
  CStream stream(bytes.data(), bytes.size());
  try {
    return room.Load(stream);
  } catch (const StreamReadError&) {
    return false;
  }
}

// The returned string copies the bytes, so it stays valid after the local stream behind View is
// destroyed.
std::string SaveBytes(const CRoom& room) {
  CStream stream;
  room.SaveState(stream);
  return std::string(stream.View());
}

// Gives one instance in its own saved form. The game writer test nests these bytes in its room
// record, so that test checks what surrounds the instances and takes their inner layout from
// CInstance::Save.
std::string InstanceBytes(const CInstance& instance) {
  CStream stream;
  instance.Save(stream);
  return std::string(stream.View());
}

// Both definition and saved-room tests start from three objects, 0 to 2, where 2 is a child of 1.
// An instance of object 2 therefore also counts as one of object 1 in the family lists.
class RoomRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    for (int i = 0; i < 3; ++i) NewObjectResource();
    GetObjectResource(2)->parent = 1;
  }
  void TearDown() override {
    // The room is a fixture member and is destroyed only after TearDown, so it is reset here
    // first, while the run state its instances refer to still exists.
    room.Reset();
    ResetRunState();
  }

  CRoom room;
};

// Neighbouring numbers in the record differ, so two fields read in the wrong order show up as
// wrong values rather than passing by luck.
TEST_F(RoomRecordTest, DefinitionRecordFillsTheRoom) {
  RoomRecord r;
  r.caption = "Level 1";
  r.width = 800;
  r.height = 600;
  r.speed = 60;
  r.persistent = true;
  r.color = 0x123456;
  r.show_color = false;
  r.creation_code = "global.a = 1";
  // The order is visible, foreground, index, x, y, horizontal tiling, vertical tiling, horizontal
  // speed, vertical speed, stretch. It goes in slot 1, so a loader that filled only the first
  // layer would fail.
  r.backgrounds[1] = {true, true, 4, -3, 7, false, true, 2, -1, false};
  r.views_enabled = true;
  // The order is visible, the view rectangle (10, 20, 320, 240), the port rectangle (5, 6, 640,
  // 480), the borders 16 and 8, the speeds 4 and 3, then the followed object 100005.
  r.views[2] = {true, 10, 20, 320, 240, 5, 6, 640, 480, 16, 8, 4, 3, 100005};
  // The order is x, y, object, id, creation code. Object 7 is outside the three objects of the
  // fixture, which tests that such an instance is kept in the room.
  r.instances = {{10, 20, 1, 100007, "hp = 3"}, {30, 40, 2, 100009, ""}, {0, 0, 7, 100010, ""}};
  // The order is x, y, background, left, top, width, height, depth, id. Scale, blend, alpha and
  // visibility have no place in this list and are checked as defaults below.
  r.tiles = {{1, 2, 0, 16, 32, 8, 9, -100, 10000005}};
  ASSERT_TRUE(LoadDefinition(room, gamewriter::RoomRecordBytes(r)));

  EXPECT_EQ(room.room_caption, "Level 1");
  EXPECT_EQ(room.room_width, 800);
  EXPECT_EQ(room.room_height, 600);
  EXPECT_EQ(room.room_speed, 60);
  EXPECT_TRUE(room.room_persistent);
  EXPECT_EQ(room.background_color, 0x123456);
  EXPECT_FALSE(room.background_showcolor);
  EXPECT_EQ(room.creation_code, "global.a = 1");

  const CBack& layer = *room.GetBack(1);
  EXPECT_TRUE(layer.background_visible);
  EXPECT_TRUE(layer.background_foreground);
  EXPECT_EQ(layer.background_index, 4);
  EXPECT_EQ(layer.background_x, -3);
  EXPECT_EQ(layer.background_y, 7);
  EXPECT_FALSE(layer.background_htiled);
  EXPECT_TRUE(layer.background_vtiled);
  EXPECT_EQ(layer.background_hspeed, 2);
  EXPECT_EQ(layer.background_vspeed, -1);
  // Scale, blend and alpha are not set through the definition record. Without stretching the scale
  // must be 1, and the other two get the values of an untinted, opaque layer.
  EXPECT_EQ(layer.background_xscale, 1);
  EXPECT_EQ(layer.background_blend, 0xFFFFFF);
  EXPECT_EQ(layer.background_alpha, 1);

  EXPECT_TRUE(room.view_enabled);
  const CView& view = *room.GetView(2);
  EXPECT_TRUE(view.view_visible);
  // The thirteen numbers are compared as one vector, in the order of the record, so a failure
  // prints the whole row and a shift between fields is easy to see.
  const std::vector<int32_t> view_values = {
      view.view_xview,  view.view_yview,  view.view_wview, view.view_hview,   view.view_xport,
      view.view_yport,  view.view_wport,  view.view_hport, view.view_hborder, view.view_vborder,
      view.view_hspeed, view.view_vspeed, view.view_object};
  EXPECT_EQ(view_values,
            (std::vector<int32_t>{10, 20, 320, 240, 5, 6, 640, 480, 16, 8, 4, 3, 100005}));
  // The angle is not among the values given for the view, so it has to come from the default.
  EXPECT_EQ(view.view_angle, 0);
  // View 3 was left alone in the record; it shows that the values of view 2 did not spill into the
  // next slot.
  EXPECT_FALSE(room.GetView(3)->view_visible);
  EXPECT_EQ(room.GetView(3)->view_wview, 640);

  // Instances keep the ids of the record; the counter is not touched.
  LastInstanceId = 5;
  ASSERT_EQ(room.InstanceCount(), 3);
  const CInstance& first = *room.GetInstance(0);
  EXPECT_EQ(first.id, 100007);
  EXPECT_EQ(first.x, 10);
  EXPECT_EQ(first.y, 20);
  EXPECT_EQ(first.object_index, 1);
  EXPECT_EQ(first.creation_code, "hp = 3");
  EXPECT_EQ(room.GetInstance(1)->id, 100009);
  EXPECT_EQ(LastInstanceId, 5);
  // The lists are built: object 1's family holds both, object 7 is outside.
  EXPECT_EQ(room.ObjectInstanceCount(1), 2);
  // Only the first instance is of object 1 itself; the family count of 2 above includes the
  // instance of its child, object 2.
  EXPECT_EQ(room.OwnInstanceCount(1), 1);
  // The instance of object 7 is one of the three in the room but belongs to no object list, so
  // asking for that index gives 0 instead of failing.
  EXPECT_EQ(room.ObjectInstanceCount(7), 0);

  ASSERT_EQ(room.tiles.Count(), 1);
  const RTile& tile = room.tiles.Tiles()[0];
  EXPECT_EQ(tile.x, 1);
  EXPECT_EQ(tile.y, 2);
  EXPECT_EQ(tile.background, 0);
  EXPECT_EQ(tile.left, 16);
  EXPECT_EQ(tile.top, 32);
  EXPECT_EQ(tile.width, 8);
  EXPECT_EQ(tile.height, 9);
  EXPECT_EQ(tile.depth, -100);
  EXPECT_EQ(tile.id, 10000005);
  EXPECT_EQ(tile.xscale, 1);
  EXPECT_EQ(tile.blend, 0xFFFFFF);
  EXPECT_EQ(tile.alpha, 1);
  EXPECT_TRUE(tile.visible);
  EXPECT_EQ(room.tiles.Cache(), -1);
}

TEST_F(RoomRecordTest, StretchedLayersScaleToTheRoom) {
  // The scale is the room size divided by the background size. With the default room of 640 by
  // 480, this 100 by 50 background gives 640 / 100 = 6.4 and 480 / 50 = 9.6.
  const int32_t wide = NewBackground();
  GetBackground(wide)->width = 100;
  GetBackground(wide)->height = 50;
  const int32_t flat = NewBackground();
  // A width of 0 must not be divided by: the horizontal scale stays 1, while the height still
  // stretches, 480 / 40 = 12. Each axis is decided separately.
  GetBackground(flat)->width = 0;
  GetBackground(flat)->height = 40;
  // The last two rows name backgrounds that do not exist, -1 and 99. The load still succeeds and
  // the layer keeps a scale of 1, even with stretch set.
  const struct {
    int32_t index;
    bool stretch;
    double xscale, yscale;
  } cases[] = {
      {wide, true, 6.4, 9.6}, {wide, false, 1, 1}, {flat, true, 1, 12},
      {-1, true, 1, 1},       {99, true, 1, 1},
  };
  // The same room is loaded again for each row, so a load must also replace old scales: the second
  // row expects 1 right after the first one left 6.4 and 9.6.
  for (const auto& c : cases) {
    RoomRecord r;
    r.backgrounds[0].index = c.index;
    r.backgrounds[0].stretch = c.stretch;
    ASSERT_TRUE(LoadDefinition(room, gamewriter::RoomRecordBytes(r)));
    EXPECT_EQ(room.GetBack(0)->background_xscale, c.xscale) << c.index << " " << c.stretch;
    EXPECT_EQ(room.GetBack(0)->background_yscale, c.yscale) << c.index << " " << c.stretch;
  }
}

TEST_F(RoomRecordTest, DamagedDefinitionsFail) {
  // The vectors change how many entries are written, while the separate count fields let the
  // record announce a number that does not match its entries. Huge counts must end in a false
  // result or a StreamReadError, as LoadDefinition does not catch a failed allocation.
  const struct {
    const char* what;
    void (*damage)(RoomRecord&);
  } cases[] = {
      {"wrong version", [](RoomRecord& r) { r.version = 540; }},
      {"nine layers", [](RoomRecord& r) { r.backgrounds.resize(9); }},
      {"negative layer count", [](RoomRecord& r) { r.background_count = -1; }},
      {"nine views", [](RoomRecord& r) { r.views.resize(9); }},
      {"negative view count", [](RoomRecord& r) { r.view_count = -1; }},
      {"negative instance count", [](RoomRecord& r) { r.instance_count = -1; }},
      {"instance count beyond the data", [](RoomRecord& r) { r.instance_count = INT32_MAX; }},
      {"negative tile count", [](RoomRecord& r) { r.tile_count = -2; }},
      {"tile count beyond the data", [](RoomRecord& r) { r.tile_count = 1 << 28; }},
      {"cut short",
       [](RoomRecord& r) {
         // One instance is written but two are announced. Unlike the huge counts, 2 is a plausible
         // number, so the mismatch can only be noticed when the data runs out or stops making
         // sense.
         r.instances.resize(1);
         r.instance_count = 2;
       }},
  };
  for (const auto& c : cases) {
    RoomRecord r;
    c.damage(r);
    EXPECT_FALSE(LoadDefinition(room, gamewriter::RoomRecordBytes(r))) << c.what;
  }
  // Fewer than 8 layers and views is valid; the rest keep their defaults.
  RoomRecord r;
  r.backgrounds.resize(2);
  r.views.clear();
  // This also shows that the room can still be loaded after the failed attempts above, since they
  // all used the same object.
  EXPECT_TRUE(LoadDefinition(room, gamewriter::RoomRecordBytes(r)));
}

// A room with something non-default in every part of the saved record.
void FillRoom(CRoom& room) {
  room.room_caption = "saved";
  room.room_width = 1024;
  room.room_height = 768;
  room.room_speed = 45;
  room.room_persistent = true;
  room.background_color = 0x010203;
  room.background_showcolor = false;
  room.creation_code = "a = 2";
  // Values are derived from the index so that no two layers are alike. Fractions such as 0.25 * i
  // would be lost if a position or speed were saved as a whole number.
  for (int32_t i = 0; i < kRoomLayerCount; ++i) {
    CBack& layer = *room.GetBack(i);
    layer.background_visible = i % 2 == 0;
    layer.background_foreground = i == 3;
    layer.background_index = i;
    layer.background_x = 0.25 * i;
    layer.background_y = -1.5 * i;
    layer.background_htiled = i != 1;
    layer.background_vtiled = i != 2;
    layer.background_xscale = 1 + i;
    layer.background_yscale = 2 + i;
    layer.background_hspeed = 0.5 * i;
    layer.background_vspeed = -0.125 * i;
    layer.background_blend = 0x00FF00 + i;
    layer.background_alpha = 0.1 * i;
  }
  room.view_enabled = true;
  for (int32_t i = 0; i < kRoomViewCount; ++i) {
    CView& view = *room.GetView(i);
    // Only view 5 is visible, so a flag stored in the wrong slot is noticed.
    view.view_visible = i == 5;
    view.view_xview = i;
    view.view_yview = 2 * i;
    view.view_wview = 100 + i;
    view.view_hview = 200 + i;
    view.view_xport = 3 * i;
    view.view_yport = 4 * i;
    view.view_wport = 300 + i;
    view.view_hport = 400 + i;
    view.view_angle = 22.5 * i;
    view.view_hborder = 10 + i;
    view.view_vborder = 20 + i;
    view.view_hspeed = i - 1;
    view.view_vspeed = i - 2;
    view.view_object = 100000 + i;
  }
  // New instances take the numbers after this counter, so the three added below get the ids
  // 100001, 100002 and 100003, which the tests rely on.
  LastInstanceId = 100000;
  CInstance* a = room.AddInstance(1, 3.5, 4.5);
  // The 100001 here is the key the variable is stored and found under. That it equals the id of
  // the instance is a coincidence.
  a->variables.SetValue(100001, 0, RValue::String("kept"));
  room.AddInstance(2, 5, 6)->depth = -7;
  // Setting the flag does not move the instance; ApplyDeactivation does. Afterwards the room has
  // two active instances and one deactivated, which are saved as separate lists.
  room.AddInstance(0, 0, 0)->deactivated = true;
  room.ApplyDeactivation();
  RTile tile;
  tile.x = 1.25;
  tile.y = -2.5;
  tile.background = 3;
  tile.left = 4;
  tile.top = 5;
  tile.width = 6;
  tile.height = 7;
  tile.depth = 8.5;
  tile.xscale = 2;
  tile.yscale = 0.5;
  tile.blend = 0x0000FF;
  tile.alpha = 0.75;
  tile.visible = false;
  // The counter is set first so that the tile gets the id 10000001, the number the round trip and
  // the game writer record expect.
  LastTileId = 10000000;
  room.tiles.AddTile(tile, LastTileId);
}

TEST_F(RoomRecordTest, SavedRoomRoundTrips) {
  FillRoom(room);
  const std::string bytes = SaveBytes(room);
  CRoom loaded;
  // The target room starts with an instance of its own. Loading has to replace it, not append to
  // it: the count checked below is 2, not 3.
  loaded.AddInstance(0, 0, 0);
  CStream stream(bytes.data(), bytes.size());
  ASSERT_TRUE(loaded.LoadState(stream));
  // Bytes left over would mean that the reader skips something the saver wrote.
  EXPECT_EQ(stream.Remaining(), 0);
  // Everything written comes back: the loaded room writes the same bytes.
  EXPECT_EQ(SaveBytes(loaded), bytes);

  // Equal bytes cannot reveal a field that both saving and loading leave out, so some values are
  // also read directly.
  ASSERT_EQ(loaded.InstanceCount(), 2);
  ASSERT_EQ(loaded.DeactivatedCount(), 1);
  EXPECT_EQ(loaded.GetInstance(0)->id, 100001);
  EXPECT_EQ(loaded.GetInstance(0)->x, 3.5);
  EXPECT_EQ(loaded.GetInstance(0)->variables.Find(100001, 0)->string, "kept");
  EXPECT_EQ(loaded.GetInstance(1)->depth, -7);
  EXPECT_EQ(loaded.GetDeactivatedInstance(0)->id, 100003);
  // The per-object lists are rebuilt from the loaded instances.
  EXPECT_EQ(loaded.ObjectInstanceCount(1), 2);
  // This compares pointers: the list of object 2 must refer to the very instance the room holds,
  // not to a copy.
  EXPECT_EQ(loaded.OwnInstance(2, 0), loaded.GetInstance(1));
  // FillRoom gave view 4 the angle 22.5 * 4 = 90 and, for the next line, layer 6 the scale 1 + 6 =
  // 7.
  EXPECT_EQ(loaded.GetView(4)->view_angle, 90);
  EXPECT_EQ(loaded.GetBack(6)->background_xscale, 7);
  EXPECT_EQ(loaded.tiles.Tiles()[0].id, 10000001);
  EXPECT_EQ(loaded.tiles.Tiles()[0].alpha, 0.75);
}

// The round trip would pass if saving and loading shared the same mistake. Here the layout is
// built by a separate writer from the values FillRoom sets, so both sets of numbers must be
// changed together.
TEST_F(RoomRecordTest, SavedRoomMatchesTheGameWriter) {
  FillRoom(room);
  RoomStateRecord r;
  r.caption = "saved";
  r.width = 1024;
  r.height = 768;
  r.speed = 45;
  r.persistent = true;
  r.color = 0x010203;
  r.show_color = false;
  r.creation_code = "a = 2";
  for (int32_t i = 0; i < kRoomLayerCount; ++i) {
    // The order is visible, foreground, index, x, y, the two tiling flags, x and y scale, the two
    // speeds, blend, alpha. The scales come before the speeds, and there is no stretch flag
    // because the computed scale itself is saved.
    r.backgrounds[size_t(i)] = {i % 2 == 0, i == 3,       i,       0.25 * i, -1.5 * i,
                                i != 1,     i != 2,       1.0 + i, 2.0 + i,  0.5 * i,
                                -0.125 * i, 0x00FF00 + i, 0.1 * i};
  }
  r.views_enabled = true;
  for (int32_t i = 0; i < kRoomViewCount; ++i) {
    // The order follows the definition record, except that the angle sits between the port height
    // and the borders.
    r.views[size_t(i)] = {i == 5,  i,        2 * i,  100 + i, 200 + i, 3 * i, 4 * i,     300 + i,
                          400 + i, 22.5 * i, 10 + i, 20 + i,  i - 1,   i - 2, 100000 + i};
  }
  r.instances = {InstanceBytes(*room.GetInstance(0)), InstanceBytes(*room.GetInstance(1))};
  r.deactivated = {InstanceBytes(*room.GetDeactivatedInstance(0))};
  // The id follows the depth, as in a definition tile; scale, blend, alpha and visibility come
  // after it.
  r.tiles = {{1.25, -2.5, 3, 4, 5, 6, 7, 8.5, 10000001, 2, 0.5, 0x0000FF, 0.75, false}};
  const std::string written = gamewriter::RoomStateRecordBytes(r);
  EXPECT_EQ(SaveBytes(room), written);

  // The writer's bytes are also loaded, which checks the reader without relying on SaveState.
  // Layer 3 was given the scale 1 + 3 = 4 and the speed 0.5 * 3 = 1.5.
  CRoom loaded;
  CStream stream(written.data(), written.size());
  ASSERT_TRUE(loaded.LoadState(stream));
  EXPECT_EQ(loaded.GetBack(3)->background_xscale, 4);
  EXPECT_EQ(loaded.GetBack(3)->background_hspeed, 1.5);
  EXPECT_TRUE(loaded.GetBack(3)->background_foreground);
}

TEST_F(RoomRecordTest, DamagedSavedRoomsFail) {
  const struct {
    const char* what;
    // Each function changes one thing in an otherwise default record, so a failure can be put down
    // to that change alone.
    void (*damage)(RoomStateRecord&);
  } cases[] = {
      {"wrong version", [](RoomStateRecord& r) { r.version = 541; }},
      {"nine layers", [](RoomStateRecord& r) { r.backgrounds.resize(9); }},
      {"nine views", [](RoomStateRecord& r) { r.views.resize(9); }},
      {"negative instance count", [](RoomStateRecord& r) { r.instance_count = -1; }},
      {"instance count beyond the data", [](RoomStateRecord& r) { r.instance_count = INT32_MAX; }},
      {"deactivated count beyond the data",
       [](RoomStateRecord& r) { r.deactivated_count = 1 << 29; }},
      {"bad instance record", [](RoomStateRecord& r) { r.instances = {std::string(12, '\0')}; }},
      {"tile count beyond the data", [](RoomStateRecord& r) { r.tile_count = 1 << 24; }},
  };
  for (const auto& c : cases) {
    RoomStateRecord r;
    c.damage(r);
    const std::string bytes = gamewriter::RoomStateRecordBytes(r);
    CStream stream(bytes.data(), bytes.size());
    // A refusal may come as a false result or as a StreamReadError. Starting from true means that
    // only one of these two can make the case pass.
    bool loaded = true;
    try {
      loaded = room.LoadState(stream);
    } catch (const StreamReadError&) {
      loaded = false;
    }
    EXPECT_FALSE(loaded) << c.what;
  }
}

// --- The room chapters of a game --------------------------------------------

class RoomChapterTest : public RoomRecordTest {
 protected:
  // The game is written anew at each call, so a test may change the builder between loads and the
  // next load sees the change.
  bool Load() {
    const std::string data = game.GameData();
    CStream stream(data.data(), data.size());
    return LoadGameData(stream);
  }
  // The sink is declared before the services that point to it. Members are destroyed in reverse
  // order, so the services are put back before the sink goes away.
  platform::ScriptedMessageSink sink;
  platform::ScopedServices services{{.messages = &sink}};
  gamewriter::GameBuilder game;
};

TEST_F(RoomChapterTest, RoomsLoadIntoTheTableWithTheirNames) {
  RoomRecord first;
  first.caption = "one";
  first.instances = {{0, 0, 0, 100002, ""}};
  game.rooms.Add("rm_first", gamewriter::RoomRecordBytes(first));
  game.rooms.AddEmpty();
  game.rooms.Add("rm_third", gamewriter::RoomRecordBytes({}));
  // The order differs from the table and leaves out the empty slot 1: play starts in room 2 and
  // ends in room 0.
  game.room_order = {2, 0};
  // Both counters come from the game data, not from the highest id found: the tile counter is
  // 10000003 although no room here has a tile.
  game.last_instance_id = 100002;
  game.last_tile_id = 10000003;
  ASSERT_TRUE(Load());
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(RoomCount(), 3);
  EXPECT_EQ(RoomName(0), "rm_first");
  EXPECT_EQ(RoomName(1), "<undefined>");
  EXPECT_EQ(GetRoom(0)->room_caption, "one");
  EXPECT_EQ(GetRoom(0)->GetInstance(0)->id, 100002);
  EXPECT_EQ(FindRoom("rm_third"), 2);
  // The compiler resolves room names through the name registry.
  EXPECT_EQ(FindResourceName(ResourceKind::kRoom, "rm_third"), 2);
  EXPECT_EQ(LastInstanceId, 100002);
  EXPECT_EQ(LastTileId, 10000003);
  EXPECT_EQ(FirstRoom(), 2);
  EXPECT_EQ(LastRoom(), 0);
}

TEST_F(RoomChapterTest, BadRoomsAndOrdersFailTheGame) {
  RoomRecord nine_views;
  nine_views.views.resize(9);
  const struct {
    const char* what;
    std::vector<std::string> rooms;  // empty text: an empty slot
    std::vector<int32_t> order;
  } cases[] = {
      {"a room with nine views", {gamewriter::RoomRecordBytes(nine_views)}, {0}},
      {"an order entry on an empty slot", {gamewriter::RoomRecordBytes({}), ""}, {0, 1}},
      {"an order entry past the table", {gamewriter::RoomRecordBytes({})}, {1}},
      {"a negative order entry", {gamewriter::RoomRecordBytes({})}, {-1}},
      {"an empty order", {gamewriter::RoomRecordBytes({})}, {}},
  };
  for (const auto& c : cases) {
    game.rooms.slots.clear();
    for (const std::string& record : c.rooms) {
      // The bytes of a real room are never empty, since even a default record has its fields, so
      // an empty string can stand for an unused slot.
      if (record.empty())
        game.rooms.AddEmpty();
      else
        game.rooms.Add("rm", record);
    }
    game.room_order = c.order;
    // Messages of the previous case are dropped, as the check below expects exactly one message
    // from this load.
    sink.Clear();
    EXPECT_FALSE(Load()) << c.what;
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error: Error in resource data."}) << c.what;
  }
}

}  // namespace
