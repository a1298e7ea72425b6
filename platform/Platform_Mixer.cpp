// The mixer: paths of voices through their effect chains, gains and
// placement into one limited stereo mix.
#include "platform/Platform_Mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::audio {
namespace {

// Work is done in blocks this long: fades and placement change per block.
constexpr int kBlock = 64;
// How long a path keeps running its effects after its last voice ended, so
// echoes and reverbs ring out.
constexpr double kTailSeconds = 4.0;
// The mix is held under this peak.
constexpr float kLimit = 0.98f;

class PcmVoice final : public Voice {
 public:
  PcmVoice(std::shared_ptr<const PcmData> data, bool loop, int64_t start)
      : data_(std::move(data)), loop_(loop), pos_(start) {}
  bool Render(float* out, int frames, const RenderContext& context) override {
    const int64_t total = data_->Frames();
    if (total <= 0) return false;
    if (context.pitch != 1.0 || fraction_ != 0.0)
      return Resample(out, frames, context.pitch, total);
    const float* s = data_->samples.data();
    int i = 0;
    while (i < frames) {
      if (pos_ >= total) {
        if (!loop_) return false;
        pos_ = 0;
      }
      int n = static_cast<int>(std::min<int64_t>(frames - i, total - pos_));
      if (data_->channels == 1) {
        for (int k = 0; k < n; ++k) {
          float v = s[pos_ + k];
          out[2 * (i + k)] += v;
          out[2 * (i + k) + 1] += v;
        }
      } else {
        const float* p = s + 2 * pos_;
        for (int k = 0; k < 2 * n; ++k) out[2 * i + k] += p[k];
      }
      pos_ += n;
      i += n;
    }
    return loop_ || pos_ < total;
  }
  bool Rewind(int64_t start_frame) override {
    pos_ = std::clamp<int64_t>(start_frame, 0, data_->Frames());
    fraction_ = 0.0;
    return true;
  }

 private:
  // Reads at `pitch` frames a frame, between neighbouring frames linearly.
  bool Resample(float* out, int frames, double pitch, int64_t total) {
    const float* s = data_->samples.data();
    const bool mono = data_->channels == 1;
    for (int i = 0; i < frames; ++i) {
      if (pos_ >= total) {
        if (!loop_) return false;
        pos_ %= total;
      }
      int64_t next = pos_ + 1 < total ? pos_ + 1 : (loop_ ? 0 : pos_);
      float w = static_cast<float>(fraction_);
      if (mono) {
        float v = s[pos_] + (s[next] - s[pos_]) * w;
        out[2 * i] += v;
        out[2 * i + 1] += v;
      } else {
        for (int c = 0; c < 2; ++c) {
          float a = s[2 * pos_ + c], b = s[2 * next + c];
          out[2 * i + c] += a + (b - a) * w;
        }
      }
      fraction_ += pitch;
      const double whole = std::floor(fraction_);
      pos_ += static_cast<int64_t>(whole);
      fraction_ -= whole;
    }
    return loop_ || pos_ < total;
  }

  std::shared_ptr<const PcmData> data_;
  bool loop_;
  int64_t pos_;
  double fraction_ = 0.0;  // how far past pos_ the read is
};

bool Finite(float v) { return std::isfinite(v); }

// Room kept for voices that end while rendering, so the audio thread does
// not grow the list as a rule.
constexpr size_t kRetiredReserve = 16;

}  // namespace

std::unique_ptr<Voice> PcmSegment::MakeVoice(bool loop, int64_t start_frame) {
  if (data_->Frames() <= 0) return nullptr;
  return std::make_unique<PcmVoice>(data_, loop,
                                    std::clamp<int64_t>(start_frame, 0, data_->Frames()));
}

