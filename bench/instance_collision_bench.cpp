// CInstance::CollidesInstance over 1,000 instances of a 32 x 32 precise mask
// (a disc with a notch) in the sprite table, placed in 500 pairs: the
// instances of half the pairs overlap, those of the other half stand where
// their boxes meet but their masks do not, so those tests scan the whole box
// intersection. Rotated and scaled instances run beside the same instances
// unrotated at scale 1, and beside the bounding-box-only answer. A last run
// tests every instance against every other, as the collision phase does.
// Counters give tests per second.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bench_Disc_Sprite.h"
#include "base/Support_Stream.h"
#include "runtime/Instance_Class.h"
#include "runtime/Sprite_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kSize = 32;

int32_t AddDiscSprite() {
  const std::string bytes = bench::DiscSpriteRecord(kSize);
  CStream stream(bytes.data(), bytes.size());
  const int32_t index = NewSprite();
  GetSprite(index)->Load(stream);
  return index;
}

// Instances 2k and 2k + 1 form pair k: even pairs overlap (centres 18
// apart), odd pairs stand 31 apart on a diagonal.
std::vector<std::unique_ptr<CInstance>> MakeInstances(int32_t sprite, bool rotated) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> angle(0, 360), scale(0.8, 1.1);
  std::vector<std::unique_ptr<CInstance>> instances;
  for (int i = 0; i < kInstances; ++i) {
    const int pair = i / 2;
    const int d = pair % 2 == 0 ? 18 : 22;
    double x = (pair % 25) * 80, y = (pair / 25) * 80;
    if (i % 2 == 1) {
      x += d;
      y += d * (pair % 2);
    }
    auto instance = std::make_unique<CInstance>();
    instance->id = 100001 + i;
    instance->SetSpriteIndex(sprite);
    if (rotated) {
      instance->SetImageAngle(angle(random));
      const double s = scale(random);
      instance->SetImageXScale(s);
      instance->SetImageYScale(s);
    }
    instance->SetPosition(x, y);
    instances.push_back(std::move(instance));
  }
  return instances;
}

void PartnerTests(benchmark::State& state, bool rotated, bool precise) {
  const auto instances = MakeInstances(AddDiscSprite(), rotated);
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i)
      hits += instances[size_t(i)]->CollidesInstance(*instances[size_t(i ^ 1)], precise);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["tests/s"] =
      benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate);
  state.counters["hit share"] = double(hits) / (double(state.iterations()) * kInstances);
  ResetRunState();
}

void BM_PartnersRotatedScaled(benchmark::State& state) { PartnerTests(state, true, true); }
void BM_PartnersUnrotated(benchmark::State& state) { PartnerTests(state, false, true); }
void BM_PartnersBoxesOnly(benchmark::State& state) { PartnerTests(state, true, false); }

void BM_AllPairsRotatedScaled(benchmark::State& state) {
  const auto instances = MakeInstances(AddDiscSprite(), true);
  int64_t hits = 0;
  for (auto _ : state) {
    for (const auto& a : instances)
      for (const auto& b : instances) hits += a->CollidesInstance(*b, true);
  }
  benchmark::DoNotOptimize(hits);
  const double tests = double(kInstances) * kInstances;
  state.counters["tests/s"] =
      benchmark::Counter(double(state.iterations()) * tests, benchmark::Counter::kIsRate);
  state.counters["hits per sweep"] = double(hits) / double(state.iterations());
  ResetRunState();
}

BENCHMARK(BM_PartnersRotatedScaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartnersUnrotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartnersBoxesOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllPairsRotatedScaled)->Unit(benchmark::kMillisecond);

}  // namespace

KELVO_BENCHMARK_MAIN()
