// Frames of 10,000 characters of text at 640 x 480 on the GL device
// (offscreen): frames per second and GL draw calls per frame. The text is
// 100 strings of 100 characters in Arial at 12 points, drawn as games draw
// it: plainly line by line, as one block of 100 lines, and turned with a
// colour gradient.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Bench_GL_Window.h"
#include "media/Font_Main.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Text.h"
#include "platform/Platform_Window.h"

namespace {

constexpr int kLines = 100;
constexpr int kLineLength = 100;

struct Scene {
  std::unique_ptr<platform::Window> window;
  std::vector<std::string> lines;
  std::string block;
  bool ok = false;
};

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    s.window = bench::OpenGLWindow("text bench");
    if (!s.window) return s;
    const int32_t font = AddFont("Arial", 12, false, false, 32, 127);
    SetDrawFont(font);
    for (int i = 0; i < kLines; ++i) {
      std::string line;
      for (int c = 0; c < kLineLength; ++c) line.push_back(char(33 + (i * 7 + c * 13) % 94));
      s.lines.push_back(line);
      s.block += line;
      if (i + 1 < kLines) s.block += '#';
    }
    s.ok = DrawFont() == font;
    return s;
  }();
  return scene;
}

enum class Kind { Lines, Block, TurnedGradient };

void DrawFrame(const Scene& s, Kind kind) {
  StartFrame();
  ClearToColor(0x202020);
  SetDrawColor(0xFFFFFF);
  switch (kind) {
    case Kind::Lines:
      for (int i = 0; i < kLines; ++i) DrawTextBlock(s.lines[size_t(i)], -1, -1, 0, i * 4.8);
      break;
    case Kind::Block:
      DrawTextBlock(s.block, 5, -1, 0, 0);
      break;
    case Kind::TurnedGradient:
      for (int i = 0; i < kLines; ++i)
        DrawTextBlockTransformedColor(s.lines[size_t(i)], -1, -1, 20 + i * 6, 470, 1, 1, 75,
                                      0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0.9);
      break;
  }
  EndFrame();
}

void Run(benchmark::State& state, Kind kind) {
  const Scene& s = GetScene();
  bench::MeasureFrames(
      state, s.ok, [&] { DrawFrame(s, kind); }, "chars_per_frame", kLines * kLineLength);
}

void BM_TextLines(benchmark::State& state) { Run(state, Kind::Lines); }
void BM_TextBlock(benchmark::State& state) { Run(state, Kind::Block); }
void BM_TextTurnedGradient(benchmark::State& state) { Run(state, Kind::TurnedGradient); }

BENCHMARK(BM_TextLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextTurnedGradient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunHeadless(argc, argv); }
