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

inline void InitializeWithDefaults(int argc, char** argv,
                                   std::initializer_list<const char*> defaults) {
  std::vector<std::string> texts(defaults.begin(), defaults.end());
  std::vector<char*> args{argv[0]};
  for (std::string& text : texts) args.push_back(text.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

}  // namespace bench
