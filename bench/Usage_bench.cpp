// The usage statistics' costs on the paths the rest of the program pays: a counting call with
// statistics off (one atomic load) and on, reading a store of 31 days, and reading a manifest.
#include <benchmark/benchmark.h>

#include <string>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/update/UpdateManifest.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/app/usage/Store.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::app;

// start() is not called on this object, so every pass takes the path a counting call has while
// statistics are off.
void BM_UsageCountOff(benchmark::State& state) {
    usage::Statistics stats;
    for (auto _ : state) stats.count(usage::kReportPdf);
}
BENCHMARK(BM_UsageCountOff);

// Times count() on a started object. The folders, the environment and the saved setting come first
// because start() is to find statistics allowed and its data folder inside the temporary one;
// after that only count() is timed.
void BM_UsageCountOn(benchmark::State& state) {
    ddd::testing::TempDir temp;
    ddd::testing::ScopedEnv appData("APPDATA", temp.path().string());
    ddd::testing::ScopedEnv local("LOCALAPPDATA", temp.path().string());
    ddd::testing::ScopedEnv noStats("QUORVELIN_NO_USAGE_STATS", std::nullopt);
    ddd::testing::ScopedEnv url("DDD_USAGE_URL", "http://127.0.0.1:9/");
    updateSettings([](AppSettings& s) {
        s.usageStats = "yes";
        return true;
    });
    // The callback stands where a sender goes and returns false at once, so nothing is sent
    // through it while the loop runs.
    usage::Statistics stats([](const std::string&, const std::string&, std::uint32_t, int&,
                               std::string&) { return false; });
    stats.start();
    for (auto _ : state) stats.count(usage::kReportPdf);
}
BENCHMARK(BM_UsageCountOn);

void BM_UsageParseStore31Days(benchmark::State& state) {
    usage::Days days;
    for (int d = 1; d <= 31; ++d) {
        // Pads the day to two digits so that keys have one length: 7 gives 2026-03-07 and 12 gives
        // 2026-03-12.
        const std::string key = "2026-03-" + std::string(d < 10 ? "0" : "") + std::to_string(d);
        for (int e = 0; e < usage::kEventCount; ++e) {
            // Event e is added e + 1 times a day, so event 0 gets one call and event 3 gets four;
            // the counts in the text therefore differ from event to event.
            for (int n = 0; n <= e; ++n) usage::addCount(days, key, e);
        }
    }
    const std::string text = usage::storeJson("0123456789abcdef0123456789abcdef", days);
    for (auto _ : state) {
        // Both outputs are new in each pass, so parsing starts from an empty id and an empty map
        // of days instead of the last pass's result.
        std::string id;
        usage::Days read;
        benchmark::DoNotOptimize(usage::parseStore(text, id, read));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_UsageParseStore31Days);

void BM_UpdateManifestRead(benchmark::State& state) {
    std::string notes;
    // The doubled backslash puts the two characters of a JSON escape into the text; a raw line
    // break inside a JSON string would be invalid.
    for (int i = 0; i < 40; ++i) notes += "Fixed item " + std::to_string(i) + " of the release.\\n";
    const std::string text =
        "{\"version\":\"0.2.5\",\"notes\":\"" + notes +
        "\",\"QUORVELIN-DDD-win64.exe\":{\"url\":\"https://example.test/w.exe\",\"sha\":\"x\"},"
        "\"QUORVELIN-DDD-macOS.dmg\":{\"url\":\"https://example.test/m.dmg\"},"
        "\"QUORVELIN-DDD-linux-x86_64.tar.gz\":{\"url\":\"https://example.test/l.tgz\"}}";
    for (auto _ : state) {
        // The manifest's 0.2.5 is above the 0.2.4 passed here, so the read covers the case of a
        // newer release.
        benchmark::DoNotOptimize(parseUpdateManifest(text, "0.2.4", kLinuxDownloadName));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_UpdateManifestRead);

}  // namespace
