// Our DSP for the nine effects: modulated delays (chorus, flanger), a
// two-channel echo, amplitude modulation (gargle), a peaking filter, a
// feedback-delay-network reverb under two sets of controls, a compressor and
// a waveshaper.
#include "platform/Platform_AudioEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace platform::audio {
namespace {

// Processes interleaved stereo float frames in place, with an object per effect kind that keeps
// its own delay lines, phases and filter states. MakeEffect builds the object; its constructor
// sizes any buffers for the sample rate and runs Apply, which turns the parameter record into
// per-sample coefficients for Process. SetParams checks kind and range, stores the record and runs
// Apply again, so the running sound state carries over a change. The Apply methods lean on that
// check: buffer sizes, a table index and several divisions hold only for values ParamsInRange
// accepts.
constexpr float kPi = std::numbers::pi_v<float>;

// True inside [lo, hi]; false for NaN.
template <class T>
bool In(T v, double lo, double hi) {
  return static_cast<double>(v) >= lo && static_cast<double>(v) <= hi;
}

float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }
// A millibel is a hundredth of a decibel: -10000 gives 0.00001 and 1000 gives about 3.16.
float MillibelToGain(float mb) { return std::pow(10.0f, mb / 2000.0f); }

// A ring buffer read at whole or fractional delays; reads come before the
// write of the same sample, so Read(1) is the last sample written.
class DelayLine {
 public:
  // The size is a power of two so that `& mask_` can replace a modulo. The 3 spare samples cover
  // ReadFrac, which also reads one sample past the whole delay: a maximum of 100 needs 103 and
  // gets 128. Contents and position start again from zero.
  void Resize(int max_delay) {
    size_t size = 4;
    while (size < static_cast<size_t>(max_delay) + 3) size *= 2;
    buffer_.assign(size, 0.0f);
    mask_ = size - 1;
    pos_ = 0;
  }
  void Clear() { std::fill(buffer_.begin(), buffer_.end(), 0.0f); }
  // The subtraction may wrap below zero; the unsigned wrap and the mask still land on the right
  // slot, so a line that is not yet filled reads as silence.
  float Read(int delay) const { return buffer_[(pos_ - static_cast<size_t>(delay)) & mask_]; }
  // Interpolates linearly between two neighbours: a delay of 2.25 gives 0.75 of Read(2) and 0.25
  // of Read(3). The cast rounds down only for delays that are not negative.
  float ReadFrac(float delay) const {
    int whole = static_cast<int>(delay);
    float frac = delay - static_cast<float>(whole);
    float a = Read(whole);
    float b = Read(whole + 1);
    return a + (b - a) * frac;
  }
  void Write(float x) {
    buffer_[pos_ & mask_] = x;
    ++pos_;
  }

 private:
  std::vector<float> buffer_;
  size_t mask_ = 0;
  size_t pos_ = 0;
};

// A low-frequency oscillator from -1 to 1.
float Lfo(float phase, int32_t waveform) {
  // Phase 0 gives -1, 0.25 gives 0, 0.5 gives 1 and 0.75 gives 0 again. The phase must already lie
  // in [0, 1).
  if (waveform == 0) return 1.0f - 4.0f * std::fabs(phase - 0.5f);  // triangle
  return std::sin(2.0f * kPi * phase);
}

// Brings phases of 1 and more back into [0, 1), even after a step of several cycles. Negative
// phases pass through unchanged, so callers must add a cycle first.
float Wrap(float phase) { return phase >= 1.0f ? phase - std::floor(phase) : phase; }

