// The clock: monotonic microseconds and a timed wait. The services record
// can hold a fake in its place, so timing code runs without real time passing.
//
// Game code calls no process, clock or file function of the system itself:
// it asks platform/ (the rule of platform/Platform_FileSystem.h).
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds on a clock that never goes back, from an arbitrary origin.
  virtual int64_t NowMicroseconds() = 0;
  // Blocks the thread for about that long; nothing is pumped. 0 or less
  // returns at once.
  virtual void WaitMicroseconds(int64_t microseconds) = 0;
};

// CLOCK_MONOTONIC and clock_nanosleep.
class SystemClock final : public Clock {
 public:
  int64_t NowMicroseconds() override;
  void WaitMicroseconds(int64_t microseconds) override;
};

// Time that moves only when told: by Advance, by each wait (which records
// its length), and by `step` on every reading, so a loop that spins until a
// time is reached still ends.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t start = 0, int64_t step = 0) : now_(start), step_(step) {}
  int64_t NowMicroseconds() override;
  void WaitMicroseconds(int64_t microseconds) override;

  void Advance(int64_t microseconds) { now_ += microseconds; }
  void Set(int64_t microseconds) { now_ = microseconds; }
  void SetStep(int64_t step) { step_ = step; }
  const std::vector<int64_t>& Waits() const { return waits_; }
  int64_t Readings() const { return readings_; }

 private:
  int64_t now_;
  int64_t step_;
  int64_t readings_ = 0;
  std::vector<int64_t> waits_;
};

// The clock of the services record, or the system clock.
Clock& CurrentClock();

inline int64_t NowMicroseconds() { return CurrentClock().NowMicroseconds(); }
inline void WaitMicroseconds(int64_t microseconds) {
  CurrentClock().WaitMicroseconds(microseconds);
}

// The wall-clock date and time in the local time zone.
struct LocalDateTime {
  int32_t year = 0;     // e.g. 2026
  int32_t month = 0;    // 1 .. 12
  int32_t day = 0;      // 1 .. 31
  int32_t weekday = 0;  // 1 Sunday .. 7 Saturday
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;  // 0 .. 999
};
LocalDateTime LocalNow();

// Microseconds since 1970 on the system's wall clock, which may jump; never
// the replaceable clock above (seeds want a value that differs per run).
int64_t WallClockMicroseconds();

}  // namespace platform
