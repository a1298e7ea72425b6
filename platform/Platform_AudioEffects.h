// The nine sound effects of a playback path, in our own DSP: their parameter
// sets (fields, ranges and defaults of DirectSound's standard effects), the
// check that refuses a whole set when one field is out of range, and the
// processors that run on a path's stereo block.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace platform::audio {

// The effect kinds, in the order a chain is built from its bits.
enum class EffectKind : int32_t {
  Chorus,
  Echo,
  Flanger,
  Gargle,
  ParamEq,
  WavesReverb,
  Compressor,
  Distortion,
  I3dl2Reverb,
};
inline constexpr int kEffectKindCount = 9;

// The bit that selects each kind, index by EffectKind (the chain order).
inline constexpr int32_t kEffectBits[kEffectKindCount] = {1, 2, 4, 8, 64, 16, 32, 128, 256};

// The kinds the bits select, in chain order; bits above 256 are ignored.
std::vector<EffectKind> EffectChainOf(int32_t bits);

struct ChorusParams {
  float wet_dry_mix = 50;  // % wet, 0..100
  float depth = 10;        // %, 0..100
  float feedback = 25;     // %, -99..99
  float frequency = 1.1f;  // Hz, 0..10
  int32_t waveform = 1;    // 0 triangle, 1 sine
  float delay = 16;        // ms, 0..20
  int32_t phase = 3;       // 0 -180, 1 -90, 2 0, 3 90, 4 180 degrees between the channels
};

struct EchoParams {
  float wet_dry_mix = 50;   // %, 0..100
  float feedback = 50;      // %, 0..100
  float left_delay = 500;   // ms, 1..2000
  float right_delay = 500;  // ms, 1..2000
  int32_t pan_delay = 0;    // 0 or 1: the echoes swap sides each repeat
};

struct FlangerParams {
  float wet_dry_mix = 50;
  float depth = 100;
  float feedback = -50;
  float frequency = 0.25f;
  int32_t waveform = 1;
  float delay = 2;  // ms, 0..4
  int32_t phase = 2;
};

struct GargleParams {
  int32_t rate_hz = 20;    // 1..1000
  int32_t wave_shape = 0;  // 0 triangle, 1 square
};

struct ParamEqParams {
  float center = 8000;   // Hz, 80..16000 (held to a third of the sample rate)
  float bandwidth = 12;  // semitones, 1..36
  float gain = 0;        // dB, -15..15
};

struct WavesReverbParams {
  float in_gain = 0;                  // dB, -96..0
  float reverb_mix = 0;               // dB, -96..0; 0 is all reverb
  float reverb_time = 1000;           // ms, 0.001..3000
  float high_freq_rt_ratio = 0.001f;  // 0.001..0.999
};

struct CompressorParams {
  float gain = 0;         // dB, -60..60
  float attack = 10;      // ms, 0.01..500
  float release = 200;    // ms, 50..3000
  float threshold = -20;  // dB, -60..0
  float ratio = 3;        // 1..100
  float predelay = 4;     // ms, 0..4
};

struct DistortionParams {
  float gain = -18;                       // dB, -60..0
  float edge = 15;                        // %, 0..100
  float post_eq_center_frequency = 2400;  // Hz, 100..8000
  float post_eq_bandwidth = 2400;         // Hz, 100..8000
  float pre_lowpass_cutoff = 8000;        // Hz, 100..8000
};

struct I3dl2ReverbParams {
  int32_t room = -1000;              // mB, -10000..0
  int32_t room_hf = -100;            // mB, -10000..0
  float room_rolloff_factor = 0;     // 0..10
  float decay_time = 1.49f;          // s, 0.1..20
  float decay_hf_ratio = 0.83f;      // 0.1..2
  int32_t reflections = -2602;       // mB, -10000..1000
  float reflections_delay = 0.007f;  // s, 0..0.3
  int32_t reverb = 200;              // mB, -10000..2000
  float reverb_delay = 0.011f;       // s, 0..0.1
  float diffusion = 100;             // %, 0..100
  float density = 100;               // %, 0..100
  float hf_reference = 5000;         // Hz, 20..20000
};

using EffectParams =
    std::variant<ChorusParams, EchoParams, FlangerParams, GargleParams, ParamEqParams,
                 WavesReverbParams, CompressorParams, DistortionParams, I3dl2ReverbParams>;

EffectKind KindOf(const EffectParams& params);
// True when every field lies in its range (NaN never does).
bool ParamsInRange(const EffectParams& params);

// One effect on a path: processes interleaved stereo in place at the rate it
// was made for. Parameters start at the kind's defaults.
class Effect {
 public:
  virtual ~Effect() = default;
  EffectKind Kind() const { return kind_; }
  // Takes a set of this kind that lies in range; false (and no change)
  // otherwise.
  bool SetParams(const EffectParams& params);
  const EffectParams& Params() const { return params_; }
  virtual void Process(float* stereo, int frames) = 0;

 protected:
  Effect(EffectKind kind, EffectParams params, int rate)
      : kind_(kind), params_(params), rate_(rate) {}
  // Recomputes what the processor derives from params_.
  virtual void Apply() = 0;

  EffectKind kind_;
  EffectParams params_;
  int rate_;
};

std::unique_ptr<Effect> MakeEffect(EffectKind kind, int rate);

}  // namespace platform::audio
