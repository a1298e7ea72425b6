// The sound player on our mixer and the MCI interpreter's media player.
#include "media/Sound_DirectX.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/Support_Number.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Audio.h"
#include "platform/Platform_AudioDecode.h"
#include "platform/Platform_File.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Mci.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"

namespace {

namespace audio = platform::audio;

// Gives callers numbered sound slots and plays them by one of two routes. Slots with a decoded
// segment play on their own mixer path, which the audio device pulls through the mixer's Render;
// slots of kind 3 share one media player driven by text commands, so one such file is open at a
// time. The slot table, mixer, media player and loop timer live in a single SoundPlayer.
// InitSoundSystem must succeed before anything reaches the mixer. Settings for a slot look up its
// path first and do nothing when it has none.
constexpr const char* kMediaAlias = "kelvo_media";
// The limit is exclusive: a name of 126 characters plays, one of 127 is refused with a message.
constexpr size_t kMaxMediaFileName = 127;

// The hidden media player: one file open at a time through the interpreter,
// under an alias of its own.
class MediaPlayer {
 public:
  // Opening closes the file opened before; a file that cannot be opened
  // leaves the player closed (nothing plays).
  void Open(const std::string& file_name) {
    Close();
    // The name is stored whether or not the opening succeeds and survives Close, so FileName tells
    // the file last tried, not that one is open.
    file_name_ = file_name;
    // The quotes keep a path with spaces together as one word of the command.
    open_ = platform::Mci().Execute("open \"" + file_name + "\" alias " + kMediaAlias).ok;
  }
  void Close() {
    if (open_) platform::Mci().Execute(std::string("close ") + kMediaAlias);
    open_ = false;
  }
  void Rewind() { Send("seek ", " to start"); }
  void Play() { Send("play ", ""); }
  void Stop() { Send("stop ", ""); }
  void SetMilliseconds() { Send("set ", " time format milliseconds"); }
  // The mode is compared as text; a closed player gives false without sending a command.
  bool Playing() { return open_ && Send("status ", " mode") == "playing"; }
  uint32_t LengthMs() {
    std::string reply = Send("status ", " length");
    uint32_t ms = 0;
    // A reply that does not start with a number, such as the empty one of a closed player, leaves
    // ms at 0, which PlaySoundSlot takes as "cannot be looped".
    std::from_chars(reply.data(), reply.data() + reply.size(), ms);
    return ms;
  }
  const std::string& FileName() const { return file_name_; }

 private:
  std::string Send(const char* verb, const char* rest) {
    // With nothing open the command is dropped, so callers may rewind, play and measure after a
    // failed Open without checking. Otherwise verb, alias and rest are joined as they stand, which
    // is why they carry their own spaces: "seek kelvo_media to start".
    if (!open_) return {};
    return platform::Mci().Send(std::string(verb) + kMediaAlias + rest);
  }
  std::string file_name_;
  bool open_ = false;
};

// A slot number is an index into slots. The media player and the loop timer are made and dropped
// together, but the mixer may be missing while they exist, when the audio device would not open.
// The master values outlive the mixer, so a new one can be given them.
struct SoundPlayer {
  std::vector<RSoundSample> slots;
  std::unique_ptr<audio::Mixer> mixer;  // the "performance"; none when sound could not start
  std::unique_ptr<MediaPlayer> media;
  std::unique_ptr<platform::Timer> loop_timer;
  std::string search_directory;
  int32_t master_volume = 0;
  double master_tempo = 1.0;
};

// Never destroyed: the device's thread renders the mixer until the sound
// system is closed (the end of a run closes it in order, ShutdownRunState),
// and no destructor at exit may reach the device or the MCI interpreter.
SoundPlayer& Player() {
  static SoundPlayer& player = *new SoundPlayer;
  return player;
}

// Null for a number out of range and for a freed slot. The pointer holds only until the slot list
// grows or is cleared.
RSoundSample* Used(int32_t slot) {
  auto& slots = Player().slots;
  if (slot < 0 || slot >= static_cast<int32_t>(slots.size())) return nullptr;
  RSoundSample& s = slots[static_cast<size_t>(slot)];
  return s.used ? &s : nullptr;
}

// A slot that plays on the mixer: its path, or -1.
audio::PathId MixerPath(int32_t slot) {
  RSoundSample* s = Used(slot);
  if (s == nullptr || s->kind == 3 || Player().mixer == nullptr) return -1;
  return s->audio_path;
}

// A slot that plays on a 3D path: its path, or -1.
audio::PathId SpatialPath(int32_t slot) {
  RSoundSample* s = Used(slot);
  return s != nullptr && s->kind == 2 ? MixerPath(slot) : -1;
}

// Looping in the media player is made of restarts: the timer's interval is the length of the file,
// and each tick plays it again from the start.
void OnLoopTimer() {
  MediaPlayer* media = Player().media.get();
  if (media == nullptr) return;
  media->Rewind();
  media->Play();
}

float F(double v) { return static_cast<float>(v); }

// The effect setters below pass their own parameter struct here; a slot without a mixer path
// ignores it.
void SetParams(int32_t slot, const audio::EffectParams& params) {
  audio::PathId path = MixerPath(slot);
  if (path >= 0) Player().mixer->SetEffectParams(path, params);
}

}  // namespace

