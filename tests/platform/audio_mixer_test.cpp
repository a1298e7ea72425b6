// The mixer's offline render: gain and pan laws, fades, the primary voice,
// repeats, master volume, the limiter and 3D placement, measured on the
// signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include "platform/Platform_Audio.h"
#include "platform/Platform_Mixer.h"
#include "tests/support/audio_support.h"

namespace platform::audio {
namespace {

using audio_fixtures::Peak;
using audio_fixtures::Rms;

// A constant mono signal of `frames` frames.
std::shared_ptr<Segment> Constant(float value, int frames, int channels = 1) {
  // Samples are interleaved, so the buffer holds frames times channels values. With zero frames it
  // stays empty, which is how a later test builds a segment that has nothing to play.
  PcmData pcm;
  pcm.channels = channels;
  pcm.samples.assign(static_cast<size_t>(frames * channels), value);
  return std::make_shared<PcmSegment>(std::move(pcm));
}

// Different levels on the two sides let a test tell a mixdown from a copy of one channel.
std::shared_ptr<Segment> Stereo(float left, float right, int frames) {
  PcmData pcm;
  pcm.channels = 2;
  for (int i = 0; i < frames; ++i) {
    pcm.samples.push_back(left);
    pcm.samples.push_back(right);
  }
  return std::make_shared<PcmSegment>(std::move(pcm));
}

// Googletest builds a new fixture for each test, so path ids, voices and volumes never carry over
// from one test to the next.
class MixerTest : public testing::Test {
 protected:
  // A master volume of 1000 is unity. Setting it here makes the levels measured below depend on
  // the path, pan and placement alone.
  void SetUp() override { mixer_.SetMasterVolume(1000); }
  Mixer mixer_;
};

// The law checked is gain = 10^(mb / 2000): -600 gives 10^-0.3 = 0.501187 and -2000 gives 10^-1 =
// 0.1. A mono segment reaches both sides at its full level.
TEST_F(MixerTest, PathGainIsHundredthsOfADecibel) {
  struct Case {
    int32_t mb;
    double gain;
  };
  for (Case c : {Case{0, 1.0}, Case{-600, 0.501187}, Case{-2000, 0.1}, Case{-4000, 0.01},
                 Case{-9600, 0.0}}) {
    PathId path = mixer_.CreatePath(false);
    ASSERT_TRUE(mixer_.SetPathVolume(path, c.mb, 0));
    mixer_.Play(path, Constant(0.5f, 4096), false, false);
    std::vector<float> out = mixer_.Render(1024);
    // The output is interleaved stereo, so index 2 * 512 is the left sample of frame 512 and the
    // next index is its right sample.
    EXPECT_NEAR(out[2 * 512], 0.5 * c.gain, 1e-5) << c.mb;
    EXPECT_NEAR(out[2 * 512 + 1], 0.5 * c.gain, 1e-5) << c.mb;
    // The voice has 4096 frames and only 1024 were rendered. Without this it would go on sounding
    // and add to the next case's level.
    mixer_.DestroyPath(path);
  }
}

// A negative pan turns down the right side and a positive one the left, while the near side stays
// at full gain. The loss follows the volume law: 2000 gives 0.1 and 10000 gives 1e-5.
TEST_F(MixerTest, PanAttenuatesTheOtherSideByItsSize) {
  struct Case {
    int32_t pan;
    double left, right;
  };
  for (Case c : {Case{0, 1, 1}, Case{-2000, 1, 0.1}, Case{2000, 0.1, 1}, Case{-10000, 1, 1e-5},
                 Case{10000, 1e-5, 1}, Case{-600, 1, 0.501187}}) {
    PathId path = mixer_.CreatePath(false);
    ASSERT_TRUE(mixer_.SetPathPan(path, c.pan));
    mixer_.Play(path, Constant(0.5f, 4096), false, false);
    std::vector<float> out = mixer_.Render(256);
    // Index 200 is even, so it is the left sample of frame 100, and 201 is the right one. At full
    // pan the far side is 0.5 * 1e-5 = 5e-6, still above the tolerance, so a far side cut to plain
    // zero would fail.
    EXPECT_NEAR(out[200], 0.5 * c.left, 1e-6) << c.pan;
    EXPECT_NEAR(out[201], 0.5 * c.right, 1e-6) << c.pan;
    mixer_.DestroyPath(path);
  }
}

TEST_F(MixerTest, RefusesVolumesAndPansOutOfRangeAndKeepsThePrevious) {
  PathId path = mixer_.CreatePath(false);
  ASSERT_TRUE(mixer_.SetPathVolume(path, -2000, 0));
  // A refused call returns false and leaves the path at -2000; the levels rendered below prove
  // that nothing was clamped or half applied.
  EXPECT_FALSE(mixer_.SetPathVolume(path, 9600, 0));
  EXPECT_FALSE(mixer_.SetPathVolume(path, -9601, 0));
  ASSERT_TRUE(mixer_.SetPathPan(path, 2000));
  EXPECT_FALSE(mixer_.SetPathPan(path, 10001));
  EXPECT_FALSE(mixer_.SetPathPan(path, -10001));
  mixer_.Play(path, Constant(1.0f, 4096), false, false);
  std::vector<float> out = mixer_.Render(128);
  EXPECT_NEAR(out[100], 0.01, 1e-6);  // -20 dB and the pan's -20 dB on the left
  EXPECT_NEAR(out[101], 0.1, 1e-6);
  // Ids that name no path are refused by the return value, whether they are too high or negative.
  EXPECT_FALSE(mixer_.SetPathVolume(99, 0, 0));
  EXPECT_FALSE(mixer_.SetPathPan(-1, 0));
}

TEST_F(MixerTest, FadesLinearlyInMillibelsOverTheTimeGiven) {
  PathId path = mixer_.CreatePath(false);
  // Three seconds of signal outlast the two seconds rendered, so a drop in level can come only
  // from the fade and not from the end of the segment.
  mixer_.Play(path, Constant(0.5f, 44100 * 3), false, false);
  // The fade is set before the first render and counts in rendered frames: 1000 ms is 44100
  // frames, from 0 down to -4000.
  ASSERT_TRUE(mixer_.SetPathVolume(path, -4000, 1000));
  std::vector<float> out = mixer_.Render(44100 * 2);
  // Dividing by the source level of 0.5 turns the left sample of a frame back into a gain.
  auto gain_at = [&](int frame) { return out[2 * static_cast<size_t>(frame)] / 0.5; };
  EXPECT_NEAR(gain_at(0), 1.0, 1e-3);
  EXPECT_NEAR(20 * std::log10(gain_at(22050)), -20.0, 0.1);  // halfway: -2000 mB
  EXPECT_NEAR(20 * std::log10(gain_at(44100 + 100)), -40.0, 0.01);
  EXPECT_NEAR(gain_at(80000), 0.01, 1e-5);  // and stays there
  // The gain may hold still between two points 64 frames apart but may never rise, so a fade that
  // moves in small steps passes and one that overshoots and comes back does not.
  for (int i = 64; i < 44100; i += 64) ASSERT_LE(gain_at(i), gain_at(i - 64)) << i;
}

TEST_F(MixerTest, AFadeToSilenceEndsInSilence) {
  PathId path = mixer_.CreatePath(false);
  mixer_.Play(path, Constant(0.5f, 44100 * 3), false, false);
  ASSERT_TRUE(mixer_.SetPathVolume(path, -9600, 2000));
  std::vector<float> out = mixer_.Render(44100 * 2 + 200);
  // The fade loses 4800 in each second, so the first tenth of a second drops by only 480 and stays
  // loud. Halfway the gain is 10^-2.4, about 0.004, which is faint but not yet zero.
  EXPECT_GT(Rms(out, 0, 0, 4410), 0.35);
  EXPECT_GT(Rms(out, 0, 44100, 44100 + 441), 0.0);
  // The fade ends at frame 88200, and the window starts 100 frames later. The plain law would
  // leave 0.5 * 10^-4.8, about 8e-6, so the exact comparison requires -9600 to be treated as true
  // silence.
  EXPECT_EQ(Rms(out, 0, 88300, 88364), 0.0);
}

TEST_F(MixerTest, APrimaryVoiceReplacesTheOneThatPlaysWhileSecondariesMix) {
  PathId a = mixer_.CreatePath(false), b = mixer_.CreatePath(false);
  PathId c = mixer_.CreatePath(false), d = mixer_.CreatePath(false);
  // The last argument marks a primary voice. The two primaries are on different paths, so the
  // replacement holds across the whole mixer and not just within one path.
  VoiceId first = mixer_.Play(a, Constant(0.1f, 44100), false, true);
  VoiceId second = mixer_.Play(b, Constant(0.2f, 44100), false, true);
  EXPECT_FALSE(mixer_.VoicePlaying(first));
  EXPECT_TRUE(mixer_.VoicePlaying(second));
  VoiceId s1 = mixer_.Play(c, Constant(0.05f, 44100), false, false);
  VoiceId s2 = mixer_.Play(d, Constant(0.05f, 44100), false, false);
  std::vector<float> out = mixer_.Render(64);
  EXPECT_NEAR(out[0], 0.3, 1e-6);  // the second primary and both secondaries
  EXPECT_TRUE(mixer_.VoicePlaying(s1));
  EXPECT_TRUE(mixer_.VoicePlaying(s2));
  // Replaying a secondary on its path adds a voice; stopping the path ends both.
  mixer_.Play(c, Constant(0.05f, 44100), false, false);
  // The level was 0.3 and the new voice adds 0.05, so the earlier voice on this path is still
  // sounding beside it.
  EXPECT_NEAR(mixer_.Render(64)[0], 0.35, 1e-6);
  mixer_.StopPath(c);
  EXPECT_FALSE(mixer_.PathPlaying(c));
  // Path c held two voices of 0.05. Without them 0.2 from the primary and 0.05 from path d remain.
  EXPECT_NEAR(mixer_.Render(64)[0], 0.25, 1e-6);
}

TEST_F(MixerTest, RepeatsWithoutEndOnlyWhenLooping) {
  PathId once = mixer_.CreatePath(false), looped = mixer_.CreatePath(false);
  VoiceId a = mixer_.Play(once, Constant(0.25f, 1000), false, false);
  VoiceId b = mixer_.Play(looped, Constant(0.25f, 1000), true, false);
  // One block covers three lengths of the segment, so the repeat has to happen inside a render and
  // not only between two calls.
  std::vector<float> out = mixer_.Render(3000);
  EXPECT_FALSE(mixer_.VoicePlaying(a));
  EXPECT_TRUE(mixer_.VoicePlaying(b));
  EXPECT_NEAR(out[2 * 500], 0.5, 1e-6);
  EXPECT_NEAR(out[2 * 2500], 0.25, 1e-6);  // only the looped one
  // The frame count runs on across repeats; it does not fall back to a position within the
  // 1000-frame segment.
  EXPECT_EQ(mixer_.VoiceFrames(b), 3000);
}

TEST_F(MixerTest, MasterVolumeIsUnityAtAThousandAndALimiterHoldsThePeak) {
  PathId path = mixer_.CreatePath(false);
  mixer_.Play(path, Constant(0.5f, 44100), false, false);
  mixer_.SetMasterVolume(-1000);
  // The master scale is also in hundredths of a decibel, counted down from 1000: -1000 lies 2000
  // below unity, which is -20 dB, so 0.5 becomes 0.05.
  EXPECT_NEAR(mixer_.Render(64)[10], 0.05, 1e-6);
  mixer_.SetMasterVolume(1000);
  // With the first voice still playing, the sum is 0.5 + 4 * 0.9 = 4.1, far above full scale.
  for (int i = 0; i < 4; ++i)
    mixer_.Play(mixer_.CreatePath(false), Constant(0.9f, 44100), false, false);
  std::vector<float> out = mixer_.Render(4410);
  // The peak is taken over the whole block, so the limiter must already hold the first loud
  // samples. The lower bound makes sure it keeps the signal near the ceiling and does not just
  // turn it far down.
  EXPECT_LE(Peak(out), 0.98 + 1e-6);
  EXPECT_GT(Peak(out), 0.9);
}

TEST_F(MixerTest, APathThatIsGoneOrASegmentThatIsMissingPlaysNothing) {
  // Play answers 0 when it starts no voice, so 0 is never the id of a playing one. An unknown
  // path, a null segment and an empty segment all end this way.
  EXPECT_EQ(mixer_.Play(5, Constant(0.5f, 100), false, false), 0u);
  PathId path = mixer_.CreatePath(false);
  EXPECT_EQ(mixer_.Play(path, nullptr, false, false), 0u);
  EXPECT_EQ(mixer_.Play(path, Constant(0.5f, 0), false, false), 0u);
  mixer_.DestroyPath(path);
  // Because ids are reused, one kept after DestroyPath may later name a different path.
  EXPECT_EQ(mixer_.CreatePath(false), path);  // the lowest free path is reused
  EXPECT_EQ(Peak(mixer_.Render(512)), 0.0);
}

// A voice whose render waits until it is let go, as a synthesizer stuck in
// a file would; it sounds 0.25 and plays on once let go.
class StuckSegment final : public Segment {
 public:
  // Both arguments are ignored, so a voice sounds without end whether or not it was asked to loop.
  // The voices of one segment share its flags: letting go frees them all.
  std::unique_ptr<Voice> MakeVoice(bool, int64_t) override {
    return std::make_unique<StuckVoice>(*this);
  }
  // Waits (at most five seconds) for a render to be stuck.
  bool WaitUntilStuck() {
    // The predicate is tested before sleeping, so a render that got stuck before this call is not
    // missed. The result is false if the time runs out first.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return stuck_; });
  }
  // The flag is never cleared, so later renders pass straight through without waiting. The test
  // relies on this for its last block.
  void LetGo() {
    std::lock_guard lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
  }

