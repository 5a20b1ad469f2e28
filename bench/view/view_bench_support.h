// What the view's benchmarks share: the view as the program sets it up, and a reporter
// that keeps each benchmark's median for the ratios printed after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "components/main_form.h"
#include "platform/headless/headless_window_system.h"
#include "view/pixvue_view.h"

namespace pixvue::bench {

inline constexpr std::int32_t kViewWidth = 275;
inline constexpr std::int32_t kViewHeight = 155;

// A view in a window of the headless window system, as the program has it.
struct ViewRig {
  HeadlessWindowSystem system;
  TZEMainForm form{system};
  TZEPixvue view{system, &form};
  ViewRig() {
    form.Width = 626;
    form.Height = 324;
    form.Init();
    view.Left = 315;
    view.Top = 25;
    view.Width = kViewWidth;
    view.Height = kViewHeight;
    view.Color = 0xC0C0C0;
    view.Init();
  }
};

// Keeps the median real time of every benchmark that ran with repetitions (or the time
// of a single run) under its name.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[name] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
        medians_[name] = run.GetAdjustedRealTime();
      }
    }
  }
  // The median of the benchmark of that name; 0 when it did not run.
  double Median(const std::string& name) const {
    const auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace pixvue::bench