bool InitSoundSystem(TRunnerForm*) {
  SoundPlayer& p = Player();
  // The media player marks a system that was initialised, even one that got no mixer, so a second
  // call closes the first before building anew.
  if (p.media != nullptr) CloseSoundSystem();
  p.slots.clear();
  p.media = std::make_unique<MediaPlayer>();
  p.loop_timer = std::make_unique<platform::Timer>(1000, false, OnLoopTimer);
  auto mixer = std::make_unique<audio::Mixer>(audio::kMixRate);
  // The device callback keeps this plain pointer. It stays valid when the unique_ptr is moved into
  // the player, since the mixer object itself does not move.
  audio::Mixer* raw = mixer.get();
  if (!platform::CurrentAudioDevice().Open(
          platform::AudioFormat{audio::kMixRate, 512},
          [raw](float* out, int frames) { raw->Render(out, frames); })) {
    platform::ShowMessage("Failed to initialize Direct Music Audio.", platform::MessageKind::Error);
    // The media player and timer stay, but p.mixer stays empty, so new slots become kind 3 and
    // files can still play through the media player.
    return false;
  }
  p.mixer = std::move(mixer);
  // Volume and tempo may have been set before there was a mixer; the stored values are applied
  // now.
  p.mixer->SetMasterVolume(p.master_volume);
  p.mixer->SetMasterTempo(p.master_tempo);
  platform::Mci().SetMixer(p.mixer.get());
  return true;
}

bool CloseSoundSystem() {
  SoundPlayer& p = Player();
  // Slots go first, while the mixer is still there to stop and destroy their paths.
  FreeAllSoundSlots();
  if (p.mixer != nullptr) {
    // The order matters: the interpreter drops its pointer and the device closes before the mixer
    // is destroyed, because the device callback renders through it.
    platform::Mci().SetMixer(nullptr);
    platform::CurrentAudioDevice().Close();
    p.mixer.reset();
  }
  if (p.media == nullptr) return false;
  if (p.media->Playing()) p.media->Stop();
  p.media->Close();
  p.media.reset();
  p.loop_timer.reset();
  return true;
}

void ResetSoundPlayer() {
  // Closing alone keeps the search directory and master values for a later start; the lines below
  // put those back as well.
  CloseSoundSystem();
  platform::Mci().CloseAll();
  SoundPlayer& p = Player();
  p.slots.clear();
  p.search_directory.clear();
  p.master_volume = 0;
  p.master_tempo = 1.0;
}

void SetSoundSearchDirectory(const std::string& folder) {
  if (Player().mixer != nullptr) Player().search_directory = folder;
}

const std::string& SoundSearchDirectory() { return Player().search_directory; }

