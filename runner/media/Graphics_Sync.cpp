// A refresh clock at the display frequency: each wait sleeps to the next tick.
#include "media/Graphics_Sync.h"

#include "media/Graphics_Display.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Services.h"

void WaitVerticalBlank() {
  if (const auto& wait = platform::Services().vertical_blank) {
    wait();
    return;
  }
  // Real time, also when a test replaces the platform clock: the display's
  // refresh does not stop for it.
  static platform::SystemClock clock;
  static const int64_t epoch = clock.NowMicroseconds();
  const int64_t hz = DisplayFrequency() > 0 ? DisplayFrequency() : 60;
  const int64_t period = 1'000'000'000 / hz;  // nanoseconds
  const int64_t elapsed = (clock.NowMicroseconds() - epoch) * 1000;
  const int64_t next = (elapsed / period + 1) * period;
  clock.WaitMicroseconds((next - elapsed + 999) / 1000);
}
