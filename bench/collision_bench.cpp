// The sprite collision kernels over 1,000 instance-like placements of a
// 32 x 32 precise mask (a disc with a notch), each tested against a partner:
// half the partners overlap it, half sit where the boxes meet but the masks
// do not, so those tests scan the whole box intersection. Rotated and scaled
// placements run beside the same placements unrotated at scale 1, and a few
// with boxes far larger than their frames. Counters give tests per second.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "Bench_Disc_Sprite.h"
#include "base/Support_Number.h"
#include "base/Support_Stream.h"
#include "runtime/Sprite_Class.h"
#include "tools/writer/Resource_Writer.h"

namespace {

constexpr int kPlacements = 1000;
constexpr int kSize = 32;

std::unique_ptr<CSprite> DiscSprite() {
  const std::string bytes = bench::DiscSpriteRecord(kSize);
  CStream stream(bytes.data(), bytes.size());
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(stream);
  return sprite;
}

// The axis-aligned box of the sprite's box turned and scaled about the origin.
TRect32 PlacedBox(const CSprite& s, const RMaskPlacement& at) {
  const double theta = at.angle * (std::numbers::pi / 180.0);
  const double c = std::cos(theta), sn = std::sin(theta);
  double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
  const double xs[2] = {(s.bbox_left - s.xoffset) * at.xscale,
                        (s.bbox_right + 1 - s.xoffset) * at.xscale};
  const double ys[2] = {(s.bbox_top - s.yoffset) * at.yscale,
                        (s.bbox_bottom + 1 - s.yoffset) * at.yscale};
  for (double x : xs) {
    for (double y : ys) {
      const double rx = at.x + c * x + sn * y, ry = at.y - sn * x + c * y;
      minx = std::min(minx, rx);
      maxx = std::max(maxx, rx);
      miny = std::min(miny, ry);
      maxy = std::max(maxy, ry);
    }
  }
  return TRect32{number::RoundToInt32(std::floor(minx)), number::RoundToInt32(std::floor(miny)),
                 number::RoundToInt32(std::ceil(maxx)), number::RoundToInt32(std::ceil(maxy))};
}

struct Pair {
  RMaskPlacement a, b;
  TRect32 box_a, box_b;
};

std::vector<Pair> MakePairs(const CSprite& sprite, bool rotated) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> angle(0, 360), scale(0.8, 1.1);
  std::vector<Pair> pairs;
  for (int i = 0; i < kPlacements; ++i) {
    Pair p;
    p.a = RMaskPlacement{(i % 40) * 80, (i / 40) * 80, 1, 1, 0};
    // Even partners overlap (centres 18 apart); odd ones stand 31 apart on a
    // diagonal, where the turned boxes still meet but the discs do not.
    const int d = i % 2 == 0 ? 18 : 22;
    p.b = RMaskPlacement{p.a.x + d, p.a.y + d * (i % 2), 1, 1, 0};
    if (rotated) {
      p.a.angle = angle(random);
      p.b.angle = angle(random);
      p.a.xscale = p.a.yscale = scale(random);
      p.b.xscale = scale(random);
      p.b.yscale = p.b.xscale;
    }
    p.box_a = PlacedBox(sprite, p.a);
    p.box_b = PlacedBox(sprite, p.b);
    pairs.push_back(p);
  }
  return pairs;
}

void PairTests(benchmark::State& state, bool rotated) {
  auto sprite = DiscSprite();
  const std::vector<Pair> pairs = MakePairs(*sprite, rotated);
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Pair& p : pairs)
      hits += sprite->CollidesMasks(0, p.box_a, p.a, *sprite, 0, p.box_b, p.b);
  }
  state.counters["tests/s"] =
      benchmark::Counter(double(state.iterations()) * kPlacements, benchmark::Counter::kIsRate);
  state.counters["hit share"] = double(hits) / (double(state.iterations()) * kPlacements);
}

void BM_PairRotatedScaled(benchmark::State& state) { PairTests(state, true); }
void BM_PairUnrotated(benchmark::State& state) { PairTests(state, false); }

void BM_PointRotated(benchmark::State& state) {
  auto sprite = DiscSprite();
  const std::vector<Pair> pairs = MakePairs(*sprite, true);
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Pair& p : pairs) hits += sprite->CollidesPointMask(0, p.a, p.b.x - 9, p.b.y);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["tests/s"] =
      benchmark::Counter(double(state.iterations()) * kPlacements, benchmark::Counter::kIsRate);
}

void BM_RectangleRotated(benchmark::State& state) {
  auto sprite = DiscSprite();
  const std::vector<Pair> pairs = MakePairs(*sprite, true);
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Pair& p : pairs) {
      const TRect32 r{p.a.x + 10, p.a.y - 3, p.a.x + 30, p.a.y + 3};
      hits += sprite->CollidesRectangleMask(0, p.box_a, r, p.a);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["tests/s"] =
      benchmark::Counter(double(state.iterations()) * kPlacements, benchmark::Counter::kIsRate);
}

// Boxes of +-2,000 about each placement (a manual box far beyond the frame)
// against a turned partner: the frames decide where pixels can be solid.
void BM_PairLargeBoxRotated(benchmark::State& state) {
  auto sprite = DiscSprite();
  std::vector<Pair> pairs = MakePairs(*sprite, true);
  pairs.resize(10);
  for (Pair& p : pairs) {
    p.box_a = TRect32{p.a.x - 2000, p.a.y - 2000, p.a.x + 2000, p.a.y + 2000};
    p.box_b = TRect32{p.b.x - 2000, p.b.y - 2000, p.b.x + 2000, p.b.y + 2000};
  }
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Pair& p : pairs)
      hits += sprite->CollidesMasks(0, p.box_a, p.a, *sprite, 0, p.box_b, p.b);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["tests/s"] = benchmark::Counter(double(state.iterations()) * double(pairs.size()),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PairRotatedScaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairLargeBoxRotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairUnrotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointRotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RectangleRotated)->Unit(benchmark::kMicrosecond);

}  // namespace

KELVO_BENCHMARK_MAIN()
