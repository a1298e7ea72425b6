// CD audio: the exact command strings sent, and what the operations make of
// the replies, against the MCI interpreter on a scripted fake drive.
#include <gtest/gtest.h>

#include "media/Support_CD.h"
#include "platform/Platform_CdDrive.h"
#include "platform/Platform_Mci.h"
#include "platform/Platform_Services.h"

namespace {

class CdAudioTest : public testing::Test {
 protected:
  void SetUp() override { drive_.Insert(platform::FakeCdDrive::Disc(10)); }
  // The commands sent since the last call.
  std::vector<std::string> Sent() { return std::exchange(sent_, {}); }
  std::vector<std::string> After(const std::string& marker) {
    std::vector<std::string> all = Sent();
    auto it = std::find(all.begin(), all.end(), marker);
    return it == all.end() ? std::vector<std::string>{}
                           : std::vector<std::string>(it + 1, all.end());
  }

  platform::FakeCdDrive drive_;
  platform::MciInterpreter mci_;
  std::vector<std::string> sent_;
  platform::ScopedServices services_{{
      .cd_drive = &drive_,
      .mci_commands =
          [this](std::string_view command) {
            sent_.emplace_back(command);
            return mci_.Send(command);
          },
  }};
};

TEST_F(CdAudioTest, QueriesSendTheirCommandsInOrder) {
  EXPECT_EQ(CdLength(), 55 * 60000);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"open cdaudio", "set cdaudio time format ms wait",
                                              "open cdaudio", "status cdaudio media present",
                                              "status cdaudio length wait",
                                              "set cdaudio time format tmsf wait"}));
  EXPECT_EQ(CdTrackLength(3), 180000);
  EXPECT_EQ(After("set cdaudio time format milliseconds wait"),
            (std::vector<std::string>{"open cdaudio", "status cdaudio media present",
                                      "status cdaudio length track 3",
                                      "set cdaudio time format tmsf wait"}));
  InitCd();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"close cdaudio", "open cdaudio"}));
  OpenCdDoor();
  CloseCdDoor();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"open cdaudio", "set cdaudio door open",
                                              "open cdaudio", "set cdaudio door closed"}));
  EXPECT_EQ(drive_.Calls(), (std::vector<std::string>{"door open", "door closed"}));
}

TEST_F(CdAudioTest, PlayingRangesOfTracks) {
  struct Case {
    int32_t first, last;
    const char* command;  // the command after the time format, or empty
  };
  for (Case c : {Case{0, 3, "play cdaudio from 1 to 4"}, Case{2, 10, "play cdaudio from 2"},
                 Case{2, 12, "play cdaudio from 2"}, Case{5, 4, ""},
                 Case{-3, -1, "play cdaudio from 1 to 0"}}) {
    Sent();
    PlayCd(c.first, c.last);
    std::vector<std::string> after = After("set cdaudio time format tmsf wait");
    if (*c.command == '\0') {
      EXPECT_TRUE(after.empty()) << c.first << "-" << c.last;
      continue;
    }
    ASSERT_FALSE(after.empty()) << c.first << "-" << c.last;
    EXPECT_EQ(after.back(), c.command);
  }
  EXPECT_EQ(CdTrackLength(11), 0);
  EXPECT_EQ(CdTrackLength(0), 0);
}

TEST_F(CdAudioTest, PositionsComeFromTheTrackMinuteSecondFrameReply) {
  // Track 05, minute 02, second 30, frame 10.
  drive_.SetPosition((10 * 60 + 150) * platform::kCdFramesPerSecond + 10);
  EXPECT_EQ(CdCurrentTrack(), 5);
  EXPECT_EQ(CdTrackPosition(), 2 * 60000 + 30 * 1000);
  EXPECT_EQ(CdPosition(), (10 * 60 + 150) * 1000 + 133);
  // 75.5 seconds into track 3, while stopped: a seek to 3:1:15.
  drive_.SetPosition(3 * 60 * platform::kCdFramesPerSecond);
  Sent();
  SetCdTrackPosition(75500);
  std::vector<std::string> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "seek cdaudio to 3:1:15"), sent.end());
  EXPECT_EQ(sent.back(), "set cdaudio time format tmsf");
  EXPECT_EQ(drive_.Calls().back(), "seek 19125");
  // While playing, a position moves play there.
  PlayCd(1, 1);
  Sent();
  SetCdPosition(1000);
  sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "play cdaudio from 1000"), sent.end());
  EXPECT_EQ(drive_.Calls().back(), "play 75 247500");
}

TEST_F(CdAudioTest, ModesPauseAndResume) {
  EXPECT_FALSE(CdPlaying());
  EXPECT_TRUE(CdPaused());  // a stopped disc counts as paused
  PlayCd(1, 10);
  EXPECT_TRUE(CdPlaying());
  EXPECT_FALSE(CdPaused());
  PauseCd();
  EXPECT_TRUE(CdPaused());
  ResumeCd();
  EXPECT_TRUE(CdPlaying());
  StopCd();
  EXPECT_FALSE(CdPlaying());
  EXPECT_EQ(CdTrackCount(), 10);
}

TEST_F(CdAudioTest, WithoutADiscEverythingIsZeroAndNothingMoreIsSent) {
  drive_.Eject();
  EXPECT_FALSE(CdPresent());
  EXPECT_EQ(CdTrackCount(), 0);
  EXPECT_EQ(CdLength(), 0);
  EXPECT_EQ(CdPosition(), 0);
  EXPECT_EQ(CdTrackPosition(), 0);
  EXPECT_EQ(CdCurrentTrack(), 0);
  EXPECT_FALSE(CdPlaying());
  EXPECT_FALSE(CdPaused());
  Sent();
  PlayCd(1, 3);
  StopCd();
  PauseCd();
  ResumeCd();
  SetCdPosition(100);
  SetCdTrackPosition(100);
  for (const std::string& command : Sent()) {
    EXPECT_TRUE(command == "open cdaudio" || command == "status cdaudio media present") << command;
  }
  EXPECT_TRUE(drive_.Calls().empty());
}

TEST(CdReplies, NumbersAreTheDigitsReadTogether) {
  struct Case {
    const char* reply;
    int32_t number;
  };
  for (Case c : {Case{"", 0}, Case{"true", 0}, Case{"10", 10}, Case{"05:02:30:10", 5023010},
                 Case{"a1b2", 12}, Case{"99999999999", INT32_MAX}}) {
    EXPECT_EQ(ParseCdNumber(c.reply), c.number) << c.reply;
  }
  // Replies are cut as a buffer of 20 characters would hold them.
  platform::ScopedServices long_replies(
      {.mci_commands = [](std::string_view) { return std::string(40, '7'); }});
  EXPECT_EQ(SendCdCommand("status cdaudio mode").size(), 19u);
}

TEST(CdWithoutDrive, TheRealDriveReportsNoMediaHonestly) {
  // No drive here (or one without a disc): no media, and nothing to count.
  if (platform::CurrentCdDrive().MediaPresent()) GTEST_SKIP() << "a disc is in the drive";
  EXPECT_FALSE(CdPresent());
  EXPECT_EQ(CdTrackCount(), 0);
}

}  // namespace
