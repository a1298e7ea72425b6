// What a room draws and in which order, on the recording device: background
// layers, tiles and instances merged by depth, draw events in place of
// sprites, culling, foreground layers, the cursor, and per view the viewport,
// projection and clears.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "media/Graphics_3D.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "room_draw_fixture.h"
#include "runtime/Particle_Main.h"
#include "runtime/Room_Draw.h"
#include "runtime/Run_Global.h"

namespace {

platform::RecordingDevice* active_device = nullptr;

// Logs a draw event among the device's calls, so it shows in the order.
void LogDrawEvent(CInstance* self) {
  active_device->calls.push_back({"DrawEvent", {double(self->id)}, {}});
}

class RoomMerge : public roomdraw::RecordedRoom {
 protected:
  void SetUp() override {
    RecordedRoom::SetUp();
    active_device = rec;
    roomdraw::DrawEventHook() = LogDrawEvent;
  }
  void TearDown() override {
    active_device = nullptr;
    RecordedRoom::TearDown();
  }

  int32_t NamedSprite(const std::string& name, int32_t frames = 1, int32_t xoff = 0,
                      int32_t yoff = 0) {
    const int32_t index =
        AddSprite(8, 8, std::vector<uint32_t>(size_t(frames), 0xFF808080), xoff, yoff);
    for (int32_t f = 0; f < frames; ++f)
      names[TextureSurface(GetSprite(index)->FrameTexture(f))] =
          frames == 1 ? name : name + std::to_string(f);
    return index;
  }
  int32_t NamedBackground(const std::string& name, int32_t size = 16) {
    const int32_t index = AddBackground(size, size, 0x808080);
    names[TextureSurface(GetBackground(index)->Texture())] = name;
    return index;
  }

  // The drawn quads by the name of their texture, and the draw events as
  // "event <id>", in order.
  std::vector<std::string> Drawn() const {
    std::vector<std::string> out;
    for (const auto& call : rec->calls) {
      if (call.name == "DrawEvent") {
        out.push_back("event " + std::to_string(int(call.args[0])));
      } else if (call.name == "DrawPrimitiveUP") {
        auto it = names.find(platform::TextureHandle(call.args[4]));
        out.push_back(it != names.end() ? it->second : "?");
      }
    }
    return out;
  }
  std::vector<const platform::RecordingDevice::Call*> Quads() const {
    return rec->Calls("DrawPrimitiveUP");
  }
  // Draws the room in 2D and then in 3D mode: each time in that order, the
  // quads at those depths in 3D and at 0 in 2D; then runs also for the mode.
  void ExpectDepthsInBothModes(const std::vector<std::string>& order,
                               const std::vector<float>& depths,
                               const std::function<void(bool)>& also = {}) {
    for (bool mode : {false, true}) {
      Set3DMode(mode);
      rec->ClearLog();
      RefreshScreen();
      ASSERT_EQ(Drawn(), order);
      const auto quads = Quads();
      for (size_t i = 0; i < quads.size(); ++i)
        EXPECT_EQ(quads[i]->vertices[0].z, mode ? depths[i] : 0) << order[i] << " " << mode;
      if (also) also(mode);
    }
    Set3DMode(false);
  }

