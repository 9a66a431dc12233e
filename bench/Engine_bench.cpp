// The page engine against the headless browser: start to the start page's ready mark, a
// synchronous binding's round trip, a large reply reaching the page, dispatch from many
// threads, and the program's end after SIGTERM. Browser benchmarks skip without a browser.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/Outcome.h"
#include "bench/Smoke.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/engine/UiLoader.h"
#include "ddd/common/Json.h"
#include "ddd/platform/Process.h"
#include "tests/support/Desktop.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace engine = ddd::app::engine;

// The result is fractional milliseconds. SetIterationTime takes seconds, hence the division by
// 1000 wherever a figure is handed over.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A number the page computed; -1 when it could not.
double pageNumber(ddd::testing::PageHarness& h, const std::string& expression) {
    // The expression may yield a promise: the callers pass the call of an async function, and its
    // settled value is what arrives here as text.
    const auto value = h.evalAwait(expression);
    return value ? std::atof(value->c_str()) : -1;
}

// Each iteration builds its own engine, and the clock starts before that, so the figure covers the
// engine's construction, the browser's start, the page's load and the polling for the mark.
void BM_EngineStartToReadyMark(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        engine::Engine e;
        engine::EngineOptions options;
        options.headless = true;
        const engine::StartStatus status = e.start(options).status;
        if (status != engine::StartStatus::started) {
            // The condition is false only for a missing browser, which keeps that case apart from
            // a browser that is there but did not start.
            ddd::bench::skipOrFail(state, status != engine::StartStatus::noBrowser, "no headless browser",
                                   "the browser did not start");
            return;
        }
        engine::UiLoader loader(e);
        std::string page = ddd::app::mainPageHtml(ddd::app::StartWindow::dashboard, false);
        loader.load(page);
        bool ready = false;
        // Polls for the mark: each round sends one evaluation and pumps the loop until its reply
        // has run the callback. The 60 seconds are checked between rounds only.
        while (!ready && msSince(start) < 60000) {
            bool answered = false;
            e.call("Runtime.evaluate", "{\"expression\":\"!!document.documentElement.dataset.ready\",\"returnByValue\":true}",
                   [&](bool ok, const std::string& result, std::int64_t) {
                       answered = true;
                       // The double negation in the expression makes a missing mark false, so the
                       // reply then holds "value":false, the search finds nothing and the next
                       // round asks again.
                       ready = ok && result.find("\"value\":true") != std::string::npos;
                   });
            e.pumpUntil([&] { return answered; }, 60000);
        }
        state.SetIterationTime(msSince(start) / 1000.0);
        state.PauseTiming();
        // The browser's end is not part of the start.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EngineStartToReadyMark)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

void BM_SyncBindingRoundTripMedian(benchmark::State& state) {
    ddd::testing::PageHarness h;
    if (!h.started() || !h.loadPage("<p>bench</p>")) {
        ddd::bench::skipOrFail(state, h.started(), "no headless browser", "the page did not load");
        return;
    }
    h.engine().bind("ping", [](const std::string&) { return std::string("1"); });
    for (auto _ : state) {
        // The page takes the times itself, so the cost of this evaluation stays out of them. The
        // calls run one after the other, and the numeric comparison is needed because sort()
        // otherwise orders numbers as text. Of 2000 sorted times, index 2000 >> 1 = 1000 is the
        // upper of the two middle ones.
        const double median = pageNumber(h, R"((async () => {
            const times = [];
            for (let i = 0; i < 2000; i++) { const t = performance.now(); await ping("x"); times.push(performance.now() - t); }
            times.sort((a, b) => a - b);
            return times[times.length >> 1];
        })())");
        state.SetIterationTime(median / 1000.0);
    }
}
BENCHMARK(BM_SyncBindingRoundTripMedian)->UseManualTime()->Iterations(ddd::bench::smokeOr(3, 1))->Unit(benchmark::kMicrosecond);

void BM_LargeReplyReachesPromise(benchmark::State& state) {
    ddd::testing::PageHarness h;
    if (!h.started() || !h.loadPage("<p>bench</p>")) {
        ddd::bench::skipOrFail(state, h.started(), "no headless browser", "the page did not load");
        return;
    }
    std::string big = "{\"rows\":[";
    while (big.size() < 5 * 1024 * 1024) big += "{\"name\":\"Fahrer M\xC3\xBCller\",\"km\":12345},";
    // Every row ends in a comma; the last one becomes the closing bracket, which keeps the text
    // valid JSON.
    big.back() = ']';
    big += '}';
    h.engine().bindAsync("big", [&](const std::string& id, const std::string&) {
        // The id is copied because the thread can outlive the handler's call; the harness and the
        // text are declared outside the loop and are only referred to.
        std::thread([&h, id, &big] { h.engine().resolve(id, 0, big); }).detach();
    });
    for (auto _ : state) {
        // Reading r.rows.length before the clock is stopped shows that the reply arrived as a
        // parsed object and not as text.
        const double ms = pageNumber(h, "(async () => { const t = performance.now(); const r = await big();"
                                        " return r.rows.length > 0 ? performance.now() - t : -1; })()");
        state.SetIterationTime(ms / 1000.0);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(big.size()));
}
BENCHMARK(BM_LargeReplyReachesPromise)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

void BM_DispatchFromEightThreads(benchmark::State& state) {
    engine::Engine e;  // the loop runs without a browser
    constexpr int kPerThread = 50000;
    for (auto _ : state) {
        // A plain long, so the count relies on the dispatched tasks running on the thread that
        // pumps.
        long done = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kPerThread; ++i) e.dispatch([&done] { ++done; });
            });
        // Pumps while the threads are still posting, until all 8 * 50000 = 400000 tasks have run.
        // The threads are joined afterwards, since destroying a joinable std::thread ends the
        // process.
        e.pumpUntil([&] { return done == 8L * kPerThread; }, 600000);
        for (auto& thread : threads) thread.join();
    }
    state.SetItemsProcessed(state.iterations() * 8L * kPerThread);
}
BENCHMARK(BM_DispatchFromEightThreads)->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

void BM_SigtermToExit(benchmark::State& state) {
    if (ddd::platform::findProgram("chromium-headless-shell").empty()) {
        ddd::bench::skipWithout(state, "no headless browser");
        return;
    }
    // Declared before the environment guards, so the variables are restored before the folder they
    // point into is removed.
    ddd::testing::TempDir dir;
    // Restored at the end: later benchmarks make their private folders in the runtime folder.
    const ddd::testing::ScopedEnv headless("DDD_HEADLESS", "1");
    const ddd::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    const ddd::testing::ScopedEnv appData("APPDATA", (dir.path() / "settings").string());
    for (auto _ : state) {
        state.PauseTiming();
        const auto run = ddd::testing::startProgram({}, (dir.path() / "stderr.txt").string());
        // Wait until its browser runs and the page is up.
        ddd::testing::waitForOutput({"pgrep", "-f", dir.path().string() + "/brelvan-browser-"}, 90000);
        // The process search sees only that the browser runs; the extra second gives its page time
        // to come up.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.ResumeTiming();
        const auto start = Clock::now();
        ::kill(run.pid, SIGTERM);
        ddd::testing::waitForExit(run.pid, 90000);
        state.SetIterationTime(msSince(start) / 1000.0);
    }
}
BENCHMARK(BM_SigtermToExit)->UseManualTime()->Iterations(ddd::bench::smokeOr(3, 1))->Unit(benchmark::kMillisecond);

}  // namespace
