// The main loop's schedule on a fake clock: steps start 1,000,000 div room
// speed microseconds apart, a long step is followed at once without making
// up lost time, and fps counts the steps of the last whole second.
#include <gtest/gtest.h>

#include "game_loop_fixture.h"
#include "platform/Platform_Clock.h"

namespace game_loop_test {
namespace {

using gamewriter::ObjectRecord;
using gamewriter::RoomRecord;

platform::FakeClock* fake_clock = nullptr;

// gl_busy(us): the step takes that much longer.
void Busy(CInstance*, CInstance*, int argc, const RValue* args, RValue&) {
  if (fake_clock != nullptr && argc > 0) fake_clock->Advance(static_cast<int64_t>(args[0].real));
}

class GameLoopPacing : public GameLoopTest {
 protected:
  void SetUp() override {
    GameLoopTest::SetUp();
    EnsureFunction("gl_busy", &Busy, 1);
    fake_clock = &clock_;
  }
  void TearDown() override {
    fake_clock = nullptr;
    GameLoopTest::TearDown();
  }

  // Plays `steps` steps of one room at `speed` whose begin step marks the
  // time and whose normal step runs `step_code`.
  void Play(int32_t speed, int64_t steps, const std::string& step_code = "") {
    ObjectRecord timer;
    timer.events = {CodeEvent(3, 1, "gl_mark();")};
    if (!step_code.empty()) timer.events.push_back(CodeEvent(3, 0, step_code));
    RoomRecord room;
    room.speed = speed;
    room.instances = {Instance(AddObject("obj_timer", timer))};
    AddRoom("room", room);
    game.library_init = {"global.slow = 0; global.fps_seen = 0;"};
    ASSERT_TRUE(Load());
    SetStepLimit(steps);
    platform::ScopedServices scoped({.clock = &clock_});
    RunGame();
  }

  // Each reading of the clock moves it on by 1 us, so waits that spin end.
  platform::FakeClock clock_{0, 1};
};

TEST_F(GameLoopPacing, StepsStartOneStepLengthApart) {
  for (const int32_t speed : {30, 60}) {
    SCOPED_TRACE(speed);
    TearDown();
    SetUp();
    Play(speed, 12);
    const int64_t d = 1000000 / speed;
    ASSERT_EQ(marks.size(), 12u);
    for (size_t i = 1; i < marks.size(); ++i) {
      const int64_t spacing = marks[i] - marks[i - 1];
      // The clock's own 1 us per reading is all the error there is.
      EXPECT_GE(spacing, d) << i;
      EXPECT_LE(spacing, d + 20) << i;
    }
  }
}

TEST_F(GameLoopPacing, ALongStepIsFollowedAtOnceAndTheScheduleStartsAgain) {
  Play(30, 6, "if (global.slow == 0) { global.slow = 1; gl_busy(50000); }");
  ASSERT_EQ(marks.size(), 6u);
  // Step 1 took 50 ms: step 2 follows at once, not at 66,666 us.
  EXPECT_GE(marks[1] - marks[0], 50000);
  EXPECT_LE(marks[1] - marks[0], 50020);
  for (size_t i = 2; i < marks.size(); ++i) {
    EXPECT_GE(marks[i] - marks[i - 1], 33333) << i;
    EXPECT_LE(marks[i] - marks[i - 1], 33353) << i;
  }
}

TEST_F(GameLoopPacing, FpsCountsTheStepsOfTheLastWholeSecond) {
  Play(30, 75, "global.fps_seen = fps;");
  EXPECT_GE(Fps, 29);
  EXPECT_LE(Fps, 31);
  EXPECT_GE(GlobalReal("fps_seen"), 29);
  EXPECT_LE(GlobalReal("fps_seen"), 31);
}

}  // namespace
}  // namespace game_loop_test
