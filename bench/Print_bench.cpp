// The printer against the real headless shell: a one-page month through the warm print browser,
// the first PDF of a run with the browser's start (1.5 s), a whole period, the print browser's
// memory over many PDFs; and the report cache: the key of 60 downloads (0.5 ms) and a hit with a
// 1 MB entry (3 ms). The printer's goals are ratios measured in one run on one machine
// (BM_PrintRatios): a warm month at most 1.5 times what the engine takes to open a new target,
// load the same page and print it, and a whole period at most 1.2 times the engine's bare
// printToPDF of the loaded page (at most 40 KB a page). Browser benchmarks skip without
// chromium-headless-shell; a smoke run (DDD_BENCH_SMOKE) prints fewer and shorter documents.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/Outcome.h"
#include "bench/Smoke.h"
#include "bench/TwoSizes.h"
#include "ddd/app/print/PdfJob.h"
#include "ddd/app/print/PdfRender.h"
#include "ddd/app/print/ReportCache.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/common/Json.h"
#include "ddd/report/print/PdfPage.h"
#include "ddd/report/print/PdfSteps.h"
#include "tests/support/PrintSamples.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TaskLoop.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;
namespace fs = std::filesystem;

// The whole period of five years (about 36 pages); one year in a smoke run.
std::string wholePeriodHtml() { return testing::driverYearsHtml(bench::smokeOr(5, 1)); }

bool print(testing::TaskLoop& loop, app::PdfRenderer& printer, const std::string& html, const fs::path& target) {
    int state = 0;
    app::launchPdfRender(printer, html, target.string(), true,
                         [&state](bool ok, const std::string&) { state = ok ? 1 : 2; });
    loop.pumpUntil([&] { return state != 0; });
    return state == 1;
}

// Resident memory of a process in KiB, 0 when unknown.
double rssKb(const fs::path& proc) {
    std::ifstream in(proc / "status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
    return 0;
}

// Resident memory of the print browser and its helpers (the renderer every target shares among
// them): the processes of its process group, in KiB.
double browserRssKb(int pid) {
    double kb = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(stat.substr(end + 2));
        std::string processState;
        int parent = 0, group = 0;
        fields >> processState >> parent >> group;
        if (group == pid) kb += rssKb(entry.path());
    }
    return kb;
}

void BM_PrintMonthWarm(benchmark::State& state) {
    if (app::engine::PrintBrowser::program().empty()) return bench::skipWithout(state, "no chromium-headless-shell");
    testing::TempDir dir;
    testing::TaskLoop loop;
    app::PdfRenderer printer(loop.poster());
    const std::string html = testing::driverMonthHtml();
    // The shared renderer grows over the first few pages to its working size; growth from there
    // on would be targets left open.
    for (int i = 0; i < bench::smokeOr(5, 1); ++i)
        if (!print(loop, printer, html, dir.path() / "warm.pdf")) return state.SkipWithError("print failed");
    const double rssBefore = browserRssKb(printer.browserPid());
    for (auto _ : state)
        if (!print(loop, printer, html, dir.path() / "m.pdf")) return state.SkipWithError("print failed");
    state.counters["rss_growth_kb"] = browserRssKb(printer.browserPid()) - rssBefore;
}
BENCHMARK(BM_PrintMonthWarm)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(bench::smokeOr(3, 1))
    ->ReportAggregatesOnly();
BENCHMARK(BM_PrintMonthWarm)
    ->Name("BM_PrintManyRssFlat")
    ->Iterations(bench::smokeOr(300, 3))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PrintFirstOfRun(benchmark::State& state) {
    if (app::engine::PrintBrowser::program().empty()) return bench::skipWithout(state, "no chromium-headless-shell");
    testing::TempDir dir;
    const std::string html = testing::driverMonthHtml();
    testing::TaskLoop loop;
    std::unique_ptr<app::PdfRenderer> printer;
    for (auto _ : state) {
        state.PauseTiming();  // the previous browser's end is not part of the first PDF
        printer.reset();
        state.ResumeTiming();
        printer = std::make_unique<app::PdfRenderer>(loop.poster());
        if (!print(loop, *printer, html, dir.path() / "first.pdf")) return state.SkipWithError("print failed");
    }
}
BENCHMARK(BM_PrintFirstOfRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::smokeOr(3, 1));

