// Decoders of sound files into the mixer's segments: what the sound loader
// reads (WAV in every encoding SDL reads, and MIDI), and what the media
// player opens (MIDI, and every file libsndfile reads, decoded whole).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/Platform_Mixer.h"

namespace platform::audio {

// What a sound file may hold to be decoded: a rate within DirectSound's
// buffer frequencies and at most ten minutes, as a video's sound. A file
// outside them is refused as a damaged one is, before anything is sized by
// its header.
inline constexpr int kMinSoundRate = 100;
inline constexpr int kMaxSoundRate = 200000;
inline constexpr int64_t kMaxSoundSeconds = 600;

// A RIFF WAVE file by its header.
bool IsWav(std::span<const unsigned char> bytes);

// The samples of a WAV file at `rate`, 1 or 2 channels (more are cut to
// two); nothing when SDL cannot read it.
std::optional<PcmData> DecodeWav(std::span<const unsigned char> bytes, int rate);

// What the sound loader makes of a file's bytes: a WAV or MIDI segment, null
// for anything else.
std::shared_ptr<Segment> LoadSegment(std::span<const unsigned char> bytes, int rate);

// A file opened by the media player, with its playing time.
struct MediaFile {
  std::shared_ptr<Segment> segment;
  int64_t length_ms = 0;
};
// MIDI files (by content) through FluidSynth; every other file through
// libsndfile, decoded whole at open so playing never reads the disk. Nothing when neither can read
// it.
std::optional<MediaFile> OpenMediaFile(const std::string& path, int rate);

}  // namespace platform::audio
