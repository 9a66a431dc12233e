// Growth of the export of all drivers with one driver's downloads: the plan of a driver whose
// card was downloaded 250 and 2,000 times over the same period of about five and a half years
// (every eighth day, and daily, as an office that downloads daily keeps them), each download
// holding the card's last four weeks, so that the downloads overlap as real ones do. Measured:
// its time (elapsed, and the processor time of all its threads, which a loaded machine does not
// stretch) and the process's peak resident set. Goal: what is held grows with the period the
// downloads cover, not with their count: the larger within 1.5 times the memory of the smaller
// ("memory_ratio", goal "memory_goal") and within 8 times its time ("cpu_ratio", goal
// "time_goal"). The second argument gives every n-th download a twin of its latest day, read that
// morning (the day's first half, the card downloaded again in the evening), so that the merge
// orders the two by their content; 0 gives none. Run each spacing on its own
// (--benchmark_filter=.../0$ or .../10$): memory the other leaves behind would raise a figure.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <map>
#include <string>

#include "bench/ProcessMemory.h"
#include "bench/Smoke.h"
#include "ddd/report/export/BatchPlan.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPlanDay = 86400;
constexpr int kPlanWindowDays = 28;  // what each download holds: the card's last four weeks
constexpr double kPlanMemoryGoal = 1.5;
constexpr double kPlanTimeGoal = 8;

// The days the larger size downloads daily; the smaller one covers them every eighth day.
int periodDays() { return ddd::bench::smokeOr(2000, 200); }

// One driver's downloads over periodDays(): the k-th on the day after its window, every
// download's days cut from one working life, so that a day two downloads hold is the same in
// both; a vehicle use and a place each week. With `twinEvery` n > 0, every n-th download has a
// twin read the morning of its latest day by another office, which holds that day's first half of
// changes and distance.
void writeOneDriver(const fs::path& folder, int downloads, int twinEvery) {
    const std::int64_t start = 1704067200;
    const int lifeDays = periodDays() + kPlanWindowDays;
    const std::vector<ddd::testing::DaySpec> life =
        ddd::testing::daysOfSpans(ddd::testing::workingLife(start, lifeDays / 7 + 1, 7));
    const int step = periodDays() / downloads;
    for (int k = 0; k < downloads; ++k) {
        const int first = k * step;
        ddd::testing::DriverCardSpec spec;
        spec.identification.surname = "Vielfahrer";
        spec.identification.cardNumber = "DF00000000000100";
        spec.days.assign(life.begin() + first, life.begin() + first + kPlanWindowDays);
        spec.vehicles.clear();
        spec.places.clear();
        for (int week = (first + 6) / 7; week * 7 < first + kPlanWindowDays; ++week) {
            const std::int64_t weekStart = start + std::int64_t{week} * 7 * kPlanDay;
            const auto odometer = static_cast<std::uint32_t>(1000 + week * 2000);
            spec.vehicles.push_back({odometer, odometer + 1800, weekStart + 3600, weekStart + 5 * kPlanDay});
            spec.places.push_back({weekStart + 3600});
        }
        spec.events = {};
        spec.conditions = {};
        spec.lastDownload = start + std::int64_t{first + kPlanWindowDays} * kPlanDay + 3600;
        const fs::path sub = folder / ("d" + std::to_string(k / 100));
        ddd::testing::writeFileBytes(sub / (std::to_string(k) + ".ddd"), ddd::testing::driverCardDownload(spec));
        if (twinEvery <= 0 || k % twinEvery != 0) continue;
        ddd::testing::DaySpec& latest = spec.days.back();
        latest.changes.resize((latest.changes.size() + 1) / 2);
        latest.distanceKm /= 2;
        spec.lastDownload -= kPlanDay / 2;
        // Kept by another office: the walk meets it in another lot than its evening download.
        ddd::testing::writeFileBytes(folder / "buero2" / ("d" + std::to_string(k / 100)) / (std::to_string(k) + ".ddd"),
                                     ddd::testing::driverCardDownload(spec));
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

// By the twins' spacing, then the downloads.
std::map<std::pair<int, int>, Measured>& measured() {
    static std::map<std::pair<int, int>, Measured> figures;
    return figures;
}

// Arguments: the driver's downloads, and the spacing of the twins (0: none).
void BM_ExportPlanOneDriver(benchmark::State& state) {
    const int downloads = static_cast<int>(state.range(0));
    const int twinEvery = static_cast<int>(state.range(1));
    ddd::testing::TempDir temp;
    writeOneDriver(temp.path(), downloads, twinEvery);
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
    measured()[{twinEvery, downloads}] = now;
    state.counters["months"] = static_cast<double>(months);
    state.counters["peak_rss_mb"] = now.peakMb;
    state.counters["cpu_s"] = now.cpuSeconds;
    const auto smallest = measured().lower_bound({twinEvery, 0});
    if (smallest->first.second < downloads) {
        state.counters["downloads_ratio"] = static_cast<double>(downloads) / smallest->first.second;
        state.counters["time_ratio"] = now.seconds / smallest->second.seconds;
        state.counters["cpu_ratio"] = now.cpuSeconds / smallest->second.cpuSeconds;
        state.counters["memory_ratio"] = now.peakMb / smallest->second.peakMb;
        state.counters["memory_goal"] = kPlanMemoryGoal;
        state.counters["time_goal"] = kPlanTimeGoal;
    }
}
// 250 and 2,000 downloads; 25 and 200 over a tenth of the period in a smoke run; without twins,
// then with a twin every tenth download. The smaller first: memory it leaves behind can only
// raise the larger one's figure.
BENCHMARK(BM_ExportPlanOneDriver)
    ->Args({ddd::bench::smokeOr(250, 25), 0})
    ->Args({ddd::bench::smokeOr(2000, 200), 0})
    ->Args({ddd::bench::smokeOr(250, 25), 10})
    ->Args({ddd::bench::smokeOr(2000, 200), 10})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
