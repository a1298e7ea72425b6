// The nine effects, each by what can be heard of it, and the checks that
// refuse a whole parameter set when one field is out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/Platform_AudioEffects.h"
#include "platform/Platform_Mixer.h"
#include "tests/support/audio_support.h"

namespace platform::audio {
namespace {

using audio_fixtures::Rms;
using audio_fixtures::ToneAmplitude;

// Delays given in milliseconds turn into frame numbers at this rate: 100 ms is 4410 frames.
constexpr int kRate = 44100;

// One full-scale frame in both channels of an interleaved stereo signal, with silence after it.
// What an effect makes of it is its impulse response, so a delay can be read straight from the
// position of a peak.
std::vector<float> Impulse(int frames) {
  std::vector<float> s(2 * static_cast<size_t>(frames), 0.0f);
  s[0] = s[1] = 1.0f;
  return s;
}

std::vector<float> Sine(double hz, int frames, double amplitude) {
  std::vector<float> s(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    float v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate));
    s[2 * static_cast<size_t>(i)] = s[2 * static_cast<size_t>(i) + 1] = v;
  }
  return s;
}

// Every call makes a fresh effect, so nothing rings over from an earlier call. The signal is taken
// by value and processed in place, which leaves the caller's copy for comparison or reuse.
std::vector<float> Apply(const EffectParams& params, std::vector<float> signal) {
  auto effect = MakeEffect(KindOf(params), kRate);
  EXPECT_TRUE(effect->SetParams(params));
  // In uneven pieces, as the mixer's blocks would come.
  size_t frames = signal.size() / 2, done = 0, piece = 37;
  while (done < frames) {
    size_t n = std::min(piece, frames - done);
    effect->Process(signal.data() + 2 * done, static_cast<int>(n));
    done += n;
    // Changing between 37 and 64 frames puts the joins at uneven places, so an effect that lost
    // its state from one Process call to the next would show in the result.
    piece = piece == 37 ? 64 : 37;
  }
  return signal;
}

// Frames after which the channel's first sample above `level` appears,
// searching from `from`.
long Onset(const std::vector<float>& s, int channel, size_t from, double level = 0.05) {
  // The result counts from the start of the signal and not from `from`: the echo test searches
  // from frame 1, past the dry impulse, and gets 4410 for 100 ms.
  return audio_fixtures::FirstAbove(s, channel, level, from);
}

TEST(Effects, ChainFollowsTheBitOrderAndIgnoresHigherBits) {
  using K = EffectKind;
  struct Case {
    int32_t bits;
    std::vector<EffectKind> chain;
  };
  // The order in the chain is not the numeric order of the bits: 64 | 16 | 8 puts the equalizer,
  // bit 64, ahead of the reverb, bit 16. Bits above the lowest nine add nothing, so 512 | 2 is an
  // echo alone.
  for (const Case& c : std::vector<Case>{
           {0, {}},
           {64, {K::ParamEq}},
           {64 | 16 | 8, {K::Gargle, K::ParamEq, K::WavesReverb}},
           {511,
            {K::Chorus, K::Echo, K::Flanger, K::Gargle, K::ParamEq, K::WavesReverb, K::Compressor,
             K::Distortion, K::I3dl2Reverb}},
           {512 | 1024, {}},
           {512 | 2, {K::Echo}},
       }) {
    EXPECT_EQ(EffectChainOf(c.bits), c.chain) << c.bits;
  }
}

