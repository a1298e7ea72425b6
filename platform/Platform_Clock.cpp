// The system clock and the fake one.
#include "platform/Platform_Clock.h"

#include <cerrno>
#include <ctime>

#include "platform/Platform_Services.h"

namespace platform {
namespace {

// Implements real and fake time behind one interface. SystemClock reads the monotonic clock and
// sleeps on it, while FakeClock moves a counter that its readings and waits share. CurrentClock
// picks between them on each call, so a replaced service takes effect at once. The wall-clock
// functions at the end bypass that choice.
SystemClock g_system_clock;

constexpr int64_t kMicrosPerSecond = 1'000'000;

}  // namespace

int64_t SystemClock::NowMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000;
}

void SystemClock::WaitMicroseconds(int64_t microseconds) {
  if (microseconds <= 0) return;
  // An absolute deadline, so a signal that interrupts the wait does not make
  // it longer when it is resumed.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // From 600,000,000 ns, a wait of 1,500,000 us gives 1,100,000,000 here: two seconds are added
  // and 100,000,000 ns remain, keeping tv_nsec below one second.
  int64_t nanos = static_cast<int64_t>(deadline.tv_nsec) + (microseconds % kMicrosPerSecond) * 1000;
  deadline.tv_sec += static_cast<time_t>(microseconds / kMicrosPerSecond + nanos / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
  // clock_nanosleep returns its error instead of setting errno; an error other than EINTR ends the
  // wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

int64_t FakeClock::NowMicroseconds() {
  ++readings_;
  int64_t now = now_;
  // The step applies after the reading: start 100 and step 5 give 100, then 105.
  now_ += step_;
  return now;
}

void FakeClock::WaitMicroseconds(int64_t microseconds) {
  waits_.push_back(microseconds);
  if (microseconds > 0) now_ += microseconds;
}

Clock& CurrentClock() {
  Clock* clock = Services().clock;
  return clock != nullptr ? *clock : g_system_clock;
}

}  // namespace platform

namespace platform {

LocalDateTime LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const std::time_t now = ts.tv_sec;
  std::tm local{};
  localtime_r(&now, &local);
  LocalDateTime result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.weekday = local.tm_wday + 1;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec;
  result.millisecond = static_cast<int32_t>(ts.tv_nsec / 1000000);
  return result;
}

int64_t WallClockMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000;
}

}  // namespace platform