int32_t NewSoundSlot(int32_t kind) {
  SoundPlayer& p = Player();
  size_t index = 0;
  while (index < p.slots.size() && p.slots[index].used) ++index;
  // The lowest free slot is reused: with 0 and 2 in use and 1 freed, the result is 1. The list
  // grows only when no slot is free, and growing can move the samples, so references taken earlier
  // are no longer valid.
  if (index == p.slots.size()) p.slots.emplace_back();
  // Without a mixer no path can be made, so whatever kind was asked for becomes a media player
  // slot.
  if (p.mixer == nullptr) kind = 3;
  RSoundSample& s = p.slots[index];
  s = RSoundSample{};
  s.used = true;
  s.kind = kind;
  // Kinds outside 0..3 (from sound_add) play as normal sounds and keep
  // their number.
  if (kind != 3) s.audio_path = p.mixer->CreatePath(kind == 2);
  return static_cast<int32_t>(index);
}

// Returns -1 only when the file does not exist. One that cannot be decoded still gets a slot, as
// kind 3, and whether it plays shows only in PlaySoundSlot.
int32_t LoadSoundFile(const std::string& file_name, int32_t kind) {
  const std::string path = platform::ResolvePath(file_name);
  if (!platform::FileExists(path)) return -1;
  int32_t slot = NewSoundSlot(kind);
  // Taken after NewSoundSlot, which may have moved the list.
  RSoundSample& s = Player().slots[static_cast<size_t>(slot)];
  if (s.kind != 3) {
    std::vector<unsigned char> bytes;
    if (platform::ReadWholeFile(path, bytes))
      s.segment = audio::LoadSegment(bytes, Player().mixer->Rate());
    if (s.segment == nullptr) {
      // What the loader cannot read plays through the media player.
      Player().mixer->DestroyPath(s.audio_path);
      // The path is gone, so its number is cleared; otherwise FreeSoundSlot would destroy it a
      // second time.
      s.audio_path = -1;
      s.kind = 3;
    }
  }
  if (s.kind == 3) s.file_name = file_name;
  return slot;
}

// Bytes in memory have no file name to give the media player, so kind 3 and undecodable data both
// end in -1. CSound::Prepare answers that by writing a temporary file and calling LoadSoundFile.
int32_t LoadSoundMemory(std::span<const unsigned char> data, int32_t kind) {
  SoundPlayer& p = Player();
  if (p.mixer == nullptr) return -1;
  int32_t slot = NewSoundSlot(kind);
  RSoundSample& s = p.slots[static_cast<size_t>(slot)];
  if (s.kind != 3) {
    s.segment = audio::LoadSegment(data, p.mixer->Rate());
    if (s.segment == nullptr) s.kind = 3;
  }
  if (s.kind != 3) return slot;
  // The slot still holds the path NewSoundSlot made, and freeing it destroys that path too.
  FreeSoundSlot(slot);
  return -1;
}

void FreeSoundSlot(int32_t slot) {
  RSoundSample* s = Used(slot);
  if (s == nullptr) return;
  // Stopping needs the slot's kind, path and file name, so it comes before they are wiped.
  StopSound(slot);
  if (s->audio_path >= 0 && Player().mixer != nullptr) Player().mixer->DestroyPath(s->audio_path);
  *s = RSoundSample{};
}

void FreeAllSoundSlots() {
  // Freeing leaves the list's length alone, so the count stays steady during the loop; the list is
  // emptied afterwards.
  for (int32_t i = 0; i < SoundSlotCount(); ++i) FreeSoundSlot(i);
  Player().slots.clear();
}

void PlaySoundSlot(int32_t slot, bool loop) {
  RSoundSample* s = Used(slot);
  if (s == nullptr) return;
  SoundPlayer& p = Player();
  if (s->kind != 3) {
    if (p.mixer != nullptr && s->segment != nullptr) {
      p.mixer->Play(s->audio_path, s->segment, loop, s->kind == 1);
    }
    return;
  }
  if (p.media == nullptr) return;
  if (s->file_name.size() >= kMaxMediaFileName) {
    platform::ShowMessage("Music file name too long for player.");
    return;
  }
  // Checked before the player is touched: a missing file leaves the current music running.
  if (!platform::FileExists(platform::ResolvePath(s->file_name))) return;
  MediaPlayer& media = *p.media;
  if (media.Playing()) media.Stop();
  // A file the player cannot open plays nothing; nothing escapes to the game.
  media.Open(s->file_name);
  media.Rewind();
  media.Play();
  // Set before the length is asked for, so that the reply is in milliseconds and can serve as the
  // timer's interval.
  media.SetMilliseconds();
  // Ends the loop of the file played before, also when the new one is not to loop.
  p.loop_timer->SetEnabled(false);
  uint32_t length = media.LengthMs();
  p.loop_timer->SetInterval(length);
  // A timer of no length would fire at every pump; such a file is not looped.
  if (loop && length > 0) p.loop_timer->SetEnabled(true);
}

