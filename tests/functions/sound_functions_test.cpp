// The sound built-ins: their rows, the missing-sound report, rounding of the
// sound id, the level built-ins as heard, CD audio without a drive and the
// raw MCI command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "functions/Function_Sound.h"
#include "math_test_support.h"
#include "media/Sound_DirectX.h"
#include "media/Sound_Main.h"
#include "platform/Platform_Audio.h"
#include "platform/Platform_CdDrive.h"
#include "platform/Platform_Services.h"
#include "tests/support/audio_support.h"
#include "tests/support/scoped_function_table_support.h"
#include "tests/support/scratch_folder_support.h"

namespace {

using builtin_test::Call;
using builtin_test::R;
using builtin_test::S;

// Calls the sound built-ins straight through their routines, found by name in SoundFunctionRows,
// and judges them by what comes out: samples pulled from a manual audio device, settings read back
// from the mixer, or the replies of a fake CD drive. The fixture loads the same constant 0.5 tone
// as sounds 0 to 4, so a sample read from the output is the volume at work. The CD and MCI tests
// do without the fixture and install only a drive. A name without a row fails the test and gives a
// null routine.
FunctionRoutine Routine(std::string_view name) {
  for (const RFunctionRow& row : SoundFunctionRows()) {
    if (row.name == name) return row.routine;
  }
  ADD_FAILURE() << name;
  return nullptr;
}

TEST(SoundFunctionRows, FortyTwoInTheirOrder) {
  auto rows = SoundFunctionRows();
  ASSERT_EQ(rows.size(), 42u);
  EXPECT_STREQ(rows[0].name, "sound_play");
  EXPECT_STREQ(rows[4].name, "sound_isplaying");
  EXPECT_STREQ(rows[22].name, "sound_3d_set_sound_cone");
  EXPECT_EQ(rows[22].argument_count, 7);
  EXPECT_STREQ(rows[23].name, "cd_init");
  EXPECT_STREQ(rows[41].name, "MCI_command");
  ScopedFunctionTable table;
  RegisterFunctionRows(SoundFunctionRows());
  // The count only matches if the table was empty beforehand, which is why the scoped table is set
  // up before the rows are registered.
  EXPECT_EQ(FunctionCount(), kSoundFunctionCount);
  int32_t id = -1;
  ASSERT_TRUE(FindFunction("sound_effect_chorus", id));
  EXPECT_EQ(FunctionArgCount(id), 8);
}

class SoundFunctionsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The sound system must be open before a sound is added, and it takes its audio device from
    // services_, which as a member already exists by now.
    ASSERT_TRUE(InitSoundSystem(nullptr));
    // Starts from full master volume, as one of the tests lowers it.
    SetMasterVolume(1);
    std::string path = folder_.Write(
        "dc.wav", audio_fixtures::Wav(1, 44100, 16, 1, std::vector<double>(44100, 0.5)));
    // Ids are handed out from 0 upwards, and the tests name these five sounds by number.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(AddSound(path, 0, false), i);
  }
  void TearDown() override {
    // The sounds are freed while the sound system they belong to is still open.
    FreeAllSounds();
    CloseSoundSystem();
  }
  // Samples are interleaved left and right, so index 256 of a 256-frame pull is the left channel
  // of frame 128, halfway through the block.
  float Level() { return device_.Pull(256)[256]; }

  // Declared before services_, which takes its address, and so destroyed after it.
  platform::ManualAudioDevice device_;
  platform::ScopedServices services_{{.audio = &device_}};
  ScratchFolder folder_;
};

// Sound 99 was never added and sound 3 is deleted on the way; both count as missing. A negative id
// is treated the same way.
TEST_F(SoundFunctionsTest, AMissingSoundIsReportedOnceExceptWhenAskedIfItPlays) {
  builtin_test::RuntimeErrorCapture errors;
  Call(Routine("sound_play"), {R(99)});
  EXPECT_EQ(errors.messages(), (std::vector<std::string>{"Sound does not exist."}));
  RValue playing = Call(Routine("sound_isplaying"), {R(99)});
  EXPECT_EQ(playing.real, 0);
  DeleteSound(3);
  Call(Routine("sound_volume"), {R(3), R(0.5)});
  Call(Routine("sound_effect_echo"), {R(-1), R(1), R(2), R(3), R(4), R(0)});
  // Three messages come from play, volume and echo. The sound_isplaying call for 99 in between
  // added none.
  EXPECT_EQ(errors.messages().size(), 3u);
  EXPECT_EQ(Call(Routine("sound_isplaying"), {R(3)}).real, 0);
}

