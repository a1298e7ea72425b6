// FluidSynth behind the mixer's segments, and the MIDI file reader.
#include "platform/Platform_Midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/Platform_SystemLibrary.h"

namespace platform::audio {
namespace {

// FluidSynth is opened at the first MIDI file, not at start (see
// Platform_SystemLibrary.h).
#define KELVO_FLUIDSYNTH_FUNCTIONS(X)               \
  X(fluidsynth, delete_fluid_player)                \
  X(fluidsynth, delete_fluid_settings)              \
  X(fluidsynth, delete_fluid_sfont)                 \
  X(fluidsynth, delete_fluid_synth)                 \
  X(fluidsynth, fluid_player_add_mem)               \
  X(fluidsynth, fluid_player_get_current_tick)      \
  X(fluidsynth, fluid_player_get_status)            \
  X(fluidsynth, fluid_player_get_total_ticks)       \
  X(fluidsynth, fluid_player_play)                  \
  X(fluidsynth, fluid_player_seek)                  \
  X(fluidsynth, fluid_player_set_loop)              \
  X(fluidsynth, fluid_player_set_tempo)             \
  X(fluidsynth, fluid_player_stop)                  \
  X(fluidsynth, fluid_set_log_function)             \
  X(fluidsynth, fluid_settings_setint)              \
  X(fluidsynth, fluid_settings_setnum)              \
  X(fluidsynth, fluid_settings_setstr)              \
  X(fluidsynth, fluid_sfont_get_data)               \
  X(fluidsynth, fluid_sfont_get_name)               \
  X(fluidsynth, fluid_sfont_get_preset)             \
  X(fluidsynth, fluid_sfont_iteration_next)         \
  X(fluidsynth, fluid_sfont_iteration_start)        \
  X(fluidsynth, fluid_sfont_set_data)               \
  X(fluidsynth, fluid_synth_add_sfont)              \
  X(fluidsynth, fluid_synth_all_notes_off)          \
  X(fluidsynth, fluid_synth_get_active_voice_count) \
  X(fluidsynth, fluid_synth_get_sfont_by_id)        \
  X(fluidsynth, fluid_synth_program_reset)          \
  X(fluidsynth, fluid_synth_sfload)                 \
  X(fluidsynth, fluid_synth_system_reset)           \
  X(fluidsynth, fluid_synth_write_float)            \
  X(fluidsynth, new_fluid_player)                   \
  X(fluidsynth, new_fluid_settings)                 \
  X(fluidsynth, new_fluid_sfont)                    \
  X(fluidsynth, new_fluid_synth)

struct FluidSynthApi {
  KELVO_FLUIDSYNTH_FUNCTIONS(KELVO_LIBRARY_MEMBER)
};

FluidSynthApi fs;

// False when the library or a function is missing: then no MIDI file plays.
KELVO_LIBRARY_LOADER(LoadFluidSynth, FluidSynthApi, fs, KELVO_FLUIDSYNTH_FUNCTIONS,
                     KELVO_FLUIDSYNTH_LIBRARY)

// ---- the shared soundfont ---------------------------------------------

// The soundfont is loaded into a synthesizer of its own that never plays;
// every playing synthesizer reaches it through a proxy whose release leaves
// the shared one alone.
struct Library {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* owner = nullptr;
  fluid_sfont_t* sfont = nullptr;
};

Library* LoadLibrary() {
  static Library* library = [] {
    if (!LoadFluidSynth()) return static_cast<Library*>(nullptr);
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
      fs.fluid_set_log_function(level, nullptr, nullptr);
    }
    std::string path = SoundfontPath();
    if (path.empty()) return static_cast<Library*>(nullptr);
    auto* lib = new Library;
    lib->settings = fs.new_fluid_settings();
    fs.fluid_settings_setint(lib->settings, "synth.polyphony", 16);
    lib->owner = fs.new_fluid_synth(lib->settings);
    int id =
        lib->owner != nullptr ? fs.fluid_synth_sfload(lib->owner, path.c_str(), 0) : FLUID_FAILED;
    if (id == FLUID_FAILED) {
      if (lib->owner != nullptr) fs.delete_fluid_synth(lib->owner);
      fs.delete_fluid_settings(lib->settings);
      delete lib;
      return static_cast<Library*>(nullptr);
    }
    lib->sfont = fs.fluid_synth_get_sfont_by_id(lib->owner, id);
    return lib;
  }();
  return library;
}

fluid_sfont_t* Shared(fluid_sfont_t* proxy) {
  return static_cast<fluid_sfont_t*>(fs.fluid_sfont_get_data(proxy));
}
const char* ProxyName(fluid_sfont_t* proxy) { return fs.fluid_sfont_get_name(Shared(proxy)); }
fluid_preset_t* ProxyPreset(fluid_sfont_t* proxy, int bank, int program) {
  return fs.fluid_sfont_get_preset(Shared(proxy), bank, program);
}
void ProxyIterStart(fluid_sfont_t* proxy) { fs.fluid_sfont_iteration_start(Shared(proxy)); }
fluid_preset_t* ProxyIterNext(fluid_sfont_t* proxy) {
  return fs.fluid_sfont_iteration_next(Shared(proxy));
}
int ProxyFree(fluid_sfont_t* proxy) { return fs.delete_fluid_sfont(proxy); }

// ---- reading MIDI files -----------------------------------------------

uint32_t Be(std::span<const unsigned char> b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}
uint32_t Le32(std::span<const unsigned char> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A variable-length quantity at `at`; false past the end or beyond 4 bytes.
bool ReadVarLen(std::span<const unsigned char> b, size_t& at, size_t end, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    unsigned char c = b[at++];
    value = (value << 7) | (c & 0x7F);
    if ((c & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

std::string SoundfontPath() {
  if (const char* env = std::getenv("KELVO_SOUNDFONT"); env != nullptr && *env != '\0') {
    return std::filesystem::exists(env) ? std::string(env) : std::string();
  }
  for (const char* candidate :
       {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return {};
}

bool MidiAvailable() { return LoadLibrary() != nullptr; }

std::span<const unsigned char> StandardMidiData(std::span<const unsigned char> bytes) {
  if (bytes.size() >= 14 && std::memcmp(bytes.data(), "MThd", 4) == 0) return bytes;
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(bytes.data() + 8, "RMID", 4) == 0) {
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
      uint32_t size = Le32(bytes, at + 4);
      size_t body = at + 8;
      if (size > bytes.size() - body) break;
      if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
        auto smf = bytes.subspan(body, size);
        if (smf.size() >= 14 && std::memcmp(smf.data(), "MThd", 4) == 0) return smf;
        break;
      }
      at = body + size + (size & 1);
    }
  }
  return {};
}

// What the timing of a Standard MIDI File rests on: its division, its tempo
// changes in order and the tick of its last event.
struct MidiTempoMap {
  struct TempoChange {
    uint64_t tick;
    uint32_t micros_per_quarter;
  };
  uint32_t division = 0;
  std::vector<TempoChange> tempos;
  uint64_t last_tick = 0;

  bool Smpte() const { return (division & 0x8000) != 0; }
  // SMPTE time: frames per second times ticks per frame.
  uint64_t SmpteTicksPerSecond() const {
    int fps = -static_cast<int8_t>(division >> 8);
    return fps > 0 ? static_cast<uint64_t>(fps) * (division & 0xFF) : 0;
  }
  // Milliseconds from the start to `tick` (at most the last tick).
  int64_t MsAt(uint64_t tick_at) const {
    if (Smpte()) return static_cast<int64_t>(tick_at * 1000 / SmpteTicksPerSecond());
    double micros = 0;
    uint64_t tick = 0;
    uint32_t tempo = 500000;  // 120 beats a minute until told otherwise
    for (const TempoChange& change : tempos) {
      if (change.tick >= tick_at) break;
      micros += static_cast<double>(change.tick - tick) * tempo / division;
      tick = change.tick;
      tempo = change.micros_per_quarter;
    }
    micros += static_cast<double>(tick_at - tick) * tempo / division;
    return static_cast<int64_t>(micros / 1000.0);
  }
  // The tick reached `ms` milliseconds from the start, at most the last.
  uint64_t TickAt(int64_t ms) const {
    if (ms <= 0) return 0;
    if (Smpte()) {
      return std::min(last_tick, static_cast<uint64_t>(ms) * SmpteTicksPerSecond() / 1000);
    }
    const double target = static_cast<double>(ms) * 1000.0;
    double micros = 0;
    uint64_t tick = 0;
    uint32_t tempo = 500000;
    for (const TempoChange& change : tempos) {
      if (change.tick >= last_tick) break;
      double span = static_cast<double>(change.tick - tick) * tempo / division;
      if (micros + span >= target) break;
      micros += span;
      tick = change.tick;
      tempo = change.micros_per_quarter;
    }
    double more = (target - micros) * division / tempo;
    return std::min(last_tick, tick + static_cast<uint64_t>(more));
  }
};

namespace {

// The tempo map of a Standard MIDI File; nothing when it is malformed.
std::optional<MidiTempoMap> ReadTempoMap(std::span<const unsigned char> b) {
  if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0) return std::nullopt;
  uint32_t header = Be(b, 4, 4);
  if (header < 6 || header > b.size() - 8) return std::nullopt;
  uint32_t tracks = Be(b, 10, 2);
  MidiTempoMap map;
  map.division = Be(b, 12, 2);
  size_t at = 8 + header;
  for (uint32_t t = 0; t < tracks; ++t) {
    if (b.size() - at < 8) return std::nullopt;
    uint32_t length = Be(b, at + 4, 4);
    size_t start = at + 8;
    if (length > b.size() - start) return std::nullopt;
    size_t end = start + length;
    bool is_track = std::memcmp(b.data() + at, "MTrk", 4) == 0;
    at = end;
    if (!is_track) {
      --t;  // an unknown chunk is skipped and does not count
      continue;
    }
    size_t p = start;
    uint64_t tick = 0;
    unsigned char running = 0;
    while (p < end) {
      uint32_t delta;
      if (!ReadVarLen(b, p, end, delta)) return std::nullopt;
      tick += delta;
      if (p >= end) return std::nullopt;
      unsigned char status = b[p];
      if (status < 0x80) {
        if (running == 0) return std::nullopt;
        status = running;
      } else {
        ++p;
      }
      if (status == 0xFF) {
        if (p >= end) return std::nullopt;
        unsigned char type = b[p++];
        uint32_t len;
        if (!ReadVarLen(b, p, end, len) || len > end - p) return std::nullopt;
        // A tempo of 0 would stop time; the change is passed over.
        if (type == 0x51 && len == 3 && Be(b, p, 3) != 0) map.tempos.push_back({tick, Be(b, p, 3)});
        p += len;
        if (type == 0x2F) break;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t len;
        if (!ReadVarLen(b, p, end, len) || len > end - p) return std::nullopt;
        p += len;
      } else {
        running = status;
        int data = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change, channel pressure: 1
        if (end - p < static_cast<size_t>(data)) return std::nullopt;
        p += static_cast<size_t>(data);
      }
    }
    map.last_tick = std::max(map.last_tick, tick);
  }
  if (map.Smpte() ? map.SmpteTicksPerSecond() == 0 : map.division == 0) return std::nullopt;
  std::stable_sort(map.tempos.begin(), map.tempos.end(),
                   [](const MidiTempoMap::TempoChange& a, const MidiTempoMap::TempoChange& c) {
                     return a.tick < c.tick;
                   });
  return map;
}

}  // namespace

int64_t MidiLengthMs(std::span<const unsigned char> b) {
  std::optional<MidiTempoMap> map = ReadTempoMap(b);
  return map ? map->MsAt(map->last_tick) : -1;
}

// ---- segments and voices ----------------------------------------------

namespace {

// Where a play from `start_frame` at `rate` begins, in milliseconds of the
// file.
int64_t StartMs(int64_t start_frame, int rate, int64_t length_ms) {
  return std::clamp<int64_t>(start_frame * 1000 / rate, 0, length_ms);
}

// One playing synthesizer on the shared soundfont, with the file's player.
struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  double tempo = 1.0;  // the tempo the player was last given
  Synth() = default;
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;
  ~Synth() {
    if (player != nullptr) {
      fs.fluid_player_stop(player);
      fs.delete_fluid_player(player);
    }
    if (synth != nullptr) fs.delete_fluid_synth(synth);
    if (settings != nullptr) fs.delete_fluid_settings(settings);
  }
};

// Sends the player to `tick` before it renders its next sample. The events
// skipped (programs, controllers) still take effect, their notes do not, so a
// note sounding across the tick is not heard. A player not yet started plays
// the events at the tick; a playing one skips them too, so it goes one tick
// earlier.
bool SeekPlayer(fluid_player_t* player, uint64_t tick) {
  const bool playing = fs.fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
  const uint64_t to = playing && tick > 0 ? tick - 1 : tick;
  return fs.fluid_player_seek(player, static_cast<int>(std::min<uint64_t>(to, INT32_MAX))) ==
         FLUID_OK;
}

// Settings shared by every synthesizer of ours: the player keeps time by
// the samples rendered.
fluid_settings_t* NewSettings(int rate, int polyphony) {
  fluid_settings_t* settings = fs.new_fluid_settings();
  if (settings == nullptr) return nullptr;
  fs.fluid_settings_setnum(settings, "synth.sample-rate", rate);
  fs.fluid_settings_setint(settings, "synth.reverb.active", 0);
  fs.fluid_settings_setint(settings, "synth.chorus.active", 0);
  fs.fluid_settings_setint(settings, "synth.polyphony", polyphony);
  fs.fluid_settings_setstr(settings, "player.timing-source", "sample");
  return settings;
}

// Whether FluidSynth's player takes the file. It refuses some that the tempo
// map reads (SMPTE time, a tempo not three bytes long, damage of its own
// finding) and then plays nothing; it reads the file at its first tick.
bool PlayerTakes(const std::vector<unsigned char>& smf) {
  Synth probe;
  probe.settings = NewSettings(kMixRate, 1);
  if (probe.settings == nullptr) return false;
  probe.synth = fs.new_fluid_synth(probe.settings);
  if (probe.synth == nullptr) return false;
  probe.player = fs.new_fluid_player(probe.synth);
  if (probe.player == nullptr || fs.fluid_player_set_loop(probe.player, 1) != FLUID_OK ||
      fs.fluid_player_add_mem(probe.player, smf.data(), smf.size()) != FLUID_OK ||
      fs.fluid_player_play(probe.player) != FLUID_OK) {
    return false;
  }
  float frame[2];
  fs.fluid_synth_write_float(probe.synth, 1, frame, 0, 2, frame, 1, 2);
  return fs.fluid_player_get_status(probe.player) == FLUID_PLAYER_PLAYING;
}

// A synthesizer at `rate` playing `smf` once from `start_tick`; null when it
// cannot start. The player never repeats the file itself: its endless loop
// spins without end on a file it gives up on, so the voice repeats it.
std::unique_ptr<Synth> StartSynth(Library& library, const std::vector<unsigned char>& smf, int rate,
                                  uint64_t start_tick) {
  auto s = std::make_unique<Synth>();
  s->settings = NewSettings(rate, 96);
  if (s->settings == nullptr) return nullptr;
  fs.fluid_settings_setnum(s->settings, "synth.gain", 0.5);
  s->synth = fs.new_fluid_synth(s->settings);
  if (s->synth == nullptr) return nullptr;
  fluid_sfont_t* proxy =
      fs.new_fluid_sfont(ProxyName, ProxyPreset, ProxyIterStart, ProxyIterNext, ProxyFree);
  if (proxy == nullptr) return nullptr;
  fs.fluid_sfont_set_data(proxy, library.sfont);
  fs.fluid_synth_add_sfont(s->synth, proxy);
  fs.fluid_synth_program_reset(s->synth);
  s->player = fs.new_fluid_player(s->synth);
  if (s->player == nullptr) return nullptr;
  fs.fluid_player_set_loop(s->player, 1);
  fs.fluid_player_add_mem(s->player, smf.data(), smf.size());
  if (start_tick > 0 && !SeekPlayer(s->player, start_tick)) return nullptr;
  if (fs.fluid_player_play(s->player) != FLUID_OK) return nullptr;
  return s;
}

// The voice keeps its own musical clock from the file's tempo map and the
// master tempo: it plays until the file's length has gone by, then lets the
// notes still sounding ring out; looping, it starts the file again there.
class MidiVoice final : public Voice {
 public:
  MidiVoice(std::unique_ptr<Synth> synth, std::shared_ptr<const MidiTempoMap> tempo_map,
            int64_t length_ms, int64_t start_ms, int rate, bool loop)
      : synth_(std::move(synth)),
        tempo_map_(std::move(tempo_map)),
        length_ms_(length_ms),
        rate_(rate),
        loop_(loop),
        music_ms_(static_cast<double>(start_ms)) {
    // A play from the end has nothing left to sound.
    if (!loop_ && music_ms_ >= static_cast<double>(length_ms_)) Finish();
  }
  bool Render(float* out, int frames, const RenderContext& context) override {
    Synth& s = *synth_;
    if (context.tempo != s.tempo) {
      s.tempo = context.tempo;
      fs.fluid_player_set_tempo(s.player, FLUID_PLAYER_TEMPO_INTERNAL, s.tempo);
    }
    scratch_.resize(2 * static_cast<size_t>(frames));
    fs.fluid_synth_write_float(s.synth, frames, scratch_.data(), 0, 2, scratch_.data(), 1, 2);
    for (int i = 0; i < 2 * frames; ++i) out[i] += scratch_[static_cast<size_t>(i)];
    if (playing_) {
      music_ms_ += frames * 1000.0 / context.rate * context.tempo;
      if (music_ms_ >= static_cast<double>(length_ms_)) {
        if (!loop_) {
          Finish();
        } else if (PlayerAtEnd() || music_ms_ >= static_cast<double>(length_ms_) + 1000.0) {
          Repeat();
        }
      }
      return true;
    }
    ring_frames_ += frames;
    return ring_frames_ < 2 * context.rate && fs.fluid_synth_get_active_voice_count(s.synth) > 0;
  }
  bool Playing() const override { return playing_; }
  // The synthesizer is reset to how a new one starts and the player sent to
  // the tick, with nothing made or freed.
  bool Rewind(int64_t start_frame) override {
    Synth& s = *synth_;
    const int64_t start_ms = StartMs(start_frame, rate_, length_ms_);
    fs.fluid_synth_system_reset(s.synth);
    const uint64_t tick = tempo_map_->TickAt(start_ms);
    if (fs.fluid_player_get_status(s.player) == FLUID_PLAYER_PLAYING) {
      if (!SeekPlayer(s.player, tick)) return false;
    } else {
      // A stopped player keeps a seek to where it stopped, which only a seek
      // made before it plays again replaces; once started again it skips the
      // events at the tick, as a playing one does.
      const int to = static_cast<int>(std::min<uint64_t>(tick > 0 ? tick - 1 : 0, INT32_MAX));
      if (fs.fluid_player_seek(s.player, to) != FLUID_OK ||
          fs.fluid_player_play(s.player) != FLUID_OK)
        return false;
    }
    playing_ = true;
    music_ms_ = static_cast<double>(start_ms);
    ring_frames_ = 0;
    if (!loop_ && music_ms_ >= static_cast<double>(length_ms_)) Finish();
    return true;
  }

 private:
  // Whether the player has played its file to the end. It runs a little
  // behind the clock, and a seek made before it gets there is lost.
  bool PlayerAtEnd() const {
    fluid_player_t* player = synth_->player;
    return fs.fluid_player_get_current_tick(player) >= fs.fluid_player_get_total_ticks(player);
  }
  // From the start again, at most once a render, so a file however short
  // never holds the render up; the notes still held are let go as at the
  // file's end. A player that has not got to the end a second after the
  // clock is sent back all the same.
  void Repeat() {
    Synth& s = *synth_;
    fs.fluid_synth_all_notes_off(s.synth, -1);
    fs.fluid_player_seek(s.player, 0);
    if (fs.fluid_player_get_status(s.player) != FLUID_PLAYER_PLAYING)
      fs.fluid_player_play(s.player);
    music_ms_ = 0;
  }
  void Finish() {
    playing_ = false;
    fs.fluid_player_stop(synth_->player);
    fs.fluid_synth_all_notes_off(synth_->synth, -1);
  }

  std::unique_ptr<Synth> synth_;
  std::shared_ptr<const MidiTempoMap> tempo_map_;
  int64_t length_ms_;
  int rate_;
  bool loop_;
  bool playing_ = true;
  double music_ms_;
  int64_t ring_frames_ = 0;
  std::vector<float> scratch_;
};

// The voice of a file whose music lasts no time: nothing sounds, and looped
// it plays on in silence until it is stopped.
class SilentVoice final : public Voice {
 public:
  explicit SilentVoice(bool loop) : loop_(loop) {}
  bool Render(float*, int, const RenderContext&) override { return loop_; }
  bool Playing() const override { return loop_; }
  bool Rewind(int64_t) override { return true; }

 private:
  bool loop_;
};

}  // namespace

MidiSegment::MidiSegment() = default;
MidiSegment::~MidiSegment() = default;

std::shared_ptr<MidiSegment> MidiSegment::Load(std::span<const unsigned char> bytes, int rate) {
  std::span<const unsigned char> smf = StandardMidiData(bytes);
  if (smf.empty()) return nullptr;
  std::optional<MidiTempoMap> map = ReadTempoMap(smf);
  if (!map) return nullptr;
  if (LoadLibrary() == nullptr) return nullptr;
  std::shared_ptr<MidiSegment> segment(new MidiSegment);
  segment->smf_.assign(smf.begin(), smf.end());
  segment->length_ms_ = map->MsAt(map->last_tick);
  // What lasts no time plays as silence; what the player refuses is not
  // loaded, as a damaged file is not.
  if (segment->length_ms_ > 0 && !PlayerTakes(segment->smf_)) return nullptr;
  segment->tempo_map_ = std::make_shared<const MidiTempoMap>(std::move(*map));
  segment->rate_ = rate;
  return segment;
}

std::unique_ptr<Voice> MidiSegment::MakeVoice(bool loop, int64_t start_frame) {
  if (length_ms_ <= 0) return std::make_unique<SilentVoice>(loop);
  Library* library = LoadLibrary();
  if (library == nullptr) return nullptr;
  const int64_t start_ms = StartMs(start_frame, rate_, length_ms_);
  std::unique_ptr<Synth> synth = StartSynth(*library, smf_, rate_, tempo_map_->TickAt(start_ms));
  if (synth == nullptr) return nullptr;
  return std::make_unique<MidiVoice>(std::move(synth), tempo_map_, length_ms_, start_ms, rate_,
                                     loop);
}

}  // namespace platform::audio
