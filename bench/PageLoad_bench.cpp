// The program's page against a static copy of what it draws, in one engine, side by side in one
// run: from each document's navigation start to the dashboard drawn (the end of the first view's
// `dashboard:render:<view>` measure) and to the static copy's load event end. The marks are read
// over the program's own pipe. Also the start to an opened card's analysis drawn (the first
// drawing of the driver view in state "ready" after its reply, `driver:shown`, was stored: the
// code that draws an analysis comes after the first view, and this counts the wait for it).
// The goal: the dashboard drawn within 1.5 times the static copy's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Outcome.h"
#include "bench/Smoke.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "tests/support/CardWriter.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;

// Loads of each kind per run (the median counts): the machine's other work moves single loads a lot.
int loadsPerRun() { return bench::smokeOr(7, 2); }

// Navigation start to the end of the first drawn view, in ms; -1 before one was drawn.
constexpr const char* kDrawnScript =
    "(() => { const m = performance.getEntriesByType('measure').find((e) => e.name.startsWith('dashboard:render:'));"
    " return m ? m.startTime + m.duration : -1; })()";
// The drawn page without its scripts: its markup and style sheet, nothing that runs.
constexpr const char* kStaticCopyScript =
    "(() => { const copy = document.documentElement.cloneNode(true);"
    " for (const s of copy.querySelectorAll('script')) s.remove();"
    " return '<!doctype html>' + copy.outerHTML; })()";
// Where a load's time went: the document received and parsed, then each of the page's own marks.
constexpr const char* kPhasesScript =
    "(() => { const n = performance.getEntriesByType('navigation')[0];"
    " const marks = performance.getEntriesByType('mark').map((m) => `${m.name} ${Math.round(m.startTime)}`);"
    " return [`response ${Math.round(n.responseStart)}-${Math.round(n.responseEnd)}`,"
    " `parsed ${Math.round(n.domInteractive)}`, ...marks, `loaded ${Math.round(n.loadEventEnd)}`].join(', ') + ' ms'; })()";
constexpr const char* kStaticLoadScript = "performance.getEntriesByType('navigation')[0].loadEventEnd";
// Navigation start to the end of the first drawing of the opened card's analysis; -1 before it.
constexpr const char* kAnalysisDrawnScript =
    "(() => { const s = performance.getEntriesByName('driver:shown')[0]?.startTime;"
    " const m = s === undefined ? undefined : performance.getEntriesByName('dashboard:render:driver')"
    ".find((e) => e.startTime >= s && e.detail === 'ready');"
    " return m ? m.startTime + m.duration : -1; })()";

// A dashboard over settings that skip the start step and the onboarding, with one card download
// in its only card folder.
struct LoadBench {
    testing::TempDir home;
    testing::ScopedEnv appData{"APPDATA", (home.path() / "settings").string()};
    testing::OfflineServices offline;
    testing::PageHarness page;
    app::ShellState shell;
    testing::NoFinderHost host;
    std::filesystem::path card = home.path() / "karten" / "Berg Anna.ddd";
    bool ready = false;

    LoadBench() {
        std::filesystem::create_directories(card.parent_path());
        const testing::Bytes bytes = testing::driverCardDownload(testing::DriverCardSpec{});
        testing::writeFileBytes(card, bytes);
        app::AppSettings s;
        s.langChosen = true;
        s.uiLang = "de";
        s.onboardingDone = true;
        s.usageStats = "no";
        s.scanWholeDisk = false;
        s.cardRoots = {card.parent_path().string()};
        app::saveSettings(s);
        if (!page.started()) return;
        host.setEngine(&page.engine());
        app::bindDashboard(page.engine(), shell, host);
        ready = true;
    }
    ~LoadBench() { app::shutDownDashboard(shell, {}); }

