// The vertical-blank wait. No display here reports its blank, so the wait sleeps
// to the next tick of a clock running at the display's refresh rate, unless
// the platform services record holds another wait (tests count waits).
#pragma once

// Blocks until the next refresh tick.
void WaitVerticalBlank();
