// Starting the benchmark library with a benchmark's own defaults: they are
// put before the command line's options, which come later and so win.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

// The defaults shared machines want for a comparison: interleaved
// repetitions, so that load hits both sides alike.
inline constexpr const char* kInterleave = "--benchmark_enable_random_interleaving=true";

// Every printed figure is the median of at least this many repetitions,
// with no option needed.
inline constexpr const char* kFiveRepetitions = "--benchmark_repetitions=5";

inline void InitializeWithDefaults(int argc, char** argv,
                                   std::initializer_list<const char*> defaults) {
  std::vector<std::string> texts(defaults.begin(), defaults.end());
  std::vector<char*> args{argv[0]};
  for (std::string& text : texts) args.push_back(text.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

// The main of a benchmark without a summary of its own: five interleaved
// repetitions, of which the console shows the aggregates (the median among
// them), unless the command line says otherwise.
inline int RunWithDefaults(int argc, char** argv) {
  InitializeWithDefaults(
      argc, argv, {kFiveRepetitions, kInterleave, "--benchmark_display_aggregates_only=true"});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

#define KELVO_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return bench::RunWithDefaults(argc, argv); }
