// The deadline overview of 2,000 drivers and 500 vehicle units drawn by the fleet view in the
// headless engine, timed by the page's own performance measure of the view's drawing. The
// overview's reply is made here, so only the page's work is measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/Smoke.h"
#include "ddd/app/Bindings.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/app/ShellState.h"
#include "ddd/app/StartPage.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;

// A deadline reply with `drivers` card rows and `units` unit rows of every status.
std::string deadlineReply(int drivers, int units) {
    static const char* const statuses[] = {"ok", "dueSoon", "overdue", "nichtBewertbar"};
    const auto row = [](const std::string& name, const std::string& id, int i) {
        const bool known = i % 4 != 3;
        return "{\"name\":\"" + name + "\",\"kennung\":\"" + id + "\",\"statusKey\":\"" + statuses[i % 4] +
               "\",\"assessable\":" + (known ? "true" : "false") + ",\"last\":\"" + (known ? "01.03.2025" : "") +
               "\",\"due\":\"" + (known ? "29.03.2025" : "") + "\",\"lastUtc\":" + std::to_string(1740787200 + i) +
               ",\"dueUtc\":" + std::to_string(1743206400 + i) + ",\"daysRemaining\":" + std::to_string(i % 60 - 20) +
               ",\"windowDays\":28}";
    };
    std::string out = "{\"ok\":true,\"drivers\":[";
    for (int i = 0; i < drivers; ++i) out += (i ? "," : "") + row("Fahrer " + std::to_string(i), "DF" + std::to_string(10000000 + i), i);
    out += "],\"units\":[";
    for (int i = 0; i < units; ++i) out += (i ? "," : "") + row("B AB " + std::to_string(i), "WDB" + std::to_string(10000000000000 + i), i);
    out += "],\"counts\":{\"drivers\":" + std::to_string(drivers) + ",\"units\":" + std::to_string(units) +
           ",\"overdue\":" + std::to_string((drivers + units) / 4) + ",\"dueSoon\":" + std::to_string((drivers + units) / 4) +
           "},\"scan\":{},\"caveat\":\"\"}";
    return out;
}

void BM_FleetDeadlinesDrawn(benchmark::State& state) {
    testing::TempDir home;
    testing::ScopedEnv appData{"APPDATA", home.path().string()};
    testing::ScopedEnv update{"DDD_UPDATE_URL", "http://127.0.0.1:1/x"};
    testing::ScopedEnv usage{"DDD_USAGE_URL", "http://127.0.0.1:1/x"};
    app::AppSettings s;
    s.langChosen = true;
    s.uiLang = "de";
    s.onboardingDone = true;
    s.tosVersion = 1;
    s.usageStats = "no";
    s.cardRoots = {home.path().string()};
    app::saveSettings(s);
    testing::PageHarness page;
    if (!page.started()) return state.SkipWithError("no headless browser");
    app::ShellState shell;
    testing::NoFinderHost host;
    host.setEngine(&page.engine());
    app::bindDashboard(page.engine(), shell, host);
    const std::string reply = deadlineReply(bench::smokeOr(2000, 200), bench::smokeOr(500, 50));
    page.engine().bindAsync("tachoFristenJson",
                            [&](const std::string& id, const std::string&) { page.engine().resolve(id, 0, reply); });
    if (!page.loadPage(app::mainPageHtml(app::StartWindow::dashboard, false)) ||
        !page.waitFor("document.documentElement.dataset.ready === 'dashboard'"))
        return state.SkipWithError("the dashboard did not open");
    for (auto _ : state) {
        page.click("[data-nav=driver]");
        page.click("[data-nav=fleet]");
        page.click("[data-tab=deadlines]");
        page.click("[data-action=deadlines-reload]");
        if (!page.waitFor("document.querySelector('[data-table=deadlines-drivers]')?.dataset.rows === '" +
                          std::to_string(bench::smokeOr(2000, 200)) + "' && "
                          "!document.querySelector('[data-view=fleet][data-state=busy]')"))
            return state.SkipWithError("the overview was not drawn");
        const auto ms = page.evalAwait("(performance.getEntriesByName('dashboard:render:fleet').at(-1)?.duration ?? -1)");
        state.SetIterationTime((ms ? std::atof(ms->c_str()) : 0) / 1000.0);
    }
    app::shutDownDashboard(shell, {});
}
BENCHMARK(BM_FleetDeadlinesDrawn)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

}  // namespace
