// The page's settings calls: the settings JSON of a large record (the folders' status calls
// included), reading a large argument array, and a setter called from the headless page (locked
// read, change, atomic write, reread, JSON and the round trip). Goals: 300 µs, 50 µs, 3 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/Outcome.h"
#include "bench/Smoke.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsJson.h"
#include "ddd/app/shell/ShellState.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

void BM_SettingsJsonLargeRecord(benchmark::State& state) {
    ddd::testing::TempDir dir;
    ddd::app::AppSettings s;
    // Creates 50 real folders, 25 for each kind of root, so that the status calls look at folders
    // that exist.
    for (int i = 0; i < 50; ++i) {
        const std::filesystem::path folder = dir.path() / ("folder " + std::to_string(i));
        std::filesystem::create_directories(folder);
        (i % 2 == 0 ? s.cardRoots : s.vuRoots).push_back(folder.string());
    }
    for (int i = 0; i < 500; ++i) {
        const std::string card = "DF" + std::to_string(1000000 + i);
        // Spreads the 500 cards evenly, 125 to each kind of record; card 6, for example, lands in
        // nightListedCards.
        switch (i % 4) {
            case 0: s.letterLangs.push_back({card, "pl", "Fahrer " + std::to_string(i)}); break;
            case 1: s.employedSince[card] = "2024-01-15"; break;
            case 2: s.nightListedCards.push_back(card); break;
            default: s.nightDrivers.push_back({card, "self_employed", "", "Fahrer"}); break;
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string json = ddd::app::settingsJson(s);
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SettingsJsonLargeRecord)->Unit(benchmark::kMicrosecond);

void BM_StringArgs64KiB(benchmark::State& state) {
    std::string params = "[";
    // The size is tested before each entry is added, so the text passes 65,536 bytes by less than
    // one entry.
    for (int i = 0; params.size() < 64 * 1024; ++i) {
        // Folder paths as the page sends them: one escaped character each.
        params += "\"/home/anna/Tachograph/Fahrer " + std::to_string(i) + "/Karte M\\u00fcller.ddd\",";
    }
    // Each entry ends with a comma, so replacing the last character closes the array without a
    // trailing comma.
    params.back() = ']';
    for (auto _ : state) {
        const auto args = ddd::app::stringArgs(params);
        benchmark::DoNotOptimize(args.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(params.size()));
}
BENCHMARK(BM_StringArgs64KiB)->Unit(benchmark::kMicrosecond);

void BM_SetterFromThePageMedian(benchmark::State& state) {
    ddd::testing::TempDir dir;
    // Set before the harness, the shell state and the binding exist, so that they all start with
    // APPDATA naming the temporary folder.
    ddd::testing::ScopedEnv appData("APPDATA", dir.path().string());
    ddd::testing::PageHarness h;
    // Two cases are told apart by started(): no browser at all, or a browser that runs but did not
    // load the page.
    if (!h.started() || !h.loadPage("<p>bench</p>")) {
        ddd::bench::skipOrFail(state, h.started(), "no headless browser", "the page did not load");
        return;
    }
    ddd::app::ShellState shell;
    ddd::app::LinuxShellHost host;
    // The binding receives pointers to the engine, shell and host, so all three are locals that
    // live until the loop is done.
    ddd::app::bindDashboardRows({&h.engine(), &shell, &host, {}}, {"tachoSetSortMonthly"});
    for (auto _ : state) {
        // One pass makes 200 calls, alternating the value so that each differs from the one
        // before. The sort needs its comparator because JavaScript otherwise compares numbers as
        // text; index 100 is the upper of the two middle times.
        const auto median = h.evalAwait(R"((async () => {
            const times = [];
            for (let i = 0; i < 200; i++) {
                const t = performance.now(); await tachoSetSortMonthly(i % 2 ? "1" : "0"); times.push(performance.now() - t);
            }
            times.sort((a, b) => a - b);
            return times[times.length >> 1];
        })())");
        // The page reports milliseconds and the library wants seconds: 2.5 becomes 0.0025. No
        // answer counts as 0.
        state.SetIterationTime((median ? std::atof(median->c_str()) : 0) / 1000.0);
    }
}
// Manual time makes the reported figure the median of single calls, not the duration of the whole
// script.
BENCHMARK(BM_SetterFromThePageMedian)->UseManualTime()->Iterations(ddd::bench::smokeOr(3, 1))->Unit(benchmark::kMicrosecond);

}  // namespace