// Biquad in transposed direct form II, one per channel.
struct Biquad {
  // These defaults pass the signal through unchanged until Set is called.
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1[2] = {0, 0}, z2[2] = {0, 0};
  // The order matters: y needs the old z1, and the new z1 needs the old z2, so z2 is updated last.
  float Run(float x, int c) {
    float y = b0 * x + z1[c];
    z1[c] = b1 * x - a1 * y + z2[c];
    z2[c] = b2 * x - a2 * y;
    return y;
  }
  // Divides everything by a0 so that Run needs no division. The states z1 and z2 are kept, so a
  // filter changed while playing goes on from its present signal.
  void Set(double nb0, double nb1, double nb2, double na0, double na1, double na2) {
    b0 = static_cast<float>(nb0 / na0);
    b1 = static_cast<float>(nb1 / na0);
    b2 = static_cast<float>(nb2 / na0);
    a1 = static_cast<float>(na1 / na0);
    a2 = static_cast<float>(na2 / na0);
  }
  // Peaking filter: `gain_db` at `f0`, `octaves` wide between the half-gain points.
  void Peaking(double f0, double octaves, double gain_db, double rate) {
    // `a` is the square root of the linear gain, because it multiplies alpha above and divides it
    // below: at the centre the response is a * a. At 0 dB both halves are equal and the filter
    // changes nothing.
    double a = std::pow(10.0, gain_db / 40.0);
    double w0 = 2.0 * std::numbers::pi * f0 / rate;
    // The w0 / sin(w0) factor makes up for the squeezing of bandwidth towards half the sample
    // rate. f0 must lie strictly between 0 and that half, or the sine is zero.
    double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0));
    double c = std::cos(w0);
    Set(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
  }
  void LowPass(double f0, double rate) {
    double w0 = 2.0 * std::numbers::pi * f0 / rate;
    double alpha = std::sin(w0) / std::numbers::sqrt2;  // Q = 1/sqrt(2)
    double c = std::cos(w0);
    Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  }
  // Band-pass with 0 dB at the centre.
  void BandPass(double f0, double q, double rate) {
    double w0 = 2.0 * std::numbers::pi * f0 / rate;
    double alpha = std::sin(w0) / (2.0 * q);
    double c = std::cos(w0);
    Set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
  }
};

// Coefficient of a one-pole smoother reaching 63% in `ms`.
float SmoothCoefficient(float ms, int rate) {
  // 10 ms at 44100 Hz is 441 samples and gives about 0.00226 a sample. A time of one sample or
  // less gives 1, which follows the target at once.
  float samples = ms * static_cast<float>(rate) / 1000.0f;
  return samples <= 1.0f ? 1.0f : 1.0f - std::exp(-1.0f / samples);
}

// Pole of a one-pole low-pass y = (1 - a) x + a y' whose gain at `hz` is
// `gain` (at most 1); 0 for a flat response.
float OnePoleForGain(float gain, float hz, int rate) {
  // A gain of 1 would make `d` zero and the division below fail, so the flat case leaves first.
  if (gain >= 1.0f) return 0.0f;
  double g2 = static_cast<double>(gain) * gain;
  double c = std::cos(2.0 * std::numbers::pi * std::min<double>(hz, rate / 2.0) / rate);
  double b = 1.0 - g2 * c;
  double d = 1.0 - g2;
  // Setting the filter's squared gain at `hz` to g2 gives a quadratic in the pole whose roots
  // multiply to 1; the smaller one is the stable pole. For gain 0.5 at a quarter of the rate, b is
  // 1, d is 0.75 and the pole is about 0.451. The max only catches rounding below zero.
  double disc = std::max(0.0, b * b - d * d);
  return static_cast<float>((b - std::sqrt(disc)) / d);
}

// ---- chorus and flanger -------------------------------------------------

constexpr float kPhaseDegrees[5] = {-180, -90, 0, 90, 180};

