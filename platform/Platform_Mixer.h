// Our mixer: playback paths (gain in hundredths of a decibel with linear
// fades, DirectSound's pan law, an effect chain, 3D placement) carrying
// voices of loaded segments, one primary voice replaced at once while
// secondaries mix, master volume and tempo, and a limiter on the mix. Its core
// is Render(), a pure function of the commands given so far: the audio
// device calls it from its thread and tests call it offline.
//
// Every method may be called from any thread; one lock keeps the audio
// thread and the game's thread apart. Voices render outside it (a
// synthesizer may take long, or worse), so no command waits for one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Platform_AudioEffects.h"

namespace platform::audio {

inline constexpr int kMixRate = 44100;

// What a voice sees while it renders.
struct RenderContext {
  int rate = kMixRate;
  double tempo = 1.0;  // master tempo; MIDI voices follow it
  double pitch = 1.0;  // playback rate of the path (Doppler); wave voices follow it
};

// One sounding instance of a segment.
class Voice {
 public:
  virtual ~Voice() = default;
  // Adds up to `frames` stereo frames into `out` (interleaved). False once
  // the voice has nothing more to give; it is then dropped.
  virtual bool Render(float* out, int frames, const RenderContext& context) = 0;
  // Whether the game hears it as playing (a MIDI voice ringing out after its
  // last event is not).
  virtual bool Playing() const { return true; }
  // Starts again from `start_frame` as a new voice of the segment from there
  // would, allocating nothing, so the audio thread may call it; false when
  // the voice cannot.
  virtual bool Rewind(int64_t /*start_frame*/) { return false; }
};

// Something loaded that voices are made of. MakeVoice runs outside the
// mixer's lock (starting a voice may take a while) and may run on any thread.
class Segment {
 public:
  virtual ~Segment() = default;
  // A voice from `start_frame` (at the mixer's rate), repeating without end
  // when `loop`; null when it cannot start.
  virtual std::unique_ptr<Voice> MakeVoice(bool loop, int64_t start_frame) = 0;
};

// Decoded samples at the mixer's rate, 1 or 2 channels interleaved.
struct PcmData {
  int channels = 1;
  std::vector<float> samples;
  int64_t Frames() const {
    return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
  }
};

// A segment of decoded samples; voices share the data.
class PcmSegment final : public Segment {
 public:
  explicit PcmSegment(PcmData data) : data_(std::make_shared<const PcmData>(std::move(data))) {}
  std::unique_ptr<Voice> MakeVoice(bool loop, int64_t start_frame) override;
  const PcmData& Data() const { return *data_; }

 private:
  std::shared_ptr<const PcmData> data_;
};

// Placement of a 3D path. The listener is at the origin facing +z with +x to
// its right; distances in the game's units.
struct Spatial {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float min_distance = 1.0f;
  float max_distance = 1e9f;
  int32_t inside_cone = 360;  // degrees
  int32_t outside_cone = 360;
  float cone_orientation[3] = {0, 0, 1};
  int32_t outside_volume = 0;  // mB, -10000..0
};

// Gains of a 3D placement: distance rolloff, cone and azimuth pan.
struct SpatialGains {
  float left = 1, right = 1;
};
SpatialGains SpatialGainsOf(const Spatial& spatial);
// Speed of sound in the game's units a second: one unit is a metre, as in
// DirectSound by default.
inline constexpr float kSpeedOfSound = 343.3f;
// The Doppler shift of a 3D placement heard by the still listener: the
// frequency ratio c / (c + v), v the source's speed away from the listener,
// held between half and double.
double DopplerRatio(const Spatial& spatial);

// Left and right gains of a DirectSound pan in mB (negative attenuates the
// right side by its size, positive the left).
void PanGains(int32_t pan, float& left, float& right);
// Amplitude of a gain in mB; -9600 and below is silence.
float PathGain(double millibels);

using PathId = int32_t;    // -1 is none
using VoiceId = uint64_t;  // 0 is none

class Mixer {
 public:
  explicit Mixer(int rate = kMixRate);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int Rate() const { return rate_; }

  // Fills `frames` stereo frames (interleaved) and moves time on.
  void Render(float* out, int frames);
  std::vector<float> Render(int frames);