float PathGain(double millibels) {
  if (millibels <= -9600.0) return 0.0f;
  return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

void PanGains(int32_t pan, float& left, float& right) {
  left = pan > 0 ? static_cast<float>(std::pow(10.0, -pan / 2000.0)) : 1.0f;
  right = pan < 0 ? static_cast<float>(std::pow(10.0, pan / 2000.0)) : 1.0f;
}

SpatialGains SpatialGainsOf(const Spatial& s) {
  const float x = s.position[0], y = s.position[1], z = s.position[2];
  const float distance = std::sqrt(x * x + y * y + z * z);
  // Rolloff as a real source: the gain halves when the distance doubles,
  // from the minimum distance up to the maximum, where it stays.
  float gain = 1.0f;
  float d = std::min(distance, s.max_distance);
  if (d > s.min_distance && d > 0) gain = s.min_distance / d;
  // Cone: full inside half the inside angle, the outside volume beyond half
  // the outside angle, in between linear in mB.
  if (s.inside_cone < 360 || s.outside_cone < 360) {
    const float* o = s.cone_orientation;
    float olen = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    if (olen > 0 && distance > 0) {
      // The angle between the cone's axis and the way to the listener.
      float cosine = -(o[0] * x + o[1] * y + o[2] * z) / (olen * distance);
      float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 180.0f / std::numbers::pi_v<float>;
      float inside = s.inside_cone / 2.0f, outside = s.outside_cone / 2.0f;
      float mb = 0;
      if (angle >= outside) {
        mb = static_cast<float>(s.outside_volume);
      } else if (angle > inside) {
        mb = s.outside_volume * (angle - inside) / (outside - inside);
      }
      gain *= PathGain(mb);
    }
  }
  // Azimuth: equal-power pan by the sine of the angle from straight ahead.
  float horizontal = std::sqrt(x * x + z * z);
  float side = horizontal > 0 ? x / horizontal : 0.0f;
  float angle = (side + 1.0f) * std::numbers::pi_v<float> / 4.0f;
  return SpatialGains{gain * std::cos(angle) * std::numbers::sqrt2_v<float>,
                      gain * std::sin(angle) * std::numbers::sqrt2_v<float>};
}

double DopplerRatio(const Spatial& s) {
  const float* p = s.position;
  const float* v = s.velocity;
  const double distance =
      std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
  if (distance <= 0) return 1.0;
  const double away = (double(v[0]) * p[0] + double(v[1]) * p[1] + double(v[2]) * p[2]) / distance;
  const double c = kSpeedOfSound;
  return std::clamp(c / (c + std::clamp(away, -c / 2, c)), 0.5, 2.0);
}

// What the commands know of a voice: kept beside it, so they never ask a
// voice that may be rendering.
struct Mixer::VoiceState {
  VoiceId id = 0;
  int64_t frames = 0;   // rendered since it started
  bool playing = true;  // what the voice said after its last render
};

struct Mixer::ActiveVoice : VoiceState {
  std::unique_ptr<Voice> voice;
};

// A voice taken out of its path for the block being rendered.
struct Mixer::RenderingVoice : VoiceState {
  size_t path = 0;
  uint64_t serial = 0;   // of the path it came from
  bool stopped = false;  // by a command meanwhile: retired when it comes back
};

// The render's own record of a path whose voices it renders.
struct Mixer::RenderingPath {
  size_t path = 0;
  uint64_t serial = 0;
  RenderContext context;
  size_t first = 0, count = 0;  // its voices in rendering_
};

// A voice as the render holds it outside the lock.
struct Mixer::RenderedVoice {
  std::unique_ptr<Voice> voice;
  bool more = true;
  bool playing = true;
};

struct Mixer::Path {
  bool used = false;
  bool spatial = false;
  bool follows_tempo = true;
  uint64_t serial = 0;  // tells a path from a later one in the same place
  double volume = 0;  // mB now
  double target = 0;
  double step = 0;  // mB per frame while fading
  int32_t pan = 0;
  std::vector<std::unique_ptr<Effect>> chain;
  Spatial place;
  // Kept from the settings above, so rendering does not work them out again.
  float gain = 1.0f;                // of `volume`
  float left = 1.0f, right = 1.0f;  // of the pan or the placement
  double pitch = 1.0;               // Doppler of the placement
  void Place() {
    if (spatial) {
      SpatialGains g = SpatialGainsOf(place);
      left = g.left, right = g.right;
      pitch = DopplerRatio(place);
    } else {
      PanGains(pan, left, right);
    }
  }
  std::vector<ActiveVoice> voices;
  int64_t tail = 0;  // frames of effect tail left
};

Mixer::Mixer(int rate) : rate_(rate) {
  limiter_release_ = 1.0f - std::exp(-1.0f / (0.05f * static_cast<float>(rate)));
}

Mixer::~Mixer() = default;

void Mixer::Remove(std::vector<ActiveVoice>& voices, VoiceId voice,
                   std::vector<std::unique_ptr<Voice>>& gone) {
  for (size_t i = 0; i < voices.size(); ++i) {
    if (voices[i].id == voice) {
      gone.push_back(std::move(voices[i].voice));
      voices.erase(voices.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

Mixer::Path* Mixer::PathAt(PathId path) const {
  if (path < 0 || path >= static_cast<PathId>(paths_.size())) return nullptr;
  Path* p = paths_[static_cast<size_t>(path)].get();
  return p->used ? p : nullptr;
}

template <class Pick>
void Mixer::StopRendering(Pick stops) {
  for (RenderingVoice& r : rendering_) {
    if (r.stopped || !stops(r)) continue;
    r.stopped = true;
    if (r.id == primary_) primary_ = 0;
  }
}

const Mixer::VoiceState* Mixer::FindVoice(VoiceId voice) const {
  if (voice == 0) return nullptr;
  for (auto& path : paths_) {
    for (auto& v : path->voices) {
      if (v.id == voice) return &v;
    }
  }
  for (const RenderingVoice& r : rendering_) {
    if (r.id == voice && !r.stopped) return &r;
  }
  return nullptr;
}

PathId Mixer::CreatePath(bool spatial, bool follows_master_tempo) {
  // Made before the lock; the free slot it replaces goes after it.
  auto fresh = std::make_unique<Path>();
  fresh->used = true;
  fresh->spatial = spatial;
  fresh->follows_tempo = follows_master_tempo;
  fresh->Place();
  std::lock_guard lock(mutex_);
  fresh->serial = next_serial_++;
  size_t index = 0;
  while (index < paths_.size() && paths_[index]->used) ++index;
  if (index == paths_.size()) {
    paths_.push_back(std::move(fresh));
  } else {
    paths_[index].swap(fresh);
  }
  return static_cast<PathId>(index);
}

void Mixer::DestroyPath(PathId path) {
  // The path goes, with its voices and effects, after the lock.
  auto empty = std::make_unique<Path>();
  std::lock_guard lock(mutex_);
  if (Path* p = PathAt(path)) {
    for (auto& v : p->voices) {
      if (v.id == primary_) primary_ = 0;
    }
    const uint64_t serial = p->serial;
    StopRendering([&](const RenderingVoice& r) { return r.serial == serial; });
    paths_[static_cast<size_t>(path)].swap(empty);
  }
}

VoiceId Mixer::Play(PathId path, const std::shared_ptr<Segment>& segment, bool loop, bool primary,
                    int64_t start_frame) {
  if (segment == nullptr) return 0;
  // Made before the lock, so a slow start never holds up the audio thread.
  std::unique_ptr<Voice> voice = segment->MakeVoice(loop, start_frame);
  if (voice == nullptr) return 0;
  const bool playing = voice->Playing();
  // Voices that go are freed after the lock: an unused new one, the primary
  // replaced and those that ended while rendering.
  std::vector<std::unique_ptr<Voice>> gone;
  gone.reserve(kRetiredReserve);
  std::lock_guard lock(mutex_);
  gone.swap(retired_);
  Path* p = PathAt(path);
  if (p == nullptr) return 0;
  if (primary && primary_ != 0) {
    // The new primary replaces the old one at once.
    const VoiceId old = primary_;
    for (auto& other : paths_) Remove(other->voices, old, gone);
    StopRendering([old](const RenderingVoice& r) { return r.id == old; });
    primary_ = 0;
  }
  VoiceId id = next_voice_++;
  p->voices.push_back(ActiveVoice{{id, 0, playing}, std::move(voice)});
  p->tail = 0;
  if (primary) primary_ = id;
  return id;
}

void Mixer::StopVoice(VoiceId voice) {
  if (voice == 0) return;
  std::vector<std::unique_ptr<Voice>> gone;  // freed after the lock
  gone.reserve(1);
  std::lock_guard lock(mutex_);
  for (auto& path : paths_) Remove(path->voices, voice, gone);
  StopRendering([voice](const RenderingVoice& r) { return r.id == voice; });
  if (voice == primary_) primary_ = 0;
}

void Mixer::StopPath(PathId path) {
  std::vector<ActiveVoice> gone;  // freed after the lock
  std::lock_guard lock(mutex_);
  if (Path* p = PathAt(path)) {
    for (auto& v : p->voices) {
      if (v.id == primary_) primary_ = 0;
    }
    gone.swap(p->voices);
    const uint64_t serial = p->serial;
    StopRendering([serial](const RenderingVoice& r) { return r.serial == serial; });
  }
}

void Mixer::StopAll() {
  std::vector<std::vector<ActiveVoice>> gone;  // freed after the lock
  std::vector<std::unique_ptr<Voice>> retired;
  retired.reserve(kRetiredReserve);
  std::lock_guard lock(mutex_);
  retired.swap(retired_);
  gone.resize(paths_.size());
  for (size_t i = 0; i < paths_.size(); ++i) gone[i].swap(paths_[i]->voices);
  StopRendering([](const RenderingVoice&) { return true; });
  primary_ = 0;
}

bool Mixer::VoicePlaying(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = FindVoice(voice);
  return v != nullptr && v->playing;
}

int64_t Mixer::VoiceFrames(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = FindVoice(voice);
  return v != nullptr ? v->frames : 0;
}

bool Mixer::PathPlaying(PathId path) const {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr) return false;
  return std::any_of(p->voices.begin(), p->voices.end(),
                     [](const ActiveVoice& v) { return v.playing; }) ||
         std::any_of(rendering_.begin(), rendering_.end(), [&](const RenderingVoice& r) {
           return r.serial == p->serial && !r.stopped && r.playing;
         });
}

int Mixer::VoiceCount() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto& path : paths_) n += static_cast<int>(path->voices.size());
  for (const RenderingVoice& r : rendering_) n += r.stopped ? 0 : 1;
  return n;
}

bool Mixer::SetPathVolume(PathId path, int32_t millibels, int32_t fade_ms) {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr || millibels < -9600 || millibels > 0) return false;
  p->target = millibels;
  if (fade_ms <= 0) {
    p->volume = millibels;
    p->gain = PathGain(p->volume);
    p->step = 0;
  } else {
    p->step = (p->target - p->volume) / (static_cast<double>(fade_ms) * rate_ / 1000.0);
  }
  return true;
}

bool Mixer::SetPathPan(PathId path, int32_t pan) {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr || pan < -10000 || pan > 10000) return false;
  p->pan = pan;
  p->Place();
  return true;
}

