// Console reporter that also keeps every run's real time and one rate counter,
// so a benchmark program can print its figures beside its peer's as ratios.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // counter: "bytes_per_second" or "items_per_second".
  explicit RatioReporter(std::string counter = "bytes_per_second") : counter_(std::move(counter)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      auto it = r.counters.find(counter_);
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
    }
  }
  // The rate of the run whose name is name or starts with name + "/" (run
  // names carry their settings behind it); 0 when there is none.
  double RateOf(const std::string& name) const {
    for (const auto& [run, rate] : rates)
      if (run == name || run.rfind(name + "/", 0) == 0) return rate;
    return 0;
  }
  std::map<std::string, double> rates;  // counter value per run name
  std::map<std::string, double> times;  // adjusted real time per run name

 private:
  std::string counter_;
};
