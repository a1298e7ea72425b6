// The vertical-blank wait. No display here reports its blank, so the wait sleeps
// to the next tick of a clock running at the display's refresh rate.
#pragma once

#include <cstdint>
#include <functional>

// Blocks until the next refresh tick.
void WaitVerticalBlank();

// Replaces the wait (tests count waits instead of sleeping); null restores it.
void SetVerticalBlankWait(std::function<void()> wait);
