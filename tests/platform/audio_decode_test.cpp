// Decoders: WAV encodings through SDL, MIDI through FluidSynth with the
// shared soundfont, media files through libsndfile, and the MIDI file
// reader on good and damaged files.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <thread>

#include "platform/Platform_AudioDecode.h"
#include "platform/Platform_Midi.h"
#include "platform/Platform_Mixer.h"
#include "tests/support/audio_support.h"
#include "tests/support/scratch_folder_support.h"

namespace platform::audio {
namespace {

namespace af = audio_fixtures;

// Every case is given the same 2000 interleaved samples, so the frame count shows how they were
// read: two channels share them out as 1000 frames, and the 22050 Hz case is converted to 4000
// frames at the mixer's rate.
TEST(DecodeWav, ReadsEachEncodingAtTheMixersRate) {
  struct Case {
    const char* name;
    int channels, rate, bits, format;
    int expect_channels;
    size_t expect_frames;
  };
  std::vector<double> ramp;
  for (int i = 0; i < 2000; ++i) ramp.push_back(0.5);
  for (Case c :
       {Case{"16-bit mono", 1, 44100, 16, 1, 1, 2000}, Case{"8-bit mono", 1, 44100, 8, 1, 1, 2000},
        Case{"16-bit stereo", 2, 44100, 16, 1, 2, 1000},
        Case{"float stereo", 2, 44100, 32, 3, 2, 1000},
        Case{"16-bit mono at 22050", 1, 22050, 16, 1, 1, 4000}}) {
    std::optional<PcmData> pcm =
        DecodeWav(af::Wav(c.channels, c.rate, c.bits, c.format, ramp), kMixRate);
    ASSERT_TRUE(pcm.has_value()) << c.name;
    EXPECT_EQ(pcm->channels, c.expect_channels) << c.name;
    EXPECT_NEAR(static_cast<double>(pcm->Frames()), static_cast<double>(c.expect_frames), 8)
        << c.name;
    EXPECT_NEAR(pcm->samples[pcm->samples.size() / 2], 0.5, 0.01) << c.name;
  }
}

TEST(DecodeWav, RefusesWhatIsNotAWav) {
  af::Bytes midi = af::Midi(1);
  af::Bytes truncated = af::SineWav(440, 0.1);
  truncated.resize(30);
  af::Bytes garbage(100, 0x41);
  for (const af::Bytes& b : {midi, truncated, garbage, af::Bytes{}}) {
    EXPECT_FALSE(DecodeWav(b, kMixRate).has_value());
  }
  EXPECT_EQ(LoadSegment(garbage, kMixRate), nullptr);
  EXPECT_EQ(LoadSegment(truncated, kMixRate), nullptr);
}

// The accepted source rates run from 100 to 200000 Hz with both ends included, and the accepted
// length goes up to ten minutes exactly. The bounds matter because the converted size grows with
// to_rate / rate: 20000 frames claiming 1 Hz would become 882 million frames at 44100 Hz.
TEST(DecodeWav, RatesAndLengthsOutOfBoundsAreRefusedBeforeAnythingIsSized) {
  struct Case {
    const char* name;
    int rate;
    size_t frames;
    int to_rate;  // the rate decoded at
    bool decodes;
  };
  for (Case c : {
           Case{"40 KB claiming 1 Hz", 1, 20000, kMixRate, false},
           Case{"2 Hz", 2, 20, kMixRate, false},
           Case{"99 Hz", 99, 99, kMixRate, false},
           Case{"100 Hz", 100, 100, kMixRate, true},
           Case{"200000 Hz", 200000, 2000, kMixRate, true},
           Case{"200001 Hz", 200001, 2000, kMixRate, false},
           Case{"ten minutes", 100, 60000, 100, true},
           Case{"a frame past ten minutes", 100, 60001, 100, false},
       }) {
    std::optional<PcmData> pcm =
        DecodeWav(af::Wav(1, c.rate, 16, 1, std::vector<double>(c.frames, 0.25)), c.to_rate);
    EXPECT_EQ(pcm.has_value(), c.decodes) << c.name;
    // The frame count is compared only when no rate conversion takes place, where it must match to
    // the frame. That covers the ten-minute case, decoded at its own 100 Hz so that the limit is
    // reached with only 60000 frames.
    if (pcm && c.to_rate == c.rate) {
      EXPECT_EQ(pcm->Frames(), static_cast<int64_t>(c.frames)) << c.name;
    }
    EXPECT_EQ(LoadSegment(af::Wav(1, c.rate, 16, 1, std::vector<double>(c.frames, 0.25)),
                          c.to_rate) != nullptr,
              c.decodes)
        << c.name;
  }
}

// The fixture's notes are quarters and the tempo is microseconds per quarter, so the length is
// notes * tempo / 1000: 4 notes at 250000 give 1000 ms.
TEST(MidiFile, LengthFollowsTheTempoMap) {
  struct Case {
    int notes;
    uint32_t tempo;
    int64_t ms;
  };
  for (Case c : {Case{1, 500000, 500}, Case{4, 500000, 2000}, Case{4, 250000, 1000},
                 Case{3, 1000000, 3000}}) {
    EXPECT_EQ(MidiLengthMs(af::Midi(c.notes, c.tempo)), c.ms) << c.notes << " " << c.tempo;
  }
}

// Each copy breaks one thing in a good file, which starts with a 14-byte file header, an 8-byte
// track header with its length in bytes 18 to 21, and the first event's delta time at byte 22.
TEST(MidiFile, DamagedFilesAreRefusedWithoutReadingPastTheEnd) {
  af::Bytes good = af::Midi(2);
  af::Bytes short_track = good;
  short_track.resize(short_track.size() - 5);  // the track says it is longer
  af::Bytes bad_varlen = good;
  // Four continuation bytes for the first delta time.
  bad_varlen[22] = 0xFF;
  // A MIDI delta time may take four bytes at most. The track length in byte 21 grows by the four
  // inserted bytes, so the track still fits the file and the overlong number is the only thing
  // left to refuse.
  bad_varlen.insert(bad_varlen.begin() + 23, {0xFF, 0xFF, 0xFF, 0xFF});
  bad_varlen[21] += 4;
  af::Bytes huge_track = good;
  // This is the highest byte of the big-endian track length, so the track claims about 2 GB in a
  // file of a few dozen bytes.
  huge_track[18] = 0x7F;
  af::Bytes no_running_status = good;
  // A byte with its top bit clear is data that reuses the status before it, and the first event of
  // a track has none to reuse.
  no_running_status[23] = 0x10;  // a data byte where the first status must be
  for (const af::Bytes& b : {short_track, bad_varlen, huge_track, no_running_status}) {
    // Failure is -1 and not 0, because 0 is the true length of a file with no notes, which loads.
    EXPECT_EQ(MidiLengthMs(b), -1);
    EXPECT_EQ(MidiSegment::Load(b, kMixRate), nullptr);
  }
  EXPECT_EQ(MidiLengthMs(af::Bytes{'M', 'T', 'h', 'd'}), -1);
}

TEST(MidiFile, FindsTheStandardFileInsideARiffMidiFile) {
  af::Bytes smf = af::Midi(1);
  af::Bytes rmid;
  af::PutTag(rmid, "RIFF");
  // The RIFF size counts what follows it: 4 bytes for the form type, 8 for the tag and size of the
  // data chunk, then the MIDI file itself.
  af::Put32(rmid, static_cast<uint32_t>(4 + 8 + smf.size()));
  af::PutTag(rmid, "RMID");
  af::PutTag(rmid, "data");
  af::Put32(rmid, static_cast<uint32_t>(smf.size()));
  rmid.insert(rmid.end(), smf.begin(), smf.end());
  auto found = StandardMidiData(rmid);
  ASSERT_EQ(found.size(), smf.size());
  EXPECT_TRUE(std::equal(found.begin(), found.end(), smf.begin()));
  // A WAV is a RIFF file too, so the form type has to be looked at and not just the outer tag.
  EXPECT_EQ(StandardMidiData(af::SineWav(440, 0.01)).size(), 0u);
}

class MidiRender : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests on this fixture can
  // count on a soundfont, and a missing one is reported by its path.
  void SetUp() override { ASSERT_TRUE(MidiAvailable()) << "soundfont: " << SoundfontPath(); }
};

TEST_F(MidiRender, PlaysNonSilentAudioAndEndsWithTheFile) {
  Mixer mixer;
  mixer.SetMasterVolume(1000);
  std::shared_ptr<Segment> segment = LoadSegment(af::Midi(1), kMixRate);
  ASSERT_NE(segment, nullptr);
  PathId path = mixer.CreatePath(false);
  VoiceId voice = mixer.Play(path, segment, false, false);
  ASSERT_NE(voice, 0u);
  std::vector<float> start = mixer.Render(kMixRate / 4);
  EXPECT_GT(af::Rms(start, 0, 0, kMixRate / 4), 0.005);
  EXPECT_TRUE(mixer.VoicePlaying(voice));
  mixer.Render(kMixRate);  // the note lasts half a second
  EXPECT_FALSE(mixer.VoicePlaying(voice));
}

TEST_F(MidiRender, MasterTempoSpeedsThePlayerUp) {
  Mixer mixer;
  auto segment = LoadSegment(af::Midi(4), kMixRate);  // two seconds
  ASSERT_NE(segment, nullptr);
  // Four times the tempo shortens the two seconds to half a second. Rendering three quarters of a
  // second therefore outlasts the fast run but not the second run at normal tempo.
  mixer.SetMasterTempo(4.0);
  VoiceId voice = mixer.Play(mixer.CreatePath(false), segment, false, false);
  mixer.Render(kMixRate * 3 / 4);
  EXPECT_FALSE(mixer.VoicePlaying(voice));
  mixer.SetMasterTempo(1.0);
  voice = mixer.Play(mixer.CreatePath(false), segment, false, false);
  mixer.Render(kMixRate * 3 / 4);
  EXPECT_TRUE(mixer.VoicePlaying(voice));
}

TEST_F(MidiRender, AStartFrameSeeksIntoTheFile) {
  // Three half-second notes, the first silent.
  auto segment = LoadSegment(af::Midi(3, 500000, 1), kMixRate);
  ASSERT_NE(segment, nullptr);
  Mixer mixer;
  mixer.SetMasterVolume(1000);
  const int quarter = kMixRate / 4;
  struct Case {
    int64_t start_frame;
    int silent_quarters;   // before a note starts (one held across the start is not struck)
    int quarters_playing;  // until the file's end
  };
  // The file lasts 1.5 seconds, or six quarters of a second. Starting at 0.75 s lands in the
  // middle of the second note, which is not struck, so one silent quarter passes before the third
  // note and three quarters remain in all.
  for (Case c : {Case{0, 2, 6}, Case{kMixRate / 2, 0, 4}, Case{kMixRate * 3 / 4, 1, 3}}) {
    PathId path = mixer.CreatePath(false);
    VoiceId voice = mixer.Play(path, segment, false, false, c.start_frame);
    ASSERT_NE(voice, 0u);
    std::vector<float> out = mixer.Render(quarter * (c.silent_quarters + 1));
    const int onset = quarter * c.silent_quarters;
    // With no silence expected the range would end at -512, so the check is left out. Elsewhere
    // the 512 frames on either side of the onset allow for a note that does not start exactly on
    // its frame.
    if (onset > 0) {
      EXPECT_LT(af::Rms(out, 0, 0, onset - 512), 1e-3) << c.start_frame;
    }
    EXPECT_GT(af::Rms(out, 0, onset + 512, onset + quarter), 0.005) << c.start_frame;
    // This stops 1024 frames before the expected end, and the 2048 frames after it pass the end by
    // as much. From frame 0, three quarters have been rendered by now, and three more less 1024
    // frames follow.
    mixer.Render(quarter * (c.quarters_playing - c.silent_quarters - 1) - 1024);
    EXPECT_TRUE(mixer.VoicePlaying(voice)) << c.start_frame;
    mixer.Render(2048);
    EXPECT_FALSE(mixer.VoicePlaying(voice)) << c.start_frame;
    mixer.DestroyPath(path);
  }
  // From the end there is nothing to hear.
  VoiceId at_end = mixer.Play(mixer.CreatePath(false), segment, false, false, kMixRate * 3 / 2);
  EXPECT_FALSE(mixer.VoicePlaying(at_end));
}

TEST_F(MidiRender, LoopingRepeatsAndAStartAgainSoundsBesideTheOlderVoice) {
  Mixer mixer;
  auto segment = LoadSegment(af::Midi(1), kMixRate);
  ASSERT_NE(segment, nullptr);
  PathId path = mixer.CreatePath(false);
  VoiceId looped = mixer.Play(path, segment, true, false);
  std::vector<float> out = mixer.Render(kMixRate * 2);
  EXPECT_TRUE(mixer.VoicePlaying(looped));
  EXPECT_GT(af::Rms(out, 0, kMixRate * 3 / 2, kMixRate * 7 / 4), 0.001);  // the third time round
  // Both voices start their note together: the same note twice is twice as
  // loud as one.
  mixer.StopPath(path);
  mixer.Render(kMixRate * 2);  // the stopped voice's note is gone
  VoiceId first = mixer.Play(path, segment, false, false);
  const double one = af::Rms(mixer.Render(kMixRate / 4), 0, 0, kMixRate / 4);
  // The first voice is stopped and its sound rendered away, since what was left of it would add to
  // the pair measured next.
  mixer.StopPath(path);
  mixer.Render(kMixRate * 2);
  first = mixer.Play(path, segment, false, false);
  VoiceId again = mixer.Play(path, segment, false, false);
  const double two = af::Rms(mixer.Render(kMixRate / 4), 0, 0, kMixRate / 4);
  EXPECT_TRUE(mixer.VoicePlaying(first));
  EXPECT_TRUE(mixer.VoicePlaying(again));
  // Two identical waves starting on the same frame add up sample by sample, which doubles the RMS.
  // Unrelated sounds of equal level would give only about 1.41 times, well outside the tolerance.
  EXPECT_NEAR(two / one, 2.0, 0.1);
  // Many segments share one soundfont.
  std::vector<std::shared_ptr<Segment>> many;
  for (int i = 0; i < 8; ++i) many.push_back(LoadSegment(af::Midi(1), kMixRate));
  for (auto& s : many) {
    ASSERT_NE(s, nullptr);
    mixer.Play(mixer.CreatePath(false), s, false, false);
  }
  EXPECT_GT(af::Rms(mixer.Render(4410), 0, 0, 4410), 0.005);
}

// Runs `work` on a thread of its own and waits for it at most `seconds`. A
// render that never returns cannot be stopped from outside, so a stall
// ends the test program at once, saying what stalled.
void FinishesWithin(double seconds, const std::string& what, std::function<void()> work) {
  // The thread owns a share of the promise, so set_value still has a live object to finish on when
  // the waiting side has already returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([work = std::move(work), done] {
    work();
    // Setting the promise also publishes what `work` wrote through its captured references, so the
    // caller may read those variables once the wait is over.
    done->set_value();
  }).detach();
  if (finished.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %g s\n", what.c_str(), seconds);
    std::fflush(stderr);
    // The stalled work may still hold references to the caller's locals, so the function must not
    // return to it. std::_Exit runs no destructors or exit handlers that could wait on the stalled
    // work, and it need not flush streams, hence the fflush before it.
    std::_Exit(1);
  }
}

