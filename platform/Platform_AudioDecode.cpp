// WAV through SDL, MIDI through FluidSynth, other media files through
// libsndfile; SDL's audio streams convert rates.
#include "platform/Platform_AudioDecode.h"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Platform_File.h"
#include "platform/Platform_Midi.h"
#include "platform/Platform_SystemLibrary.h"

namespace platform::audio {
namespace {

bool RateAllowed(int64_t rate) { return rate >= kMinSoundRate && rate <= kMaxSoundRate; }
// Whether `frames` at an allowed `rate` last no longer than allowed.
bool LengthAllowed(int64_t frames, int64_t rate) {
  return frames >= 0 && frames <= kMaxSoundSeconds * rate;
}

// Converts interleaved float frames from `from_rate` to `to_rate`, channels
// kept. SDL's resampler keeps back the last stretch of its input even when
// flushed, so Finish feeds it silence and the output is cut to the length the
// input had.
class RateConverter {
 public:
  RateConverter(int channels, int from_rate, int to_rate)
      : channels_(channels),
        from_rate_(from_rate),
        to_rate_(to_rate),
        stream_(from_rate == to_rate
                    ? nullptr
                    : SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels), from_rate,
                                         AUDIO_F32SYS, static_cast<Uint8>(channels), to_rate)) {}
  ~RateConverter() {
    if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
  }
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;
  void Put(const float* samples, int frames) {
    in_frames_ += frames;
    if (stream_ == nullptr) {
      pending_.insert(pending_.end(), samples, samples + frames * channels_);
    } else {
      SDL_AudioStreamPut(stream_, samples, frames * FrameBytes());
    }
  }
  // No more input comes.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    expected_ = in_frames_ * to_rate_ / from_rate_;
    if (stream_ == nullptr) return;
    std::vector<float> silence(static_cast<size_t>(4096 * channels_), 0.0f);
    SDL_AudioStreamPut(stream_, silence.data(), 4096 * FrameBytes());
    SDL_AudioStreamFlush(stream_);
  }
  // Frames ready to take.
  int64_t Available() const {
    int64_t held = stream_ == nullptr ? static_cast<int64_t>(pending_.size()) / channels_
                                      : SDL_AudioStreamAvailable(stream_) / FrameBytes();
    return finished_ ? std::min(held, expected_ - out_frames_) : held;
  }
  // Takes up to `frames` frames; returns how many.
  int Get(float* out, int frames) {
    if (finished_) frames = static_cast<int>(std::min<int64_t>(frames, expected_ - out_frames_));
    int done = 0;
    if (stream_ == nullptr) {
      done = static_cast<int>(
          std::min<int64_t>(frames, static_cast<int64_t>(pending_.size()) / channels_));
      std::copy_n(pending_.begin(), done * channels_, out);
      pending_.erase(pending_.begin(), pending_.begin() + done * channels_);
    } else {
      // SDL may hand out less than it holds at one call.
      while (done < frames) {
        int got =
            SDL_AudioStreamGet(stream_, out + done * channels_, (frames - done) * FrameBytes());
        if (got <= 0) break;
        done += got / FrameBytes();
      }
    }
    out_frames_ += done;
    return done;
  }

 private:
  int FrameBytes() const { return channels_ * static_cast<int>(sizeof(float)); }

  int channels_;
  int64_t from_rate_, to_rate_;
  SDL_AudioStream* stream_;
  std::vector<float> pending_;
  bool finished_ = false;
  int64_t in_frames_ = 0, out_frames_ = 0, expected_ = 0;
};

// libsndfile (and the codecs it needs) is opened at the first file it reads,
// not at start (see Platform_SystemLibrary.h).
#define KELVO_SNDFILE_FUNCTIONS(X) \
  X(sndfile, sf_open)              \
  X(sndfile, sf_readf_float)       \
  X(sndfile, sf_close)

struct SndFileApi {
  KELVO_SNDFILE_FUNCTIONS(KELVO_LIBRARY_MEMBER)
};

SndFileApi sndfile_api;

// False when the library or a function is missing: then only the files SDL
// reads play.
KELVO_LIBRARY_LOADER(LoadSndFile, SndFileApi, sndfile_api, KELVO_SNDFILE_FUNCTIONS,
                     KELVO_SNDFILE_LIBRARY)