void Mixer::SetPathEffects(PathId path, int32_t bits) {
  // The new chain is made before the lock and the old one freed after it.
  std::vector<std::unique_ptr<Effect>> chain;
  for (EffectKind kind : EffectChainOf(bits)) chain.push_back(MakeEffect(kind, rate_));
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr) return;
  p->chain.swap(chain);
}

bool Mixer::SetEffectParams(PathId path, const EffectParams& params) {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr) return false;
  for (auto& effect : p->chain) {
    if (effect->Kind() == KindOf(params)) return effect->SetParams(params);
  }
  return false;
}

bool Mixer::GetEffectParams(PathId path, EffectKind kind, EffectParams& params) const {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr) return false;
  for (auto& effect : p->chain) {
    if (effect->Kind() == kind) {
      params = effect->Params();
      return true;
    }
  }
  return false;
}

bool Mixer::SetSpatialPosition(PathId path, float x, float y, float z) {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr || !p->spatial || !Finite(x) || !Finite(y) || !Finite(z)) return false;
  p->place.position[0] = x, p->place.position[1] = y, p->place.position[2] = z;
  p->Place();
  return true;
}

bool Mixer::SetSpatialVelocity(PathId path, float x, float y, float z) {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr || !p->spatial || !Finite(x) || !Finite(y) || !Finite(z)) return false;
  p->place.velocity[0] = x, p->place.velocity[1] = y, p->place.velocity[2] = z;
  p->Place();
  return true;
}

