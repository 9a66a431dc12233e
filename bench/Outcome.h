#pragma once

// How a benchmark ends without figures. A benchmark whose tool or input is missing on this
// machine (no headless browser, no corpus) is skipped: skipWithout marks it so. Every other
// SkipWithError is an error (a tree not sorted whole, a page not drawn, a missed goal), and the
// benchmark program ends with a failure when any benchmark reported one.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/Smoke.h"

namespace ddd::bench {

// The start of the message of a benchmark skipped for a missing tool or input.
inline constexpr std::string_view kSkippedWithout = "skipped, missing here: ";

inline void skipWithout(benchmark::State& state, std::string_view what) {
    state.SkipWithError((std::string(kSkippedWithout) + std::string(what)).c_str());
}

// A benchmark whose tool did not serve it: skipped when the tool was not found here (the test
// support reports one that is installed but did not start as broken, an error), else the error.
inline void skipOrFail(benchmark::State& state, bool toolFound, std::string_view missing, const char* error) {
    if (!toolFound) return skipWithout(state, missing);
    state.SkipWithError(error);
}

// A goal a benchmark judges itself: missed, it is an error of a measuring run. A smoke run
// measures at small sizes on a machine busy with the tests, where a goal says nothing: there a
// miss is only shown beside the figures.
inline void judgeGoal(benchmark::State& state, bool met, const std::string& missed) {
    if (met) return;
    if (smokeRun()) {
        state.SetLabel("goal not judged in a smoke run: " + missed);
    } else {
        state.SkipWithError(missed.c_str());
    }
}

// An error message, not a skip for something missing on this machine.
inline bool isError(std::string_view message) { return message.rfind(kSkippedWithout, 0) != 0; }

// The console's report, keeping the name and message of every benchmark that reported an error.
class ErrorTally : public benchmark::ConsoleReporter {
  public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred && isError(run.error_message))
                errors_.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }
    const std::vector<std::string>& errors() const { return errors_; }

  private:
    std::vector<std::string> errors_;
};

}  // namespace ddd::bench
