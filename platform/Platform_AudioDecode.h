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