 private:
  // The voice keeps a plain reference to its segment, which therefore has to live at least as long
  // as any Render call on the voice.
  class StuckVoice final : public Voice {
   public:
    explicit StuckVoice(StuckSegment& segment) : segment_(segment) {}
    bool Render(float* out, int frames, const RenderContext&) override {
      std::unique_lock lock(segment_.mutex_);
      segment_.stuck_ = true;
      segment_.changed_.notify_all();
      // Waiting releases the mutex, which lets WaitUntilStuck and LetGo take it meanwhile. The
      // limit of 30 seconds keeps a failed test from hanging for good.
      segment_.changed_.wait_for(lock, std::chrono::seconds(30), [&] { return segment_.let_go_; });
      // The voice adds to the buffer instead of overwriting it, so what other voices have already
      // mixed in is kept.
      for (int i = 0; i < 2 * frames; ++i) out[i] += 0.25f;
      return true;
    }

   private:
    StuckSegment& segment_;
  };
  // Guards both flags. The one condition variable signals in both directions, stuck and let go, so
  // each change notifies all waiters.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stuck_ = false, let_go_ = false;
};

TEST_F(MixerTest, CommandsDoNotWaitForAVoiceStuckInItsRender) {
  auto stuck = std::make_shared<StuckSegment>();
  PathId stuck_path = mixer_.CreatePath(false);
  PathId other = mixer_.CreatePath(false);
  PathId gone = mixer_.CreatePath(false);
  VoiceId stuck_voice = mixer_.Play(stuck_path, stuck, true, false);
  VoiceId gone_voice = mixer_.Play(gone, stuck, true, false);
  std::thread audio([&] { mixer_.Render(64); });
  // Starting the thread does not mean that it is rendering yet. The commands must not be sent
  // before a voice is known to be blocked, or the test would prove nothing.
  ASSERT_TRUE(stuck->WaitUntilStuck());
  // The game's commands, with the audio thread inside the stuck voice.
  std::atomic<bool> returned = false;
  VoiceId played = 0;
  bool playing = false;
  // The commands run on their own thread so that one that blocks shows up as a failed expectation
  // and does not hang the test's main thread.
  std::thread game([&] {
    played = mixer_.Play(other, Constant(0.5f, 10000), false, true);
    playing = mixer_.VoicePlaying(stuck_voice);
    mixer_.SetPathVolume(stuck_path, -600, 0);
    mixer_.SetMasterTempo(2);
    mixer_.StopVoice(gone_voice);
    mixer_.DestroyPath(gone);
    returned = true;
  });
  // This polls for about 5 seconds, well under the voice's own 30, so a blocked command is noticed
  // before the voice gives up waiting.
  for (int i = 0; i < 100 && !returned; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(returned) << "a command waited for the stuck voice";
  // Letting go has to come before the joins, as the audio thread cannot finish until then. The
  // joins in turn make it sound to read played and playing, which are not atomic.
  stuck->LetGo();
  game.join();
  audio.join();
  EXPECT_TRUE(playing);
  EXPECT_NE(played, 0u);
  // The voice stopped and the path destroyed meanwhile are gone after the
  // block; the rest plays on as the commands left it.
  EXPECT_TRUE(mixer_.VoicePlaying(stuck_voice));
  EXPECT_FALSE(mixer_.VoicePlaying(gone_voice));
  // The two left are the formerly stuck voice and the one started while it was stuck.
  EXPECT_EQ(mixer_.VoiceCount(), 2);
  std::vector<float> after = mixer_.Render(64);
  // Index 126 is the left sample of the last frame. The volume set during the block now applies:
  // 0.25 * 0.501187 + 0.5 is about 0.6253.
  EXPECT_NEAR(after[126], 0.25f * PathGain(-600) + 0.5f, 1e-5);
}

// ---- 3D ----------------------------------------------------------------

TEST(SpatialGains, RollOffBetweenTheMinimumAndMaximumDistance) {
  struct Case {
    float z, min, max;
    double gain;
  };
  // The gain is the minimum distance divided by the distance, with the distance held between the
  // two limits: 2 / 8 = 0.25, while 400 is held at 100 and gives 0.01.
  for (Case c :
       {Case{0.5f, 1, 100, 1.0}, Case{1, 1, 100, 1.0}, Case{2, 1, 100, 0.5}, Case{4, 1, 100, 0.25},
        Case{8, 2, 100, 0.25}, Case{400, 1, 100, 0.01}, Case{1000, 1, 100, 0.01}}) {
    Spatial s;
    s.position[2] = c.z;
    s.min_distance = c.min;
    s.max_distance = c.max;
    SpatialGains g = SpatialGainsOf(s);
    EXPECT_NEAR(g.left, c.gain, 1e-5) << c.z;
    EXPECT_NEAR(g.right, c.gain, 1e-5) << c.z;
  }
}

TEST(SpatialGains, ConeGivesTheOutsideVolumeBehindAndFullVolumeInside) {
  struct Case {
    float orientation_z;  // the source is at z = 1, in front of the listener
    double gain;
  };
  // Inside 90, outside 180, outside volume -2000: facing the listener is
  // inside, facing away is outside, sideways is at the outer edge.
  for (Case c : {Case{-1, 1.0}, Case{1, 0.1}}) {
    Spatial s;
    s.position[2] = 1;
    s.inside_cone = 90;
    s.outside_cone = 180;
    s.cone_orientation[2] = c.orientation_z;
    s.outside_volume = -2000;
    EXPECT_NEAR(SpatialGainsOf(s).left, c.gain, 1e-5);
  }
  Spatial s;
  s.position[2] = 1;
  // Cone angles are full widths, so the inner edge is 45 degrees off the axis and the outer edge
  // 135. At 90 degrees the blend is (90 - 45) / (135 - 45) = 0.5.
  s.inside_cone = 90;
  s.outside_cone = 270;
  s.cone_orientation[0] = 1;  // the listener is 90 degrees off the axis: halfway
  s.cone_orientation[2] = 0;
  s.outside_volume = -2000;
  // The blend runs in hundredths of a decibel, not in amplitude: half of -2000 is -1000, a gain of
  // 0.316, where halfway between 1 and 0.1 would be 0.55.
  EXPECT_NEAR(SpatialGainsOf(s).left, std::pow(10.0, -1000 / 2000.0), 1e-4);
}

TEST(SpatialGains, AzimuthPansTowardTheSideTheSourceIsOn) {
  Spatial right;
  right.position[0] = 1;
  SpatialGains g = SpatialGainsOf(right);
  EXPECT_NEAR(g.left, 0.0, 1e-6);
  // A source fully to one side puts all the power there: a gain of sqrt(2) squared is 2, the same
  // sum as 1 and 1 for a source straight ahead.
  EXPECT_NEAR(g.right, std::sqrt(2.0), 1e-5);
  Spatial ahead;
  ahead.position[2] = 1;
  g = SpatialGainsOf(ahead);
  EXPECT_NEAR(g.left, 1.0, 1e-6);
  EXPECT_NEAR(g.right, 1.0, 1e-6);
  Spatial left_front;
  left_front.position[0] = -1;
  left_front.position[2] = 1;
  g = SpatialGainsOf(left_front);
  EXPECT_GT(g.left, g.right);
  // Equal power: the two gains squared add up to twice the rolloff's square.
  EXPECT_NEAR(g.left * g.left + g.right * g.right, 2.0 * 0.5, 1e-4);
}

TEST_F(MixerTest, ThreeDPathsMixDownToMonoAndArePlacedInTheRoom) {
  PathId path = mixer_.CreatePath(true);
  mixer_.Play(path, Stereo(0.6f, 0.2f, 44100), false, false);
  ASSERT_TRUE(mixer_.SetSpatialPosition(path, 0, 0, 1));
  std::vector<float> out = mixer_.Render(128);
  // The sides are averaged, (0.6 + 0.2) / 2 = 0.4, and at distance 1 straight ahead neither
  // rolloff nor pan changes that.
  EXPECT_NEAR(out[100], 0.4, 1e-5);
  EXPECT_NEAR(out[101], 0.4, 1e-5);
  ASSERT_TRUE(mixer_.SetSpatialPosition(path, 0, 0, 4));
  out = mixer_.Render(128);
  EXPECT_NEAR(out[100], 0.1, 1e-5);
  // The source is still at distance 4, beyond the new maximum of 3, so it is held there and the
  // gain becomes 2 / 3.
  ASSERT_TRUE(mixer_.SetSpatialDistance(path, 2, 3));
  out = mixer_.Render(128);
  EXPECT_NEAR(out[100], 0.4 * 2 / 3, 1e-5);
  // Stereo paths take no placement; refused values keep the old ones.
  PathId flat = mixer_.CreatePath(false);
  EXPECT_FALSE(mixer_.SetSpatialPosition(flat, 1, 2, 3));
  EXPECT_FALSE(mixer_.SetSpatialCone(path, 90, 400, 0, 0, 1, 0));
  // The call returns false for its volume, yet its angles have been taken over. A false result
  // here does not mean that nothing changed.
  EXPECT_FALSE(mixer_.SetSpatialCone(path, 90, 180, 0, 0, 1, -10001));
  Spatial s;
  ASSERT_TRUE(mixer_.GetSpatial(path, s));
  EXPECT_EQ(s.outside_cone, 180);  // the angles of the second call were fine
  EXPECT_EQ(s.outside_volume, 0);
  EXPECT_FALSE(mixer_.SetSpatialPosition(path, NAN, 0, 0));
}

TEST(DopplerRatio, FollowsTheSpeedAwayFromTheListenerWithinHalfAndDouble) {
  struct Case {
    float position[3];
    float velocity[3];
    double ratio;
  };
  const float c = kSpeedOfSound;
  // The ratio is c / (c + v), where v is the part of the velocity that points away from the
  // listener. In the slanted row the direction is (0, -0.6, 0.8), so v = 0.36c + 0.64c = c and the
  // ratio is 0.5. Approaching at c would divide by zero, hence the upper bound, and a source on
  // the listener has no direction at all.
  for (const Case& k : {
           Case{{0, 0, 10}, {0, 0, 0}, 1.0},
           Case{{0, 0, 10}, {0, 0, c / 10}, 1 / 1.1},   // moving away: lower
           Case{{0, 0, 10}, {0, 0, -c / 10}, 1 / 0.9},  // coming near: higher
           Case{{10, 0, 0}, {0, 0, c / 2}, 1.0},        // passing by: none
           Case{{0, -3, 4}, {0, -c * 3 / 5, c * 4 / 5}, 0.5},
           Case{{0, 0, 10}, {0, 0, -c}, 2.0},  // held at double
           Case{{0, 0, 0}, {0, 0, c}, 1.0},    // on the listener: none
       }) {
    Spatial s;
    std::copy(k.position, k.position + 3, s.position);
    std::copy(k.velocity, k.velocity + 3, s.velocity);
    EXPECT_NEAR(DopplerRatio(s), k.ratio, 1e-6) << k.velocity[2];
  }
}

TEST_F(MixerTest, ThreeDPathsShiftThePitchOfAMovingSource) {
  // A second of 1000 Hz, looped, near enough to play at full gain.
  PcmData tone;
  // One second holds exactly 1000 cycles, so the loop joins without a click that would disturb the
  // measured spectrum.
  for (int i = 0; i < kMixRate; ++i)
    tone.samples.push_back(
        0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * i / kMixRate)));
  auto segment = std::make_shared<PcmSegment>(std::move(tone));
  PathId path = mixer_.CreatePath(true);
  ASSERT_TRUE(mixer_.SetSpatialPosition(path, 0, 0, 10));
  // With a minimum distance of 100 the source at 10 is not attenuated, so the tone keeps its
  // amplitude of 0.5 and the threshold of 0.45 is meaningful.
  ASSERT_TRUE(mixer_.SetSpatialDistance(path, 100, 1000));
  mixer_.Play(path, segment, true, false);
  struct Case {
    float velocity;  // along z, away from the listener
    double heard;
  };
  for (Case k : {Case{0, 1000}, Case{kSpeedOfSound / 10, 1000 / 1.1},
                 Case{-kSpeedOfSound / 10, 1000 / 0.9}}) {
    ASSERT_TRUE(mixer_.SetSpatialVelocity(path, 0, 0, k.velocity));
    std::vector<float> out = mixer_.Render(kMixRate / 5);
    // The first 64 frames are left out of the measurement, which keeps the moment of the pitch
    // change from counting.
    const size_t from = 64, to = kMixRate / 5;
    EXPECT_GT(audio_fixtures::ToneAmplitude(out, 0, k.heard, kMixRate, from, to), 0.45)
        << k.velocity;
    // At rest 1000 Hz is the tone expected, so only a moving source can be checked for its
    // absence.
    if (k.velocity != 0) {
      EXPECT_LT(audio_fixtures::ToneAmplitude(out, 0, 1000, kMixRate, from, to), 0.05);
    }
  }
}

// ---- the devices -------------------------------------------------------

TEST(AudioDevice, ManualDevicePullsTheRenderAndRefusesWhenAbsent) {
  ManualAudioDevice device;
  // A plain int is enough here, since the callback runs inside Pull on the calling thread.
  int calls = 0;
  ASSERT_TRUE(device.Open(AudioFormat{}, [&](float* out, int frames) {
    ++calls;
    for (int i = 0; i < 2 * frames; ++i) out[i] = 0.25f;
  }));
  std::vector<float> out = device.Pull(32);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out.size(), 64u);
  EXPECT_EQ(out[63], 0.25f);
  device.Close();
  // After Close the device no longer calls the render, which would have given 0.25.
  EXPECT_EQ(Peak(device.Pull(32)), 0.0);
  ManualAudioDevice absent(false);
  EXPECT_FALSE(absent.Open(AudioFormat{}, [](float*, int) {}));
  EXPECT_FALSE(absent.IsOpen());
}

TEST(AudioDevice, SdlDeviceCallsTheRenderOnItsOwnThread) {
  SdlAudioDevice device;
  std::atomic<int> calls{0};
  // A machine without sound output cannot open the device, so the test is skipped there and does
  // not fail.
  if (!device.Open(AudioFormat{44100, 512}, [&](float* out, int frames) {
        ++calls;
        std::fill(out, out + 2 * frames, 0.0f);
      })) {
    GTEST_SKIP() << "no audio driver";
  }
  // Two calls show that the device keeps asking for blocks. The wait is bounded at about 2
  // seconds.
  for (int i = 0; i < 200 && calls.load() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The callback refers to calls, which is destroyed before device because it was declared later.
  // Closing first ends the callbacks while the counter still exists.
  device.Close();
  EXPECT_GE(calls.load(), 2);
  EXPECT_FALSE(device.IsOpen());
}

}  // namespace
}  // namespace platform::audio
