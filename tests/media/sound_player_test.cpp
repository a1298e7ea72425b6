// The sound player and the sound resources on a hand-pulled audio device:
// levels as heard, slot reuse, the fall-back to the media player, the
// primary segment, multimedia sounds and their loop timer, effect chains,
// 3D, the sound table and its chapter, and the preparation's faults mended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/Support_File.h"
#include "base/Support_Stream.h"
#include "media/Sound_Class.h"
#include "media/Sound_DirectX.h"
#include "media/Sound_Main.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Audio.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Midi.h"
#include "platform/Platform_Services.h"
#include "tests/support/audio_support.h"
#include "tests/support/bounded_child_support.h"
#include "tests/support/scratch_folder_support.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace {

namespace af = audio_fixtures;
namespace fs = std::filesystem;
using platform::audio::kMixRate;

af::Bytes Dc(double level, double seconds = 1.0) {
  return af::Wav(1, 44100, 16, 1, std::vector<double>(static_cast<size_t>(seconds * 44100), level));
}

std::span<const unsigned char> Span(const af::Bytes& b) { return {b.data(), b.size()}; }

class SoundPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    FreeAllSounds();
    ASSERT_TRUE(InitSoundSystem(nullptr));
    SetMasterVolume(1);
  }
  void TearDown() override {
    FreeAllSounds();
    CloseSoundSystem();
  }
  std::string Write(const std::string& name, const af::Bytes& bytes) {
    return folder_.Write(name, bytes);
  }
  // The left sample in the middle of a short render.
  float Level(int frames = 256) { return device_.Pull(frames)[static_cast<size_t>(frames)]; }

  platform::ManualAudioDevice device_;
  platform::ScriptedMessageSink messages_;
  platform::ScopedServices services_{{.messages = &messages_, .audio = &device_}};
  ScratchFolder folder_;
};

TEST_F(SoundPlayerTest, LevelMapsAsTheGameHearsThem) {
  struct Case {
    double volume;
    double gain;
  };
  int32_t slot = LoadSoundMemory(Span(Dc(0.5)), 0);
  ASSERT_GE(slot, 0);
  PlaySoundSlot(slot, true);
  // v = 2 maps to +9600, which the path refuses: the level before stays.
  for (Case c : {Case{1, 1.0}, Case{0.5, 0.00398107}, Case{2, 0.00398107}, Case{0, 0.0},
                 Case{0.75, 0.0630957}}) {
    SetSoundVolume(slot, 0, c.volume);
    EXPECT_NEAR(Level(), 0.5 * c.gain, 1e-5) << c.volume;
  }
  struct Master {
    double v;
    int32_t value;
  };
  for (Master m : {Master{1, 1000}, Master{0, -10000}, Master{-1, -10000}, Master{2, 1000},
                   Master{0.5, -4500}}) {
    SetMasterVolume(m.v);
    EXPECT_EQ(MasterVolumeValue(), m.value) << m.v;
  }
  SetMasterVolume(1);
  struct Tempo {
    double t, value;
  };
  for (Tempo t : {Tempo{0, 0.01}, Tempo{1000, 100}, Tempo{1.5, 1.5}, Tempo{NAN, 0.01}}) {
    SetMasterTempo(t.t);
    EXPECT_NEAR(MasterTempoValue(), t.value, 1e-6) << t.t;
    EXPECT_NEAR(SoundMixer()->MasterTempo(), t.value, 1e-6);
  }
  SetSoundVolume(slot, 0, 1);
  SetSoundPan(slot, -1);
  std::vector<float> out = device_.Pull(128);
  EXPECT_NEAR(out[100], 0.5, 1e-5);
  EXPECT_NEAR(out[101], 0.0, 1e-5);
}

TEST_F(SoundPlayerTest, FreedSlotsAreReusedAndTheTableNeverShrinks) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LoadSoundMemory(Span(Dc(0.1, 0.01)), 0), i);
  FreeSoundSlot(2);
  EXPECT_FALSE(SoundSlot(2)->used);
  EXPECT_EQ(SoundSlotCount(), 5);
  EXPECT_EQ(LoadSoundMemory(Span(Dc(0.1, 0.01)), 0), 2);
  // Operations on numbers that name no used slot do nothing.
  FreeSoundSlot(2);
  for (int32_t bad : {-1, 2, 5, 99}) {
    PlaySoundSlot(bad, false);
    EXPECT_FALSE(SoundIsPlaying(bad));
    SetSoundVolume(bad, 0, 1);
  }
}

