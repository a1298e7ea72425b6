// The mixer's callback with 32 voices, each path running all nine effects,
// as a share of the buffer period in wall time (what the device waits for);
// and the time from sound_play to the first non-silent sample leaving the
// mixer, through SDL's real-time dummy driver, with the median count of
// buffers it took. Five interleaved repetitions by default.
#include <benchmark/benchmark.h>

#include "Bench_Options.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "Bench_Median.h"
#include "bench/Bench_Pin_Cpu.h"
#include "media/Sound_DirectX.h"
#include "platform/Platform_Audio.h"
#include "platform/Platform_Mixer.h"
#include "platform/Platform_Services.h"
#include "tests/support/audio_support.h"

namespace {

namespace audio = platform::audio;

std::shared_ptr<audio::Segment> Noise(int seconds) {
  audio::PcmData pcm;
  pcm.channels = 2;
  pcm.samples.resize(static_cast<size_t>(2 * seconds * audio::kMixRate));
  uint32_t state = 12345;
  for (float& s : pcm.samples) {
    state = state * 1664525u + 1013904223u;
    s = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.2f;
  }
  return std::make_shared<audio::PcmSegment>(std::move(pcm));
}

void BM_Callback32VoicesAllEffects(benchmark::State& state) {
  bench::PinToCurrentCpu();
  const int frames = static_cast<int>(state.range(0));
  const bool spatial = state.range(1) != 0;
  audio::Mixer mixer;
  mixer.SetMasterVolume(1000);
  auto noise = Noise(2);
  for (int i = 0; i < 32; ++i) {
    audio::PathId path = mixer.CreatePath(spatial && i % 2 == 1);
    mixer.SetPathEffects(path, 511);
    mixer.SetPathPan(path, (i - 16) * 300);
    if (spatial) mixer.SetSpatialPosition(path, static_cast<float>(i - 16), 0, 5);
    mixer.Play(path, noise, true, false, i * 1000);
  }
  std::vector<float> out(2 * static_cast<size_t>(frames));
  for (int i = 0; i < 20; ++i) mixer.Render(out.data(), frames);  // warm the delay lines
  for (auto _ : state) {
    mixer.Render(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  const double period = static_cast<double>(frames) / audio::kMixRate;
  state.counters["period_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * period,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["voices"] = mixer.VoiceCount();
}
BENCHMARK(BM_Callback32VoicesAllEffects)
    ->ArgsProduct({{512, 1024}, {0, 1}})
    ->ArgNames({"frames", "3d"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// An SDL device whose callback notes when the mix first carries sound after
// it was armed.
class WatchedDevice final : public platform::AudioDevice {
 public:
  bool Open(const platform::AudioFormat& wanted, platform::AudioRender render) override {
    return inner_.Open(wanted, [this, render](float* out, int frames) {
      render(out, frames);
      if (!armed_.load()) return;
      for (int i = 0; i < 2 * frames; ++i) {
        if (out[i] != 0.0f) {
          heard_ = std::chrono::steady_clock::now();
          armed_ = false;
          return;
        }
      }
    });
  }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  platform::AudioFormat Format() const override { return inner_.Format(); }

  void Arm() { armed_ = true; }
  bool Heard() const { return !armed_.load(); }
  std::chrono::steady_clock::time_point HeardAt() const { return heard_; }

 private:
  platform::SdlAudioDevice inner_;
  std::atomic<bool> armed_{false};
  std::chrono::steady_clock::time_point heard_;
};

void BM_PlayToFirstSample(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  WatchedDevice device;
  platform::ScopedServices services({.audio = &device});
  if (!InitSoundSystem(nullptr)) {
    state.SkipWithError("no audio device");
    return;
  }
  SetMasterVolume(1);
  // A WAV in memory, as a game's sound would come: a tenth of a second of a
  // constant half-scale level.
  const audio_fixtures::Bytes wav =
      audio_fixtures::Wav(1, 44100, 16, 1, std::vector<double>(4410, 0.5));
  int32_t slot = LoadSoundMemory(wav, 0);
  const platform::AudioFormat format = device.Format();
  const double period_ms = 1000.0 * format.frames / format.rate;
  std::vector<double> buffers;
  for (auto _ : state) {
    StopSound(slot);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * static_cast<int>(period_ms) + 5));
    device.Arm();
    auto start = std::chrono::steady_clock::now();
    PlaySoundSlot(slot, false);
    // A mixer that never sounds is an error, not a benchmark that never ends.
    const auto limit = start + std::chrono::seconds(2);
    while (!device.Heard() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!device.Heard()) {
      state.SkipWithError("no sound within 2 s of sound_play");
      break;
    }
    double ms = std::chrono::duration<double, std::milli>(device.HeardAt() - start).count();
    state.SetIterationTime(ms / 1000.0);
    buffers.push_back(ms / period_ms);
  }
  state.counters["buffers"] = bench::Median(std::move(buffers));
  state.counters["buffer_frames"] = format.frames;
  CloseSoundSystem();
}
BENCHMARK(BM_PlayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

KELVO_BENCHMARK_MAIN()
