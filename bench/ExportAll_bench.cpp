// Speed of the export of all drivers: the plan of 500 drivers with a year of card downloads each
// (twelve downloads of four weeks, 6,000 files) with the peak resident set of the process; the
// CSV tables and sources listings of those 6,000 driver months; and the render loop's own cost
// per PDF (month report HTML, progress, bookkeeping) with a printer that answers at once, with
// the projected time of the whole batch at 250 ms per printed page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Smoke.h"
#include "ddd/app/documents/ExportAllBatch.h"
#include "ddd/report/export/BatchPlan.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// 500 drivers; 10 in a smoke run.
const int kDrivers = ddd::bench::smokeOr(500, 10);
constexpr int kDownloads = 12;
constexpr double kPrintSeconds = 0.25;

// The folder of the drivers, written once per process.
const fs::path& driverFolder() {
    static const auto dir = [] {
        auto d = std::make_unique<ddd::testing::TempDir>();
        ddd::testing::writeDriverFolder(d->path(), kDrivers, kDownloads);
        return d;
    }();
    return dir->path();
}

ddd::report::DriverReportPlan planAll() {
    return ddd::report::planDriverReports(driverFolder().string(), "", "", ddd::report::RuleSet::eu,
                                          {});
}

// The plan, made once per process.
const ddd::report::DriverReportPlan& plan() {
    static const ddd::report::DriverReportPlan p = planAll();
    return p;
}

long statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return 0;
}

void BM_ExportAllPlan(benchmark::State& state) {
    driverFolder();
    std::size_t months = 0;
    std::size_t drivers = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
        const ddd::report::DriverReportPlan p = planAll();
        drivers = p.reports.size();
        months = 0;
        for (const auto& r : p.reports) months += r.monthKeys.size();
    }
    state.counters["drivers"] = static_cast<double>(drivers);
    state.counters["months"] = static_cast<double>(months);
    state.counters["peak_rss_mb"] = static_cast<double>(statusKb("VmHWM:")) / 1024.0;
}
BENCHMARK(BM_ExportAllPlan)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

std::unique_ptr<ddd::app::BatchRenderState> batchOfThePlan() {
    auto batch = std::make_unique<ddd::app::BatchRenderState>();
    batch->plan = plan();
    return batch;
}

void BM_ExportAllFiles(benchmark::State& state) {
    plan();
    std::uint64_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<ddd::testing::TempDir>();
        auto batch = batchOfThePlan();
        state.ResumeTiming();
        ddd::app::prepareBatch(*batch, target->path().string(), ddd::app::BatchSettings{}, {});
        state.PauseTiming();
        files = batch->csvWritten + batch->months;  // tables and one listing per month
        batch.reset();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ExportAllFiles)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ExportAllRenderLoop(benchmark::State& state) {
    plan();
    std::size_t items = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto batch = batchOfThePlan();
        for (std::uint64_t d = 0; d < batch->plan.reports.size(); ++d) {
            for (const std::string& month : batch->plan.reports[d].monthKeys) {
                ddd::app::BatchItem item;
                item.reportIndex = d;
                item.periodKey = month;
                item.pdfPath = "/nonexistent/" + month;
                batch->items.push_back(std::move(item));
                ++batch->months;
            }
        }
        items = batch->items.size();
        std::uint64_t progress = 0;
        batch->outlet.windowGone = [] { return false; };
        batch->outlet.evaluate = [&progress](const std::string& script) { progress += script.size(); };
        batch->outlet.printPdf = [](const std::string& html, const std::string& path, bool,
                                    ddd::app::PrintDone done) { done(!html.empty(), path); };
        batch->outlet.answer = [](const std::string& reply) { benchmark::DoNotOptimize(reply); };
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ddd::app::renderNextBatch(std::move(batch));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(progress);
    }
    const double perItem = items == 0 ? 0 : seconds / static_cast<double>(items);
    state.counters["pdfs"] = static_cast<double>(items);
    state.counters["ms_per_pdf"] = perItem * 1000.0;
    state.counters["projected_batch_min_at_250ms"] =
        static_cast<double>(items) * (perItem + kPrintSeconds) / 60.0;
}
BENCHMARK(BM_ExportAllRenderLoop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
