// A refresh clock at the display frequency: each wait sleeps to the next tick.
#include "media/Graphics_Sync.h"

#include <chrono>
#include <thread>

#include "media/Graphics_Display.h"
#include "platform/Platform_Services.h"

void WaitVerticalBlank() {
  if (const auto& wait = platform::Services().vertical_blank) {
    wait();
    return;
  }
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point epoch = Clock::now();
  const int32_t hz = DisplayFrequency() > 0 ? DisplayFrequency() : 60;
  const auto period = std::chrono::nanoseconds(1'000'000'000LL / hz);
  const auto elapsed = Clock::now() - epoch;
  const auto next = epoch + (elapsed / period + 1) * period;
  std::this_thread::sleep_until(next);
}
