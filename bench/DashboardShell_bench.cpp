// The dashboard page in the headless engine with the program's bindings, timed by the page's
// own performance marks: the app's boot after the start step, drawing the settings page, and a
// setter's round trip from the call to the view drawn from its reply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Outcome.h"
#include "bench/Smoke.h"
#include "ddd/app/bindings/Bindings.h"
#include "tests/support/NoFinderHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;

// A dashboard over settings that skip the start step and the onboarding.
struct Dashboard {
    testing::TempDir home;
    testing::ScopedEnv appData{"APPDATA", home.path().string()};
    testing::OfflineServices offline;
    testing::PageHarness page;
    app::ShellState shell;
    testing::NoFinderHost host;
    bool ready = false;

    Dashboard() {
        app::AppSettings s;
        s.langChosen = true;
        s.uiLang = "de";
        s.onboardingDone = true;
        s.usageStats = "no";
        app::saveSettings(s);
        if (!page.started()) return;
        host.setEngine(&page.engine());
        app::bindDashboard(page.engine(), shell, host);
        ready = open();
    }
    ~Dashboard() { app::shutDownDashboard(shell, {}); }

    bool open() {
        return page.loadPage(app::mainPageHtml(app::StartWindow::dashboard, false)) &&
               page.waitFor("document.documentElement.dataset.ready === 'dashboard'");
    }

    // The duration of the last performance measure of that name, in ms; -1 without one.
    double measured(const std::string& name) {
        const auto v = page.evalAwait("(performance.getEntriesByName('" + name + "').at(-1)?.duration ?? -1)");
        return v ? std::atof(v->c_str()) : -1;
    }
};

void BM_DashboardBootAfterStartStep(benchmark::State& state) {
    Dashboard d;
    if (!d.ready) return ddd::bench::skipOrFail(state, d.page.started(), "no headless browser", "the dashboard did not open");
    for (auto _ : state) {
        if (!d.open()) return state.SkipWithError("page did not load");
        state.SetIterationTime(d.measured("dashboard:boot") / 1000.0);
    }
}
BENCHMARK(BM_DashboardBootAfterStartStep)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

void BM_SettingsPageRender(benchmark::State& state) {
    Dashboard d;
    if (!d.ready) return ddd::bench::skipOrFail(state, d.page.started(), "no headless browser", "the dashboard did not open");
    for (auto _ : state) {
        d.page.click("[data-nav=driver]");
        d.page.click("[data-nav=settings]");
        d.page.waitFor("!!document.querySelector('[data-view=settings]')");
        state.SetIterationTime(d.measured("dashboard:render:settings") / 1000.0);
    }
}
BENCHMARK(BM_SettingsPageRender)->UseManualTime()->Iterations(ddd::bench::smokeOr(10, 1))->Unit(benchmark::kMillisecond);

void BM_SetterRoundTripWithRender(benchmark::State& state) {
    Dashboard d;
    if (!d.ready) return ddd::bench::skipOrFail(state, d.page.started(), "no headless browser", "the dashboard did not open");
    d.page.click("[data-nav=settings]");
    d.page.waitFor("!!document.querySelector('[data-setting=includeManifest]')");
    for (auto _ : state) {
        const std::string before = d.page.evalString("String(performance.getEntriesByName('dashboard:setter').length)").value_or("");
        d.page.click("[data-setting=includeManifest]");
        d.page.waitFor("String(performance.getEntriesByName('dashboard:setter').length) !== '" + before + "'");
        state.SetIterationTime(d.measured("dashboard:setter") / 1000.0);
    }
}
BENCHMARK(BM_SetterRoundTripWithRender)->UseManualTime()->Iterations(ddd::bench::smokeOr(20, 1))->Unit(benchmark::kMillisecond);

}  // namespace