TEST_F(SoundPlayerTest, WhatTheLoaderCannotReadFallsBackToTheMediaPlayer) {
  af::Bytes not_a_wav(400, 0x55);
  EXPECT_EQ(LoadSoundMemory(Span(not_a_wav), 0), -1);
  EXPECT_EQ(SoundSlotCount(), 1);
  EXPECT_FALSE(SoundSlot(0)->used);  // freed again
  std::string path = Write("odd.mp3", not_a_wav);
  int32_t slot = LoadSoundFile(path, 0);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(SoundSlot(slot)->kind, 3);
  EXPECT_EQ(SoundSlot(slot)->file_name, path);
  EXPECT_EQ(LoadSoundFile(folder_.Path("missing.wav"), 0), -1);
  // The media player cannot decode it: playing does nothing and nothing
  // escapes.
  PlaySoundSlot(slot, true);
  EXPECT_FALSE(SoundIsPlaying(slot));
  EXPECT_FALSE(LoopTimerEnabled());
  // A loadable file stays on the mixer.
  int32_t wav = LoadSoundFile(Write("a.wav", Dc(0.25)), 2);
  EXPECT_EQ(SoundSlot(wav)->kind, 2);
}

TEST_F(SoundPlayerTest, MusicReplacesMusicWhileNormalSoundsPlayTogether) {
  int32_t a = LoadSoundMemory(Span(Dc(0.1)), 1), b = LoadSoundMemory(Span(Dc(0.2)), 1);
  int32_t c = LoadSoundMemory(Span(Dc(0.05)), 0), d = LoadSoundMemory(Span(Dc(0.05)), 0);
  PlaySoundSlot(a, false);
  PlaySoundSlot(b, false);
  PlaySoundSlot(c, false);
  PlaySoundSlot(d, false);
  EXPECT_FALSE(SoundIsPlaying(a));
  EXPECT_TRUE(SoundIsPlaying(b));
  EXPECT_TRUE(SoundIsPlaying(c));
  EXPECT_TRUE(SoundIsPlaying(d));
  EXPECT_NEAR(Level(), 0.3, 1e-4);
  StopAllSounds();
  for (int32_t s : {a, b, c, d}) EXPECT_FALSE(SoundIsPlaying(s));
  EXPECT_EQ(Level(), 0.0f);
  // A sound that is not looped ends by itself.
  PlaySoundSlot(c, false);
  device_.Pull(kMixRate + 512);
  EXPECT_FALSE(SoundIsPlaying(c));
}

