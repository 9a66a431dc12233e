// Speed of the export of all drivers: the planning scan of 500 drivers with a year of card
// downloads each (twelve downloads of four weeks, 6,000 files) with the peak resident set of the
// process; the drivers' analyses, CSV tables and sources listings of those 6,000 driver months;
// the render loop's own cost per PDF (month report HTML, progress, bookkeeping) with a printer
// that answers at once, with the projected time of the whole batch at 250 ms per printed page;
// and the peak memory of a whole export of folders of 2,000 and 20,000 downloads, a quarter of
// them driver cards, distinct or a third of them backups of one card (goal for each: the larger
// at most 1.5 times the smaller).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/Smoke.h"
#include "ddd/app/documents/ExportAll.h"
#include "ddd/app/documents/ExportAllBatch.h"
#include "ddd/report/export/BatchPlan.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TaskLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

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

// Sets the peak resident set back to the current one, after handing freed memory back.
void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ExportAllPlan(benchmark::State& state) {
    driverFolder();
    std::size_t drivers = 0;
    for (auto _ : state) {
        resetPeak();
        const ddd::report::DriverReportPlan p = ddd::report::scanDriverReports(
            driverFolder().string(), "", "", ddd::report::RuleSet::eu, {});
        drivers = p.drivers.size();
    }
    state.counters["drivers"] = static_cast<double>(drivers);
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
            batch->reports.push_back(batch->plan.reports[d]);
            for (const std::string& month : batch->plan.reports[d].monthKeys) {
                ddd::app::BatchItem item;
                item.reportIndex = d;
                item.driverOrdinal = d;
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

// A folder of `downloads` files: every fourth a driver card of four weeks (four per driver, one
// after the other), the others vehicle-unit downloads padded to 60 KB, 100 files a folder. With
// `backups`, every third of those cards is instead a copy of the first driver's first card (an
// office's backups of one card on every disk: 1,667 copies in 20,000 downloads).
void writeMixedFolder(const fs::path& folder, int downloads, bool backups) {
    std::string vu;
    {
        ddd::testing::VuSpec spec;
        spec.vin = "WDB12345678901234";
        spec.plate = "B AB 1";
        spec.currentTime = 1704067200;
        const ddd::testing::Bytes bytes = ddd::testing::writeVuGen1(spec);
        vu.assign(bytes.begin(), bytes.end());
        vu.resize(60000, '\0');
    }
    for (int i = 0; i < downloads; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i / 100)) / ("d" + std::to_string(i) + ".ddd");
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        if (i % 4 != 0) {
            out << vu;
            continue;
        }
        const int card = backups && (i / 4) % 3 == 0 ? 0 : i / 4;
        ddd::testing::SyntheticDriver driver;
        driver.surname = "Fahrer" + std::to_string(card / 4);
        driver.cardNumber = "DF" + std::to_string(100000000000 + card / 4) + "00";
        driver.start = 1704067200 + static_cast<std::int64_t>(card % 4) * 28 * 86400;
        driver.seed = static_cast<std::uint32_t>(card + 1);
        const ddd::testing::Bytes bytes = ddd::testing::syntheticDriverCard(driver);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// The whole export as the program runs it: the worker on its own thread, the render loop on this
// one, a printer that answers at once. The reply.
std::string runWholeExport(const fs::path& source, const fs::path& target) {
    ddd::testing::TaskLoop uiThread;
    std::string reply;
    ddd::app::BatchOutlet outlet;
    outlet.windowGone = [] { return false; };
    outlet.evaluate = [](const std::string&) {};
    outlet.printPdf = [](const std::string& html, const std::string& path, bool, ddd::app::PrintDone done) {
        done(!html.empty(), path);
    };
    outlet.answer = [&reply](const std::string& answer) { reply = answer; };
    std::thread worker([&] {
        ddd::app::runExportWorker(uiThread.poster(), outlet, source.string(), target.string(),
                                  std::make_shared<int>(0), {});
    });
    uiThread.pumpUntil([&] { return !reply.empty(); }, 3600 * 1000);
    worker.join();
    return reply;
}

// Peak memory of each size, by folder kind, so that the larger one can say its ratio to the
// smaller.
std::map<std::pair<bool, int>, double>& peaks() {
    static std::map<std::pair<bool, int>, double> measured;
    return measured;
}

// Arguments: the downloads; 1 for the folder with backups of one card.
void BM_ExportAllMemory(benchmark::State& state) {
    const int downloads = static_cast<int>(state.range(0));
    const bool backups = state.range(1) != 0;
    ddd::testing::TempDir temp;
    const ddd::testing::ScopedEnv settings("APPDATA", (temp.path() / "settings").string());
    writeMixedFolder(temp.path() / "src", downloads, backups);
    std::string reply;
    for (auto _ : state) {
        state.PauseTiming();
        ddd::testing::TempDir target;
        resetPeak();
        state.ResumeTiming();
        reply = runWholeExport(temp.path() / "src", target.path());
    }
    if (reply.rfind("{\"ok\":true", 0) != 0) state.SkipWithError(reply.c_str());
    const double peak = static_cast<double>(statusKb("VmHWM:")) / 1024.0;
    peaks()[{backups, downloads}] = peak;
    state.counters["peak_rss_mb"] = peak;
    const auto smallest = peaks().lower_bound({backups, 0});
    if (smallest != peaks().end() && smallest->first.first == backups && smallest->first.second < downloads)
        state.counters["ratio_to_smallest"] = peak / smallest->second;
}
// 2,000 and 20,000 downloads; 200 and 2,000 in a smoke run; of distinct cards, then with backups
// of one card. The smaller first: memory it leaves behind can only raise the larger one's figure.
BENCHMARK(BM_ExportAllMemory)
    ->Args({ddd::bench::smokeOr(2000, 200), 0})
    ->Args({ddd::bench::smokeOr(20000, 2000), 0})
    ->Args({ddd::bench::smokeOr(2000, 200), 1})
    ->Args({ddd::bench::smokeOr(20000, 2000), 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
