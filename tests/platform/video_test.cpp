// Video files decoded by FFmpeg, and their playing against a fake clock: a
// video the test encodes plays to its end, frame by frame at its times, and
// starts again; its sound track plays on a mixer the test renders by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform_Clock.h"
#include "platform/Platform_Mixer.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_Video.h"
#include "tests/platform/video_support.h"

namespace platform {
namespace {

class VideoFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvo_video_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// The colour in the middle of a frame.
void Middle(const std::vector<uint32_t>& argb, int w, int h, int& r, int& g, int& b) {
  const uint32_t p = argb[size_t(h / 2) * size_t(w) + size_t(w / 2)];
  r = int((p >> 16) & 0xFF);
  g = int((p >> 8) & 0xFF);
  b = int(p & 0xFF);
}

TEST_F(VideoFiles, DecodesEveryFrameWithItsTimeAndColour) {
  const std::string file = Path("clip.avi");
  ASSERT_TRUE(WriteTestVideo(file, 64, 48, 6, 25));
  std::unique_ptr<VideoFile> video = VideoFile::Open(file);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->Width(), 64);
  EXPECT_EQ(video->Height(), 48);
  EXPECT_EQ(video->FrameDuration(), 40000);
  std::vector<uint32_t> argb;
  int64_t time = -1;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(video->NextFrame(argb, time)) << i;
    EXPECT_EQ(time, i * 40000);
    ASSERT_EQ(argb.size(), 64u * 48u);
    int r, g, b;
    Middle(argb, 64, 48, r, g, b);
    const TestVideoColor want = TestVideoFrameColor(i);
    EXPECT_NEAR(r, want.r, 12) << i;
    EXPECT_NEAR(g, want.g, 12) << i;
    EXPECT_NEAR(b, want.b, 12) << i;
  }
  EXPECT_FALSE(video->NextFrame(argb, time));
  ASSERT_TRUE(video->Rewind());
  ASSERT_TRUE(video->NextFrame(argb, time));
  EXPECT_EQ(time, 0);
}

TEST_F(VideoFiles, FilesThatAreNoVideoDoNotOpen) {
  std::ofstream(Path("notes.avi")) << "this is not a video at all";
  std::ofstream(Path("empty.mp4"));
  EXPECT_EQ(VideoFile::Open(Path("notes.avi")), nullptr);
  EXPECT_EQ(VideoFile::Open(Path("empty.mp4")), nullptr);
  EXPECT_EQ(VideoFile::Open(Path("missing.avi")), nullptr);
  EXPECT_EQ(VideoFile::Open(dir_.string()), nullptr);  // a folder
}

TEST_F(VideoFiles, PlayerShowsTheFramesDueAndEndsAfterTheLastFramesTime) {
  const std::string file = Path("clip.avi");
  ASSERT_TRUE(WriteTestVideo(file, 32, 32, 5, 25));
  FakeClock clock(1000000);
  ScopedServices scope({.clock = &clock});
  VideoPlayer player(VideoFile::Open(file));
  player.Play();
  EXPECT_TRUE(player.Playing());
  EXPECT_EQ(player.FramesShown(), 1);  // the first frame is due at once
  clock.Advance(39999);
  EXPECT_FALSE(player.Update());
  clock.Advance(1);
  EXPECT_TRUE(player.Update());
  EXPECT_EQ(player.FramesShown(), 2);
  clock.Advance(100000);  // late: frames 3 and 4 are due, only the last shows
  EXPECT_TRUE(player.Update());
  EXPECT_EQ(player.FramesShown(), 4);
  int r, g, b;
  Middle(player.Frame(), 32, 32, r, g, b);
  EXPECT_NEAR(b, TestVideoFrameColor(3).b, 12);
  clock.Advance(20000);  // 160 ms: the fifth frame
  EXPECT_TRUE(player.Update());
  EXPECT_EQ(player.FramesShown(), 5);
  EXPECT_TRUE(player.Playing());  // it shows until 200 ms
  clock.Advance(40000);
  player.Update();
  EXPECT_FALSE(player.Playing());
  // Played again from the start.
  player.Play();
  EXPECT_TRUE(player.Playing());
  EXPECT_EQ(player.Plays(), 2);
  EXPECT_EQ(player.FramesShown(), 6);
  Middle(player.Frame(), 32, 32, r, g, b);
  EXPECT_NEAR(r, TestVideoFrameColor(0).r, 12);
}

