// The driver view of a five-year driver (20 downloads of 92 days) in the headless engine with the
// program's bindings, timed by the page's own performance marks: the first paint after the
// analysis reply, and a month switch.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/Outcome.h"
#include "bench/OfficeSettings.h"
#include "bench/Smoke.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "tests/support/CardWriter.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;
namespace fs = std::filesystem;

struct FiveYearDriver {
    testing::TempDir home;
    testing::ScopedEnv appData{"APPDATA", (home.path() / "appdata").string()};
    testing::OfflineServices offline;
    fs::path cards = home.path() / "cards";
    testing::PageHarness page;
    app::ShellState shell;
    testing::NoFinderHost host;
    bool ready = false;

    FiveYearDriver() {
        archive::setFileArchiveFolder({});
        const int files = bench::smokeOr(20, 2);
        for (int i = 0; i < files; ++i) {
            testing::DriverCardSpec spec;
            spec.identification.surname = "Berg";
            spec.identification.firstNames = "Anna";
            spec.identification.cardNumber = "DF00000123456789";
            spec.days = testing::sampleDays(testing::kDay2024 - (files - i) * 92 * 86400, 92);
            spec.activityArea = 92 * 40 + 64;
            const auto bytes = testing::driverCardDownload(spec);
            home.write("cards/Berg " + std::to_string(i) + ".ddd", std::string(bytes.begin(), bytes.end()));
        }
        bench::saveOfficeSettings(cards.string());
        if (!page.started()) return;
        host.setEngine(&page.engine());
        app::bindDashboard(page.engine(), shell, host);
        ready = open();
    }
    ~FiveYearDriver() {
        app::shutDownDashboard(shell, {});
        archive::setFileArchiveFolder({});
    }

    // Loads the page with the first download as the start-up file and waits for the driver.
    bool open() {
        shell.startupFile = (cards / "Berg 0.ddd").string();
        return page.loadPage(app::mainPageHtml(app::StartWindow::dashboard, false)) &&
               page.waitFor("!!document.querySelector('[data-view=driver][data-state=ready]')");
    }

    // ms from the stored reply to the end of the first drawing of the driver view after it that
    // shows the analysis (not one that waits for the code drawing it).
    double firstPaint() {
        const auto v = page.evalAwait(
            "(() => { const s = performance.getEntriesByName('driver:shown').at(-1)?.startTime;"
            " const m = performance.getEntriesByName('dashboard:render:driver').find(e => e.startTime >= s && e.detail === 'ready');"
            " return m ? m.startTime + m.duration - s : -1; })()");
        return v ? std::atof(v->c_str()) : -1;
    }

    bool choosePeriod(const std::string& v) {
        return page.evalAwait("(() => { const s = document.querySelector('[data-control=period]'); s.value = '" + v +
                              "'; s.dispatchEvent(new Event('change')); return true; })()")
                   .has_value() &&
               page.waitFor("document.querySelector('[data-control=period]')?.value === '" + v + "'");
    }

    double lastRender() {
        const auto v = page.evalAwait("(performance.getEntriesByName('dashboard:render:driver').at(-1)?.duration ?? -1)");
        return v ? std::atof(v->c_str()) : -1;
    }
};

void BM_DriverFirstPaintFiveYears(benchmark::State& state) {
    FiveYearDriver d;
    if (!d.ready) return ddd::bench::skipOrFail(state, d.page.started(), "no headless browser", "the driver was not shown");
    for (auto _ : state) {
        if (!d.open()) return state.SkipWithError("the driver was not shown");
        const double ms = d.firstPaint();
        if (ms < 0) return state.SkipWithError("no drawing after the reply");
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_DriverFirstPaintFiveYears)
    ->UseManualTime()
    ->Iterations(ddd::bench::smokeOr(5, 1))
    ->Unit(benchmark::kMillisecond);

void BM_DriverMonthSwitch(benchmark::State& state) {
    FiveYearDriver d;
    if (!d.ready) return ddd::bench::skipOrFail(state, d.page.started(), "no headless browser", "the driver was not shown");
    const char* months[] = {"2023-10", "2023-09"};  // within the data also at the smoke size
    int turn = 0;
    for (auto _ : state) {
        if (!d.choosePeriod(months[turn++ % 2])) return state.SkipWithError("the month was not chosen");
        state.SetIterationTime(d.lastRender() / 1000.0);
    }
}
BENCHMARK(BM_DriverMonthSwitch)->UseManualTime()->Iterations(ddd::bench::smokeOr(10, 2))->Unit(benchmark::kMillisecond);

}  // namespace