  std::map<platform::TextureHandle, std::string> names;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(RoomMerge, DepthOrderWithInstancesBeforeTilesOnEqualDepth) {
  const int32_t a = AddObject(NamedSprite("a"));
  const int32_t b = AddObject(NamedSprite("b"));
  const int32_t c = AddObject(NamedSprite("c"));
  const int32_t d = AddObject(NamedSprite("d"));
  Place(a, 0, 0)->depth = 0;
  Place(b, 0, 0)->depth = 10;
  Place(c, 0, 0)->depth = -5;
  Place(d, 0, 0)->depth = 10;
  AddTile(Tile(NamedBackground("x"), 0, 0, 16, 16, 0));
  AddTile(Tile(NamedBackground("y"), 0, 0, 16, 16, 20));
  AddTile(Tile(NamedBackground("z"), 0, 0, 16, 16, -5));
  RefreshScreen();
  // Larger depth first; b before d as created; the instance at 0 before the
  // tile at 0, the instance at -5 before the tile at -5.
  EXPECT_EQ(Drawn(), (Strings{"y", "b", "d", "a", "x", "c", "z"}));
}

TEST_F(RoomMerge, DrawEventsTakeThePlaceOfTheSprite) {
  const int32_t sprite = NamedSprite("sprite");
  const int32_t parent = AddObject(sprite);
  GiveDrawEvent(parent);
  const int32_t child = AddObject(sprite, 0, parent);
  const int32_t plain = AddObject(NamedSprite("plain"));
  room->RebuildObjectLists();
  CInstance* p = Place(parent, 0, 0);
  CInstance* hidden = Place(parent, 0, 0);
  hidden->visible = false;
  CInstance* destroyed = Place(child, 0, 0);
  destroyed->deleted = true;
  Place(plain, 0, 0);
  CInstance* k = Place(child, 0, 0);
  RefreshScreen();
  // The invisible and the destroyed instance get no draw event; the child
  // inherits its parent's.
  EXPECT_EQ(Drawn(),
            (Strings{"event " + std::to_string(p->id), "plain", "event " + std::to_string(k->id)}));
  (void)hidden;
}

TEST_F(RoomMerge, SpritesDrawPlainOrExtended) {
  const int32_t sprite = NamedSprite("f", 3, 2, 1);
  const int32_t object = AddObject(sprite);
  CInstance* inst = Place(object, 20, 30);

  struct Case {
    const char* name;
    void (*set)(CInstance&);
    const char* frame;
    float left, top, right, bottom;
    uint32_t color;
  };
  const Case cases[] = {
      {"Plain", [](CInstance&) {}, "f0", 17.5f, 28.5f, 25.5f, 36.5f, 0xFFFFFFFF},
      {"FrameIsTheFloorOfTheIndex", [](CInstance& i) { i.image_index = 1.7; }, "f1", 17.5f, 28.5f,
       25.5f, 36.5f, 0xFFFFFFFF},
      {"NegativeIndexWrapsToTheLastFrame", [](CInstance& i) { i.image_index = -0.2; }, "f2", 17.5f,
       28.5f, 25.5f, 36.5f, 0xFFFFFFFF},
      {"ScaledAboutTheOrigin", [](CInstance& i) { i.image_xscale = 2; }, "f0", 15.5f, 28.5f, 31.5f,
       36.5f, 0xFFFFFFFF},
      {"Blend", [](CInstance& i) { i.image_blend = 0x0000FF; }, "f0", 17.5f, 28.5f, 25.5f, 36.5f,
       0xFFFF0000},
      {"Alpha", [](CInstance& i) { i.image_alpha = 0.2; }, "f0", 17.5f, 28.5f, 25.5f, 36.5f,
       0x33FFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inst->image_index = 0;
    inst->image_xscale = inst->image_yscale = 1;
    inst->image_blend = 0xFFFFFF;
    inst->image_alpha = 1;
    c.set(*inst);
    rec->ClearLog();
    RefreshScreen();
    ASSERT_EQ(Drawn(), (Strings{c.frame}));
    const auto& v = Quads()[0]->vertices;
    EXPECT_FLOAT_EQ(v[0].x, c.left);
    EXPECT_FLOAT_EQ(v[0].y, c.top);
    EXPECT_FLOAT_EQ(v[2].x, c.right);
    EXPECT_FLOAT_EQ(v[2].y, c.bottom);
    EXPECT_EQ(v[0].color, c.color);
  }

  // Without a sprite, or with one that does not exist, nothing is drawn.
  for (int32_t missing : {-1, 42}) {
    inst->sprite_index = missing;
    rec->ClearLog();
    RefreshScreen();
    EXPECT_TRUE(Drawn().empty()) << missing;
  }
}

TEST_F(RoomMerge, TilesAreCulledToTheRegionInstancesAreNot) {
  room->room_width = 100;
  room->room_height = 100;
  const int32_t bg = NamedBackground("bg");
  struct Case {
    const char* name;
    double x, y, xscale;
    bool drawn;
  };
  const Case cases[] = {
      {"Inside", 40, 40, 1, true},
      {"TouchingTheRightEdge", 100, 40, 1, true},
      {"PastTheRightEdge", 100.5, 40, 1, false},
      {"TouchingTheLeftEdge", -16, 40, 1, true},
      {"PastTheLeftEdge", -16.5, 40, 1, false},
      {"ScaledIntoTheRegion", -30, 40, 2, true},
      {"PastTheBottom", 40, 101, 1, false},
      {"AboveTheTop", 40, -17, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room->tiles.ClearTiles();
    RTile tile = Tile(bg, c.x, c.y, 16, 16, 0);
    tile.xscale = c.xscale;
    AddTile(tile);
    rec->ClearLog();
    RefreshScreen();
    EXPECT_EQ(Drawn().size(), c.drawn ? 1u : 0u);
  }

  // Invisible tiles and tiles of a missing background are skipped; an
  // instance far outside the room is still drawn.
  room->tiles.ClearTiles();
  RTile hidden = Tile(bg, 0, 0, 16, 16, 0);
  hidden.visible = false;
  AddTile(hidden);
  AddTile(Tile(99, 0, 0, 16, 16, 0));
  Place(AddObject(NamedSprite("far")), 5000, -5000);
  rec->ClearLog();
  RefreshScreen();
  EXPECT_EQ(Drawn(), (Strings{"far"}));
}

TEST_F(RoomMerge, LayersBehindAndInFront) {
  room->room_width = 100;
  room->room_height = 100;
  auto layer = [&](int32_t index, int32_t background, bool foreground, bool visible) {
    CBack& back = room->backgrounds[size_t(index)];
    back.background_index = background;
    back.background_visible = visible;
    back.background_foreground = foreground;
    back.background_htiled = back.background_vtiled = false;
  };
  layer(0, NamedBackground("front"), true, true);
  layer(1, NamedBackground("back1"), false, true);
  layer(2, NamedBackground("hidden"), false, false);
  layer(3, 77, false, true);
  layer(4, NamedBackground("back2"), false, true);
  Place(AddObject(NamedSprite("inst")), 0, 0)->depth = 100000;
  AddTile(Tile(NamedBackground("tile"), 0, 0, 16, 16, -100000));
  RefreshScreen();
  EXPECT_EQ(Drawn(), (Strings{"back1", "back2", "inst", "tile", "front"}));

  // A tiled layer covers the drawn rectangle: 50 x 50 tiles over 100 x 100.
  for (CBack& back : room->backgrounds) back.background_visible = false;
  CBack& tiled = room->backgrounds[5];
  tiled.background_index = NamedBackground("tiled", 50);
  tiled.background_visible = true;
  tiled.background_x = 10;
  tiled.background_y = 0;
  rec->ClearLog();
  DrawRoomRegion(0, 0, 100, 100);
  // Columns at -40, 10, 60; rows at 0, 50.
  Strings expected(6, "tiled");
  expected.push_back("inst");
  expected.push_back("tile");
  EXPECT_EQ(Drawn(), expected);
}

TEST_F(RoomMerge, ATiledLayerOfAVastRoomCoversWhatIsShown) {
  // A room as wide as a damaged save can make it, its 16 x 16 tiles drawn
  // with views off and through a view: 40 x 30 of them fill 640 x 480.
  room->room_width = 2146959360;
  room->room_height = 2146959360;
  CBack& tiled = room->backgrounds[0];
  tiled.background_index = NamedBackground("tiled");
  tiled.background_visible = true;
  for (const bool views : {false, true}) {
    SCOPED_TRACE(views ? "a view" : "views off");
    room->view_enabled = views;
    CView& view = room->views[0];
    view.view_visible = true;
    view.view_xview = 1000000;
    view.view_wview = view.view_wport = 640;
    view.view_hview = view.view_hport = 480;
    rec->ClearLog();
    RefreshScreen();
    EXPECT_GE(Quads().size(), 40u * 30u);
    EXPECT_LE(Quads().size(), 42u * 32u);
  }
}

TEST_F(RoomMerge, InThreeDModeEachPartGetsItsDepthAndEachViewAClearDepthBuffer) {
  room->room_width = 100;
  room->room_height = 100;
  auto layer = [&](int32_t index, const char* name, bool foreground) {
    CBack& back = room->backgrounds[size_t(index)];
    back.background_index = NamedBackground(name);
    back.background_visible = true;
    back.background_foreground = foreground;
    back.background_htiled = back.background_vtiled = false;
  };
  layer(0, "back", false);
  layer(1, "front", true);
  Place(AddObject(NamedSprite("deep")), 0, 0)->depth = 20000;
  Place(AddObject(NamedSprite("near")), 0, 0)->depth = -500;
  AddTile(Tile(NamedBackground("tile"), 0, 0, 16, 16, 7.5));
  CursorSprite = NamedSprite("cursor");
  // The depths: in 2D all 0, in 3D background 12000, tiles and instances their
  // own depth but at most 11000, foreground -12000, cursor -13000.
  ExpectDepthsInBothModes({"back", "deep", "tile", "near", "front", "cursor"},
                          {12000, 11000, 7.5f, -500, -12000, -13000}, [&](bool mode) {
                            // The depth buffer is cleared (only it) before the
                            // room's colour in 3D mode.
                            const auto clears = rec->Calls("Clear");
                            ASSERT_EQ(clears.size(), mode ? 2u : 1u);
                            EXPECT_EQ(clears[0]->args[0], mode ? 0.0 : 1.0);
                            EXPECT_EQ(clears[0]->args[1], mode ? 1.0 : 0.0);
                          });
}

TEST_F(RoomMerge, TheRoomColourClearsOnlyWhenShown) {
  room->background_color = 0x102030;
  RefreshScreen();
  auto clears = rec->Calls("Clear");
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(uint32_t(clears[0]->args[2]), 0xFF302010u);
  EXPECT_EQ(clears[0]->args[0], 1.0);  // the target, not the depth buffer

  room->background_showcolor = false;
  rec->ClearLog();
  RefreshScreen();
  EXPECT_TRUE(rec->Calls("Clear").empty());
}

TEST_F(RoomMerge, EachViewGetsItsPortProjectionAndClear) {
  SetWindowColor(0x00FF00);
  room->view_enabled = true;
  room->room_width = 2000;
  room->background_color = 0x0000FF;
  CView& left = room->views[0];
  left.view_visible = true;
  left.view_xview = 0;
  left.view_wview = 320;
  left.view_hview = 240;
  left.view_wport = 320;
  left.view_hport = 240;
  CView& right = room->views[2];
  right.view_visible = true;
  right.view_xview = 1000;
  right.view_wview = 320;
  right.view_hview = 240;
  right.view_xport = 320;
  right.view_wport = 320;
  right.view_hport = 240;
  const int32_t object = AddObject(-1);
  GiveDrawEvent(object);
  Place(object, 0, 0);

  // The view transform each draw event saw.
  static std::vector<platform::Matrix> seen;
  seen.clear();
  roomdraw::DrawEventHook() = [](CInstance*) {
    seen.push_back(active_device->transforms[size_t(platform::TransformKind::View)]);
  };
  rec->ClearLog();
  RefreshScreen();

  std::vector<std::string> order;
  for (const auto& call : rec->calls) {
    char text[96];
    if (call.name == "SetViewport") {
      std::snprintf(text, sizeof text, "port %g %g %g %g", call.args[0], call.args[1], call.args[2],
                    call.args[3]);
      order.push_back(text);
    } else if (call.name == "Clear") {
      std::snprintf(text, sizeof text, "clear %08X", uint32_t(call.args[2]));
      order.push_back(text);
    }
  }
  EXPECT_EQ(order,
            (Strings{"port 0 0 640 480", "clear FF00FF00", "port 0 0 320 240", "clear FFFF0000",
                     "port 320 0 320 240", "clear FFFF0000", "port 0 0 640 480"}));
  ASSERT_EQ(roomdraw::DrawEvents().size(), 2u);
  EXPECT_EQ(roomdraw::DrawEvents()[0].view, 0);
  EXPECT_EQ(roomdraw::DrawEvents()[1].view, 2);
  EXPECT_EQ(ViewCurrent, 0);

  // The projections were those of the views' rectangles.
  ASSERT_EQ(seen.size(), 2u);
  SetProjection(0, 0, 320, 240, 0);
  EXPECT_EQ(seen[0], rec->transforms[size_t(platform::TransformKind::View)]);
  SetProjection(1000, 0, 320, 240, 0);
  EXPECT_EQ(seen[1], rec->transforms[size_t(platform::TransformKind::View)]);
  EXPECT_NE(seen[0], seen[1]);
}

TEST_F(RoomMerge, ATurnedViewDrawsAnEnlargedRectangle) {
  room->view_enabled = true;
  CView& view = room->views[0];
  view.view_visible = true;
  view.view_xview = 100;
  view.view_yview = 100;
  view.view_wview = 200;
  view.view_hview = 100;
  const int32_t bg = NamedBackground("bg");
  // Outside (100, 100)-(300, 200), inside (50, 0)-(350, 300).
  AddTile(Tile(bg, 60, 250, 16, 16, 0));
  struct Case {
    double angle;
    size_t drawn;
  };
  for (const Case& c : {Case{0, 0}, Case{0.005, 0}, Case{-0.005, 0}, Case{30, 1}, Case{-90, 1}}) {
    SCOPED_TRACE(c.angle);
    view.view_angle = c.angle;
    rec->ClearLog();
    RefreshScreen();
    EXPECT_EQ(Drawn().size(), c.drawn);
  }
}

TEST_F(RoomMerge, TheCursorSpriteComesLastAtTheMouse) {
  CursorSprite = NamedSprite("cursor", 2, 3, 4);
  CursorFrame = 1;
  display.mouseX = 30;
  display.mouseY = 40;
  CBack& front = room->backgrounds[0];
  front.background_index = NamedBackground("front");
  front.background_visible = true;
  front.background_foreground = true;
  front.background_htiled = front.background_vtiled = false;
  RefreshScreen();
  EXPECT_EQ(Drawn(), (Strings{"front", "cursor1"}));
  const auto& v = Quads().back()->vertices;
  EXPECT_FLOAT_EQ(v[0].x, 30 - 3 - 0.5f);
  EXPECT_FLOAT_EQ(v[0].y, 40 - 4 - 0.5f);

  CursorSprite = 55;  // no such sprite
  rec->ClearLog();
  RefreshScreen();
  EXPECT_EQ(Drawn(), (Strings{"front"}));
}

TEST_F(RoomMerge, DrawEventsMayChangeTheRoomWhileItIsDrawn) {
  const int32_t spawner = AddObject(-1);
  GiveDrawEvent(spawner);
  const int32_t spawned = AddObject(NamedSprite("spawned"));
  const int32_t victim = AddObject(NamedSprite("victim"));
  Place(spawner, 0, 0)->depth = 10;
  Place(victim, 0, 0)->depth = 0;
  static CRoom* played = nullptr;
  static int32_t spawned_object = -1;
  played = room.get();
  spawned_object = spawned;
  roomdraw::DrawEventHook() = [](CInstance* self) {
    LogDrawEvent(self);
    // A new instance (drawn at the end of this pass), a destroyed one (not
    // drawn), a tile removed, and a redraw asked for from inside the drawing.
    played->AddInstance(spawned_object, 0, 0)->depth = 50;
    played->GetInstance(1)->deleted = true;
    played->tiles.ClearTiles();
    RefreshScreen();
  };
  AddTile(Tile(NamedBackground("tile"), 0, 0, 16, 16, -10));
  RefreshScreen();
  EXPECT_EQ(Drawn(), (Strings{"event " + std::to_string(room->GetInstance(0)->id), "spawned"}));
  EXPECT_EQ(roomdraw::DrawEvents().size(), 1u);
}

TEST_F(RoomMerge, WithoutARoomNothingIsDrawn) {
  CurrentRoom = nullptr;
  RefreshScreen();
  DrawRoomRegion(0, 0, 100, 100);
  UpdateViews();
  AdaptRegionToRoom();
  EXPECT_TRUE(rec->calls.empty());
}

namespace {

// Particle systems join the merge by depth, before instances and tiles of
// their depth, once per view.
class RoomMergeParticles : public RoomMerge {
 protected:
  // A system at `depth` with one particle drawn with a named sprite.
  int32_t System(const std::string& name, double depth) {
    const int32_t type = CreateParticleType();
    SetParticleTypeSprite(type, NamedSprite(name), false, false, false);
    const int32_t s = CreateParticleSystem();
    SetParticleSystemDepth(s, depth);
    CreateParticles(s, type, 1, 0, 0);
    return s;
  }
};

}  // namespace

TEST_F(RoomMergeParticles, SystemsBeforeInstancesBeforeTilesOnEqualDepth) {
  Place(AddObject(NamedSprite("i0")), 0, 0)->depth = 0;
  Place(AddObject(NamedSprite("i5")), 0, 0)->depth = 5;
  AddTile(Tile(NamedBackground("t0"), 0, 0, 16, 16, 0));
  System("p0", 0);
  System("p3", 3);
  System("p-2", -2);
  System("p20", 20);
  System("off", 1);
  SetParticleSystemAutoDraw(4, false);
  System("floor", -1e8);  // at the floor of the merge or below: never
  RefreshScreen();
  EXPECT_EQ(Drawn(), (Strings{"p20", "i5", "p3", "p0", "i0", "t0", "p-2"}));
}

TEST_F(RoomMergeParticles, SystemsInReachOfTwoDepthsAreDrawnOncePerView) {
  System("a", 0);
  System("b", 0.005);
  Place(AddObject(NamedSprite("i")), 0, 0)->depth = 0.002;
  RefreshScreen();
  // At 0.005 both systems are in reach; at 0 neither is drawn again.
  EXPECT_EQ(Drawn(), (Strings{"a", "b", "i"}));

  room->view_enabled = true;
  for (int v = 0; v < 2; ++v) {
    CView& view = room->views[size_t(v)];
    view.view_visible = true;
    view.view_wview = view.view_wport = 100;
    view.view_hview = view.view_hport = 100;
    view.view_xport = 100 * v;
  }
  rec->ClearLog();
  RefreshScreen();
  EXPECT_EQ(Drawn(), (Strings{"a", "b", "i", "a", "b", "i"}));
}

TEST_F(RoomMergeParticles, DrawEventsMaySeeSystemsAtLaterDepths) {
  const int32_t object = AddObject(NamedSprite("i"));
  GiveDrawEvent(object);
  CInstance* inst = Place(object, 0, 0);
  inst->depth = 10;
  const int32_t moved = System("moved", 20);
  System("low", -5);
  // The draw event moves the drawn system to the next depth the merge
  // reaches: it is not drawn twice.
  static int32_t moved_system = -1;
  moved_system = moved;
  roomdraw::DrawEventHook() = [](CInstance* self) {
    LogDrawEvent(self);
    SetParticleSystemDepth(moved_system, -5);
  };
  RefreshScreen();
  EXPECT_EQ(Drawn(), (Strings{"moved", "event " + std::to_string(inst->id), "low"}));
}

TEST_F(RoomMergeParticles, InThreeDModeSystemsGetTheirDepthAtMostTheMergedLimit) {
  Place(AddObject(NamedSprite("i")), 0, 0)->depth = 10;
  System("deep", 20000);
  System("near", -40);
  // In 2D all at 0; in 3D the systems at their depth but at most 11000, like
  // the instance between them.
  ExpectDepthsInBothModes({"deep", "i", "near"}, {11000, 10, -40});
}
