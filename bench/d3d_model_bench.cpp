// A 3D model of 20,000 triangles (a lit, fogged terrain of triangle lists, as
// models made in modelling tools come) drawn each frame at 640 x 480 on the GL
// device, offscreen, with 4 lights and fog: frames per second and GL draw calls
// per frame, textured and not.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "Bench_GL_Window.h"
#include "base/Graphics_Bitmap32.h"
#include "media/Graphics_3D.h"
#include "media/Graphics_3D_Model.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Texture.h"

namespace {

// 100 x 100 cells of two triangles each, cut into primitives the builder can
// hold (333 triangles, 999 vertices).
constexpr int kCells = 100;
constexpr int kTriangles = 2 * kCells * kCells;
constexpr int kTrianglesPerPrimitive = 333;

double Height(int i, int j) { return 30 * std::sin(i * 0.15) * std::cos(j * 0.11); }

struct Scene {
  std::unique_ptr<platform::Window> window;
  int32_t model = -1;
  int32_t texture = -1;
  bool ok = false;
};

// One corner of the terrain with the normal of its height field.
void Corner(int32_t model, int i, int j) {
  const double size = 8;
  const double dx = Height(i + 1, j) - Height(i - 1, j);
  const double dy = Height(i, j + 1) - Height(i, j - 1);
  const double n = std::sqrt(dx * dx + dy * dy + 4 * size * size);
  AddModelVertexNormalTexture(model, (i - kCells / 2) * size, (j - kCells / 2) * size, Height(i, j),
                              dx / n, dy / n, -2 * size / n, i / 10.0, j / 10.0);
}

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    s.window = bench::OpenGLWindow("3D model bench");
    if (!s.window) return s;
    CBitmap32 image;
    image.Allocate(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) image.At(x, y) = ((x / 8 + y / 8) % 2) ? 0xFFC0C0C0 : 0xFF808080;
    s.texture = TextureFromBitmap(&image);
    s.model = CreateModel();
    int inPrimitive = 0;
    for (int i = 0; i < kCells; ++i)
      for (int j = 0; j < kCells; ++j)
        for (int t = 0; t < 2; ++t) {
          if (inPrimitive == 0) AddModelPrimitiveBegin(s.model, 4);
          if (t == 0) {
            Corner(s.model, i, j), Corner(s.model, i, j + 1), Corner(s.model, i + 1, j + 1);
          } else {
            Corner(s.model, i, j), Corner(s.model, i + 1, j + 1), Corner(s.model, i + 1, j);
          }
          if (++inPrimitive == kTrianglesPerPrimitive) {
            AddModelPrimitiveEnd(s.model);
            inPrimitive = 0;
          }
        }
    if (inPrimitive > 0) AddModelPrimitiveEnd(s.model);

    Set3DMode(true);
    SetProjectionExt(0, -520, -260, 0, 0, 0, 0, 0, -1, 60, 640.0 / 480, 1, 2000);
    SetLighting(true);
    DefineDirectionalLight(0, 0xC0C0C0, 0.3, 0.4, 1);
    DefineDirectionalLight(1, 0x402010, -0.5, 0.2, 0.5);
    DefinePointLight(2, 0x00FFFF, -200, -100, -80, 400);
    DefinePointLight(3, 0xFF8000, 200, 150, -60, 350);
    for (int32_t n = 0; n < 4; ++n) EnableLight(n, true);
    SetFog(true, 0x806040, 300, 900);
    SetTextureRepeat(true);
    s.ok = s.model >= 0 && s.texture >= 0;
    return s;
  }();
  return scene;
}

void DrawFrame(const Scene& s, int32_t texture) {
  StartFrame();
  ClearToColor(0x806040);
  ClearZBuffer();
  SetDrawColor(0xFFFFFF);
  DrawModel(s.model, 0, 0, 0, texture);
  EndFrame();
}

void Run(benchmark::State& state, bool textured) {
  const Scene& s = GetScene();
  const int32_t texture = textured ? s.texture : -1;
  bench::MeasureFrames(
      state, s.ok, [&] { DrawFrame(s, texture); }, "triangles_per_frame", kTriangles);
}

void BM_ModelTextured(benchmark::State& state) { Run(state, true); }
void BM_ModelUntextured(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_ModelTextured)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModelUntextured)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunHeadless(argc, argv); }