// A delay line per channel whose length swings with the oscillator. Both channels share one phase,
// the right one read at an offset, which widens the stereo image.
class ModulatedDelay final : public Effect {
 public:
  ModulatedDelay(EffectKind kind, EffectParams params, int rate, float max_delay_ms)
      : Effect(kind, params, rate) {
    // At full depth the delay swings up to twice its base, hence the factor 2: 20 ms at 44100 Hz
    // needs 1764 samples plus 4. Sizing for the longest allowed delay means Apply need not resize
    // while sound plays.
    int max = static_cast<int>(std::ceil(2.0f * max_delay_ms * rate / 1000.0f)) + 4;
    for (auto& line : lines_) line.Resize(max);
    Apply();
  }
  void Process(float* s, int frames) override {
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        float lfo = Lfo(Wrap(phase_ + (c == 1 ? phase_offset_ : 0.0f)), waveform_);
        // With base 441 and depth 0.5 the delay swings between 220.5 and 661.5 samples. At full
        // depth or zero delay it would reach 0, a slot not yet written for this frame, so it is
        // held to at least 1.
        float d = std::max(1.0f, base_ * (1.0f + depth_ * lfo));
        float x = s[2 * i + c];
        float y = lines_[c].ReadFrac(d);
        lines_[c].Write(x + feedback_ * y);
        s[2 * i + c] = (1.0f - wet_) * x + wet_ * y;
      }
      // Advances once a frame, after both channels, so that left and right stay at their fixed
      // offset.
      phase_ = Wrap(phase_ + step_);
    }
  }

 protected:
  void Apply() override {
    // Chorus and flanger share their fields.
    float mix, depth, feedback, frequency, delay;
    int32_t waveform, phase;
    if (auto* c = std::get_if<ChorusParams>(&params_)) {
      mix = c->wet_dry_mix, depth = c->depth, feedback = c->feedback, frequency = c->frequency;
      delay = c->delay, waveform = c->waveform, phase = c->phase;
    } else {
      auto& f = std::get<FlangerParams>(params_);
      mix = f.wet_dry_mix, depth = f.depth, feedback = f.feedback, frequency = f.frequency;
      delay = f.delay, waveform = f.waveform, phase = f.phase;
    }
    wet_ = mix / 100.0f;
    depth_ = depth / 100.0f;
    feedback_ = feedback / 100.0f;
    step_ = frequency / static_cast<float>(rate_);
    base_ = delay * static_cast<float>(rate_) / 1000.0f;
    waveform_ = waveform;
    // Adding a full cycle makes the offset positive before Wrap: -90 degrees gives 0.75, 90 gives
    // 0.25, and both -180 and 180 give 0.5. `phase` indexes a table of five, so it must have
    // passed the range check.
    phase_offset_ = Wrap(kPhaseDegrees[phase] / 360.0f + 1.0f);
  }

 private:
  std::array<DelayLine, 2> lines_;
  float wet_ = 0, depth_ = 0, feedback_ = 0, step_ = 0, base_ = 0, phase_offset_ = 0;
  float phase_ = 0;
  int32_t waveform_ = 1;
};

// ---- echo ---------------------------------------------------------------

class Echo final : public Effect {
 public:
  explicit Echo(int rate) : Effect(EffectKind::Echo, EchoParams{}, rate) {
    for (auto& line : lines_) line.Resize(2000 * rate / 1000 + 2);
    Apply();
  }
  void Process(float* s, int frames) override {
    for (int i = 0; i < frames; ++i) {
      float xl = s[2 * i], xr = s[2 * i + 1];
      // Both sides are read before either is written, since with pan delay each write needs the
      // other side's output.
      float yl = lines_[0].Read(delay_[0]);
      float yr = lines_[1].Read(delay_[1]);
      // With pan delay each repeat feeds the other side, so echoes alternate.
      lines_[0].Write(xl + feedback_ * (swap_ ? yr : yl));
      lines_[1].Write(xr + feedback_ * (swap_ ? yl : yr));
      s[2 * i] = (1.0f - wet_) * xl + wet_ * yl;
      s[2 * i + 1] = (1.0f - wet_) * xr + wet_ * yr;
    }
  }

 protected:
  void Apply() override {
    auto& p = std::get<EchoParams>(params_);
    wet_ = p.wet_dry_mix / 100.0f;
    feedback_ = p.feedback / 100.0f;
    // Rounds to whole samples, 44 for 1 ms at 44100 Hz. At very low rates this could round to 0,
    // so one sample is the least.
    delay_[0] = std::max(1, static_cast<int>(std::lround(p.left_delay * rate_ / 1000.0f)));
    delay_[1] = std::max(1, static_cast<int>(std::lround(p.right_delay * rate_ / 1000.0f)));
    swap_ = p.pan_delay != 0;
  }

 private:
  std::array<DelayLine, 2> lines_;
  int delay_[2] = {1, 1};
  float wet_ = 0, feedback_ = 0;
  bool swap_ = false;
};

// ---- gargle -------------------------------------------------------------