// The whole period as the printer does it, on a warm print browser (BM_PrintBare/whole_period
// is the engine's own time for the same page).
void BM_PrintWholePeriod(benchmark::State& state) {
    if (app::engine::PrintBrowser::program().empty()) return bench::skipWithout(state, "no chromium-headless-shell");
    testing::TempDir dir;
    testing::TaskLoop loop;
    app::PdfRenderer printer(loop.poster());
    const std::string html = wholePeriodHtml();
    const fs::path target = dir.path() / "years.pdf";
    // The browser's start is BM_PrintFirstOfRun's.
    if (!print(loop, printer, testing::driverMonthHtml(), dir.path() / "warm.pdf"))
        return state.SkipWithError("print failed");
    for (auto _ : state)
        if (!print(loop, printer, html, target)) return state.SkipWithError("print failed");
    state.counters["pdf_kb"] = static_cast<double>(fs::file_size(target)) / 1024;
}
BENCHMARK(BM_PrintWholePeriod)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::smokeOr(3, 1));

// One command on the browser, waited for on this thread: the result, or none on failure.
std::optional<std::string> callAndWait(app::engine::PrintBrowser& browser, const std::string& method,
                                       const std::string& params, const std::string& session = {}) {
    bool done = false;
    std::optional<std::string> answer;
    browser.call(method, params, session, [&](bool ok, const std::string& result, const app::engine::DevToolsMessage&) {
        done = true;
        if (ok) answer = result;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        browser.wait(100);
        browser.drain();
    }
    return answer;
}

// The engine's own time for a page: Page.printToPDF with the printer's parameters on a target
// of the same browser where the prepared page is already loaded; nothing else is timed. Set
// against BM_PrintMonthWarm and BM_PrintWholePeriod it shows what the printer adds.
void BM_PrintBare(benchmark::State& state, std::string (*document)()) {
    if (app::engine::PrintBrowser::program().empty()) return bench::skipWithout(state, "no chromium-headless-shell");
    const std::string html = document();
    const int width = report::readPdfWidth(html);
    app::engine::PrintBrowser browser;
    if (browser.start() != 0) return state.SkipWithError("no print browser");
    const auto target = callAndWait(browser, "Target.createTarget",
                                    "{\"url\":\"about:blank\",\"width\":" + std::to_string(width) + ",\"height\":1200}");
    const std::string targetId = target ? app::engine::jsonStringMember(*target, "targetId").value_or("") : "";
    const auto attached = callAndWait(browser, "Target.attachToTarget",
                                      "{\"targetId\":" + app::jsonString(targetId) + ",\"flatten\":true}");
    const std::string session = attached ? app::engine::jsonStringMember(*attached, "sessionId").value_or("") : "";
    if (session.empty() || !callAndWait(browser, "Page.enable", "{}", session) ||
        !callAndWait(browser, "Page.setDocumentContent",
                     "{\"frameId\":" + app::jsonString(targetId) + ",\"html\":" + app::jsonString(report::preparePdfHtml(html, false)) + "}",
                     session))
        return state.SkipWithError("the page did not load");
    // The document's own running texts, as the printer prints them on every sheet.
    const report::RunningTexts texts = report::readRunningTexts(html);
    const std::string params = app::printToPdfParams(report::kPrintableWidthPx / width, &texts);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto printed = callAndWait(browser, "Page.printToPDF", params, session);
        if (!printed) return state.SkipWithError("print failed");
        bytes = printed->size() / 4 * 3;
    }
    state.counters["pdf_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK_CAPTURE(BM_PrintBare, month, &testing::driverMonthHtml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PrintBare, whole_period, &wholePeriodHtml)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::smokeOr(3, 1));

// The engine alone in one browser: a session on a target of the page's width with the prepared
// page loaded, or on a fresh target for each print.
class BareEngine {
  public:
    bool start() { return browser_.start() == 0; }

    // A new target with the page loaded; its session, empty on failure.
    std::string openPage(const std::string& html) {
        const int width = report::readPdfWidth(html);
        const auto target = callAndWait(browser_, "Target.createTarget",
                                        "{\"url\":\"about:blank\",\"width\":" + std::to_string(width) + ",\"height\":1200}");
        targetId_ = target ? app::engine::jsonStringMember(*target, "targetId").value_or("") : "";
        const auto attached = callAndWait(browser_, "Target.attachToTarget",
                                          "{\"targetId\":" + app::jsonString(targetId_) + ",\"flatten\":true}");
        const std::string session = attached ? app::engine::jsonStringMember(*attached, "sessionId").value_or("") : "";
        if (session.empty() || !callAndWait(browser_, "Page.enable", "{}", session) ||
            !callAndWait(browser_, "Page.setDocumentContent",
                         "{\"frameId\":" + app::jsonString(targetId_) + ",\"html\":" +
                             app::jsonString(report::preparePdfHtml(html, false)) + "}",
                         session))
            return {};
        return session;
    }
    // Prints with the running texts the document names, as the printer does.
    bool print(const std::string& session, double scale, const report::RunningTexts& texts) {
        return callAndWait(browser_, "Page.printToPDF", app::printToPdfParams(scale, &texts), session).has_value();
    }
    void closePage() { callAndWait(browser_, "Target.closeTarget", "{\"targetId\":" + app::jsonString(targetId_) + "}"); }

  private:
    app::engine::PrintBrowser browser_;
    std::string targetId_;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The printer's two goals in one run: each round times the printer's warm month, the engine's
// new target with the month loaded and printed, the printer's whole period and the engine's bare
// printToPDF of the loaded whole period; the counters are the ratios of the medians.
void BM_PrintRatios(benchmark::State& state) {
    if (app::engine::PrintBrowser::program().empty()) return bench::skipWithout(state, "no chromium-headless-shell");
    testing::TempDir dir;
    testing::TaskLoop loop;
    app::PdfRenderer printer(loop.poster());
    BareEngine engine;
    if (!engine.start()) return state.SkipWithError("no print browser");
    const std::string month = testing::driverMonthHtml();
    const std::string whole = wholePeriodHtml();
    const double monthScale = report::kPrintableWidthPx / report::readPdfWidth(month);
    const double wholeScale = report::kPrintableWidthPx / report::readPdfWidth(whole);
    const report::RunningTexts monthTexts = report::readRunningTexts(month);
    const report::RunningTexts wholeTexts = report::readRunningTexts(whole);
    const std::string wholeSession = engine.openPage(whole);
    if (wholeSession.empty()) return state.SkipWithError("the page did not load");
    // Both browsers warm: their renderers have grown to their working size.
    for (int i = 0; i < 3; ++i) {
        if (!print(loop, printer, month, dir.path() / "warm.pdf")) return state.SkipWithError("print failed");
        const std::string session = engine.openPage(month);
        if (session.empty() || !engine.print(session, monthScale, monthTexts)) return state.SkipWithError("print failed");
        engine.closePage();
    }
    std::vector<double> warm, fresh, printed, bare;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!print(loop, printer, month, dir.path() / "m.pdf")) return state.SkipWithError("print failed");
        auto t1 = std::chrono::steady_clock::now();
        const std::string session = engine.openPage(month);
        if (session.empty() || !engine.print(session, monthScale, monthTexts)) return state.SkipWithError("print failed");
        auto t2 = std::chrono::steady_clock::now();
        engine.closePage();
        warm.push_back(seconds(t1 - t0));
        fresh.push_back(seconds(t2 - t1));
        t0 = std::chrono::steady_clock::now();
        if (!print(loop, printer, whole, dir.path() / "w.pdf")) return state.SkipWithError("print failed");
        t1 = std::chrono::steady_clock::now();
        if (!engine.print(wholeSession, wholeScale, wholeTexts)) return state.SkipWithError("print failed");
        t2 = std::chrono::steady_clock::now();
        printed.push_back(seconds(t1 - t0));
        bare.push_back(seconds(t2 - t1));
    }
    state.counters["month_ms"] = bench::median(warm) * 1000;
    state.counters["new_target_ms"] = bench::median(fresh) * 1000;
    state.counters["month_ratio"] = bench::median(warm) / bench::median(fresh);
    state.counters["whole_ms"] = bench::median(printed) * 1000;
    state.counters["bare_ms"] = bench::median(bare) * 1000;
    state.counters["whole_ratio"] = bench::median(printed) / bench::median(bare);
}
BENCHMARK(BM_PrintRatios)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::smokeOr(15, 1));

