// The sound built-ins.
#include "functions/Function_Sound.h"

#include <optional>
#include <string>

#include "base/Support_Number.h"
#include "media/Sound_DirectX.h"
#include "media/Sound_Main.h"
#include "media/Support_CD.h"
#include "platform/Platform_Mci.h"
#include "script/Code_Error.h"

namespace function_sound {
namespace {

// Turns script calls into calls on the sound player, the sound table and CD audio. Each handler
// reads its arguments by position, as rounded integers through Int or as plain reals, and passes
// them on; the table near the end ties a script name to its handler and argument count. Handlers
// that shape one sound go through Slot first, which reports a missing sound and gives nothing, so
// the handler then does nothing. Handlers without an answer leave the result untouched. The three
// functions after the namespace do the index lookup for play, stop and the playing test, for these
// handlers and for other callers.
int32_t Int(const RValue* args, int i) { return number::RoundToInt32(args[i].real); }
double Real(const RValue* args, int i) { return args[i].real; }

constexpr const char* kNoSuchSound = "Sound does not exist.";

// The slot of the sound that argument 0 names (prepared on first use; -1
// when it cannot be); nothing, with the report, when no sound is there.
std::optional<int32_t> Slot(const RValue* args) {
  // The index is rounded first, so a script value just off a whole number still finds its sound.
  CSound* sound = GetSound(Int(args, 0));
  if (sound == nullptr) {
    ReportRuntimeError(kNoSuchSound, false);
    return std::nullopt;
  }
  // An optional holding -1 still tests true, so a sound that could not be prepared passes the
  // callers' if, and the player function is called with slot -1 and no report from here.
  return sound->GetSlot();
}

// Scripts get truth values as reals: 1 for true, 0 for false.
void SetTruth(RValue& result, bool truth) { result.SetReal(truth ? 1 : 0); }

void F_SoundPlay(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The report covers only an index that names no sound. PlaySoundResource also gives true when
  // the slot is -1, so a sound that could not be prepared brings no report here.
  if (!PlaySoundResource(Int(args, 0), false)) ReportRuntimeError(kNoSuchSound, false);
}

void F_SoundLoop(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!PlaySoundResource(Int(args, 0), true)) ReportRuntimeError(kNoSuchSound, false);
}

void F_SoundStop(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!StopSoundResource(Int(args, 0))) ReportRuntimeError(kNoSuchSound, false);
}

// Takes no index and looks nothing up, so there is no missing sound to report.
void F_SoundStopAll(CInstance*, CInstance*, int, const RValue*, RValue&) { StopAllSounds(); }

void F_SoundIsPlaying(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Unlike play and stop, asking about a missing sound is no error: the script simply gets 0.
  SetTruth(result, SoundResourcePlaying(Int(args, 0)));
}

void F_SoundVolume(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The middle argument is the fade time, so a plain volume change is the call sound_fade makes
  // with a time of 0.
  if (auto slot = Slot(args)) SetSoundVolume(*slot, 0, Real(args, 1));
}

void F_SoundFade(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The script gives the volume before the time, but SetSoundVolume takes the time first. A call
  // with (5, 0.5, 1000) becomes SetSoundVolume(slot of 5, 1000, 0.5).
  if (auto slot = Slot(args)) SetSoundVolume(*slot, Int(args, 2), Real(args, 1));
}

void F_SoundPan(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args)) SetSoundPan(*slot, Real(args, 1));
}

void F_SoundBackgroundTempo(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Argument 0 is the tempo itself, not a sound index, so Slot must not be used here.
  SetMasterTempo(Real(args, 0));
}

void F_SoundGlobalVolume(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // As with the tempo, the setting belongs to no single sound and argument 0 is the volume.
  SetMasterVolume(Real(args, 0));
}

void F_SoundSetSearchDirectory(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetSoundSearchDirectory(args[0].string.str());
}

void F_SoundEffectSet(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Argument 1 is rounded to one integer and passed on whole; nothing here checks its range.
  if (auto slot = Slot(args)) SetSoundEffects(*slot, Int(args, 1));
}