TEST(Effects, EchoRepeatsAfterEachChannelsDelayAndSwapsSidesWithPanDelay) {
  EchoParams p;
  p.wet_dry_mix = 50;
  p.feedback = 50;
  p.left_delay = 100;
  p.right_delay = 250;
  std::vector<float> out = Apply(p, Impulse(kRate));
  EXPECT_NEAR(out[0], 0.5f, 1e-6);  // the dry half
  EXPECT_EQ(Onset(out, 0, 1), 4410);
  EXPECT_EQ(Onset(out, 1, 1), 11025);
  EXPECT_NEAR(out[2 * 4410], 0.5f, 1e-6);
  EXPECT_NEAR(out[2 * 8820], 0.25f, 1e-6);  // fed back at half
  p.pan_delay = 1;
  std::vector<float> swapped = Apply(p, Impulse(kRate));
  // The left echo's repeat crosses to the right: 100 ms + 250 ms.
  EXPECT_NEAR(swapped[2 * 15435 + 1], 0.25f, 1e-6);
  // The left channel's own second repeat at 200 ms is gone, because what is fed back now goes to
  // the other side.
  EXPECT_NEAR(swapped[2 * 8820], 0.0f, 1e-6);
}

TEST(Effects, EqualizerGivesItsGainAtTheCentreAndLittleFarFromIt) {
  struct Case {
    float center, bandwidth, gain;
    double tone;
    double expect_db;
    double tolerance;
  };
  for (Case c : {Case{1000, 12, 12, 1000, 12, 0.3}, Case{1000, 12, -15, 1000, -15, 0.3},
                 Case{4000, 6, 9, 4000, 9, 0.3}, Case{1000, 2, 15, 8000, 0, 0.5},
                 Case{16000, 12, 12, 14700, 12, 0.5}}) {  // held to a third of the rate
    ParamEqParams p{c.center, c.bandwidth, c.gain};
    std::vector<float> out = Apply(p, Sine(c.tone, kRate / 2, 0.25));
    // The level is measured in the second quarter of a second, when the filter has settled. An
    // input of 0.25 keeps even the 12 dB boost just under full scale, at about 0.995.
    double db = 20 * std::log10(ToneAmplitude(out, 0, c.tone, kRate, 11025, 22050) / 0.25);
    EXPECT_NEAR(db, c.expect_db, c.tolerance) << c.center << " " << c.tone;
  }
}

TEST(Effects, GargleModulatesTheAmplitudeAtItsRate) {
  std::vector<float> dc(2 * kRate, 1.0f);
  for (int32_t rate : {20, 100, 441}) {
    GargleParams triangle{rate, 0};
    std::vector<float> out = Apply(triangle, dc);
    // The constant input of 1 makes the output the envelope itself. At 20 Hz a period is 2205
    // frames, so the first trough checked is at frame 2205 and the crest after it at 3307.5,
    // rounded to 3308.
    double period = static_cast<double>(kRate) / rate;
    for (int k = 1; k < 5; ++k) {
      size_t trough = static_cast<size_t>(std::lround(k * period));
      size_t crest = static_cast<size_t>(std::lround((k + 0.5) * period));
      EXPECT_LT(out[2 * trough], 0.02) << rate;
      EXPECT_GT(out[2 * crest], 0.98) << rate;
    }
    GargleParams square{rate, 1};
    out = Apply(square, dc);
    double on = 0;
    for (size_t i = 0; i < static_cast<size_t>(kRate); ++i) on += out[2 * i];
    EXPECT_NEAR(on / kRate, 0.5, 0.01) << rate;
  }
}

TEST(Effects, DistortionAddsHarmonics) {
  DistortionParams p;
  p.gain = 0;
  p.edge = 80;
  p.post_eq_center_frequency = 3000;
  p.post_eq_bandwidth = 4000;
  std::vector<float> in = Sine(1000, kRate / 2, 0.5);
  std::vector<float> out = Apply(p, in);
  // A pure sine has nothing at three times its frequency, which this measurement confirms, so what
  // appears at 3000 Hz comes from the distortion. Dividing by the fundamental makes the comparison
  // independent of the output level.
  double third_in = ToneAmplitude(in, 0, 3000, kRate, 4410, 22050);
  double third = ToneAmplitude(out, 0, 3000, kRate, 4410, 22050);
  double fundamental = ToneAmplitude(out, 0, 1000, kRate, 4410, 22050);
  EXPECT_LT(third_in, 1e-4);
  EXPECT_GT(third / fundamental, 0.2);
  // Less edge, fewer harmonics.
  p.edge = 0;
  out = Apply(p, in);
  double mild = ToneAmplitude(out, 0, 3000, kRate, 4410, 22050) /
                ToneAmplitude(out, 0, 1000, kRate, 4410, 22050);
  EXPECT_LT(mild, third / fundamental / 4);
}