// Ids 2.5 and 3.5 go to 2 and 4. Rounding halves upwards would start sound 3 instead of 2, so both
// the sound that plays and the one that does not are checked.
TEST_F(SoundFunctionsTest, TheSoundIdIsRoundedToEven) {
  Call(Routine("sound_play"), {R(2.5)});
  EXPECT_EQ(Call(Routine("sound_isplaying"), {R(2)}).real, 1);
  Call(Routine("sound_loop"), {R(3.5)});
  EXPECT_EQ(Call(Routine("sound_isplaying"), {R(4)}).real, 1);
  EXPECT_EQ(Call(Routine("sound_isplaying"), {R(3)}).real, 0);
  Call(Routine("sound_stop"), {R(4)});
  EXPECT_EQ(Call(Routine("sound_isplaying"), {R(4)}).real, 0);
  Call(Routine("sound_stop_all"), {});
  EXPECT_EQ(Call(Routine("sound_isplaying"), {R(2)}).real, 0);
}

// The order matters: each step sets the volume back to 1 before trying the next control, and the
// master volume comes last because it would lower the levels measured before it.
TEST_F(SoundFunctionsTest, VolumeFadeAndPanAsHeard) {
  Call(Routine("sound_loop"), {R(0)});
  EXPECT_NEAR(Level(), 0.5, 1e-5);
  Call(Routine("sound_volume"), {R(0), R(0)});
  EXPECT_EQ(Level(), 0.0f);
  Call(Routine("sound_volume"), {R(0), R(1)});
  Call(Routine("sound_fade"), {R(0), R(0), R(2000)});
  // The fade lasts 2000 ms, which is 88200 frames at 44100 a second; the extra 512 frames show
  // what follows its end.
  std::vector<float> fade = device_.Pull(44100 * 2 + 512);
  // Frame 4410 is a tenth of a second in, when the fade must still be audible; frame 88500 lies
  // past the end and must be exactly silent.
  EXPECT_GT(fade[2 * 4410], 0.2f);
  EXPECT_EQ(fade[2 * (44100 * 2 + 300)], 0.0f);
  Call(Routine("sound_volume"), {R(0), R(1)});
  Call(Routine("sound_pan"), {R(0), R(1)});
  std::vector<float> out = device_.Pull(64);
  // Index 1 is the right channel and index 0 the left, so panning fully right keeps the tone at
  // full level on one side only.
  EXPECT_NEAR(out[1], 0.5, 1e-5);
  EXPECT_LT(out[0], 1e-4);
  Call(Routine("sound_global_volume"), {R(0.5)});
  // The master volume has its own scale: 0.5 gives -4500 here but -4800 for a single sound.
  EXPECT_EQ(MasterVolumeValue(), -4500);
  Call(Routine("sound_background_tempo"), {R(0)});
  // A tempo of 0 is raised to a small floor instead of stopping the music.
  EXPECT_NEAR(MasterTempoValue(), 0.01, 1e-6);
}

// A refused value must leave the level as it was, so the cases run one after another without a
// reset and are compared with the same half level. The value -223696 sits on the edge: times 9600
// it is -2147481600, which still fits in 32 bits, and taking off another 9600 no longer does.
TEST_F(SoundFunctionsTest, LevelsFarOutOfRangeAreRefusedWithoutOverflowing) {
  Call(Routine("sound_loop"), {R(0)});
  Call(Routine("sound_volume"), {R(0), R(0.5)});
  const float half = Level();  // -4800 mB
  // 2000 millibels are a factor of ten in amplitude, so the level is 0.5 * 10^-2.4, about 0.002.
  // The tolerance of 1e-5 is small beside that.
  ASSERT_NEAR(half, 0.5f * std::pow(10.0f, -4800 / 2000.0f), 1e-5);
  struct Case {
    const char* name;
    double value;
  };
  for (Case c : {
           Case{"sound_volume", -1e6},
           Case{"sound_volume", -223696},  // in 32 bits until less 9600
           Case{"sound_volume", 1e6},
           Case{"sound_volume", -1e300},
           Case{"sound_fade", -1e6},
           Case{"sound_pan", 1e12},
           Case{"sound_pan", -1e12},
       }) {
    // The fade takes a third argument, its time, which is made absurdly large as well.
    if (std::string_view(c.name) == "sound_fade") {
      Call(Routine(c.name), {R(0), R(c.value), R(1e12)});
    } else {
      Call(Routine(c.name), {R(0), R(c.value)});
    }
    EXPECT_NEAR(Level(), half, 1e-5) << c.name << " " << c.value;
  }
}