void StopSound(int32_t slot) {
  RSoundSample* s = Used(slot);
  if (s == nullptr) return;
  SoundPlayer& p = Player();
  if (s->kind == 3) {
    // The media player is shared, so a slot may stop it only when the file last opened is its own.
    // Two slots with the same file name count as the same music here.
    if (p.media == nullptr || p.media->FileName() != s->file_name) return;
    if (p.media->Playing()) p.media->Stop();
    // Done even when nothing plays at this moment, or the next tick would start the file again.
    p.loop_timer->SetEnabled(false);
    return;
  }
  if (p.mixer != nullptr) p.mixer->StopPath(s->audio_path);
}

void StopAllSounds() {
  for (int32_t i = 0; i < SoundSlotCount(); ++i) StopSound(i);
}

bool SoundIsPlaying(int32_t slot) {
  RSoundSample* s = Used(slot);
  if (s == nullptr) return false;
  SoundPlayer& p = Player();
  if (s->kind == 3) {
    return p.media != nullptr && p.media->FileName() == s->file_name && p.media->Playing();
  }
  return p.mixer != nullptr && p.mixer->PathPlaying(s->audio_path);
}

void SetMasterVolume(double v) {
  // Maps 0..1 onto -10000..1000: 0.5 gives 5500 - 10000 = -4500, and 2 gives 12000, held at 1000.
  // The value is kept without a mixer too.
  int32_t value = number::RoundToInt32(v * 11000 - 10000);
  value = std::max(-10000, std::min(1000, value));
  Player().master_volume = value;
  if (Player().mixer != nullptr) Player().mixer->SetMasterVolume(value);
}

void SetMasterTempo(double t) {
  float tempo = static_cast<float>(t);
  if (!(tempo >= 0.01f)) tempo = 0.01f;  // NaN too
  if (tempo > 100.0f) tempo = 100.0f;
  Player().master_tempo = tempo;
  if (Player().mixer != nullptr) Player().mixer->SetMasterTempo(tempo);
}

void SetSoundVolume(int32_t slot, int32_t fade_ms, double v) {
  audio::PathId path = MixerPath(slot);
  if (path < 0) return;
  // Rounded to 32 bits, then lowered by 9600 in 64 bits and held there, so no
  // volume overflows; out of -9600..0 the mixer refuses it, as the platform
  // did.
  const int64_t millibels = int64_t{number::RoundToInt32(v * 9600)} - 9600;
  Player().mixer->SetPathVolume(path, static_cast<int32_t>(std::max<int64_t>(millibels, INT32_MIN)),
                                fade_ms);
}

void SetSoundPan(int32_t slot, double p) {
  audio::PathId path = MixerPath(slot);
  // Scales the pan by 10000, so -0.5 becomes -5000.
  if (path >= 0) Player().mixer->SetPathPan(path, number::RoundToInt32(p * 10000));
}

void SetSoundEffects(int32_t slot, int32_t bits) {
  audio::PathId path = MixerPath(slot);
  if (path < 0) return;
  // Bits above the nine effects change nothing; only such bits leave the
  // chain as it was.
  if (bits != 0 && audio::EffectChainOf(bits).empty()) return;
  // Zero bits get this far on purpose, passing an empty set of effects to the path.
  Player().mixer->SetPathEffects(path, bits);
}

