// The clocks, and timers that fire only from Pump() on the platform clock.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Services.h"

namespace platform {
namespace {

TEST(SystemClock, IsMonotonicAndWaits) {
  SystemClock clock;
  int64_t a = clock.NowMicroseconds();
  clock.WaitMicroseconds(20'000);
  int64_t b = clock.NowMicroseconds();
  EXPECT_GE(b - a, 20'000);
  // Waits of zero or less must return without blocking or moving the time back.
  clock.WaitMicroseconds(0);
  clock.WaitMicroseconds(-5);
  EXPECT_GE(clock.NowMicroseconds(), b);
}

TEST(FakeClock, MovesOnlyWhenTold) {
  // The first argument is the start time and the second the step added after each reading.
  FakeClock clock(1000, 10);
  EXPECT_EQ(clock.NowMicroseconds(), 1000);
  EXPECT_EQ(clock.NowMicroseconds(), 1010);
  clock.WaitMicroseconds(500);
  clock.WaitMicroseconds(-3);
  // Two readings added 20 and the wait 500: 1000 + 20 + 500 = 1520. The negative wait moves
  // nothing but is still recorded.
  EXPECT_EQ(clock.NowMicroseconds(), 1520);
  EXPECT_EQ(clock.Waits(), (std::vector<int64_t>{500, -3}));
  ScopedServices scoped({.clock = &clock});
  EXPECT_EQ(&CurrentClock(), &clock);
}

class TimerTest : public testing::Test {
 protected:
  // A step of 0 means that reading the time does not move it. The clock is declared before
  // scoped_, which points to it, so it is also destroyed after it.
  FakeClock clock_{0, 0};
  ScopedServices scoped_{{.clock = &clock_}};
};

TEST_F(TimerTest, PostedTasksRunOnceFromThePumpAndLaterOnesInsideATaskThatPumps) {
  std::string order;
  PostTask([&] {
    order += "a1 ";
    PostTask([&] { order += "c "; });
    // The nested Pump runs what is queued in posting order: b was posted before the first Pump, c
    // only just now. Task a, already taken off the queue, is not run again.
    Pump();
    order += "a2 ";
  });
  PostTask([&] { order += "b "; });
  EXPECT_EQ(order, "");
  Pump();
  EXPECT_EQ(order, "a1 b c a2 ");
  Pump();
  EXPECT_EQ(order, "a1 b c a2 ");
}

TEST_F(TimerTest, FiresFromPumpOnceDueAndOncePerPump) {
  int fired = 0;
  Timer timer(100, true, [&] { ++fired; });
  Pump();
  EXPECT_EQ(fired, 0);
  // One microsecond short of the 100 ms interval, to pin down the exact moment of firing.
  clock_.Advance(99'999);
  Pump();
  EXPECT_EQ(fired, 0);
  clock_.Advance(1);
  Pump();
  EXPECT_EQ(fired, 1);
  // Far behind: one firing, not one per missed interval.
  clock_.Advance(1'000'000);
  Pump();
  Pump();
  EXPECT_EQ(fired, 2);
  clock_.Advance(100'000);
  Pump();
  EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, DisabledTimersDoNotFireAndEnablingRestartsTheCount) {
  int fired = 0;
  Timer timer(100, false, [&] { ++fired; });
  clock_.Advance(500'000);
  Pump();
  EXPECT_EQ(fired, 0);
  timer.SetEnabled(true);
  clock_.Advance(50'000);
  Pump();
  EXPECT_EQ(fired, 0);
  timer.SetInterval(200);  // restarts at 50 ms
  // That makes 200 ms since enabling but only 150 since SetInterval, so a count that had not
  // restarted would fire here.
  clock_.Advance(150'000);
  Pump();
  EXPECT_EQ(fired, 0);
  clock_.Advance(50'000);
  Pump();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(MicrosecondsToNextTimer(), 200'000);
  timer.SetEnabled(false);
  // With no enabled timer there is nothing to wait for, and -1 says so, as 0 would mean due now.
  EXPECT_EQ(MicrosecondsToNextTimer(), -1);
}

TEST_F(TimerTest, AHandlerThatPumpsIsNotEnteredAgain) {
  int depth = 0;
  int max_depth = 0;
  int fired = 0;
  Timer timer(10, true, [&] {
    ++fired;
    ++depth;
    max_depth = std::max(max_depth, depth);
    for (int i = 0; i < 3; ++i) {
      // Each step makes the 10 ms timer due again, so only the guard against re-entry keeps the
      // count at one.
      clock_.Advance(20'000);
      Pump();
    }
    --depth;
  });
  clock_.Advance(10'000);
  Pump();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(max_depth, 1);
}

TEST_F(TimerTest, OtherTimersFireWhileAHandlerPumps) {
  int inner = 0;
  Timer other(10, true, [&] { ++inner; });
  Timer outer(10, true, [&] {
    // The other timer fires once for the first 10 ms and is due again after these.
    clock_.Advance(10'000);
    Pump();
  });
  clock_.Advance(10'000);
  Pump();
  EXPECT_GE(inner, 2);
}

TEST_F(TimerTest, AHandlerMayDestroyItsTimer) {
  int fired = 0;
  auto timer = std::make_unique<Timer>();
  timer->SetInterval(10);
  timer->SetOnTimer([&] {
    ++fired;
    // This destroys the timer while its handler is running, so Pump must cope with the timer being
    // gone when the handler returns.
    timer.reset();
  });
  timer->SetEnabled(true);
  clock_.Advance(10'000);
  Pump();
  clock_.Advance(10'000);
  Pump();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer, nullptr);
}

TEST_F(TimerTest, MessageLoopRunsUntilTerminate) {
  // The flag outlasts a single test, so it is cleared both before the loop and after it.
  ResetTerminated();
  int ticks = 0;
  Timer timer(100, true, [&] {
    if (++ticks == 3) Terminate();
  });
  // Only the loop's own waits move the fake clock. A loop that did not wait would never reach a
  // tick.
  RunMessageLoop();
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(Terminated());
  // Between ticks the loop sleeps on the clock, at most 10 ms at a time
  // (so events are seen soon), never zero (no spinning).
  EXPECT_LE(clock_.Waits().size(), 31u);
  for (int64_t w : clock_.Waits()) {
    EXPECT_GT(w, 0);
    EXPECT_LE(w, 10'000);
  }
  EXPECT_GE(clock_.NowMicroseconds(), 300'000);
  ResetTerminated();
}

// The per-pass step runs once between two waits, and not once the
// condition holds.
TEST_F(TimerTest, ModalLoopsRunTheirStepOncePerPass) {
  ResetTerminated();
  int ticks = 0;
  int steps = 0;
  Timer timer(25, true, [&] { ++ticks; });
  RunModalLoop([&] { return ticks >= 3; },
               [&] {
                 EXPECT_LT(ticks, 3);
                 ++steps;
               });
  EXPECT_EQ(ticks, 3);
  // Three ticks take 75 ms, so at 10 ms or less a pass there are more passes than ticks.
  EXPECT_GT(steps, 3);  // about 10 ms a pass, 25 ms a tick
  EXPECT_EQ(size_t(steps), clock_.Waits().size());
}

TEST_F(TimerTest, ModalLoopsNestAndEndOnTheirCondition) {
  ResetTerminated();
  int outer_ticks = 0;
  bool inner_done = false;
  bool outer_done = false;
  Timer finish(50, false, [&] { inner_done = true; });
  Timer start(10, true, [&] {
    ++outer_ticks;
    finish.SetEnabled(true);
    // This loop runs inside the handler of start until finish fires 50 ms later. Meanwhile start
    // comes due again but is not re-entered, so outer_ticks stays at 1.
    RunModalLoop([&] { return inner_done; });
    outer_done = true;
  });
  RunModalLoop([&] { return outer_done; });
  EXPECT_EQ(outer_ticks, 1);
  EXPECT_TRUE(inner_done);
  // A modal loop that ends on its condition leaves the terminate flag alone.
  EXPECT_FALSE(Terminated());
}

}  // namespace
}  // namespace platform
