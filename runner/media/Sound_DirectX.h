// The sound player: a table of playback slots, each one loaded sound ready to
// play on its own path of the mixer (kinds 0, 1 and 2), or by file name
// through the one hidden media player (kind 3), which a main-thread timer
// replays to loop it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Platform_Mixer.h"

class TRunnerForm;

// One playback slot.
struct RSoundSample {
  bool used = false;
  int32_t kind = 0;  // 0 normal, 1 background music, 2 3D, 3 multimedia
  std::shared_ptr<platform::audio::Segment> segment;  // none for kind 3
  platform::audio::PathId audio_path = -1;            // none for kind 3
  std::string file_name;                              // kind 3: the file the player opens
};

// Life cycle. InitSoundSystem starts (or restarts) the mixer on the active
// audio device; without any output it runs on SDL's silent driver, and
// only when even that fails does it show its message and leave every later
// slot to the media player. CloseSoundSystem frees every slot; false when
// nothing was started.
bool InitSoundSystem(TRunnerForm* form);
bool CloseSoundSystem();
// Closes the sound system and every MCI device, and takes the master volume,
// tempo and search folder back to their first values.
void ResetSoundPlayer();
// The folder where files a loaded sound refers to would be found. It is only
// remembered: sounds are read whole from the file or memory given, and the
// WAV and MIDI data the loader reads refer to no other file, so no lookup
// goes there.
void SetSoundSearchDirectory(const std::string& folder);
const std::string& SoundSearchDirectory();

// Slots.
int32_t NewSoundSlot(int32_t kind);
int32_t LoadSoundFile(const std::string& file_name, int32_t kind);
int32_t LoadSoundMemory(std::span<const unsigned char> data, int32_t kind);
void FreeSoundSlot(int32_t slot);
void FreeAllSoundSlots();

// Playback.
void PlaySoundSlot(int32_t slot, bool loop);
void StopSound(int32_t slot);
void StopAllSounds();
bool SoundIsPlaying(int32_t slot);

// Levels.
void SetMasterVolume(double v);
void SetMasterTempo(double t);
void SetSoundVolume(int32_t slot, int32_t fade_ms, double v);
void SetSoundPan(int32_t slot, double p);

// Effects.
void SetSoundEffects(int32_t slot, int32_t bits);
void SetSoundChorus(int32_t slot, double wet_dry_mix, double depth, double feedback,
                    double frequency, int32_t waveform, double delay, int32_t phase);
void SetSoundCompressor(int32_t slot, double gain, double attack, double release, double threshold,
                        double ratio, double predelay);
void SetSoundEcho(int32_t slot, double wet_dry_mix, double feedback, double left_delay,
                  double right_delay, int32_t pan_delay);
void SetSoundFlanger(int32_t slot, double wet_dry_mix, double depth, double feedback,
                     double frequency, int32_t waveform, double delay, int32_t phase);
void SetSoundGargle(int32_t slot, int32_t rate_hz, int32_t wave_shape);
void SetSoundEqualizer(int32_t slot, double center, double bandwidth, double gain);
void SetSoundReverb(int32_t slot, double in_gain, double reverb_mix, double reverb_time,
                    double high_freq_ratio);

// 3D (kind 2 only).
void SetSound3DPosition(int32_t slot, double x, double y, double z);
void SetSound3DVelocity(int32_t slot, double x, double y, double z);
void SetSound3DDistance(int32_t slot, double minimum, double maximum);
void SetSound3DCone(int32_t slot, int32_t inside, int32_t outside, double x, double y, double z,
                    double outside_volume);

// What the player holds (tests, benchmarks and the built-ins that read back).
int32_t SoundSlotCount();
const RSoundSample* SoundSlot(int32_t slot);
// The mixer while the sound system runs with one, else null.
platform::audio::Mixer* SoundMixer();
// The levels last set, in the player's units (mB and the tempo factor).
int32_t MasterVolumeValue();
double MasterTempoValue();
// The media player's file and loop timer.
const std::string& MediaPlayerFileName();
bool LoopTimerEnabled();
uint32_t LoopTimerInterval();