  // Paths: a stereo path, or a 3D one (mono, placed by its Spatial). The
  // voices of a path that does not follow the master tempo keep their own
  // (the media player's files).
  PathId CreatePath(bool spatial, bool follows_master_tempo = true);
  void DestroyPath(PathId path);

  // Starts a voice of `segment` on `path`; a primary voice replaces the one
  // that plays. 0 when the path or the segment cannot play.
  VoiceId Play(PathId path, const std::shared_ptr<Segment>& segment, bool loop, bool primary,
               int64_t start_frame = 0);
  void StopVoice(VoiceId voice);
  void StopPath(PathId path);
  bool VoicePlaying(VoiceId voice) const;
  // Frames the voice has rendered since it started.
  int64_t VoiceFrames(VoiceId voice) const;
  bool PathPlaying(PathId path) const;
  // Stops every voice of every path.
  void StopAll();

  // Gain in mB from -9600 to 0, reached linearly over `fade_ms`; false (and
  // no change) out of range.
  bool SetPathVolume(PathId path, int32_t millibels, int32_t fade_ms);
  // Pan in mB from -10000 to 10000; false out of range.
  bool SetPathPan(PathId path, int32_t pan);
  // Replaces the effect chain with fresh effects of `bits` (0 removes all).
  void SetPathEffects(PathId path, int32_t bits);
  // Gives the first effect of the set's kind in the chain its parameters;
  // false when the chain has none or a field is out of range.
  bool SetEffectParams(PathId path, const EffectParams& params);
  bool GetEffectParams(PathId path, EffectKind kind, EffectParams& params) const;
  // 3D placement of a spatial path; false for a stereo path or a value
  // DirectSound refuses.
  bool SetSpatialPosition(PathId path, float x, float y, float z);
  bool SetSpatialVelocity(PathId path, float x, float y, float z);
  bool SetSpatialDistance(PathId path, float minimum, float maximum);
  bool SetSpatialCone(PathId path, int32_t inside, int32_t outside, float x, float y, float z,
                      int32_t outside_volume);
  bool GetSpatial(PathId path, Spatial& spatial) const;

  // Master volume in mB; 1000 is unity (what the runner sets at start).
  void SetMasterVolume(int32_t millibels);
  void SetMasterTempo(double tempo);
  double MasterTempo() const;

  // Voices sounding now (tests and benchmarks).
  int VoiceCount() const;

 private:
  struct Path;
  struct VoiceState;
  struct ActiveVoice;
  struct RenderingVoice;
  struct RenderingPath;
  struct RenderedVoice;
  Path* PathAt(PathId path) const;
  void RenderBlock(float* out, int frames);
  // Takes the sounding paths' voices out to render them without the lock.
  void TakeVoices();
  // Puts the rendered voices back (or retires them) and finishes their paths.
  void ReturnVoices(float* out, int frames);
  void FinishPath(Path& path, float* buf, float* out, int frames);
  const VoiceState* FindVoice(VoiceId voice) const;
  // Takes the voice out of `voices` into `gone`, to be freed after the lock.
  static void Remove(std::vector<ActiveVoice>& voices, VoiceId voice,
                     std::vector<std::unique_ptr<Voice>>& gone);
  // Marks the voices being rendered that `stops` picks as stopped: they are
  // retired when they come back.
  template <class Pick>
  void StopRendering(Pick stops);

  int rate_;
  mutable std::mutex mutex_;
  // Held by the one render running, which takes the voices out of the paths.
  std::mutex render_mutex_;
  std::vector<std::unique_ptr<Path>> paths_;
  uint64_t next_serial_ = 1;
  VoiceId next_voice_ = 1;
  VoiceId primary_ = 0;
  float master_gain_ = 1.0f;
  double tempo_ = 1.0;
  float limiter_envelope_ = 0.0f;
  float limiter_release_ = 0.0f;
  // Voices that ended while rendering, freed off the audio thread.
  std::vector<std::unique_ptr<Voice>> retired_;
  // The block being rendered: its voices as the commands see them (under the
  // lock), the voices themselves and their paths' sums (the render's own).
  std::vector<RenderingVoice> rendering_;
  std::vector<RenderedVoice> rendering_voices_;
  std::vector<RenderingPath> rendering_paths_;
  std::vector<float> sums_;
};

}  // namespace platform::audio