// The streams of a file as FFmpeg finds them: pictures and sound tracks.
int StreamsOf(const std::string& file, AVMediaType type) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0) return -1;
  int count = 0;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (format->streams[i]->codecpar->codec_type == type) ++count;
  avformat_close_input(&format);
  return count;
}

// Sign changes of one channel.
int ZeroCrossings(const audio::PcmData& pcm, int channel) {
  int crossings = 0;
  for (int64_t i = 1; i < pcm.Frames(); ++i) {
    const float a = pcm.samples[size_t((i - 1) * pcm.channels + channel)];
    const float b = pcm.samples[size_t(i * pcm.channels + channel)];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  return crossings;
}

TEST_F(VideoFiles, SoundTracksDecodeAtTheMixersRateWithTheirLengthAndPitch) {
  struct Case {
    int rate, channels;
    double frequency;
  };
  const Case cases[] = {{22050, 1, 440.0}, {44100, 2, 1000.0}, {48000, 2, 300.0}, {8000, 3, 250.0}};
  constexpr int kFrames = 10, kFps = 25;
  constexpr double kSeconds = double(kFrames) / kFps;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    const std::string file = Path("tone.avi");
    const TestVideoSound tone{c.rate, c.channels, c.frequency};
    ASSERT_TRUE(WriteTestVideo(file, 32, 32, kFrames, kFps, &tone));
    std::optional<audio::PcmData> pcm = DecodeVideoSound(file, audio::kMixRate);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->channels, std::min(c.channels, 2));
    // Within one picture of the video's length.
    EXPECT_NEAR(double(pcm->Frames()), kSeconds * audio::kMixRate, double(audio::kMixRate) / kFps);
    const double heard = ZeroCrossings(*pcm, 0) / 2.0 / kSeconds;
    EXPECT_NEAR(heard, c.frequency, c.frequency * 0.03);
    // Half the full scale, as written.
    const float peak = *std::max_element(pcm->samples.begin(), pcm->samples.end());
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    // The pictures come through as before.
    std::unique_ptr<VideoFile> video = VideoFile::Open(file, audio::kMixRate);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->Sound(), nullptr);
    EXPECT_EQ(video->Sound()->Data().Frames(), pcm->Frames());
    std::vector<uint32_t> argb;
    int64_t time = 0;
    int pictures = 0;
    while (video->NextFrame(argb, time)) ++pictures;
    EXPECT_EQ(pictures, kFrames);
  }
}

TEST_F(VideoFiles, ASoundTrackThatStartsLateBeginsWithSilence) {
  struct Case {
    int pictures, delay_ms;
  };
  // The second track is shorter than the silence before it.
  for (const Case c : {Case{10, 100}, Case{2, 300}}) {
    SCOPED_TRACE(testing::Message() << c.pictures << " pictures, " << c.delay_ms << " ms late");
    const std::string file = Path("late.mkv");
    const TestVideoSound tone{44100, 1, 440.0, false, c.delay_ms};
    ASSERT_TRUE(WriteTestVideo(file, 32, 32, c.pictures, 25, &tone));
    std::optional<audio::PcmData> pcm = DecodeVideoSound(file, audio::kMixRate);
    ASSERT_TRUE(pcm.has_value());
    const int64_t late = int64_t(c.delay_ms) * audio::kMixRate / 1000;
    EXPECT_NEAR(double(pcm->Frames()), double(late + c.pictures * audio::kMixRate / 25),
                double(audio::kMixRate) / 25);
    // The loudest sample before the track starts (a little margin left) and after.
    float before = 0, after = 0;
    for (int64_t i = 0; i < pcm->Frames(); ++i) {
      float& loudest = i < late - 50 ? before : after;
      loudest = std::max(loudest, std::abs(pcm->samples[size_t(i)]));
    }
    EXPECT_LT(before, 0.01f);
    EXPECT_GT(after, 0.4f);
  }
}

