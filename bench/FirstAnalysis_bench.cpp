// The first driver analysis in a new process against a warm one. Each iteration starts this
// binary again in its helper mode (see FirstAnalysis.h); the helper times the analysis itself,
// so process start and loading stay out of both figures. Goal: first / warm at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/FirstAnalysis.h"
#include "ddd/app/AnalysisSettings.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"

namespace ddd::bench {

int runFreshAnalysis(int argc, char** argv) {
    if (argc < 4) return 2;
    const int runs = std::max(2, std::atoi(argv[2]));
    const std::vector<std::string> paths(argv + 3, argv + argc);
    double first = 0, warm = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        const auto model = report::analyseDriverFiles(paths, error);
        const double us = std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        benchmark::DoNotOptimize(model);
        if (i == 0) {
            first = us;
        } else {
            warm = i == 1 ? us : std::min(warm, us);
        }
    }
    std::printf("%.1f %.1f\n", first, warm);
    return 0;
}

}  // namespace ddd::bench

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs the helper on `paths` once per iteration and reports the mean first and warm times.
void freshProcessAnalysis(benchmark::State& state, const std::vector<std::string>& paths) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const ddd::testing::TempDir out;
    const std::string outFile = (out.path() / "times.txt").string();
    std::string command = quoted(self) + " " + ddd::bench::kFreshAnalysisFlag + " 6";
    for (const std::string& p : paths) command += " " + quoted(p);
    command += " > " + quoted(outFile);
    double firstSum = 0, warmSum = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the helper failed");
            return;
        }
        std::ifstream in(outFile);
        double first = 0, warm = 0;
        in >> first >> warm;
        firstSum += first;
        warmSum += warm;
        state.SetIterationTime(first / 1e6);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_ms"] = firstSum / n / 1e3;
    state.counters["warm_ms"] = warmSum / n / 1e3;
    state.counters["first_per_warm"] = warmSum > 0 ? firstSum / warmSum : 0;
}

// A full second-generation card (a year of activity) written by our own writer.
void BM_FirstAnalysisFreshProcess_SyntheticCard(benchmark::State& state) {
    const ddd::testing::TempDir dir;
    const auto bytes = ddd::testing::fullGen2DriverCard();
    const auto path =
        dir.write("card.ddd", std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                               bytes.size()));
    freshProcessAnalysis(state, {path.string()});
}
BENCHMARK(BM_FirstAnalysisFreshProcess_SyntheticCard)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Each real driver card of the corpus named by DDD_TEST_CORPUS (skipped without it).
void BM_FirstAnalysisFreshProcess_CorpusCards(benchmark::State& state) {
    const char* corpus = std::getenv("DDD_TEST_CORPUS");
    std::vector<std::string> paths;
    if (corpus != nullptr) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.size() > 4 && name.rfind(".DDD") == name.size() - 4 &&
                (name[0] == 'C' || name[0] == 'D') && name[1] == '_') {
                paths.push_back(entry.path().string());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        state.SkipWithError("DDD_TEST_CORPUS holds no driver cards");
        return;
    }
    state.SetLabel(std::to_string(paths.size()) + " cards");
    freshProcessAnalysis(state, paths);
}
BENCHMARK(BM_FirstAnalysisFreshProcess_CorpusCards)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