// The samples of a file libsndfile reads, at `rate`, its first two channels
// kept, and its playing time; nothing when it cannot be read.
std::optional<PcmData> DecodeSndFile(const std::string& path, int rate, int64_t& length_ms) {
  if (!LoadSndFile()) return std::nullopt;
  const SndFileApi& sf = sndfile_api;
  SF_INFO info{};
  SNDFILE* file = sf.sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return std::nullopt;
  // The header's length is checked before it is multiplied, and what is
  // read is held to the same length, whatever the header said.
  if (info.channels <= 0 || info.channels > 1024 || !RateAllowed(info.samplerate) ||
      !LengthAllowed(info.frames, info.samplerate)) {
    sf.sf_close(file);
    return std::nullopt;
  }
  length_ms = static_cast<int64_t>(info.frames) * 1000 / info.samplerate;
  const int channels = std::min(info.channels, 2);
  RateConverter converter(channels, info.samplerate, rate);
  constexpr int kChunk = 4096;
  std::vector<float> read(static_cast<size_t>(kChunk * info.channels));
  int64_t total = 0;
  sf_count_t got;
  while ((got = sf.sf_readf_float(file, read.data(), kChunk)) > 0) {
    total += got;
    if (!LengthAllowed(total, info.samplerate)) {
      sf.sf_close(file);
      return std::nullopt;
    }
    if (info.channels > 2) {
      // Only the first two channels are kept.
      for (sf_count_t i = 0; i < got; ++i) {
        read[static_cast<size_t>(2 * i)] = read[static_cast<size_t>(i * info.channels)];
        read[static_cast<size_t>(2 * i + 1)] = read[static_cast<size_t>(i * info.channels + 1)];
      }
    }
    converter.Put(read.data(), static_cast<int>(got));
  }
  sf.sf_close(file);
  converter.Finish();
  PcmData pcm;
  pcm.channels = channels;
  pcm.samples.resize(static_cast<size_t>(converter.Available() * channels));
  int frames = converter.Get(pcm.samples.data(), static_cast<int>(converter.Available()));
  pcm.samples.resize(static_cast<size_t>(frames * channels));
  return pcm;
}

}  // namespace

bool IsWav(std::span<const unsigned char> bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

std::optional<PcmData> DecodeWav(std::span<const unsigned char> bytes, int rate) {
  if (!IsWav(bytes) || bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (rw == nullptr) return std::nullopt;
  SDL_AudioSpec spec{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length) == nullptr) return std::nullopt;
  // The rate from the header sizes the resampled samples: it and the length
  // are checked first.
  const int64_t frame_bytes =
      int64_t{SDL_AUDIO_BITSIZE(spec.format) / 8} * std::max<int64_t>(spec.channels, 1);
  if (!RateAllowed(spec.freq) || frame_bytes <= 0 ||
      !LengthAllowed(int64_t{length} / frame_bytes, spec.freq)) {
    SDL_FreeWAV(buffer);
    return std::nullopt;
  }
  PcmData pcm;
  pcm.channels = spec.channels >= 2 ? 2 : 1;
  // Format and channels by SDL at the file's rate, then the rate.
  SDL_AudioStream* to_float =
      SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS,
                         static_cast<Uint8>(pcm.channels), spec.freq);
  bool ok = to_float != nullptr &&
            SDL_AudioStreamPut(to_float, buffer, static_cast<int>(length)) == 0 &&
            SDL_AudioStreamFlush(to_float) == 0;
  SDL_FreeWAV(buffer);
  std::vector<float> converted;
  if (ok) {
    std::vector<float> piece(4096);
    int got;
    while ((got = SDL_AudioStreamGet(to_float, piece.data(),
                                     static_cast<int>(piece.size() * sizeof(float)))) > 0) {
      converted.insert(converted.end(), piece.begin(),
                       piece.begin() + got / static_cast<int>(sizeof(float)));
    }
  }
  if (to_float != nullptr) SDL_FreeAudioStream(to_float);
  if (ok) {
    const int frames = static_cast<int>(converted.size() / static_cast<size_t>(pcm.channels));
    RateConverter rate_converter(pcm.channels, spec.freq, rate);
    rate_converter.Put(converted.data(), frames);
    rate_converter.Finish();
    pcm.samples.resize(static_cast<size_t>(rate_converter.Available() * pcm.channels));
    int got = rate_converter.Get(pcm.samples.data(), static_cast<int>(rate_converter.Available()));
    pcm.samples.resize(static_cast<size_t>(got * pcm.channels));
  }
  if (!ok) return std::nullopt;
  return pcm;
}

std::shared_ptr<Segment> LoadSegment(std::span<const unsigned char> bytes, int rate) {
  if (IsWav(bytes)) {
    std::optional<PcmData> pcm = DecodeWav(bytes, rate);
    if (!pcm) return nullptr;
    return std::make_shared<PcmSegment>(std::move(*pcm));
  }
  if (!StandardMidiData(bytes).empty()) return MidiSegment::Load(bytes, rate);
  return nullptr;
}

std::optional<MediaFile> OpenMediaFile(const std::string& path, int rate) {
  // A FIFO or device a game names is never opened: reading its head would
  // hold the runner until something writes to it.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::vector<unsigned char> head;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    head.resize(12);
    in.read(reinterpret_cast<char*>(head.data()), 12);
    head.resize(static_cast<size_t>(in.gcount()));
  }
  bool midi = (head.size() >= 4 && std::memcmp(head.data(), "MThd", 4) == 0) ||
              (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
               std::memcmp(head.data() + 8, "RMID", 4) == 0);
  if (midi) {
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes)) return std::nullopt;
    auto segment = MidiSegment::Load(bytes, rate);
    if (segment == nullptr) return std::nullopt;
    return MediaFile{segment, segment->LengthMs()};
  }
  int64_t length_ms = 0;
  std::optional<PcmData> pcm = DecodeSndFile(path, rate, length_ms);
  if (!pcm) return std::nullopt;
  return MediaFile{std::make_shared<PcmSegment>(std::move(*pcm)), length_ms};
}

}  // namespace platform::audio