bool Mixer::SetSpatialDistance(PathId path, float minimum, float maximum) {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr || !p->spatial) return false;
  // Each distance is taken on its own, as two separate calls would be.
  bool ok = true;
  if (minimum >= 0 && Finite(minimum)) {
    p->place.min_distance = minimum;
  } else {
    ok = false;
  }
  if (maximum > 0 && Finite(maximum)) {
    p->place.max_distance = maximum;
  } else {
    ok = false;
  }
  p->Place();
  return ok;
}

bool Mixer::SetSpatialCone(PathId path, int32_t inside, int32_t outside, float x, float y, float z,
                           int32_t outside_volume) {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr || !p->spatial) return false;
  bool ok = true;
  if (Finite(x) && Finite(y) && Finite(z)) {
    p->place.cone_orientation[0] = x, p->place.cone_orientation[1] = y;
    p->place.cone_orientation[2] = z;
  } else {
    ok = false;
  }
  if (inside >= 0 && outside <= 360 && inside <= outside) {
    p->place.inside_cone = inside, p->place.outside_cone = outside;
  } else {
    ok = false;
  }
  if (outside_volume >= -10000 && outside_volume <= 0) {
    p->place.outside_volume = outside_volume;
  } else {
    ok = false;
  }
  p->Place();
  return ok;
}