// A track of one note, a quarter at 480 ticks a quarter, with `before` put
// ahead of it.
af::Bytes NoteTrack(const af::Bytes& before = {}) {
  // `before` has to consist of whole events, each with its delta time, for the bytes after it to
  // be read as intended. The note's length is the variable-length number 0x83 0x60, which is 3 *
  // 128 + 96 = 480 ticks.
  af::Bytes t = before;
  t.insert(t.end(), {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0});
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  return t;
}

// Plays `segment` looped and once for a while on a mixer of its own.
void PlayLoopedAndOnce(const std::shared_ptr<Segment>& segment, int frames) {
  Mixer mixer;
  mixer.Play(mixer.CreatePath(false), segment, true, false);
  mixer.Play(mixer.CreatePath(false), segment, false, false);
  for (int done = 0; done < frames; done += 512) mixer.Render(512);
}

TEST_F(MidiRender, WhatTheSynthesizerCannotPlayIsRefusedAndAnEmptyFileIsSilence) {
  const af::Bytes end_only = {0x00, 0xFF, 0x2F, 0x00};
  struct Case {
    const char* name;
    af::Bytes bytes;
    bool loads;
    int64_t length_ms;
  };
  // A file of length zero is accepted, even with a track that holds no events at all, while a time
  // division in SMPTE frames and a tempo event whose data is not three bytes long are refused at
  // loading, before a voice could be made from them.
  for (const Case& c : {
           Case{"only End of Track", af::Smf(480, {end_only}), true, 0},
           Case{"an empty track", af::Smf(480, {af::Bytes{}}), true, 0},
           Case{"two tracks of only End of Track", af::Smf(96, {end_only, end_only}), true, 0},
           Case{"SMPTE time, 25 frames of 40 ticks", af::Smf(0xE728, {NoteTrack()}), false, 0},
           Case{"a tempo of two bytes",
                af::Smf(480, {NoteTrack({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})}), false, 0},
           Case{"a tempo of four bytes",
                af::Smf(480, {NoteTrack({0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00})}), false,
                0},
           Case{"one note", af::Smf(480, {NoteTrack()}), true, 500},
       }) {
    std::shared_ptr<MidiSegment> segment = MidiSegment::Load(c.bytes, kMixRate);
    ASSERT_EQ(segment != nullptr, c.loads) << c.name;
    if (segment == nullptr) continue;
    EXPECT_EQ(segment->LengthMs(), c.length_ms) << c.name;
    Mixer mixer;
    mixer.SetMasterVolume(1000);
    PathId path = mixer.CreatePath(false);
    VoiceId looped = 0, once = 0;
    std::vector<float> out;
    // A loop of length zero reaches its end without using up a frame, so a player that kept
    // restarting until the block was full would never return. Hence the time limit.
    FinishesWithin(20, std::string("looping ") + c.name, [&] {
      looped = mixer.Play(path, segment, true, false);
      // A note played once would ring beside the loop's second time round.
      if (c.length_ms == 0) once = mixer.Play(path, segment, false, false);
      out = mixer.Render(kMixRate);
    });
    EXPECT_TRUE(mixer.VoicePlaying(looped)) << c.name;
    // The looped voice counts as playing even though there is nothing to play, while the one
    // played once has ended. The peak is compared with exactly zero, so not even faint noise is
    // let through.
    if (c.length_ms == 0) {
      EXPECT_FALSE(mixer.VoicePlaying(once)) << c.name;
      EXPECT_EQ(af::Peak(out), 0.0) << c.name;
    } else {
      // The loop comes round again after the note's half second.
      EXPECT_GT(af::Rms(out, 0, kMixRate * 5 / 8, kMixRate * 7 / 8), 0.001) << c.name;
    }
  }
}