void F_SoundEffectChorus(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args)) {
    // Script order is kept, but arguments 5 and 7 are rounded to integers while the others keep
    // their fractions. Swapping Int and Real here would still compile and silently change the
    // values.
    SetSoundChorus(*slot, Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4), Int(args, 5),
                   Real(args, 6), Int(args, 7));
  }
}

void F_SoundEffectCompressor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args)) {
    // All six settings stay real, so none is rounded.
    SetSoundCompressor(*slot, Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4),
                       Real(args, 5), Real(args, 6));
  }
}

void F_SoundEffectEcho(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args)) {
    // Only the last setting, argument 5, is an integer.
    SetSoundEcho(*slot, Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4), Int(args, 5));
  }
}

void F_SoundEffectFlanger(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args)) {
    // The same mix as for chorus: integers at 5 and 7, reals elsewhere.
    SetSoundFlanger(*slot, Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4), Int(args, 5),
                    Real(args, 6), Int(args, 7));
  }
}

void F_SoundEffectGargle(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Both settings are integers, so fractions from the script are rounded.
  if (auto slot = Slot(args)) SetSoundGargle(*slot, Int(args, 1), Int(args, 2));
}

void F_SoundEffectEqualizer(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args)) SetSoundEqualizer(*slot, Real(args, 1), Real(args, 2), Real(args, 3));
}

void F_SoundEffectReverb(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args)) {
    // Four reals in script order; argument 0 has already been used up by Slot.
    SetSoundReverb(*slot, Real(args, 1), Real(args, 2), Real(args, 3), Real(args, 4));
  }
}

void F_Sound3DSetSoundPosition(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args))
    SetSound3DPosition(*slot, Real(args, 1), Real(args, 2), Real(args, 3));
}

void F_Sound3DSetSoundVelocity(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args))
    SetSound3DVelocity(*slot, Real(args, 1), Real(args, 2), Real(args, 3));
}

void F_Sound3DSetSoundDistance(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (auto slot = Slot(args)) SetSound3DDistance(*slot, Real(args, 1), Real(args, 2));
}

void F_Sound3DSetSoundCone(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The script gives the orientation first and the angles after it.
  if (auto slot = Slot(args)) {
    // For example (7, 1, 0, 0, 30, 60, 0.5) becomes (slot of 7, 30, 60, 1, 0, 0, 0.5): the angles
    // move to the front as integers, and the last value stays last.
    SetSound3DCone(*slot, Int(args, 4), Int(args, 5), Real(args, 1), Real(args, 2), Real(args, 3),
                   Real(args, 6));
  }
}

// From here on the handlers deal with the CD, so none calls Slot, and argument 0, where there is
// one, is a CD value.
void F_CdInit(CInstance*, CInstance*, int, const RValue*, RValue&) { InitCd(); }
void F_CdPresent(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetTruth(result, CdPresent());
}
void F_CdNumber(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(CdTrackCount());
}
void F_CdPlaying(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetTruth(result, CdPlaying());
}
void F_CdPaused(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetTruth(result, CdPaused());
}
void F_CdTrack(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(CdCurrentTrack());
}
void F_CdLength(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(CdLength());
}
void F_CdTrackLength(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The track number is only rounded here; whether such a track exists is left to CdTrackLength.
  result.SetReal(CdTrackLength(Int(args, 0)));
}
void F_CdPosition(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(CdPosition());
}
void F_CdTrackPosition(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(CdTrackPosition());
}
void F_CdPlay(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  PlayCd(Int(args, 0), Int(args, 1));
}
void F_CdStop(CInstance*, CInstance*, int, const RValue*, RValue&) { StopCd(); }
void F_CdPause(CInstance*, CInstance*, int, const RValue*, RValue&) { PauseCd(); }
void F_CdResume(CInstance*, CInstance*, int, const RValue*, RValue&) { ResumeCd(); }
void F_CdSetPosition(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetCdPosition(Int(args, 0));
}
void F_CdSetTrackPosition(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetCdTrackPosition(Int(args, 0));
}
void F_CdOpenDoor(CInstance*, CInstance*, int, const RValue*, RValue&) { OpenCdDoor(); }
void F_CdCloseDoor(CInstance*, CInstance*, int, const RValue*, RValue&) { CloseCdDoor(); }

