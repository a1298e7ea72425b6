// The MCI interpreter: CD audio against the fake drive, media files on the
// mixer, and the verbs it does not offer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Platform_CdDrive.h"
#include "platform/Platform_Mci.h"
#include "platform/Platform_Mixer.h"
#include "platform/Platform_Services.h"
#include "tests/support/audio_support.h"
#include "tests/support/scratch_folder_support.h"

namespace platform {
namespace {

namespace af = audio_fixtures;

// Each test starts with a ten-track disc in a fake drive and the device already open, so commands
// can name cdaudio at once. The drive is passed to the services by pointer and the interpreter
// finds it there, so the member order matters: members are destroyed in reverse, which removes the
// interpreter first, then the services, and the drive they point to last.
class MciCd : public testing::Test {
 protected:
  void SetUp() override {
    drive_.Insert(FakeCdDrive::Disc(10));
    ASSERT_TRUE(mci_.Execute("open cdaudio").ok);
  }
  FakeCdDrive drive_;
  ScopedServices services_{{.cd_drive = &drive_}};
  MciInterpreter mci_;
};

// Frames of the start of track n (from 1) on the fake disc: track i lasts i
// minutes.
int32_t TrackStart(int n) { return (n - 1) * n / 2 * 60 * kCdFramesPerSecond; }

// The rows share one interpreter and run in order, because a time format set by one row decides
// how later rows are answered. The position row has to come while tmsf is in force, and the
// lengths in milliseconds after the switch to ms.
TEST_F(MciCd, AnswersTheStatusQueriesOfADisc) {
  struct Case {
    const char* command;
    const char* reply;
  };
  // Track 5 starts after 1+2+3+4 = 10 minutes, which is frame 45000. Adding 150 seconds (11250
  // frames) and 10 frames gives 56260, which tmsf reports as 05:02:30:10.
  drive_.SetPosition(TrackStart(5) + (2 * 60 + 30) * kCdFramesPerSecond + 10);
  for (Case c :
       {Case{"status cdaudio media present", "true"}, Case{"status cdaudio number of tracks", "10"},
        Case{"status cdaudio mode", "stopped"}, Case{"set cdaudio time format tmsf wait", ""},
        Case{"status cdaudio position", "05:02:30:10"}, Case{"status cdaudio current track", "5"},
        Case{"set cdaudio time format ms wait", ""},
        Case{"status cdaudio length wait", "3300000"},  // 55 minutes
        Case{"set cdaudio time format milliseconds", ""},
        Case{"status cdaudio length track 3", "180000"},
        Case{"status cdaudio position track 2", "60000"},
        Case{"status cdaudio time format", "milliseconds"}, Case{"set cdaudio time format msf", ""},
        Case{"status cdaudio length track 2", "02:00:00"},
        Case{"STATUS CDAUDIO NUMBER OF TRACKS", "10"}}) {
    // Send gives only the reply text, so a set command that succeeds compares equal to an empty
    // string. Execute is used where success itself has to be told apart.
    EXPECT_EQ(mci_.Send(c.command), c.reply) << c.command;
  }
  // Tracks count from 1 to 10 on this disc, so the numbers just outside both ends must fail rather
  // than give a length.
  EXPECT_FALSE(mci_.Execute("status cdaudio length track 11").ok);
  EXPECT_FALSE(mci_.Execute("status cdaudio length track 0").ok);
}

// No format is set before the first rows, so they also pin tmsf as the format a CD starts with:
// "from 1 to 4" means from the start of track 1 to the start of track 4, frame 27000. Missing
// parts count as zero, so 3:1:15 is 13500 + 75 * 75 = 19125. Track 11, one past the last, stands
// for the end of the disc, and so does a missing "to". In milliseconds, 75500 gives 5662.5 frames
// and is cut to 5662.
TEST_F(MciCd, PlaysRangesOfTracksInTmsfAndMilliseconds) {
  struct Case {
    const char* command;
    const char* call;  // what the drive was asked, empty for nothing
  };
  for (Case c : {
           Case{"play cdaudio from 1 to 4", "play 0 27000"},
           Case{"play cdaudio from 2", "play 4500 247500"},
           Case{"play cdaudio from 3:1:15 to 11", "play 19125 247500"},
           Case{"play cdaudio from 10:0:0:5 to 10:1:0:0", "play 202505 207000"},
           Case{"seek cdaudio to 2", "seek 4500"},
           Case{"seek cdaudio to start", "seek 0"},
           Case{"set cdaudio time format milliseconds wait", ""},
           Case{"play cdaudio from 75500", "play 5662 247500"},
           Case{"seek cdaudio to 1000", "seek 75"},
           Case{"set cdaudio door open", "door open"},
           Case{"set cdaudio door closed", "door closed"},
       }) {
    // The log is measured before the command so that the check covers the number of calls as well
    // as the text: one command must reach the drive exactly once, and a change of time format must
    // not reach it at all.
    size_t before = drive_.Calls().size();
    MciResult r = mci_.Execute(c.command);
    EXPECT_TRUE(r.ok) << c.command;
    if (*c.call == '\0') {
      EXPECT_EQ(drive_.Calls().size(), before) << c.command;
    } else {
      ASSERT_EQ(drive_.Calls().size(), before + 1) << c.command;
      EXPECT_EQ(drive_.Calls().back(), c.call) << c.command;
    }
  }
  // The table left the format at milliseconds, where 12 would be an ordinary position. Only in
  // tmsf does it name a track that the disc lacks.
  EXPECT_TRUE(mci_.Execute("set cdaudio time format tmsf").ok);
  EXPECT_FALSE(mci_.Execute("play cdaudio from 12").ok);  // no such track
  EXPECT_FALSE(mci_.Execute("play cdaudio from x").ok);
}

// The numbers are chosen to break 64-bit arithmetic at different steps: in the scaling to frames,
// in the multiplication of minutes, and in the sum of the parts. For example, 245956587649460689 *
// 75 exceeds 2^64 by 59, so a wrapped product would divide down to frame 0 and look like a valid
// position. The expected result is the last frame of the disc instead.
TEST_F(MciCd, PositionsPastAnyDiscAreHeldToItsEndWithoutOverflowing) {
  constexpr const char* kEnd = "247500";  // the fake disc's 55 minutes in frames
  struct Case {
    const char* format;
    const char* command;
    std::string call;
  };
  for (const Case& c : {
           Case{"milliseconds", "seek cdaudio to 9223372036854775807", std::string("seek ") + kEnd},
           Case{"milliseconds", "seek cdaudio to 245956587649460689", std::string("seek ") + kEnd},
           Case{"ms", "play cdaudio from 0 to 9223372036854775807", std::string("play 0 ") + kEnd},
           Case{"frames", "seek cdaudio to 9223372036854775807", std::string("seek ") + kEnd},
           Case{"msf", "seek cdaudio to 9223372036854775807:0:0", std::string("seek ") + kEnd},
           Case{"msf", "seek cdaudio to 0:9223372036854775807:9223372036854775807",
                std::string("seek ") + kEnd},
           Case{"tmsf", "seek cdaudio to 3:9223372036854775807:0:0", std::string("seek ") + kEnd},
           Case{"tmsf", "play cdaudio from 2:0:0:9223372036854775807",
                std::string("play ") + kEnd + " " + kEnd},
           Case{"ms", "seek cdaudio to 1000", "seek 75"},  // what is on the disc stays exact
           Case{"msf", "seek cdaudio to 1:2:3", "seek 4653"},
       }) {
    // Each row sets its own format, so rows can be added or moved without changing what the others
    // mean.
    ASSERT_TRUE(mci_.Execute(std::string("set cdaudio time format ") + c.format).ok) << c.format;
    size_t before = drive_.Calls().size();
    // Only the call that reaches the drive is checked, not whether the command succeeded. One row
    // asks for a range whose start is held to the end as well, which leaves nothing to play.
    mci_.Execute(c.command);
    ASSERT_EQ(drive_.Calls().size(), before + 1) << c.command;
    EXPECT_EQ(drive_.Calls().back(), c.call) << c.command;
  }
}

// A drive whose disc goes between the question whether one is there and the
// reading of its tracks, as a disc taken out at that moment does.
class DiscGoneDrive final : public CdDrive {
 public:
  // This answer contradicts the empty track list below on purpose: code that asks only this
  // question and then reads the first or last track would index an empty vector.
  bool MediaPresent() override { return true; }
  std::vector<CdTrack> Tracks() override { return {}; }
  CdMode Mode() override { return CdMode::Stopped; }
  int32_t Position() override { return 0; }
  bool Play(int32_t, int32_t) override { return Called(); }
  bool Pause() override { return Called(); }
  bool Resume() override { return Called(); }
  bool Stop() override { return Called(); }
  bool Seek(int32_t) override { return Called(); }
  bool SetDoor(bool) override { return true; }
  int calls = 0;

