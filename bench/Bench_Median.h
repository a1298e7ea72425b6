// The console reporter the comparison benchmarks print their summaries with:
// it keeps every repetition of every run and gives the median of a named
// run's repetitions, of its time per iteration or of one of its counters.
// Runs are named by function and arguments only ("BM_Exports/1024"), without
// the min_time, iterations or real_time parts a run's options add.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The median of the values (the mean of the middle two for an even count);
// 0 when there are none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const std::string name = RunName(run);
      if (run.run_type == Run::RT_Iteration) {
        repetitions_[name].push_back(run);
      } else if (run.aggregate_name == "median") {
        // Shown when the repetitions themselves are not reported.
        medians_.insert_or_assign(name, run);
      }
    }
  }

  // Whether the named run reported anything.
  bool Has(const std::string& name) const {
    return repetitions_.count(name) != 0 || medians_.count(name) != 0;
  }

  // Median real seconds per iteration; 0 when the run is missing.
  double Seconds(const std::string& name) const {
    return MedianOf(name, [](const Run& run) {
      return run.real_accumulated_time / static_cast<double>(run.iterations);
    });
  }

  // Median processor seconds per iteration of the benchmark's own thread:
  // steadier than real time on a crowded machine, for work done in-process
  // on one thread. 0 when the run is missing.
  double CpuSeconds(const std::string& name) const {
    return MedianOf(name, [](const Run& run) {
      return run.cpu_accumulated_time / static_cast<double>(run.iterations);
    });
  }

  // Median of a counter's value as reported (rates already divided); 0 when
  // the run or the counter is missing.
  double Counter(const std::string& name, const std::string& counter) const {
    return MedianOf(name, [&counter](const Run& run) {
      const auto it = run.counters.find(counter);
      return it == run.counters.end() ? 0.0 : it->second.value;
    });
  }

  // How many repetitions the figures of the run are the median of.
  size_t Count(const std::string& name) const {
    const auto it = repetitions_.find(name);
    if (it != repetitions_.end()) return it->second.size();
    const auto median = medians_.find(name);
    return median == medians_.end() ? 0 : static_cast<size_t>(median->second.repetitions);
  }

 private:
  static std::string RunName(const Run& run) {
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
  }

  template <typename Value>
  double MedianOf(const std::string& name, Value value) const {
    const auto it = repetitions_.find(name);
    if (it != repetitions_.end()) {
      std::vector<double> values;
      for (const Run& run : it->second) values.push_back(value(run));
      return Median(std::move(values));
    }
    const auto median = medians_.find(name);
    return median == medians_.end() ? 0 : value(median->second);
  }

  std::map<std::string, std::vector<Run>> repetitions_;
  std::map<std::string, Run> medians_;
};

}  // namespace bench
