#pragma once

// The helper side of the fresh-process benchmark: `ddd_bench --fresh-analysis RUNS FILE...`
// checks and analyses the files RUNS times in this new process and prints the microseconds of
// the first run's check and analysis, then the medians of the later runs' check and analysis.
namespace ddd::bench {

inline constexpr const char* kFreshAnalysisFlag = "--fresh-analysis";
int runFreshAnalysis(int argc, char** argv);

}  // namespace ddd::bench