TEST(Effects, ChorusAndFlangerWithoutDepthDelayTheWetSignalByTheirDelay) {
  ChorusParams chorus;
  // With only the wet signal and no depth, the impulse moves as a whole: 10 ms is 441 frames.
  chorus.wet_dry_mix = 100;
  chorus.depth = 0;
  chorus.feedback = 0;
  chorus.delay = 10;
  std::vector<float> out = Apply(chorus, Impulse(kRate / 10));
  EXPECT_EQ(Onset(out, 0, 0, 0.5), 441);
  FlangerParams flanger;
  flanger.wet_dry_mix = 50;
  flanger.depth = 0;
  flanger.feedback = 0;
  flanger.delay = 2;
  out = Apply(flanger, Impulse(kRate / 10));
  EXPECT_NEAR(out[0], 0.5f, 1e-6);
  // 2 ms is 88.2 frames: the wet half falls between frames 88 and 89.
  EXPECT_NEAR(out[2 * 88] + out[2 * 89], 0.5f, 1e-5);
  EXPECT_NEAR(out[2 * 87], 0.0f, 1e-6);
  // With depth the delay sweeps: a tone comes out with its level changing.
  chorus.depth = 100;
  chorus.frequency = 5;
  chorus.wet_dry_mix = 50;
  out = Apply(chorus, Sine(2000, kRate, 0.5));
  double low = 1, high = 0;
  // Each window of 441 frames holds 20 whole periods of the 2000 Hz tone, so a steady tone would
  // have the same RMS in each. The differences come from the delay sweeping the wet part in and
  // out of step with the dry.
  for (size_t from = 4410; from + 441 < static_cast<size_t>(kRate); from += 441) {
    double r = Rms(out, 0, from, from + 441);
    low = std::min(low, r), high = std::max(high, r);
  }
  EXPECT_GT(high - low, 0.02);
}

TEST(Effects, CompressorHoldsALoudToneDownByItsRatioAboveTheThreshold) {
  CompressorParams p;
  p.threshold = -20;
  p.ratio = 4;
  p.attack = 1;
  p.release = 100;
  p.gain = 0;
  std::vector<float> out = Apply(p, Sine(500, kRate, 1.0));
  // Peaks at 0 dB, 20 dB over: 15 dB of reduction, give or take the
  // detector's ripple.
  double level = 20 * std::log10(ToneAmplitude(out, 0, 500, kRate, 22050, 44100));
  EXPECT_NEAR(level, -15, 1.5);
  // A quiet tone passes untouched.
  std::vector<float> quiet = Apply(p, Sine(500, kRate, 0.05));
  // An amplitude of 0.05 is about -26 dB, below the threshold of -20 dB.
  EXPECT_NEAR(ToneAmplitude(quiet, 0, 500, kRate, 22050, 44100), 0.05, 1e-3);
}