TEST_F(VideoFiles, VideosWithoutSoundOrWithADamagedTrackPlayTheirPicturesSilently) {
  const TestVideoSound damaged{22050, 1, 440.0, true};
  const TestVideoSound* sounds[] = {nullptr, &damaged};
  for (const TestVideoSound* sound : sounds) {
    SCOPED_TRACE(sound == nullptr ? "no sound track" : "a damaged sound track");
    const std::string file = Path("clip.avi");
    ASSERT_TRUE(WriteTestVideo(file, 32, 32, 6, 25, sound));
    ASSERT_EQ(StreamsOf(file, AVMEDIA_TYPE_AUDIO), sound == nullptr ? 0 : 1);
    EXPECT_FALSE(DecodeVideoSound(file, audio::kMixRate).has_value());
    std::unique_ptr<VideoFile> video = VideoFile::Open(file, audio::kMixRate);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Sound(), nullptr);
    std::vector<uint32_t> argb;
    int64_t time = 0;
    int pictures = 0;
    while (video->NextFrame(argb, time)) ++pictures;
    EXPECT_EQ(pictures, 6);
    // The player plays the pictures and starts no voice.
    audio::Mixer mixer;
    FakeClock clock(0);
    ScopedServices scope({.clock = &clock});
    VideoPlayer player(VideoFile::Open(file, mixer.Rate()), &mixer);
    player.Play();
    EXPECT_TRUE(player.Playing());
    EXPECT_EQ(player.SoundVoice(), 0u);
    EXPECT_EQ(mixer.VoiceCount(), 0);
  }
  EXPECT_FALSE(DecodeVideoSound(Path("missing.avi"), audio::kMixRate).has_value());
}

TEST_F(VideoFiles, PlayerStartsTheSoundWithThePicturesAndStopsIt) {
  const std::string file = Path("tone.avi");
  const TestVideoSound tone{22050, 2, 440.0};
  ASSERT_TRUE(WriteTestVideo(file, 32, 32, 5, 25, &tone));
  FakeClock clock(1000000);
  ScopedServices scope({.clock = &clock});
  audio::Mixer mixer;
  {
    VideoPlayer player(VideoFile::Open(file, mixer.Rate()), &mixer);
    EXPECT_EQ(player.SoundVoice(), 0u);  // nothing plays before Play()
    player.Play();
    const audio::VoiceId first = player.SoundVoice();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(mixer.VoicePlaying(first));
    EXPECT_EQ(mixer.VoiceCount(), 1);
    // The tone sounds on the mix.
    const std::vector<float> mix = mixer.Render(4410);
    EXPECT_GT(*std::max_element(mix.begin(), mix.end()), 0.2f);
    EXPECT_EQ(mixer.VoiceFrames(first), 4410);
    // The pictures end; played again, the sound starts again from its start.
    clock.Advance(200000);
    player.Update();
    ASSERT_FALSE(player.Playing());
    player.Play();
    const audio::VoiceId second = player.SoundVoice();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_FALSE(mixer.VoicePlaying(first));
    EXPECT_TRUE(mixer.VoicePlaying(second));
    EXPECT_EQ(mixer.VoiceFrames(second), 0);
    EXPECT_EQ(mixer.VoiceCount(), 1);
    player.Stop();
    EXPECT_FALSE(mixer.VoicePlaying(second));
    EXPECT_EQ(mixer.VoiceCount(), 0);
    // Played once more and then thrown away: its sound goes with it.
    player.Play();
    EXPECT_TRUE(mixer.VoicePlaying(player.SoundVoice()));
  }
  EXPECT_EQ(mixer.VoiceCount(), 0);
  // Without a mixer the player plays the pictures alone.
  VideoPlayer silent(VideoFile::Open(file, mixer.Rate()));
  silent.Play();
  EXPECT_TRUE(silent.Playing());
  EXPECT_EQ(silent.SoundVoice(), 0u);
}

}  // namespace
}  // namespace platform
