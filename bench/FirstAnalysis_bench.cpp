// The first driver analysis in a new process (signature check and analysis of the files) against
// a warm one. Each iteration starts this binary again in its helper mode (see FirstAnalysis.h);
// the helper times the work itself, so process start and loading stay out of both figures.
// Goal: first / warm (first_per_warm) at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Outcome.h"
#include "bench/FirstAnalysis.h"
#include "bench/Smoke.h"
#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/VerifyDownload.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"

namespace ddd::bench {

// Per run: the signature check of every file (trust stores and curves are set up on the first)
// and the driver analysis of all of them, both as the program runs them on opening files.
int runFreshAnalysis(int argc, char** argv) {
    if (argc < 4) return 2;
    const int runs = std::max(3, std::atoi(argv[2]));
    const std::vector<std::string> paths(argv + 3, argv + argc);
    std::vector<double> check, analysis;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : paths) {
            const std::vector<std::uint8_t> bytes = readFileOrEmpty(path);
            if (bytes.empty()) return 1;
            benchmark::DoNotOptimize(sign::verifyDownload(bytes));
        }
        const auto checked = std::chrono::steady_clock::now();
        std::string error;
        const auto model = report::analyseDriverFiles(paths, error);
        const auto end = std::chrono::steady_clock::now();
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        benchmark::DoNotOptimize(model);
        check.push_back(std::chrono::duration<double, std::micro>(checked - start).count());
        analysis.push_back(std::chrono::duration<double, std::micro>(end - checked).count());
    }
    // The first run against the median of the later ones.
    const auto warm = [](std::vector<double> v) {
        v.erase(v.begin());
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::printf("%.1f %.1f %.1f %.1f\n", check.front(), analysis.front(), warm(check),
                warm(analysis));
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
    std::string command = quoted(self) + " " + ddd::bench::kFreshAnalysisFlag + " 7";
    for (const std::string& p : paths) command += " " + quoted(p);
    command += " > " + quoted(outFile);
    double firstCheck = 0, firstAnalysis = 0, warmCheck = 0, warmAnalysis = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the helper failed");
            return;
        }
        std::ifstream in(outFile);
        double fc = 0, fa = 0, wc = 0, wa = 0;
        in >> fc >> fa >> wc >> wa;
        firstCheck += fc, firstAnalysis += fa, warmCheck += wc, warmAnalysis += wa;
        state.SetIterationTime((fc + fa) / 1e6);
    }
    const double n = static_cast<double>(state.iterations()) * 1e3;
    const double first = firstCheck + firstAnalysis, warm = warmCheck + warmAnalysis;
    state.counters["first_ms"] = first / n;
    state.counters["warm_ms"] = warm / n;
    state.counters["first_per_warm"] = warm > 0 ? first / warm : 0;
    state.counters["first_check_ms"] = firstCheck / n;
    state.counters["warm_check_ms"] = warmCheck / n;
    state.counters["first_analysis_ms"] = firstAnalysis / n;
    state.counters["warm_analysis_ms"] = warmAnalysis / n;
}

// A full second-generation card (a year of activity) written by our own writer.
void BM_FirstAnalysisFreshProcess_SyntheticCard(benchmark::State& state) {
    const ddd::testing::TempDir dir;
    const auto bytes = ddd::testing::fullGen2DriverCard();
    const auto path = dir.write(
        "card.ddd", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    freshProcessAnalysis(state, {path.string()});
}
BENCHMARK(BM_FirstAnalysisFreshProcess_SyntheticCard)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ddd::bench::smokeOr(10, 1));

// Each real driver card of the corpus named by DDD_TEST_CORPUS (skipped without it).
void BM_FirstAnalysisFreshProcess_CorpusCards(benchmark::State& state) {
    const char* corpus = std::getenv("DDD_TEST_CORPUS");
    std::vector<std::string> paths;
    if (corpus != nullptr) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.size() > 4 &&
                name.rfind(".DDD") == name.size() - 4 && (name[0] == 'C' || name[0] == 'D') &&
                name[1] == '_') {
                paths.push_back(entry.path().string());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        ddd::bench::skipWithout(state, "DDD_TEST_CORPUS holds no driver cards");
        return;
    }
    state.SetLabel(std::to_string(paths.size()) + " cards");
    freshProcessAnalysis(state, paths);
}
BENCHMARK(BM_FirstAnalysisFreshProcess_CorpusCards)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ddd::bench::smokeOr(10, 1));

}  // namespace
