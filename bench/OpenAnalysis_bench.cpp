// Opening a download from the page: the classification on the UI thread (a full second-generation
// card), the re-analysis of the kept group of the five-year driver without a walk, opening a card
// whose configured folder holds 10,000 downloads with the archive warm, and the progress gate.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ModelData.h"
#include "bench/Smoke.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/shell/Progress.h"
#include "ddd/app/print/ReportCache.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/common/Text.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;

void BM_ClassifyFullGen2Card(benchmark::State& state) {
    testing::TempDir dir;
    const auto bytes = testing::fullGen2DriverCard();
    const std::string path = dir.write("card.ddd", std::string(bytes.begin(), bytes.end())).string();
    for (auto _ : state) benchmark::DoNotOptimize(app::classifyOpenedFile(path));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ClassifyFullGen2Card)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The kept request of the five-year driver analysed again under the settings in force.
void BM_ReanalyseKeptGroupFiveYears(benchmark::State& state) {
    static bench::FiveYearCardFiles files;
    testing::TempDir settings;
    testing::ScopedEnv appData("APPDATA", settings.path().string());
    app::AnalysisRequest request;
    request.path = files.paths.back();
    request.files = files.paths;
    request.searchConfigured = true;
    request.searched = true;
    request.groupResolved = true;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string json = app::buildDriverReportJson(request);
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReanalyseKeptGroupFiveYears)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same re-analysis with the search key unchanged: the report cache answers (goal 30 ms).
void BM_ReanalyseKeptGroupFiveYearsCached(benchmark::State& state) {
    static bench::FiveYearCardFiles files;
    testing::TempDir settings;
    testing::ScopedEnv appData("APPDATA", settings.path().string());
    testing::ScopedEnv cacheOn("DDD_NO_REPORT_CACHE", std::nullopt);
    app::AnalysisRequest request;
    request.path = files.paths.back();
    request.files = files.paths;
    const std::optional<archive::FileLabel> label = archive::corpusFactsOfFile(files.paths.back());
    if (label) request.cardKey = app::hexLower(label->key.data(), label->key.size());  // the group's downloads name it
    request.searchConfigured = true;
    request.searched = true;
    request.groupResolved = true;
    app::runDriverReport(request);  // fills the cache
    for (auto _ : state) {
        const std::string json = app::runDriverReport(request);
        if (!request.timings.cached) state.SkipWithError("no cache hit");
        benchmark::DoNotOptimize(json.data());
    }
}
BENCHMARK(BM_ReanalyseKeptGroupFiveYearsCached)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 small downloads of 2,000 cards in the configured folder; the opened card has five of them.
void BM_OpenCardAmongTenThousandWarm(benchmark::State& state) {
    testing::TempDir dir;
    testing::ScopedEnv appData("APPDATA", (dir.path() / "appdata").string());
    archive::setFileArchiveFolder({});
    const auto folder = dir.path() / "cards";
    std::string opened;
    for (int card = 0; card < 2000; ++card) {
        for (int n = 0; n < 5; ++n) {
            testing::DriverCardSpec spec;
            spec.identification.cardNumber = "DF" + std::to_string(10000000000000 + card * 100);
            spec.days = testing::sampleDays(testing::kDay2024 + n * 86400, 1, 4);
            spec.activityArea = 2000;
            spec.lastDownload += n * 86400;
            const auto bytes = testing::driverCardDownload(spec);
            const auto path = dir.write("cards/" + std::to_string(card % 50) + "/" + std::to_string(card) + "_" +
                                            std::to_string(n) + ".ddd",
                                        std::string(bytes.begin(), bytes.end()));
            if (card == 1234 && n == 0) opened = path.string();
        }
    }
    app::AppSettings settings;
    settings.scanWholeDisk = false;
    settings.cardRoots = {folder.string()};
    app::saveSettings(settings);
    app::AnalysisRequest request;
    app::gatherDriverFiles(opened, true, &request, {});  // warms the archive
    for (auto _ : state) {
        const std::string json = app::gatherDriverFiles(opened, true, &request, {});
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["group"] = static_cast<double>(request.files.size());
    state.counters["seen"] = static_cast<double>(request.filesSeen);
    state.counters["from_archive"] = static_cast<double>(request.fromArchive);
    archive::setFileArchiveFolder({});
}
BENCHMARK(BM_OpenCardAmongTenThousandWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(ddd::bench::smokeOr(5, 1));

void BM_ProgressThrottleShouldPost(benchmark::State& state) {
    app::ProgressThrottle throttle(200, 200);
    std::int64_t now = 0;
    for (auto _ : state) {
        now += 10000;
        benchmark::DoNotOptimize(throttle.shouldPost(now, 0));
    }
}
BENCHMARK(BM_ProgressThrottleShouldPost);

}  // namespace