bool Mixer::GetSpatial(PathId path, Spatial& spatial) const {
  std::lock_guard lock(mutex_);
  Path* p = PathAt(path);
  if (p == nullptr || !p->spatial) return false;
  spatial = p->place;
  return true;
}

void Mixer::SetMasterVolume(int32_t millibels) {
  std::lock_guard lock(mutex_);
  master_gain_ = static_cast<float>(std::pow(10.0, (millibels - 1000) / 2000.0));
}

void Mixer::SetMasterTempo(double tempo) {
  std::lock_guard lock(mutex_);
  tempo_ = tempo;
}

double Mixer::MasterTempo() const {
  std::lock_guard lock(mutex_);
  return tempo_;
}

std::vector<float> Mixer::Render(int frames) {
  std::vector<float> out(2 * static_cast<size_t>(std::max(0, frames)));
  Render(out.data(), frames);
  return out;
}

void Mixer::Render(float* out, int frames) {
  std::lock_guard render(render_mutex_);
  for (int done = 0; done < frames; done += kBlock) {
    RenderBlock(out + 2 * done, std::min(kBlock, frames - done));
  }
}

void Mixer::RenderBlock(float* out, int frames) {
  {
    std::lock_guard lock(mutex_);
    TakeVoices();
  }
  // The voices render without the lock: a voice that takes long holds up
  // the sound, never the game.
  const size_t stride = 2 * kBlock;
  if (sums_.size() < rendering_paths_.size() * stride)
    sums_.resize(rendering_paths_.size() * stride);
  for (size_t g = 0; g < rendering_paths_.size(); ++g) {
    const RenderingPath& rp = rendering_paths_[g];
    float* buf = sums_.data() + g * stride;
    std::fill(buf, buf + 2 * frames, 0.0f);
    for (size_t k = rp.first; k < rp.first + rp.count; ++k) {
      RenderedVoice& v = rendering_voices_[k];
      v.more = v.voice->Render(buf, frames, rp.context);
      v.playing = v.voice->Playing();
    }
  }
  std::lock_guard lock(mutex_);
  std::fill(out, out + 2 * frames, 0.0f);
  ReturnVoices(out, frames);
  // Master gain, then a peak limiter: instant attack, so no sample passes
  // the limit, and a release of about 50 ms.
  for (int i = 0; i < 2 * frames; i += 2) {
    float l = out[i] * master_gain_, r = out[i + 1] * master_gain_;
    float peak = std::max(std::fabs(l), std::fabs(r));
    if (!(peak < 1e30f)) peak = 0, l = 0, r = 0;  // NaN or infinity from a voice
    limiter_envelope_ = peak > limiter_envelope_
                            ? peak
                            : limiter_envelope_ + (peak - limiter_envelope_) * limiter_release_;
    float g = limiter_envelope_ > kLimit ? kLimit / limiter_envelope_ : 1.0f;
    out[i] = l * g;
    out[i + 1] = r * g;
  }
}