TEST_F(SoundPlayerTest, OneMultimediaSoundPlaysAtATimeAndItsTimerLoopsIt) {
  platform::FakeClock clock;
  platform::ScopedServices scoped_clock({.clock = &clock});
  int32_t first = LoadSoundFile(Write("one.flac.wav", Dc(0.3, 0.5)), 3);
  int32_t second = LoadSoundFile(Write("two.wav", Dc(0.2, 0.25)), 3);
  ASSERT_EQ(SoundSlot(first)->kind, 3);
  PlaySoundSlot(first, true);
  EXPECT_TRUE(SoundIsPlaying(first));
  EXPECT_TRUE(LoopTimerEnabled());
  EXPECT_EQ(LoopTimerInterval(), 500u);  // the media's length
  EXPECT_NEAR(Level(), 0.3, 1e-3);
  // The timer replays it from the start every length.
  device_.Pull(kMixRate / 2 + 1024);
  EXPECT_FALSE(SoundIsPlaying(first));
  clock.Advance(500'000);
  platform::Pump();
  EXPECT_TRUE(SoundIsPlaying(first));
  // The second replaces the first; stopping the first then leaves it alone.
  PlaySoundSlot(second, false);
  EXPECT_FALSE(SoundIsPlaying(first));
  EXPECT_TRUE(SoundIsPlaying(second));
  EXPECT_FALSE(LoopTimerEnabled());
  StopSound(first);
  EXPECT_TRUE(SoundIsPlaying(second));
  StopSound(second);
  EXPECT_FALSE(SoundIsPlaying(second));
  // Looping again, then stopping, disables the timer.
  PlaySoundSlot(second, true);
  EXPECT_EQ(LoopTimerInterval(), 250u);
  StopSound(second);
  EXPECT_FALSE(LoopTimerEnabled());
  // Volume, pan, effects and 3D do nothing to it.
  SetSoundVolume(second, 0, 0);
  SetSoundEffects(second, 64);
  SetSound3DPosition(second, 1, 2, 3);
  EXPECT_EQ(SoundSlot(second)->audio_path, -1);
}

TEST_F(SoundPlayerTest, TheMasterTempoSetsTheMusicOfKindsZeroToTwoAndNotTheMediaPlayers) {
  ASSERT_TRUE(platform::audio::MidiAvailable());
  platform::FakeClock clock;
  platform::ScopedServices scoped_clock({.clock = &clock});
  const af::Bytes song = af::Midi(4);  // two seconds at tempo 1
  int32_t media = LoadSoundFile(Write("song.mid", song), 3);
  int32_t music = LoadSoundMemory(Span(song), 1);
  ASSERT_EQ(SoundSlot(media)->kind, 3);
  ASSERT_EQ(SoundSlot(music)->kind, 1);
  SetMasterTempo(2);
  // Music follows the tempo: its two seconds last one.
  PlaySoundSlot(music, false);
  device_.Pull(kMixRate * 3 / 4);
  EXPECT_TRUE(SoundIsPlaying(music));
  device_.Pull(kMixRate / 2);
  EXPECT_FALSE(SoundIsPlaying(music));
  // The media player's file keeps its own time: looped, it plays the two
  // seconds its timer waits, and the timer starts it again.
  PlaySoundSlot(media, true);
  EXPECT_EQ(LoopTimerInterval(), 2000u);
  device_.Pull(kMixRate * 3 / 2);
  EXPECT_TRUE(SoundIsPlaying(media));
  device_.Pull(kMixRate * 3 / 4);
  EXPECT_FALSE(SoundIsPlaying(media));
  clock.Advance(2'000'000);
  platform::Pump();
  EXPECT_TRUE(SoundIsPlaying(media));
  StopSound(media);
}

TEST_F(SoundPlayerTest, LongMultimediaNamesAreRefusedWithTheirMessage) {
  std::string name(130, 'n');
  name += ".wav";
  std::string full = Write(name, Dc(0.1, 0.1));
  int32_t slot = LoadSoundFile(full, 3);
  ASSERT_GE(full.size(), 127u);
  PlaySoundSlot(slot, false);
  EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{"Music file name too long for player."}));
  EXPECT_FALSE(SoundIsPlaying(slot));
  // A file that has gone plays nothing, silently.
  int32_t gone = LoadSoundFile(Write("gone.wav", Dc(0.1, 0.1)), 3);
  fs::remove(folder_.Path("gone.wav"));
  PlaySoundSlot(gone, false);
  EXPECT_FALSE(SoundIsPlaying(gone));
  EXPECT_EQ(messages_.Texts().size(), 1u);
}

TEST_F(SoundPlayerTest, EffectBitsBuildTheChainInOrder) {
  using platform::audio::EffectKind;
  using platform::audio::EffectParams;
  int32_t slot = LoadSoundMemory(Span(Dc(0.5)), 0);
  platform::audio::PathId path = SoundSlot(slot)->audio_path;
  EffectParams p;
  SetSoundEffects(slot, 64);
  EXPECT_TRUE(SoundMixer()->GetEffectParams(path, EffectKind::ParamEq, p));
  EXPECT_FALSE(SoundMixer()->GetEffectParams(path, EffectKind::Gargle, p));
  // Bits above the nine change nothing; 0 removes everything.
  SetSoundEffects(slot, 512);
  EXPECT_TRUE(SoundMixer()->GetEffectParams(path, EffectKind::ParamEq, p));
  SetSoundEcho(slot, 30, 20, 100, 150, 1);
  EXPECT_FALSE(SoundMixer()->GetEffectParams(path, EffectKind::Echo, p));  // not in the chain
  SetSoundEffects(slot, 2 | 8);
  SetSoundEcho(slot, 30, 20, 100, 150, 1);
  SetSoundGargle(slot, 5000, 0);  // out of range: refused
  ASSERT_TRUE(SoundMixer()->GetEffectParams(path, EffectKind::Echo, p));
  EXPECT_EQ(std::get<platform::audio::EchoParams>(p).right_delay, 150);
  ASSERT_TRUE(SoundMixer()->GetEffectParams(path, EffectKind::Gargle, p));
  EXPECT_EQ(std::get<platform::audio::GargleParams>(p).rate_hz, 20);
  SetSoundEqualizer(slot, 1000, 12, 6);  // no equalizer in this chain
  SetSoundEffects(slot, 0);
  EXPECT_FALSE(SoundMixer()->GetEffectParams(path, EffectKind::Echo, p));
}

