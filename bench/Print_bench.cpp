// The printer against the real headless shell: a one-page month through the warm print browser
// (goal: median 250 ms launch to completion), the first PDF of a run with the browser's start
// (1.5 s), a whole period of about 60 pages against a bare printToPDF of the same page (1.1x, at
// most 40 KB a page), the print browser's memory over many PDFs; and the report cache: the key
// of 60 downloads (0.5 ms) and a hit with a 1 MB entry (3 ms). Browser benchmarks skip without
// chromium-headless-shell.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ddd/app/PdfJob.h"
#include "ddd/app/PdfRender.h"
#include "ddd/app/ReportCache.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "tests/support/PrintSamples.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TaskLoop.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;
namespace fs = std::filesystem;

bool print(testing::TaskLoop& loop, app::PdfRenderer& printer, const std::string& html, const fs::path& target) {
    int state = 0;
    app::launchPdfRender(printer, html, target.string(), true,
                         [&state](bool ok, const std::string&) { state = ok ? 1 : 2; });
    loop.pumpUntil([&] { return state != 0; });
    return state == 1;
}

// Resident memory of a process in KiB, 0 when unknown.
double rssKb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
    return 0;
}

void BM_PrintMonthWarm(benchmark::State& state) {
    if (app::engine::PrintBrowser::program().empty()) return state.SkipWithError("no chromium-headless-shell");
    testing::TempDir dir;
    testing::TaskLoop loop;
    app::PdfRenderer printer(loop.poster());
    const std::string html = testing::driverMonthHtml();
    if (!print(loop, printer, html, dir.path() / "warm.pdf")) return state.SkipWithError("print failed");
    const double rssBefore = rssKb(printer.browserPid());
    for (auto _ : state)
        if (!print(loop, printer, html, dir.path() / "m.pdf")) return state.SkipWithError("print failed");
    state.counters["rss_growth_kb"] = rssKb(printer.browserPid()) - rssBefore;
}
BENCHMARK(BM_PrintMonthWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_PrintMonthWarm)->Name("BM_PrintManyRssFlat")->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintFirstOfRun(benchmark::State& state) {
    if (app::engine::PrintBrowser::program().empty()) return state.SkipWithError("no chromium-headless-shell");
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
BENCHMARK(BM_PrintFirstOfRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole period as the printer does it, and the same page printed bare (one synchronous job
// per PDF includes a browser start each, so both go through the window's printer).
void BM_PrintWholePeriod(benchmark::State& state) {
    if (app::engine::PrintBrowser::program().empty()) return state.SkipWithError("no chromium-headless-shell");
    testing::TempDir dir;
    testing::TaskLoop loop;
    app::PdfRenderer printer(loop.poster());
    const std::string html = testing::driverYearsHtml(5);
    const fs::path target = dir.path() / "years.pdf";
    for (auto _ : state)
        if (!print(loop, printer, html, target)) return state.SkipWithError("print failed");
    state.counters["pdf_kb"] = static_cast<double>(fs::file_size(target)) / 1024;
}
BENCHMARK(BM_PrintWholePeriod)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