 private:
  // Every transport command is counted here and reports success, so a command that wrongly gets
  // through shows up both as an ok result and in the count. Moving the door is not counted.
  bool Called() {
    ++calls;
    return true;
  }
};

// Every format is tried because each turns positions into frames or text in its own way, and the
// track list is empty for all of them. Even "stop" has to fail without touching the drive, which
// the final count of zero confirms.
TEST(MciCdDiscGone, ADiscTakenOutBetweenQuestionsIsAnsweredAsNoDisc) {
  DiscGoneDrive drive;
  ScopedServices services({.cd_drive = &drive});
  MciInterpreter mci;
  ASSERT_TRUE(mci.Execute("open cdaudio").ok);
  for (const char* format : {"tmsf", "milliseconds", "msf", "frames"}) {
    ASSERT_TRUE(mci.Execute(std::string("set cdaudio time format ") + format).ok);
    for (const char* command :
         {"status cdaudio length", "status cdaudio position", "status cdaudio number of tracks",
          "status cdaudio current track", "status cdaudio length track 1", "play cdaudio from 1",
          "play cdaudio", "seek cdaudio to end", "seek cdaudio to 1", "stop cdaudio"}) {
      MciResult r = mci.Execute(command);
      EXPECT_FALSE(r.ok) << format << ": " << command;
      EXPECT_EQ(r.reply, "") << format << ": " << command;
    }
  }
  EXPECT_EQ(drive.calls, 0);
}

// The mode is read back after each step because the meaning of a bare "play" depends on it: when
// paused, it must reach the drive as "resume" and not as a new range.
TEST_F(MciCd, PausesResumesAndReportsTheMode) {
  ASSERT_TRUE(mci_.Execute("play cdaudio from 1").ok);
  EXPECT_EQ(mci_.Send("status cdaudio mode"), "playing");
  ASSERT_TRUE(mci_.Execute("pause cdaudio").ok);
  EXPECT_EQ(mci_.Send("status cdaudio mode"), "paused");
  // "play" without a range resumes a paused disc.
  ASSERT_TRUE(mci_.Execute("play cdaudio").ok);
  EXPECT_EQ(drive_.Calls().back(), "resume");
  EXPECT_EQ(mci_.Send("status cdaudio mode"), "playing");
  ASSERT_TRUE(mci_.Execute("stop cdaudio").ok);
  EXPECT_EQ(mci_.Send("status cdaudio mode"), "stopped");
}

// The disc goes only after SetUp has opened the device, so these failures come from the missing
// disc and not from an unopened name. The two status queries that describe the drive itself still
// answer.
TEST_F(MciCd, WithoutADiscReportsNoMediaAndRefusesToPlay) {
  drive_.Eject();
  EXPECT_EQ(mci_.Send("status cdaudio media present"), "false");
  EXPECT_EQ(mci_.Send("status cdaudio mode"), "not ready");
  for (const char* command : {"status cdaudio number of tracks", "status cdaudio length",
                              "status cdaudio position", "play cdaudio from 1", "pause cdaudio"}) {
    MciResult r = mci_.Execute(command);
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(r.reply, "") << command;
  }
  // Refused commands must stop before the drive. The log is empty here because inserting and
  // ejecting a disc do not add to it.
  EXPECT_TRUE(drive_.Calls().empty());
}

// The unknown verbs run while the alias is open, so they fail for the verb and not for the device
// name. "play nothing" is the reverse case, a known verb with a name that was never opened, and
// the blank commands have neither.
TEST_F(MciCd, OpenCloseAndUnknownVerbsAnswerNothing) {
  EXPECT_FALSE(mci_.Execute("open cdaudio").ok);  // already open; it stays open
  EXPECT_EQ(mci_.Send("status cdaudio number of tracks"), "10");
  EXPECT_TRUE(mci_.Execute("close cdaudio").ok);
  EXPECT_FALSE(mci_.Execute("status cdaudio number of tracks").ok);
  EXPECT_TRUE(mci_.Execute("open cdaudio alias disc").ok);
  EXPECT_EQ(mci_.Send("status disc number of tracks"), "10");
  for (const char* command :
       {"record disc", "save disc \"c:\\x.wav\"", "open new type waveaudio alias rec", "record rec",
        "save rec out.wav", "delete disc", "sysinfo all quantity", "", "   ",
        "capability disc can record", "play nothing"}) {
    MciResult r = mci_.Execute(command);
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(r.reply, "") << command;
  }
  // The device was opened under an alias, and "all" has to close it too, so the alias stops
  // answering.
  EXPECT_TRUE(mci_.Execute("close all").ok);
  EXPECT_FALSE(mci_.Execute("status disc mode").ok);
}

// Nothing plays in real time here: a file advances only when a test renders frames from the mixer,
// which makes positions exact. Rendering kMixRate frames is one second of playback. The
// interpreter keeps a pointer to the mixer, so TearDown detaches it while both still exist.
class MciFiles : public testing::Test {
 protected:
  void SetUp() override {
    mixer_.SetMasterVolume(1000);
    mci_.SetMixer(&mixer_);
  }
  void TearDown() override { mci_.SetMixer(nullptr); }
  std::string Write(const char* name, const af::Bytes& bytes) { return folder_.Write(name, bytes); }
  ScratchFolder folder_;
  audio::Mixer mixer_;
  MciInterpreter mci_;
};

TEST_F(MciFiles, PlaysAFileUntilItEndsAndTellsItsModeLengthAndPosition) {
  std::string path = Write("tone.wav", af::SineWav(440, 0.5));
  ASSERT_TRUE(mci_.Execute("open \"" + path + "\" alias media").ok);
  EXPECT_EQ(mci_.Send("set media time format milliseconds"), "");
  EXPECT_EQ(mci_.Send("status media length"), "500");
  EXPECT_EQ(mci_.Send("status media mode"), "stopped");
  ASSERT_TRUE(mci_.Execute("play media").ok);
  EXPECT_EQ(mci_.Send("status media mode"), "playing");
  // A quarter of a second is rendered from a half-second file, so the position must then be
  // exactly 250 and the file still be playing.
  std::vector<float> out = mixer_.Render(audio::kMixRate / 4);
  EXPECT_GT(af::Rms(out, 0, 0, 4410), 0.3);
  EXPECT_EQ(mci_.Send("status media position"), "250");
  ASSERT_TRUE(mci_.Execute("pause media").ok);
  EXPECT_EQ(mci_.Send("status media mode"), "paused");
  // Rendering while paused must give pure silence and must not move the position, otherwise the
  // resumed file would lose part of its sound.
  EXPECT_EQ(af::Peak(mixer_.Render(1024)), 0.0);
  ASSERT_TRUE(mci_.Execute("resume media").ok);
  // Only 250 ms are left but 500 ms are rendered. The file stops by itself, and its position stays
  // at its length, 500, instead of running on to 750.
  mixer_.Render(audio::kMixRate / 2);
  EXPECT_EQ(mci_.Send("status media mode"), "stopped");
  EXPECT_EQ(mci_.Send("status media position"), "500");
  // Rewind and play again; closing stops it.
  ASSERT_TRUE(mci_.Execute("seek media to start").ok);
  EXPECT_EQ(mci_.Send("status media position"), "0");
  ASSERT_TRUE(mci_.Execute("play media from 100").ok);
  EXPECT_GT(af::Rms(mixer_.Render(1024), 0, 0, 1024), 0.3);
  ASSERT_TRUE(mci_.Execute("close media").ok);
  EXPECT_EQ(af::Peak(mixer_.Render(1024)), 0.0);
}

// No time format is set, so this also relies on files counting in milliseconds from the start,
// unlike a CD. The sound windows stop short of each end and the silent ones begin 10 ms after it,
// which leaves room for the exact frame where the range is cut.
TEST_F(MciFiles, PlaysARangeUpToItsEndAndResumesToTheSameEnd) {
  std::string path = Write("tone.wav", af::SineWav(440, 1.0));
  ASSERT_TRUE(mci_.Execute("open \"" + path + "\" alias media").ok);
  ASSERT_TRUE(mci_.Execute("play media from 200 to 500").ok);
  // Sound for the 300 ms of the range, then silence well before the end.
  std::vector<float> out = mixer_.Render(audio::kMixRate * 6 / 10);
  EXPECT_GT(af::Rms(out, 0, 0, audio::kMixRate / 4), 0.3);
  EXPECT_EQ(af::Rms(out, 0, audio::kMixRate * 31 / 100, audio::kMixRate * 6 / 10), 0.0);
  EXPECT_EQ(mci_.Send("status media mode"), "stopped");
  EXPECT_EQ(mci_.Send("status media position"), "500");
  // A pause inside the range resumes up to the same end.
  ASSERT_TRUE(mci_.Execute("play media from 0 to 400").ok);
  // 100 ms of the 400 ms range are used up before the pause, so the resumed part lasts 300 ms and
  // the same windows as above apply.
  mixer_.Render(audio::kMixRate / 10);
  ASSERT_TRUE(mci_.Execute("pause media").ok);
  ASSERT_TRUE(mci_.Execute("resume media").ok);
  out = mixer_.Render(audio::kMixRate / 2);
  EXPECT_GT(af::Rms(out, 0, 0, audio::kMixRate / 4), 0.3);
  EXPECT_EQ(af::Rms(out, 0, audio::kMixRate * 31 / 100, audio::kMixRate / 2), 0.0);
  EXPECT_EQ(mci_.Send("status media position"), "400");
  // Repeating a range plays it again and again; a range that ends before
  // it starts is refused.
  ASSERT_TRUE(mci_.Execute("play media from 0 to 100 repeat").ok);
  // The range is 100 ms long, so the window from 400 to 500 ms lies in its fifth round and would
  // be silent if the range played once.
  out = mixer_.Render(audio::kMixRate / 2);
  EXPECT_GT(af::Rms(out, 0, audio::kMixRate * 4 / 10, audio::kMixRate / 2), 0.3);
  EXPECT_EQ(mci_.Send("status media mode"), "playing");
  EXPECT_FALSE(mci_.Execute("play media from 300 to 200").ok);
}

TEST_F(MciFiles, MidiFilesPlayFromWhereTheyWereSent) {
  // A rest of half a second, then a half-second note.
  std::string path = Write("song.mid", af::Midi(2, 500000, 1));
  // The note starts at 500 ms and the file ends at 1000 ms, so sound or silence in the first 200
  // ms after a start shows where playback really began.
  ASSERT_TRUE(mci_.Execute("open \"" + path + "\" alias song").ok);
  const int fifth = audio::kMixRate / 5;
  ASSERT_TRUE(mci_.Execute("play song").ok);
  EXPECT_LT(af::Rms(mixer_.Render(fifth), 0, 0, fifth), 1e-3);
  for (const char* command : {"play song from 500", "seek song to 500"}) {
    ASSERT_TRUE(mci_.Execute(command).ok) << command;
    // After "play song from 500" this bare play must carry on from there, and after the seek it
    // must start there. Falling back to the beginning would render the rest and fail the level
    // check. Both rounds end at 500 + 200 = 700 ms, which the pause below depends on.
    ASSERT_TRUE(mci_.Execute("play song").ok) << command;
    EXPECT_GT(af::Rms(mixer_.Render(fifth), 0, 0, fifth), 0.005) << command;
  }
  // A pause at 700 resumes there: the file ends 300 ms later.
  ASSERT_TRUE(mci_.Execute("pause song").ok);
  EXPECT_EQ(mci_.Send("status song position"), "700");
  ASSERT_TRUE(mci_.Execute("resume song").ok);
  // From 700, another 250 ms reaches 950, so the song is still playing. The next 100 ms pass the
  // end at 1000.
  mixer_.Render(audio::kMixRate / 4);
  EXPECT_EQ(mci_.Send("status song mode"), "playing");
  mixer_.Render(audio::kMixRate / 10);
  EXPECT_EQ(mci_.Send("status song mode"), "stopped");
  EXPECT_EQ(mci_.Send("status song position"), "1000");
  // A repeated range sounds its note each time round.
  ASSERT_TRUE(mci_.Execute("play song from 500 to 800 repeat").ok);
  // One second holds three whole rounds of 300 ms, starting at 0, 300 and 600 ms, and the first
  // 200 ms of each are measured.
  std::vector<float> out = mixer_.Render(audio::kMixRate);
  for (int round = 0; round < 3; ++round) {
    const int at = audio::kMixRate * 3 / 10 * round;
    EXPECT_GT(af::Rms(out, 0, at, at + fifth), 0.005) << round;
  }
  EXPECT_EQ(mci_.Send("status song mode"), "playing");
  // At twice the tempo the file ends before the range has gone by; each round
  // still starts the note again.
  mixer_.SetMasterTempo(2.0);
  // The rounds are still expected every 300 ms of output although the half-second note now lasts
  // only 250 ms. The measured window is halved to 100 ms, well inside the note.
  ASSERT_TRUE(mci_.Execute("play song from 500 to 800 repeat").ok);
  out = mixer_.Render(audio::kMixRate);
  for (int round = 0; round < 3; ++round) {
    const int at = audio::kMixRate * 3 / 10 * round;
    EXPECT_GT(af::Rms(out, 0, at, at + fifth / 2), 0.005) << "twice the tempo, round " << round;
  }
}

// A MIDI tempo is the length of a beat, so taking zero literally would give the file no length.
// Passing over it leaves the standard default of 500000 microseconds a beat, and the length comes
// out at 1000 ms as in the test before.
TEST_F(MciFiles, AMidiTempoOfZeroIsPassedOver) {
  // The same rest and note, with a tempo of 0 where the tempo goes.
  std::string path = Write("still.mid", af::Midi(2, 0, 1));
  ASSERT_TRUE(mci_.Execute("open \"" + path + "\" alias still").ok);
  EXPECT_EQ(mci_.Send("status still length"), "1000");
  ASSERT_TRUE(mci_.Execute("play still from 500").ok);
  mixer_.Render(audio::kMixRate / 10);
  EXPECT_EQ(mci_.Send("status still mode"), "playing");
}

TEST_F(MciFiles, FilesItCannotDecodeAndMissingFilesDoNotOpen) {
  EXPECT_FALSE(mci_.Execute("open \"" + Write("clip.avi", af::Bytes(300, 3)) + "\" alias v").ok);
  EXPECT_FALSE(mci_.Execute("open \"" + folder_.Path("gone.wav") + "\" alias g").ok);
  // A failed open must not leave its alias behind, so playing it fails as for any unknown name.
  EXPECT_FALSE(mci_.Execute("play v").ok);
  // Without a mixer no file opens at all.
  mci_.SetMixer(nullptr);
  // This file would decode, so the refusal can only come from the missing mixer.
  EXPECT_FALSE(mci_.Execute("open \"" + Write("t.wav", af::SineWav(440, 0.1)) + "\" alias t").ok);
}

// The path differs from the real one in three ways: a drive letter, backslashes and the case of
// the file name, since Song.WAV is asked for as song.wav. It is also given without quotes. The
// length of 100 ms shows that the right file was found and decoded.
TEST_F(MciFiles, WindowsPathsAreResolved) {
  Write("Song.WAV", af::SineWav(440, 0.1));
  std::string windows = "C:" + folder_.Root() + "\\song.wav";
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  EXPECT_TRUE(mci_.Execute("open " + windows + " alias s").ok) << windows;
  EXPECT_EQ(mci_.Send("status s length"), "100");
}

}  // namespace
}  // namespace platform