TEST_F(SoundPlayerTest, ThreeDOperationsActOnlyOnThreeDSounds) {
  int32_t spatial = LoadSoundMemory(Span(Dc(0.5)), 2);
  int32_t flat = LoadSoundMemory(Span(Dc(0.5)), 0);
  SetSound3DPosition(spatial, 0, 0, 2);
  SetSound3DDistance(spatial, -5, 50);
  SetSound3DCone(spatial, 90, 180, 0, 0, -1, 0);
  platform::audio::Spatial s;
  ASSERT_TRUE(SoundMixer()->GetSpatial(SoundSlot(spatial)->audio_path, s));
  EXPECT_EQ(s.min_distance, 0.0f);
  EXPECT_EQ(s.max_distance, 50.0f);
  EXPECT_EQ(s.position[2], 2.0f);
  EXPECT_EQ(s.outside_volume, -10000);
  SetSound3DCone(spatial, 90, 180, 0, 0, -1, 1);
  ASSERT_TRUE(SoundMixer()->GetSpatial(SoundSlot(spatial)->audio_path, s));
  EXPECT_EQ(s.outside_volume, 0);
  SetSound3DPosition(flat, 5, 5, 5);
  EXPECT_FALSE(SoundMixer()->GetSpatial(SoundSlot(flat)->audio_path, s));
}

TEST(SoundPlayerWithoutSound, EverySlotIsMultimediaAndLevelsDoNothing) {
  platform::ManualAudioDevice absent(false);
  platform::ScriptedMessageSink messages;
  platform::ScopedServices services({.messages = &messages, .audio = &absent});
  EXPECT_FALSE(InitSoundSystem(nullptr));
  EXPECT_EQ(messages.Texts(),
            (std::vector<std::string>{"Failed to initialize Direct Music Audio."}));
  EXPECT_EQ(SoundMixer(), nullptr);
  EXPECT_EQ(NewSoundSlot(0), 0);
  EXPECT_EQ(SoundSlot(0)->kind, 3);
  EXPECT_EQ(LoadSoundMemory(Span(Dc(0.1, 0.01)), 0), -1);
  SetSoundVolume(0, 0, 0.5);
  SetMasterVolume(0.5);
  EXPECT_EQ(MasterVolumeValue(), -4500);
  EXPECT_TRUE(CloseSoundSystem());
  EXPECT_FALSE(CloseSoundSystem());
}

// ---- sound resources ---------------------------------------------------

std::unique_ptr<CStream> StreamOf(const std::string& bytes) {
  return std::make_unique<CStream>(bytes.data(), bytes.size());
}

std::string Chapter(const gamewriter::TableChapter& chapter) {
  gamewriter::ByteWriter out;
  gamewriter::WriteTableChapter(out, chapter);
  return out.Take();
}