void F_MciCommand(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // A reply buffer of 256 of which 255 are offered: the reply up to its
  // first zero, at most 255 characters.
  std::string reply = platform::SendMci(args[0].string.view());
  // Without a zero, find gives npos, the largest size_t, so the minimum falls to 255. A reply of
  // "on", a zero and more text is cut to 2 characters; 300 characters without a zero are cut to
  // 255; a shorter reply stays whole, as substr stops at its end.
  reply = reply.substr(0, std::min(reply.find('\0'), size_t{255}));
  result.SetString(RString(reply));
}

// The number in a row must cover the highest argument its handler reads, because the handlers
// ignore the count they are passed. sound_effect_chorus reads up to args[7], hence 8.
constexpr RFunctionRow kRows[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundPan, 2},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1},
    {"sound_effect_set", F_SoundEffectSet, 2},
    {"sound_effect_chorus", F_SoundEffectChorus, 8},
    {"sound_effect_compressor", F_SoundEffectCompressor, 7},
    {"sound_effect_echo", F_SoundEffectEcho, 6},
    {"sound_effect_flanger", F_SoundEffectFlanger, 8},
    {"sound_effect_gargle", F_SoundEffectGargle, 3},
    {"sound_effect_equalizer", F_SoundEffectEqualizer, 4},
    {"sound_effect_reverb", F_SoundEffectReverb, 5},
    {"sound_3d_set_sound_position", F_Sound3DSetSoundPosition, 4},
    {"sound_3d_set_sound_velocity", F_Sound3DSetSoundVelocity, 4},
    {"sound_3d_set_sound_distance", F_Sound3DSetSoundDistance, 3},
    {"sound_3d_set_sound_cone", F_Sound3DSetSoundCone, 7},
    {"cd_init", F_CdInit, 0},
    {"cd_present", F_CdPresent, 0},
    {"cd_number", F_CdNumber, 0},
    {"cd_playing", F_CdPlaying, 0},
    {"cd_paused", F_CdPaused, 0},
    {"cd_track", F_CdTrack, 0},
    {"cd_length", F_CdLength, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", F_CdPosition, 0},
    {"cd_track_position", F_CdTrackPosition, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", F_CdStop, 0},
    {"cd_pause", F_CdPause, 0},
    {"cd_resume", F_CdResume, 0},
    {"cd_set_position", F_CdSetPosition, 1},
    {"cd_set_track_position", F_CdSetTrackPosition, 1},
    {"cd_open_door", F_CdOpenDoor, 0},
    {"cd_close_door", F_CdCloseDoor, 0},
    {"MCI_command", F_MciCommand, 1},
};
// Catches a row added or removed without changing the count in the header. It cannot notice two
// rows changing places, which would swap their ids.
static_assert(std::size(kRows) == kSoundFunctionCount);

}  // namespace
}  // namespace function_sound

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const RFunctionRow> SoundFunctionRows() { return function_sound::kRows; }

bool PlaySoundResource(int32_t index, bool loop) {
  CSound* sound = GetSound(index);
  if (sound == nullptr) return false;
  // The result says that the index names a sound, not that it was started: PlaySoundSlot gives no
  // answer that is used here.
  PlaySoundSlot(sound->GetSlot(), loop);
  return true;
}

bool StopSoundResource(int32_t index) {
  CSound* sound = GetSound(index);
  if (sound == nullptr) return false;
  // GetSlot prepares a sound on first use, so even stopping one that was never played may prepare
  // it.
  StopSound(sound->GetSlot());
  return true;
}

bool SoundResourcePlaying(int32_t index) {
  CSound* sound = GetSound(index);
  // The null test must come first, since && then skips the GetSlot call for a missing sound.
  return sound != nullptr && SoundIsPlaying(sound->GetSlot());
}