void Mixer::TakeVoices() {
  rendering_.clear();
  rendering_voices_.clear();
  rendering_paths_.clear();
  for (size_t i = 0; i < paths_.size(); ++i) {
    Path& p = *paths_[i];
    if (!p.used || (p.voices.empty() && p.tail <= 0)) continue;
    rendering_paths_.push_back(
        RenderingPath{i, p.serial, RenderContext{rate_, p.follows_tempo ? tempo_ : 1.0, p.pitch},
                      rendering_.size(), p.voices.size()});
    for (ActiveVoice& v : p.voices) {
      rendering_.push_back(RenderingVoice{{v.id, v.frames, v.playing}, i, p.serial, false});
      rendering_voices_.push_back(RenderedVoice{std::move(v.voice), true, v.playing});
    }
    p.voices.clear();
  }
}

void Mixer::ReturnVoices(float* out, int frames) {
  for (size_t g = 0; g < rendering_paths_.size(); ++g) {
    const RenderingPath& rp = rendering_paths_[g];
    Path* p = PathAt(static_cast<PathId>(rp.path));
    const bool same = p != nullptr && p->serial == rp.serial;
    // Voices started meanwhile stay after those that were already there.
    const size_t started = same ? p->voices.size() : 0;
    for (size_t k = rp.first; k < rp.first + rp.count; ++k) {
      const RenderingVoice& r = rendering_[k];
      RenderedVoice& v = rendering_voices_[k];
      if (same && !r.stopped && v.more) {
        p->voices.push_back(ActiveVoice{{r.id, r.frames + frames, v.playing}, std::move(v.voice)});
      } else {
        // Ended, stopped or its path gone: freed by the next Play, off the
        // audio thread.
        if (r.id == primary_) primary_ = 0;
        retired_.push_back(std::move(v.voice));
      }
    }
    if (!same) continue;
    std::rotate(p->voices.begin(), p->voices.begin() + static_cast<std::ptrdiff_t>(started),
                p->voices.end());
    FinishPath(*p, sums_.data() + g * 2 * kBlock, out, frames);
  }
  rendering_.clear();
  rendering_voices_.clear();
  rendering_paths_.clear();
}

void Mixer::FinishPath(Path& p, float* buf, float* out, int frames) {
  if (p.voices.empty()) {
    if (p.tail == 0 && !p.chain.empty()) {
      p.tail = static_cast<int64_t>(kTailSeconds * rate_);
    } else {
      p.tail = std::max<int64_t>(0, p.tail - frames);
    }
  }
  if (p.spatial) {
    for (int i = 0; i < frames; ++i) {
      float m = 0.5f * (buf[2 * i] + buf[2 * i + 1]);
      buf[2 * i] = m;
      buf[2 * i + 1] = m;
    }
  }
  for (auto& effect : p.chain) effect->Process(buf, frames);
  // Gain at the start and end of the block, linear in amplitude between.
  const float g0 = p.gain;
  if (p.step != 0) {
    p.volume += p.step * frames;
    if ((p.step > 0 && p.volume >= p.target) || (p.step < 0 && p.volume <= p.target)) {
      p.volume = p.target;
      p.step = 0;
    }
    p.gain = PathGain(p.volume);
  }
  const float g1 = p.gain;
  const float left = p.left, right = p.right;
  const float dg = (g1 - g0) / static_cast<float>(frames);
  for (int i = 0; i < frames; ++i) {
    float g = g0 + dg * static_cast<float>(i + 1);
    out[2 * i] += buf[2 * i] * g * left;
    out[2 * i + 1] += buf[2 * i + 1] * g * right;
  }
}

}  // namespace platform::audio
