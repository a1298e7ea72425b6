// Video files decoded by FFmpeg, and their playing against a fake clock: a
// video the test encodes plays to its end, frame by frame at its times, and
// starts again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Platform_Clock.h"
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

}  // namespace
}  // namespace platform