class Gargle final : public Effect {
 public:
  explicit Gargle(int rate) : Effect(EffectKind::Gargle, GargleParams{}, rate) { Apply(); }
  void Process(float* s, int frames) override {
    for (int i = 0; i < frames; ++i) {
      // The modulator runs from 0 to 1, so it fades the sound without inverting it. The square is
      // open for the first half of the cycle; the triangle is 0 at phase 0, 0.5 at 0.25 and 1 at
      // 0.5.
      float m = square_ ? (phase_ < 0.5f ? 1.0f : 0.0f) : 1.0f - std::fabs(2.0f * phase_ - 1.0f);
      s[2 * i] *= m;
      s[2 * i + 1] *= m;
      phase_ = Wrap(phase_ + step_);
    }
  }

 protected:
  void Apply() override {
    auto& p = std::get<GargleParams>(params_);
    step_ = static_cast<float>(p.rate_hz) / static_cast<float>(rate_);
    square_ = p.wave_shape == 1;
  }

 private:
  float phase_ = 0, step_ = 0;
  bool square_ = false;
};

// ---- parametric equalizer -----------------------------------------------

class ParamEq final : public Effect {
 public:
  explicit ParamEq(int rate) : Effect(EffectKind::ParamEq, ParamEqParams{}, rate) { Apply(); }
  void Process(float* s, int frames) override {
    for (int i = 0; i < frames; ++i) {
      s[2 * i] = filter_.Run(s[2 * i], 0);
      s[2 * i + 1] = filter_.Run(s[2 * i + 1], 1);
    }
  }

 protected:
  void Apply() override {
    auto& p = std::get<ParamEqParams>(params_);
    // The centre is held to a third of the sample rate.
    double center = std::min<double>(p.center, rate_ / 3.0);
    // The bandwidth comes in semitones: 12 is one octave and 36 is three.
    filter_.Peaking(center, p.bandwidth / 12.0, p.gain, rate_);
  }

 private:
  Biquad filter_;
};

// ---- reverbs ------------------------------------------------------------

// Schroeder all-pass diffuser.
class AllPass {
 public:
  void Init(int delay) {
    delay_ = delay;
    line_.Resize(delay);
  }
  // Using the same `g` for feedback and feed-forward smears the signal in time while leaving the
  // level of every frequency alone. With g = 0.6 an impulse comes out as -0.6, then 0.64 and 0.384
  // at one and two delays. |g| must stay below 1.
  float Run(float x, float g) {
    float d = line_.Read(delay_);
    float v = x + g * d;
    line_.Write(v);
    return d - g * v;
  }

 private:
  DelayLine line_;
  int delay_ = 1;
};