std::string AsString(const af::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST_F(SoundPlayerTest, TheChapterFillsTheTableWithEmptyEntriesKept) {
  gamewriter::TableChapter chapter(400);
  gamewriter::SoundRecord sound;
  sound.data = AsString(Dc(0.5, 0.1));
  chapter.Add("snd_a", gamewriter::SoundRecordBytes(sound));
  chapter.AddEmpty();
  sound.preload = false;
  chapter.Add("snd_a", gamewriter::SoundRecordBytes(sound));
  auto stream = StreamOf(Chapter(chapter));
  ASSERT_TRUE(LoadSounds(*stream));
  EXPECT_EQ(SoundCount(), 3);
  EXPECT_TRUE(SoundExists(0));
  EXPECT_FALSE(SoundExists(1));
  EXPECT_TRUE(SoundExists(2));
  EXPECT_EQ(SoundName(1), "<undefined>");
  EXPECT_EQ(SoundName(2), "snd_a");
  EXPECT_EQ(FindSound("snd_a"), 0);  // the lower of the two
  EXPECT_EQ(FindSound(""), -1);
  EXPECT_TRUE(PreloadSounds());
  EXPECT_GE(GetSound(0)->slot, 0);
  EXPECT_EQ(GetSound(2)->slot, -1);  // no preload: its slot comes on first use
  EXPECT_GE(GetSound(2)->GetSlot(), 0);
  FreeAllSounds();
  EXPECT_EQ(SoundCount(), 0);
}

TEST_F(SoundPlayerTest, DamagedChaptersAndRecordsFailWithoutSizingTheTable) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  gamewriter::TableChapter negative(400);
  negative.count = -1;
  gamewriter::TableChapter huge(400);
  huge.count = 1'000'000'000;
  gamewriter::TableChapter wrong_version(401);
  gamewriter::TableChapter bad_record(400);
  gamewriter::SoundRecord record;
  record.version = 599;
  bad_record.Add("snd", gamewriter::SoundRecordBytes(record));
  for (const Case& c :
       {Case{"negative", Chapter(negative)}, Case{"huge", Chapter(huge)},
        Case{"version", Chapter(wrong_version)}, Case{"record", Chapter(bad_record)}}) {
    auto stream = StreamOf(c.bytes);
    EXPECT_FALSE(LoadSounds(*stream)) << c.name;
    EXPECT_LE(SoundCount(), 1) << c.name;
  }
}

TEST_F(SoundPlayerTest, AddingReplacingAndDeletingKeepTheIds) {
  std::string wav = Write("s.wav", Dc(0.2, 0.1));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AddSound(wav, 0, false), i);
  EXPECT_EQ(SoundName(4), "__newsound4");
  EXPECT_EQ(AddSound(folder_.Path("none.wav"), 0, true), -1);
  EXPECT_EQ(SoundCount(), 5);
  EXPECT_EQ(AddSound(wav, 0, true), 5);
  EXPECT_EQ(SoundName(5), "__newsound5");
  EXPECT_GE(GetSound(5)->slot, 0);
  EXPECT_EQ(GetSound(5)->file_type, ".wav");
  EXPECT_EQ(GetSound(5)->file_name, "s.wav");
  EXPECT_TRUE(DeleteSound(1));
  EXPECT_FALSE(DeleteSound(1));
  EXPECT_EQ(AddSound(wav, 0, false), 6);  // ids are never reused
  EXPECT_TRUE(ReplaceSound(1, wav, 1, true));
  EXPECT_EQ(GetSound(1)->kind, 1);
  EXPECT_FALSE(ReplaceSound(9, wav, 0, true));
  EXPECT_FALSE(ReplaceSound(2, folder_.Path("none.wav"), 0, true));
  EXPECT_TRUE(SoundExists(2));
  EXPECT_EQ(GetSound(2)->kind, -1);  // cleared, silent, still there
  EXPECT_EQ(GetSound(2)->GetSlot(), -1);
}