    double number(const std::string& expression) {
        const auto v = page.evalAwait(expression);
        return v ? std::atof(v->c_str()) : -1;
    }
    // Loads the program's page; the ms from its navigation start to the first view drawn. It
    // returns once the code and the texts the page asks for after its start have arrived, so
    // those transfers never fall into the next load measured.
    double loadDashboard() {
        if (!page.loadPage(app::mainPageHtml(app::StartWindow::dashboard, false)) ||
            !page.waitFor(std::string(kDrawnScript) + " >= 0") ||
            !page.waitFor("performance.getEntriesByName('page:later').length > 0 && "
                          "performance.getEntriesByName('page:laterTexts').length > 0"))
            return -1;
        return number(kDrawnScript);
    }
    // Loads `html` as it is; the ms from its navigation start to its load event end.
    double loadStatic(const std::string& html) {
        if (!page.loadPage(html) || !page.waitFor(std::string(kStaticLoadScript) + " > 0")) return -1;
        return number(kStaticLoadScript);
    }
};

double pageLoadMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void BM_DashboardLoadAgainstStaticCopy(benchmark::State& state) {
    LoadBench b;
    if (!b.ready) return ddd::bench::skipWithout(state, "no headless browser");
    // A first load warms the engine's caches for both kinds alike and gives the copy.
    if (b.loadDashboard() < 0) return state.SkipWithError("the dashboard was not drawn");
    const auto copy = b.page.evalString(kStaticCopyScript);
    if (!copy) return state.SkipWithError("no static copy");
    for (auto _ : state) {
        std::vector<double> drawn;
        std::vector<double> still;
        std::string phases;
        std::string copyPhases;
        for (int i = 0; i < loadsPerRun(); ++i) {
            drawn.push_back(b.loadDashboard());
            phases = b.page.evalString(kPhasesScript).value_or("");
            still.push_back(b.loadStatic(*copy));
            copyPhases = b.page.evalString(kPhasesScript).value_or("");
        }
        const double dashboard = pageLoadMedian(drawn);
        const double staticCopy = pageLoadMedian(still);
        if (dashboard < 0 || staticCopy <= 0) return state.SkipWithError("a load did not finish");
        state.SetIterationTime(dashboard / 1000.0);
        state.counters["static_ms"] = staticCopy;
        state.counters["ratio"] = dashboard / staticCopy;
        state.counters["page_kB"] = static_cast<double>(app::mainPageHtml(app::StartWindow::dashboard, false).size()) / 1024;
        state.counters["copy_kB"] = static_cast<double>(copy->size()) / 1024;
        state.counters["goal_ratio"] = 1.5;
        ddd::bench::judgeGoal(state, dashboard <= 1.5 * staticCopy,
                              "the dashboard is drawn after " + std::to_string(dashboard) +
                                  " ms, more than 1.5 times the static copy's load of " + std::to_string(staticCopy) +
                                  " ms (the last loads: " + phases + "; the copy: " + copyPhases + ")");
    }
}
BENCHMARK(BM_DashboardLoadAgainstStaticCopy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The start-up file opened with the page: navigation start to its analysis shown.
void BM_DashboardStartToOpenedCard(benchmark::State& state) {
    LoadBench b;
    if (!b.ready) return ddd::bench::skipWithout(state, "no headless browser");
    for (auto _ : state) {
        std::vector<double> shown;
        for (int i = 0; i < loadsPerRun(); ++i) {
            // The page takes the start-up file once; later opens find the analysis in the report cache.
            b.shell.startupFile = b.card.string();
            if (b.loadDashboard() < 0 || !b.page.waitFor(std::string(kAnalysisDrawnScript) + " >= 0"))
                return state.SkipWithError("the card's analysis was not drawn");
            shown.push_back(b.number(kAnalysisDrawnScript));
        }
        state.SetIterationTime(pageLoadMedian(shown) / 1000.0);
        state.counters["first_ms"] = shown.front();
    }
}
BENCHMARK(BM_DashboardStartToOpenedCard)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