// Four delay lines mixed by a Householder matrix, each with its decay gain
// and a one-pole damping that makes high frequencies decay by their own time.
class FeedbackNetwork {
 public:
  // The lengths are samples at 44100 Hz, scaled to keep their times: 1557 becomes 778 at 22050 Hz.
  // Init must run before SetDecay, which works from the lengths and rate set here.
  void Init(int rate) {
    constexpr int kLengths[4] = {1557, 1617, 1491, 1422};
    constexpr int kDiffusers[2] = {142, 379};
    for (int i = 0; i < 4; ++i) {
      length_[i] = std::max(8, kLengths[i] * rate / 44100);
      lines_[i].Resize(length_[i]);
    }
    for (int i = 0; i < 2; ++i) diffusers_[i].Init(std::max(2, kDiffusers[i] * rate / 44100));
    rate_ = rate;
  }
  // Decay time to -60 dB in seconds at low frequencies; `hf_ratio` scales it
  // at high frequencies.
  void SetDecay(float seconds, float hf_ratio) {
    for (int i = 0; i < 4; ++i) {
      double samples = std::max(1e-9, static_cast<double>(seconds) * rate_);
      // A pass through the line takes length_[i] samples, so its gain is the matching share of the
      // 60 dB: 1557 samples with a 1 s decay at 44100 Hz give about 0.784. Longer lines get a
      // smaller gain, and all four decay together.
      double g = std::pow(10.0, -3.0 * length_[i] / samples);
      double ghf = std::pow(10.0, -3.0 * length_[i] / (samples * hf_ratio));
      // A very short decay can underflow `g` to 0; the ratio is then taken as 1 instead of
      // dividing zero by zero.
      double r = g > 0 ? ghf / g : 1.0;
      gain_[i] = static_cast<float>(g);
      // This pole gives the one-pole filter a gain of exactly r at half the sample rate: r = 0.5
      // gives 1/3. An hf_ratio above 1 makes the pole negative and lifts the highs, yet the gain
      // of a pass there is still ghf, below 1.
      damp_[i] = static_cast<float>((1.0 - r) / (1.0 + r));
    }
  }
  void Run(float x, float diffusion, float& left, float& right) {
    x = diffusers_[0].Run(x, diffusion);
    x = diffusers_[1].Run(x, diffusion);
    float s[4];
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
      float y = lines_[i].Read(length_[i]);
      state_[i] = (1.0f - damp_[i]) * y + damp_[i] * state_[i];
      s[i] = state_[i] * gain_[i];
      sum += s[i];
    }
    // Subtracting half the sum is the Householder step, which mixes the lines without changing
    // their total energy, so only the decay gains and damping make the sound die away. An input of
    // (1, 0, 0, 0) becomes (0.5, -0.5, -0.5, -0.5), whose squares still add up to 1.
    for (int i = 0; i < 4; ++i) lines_[i].Write(x + s[i] - 0.5f * sum);
    left = 0.5f * (s[0] + s[2]);
    right = 0.5f * (s[1] + s[3]);
  }

 private:
  std::array<DelayLine, 4> lines_;
  std::array<AllPass, 2> diffusers_;
  int length_[4] = {};
  float gain_[4] = {}, damp_[4] = {}, state_[4] = {};
  int rate_ = 44100;
};

class WavesReverb final : public Effect {
 public:
  explicit WavesReverb(int rate) : Effect(EffectKind::WavesReverb, WavesReverbParams{}, rate) {
    network_.Init(rate);
    Apply();
  }
  void Process(float* s, int frames) override {
    for (int i = 0; i < frames; ++i) {
      float l, r;
      // The network takes a mono mix; the stereo spread comes from the different lines behind its
      // two outputs.
      network_.Run(0.5f * (s[2 * i] + s[2 * i + 1]) * in_gain_, 0.6f, l, r);
      s[2 * i] = dry_ * s[2 * i] + wet_ * l;
      s[2 * i + 1] = dry_ * s[2 * i + 1] + wet_ * r;
    }
  }

 protected:
  void Apply() override {
    auto& p = std::get<WavesReverbParams>(params_);
    in_gain_ = DbToGain(p.in_gain);
    // The mix moves between dry and reverb at about constant power.
    wet_ = DbToGain(p.reverb_mix);
    // A mix of -3 dB gives wet 0.708 and dry 0.706. At 0 dB only the reverb is left.
    dry_ = std::sqrt(std::max(0.0f, 1.0f - wet_ * wet_));
    network_.SetDecay(p.reverb_time / 1000.0f, p.high_freq_rt_ratio);
  }

 private:
  FeedbackNetwork network_;
  float in_gain_ = 1, wet_ = 1, dry_ = 0;
};

// Adds early reflections and a late reverb to the direct sound, which stays at full level. Both
// come from one mono line, filtered and scaled before it is delayed.
class I3dl2Reverb final : public Effect {
 public:
  explicit I3dl2Reverb(int rate) : Effect(EffectKind::I3dl2Reverb, I3dl2ReverbParams{}, rate) {
    network_.Init(rate);
    // Room for the longest reflection delay plus the longest reverb delay
    // plus the reflection taps.
    predelay_.Resize(static_cast<int>(0.45f * rate) + 8);
    Apply();
  }
  void Process(float* s, int frames) override {
    for (int i = 0; i < frames; ++i) {
      float x = 0.5f * (s[2 * i] + s[2 * i + 1]);
      hf_state_ = (1.0f - hf_pole_) * x + hf_pole_ * hf_state_;
      // Here the write comes before the reads, so Read(1) is the sample just written and a tap of
      // 1 means no delay.
      predelay_.Write(hf_state_ * room_);
      float el = 0, er = 0;
      for (int t = 0; t < 4; ++t) {
        float v = predelay_.Read(tap_[t]) * tap_gain_[t];
        (t % 2 == 0 ? el : er) += v;
      }
      float l, r;
      network_.Run(predelay_.Read(late_delay_), diffusion_, l, r);
      s[2 * i] += reflections_ * el + reverb_ * l;
      s[2 * i + 1] += reflections_ * er + reverb_ * r;
    }
  }