TEST(Effects, CompressorWaitsThePreDelayAfterTheCrossingAndNeverDelaysTheSignal) {
  // A level under the threshold, then one 20 dB over it from frame `step`.
  const int step = kRate / 4;
  std::vector<float> in(2 * static_cast<size_t>(kRate / 2));
  // A steady level is used instead of a tone, so the detector has no ripple to follow and samples
  // can be compared exactly. The index counts samples, two to a frame, hence 2 * step.
  for (size_t i = 0; i < in.size(); ++i) in[i] = i < 2 * static_cast<size_t>(step) ? 0.05f : 1.0f;
  struct Case {
    float predelay;  // ms
    int wait;        // frames at full level after the crossing
  };
  // The wait is the number of whole frames in the pre-delay: 2.5 ms is 110.25 frames, so 110 pass
  // at full level and the reduction shows in the next one.
  for (Case c : {Case{0, 0}, Case{1, 44}, Case{2.5f, 110}, Case{4, 176}}) {
    CompressorParams p;
    p.threshold = -20;
    p.ratio = 4;
    p.attack = 0.5f;
    p.release = 100;
    p.predelay = c.predelay;
    std::vector<float> out = Apply(p, in);
    auto at = [&](int frame) { return out[2 * static_cast<size_t>(frame)]; };
    // Under the threshold the signal passes as it comes, not a frame late.
    for (int i = 0; i < step; ++i) ASSERT_EQ(at(i), 0.05f) << c.predelay << " ms, frame " << i;
    // The attack has not begun before the crossing nor during the wait...
    for (int i = step; i < step + c.wait; ++i)
      ASSERT_EQ(at(i), 1.0f) << c.predelay << " ms, frame " << i;
    // ...and begins as it ends, reducing steadily to 15 dB (4:1 of 20 dB).
    EXPECT_LT(at(step + c.wait), 1.0f) << c.predelay;
    for (int i = step + c.wait + 1; i < step + c.wait + 200; ++i)
      ASSERT_LE(at(i), at(i - 1)) << c.predelay << " ms, frame " << i;
    EXPECT_LT(at(step + c.wait + 22), 0.8f) << c.predelay;  // half an attack time on
    EXPECT_NEAR(20 * std::log10(at(kRate / 2 - 1)), -15, 0.1) << c.predelay;
  }
}

TEST(Effects, ReverbsLeaveATailThatLastsLongerForALongerTime) {
  auto tail = [](const std::vector<float>& s, double from, double to) {
    return Rms(s, 0, static_cast<size_t>(from * kRate), static_cast<size_t>(to * kRate));
  };
  WavesReverbParams short_time{0, 0, 300, 0.5f};
  WavesReverbParams long_time{0, 0, 3000, 0.999f};
  std::vector<float> a = Apply(short_time, Impulse(2 * kRate));
  std::vector<float> b = Apply(long_time, Impulse(2 * kRate));
  EXPECT_GT(tail(a, 0.05, 0.15), 0.0);
  EXPECT_GT(tail(b, 1.0, 1.1), 10 * tail(a, 1.0, 1.1));
  // 60 dB down after the reverb time, within the network's spread.
  double early = tail(b, 0.1, 0.2);
  double decayed = 20 * std::log10(tail(b, 1.6, 1.7) / early);
  // The two windows lie 1.5 s apart, half the reverb time of 3000 ms, so half of the 60 dB is
  // expected.
  EXPECT_NEAR(decayed, -30, 8);
  I3dl2ReverbParams room;
  std::vector<float> c = Apply(room, Impulse(2 * kRate));
  EXPECT_NEAR(c[0], 1.0f, 1e-6);  // the direct sound passes
  EXPECT_GT(tail(c, 0.05, 0.3), 0.0);
  room.decay_time = 0.1f;
  std::vector<float> d = Apply(room, Impulse(2 * kRate));
  EXPECT_LT(tail(d, 0.6, 0.8), tail(c, 0.6, 0.8) / 10);
}