// Sound files are read as pictures are: regular files within the cap of a
// whole-file read. Nothing else is read, so nothing holds the game or feeds
// it without end; each load runs in a child with a deadline, so a load that
// would block fails the case instead of hanging the test.
TEST_F(SoundPlayerTest, OnlyRegularFilesWithinTheCapAreLoaded) {
  const std::string wav = Write("s.wav", Dc(0.1, 0.1));
  ASSERT_EQ(AddSound(wav, 0, false), 0);
  folder_.Pipe("held.wav");
  // An idle writer keeps the pipe open: a read would wait for its data.
  const int writer = ::open(folder_.Path("held.wav").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  folder_.Link("endless.wav", "/dev/zero");
  folder_.Folder("folder.wav");
  // Beyond the cap (sparse: no disk is used).
  folder_.Put("huge.wav", "RIFF");
  fs::resize_file(folder_.Path("huge.wav"), uintmax_t{platform::kMaxWholeFileBytes} + 1);
  for (const char* name : {"held.wav", "endless.wav", "folder.wav", "huge.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = folder_.Path(name);
    EXPECT_EQ(RunInBoundedChild(
                  [&] { return AddSound(path, 0, false) == -1 && SoundCount() == 1 ? 0 : 1; },
                  std::chrono::seconds(5)),
              0);
    EXPECT_EQ(RunInBoundedChild(
                  [&] {
                    const bool refused = !ReplaceSound(0, path, 0, false);
                    return refused && GetSound(0)->kind == -1 && GetSound(0)->data == nullptr ? 0
                                                                                              : 1;
                  },
                  std::chrono::seconds(5)),
              0);
  }
  ::close(writer);
  // The sound in the parent is untouched; a regular file still loads.
  EXPECT_EQ(GetSound(0)->kind, 0);
  EXPECT_EQ(AddSound(wav, 0, false), 1);
}

TEST_F(SoundPlayerTest, PreparingTwiceKeepsOneSlotSoRestoringCannotLeakAPlayingSound) {
  CSound sound;
  ASSERT_TRUE(sound.LoadFromFile(Write("loop.wav", Dc(0.5, 0.1)), 0, true));
  int32_t slot = sound.slot;
  ASSERT_GE(slot, 0);
  PlaySoundSlot(slot, true);
  sound.Prepare();
  EXPECT_EQ(sound.slot, slot);
  int used = 0;
  for (int32_t i = 0; i < SoundSlotCount(); ++i) used += SoundSlot(i)->used ? 1 : 0;
  EXPECT_EQ(used, 1);
  sound.Discard();
  EXPECT_FALSE(SoundIsPlaying(slot));
  EXPECT_EQ(Level(), 0.0f);
  // Discard keeps the data: the next use makes a slot from it again.
  EXPECT_GE(sound.GetSlot(), 0);
  // A record with no data never gets a slot.
  CSound empty;
  empty.kind = 0;
  empty.Prepare();
  EXPECT_EQ(empty.slot, -1);
}

TEST_F(SoundPlayerTest, MultimediaSoundsMoveToATemporaryFileOnlyOnceItIsWritten) {
  struct Case {
    std::string file_type, extension;
  };
  for (const Case& c : {Case{".wav", ".wav"}, Case{".MID", ".MID"}, Case{"", ""}, Case{"wav", ""},
                        Case{"/../../x", ""}, Case{".a/b", ""}, Case{".w\\v", ""}, Case{".", ""},
                        Case{std::string(20, 'x'), ""}}) {
    EXPECT_EQ(TemporaryExtension(c.file_type), c.extension) << c.file_type;
  }
  // A file the loader refuses becomes multimedia for good, played from a file.
  CSound sound;
  sound.kind = 0;
  sound.file_type = "/../escape";
  sound.data = StreamOf(AsString(af::Bytes(300, 9)));
  sound.Prepare();
  EXPECT_EQ(sound.kind, 3);
  EXPECT_EQ(sound.data, nullptr);
  ASSERT_FALSE(sound.temporary_file.empty());
  EXPECT_EQ(fs::path(sound.temporary_file).parent_path(), fs::path(TempDirectory()));
  EXPECT_EQ(fs::path(sound.temporary_file).extension(), "");
  EXPECT_GE(sound.slot, 0);
  std::string first_file = sound.temporary_file;
  sound.Discard();
  EXPECT_GE(sound.GetSlot(), 0);
  EXPECT_EQ(sound.temporary_file, first_file);  // the same file again
  // When the file cannot be written the data stays and no slot is made.
  std::string temp = TempDirectory();
  fs::rename(temp, temp + ".away");
  std::ofstream(temp) << "not a folder";
  CSound kept;
  kept.kind = 3;
  kept.file_type = ".wav";
  kept.data = StreamOf(AsString(Dc(0.1, 0.1)));
  kept.Prepare();
  EXPECT_NE(kept.data, nullptr);
  EXPECT_TRUE(kept.temporary_file.empty());
  EXPECT_EQ(kept.slot, -1);
  fs::remove(temp);
  fs::rename(temp + ".away", temp);
  kept.Prepare();
  EXPECT_EQ(kept.data, nullptr);
  EXPECT_GE(kept.slot, 0);
}

}  // namespace
