// A played room for the room drawing tests: a fake desktop and window, a
// drawing device, and sprites, backgrounds and objects made in memory. The
// runner's state is reset in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Support_Stream.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_Services.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Room_Draw.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"
#include "script/Code_Function.h"
#include "start/Run_State.h"
#include "tests/support/fake_window_support.h"
#include "tests/support/sprite_table_support.h"
#include "tools/writer/Resource_Writer.h"

namespace roomdraw {

using FakeHost = FakeWindowHost;

// What the test built-in of draw events saw: the instance and the view drawn.
struct DrawEventRecord {
  int32_t instance;
  int32_t view;
};

inline std::vector<DrawEventRecord>& DrawEvents() {
  static std::vector<DrawEventRecord> events;
  return events;
}

// Run by the draw events the tests give objects; when a hook is set it runs
// too (a recording device logs the event among its calls, a test redraws).
inline void (*&DrawEventHook())(CInstance*) {
  static void (*hook)(CInstance*) = nullptr;
  return hook;
}

inline void MarkDrawEvent(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  DrawEvents().push_back({self != nullptr ? self->id : -1, ViewCurrent});
  if (DrawEventHook() != nullptr) DrawEventHook()(self);
}

class RoomDrawFixture : public ::testing::Test {
 protected:
  // The device the room is drawn on; null skips the test.
  virtual std::unique_ptr<platform::Device> MakeTestDevice() = 0;

  void SetUp() override {
    StartRunState();
    // Instance ids start above 100000, as in games, so they never read as objects.
    LastInstanceId = 100000;
    AttachWindow(nullptr);
    host->SetClientRect(0, 0, 640, 480);
    DrawEvents().clear();
    DrawEventHook() = nullptr;
    if (!FindFunction(kMarkFunction, mark_function))
      mark_function = RegisterFunction(kMarkFunction, MarkDrawEvent, 0);
    if (!InitDevice(WindowHandle(), 640, 480, false)) GTEST_SKIP() << "no drawing device";
    room = std::make_unique<CRoom>();
    CurrentRoom = room.get();
  }

  void TearDown() override {
    CurrentRoom = nullptr;
    room.reset();
    ResetRunState();
    DrawEvents().clear();
    DrawEventHook() = nullptr;
  }

  // A sprite of frames w x h, one per colour (ARGB), origin (xoff, yoff).
  int32_t AddSprite(int32_t w, int32_t h, const std::vector<uint32_t>& colours, int32_t xoff = 0,
                    int32_t yoff = 0) {
    gamewriter::SpriteRecord record;
    record.width = w;
    record.height = h;
    record.xoffset = xoff;
    record.yoffset = yoff;
    for (uint32_t c : colours) {
      gamewriter::Image32 image;
      image.width = w;
      image.height = h;
      image.pixels.assign(size_t(w) * size_t(h), c);
      record.frames.push_back(image);
    }
    const int32_t index = test_support::LoadTableSprite(record);
    GetSprite(index)->BuildTextures();
    return index;
  }

  // A solid background of one BGR colour.
  int32_t AddBackground(int32_t w, int32_t h, uint32_t bgr) {
    const int32_t index = NewBackground();
    GetBackground(index)->MakeSolid(w, h, bgr, false);
    return index;
  }

  int32_t AddObject(int32_t sprite, int32_t depth = 0, int32_t parent = -1) {
    const int32_t index = NewObjectResource();
    CObject* object = GetObjectResource(index);
    object->sprite = sprite;
    object->depth = depth;
    object->parent = parent;
    return index;
  }

  // Gives the object a draw event that calls the marking built-in.
  void GiveDrawEvent(int32_t object) {
    auto action = CAction::Create(CAction::kNormal);
    action->execution = CAction::kFunction;
    action->function_id = mark_function;
    action->function_name = kMarkFunction;
    GetObjectResource(object)->GetOrCreateEvent(8, 0)->AddAction(std::move(action));
  }

  CInstance* Place(int32_t object, double x, double y) {
    CInstance* inst = room->AddInstance(object, x, y);
    EXPECT_NE(inst, nullptr);
    return inst;
  }

  static RTile Tile(int32_t background, double x, double y, int32_t w, int32_t h, double depth) {
    RTile tile;
    tile.background = background;
    tile.x = x;
    tile.y = y;
    tile.width = w;
    tile.height = h;
    tile.depth = depth;
    return tile;
  }
  int32_t AddTile(const RTile& tile) { return room->tiles.AddTile(tile, last_tile_id); }

  static constexpr const char* kMarkFunction = "room_draw_test_mark";
  FakeDisplay display;
  FakeHost* host = nullptr;
  platform::ScopedServices services{{
      .display = &display,
      .window_host = platform::FakeFactory(host),
      .device = [this](uint32_t, int32_t, int32_t, bool) { return MakeTestDevice(); },
  }};
  std::unique_ptr<CRoom> room;
  int32_t mark_function = -1;
  int32_t last_tile_id = 0;
};

// The room drawn on the recording device, its log empty when the test starts.
class RecordedRoom : public RoomDrawFixture {
 protected:
  std::unique_ptr<platform::Device> MakeTestDevice() override {
    auto device = std::make_unique<platform::RecordingDevice>();
    rec = device.get();
    return device;
  }
  void SetUp() override {
    RoomDrawFixture::SetUp();
    if (rec != nullptr) rec->ClearLog();
  }
  platform::RecordingDevice* rec = nullptr;
};

}  // namespace roomdraw