TEST_F(SoundFunctionsTest, EffectsAndThreeDReachTheirSlot) {
  using platform::audio::EffectKind;
  Call(Routine("sound_effect_set"), {R(1), R(64.4)});
  Call(Routine("sound_effect_equalizer"), {R(1), R(2000), R(6), R(-9)});
  platform::audio::EffectParams p;
  // A sound leads to the mixer in two steps: its slot number finds the sample, and the sample's
  // audio path is what the mixer knows.
  const RSoundSample* slot = SoundSlot(GetSound(1)->slot);
  ASSERT_TRUE(SoundMixer()->GetEffectParams(slot->audio_path, EffectKind::ParamEq, p));
  EXPECT_EQ(std::get<platform::audio::ParamEqParams>(p).gain, -9.0f);
  // A 3D sound: the cone takes its orientation first in the script.
  std::string path = folder_.Path("dc.wav");
  int32_t spatial = AddSound(path, 2, true);
  Call(Routine("sound_3d_set_sound_cone"), {R(spatial), R(0), R(0), R(-1), R(90), R(180), R(0.5)});
  platform::audio::Spatial s;
  ASSERT_TRUE(SoundMixer()->GetSpatial(SoundSlot(GetSound(spatial)->slot)->audio_path, s));
  EXPECT_EQ(s.inside_cone, 90);
  EXPECT_EQ(s.outside_cone, 180);
  EXPECT_EQ(s.cone_orientation[2], -1.0f);
  // The cone's outside volume uses yet another scale, on which 0.5 is -5000.
  EXPECT_EQ(s.outside_volume, -5000);
}

// The drive starts without a disc, so the queries answer 0 and cd_play does not pass anything on
// to it. The drive is asked anew at each call, so a disc inserted later is seen at once.
TEST(SoundFunctionsCd, WithoutADriveCdPresentAndNumberAreZero) {
  platform::FakeCdDrive empty;
  platform::ScopedServices services({.cd_drive = &empty});
  EXPECT_EQ(Call(Routine("cd_present"), {}).real, 0);
  EXPECT_EQ(Call(Routine("cd_number"), {}).real, 0);
  EXPECT_EQ(Call(Routine("cd_track_length"), {R(1)}).real, 0);
  Call(Routine("cd_play"), {R(1), R(2)});
  EXPECT_TRUE(empty.Calls().empty());
  empty.Insert(platform::FakeCdDrive::Disc(4));
  EXPECT_EQ(Call(Routine("cd_number"), {}).real, 4);
  EXPECT_EQ(Call(Routine("cd_track_length"), {R(2.5)}).real, 120000);
}

// The alias has to be opened before it can be asked anything, and it is closed at the end. Replies
// come back as text, so the track count is "7" and not a number; a command that fails gives an
// empty text instead of an error.
TEST(SoundFunctionsMci, TheRawCommandGivesTheReplyOrTheEmptyString) {
  platform::FakeCdDrive drive;
  drive.Insert(platform::FakeCdDrive::Disc(7));
  platform::ScopedServices services({.cd_drive = &drive});
  EXPECT_EQ(Call(Routine("MCI_command"), {S("open cdaudio alias raw")}).string, "");
  RValue tracks = Call(Routine("MCI_command"), {S("status raw number of tracks")});
  EXPECT_TRUE(tracks.IsString());
  EXPECT_EQ(tracks.string, "7");
  EXPECT_EQ(Call(Routine("MCI_command"), {S("record raw")}).string, "");
  EXPECT_EQ(Call(Routine("MCI_command"), {S("")}).string, "");
  Call(Routine("MCI_command"), {S("close raw")});
}

}  // namespace
