#pragma once

// The helper side of the fresh-process benchmark: `ddd_bench --fresh-analysis RUNS FILE...`
// analyses the files RUNS times in this new process and prints the microseconds of the first
// run and of the fastest later one.
namespace ddd::bench {

inline constexpr const char* kFreshAnalysisFlag = "--fresh-analysis";
int runFreshAnalysis(int argc, char** argv);

}  // namespace ddd::bench