struct CacheFixture {
    testing::TempDir dir;
    testing::ScopedEnv appData{"APPDATA", (dir.path() / "appdata").string()};
    app::AnalysisRequest request;

    CacheFixture() {
        app::saveSettings(app::AppSettings{});
        request.cardKey = "0123456789abcdef0123456789abcdef";
        request.searchConfigured = true;
        request.groupResolved = true;
        for (int i = 0; i < 60; ++i) {
            const fs::path file = dir.write("cards/" + std::to_string(i) + ".ddd", std::string(2000, 'x'));
            request.files.push_back(file.string());
        }
        request.path = request.files.back();
    }
};

void BM_ReportCacheKey60(benchmark::State& state) {
    CacheFixture f;
    for (auto _ : state) benchmark::DoNotOptimize(app::reportCacheKey(f.request));
}
BENCHMARK(BM_ReportCacheKey60)->Unit(benchmark::kMicrosecond);

void BM_ReportCacheHit60(benchmark::State& state) {
    CacheFixture f;
    const app::ReportCache cache(app::reportCacheFolder());
    std::string json = "{\"x\":\"" + std::string(1 << 20, 'a') + "\"}";
    cache.store(f.request.cardKey, app::reportCacheKey(f.request), json);
    for (auto _ : state) {
        const auto hit = cache.load(f.request.cardKey, app::reportCacheKey(f.request));
        if (!hit) return state.SkipWithError("no hit");
        benchmark::DoNotOptimize(hit->data());
    }
}
BENCHMARK(BM_ReportCacheHit60)->Unit(benchmark::kMillisecond);

}  // namespace
