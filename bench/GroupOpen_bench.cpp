// Opening a driver of 4 and of 32 signed downloads again, the report cache out of the way, so the
// whole analysis runs: the walk answered from the archive, every download read and parsed, its
// signature verdict (kept in the archive, as the program keeps it) and the model built.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/Smoke.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/TempDir.h"
#include "tests/support/Settled.h"

namespace {

using namespace ddd;

void BM_ReopenSignedDriver(benchmark::State& state) {
    const int downloads = static_cast<int>(state.range(0));
    testing::TempDir dir;
    testing::ScopedEnv appData("APPDATA", (dir.path() / "appdata").string());
    testing::ScopedEnv noCache("DDD_NO_REPORT_CACHE", "1");
    archive::setFileArchiveFolder({});
    archive::keepVerdictsInArchive();
    std::string opened;
    for (int n = 0; n < downloads; ++n) {
        testing::DriverCardSpec spec;
        spec.gen2 = true;
        spec.days = testing::sampleDays(testing::kDay2024 + n * 28 * 86400, 28);
        spec.lastDownload = testing::kDay2024 + (n + 1) * 28 * 86400;
        const auto bytes = testing::signCardDownload(testing::driverCardDownload(spec));
        opened = dir.write("cards/" + std::to_string(n) + ".ddd", std::string(bytes.begin(), bytes.end())).string();
    }
    app::AppSettings settings;
    settings.scanWholeDisk = false;
    settings.cardRoots = {(dir.path() / "cards").string()};
    app::saveSettings(settings);
    app::AnalysisRequest request;
    // Reopening an office's downloads, none of them changed just now: their facts are kept.
    testing::waitUntilSettled(dir.path() / "cards");
    app::gatherDriverFiles(opened, true, &request, {});  // warms the archive
    for (auto _ : state) {
        const std::string json = app::gatherDriverFiles(opened, true, &request, {});
        benchmark::DoNotOptimize(json.data());
    }
    if (request.files.size() != static_cast<std::size_t>(downloads)) state.SkipWithError("group incomplete");
    state.counters["group"] = static_cast<double>(request.files.size());
    sign::setVerdictLookup({});
    archive::setFileArchiveFolder({});
}
BENCHMARK(BM_ReopenSignedDriver)
    ->Arg(4)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(ddd::bench::smokeOr(20, 1));

}  // namespace