TEST_F(MidiRender, DamagedFilesNeverStallTheirPlayer) {
  // Damaged copies of two good files, made the same way every run: bytes
  // changed, cut, doubled or put in.
  af::Bytes two_tracks = af::Smf(96, {NoteTrack({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x30,
                                                 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}),
                                      NoteTrack({0x00, 0xB0, 0x07, 0x64, 0x10, 0xE0, 0x00, 0x40})});
  const std::vector<af::Bytes> good = {af::Midi(3), two_tracks};
  std::mt19937 random(27);
  // Taking the remainder of a fixed-seed mt19937 gives the same numbers with every standard
  // library, which std::uniform_int_distribution does not promise. The case of n == 0 avoids a
  // division by zero.
  auto below = [&](size_t n) { return n == 0 ? size_t{0} : random() % n; };
  int loaded = 0;
  for (int i = 0; i < 120; ++i) {
    af::Bytes b = good[static_cast<size_t>(i) % good.size()];
    for (int m = 0, count = 1 + static_cast<int>(below(2)); m < count && !b.empty(); ++m) {
      size_t at = below(b.size());
      switch (below(4)) {
        case 0:
          b[at] = static_cast<unsigned char>(random());
          break;
        case 1:
          // At least 14 bytes are kept, the size of the MIDI file header, so a cut falls in or
          // before the tracks and not inside the header.
          b.resize(std::max<size_t>(at, 14));
          break;
        case 2: {
          // From 1 to 16 bytes are doubled, fewer near the end. They are copied out first because
          // a vector must not be given a range of its own elements to insert.
          size_t n = std::min(below(16) + 1, b.size() - at);
          af::Bytes piece(b.begin() + static_cast<std::ptrdiff_t>(at),
                          b.begin() + static_cast<std::ptrdiff_t>(at + n));
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
          break;
        }
        default:
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(at),
                   static_cast<unsigned char>(random()));
          break;
      }
    }
    std::shared_ptr<MidiSegment> segment = MidiSegment::Load(b, kMixRate);
    if (segment == nullptr) continue;
    ++loaded;
    FinishesWithin(20, "damaged file " + std::to_string(i),
                   [&] { PlayLoopedAndOnce(segment, kMixRate / 10); });
  }
  EXPECT_GT(loaded, 10);  // the damage left some files the player takes
}