 protected:
  void Apply() override {
    auto& p = std::get<I3dl2ReverbParams>(params_);
    room_ = MillibelToGain(static_cast<float>(p.room));
    hf_pole_ = OnePoleForGain(MillibelToGain(static_cast<float>(p.room_hf)), p.hf_reference, rate_);
    reflections_ = MillibelToGain(static_cast<float>(p.reflections));
    reverb_ = MillibelToGain(static_cast<float>(p.reverb));
    // Percent is mapped to at most 0.6, which keeps the all-pass coefficient well below 1.
    diffusion_ = 0.6f * p.diffusion / 100.0f;
    constexpr float kTapMs[4] = {0.0f, 3.1f, 7.3f, 11.9f};
    constexpr float kTapGain[4] = {1.0f, 0.8f, 0.64f, 0.5f};
    for (int t = 0; t < 4; ++t) {
      // The tap offsets count from the first reflection: 7 ms plus 3.1 ms at 44100 Hz is sample
      // 445. Even taps go left and odd ones right.
      tap_[t] = std::max(1, static_cast<int>((p.reflections_delay + kTapMs[t] / 1000.0f) * rate_));
      tap_gain_[t] = kTapGain[t];
    }
    // The late reverb starts its own delay after the first reflection, so the two delays add up.
    late_delay_ = std::max(1, static_cast<int>((p.reflections_delay + p.reverb_delay) * rate_));
    network_.SetDecay(p.decay_time, p.decay_hf_ratio);
  }

 private:
  FeedbackNetwork network_;
  DelayLine predelay_;
  int tap_[4] = {1, 1, 1, 1};
  float tap_gain_[4] = {};
  int late_delay_ = 1;
  float room_ = 1, hf_pole_ = 0, hf_state_ = 0, reflections_ = 1, reverb_ = 1, diffusion_ = 0.6f;
};

// ---- compressor ---------------------------------------------------------

class Compressor final : public Effect {
 public:
  explicit Compressor(int rate) : Effect(EffectKind::Compressor, CompressorParams{}, rate) {
    // The threshold counts as crossed until the signal has stayed under it
    // this long, so the troughs of a loud wave do not start the wait again.
    hold_ = std::max(1, 50 * rate / 1000);
    Apply();
  }
  void Process(float* s, int frames) override {
    for (int i = 0; i < frames; ++i) {
      float xl = s[2 * i], xr = s[2 * i + 1];
      // The louder channel sets one gain for both, so the stereo balance does not shift under
      // compression.
      float peak = std::max(std::fabs(xl), std::fabs(xr));
      // The tiny addend keeps the logarithm finite: silence reads as -600 dB.
      float level = 20.0f * std::log10(peak + 1e-30f);
      float over = level - threshold_;
      if (over > 0) {
        // Only a new crossing restarts the pre-delay; a signal that dips under the threshold and
        // returns within the hold time keeps its count.
        if (!crossed_) crossed_ = true, waited_ = 0;
        under_ = 0;
      } else if (crossed_ && ++under_ >= hold_) {
        crossed_ = false;
      }
      // Once the threshold is crossed the attack waits for the pre-delay;
      // the signal itself is never delayed.
      float target = 0.0f;
      if (crossed_ && waited_ >= predelay_) {
        // With threshold -20 dB, ratio 4 and level -8 dB, `over` is 12, the slope 0.75 and the
        // reduction 9 dB, which leaves -17 dB: a quarter of the excess.
        target = over > 0 ? over * slope_ : 0.0f;
      } else if (crossed_) {
        ++waited_;
      }
      // The reduction is smoothed in decibels, with the attack speed while it grows and the
      // release speed while it shrinks.
      reduction_ += (target - reduction_) * (target > reduction_ ? attack_ : release_);
      float g = DbToGain(gain_ - reduction_);
      s[2 * i] = xl * g;
      s[2 * i + 1] = xr * g;
    }
  }

