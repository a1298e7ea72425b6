// Keeps a comparison benchmark, and the programs it starts, on the processor
// it started on: the processors of a shared machine can differ in speed by
// half, and a ratio is only fair when both sides run on the same one.
#pragma once

#include <sched.h>

namespace bench {

inline void PinToCurrentCpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

}  // namespace bench