// ---- media files ---------------------------------------------------------

class MediaFiles : public testing::Test {
 protected:
  std::string Write(const char* name, const af::Bytes& bytes) { return folder_.Write(name, bytes); }
  // A FLAC file of a 440 Hz tone written with libsndfile.
  std::string WriteFlac(const char* name, double seconds, int rate) {
    std::string path = folder_.Path(name);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(6.2831853f * 440 * i / rate);
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
    return path;
  }
  ScratchFolder folder_;
};

TEST_F(MediaFiles, OpensFilesTheLoaderRefusesAndGivesTheirLength) {
  std::string flac = WriteFlac("tone.flac", 1.5, 22050);
  EXPECT_EQ(LoadSegment(af::Bytes(1, 0), kMixRate), nullptr);
  std::optional<MediaFile> file = OpenMediaFile(flac, kMixRate);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->length_ms, 1500);
  Mixer mixer;
  mixer.SetMasterVolume(1000);
  VoiceId voice = mixer.Play(mixer.CreatePath(false), file->segment, false, false);
  std::vector<float> out = mixer.Render(kMixRate * 2);
  // At the mixer's rate frames 4410 to 44100 span 0.1 to 1 second, well within the tone. Finding
  // 0.5 at 440 Hz shows that the conversion from 22050 Hz kept both level and pitch.
  EXPECT_NEAR(af::ToneAmplitude(out, 0, 440, kMixRate, 4410, 44100), 0.5, 0.02);
  EXPECT_LT(af::Rms(out, 0, kMixRate * 3 / 2 + 500, kMixRate * 2), 1e-3);
  EXPECT_FALSE(mixer.VoicePlaying(voice));
  // From a start frame: half a second in, one second remains.
  voice = mixer.Play(mixer.CreatePath(false), file->segment, false, false, kMixRate / 2);
  out = mixer.Render(kMixRate * 2);
  EXPECT_GT(af::Rms(out, 0, kMixRate - 1000, kMixRate - 500), 0.1);
  EXPECT_LT(af::Rms(out, 0, kMixRate + 500, kMixRate + 1000), 1e-3);
}