TEST(Effects, AWholeSetIsRefusedWhenOneFieldIsOutOfRange) {
  struct Case {
    const char* name;
    EffectParams bad;
  };
  ChorusParams chorus;
  chorus.phase = 5;
  EchoParams echo;
  echo.left_delay = 0.5f;
  FlangerParams flanger;
  flanger.delay = 4.5f;
  GargleParams gargle{0, 0};
  ParamEqParams eq;
  eq.bandwidth = 37;
  WavesReverbParams reverb;
  reverb.high_freq_rt_ratio = 1;
  CompressorParams compressor;
  // NaN compares false with every bound, so a check written as "below the minimum or above the
  // maximum" would let it through.
  compressor.ratio = NAN;
  DistortionParams distortion;
  distortion.pre_lowpass_cutoff = 99;
  I3dl2ReverbParams i3dl2;
  i3dl2.reverb = 2001;
  for (const Case& c : std::vector<Case>{{"chorus", chorus},
                                         {"echo", echo},
                                         {"flanger", flanger},
                                         {"gargle", gargle},
                                         {"eq", eq},
                                         {"reverb", reverb},
                                         {"compressor", compressor},
                                         {"distortion", distortion},
                                         {"i3dl2", i3dl2}}) {
    EXPECT_FALSE(ParamsInRange(c.bad)) << c.name;
    auto effect = MakeEffect(KindOf(c.bad), kRate);
    EffectParams before = effect->Params();
    EXPECT_FALSE(effect->SetParams(c.bad)) << c.name;
    // Only the kind of the stored set is compared here; that a value survives a refusal is checked
    // through the mixer in the next test.
    EXPECT_EQ(effect->Params().index(), before.index());
    // The defaults are in range, and a set of another kind is refused.
    EXPECT_TRUE(ParamsInRange(before)) << c.name;
    // The set offered is valid in itself but of another kind: an echo set, or a gargle set when
    // the effect is an echo.
    EXPECT_FALSE(effect->SetParams(KindOf(c.bad) == EffectKind::Echo ? EffectParams{GargleParams{}}
                                                                     : EffectParams{EchoParams{}}));
  }
  // The edges of the ranges are in.
  EXPECT_TRUE(ParamsInRange(EchoParams{100, 100, 1, 2000, 1}));
  EXPECT_TRUE(ParamsInRange(GargleParams{1000, 1}));
  EXPECT_FALSE(ParamsInRange(GargleParams{1001, 1}));
  EXPECT_TRUE(ParamsInRange(ChorusParams{0, 0, -99, 0, 0, 0, 0}));
  EXPECT_FALSE(ParamsInRange(ChorusParams{0, 0, -99.5f, 0, 0, 0, 0}));
}

TEST(Effects, ARefusedSetLeavesTheEffectSoundingAsBefore) {
  Mixer mixer;
  mixer.SetMasterVolume(1000);
  PathId path = mixer.CreatePath(false);
  mixer.SetPathEffects(path, 8);  // gargle
  ASSERT_TRUE(mixer.SetEffectParams(path, GargleParams{100, 1}));
  EXPECT_FALSE(mixer.SetEffectParams(path, GargleParams{2000, 1}));
  // The echo set is in range, so the refusal comes from the path alone, whose chain holds just the
  // gargle.
  EXPECT_FALSE(mixer.SetEffectParams(path, EchoParams{}));  // none in the chain
  EffectParams now;
  ASSERT_TRUE(mixer.GetEffectParams(path, EffectKind::Gargle, now));
  EXPECT_EQ(std::get<GargleParams>(now).rate_hz, 100);
  // A new chain starts fresh, at the defaults.
  mixer.SetPathEffects(path, 8 | 2);
  ASSERT_TRUE(mixer.GetEffectParams(path, EffectKind::Gargle, now));
  EXPECT_EQ(std::get<GargleParams>(now).rate_hz, 20);
  mixer.SetPathEffects(path, 0);
  EXPECT_FALSE(mixer.GetEffectParams(path, EffectKind::Gargle, now));
}

TEST(Effects, APathRingsOutItsEchoAfterTheVoiceEnds) {
  Mixer mixer;
  mixer.SetMasterVolume(1000);
  PathId path = mixer.CreatePath(false);
  mixer.SetPathEffects(path, 2);
  ASSERT_TRUE(mixer.SetEffectParams(path, EchoParams{50, 0, 200, 200, 0}));
  PcmData click;
  click.channels = 1;
  click.samples.assign(64, 1.0f);
  VoiceId voice = mixer.Play(path, std::make_shared<PcmSegment>(click), false, false);
  std::vector<float> out = mixer.Render(kRate / 2);
  EXPECT_FALSE(mixer.VoicePlaying(voice));
  // The search starts at frame 100, past the 64 frames of the dry click. By frame 8820, 200 ms on,
  // the voice has long run out, so the path has to go on processing without one.
  EXPECT_EQ(audio_fixtures::FirstAbove(out, 0, 0.1, 100), 8820);
}

}  // namespace
}  // namespace platform::audio
