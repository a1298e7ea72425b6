// Frames of a 640 x 480 room with 5,000 tiles and 1,000 instances on the GL
// device (offscreen): frames per second and GL draw calls per frame of the room
// drawing, beside the same quads drawn straight through the texture routines
// in the same order (the floor the room drawing adds its merge to), and a room
// whose instances change depth every step (depth = -y), so the depth sort has
// work on every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Bench_GL_Window.h"
#include "base/Support_Stream.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Window.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Room_Draw.h"
#include "runtime/Sprite_Class.h"
#include "tools/writer/Resource_Writer.h"

namespace {

constexpr int kTiles = 5000;
constexpr int kInstances = 1000;
constexpr int kSprites = 3;

struct Scene {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<CRoom> room;
  int32_t background = -1;
  int32_t objects[kSprites] = {};
  bool ok = false;
};

int32_t MakeSprite(uint32_t argb) {
  gamewriter::SpriteRecord record;
  record.width = 16;
  record.height = 16;
  record.xoffset = 8;
  record.yoffset = 8;
  gamewriter::Image32 image;
  image.width = image.height = 16;
  image.pixels.assign(256, argb);
  record.frames.push_back(image);
  const std::string bytes = gamewriter::SpriteRecordBytes(record);
  const int32_t index = NewSprite();
  CStream stream(bytes.data(), bytes.size());
  GetSprite(index)->Load(stream);
  GetSprite(index)->BuildTextures();
  return index;
}

// The window and the resources, made once.
Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    s.window = bench::OpenGLWindow("room draw bench");
    if (!s.window) return s;

    // A tile sheet of 64 x 64: tiles take 16 x 16 parts of it.
    s.background = NewBackground();
    GetBackground(s.background)->MakeGradient(64, 64, 0x204080, 0x80C0FF, 1, false);
    const uint32_t colours[kSprites] = {0xFFFF8040, 0xFF40FF80, 0xFF8040FF};
    for (int k = 0; k < kSprites; ++k) {
      s.objects[k] = NewObjectResource();
      GetObjectResource(s.objects[k])->sprite = MakeSprite(colours[k]);
    }
    s.ok = true;
    return s;
  }();
  return scene;
}

// The room as it starts: each benchmark builds it anew, so one that moves
// instances or changes their depths leaves nothing behind for the next.
Scene& FreshScene() {
  Scene& s = GetScene();
  if (!s.ok) return s;
  CurrentRoom = nullptr;
  s.room.reset();
  LastInstanceId = 100000;
  s.room = std::make_unique<CRoom>();
  s.room->background_color = 0x202020;
  CurrentRoom = s.room.get();
  int32_t last_tile = 0;
  for (int i = 0; i < kTiles; ++i) {
    RTile tile;
    tile.background = s.background;
    tile.left = (i % 4) * 16;
    tile.top = ((i / 4) % 4) * 16;
    tile.width = tile.height = 16;
    tile.x = (i * 16) % 640;
    tile.y = ((i * 16) / 640 * 16) % 480;
    tile.depth = 1000 - (i % 5) * 500;  // five layers, some above the instances
    s.room->tiles.AddTile(tile, last_tile);
  }
  for (int i = 0; i < kInstances; ++i) {
    CInstance* inst = s.room->AddInstance(s.objects[i % kSprites], (i * 37) % 640, (i * 53) % 480);
    inst->depth = (i % 3) * 100 - 100;
  }
  return s;
}

void DrawRoomFrame() {
  StartFrame();
  RefreshScreen();
  EndFrame();
}

// The quads the room drawing issues, in its order, without the room.
void DrawQuadsFrame(const Scene& s) {
  StartFrame();
  const CRoom& room = *s.room;
  const CBackground* background = GetBackground(s.background);
  const auto& tiles = room.tiles.Tiles();
  size_t t = 0;
  int32_t i = 0;
  while (t < tiles.size() || i < room.InstanceCount()) {
    if (i >= room.InstanceCount() ||
        (t < tiles.size() && tiles[t].depth > room.GetInstance(i)->depth)) {
      const RTile& tile = tiles[t++];
      background->DrawPart(tile.left, tile.top, tile.width, tile.height, tile.x, tile.y, 1, 1,
                           0xFFFFFF, 1);
    } else {
      const CInstance* inst = room.GetInstance(i++);
      GetSprite(inst->sprite_index)->Draw(0, inst->x, inst->y);
    }
  }
  EndFrame();
}

template <typename Frame>
void Measure(benchmark::State& state, Frame frame) {
  bench::MeasureFrames(state, FreshScene().ok, frame, "quads_per_frame", kTiles + kInstances);
}

void BM_RoomDraw(benchmark::State& state) { Measure(state, DrawRoomFrame); }

void BM_SameQuadsDirect(benchmark::State& state) {
  Measure(state, [] {
    GetScene().room->SortInstancesByDepth();
    GetScene().room->tiles.SortTilesByDepth();
    DrawQuadsFrame(GetScene());
  });
}

// Instances move down one pixel a step and take depth -y, so the list is out
// of order on every frame.
void BM_RoomDrawDepthChanging(benchmark::State& state) {
  Measure(state, [] {
    CRoom& room = *GetScene().room;
    for (int32_t i = 0; i < room.InstanceCount(); ++i) {
      CInstance* inst = room.GetInstance(i);
      inst->y = inst->y >= 480 ? 0 : inst->y + 1 + (inst->id % 7);
      inst->depth = -inst->y;
    }
    DrawRoomFrame();
  });
}

BENCHMARK(BM_RoomDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SameQuadsDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoomDrawDepthChanging)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunHeadless(argc, argv); }
