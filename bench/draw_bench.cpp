// Frames of 10,000 textured quads at 640 x 480 on the GL device (offscreen):
// frames per second and GL draw calls per frame. The same quads with the texture
// changing on every quad, so nothing can be merged, run beside as the reference.
#include <benchmark/benchmark.h>

#include <memory>

#include "Bench_GL_Window.h"
#include "base/Graphics_Bitmap32.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_GLDevice.h"
#include "platform/Platform_Window.h"

namespace {

constexpr int kQuads = 10000;

struct Scene {
  std::unique_ptr<platform::Window> window;
  int32_t textures[2] = {-1, -1};
  bool ok = false;
};

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    s.window = bench::OpenGLWindow("draw bench");
    if (!s.window) return s;
    for (int t = 0; t < 2; ++t) {
      CBitmap32 image;
      image.Allocate(16, 16, t == 0 ? 0xFFFF8040 : 0xFF4080FF);
      s.textures[t] = TextureFromBitmap(&image);
    }
    s.ok = s.textures[0] >= 0 && s.textures[1] >= 0;
    return s;
  }();
  return scene;
}

// Draws one frame; alternate switches the texture on every quad.
void DrawFrame(const Scene& s, bool alternate) {
  StartFrame();
  ClearToColor(0x202020);
  for (int i = 0; i < kQuads; ++i) {
    const int32_t id = s.textures[alternate ? (i & 1) : 0];
    const double x = (i * 37) % 640, y = (i * 53) % 480;
    DrawTextureExt(id, 0xFFFFFF, 8, 8, x, y, 1, 1, (i % 7) * 0.3, 0.8);
  }
  EndFrame();
}

void Run(benchmark::State& state, bool alternate) {
  const Scene& s = GetScene();
  bench::MeasureFrames(
      state, s.ok, [&] { DrawFrame(s, alternate); }, "quads_per_frame", kQuads);
}

void BM_QuadsOneTexture(benchmark::State& state) { Run(state, false); }
void BM_QuadsTextureEveryQuad(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_QuadsOneTexture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadsTextureEveryQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunHeadless(argc, argv); }