 protected:
  void Apply() override {
    auto& p = std::get<CompressorParams>(params_);
    gain_ = p.gain;
    attack_ = SmoothCoefficient(p.attack, rate_);
    release_ = SmoothCoefficient(p.release, rate_);
    threshold_ = p.threshold;
    slope_ = 1.0f - 1.0f / p.ratio;
    predelay_ = static_cast<int>(std::lround(p.predelay * static_cast<float>(rate_) / 1000.0f));
  }

 private:
  float gain_ = 0, attack_ = 1, release_ = 1, threshold_ = 0, slope_ = 0, reduction_ = 0;
  int predelay_ = 0;  // frames
  int hold_ = 1;      // frames
  bool crossed_ = false;
  int waited_ = 0;  // frames since the crossing, up to the pre-delay
  int under_ = 0;   // frames under the threshold since it was last over
};

// ---- distortion ---------------------------------------------------------

// tanh within about 2% on [-3, 3], saturating beyond.
float SoftClip(float x) {
  // The curve reaches exactly 1 at x = 3 (3 * 36 / 108), so the limits join it without a step.
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// The low-pass runs before the clipper to limit what gets distorted; the band-pass after it shapes
// the harmonics the clipping adds.
class Distortion final : public Effect {
 public:
  explicit Distortion(int rate) : Effect(EffectKind::Distortion, DistortionParams{}, rate) {
    Apply();
  }
  void Process(float* s, int frames) override {
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        float x = lowpass_.Run(s[2 * i + c], c);
        float shaped = SoftClip(drive_ * x);
        s[2 * i + c] = gain_ * band_.Run(shaped, c);
      }
    }
  }

 protected:
  void Apply() override {
    auto& p = std::get<DistortionParams>(params_);
    // The three frequencies are held to a third of the sample rate.
    double limit = rate_ / 3.0;
    lowpass_.LowPass(std::min<double>(p.pre_lowpass_cutoff, limit), rate_);
    double center = std::min<double>(p.post_eq_center_frequency, limit);
    double width = std::min<double>(p.post_eq_bandwidth, limit);
    band_.BandPass(center, center / width, rate_);
    // The edge maps 0 to 100 onto a drive of 1 to 50; 15 gives 8.35.
    drive_ = 1.0f + p.edge / 100.0f * 49.0f;
    gain_ = DbToGain(p.gain);
  }

 private:
  Biquad lowpass_, band_;
  float drive_ = 1, gain_ = 1;
};

// Merges the lambdas into one callable, so std::visit picks the one for the record held. Without a
// catch-all, a parameter type that has no lambda does not compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// The chain follows the order of the kinds, not the order in which bits were set. Bits that match
// no kind are ignored, and 0 gives an empty chain.
std::vector<EffectKind> EffectChainOf(int32_t bits) {
  std::vector<EffectKind> chain;
  for (int k = 0; k < kEffectKindCount; ++k) {
    if ((bits & kEffectBits[k]) != 0) chain.push_back(static_cast<EffectKind>(k));
  }
  return chain;
}

// The variant's alternatives must stand in the same order as the EffectKind values.
EffectKind KindOf(const EffectParams& params) { return static_cast<EffectKind>(params.index()); }