void SetSoundChorus(int32_t slot, double wet_dry_mix, double depth, double feedback,
                    double frequency, int32_t waveform, double delay, int32_t phase) {
  SetParams(slot, audio::ChorusParams{F(wet_dry_mix), F(depth), F(feedback), F(frequency), waveform,
                                      F(delay), phase});
}

void SetSoundCompressor(int32_t slot, double gain, double attack, double release, double threshold,
                        double ratio, double predelay) {
  SetParams(slot, audio::CompressorParams{F(gain), F(attack), F(release), F(threshold), F(ratio),
                                          F(predelay)});
}

void SetSoundEcho(int32_t slot, double wet_dry_mix, double feedback, double left_delay,
                  double right_delay, int32_t pan_delay) {
  SetParams(slot, audio::EchoParams{F(wet_dry_mix), F(feedback), F(left_delay), F(right_delay),
                                    pan_delay});
}

void SetSoundFlanger(int32_t slot, double wet_dry_mix, double depth, double feedback,
                     double frequency, int32_t waveform, double delay, int32_t phase) {
  SetParams(slot, audio::FlangerParams{F(wet_dry_mix), F(depth), F(feedback), F(frequency),
                                       waveform, F(delay), phase});
}

void SetSoundGargle(int32_t slot, int32_t rate_hz, int32_t wave_shape) {
  SetParams(slot, audio::GargleParams{rate_hz, wave_shape});
}

void SetSoundEqualizer(int32_t slot, double center, double bandwidth, double gain) {
  SetParams(slot, audio::ParamEqParams{F(center), F(bandwidth), F(gain)});
}

void SetSoundReverb(int32_t slot, double in_gain, double reverb_mix, double reverb_time,
                    double high_freq_ratio) {
  SetParams(slot, audio::WavesReverbParams{F(in_gain), F(reverb_mix), F(reverb_time),
                                           F(high_freq_ratio)});
}

void SetSound3DPosition(int32_t slot, double x, double y, double z) {
  audio::PathId path = SpatialPath(slot);
  if (path >= 0) Player().mixer->SetSpatialPosition(path, F(x), F(y), F(z));
}

void SetSound3DVelocity(int32_t slot, double x, double y, double z) {
  audio::PathId path = SpatialPath(slot);
  if (path >= 0) Player().mixer->SetSpatialVelocity(path, F(x), F(y), F(z));
}

void SetSound3DDistance(int32_t slot, double minimum, double maximum) {
  audio::PathId path = SpatialPath(slot);
  // A negative minimum is raised to 0; the maximum is passed on as given.
  if (path >= 0) Player().mixer->SetSpatialDistance(path, F(std::max(minimum, 0.0)), F(maximum));
}

void SetSound3DCone(int32_t slot, int32_t inside, int32_t outside, double x, double y, double z,
                    double outside_volume) {
  audio::PathId path = SpatialPath(slot);
  if (path < 0) return;
  Player().mixer->SetSpatialCone(path, inside, outside, F(x), F(y), F(z),
                                 number::RoundToInt32(outside_volume * 10000 - 10000));
}

// Counts freed slots too, so it is a bound for slot numbers and not the number of sounds loaded.
int32_t SoundSlotCount() { return static_cast<int32_t>(Player().slots.size()); }

// Unlike Used, this also returns a freed slot, with its used flag false.
const RSoundSample* SoundSlot(int32_t slot) {
  if (slot < 0 || slot >= SoundSlotCount()) return nullptr;
  return &Player().slots[static_cast<size_t>(slot)];
}

platform::audio::Mixer* SoundMixer() { return Player().mixer.get(); }
int32_t MasterVolumeValue() { return Player().master_volume; }
double MasterTempoValue() { return Player().master_tempo; }

const std::string& MediaPlayerFileName() {
  // Gives the returned reference something lasting to point at when there is no media player.
  static const std::string none;
  return Player().media != nullptr ? Player().media->FileName() : none;
}

bool LoopTimerEnabled() { return Player().loop_timer != nullptr && Player().loop_timer->Enabled(); }

uint32_t LoopTimerInterval() {
  return Player().loop_timer != nullptr ? Player().loop_timer->Interval() : 0;
}