TEST_F(MediaFiles, RatesAndLengthsOutOfBoundsAndUnknownLengthsAreRefused) {
  // An Ogg Vorbis file cut inside its last page: its length cannot be known
  // and is reported as the largest there is.
  std::string ogg = folder_.Path("whole.ogg");
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open(ogg.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> s(22050);
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(0.06f * static_cast<float>(i));
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
  }
  af::Bytes cut;
  {
    std::ifstream in(ogg, std::ios::binary);
    cut.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_TRUE(OpenMediaFile(ogg, kMixRate).has_value());
  const std::string page = "OggS";
  auto last = std::search(cut.rbegin(), cut.rend(), page.rbegin(), page.rend());
  ASSERT_NE(last, cut.rend());
  // In the reversed search `last` points at the final byte of the tag, so rend() - last is the
  // offset just behind it, and less 4 the start of the page. With the tag at byte 1000 that is
  // 1004 - 4 + 40 = 1040, which leaves 40 bytes of the page.
  cut.resize(static_cast<size_t>(cut.rend() - last) - 4 + 40);
  struct Case {
    const char* name;
    std::string path;
    int to_rate;
    bool opens;
    int64_t length_ms;
  };
  auto wav = [&](const char* name, int rate, size_t frames) {
    return Write(name, af::Wav(1, rate, 16, 1, std::vector<double>(frames, 0.25)));
  };
  for (const Case& c : {
           Case{"2 Hz", wav("2hz.wav", 2, 100), kMixRate, false, 0},
           Case{"99 Hz", wav("99hz.wav", 99, 990), kMixRate, false, 0},
           Case{"ten minutes", wav("600s.wav", 100, 60000), 100, true, 600000},
           Case{"past ten minutes", wav("601s.wav", 100, 60100), 100, false, 0},
           Case{"cut Ogg", Write("cut.ogg", cut), kMixRate, false, 0},
       }) {
    std::optional<MediaFile> file = OpenMediaFile(c.path, c.to_rate);
    EXPECT_EQ(file.has_value(), c.opens) << c.name;
    if (file) {
      EXPECT_EQ(file->length_ms, c.length_ms) << c.name;
    }
  }
}

TEST_F(MediaFiles, MidiAndWavFilesOpenAndOthersDoNot) {
  // This fixture does not check for the soundfont as MidiRender does, so the test does it before
  // opening a MIDI file.
  ASSERT_TRUE(MidiAvailable());
  auto midi = OpenMediaFile(Write("song.mid", af::Midi(4)), kMixRate);
  ASSERT_TRUE(midi.has_value());
  EXPECT_EQ(midi->length_ms, 2000);
  auto wav = OpenMediaFile(Write("a.wav", af::SineWav(440, 0.25)), kMixRate);
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(wav->length_ms, 250);
  EXPECT_FALSE(OpenMediaFile(Write("video.avi", af::Bytes(500, 7)), kMixRate).has_value());
  EXPECT_FALSE(OpenMediaFile(folder_.Path("missing.ogg"), kMixRate).has_value());
  // Neither a folder nor a FIFO is opened, so nothing waits on a writer.
  EXPECT_FALSE(OpenMediaFile(folder_.Path(""), kMixRate).has_value());
  const std::string fifo = folder_.Path("pipe.wav");
  // A plain open of a FIFO for reading blocks until someone opens it for writing, and nobody does
  // here, so such an open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(OpenMediaFile(fifo, kMixRate).has_value());
  af::Bytes broken = af::Midi(2);
  broken.resize(broken.size() - 4);
  EXPECT_FALSE(OpenMediaFile(Write("broken.mid", broken), kMixRate).has_value());
}

}  // namespace
}  // namespace platform::audio
