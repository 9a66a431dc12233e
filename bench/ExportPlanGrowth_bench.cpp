// Growth of the export of all drivers with one driver's downloads: the plan of a driver of 250
// and of 2,000 distinct card downloads (a week each, one after the other), its time (elapsed, and
// the processor time of all its threads, which a loaded machine does not stretch) and the
// process's peak resident set. Goal: the larger grows no faster than its downloads, in time and
// in memory (each ratio to the smaller at most the ratio of the downloads, 8).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <map>
#include <string>

#include "bench/ProcessMemory.h"
#include "bench/Smoke.h"
#include "ddd/report/export/BatchPlan.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// One driver's downloads, each a week of its working life after the one before, from 2024.
void writeOneDriver(const fs::path& folder, int downloads) {
    ddd::testing::SyntheticDriver driver;
    driver.surname = "Vielfahrer";
    driver.cardNumber = "DF00000000000100";
    driver.weeks = 1;
    for (int k = 0; k < downloads; ++k) {
        driver.start = 1704067200 + std::int64_t{k} * 7 * 86400;
        driver.seed = static_cast<std::uint32_t>(k + 1);
        ddd::testing::writeFileBytes(folder / ("d" + std::to_string(k / 100)) / (std::to_string(k) + ".ddd"),
                                     ddd::testing::syntheticDriverCard(driver));
    }
}

struct Measured {
    double seconds = 0;
    double cpuSeconds = 0;  // of all the process's threads: what a loaded machine does not stretch
    double peakMb = 0;
};

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::map<int, Measured>& measured() {
    static std::map<int, Measured> figures;
    return figures;
}

// Argument: the driver's downloads.
void BM_ExportPlanOneDriver(benchmark::State& state) {
    const int downloads = static_cast<int>(state.range(0));
    ddd::testing::TempDir temp;
    writeOneDriver(temp.path(), downloads);
    std::size_t months = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    // Once unmeasured, so that the measured plan finds the files in the page cache.
    ddd::report::planDriverReports(temp.path().string(), "", "", ddd::report::RuleSet::eu, {});
    for (auto _ : state) {
        ddd::bench::resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        const ddd::report::DriverReportPlan plan =
            ddd::report::planDriverReports(temp.path().string(), "", "", ddd::report::RuleSet::eu, {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds = processCpuSeconds() - cpuStart;
        months = plan.reports.empty() ? 0 : plan.reports.front().monthKeys.size();
        if (plan.reports.size() != 1) state.SkipWithError("the driver was not planned");
    }
    const Measured now{seconds, cpuSeconds, static_cast<double>(ddd::bench::statusKb("VmHWM:")) / 1024.0};
    measured()[downloads] = now;
    state.counters["months"] = static_cast<double>(months);
    state.counters["peak_rss_mb"] = now.peakMb;
    state.counters["cpu_s"] = now.cpuSeconds;
    const auto smallest = measured().begin();
    if (smallest->first < downloads) {
        state.counters["downloads_ratio"] = static_cast<double>(downloads) / smallest->first;
        state.counters["time_ratio"] = now.seconds / smallest->second.seconds;
        state.counters["cpu_ratio"] = now.cpuSeconds / smallest->second.cpuSeconds;
        state.counters["memory_ratio"] = now.peakMb / smallest->second.peakMb;
    }
}
// 250 and 2,000 downloads; 25 and 200 in a smoke run. The smaller first: memory it leaves behind
// can only raise the larger one's figure.
BENCHMARK(BM_ExportPlanOneDriver)
    ->Arg(ddd::bench::smokeOr(250, 25))
    ->Arg(ddd::bench::smokeOr(2000, 200))
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
