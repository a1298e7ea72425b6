// MIDI through FluidSynth: one General MIDI soundfont loaded once and shared
// by every MIDI segment, each segment with its own synthesizer so its path
// keeps its own volume, pan and effects; and a reader of Standard MIDI
// Files for their length.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Platform_Mixer.h"

namespace platform::audio {

// The soundfont file: $KELVO_SOUNDFONT when set, else the first General
// MIDI soundfont of Debian's packages that is there; empty when none is.
std::string SoundfontPath();
// True once the soundfont could be loaded (it is loaded on first use).
bool MidiAvailable();

// The Standard MIDI File inside `bytes`: the bytes themselves ("MThd"), or
// the data chunk of a RIFF MIDI file ("RMID"); empty when neither.
std::span<const unsigned char> StandardMidiData(std::span<const unsigned char> bytes);
// Playing time of a Standard MIDI File in milliseconds by its tempo map; -1
// when the file is malformed.
int64_t MidiLengthMs(std::span<const unsigned char> smf);

struct MidiTempoMap;

// A loaded MIDI segment. Each voice plays on a synthesizer of its own, so a
// sound started again while it plays sounds twice, as a wave would.
class MidiSegment final : public Segment {
 public:
  ~MidiSegment() override;
  // Null when `bytes` hold no Standard MIDI File the synthesizer's player
  // takes, or no soundfont is there.
  static std::shared_ptr<MidiSegment> Load(std::span<const unsigned char> bytes, int rate);
  // From `start_frame` on the file's tempo map (the master tempo aside). A
  // file whose music lasts no time gives a silent voice.
  std::unique_ptr<Voice> MakeVoice(bool loop, int64_t start_frame) override;
  // Playing time in milliseconds by the tempo map.
  int64_t LengthMs() const { return length_ms_; }

 private:
  MidiSegment();

  std::vector<unsigned char> smf_;
  int64_t length_ms_ = 0;
  std::shared_ptr<const MidiTempoMap> tempo_map_;
  int rate_ = kMixRate;
};

}  // namespace platform::audio
