// The benchmark binary's entry: the fresh-process helper mode, or the benchmarks.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/FirstAnalysis.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], ddd::bench::kFreshAnalysisFlag) == 0) {
        return ddd::bench::runFreshAnalysis(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