bool ParamsInRange(const EffectParams& params) {
  return std::visit(
      Overloaded{
          [](const ChorusParams& p) {
            // Feedback short of 100% lets the repeats die out. The delay limit must match the
            // maximum MakeEffect passes for this kind, and the phase limit the five table entries.
            return In(p.wet_dry_mix, 0, 100) && In(p.depth, 0, 100) && In(p.feedback, -99, 99) &&
                   In(p.frequency, 0, 10) && In(p.waveform, 0, 1) && In(p.delay, 0, 20) &&
                   In(p.phase, 0, 4);
          },
          [](const EchoParams& p) {
            return In(p.wet_dry_mix, 0, 100) && In(p.feedback, 0, 100) &&
                   In(p.left_delay, 1, 2000) && In(p.right_delay, 1, 2000) && In(p.pan_delay, 0, 1);
          },
          [](const FlangerParams& p) {
            return In(p.wet_dry_mix, 0, 100) && In(p.depth, 0, 100) && In(p.feedback, -99, 99) &&
                   In(p.frequency, 0, 10) && In(p.waveform, 0, 1) && In(p.delay, 0, 4) &&
                   In(p.phase, 0, 4);
          },
          [](const GargleParams& p) { return In(p.rate_hz, 1, 1000) && In(p.wave_shape, 0, 1); },
          [](const ParamEqParams& p) {
            return In(p.center, 80, 16000) && In(p.bandwidth, 1, 36) && In(p.gain, -15, 15);
          },
          [](const WavesReverbParams& p) {
            // The upper limit is a float on purpose of the comparison: 0.999f widens to slightly
            // more than 0.999, so a double limit would refuse a field set to 0.999f.
            return In(p.in_gain, -96, 0) && In(p.reverb_mix, -96, 0) &&
                   In(p.reverb_time, 0.001f, 3000) && In(p.high_freq_rt_ratio, 0.001f, 0.999f);
          },
          [](const CompressorParams& p) {
            // Apply divides by the ratio, so it must not reach 0; at 1 the slope is 0 and nothing
            // is compressed.
            return In(p.gain, -60, 60) && In(p.attack, 0.01f, 500) && In(p.release, 50, 3000) &&
                   In(p.threshold, -60, 0) && In(p.ratio, 1, 100) && In(p.predelay, 0, 4);
          },
          [](const DistortionParams& p) {
            return In(p.gain, -60, 0) && In(p.edge, 0, 100) &&
                   In(p.post_eq_center_frequency, 100, 8000) &&
                   In(p.post_eq_bandwidth, 100, 8000) && In(p.pre_lowpass_cutoff, 100, 8000);
          },
          [](const I3dl2ReverbParams& p) {
            return In(p.room, -10000, 0) && In(p.room_hf, -10000, 0) &&
                   In(p.room_rolloff_factor, 0, 10) && In(p.decay_time, 0.1f, 20) &&
                   In(p.decay_hf_ratio, 0.1f, 2) && In(p.reflections, -10000, 1000) &&
                   In(p.reflections_delay, 0, 0.3f) && In(p.reverb, -10000, 2000) &&
                   In(p.reverb_delay, 0, 0.1f) && In(p.diffusion, 0, 100) &&
                   In(p.density, 0, 100) && In(p.hf_reference, 20, 20000);
          },
      },
      params);
}

// A refused record leaves the effect as it was. The kind check comes first because Apply fetches
// its own record type with std::get, which throws on another; params_ is stored before Apply
// because Apply reads it.
bool Effect::SetParams(const EffectParams& params) {
  if (KindOf(params) != kind_ || !ParamsInRange(params)) return false;
  params_ = params;
  Apply();
  return true;
}

std::unique_ptr<Effect> MakeEffect(EffectKind kind, int rate) {
  switch (kind) {
    case EffectKind::Chorus:
      return std::make_unique<ModulatedDelay>(kind, ChorusParams{}, rate, 20.0f);
    case EffectKind::Echo:
      return std::make_unique<Echo>(rate);
    case EffectKind::Flanger:
      return std::make_unique<ModulatedDelay>(kind, FlangerParams{}, rate, 4.0f);
    case EffectKind::Gargle:
      return std::make_unique<Gargle>(rate);
    case EffectKind::ParamEq:
      return std::make_unique<ParamEq>(rate);
    case EffectKind::WavesReverb:
      return std::make_unique<WavesReverb>(rate);
    case EffectKind::Compressor:
      return std::make_unique<Compressor>(rate);
    case EffectKind::Distortion:
      return std::make_unique<Distortion>(rate);
    case EffectKind::I3dl2Reverb:
      return std::make_unique<I3dl2Reverb>(rate);
  }
  // Reached only by a value outside the listed kinds, so a caller casting from a number must
  // expect null.
  return nullptr;
}

}  // namespace platform::audio
