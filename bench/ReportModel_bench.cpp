// The report model of one driver over five years: about 1,800 working days spread over 60
// overlapping downloads, EU rule set, on all cores and on one thread. The build's own step
// timings are printed as counters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ddd/report/ReportBuild.h"
#include "ddd/tacho/CardDownload.h"

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFirstDay = 19723 * kDay;  // 2024-01-01
constexpr int kDays = 1800;
constexpr int kDownloads = 60;
constexpr int kCardDays = 265;

std::uint16_t word(unsigned minute, unsigned activity) {
    return static_cast<std::uint16_t>((activity << 11) | minute);
}

// Rest until early morning, driving and work with breaks, rest from the afternoon; weekends off.
ddd::DailyActivityRecord day(int index) {
    ddd::DailyActivityRecord r;
    r.dayStart = kFirstDay + index * kDay;
    r.presenceCounter = static_cast<std::uint32_t>(index % 10000);
    r.presenceCounterValid = true;
    r.distanceKm = 400;
    if (index % 7 >= 5) {
        r.changes = {word(0, 0)};
        return r;
    }
    const unsigned s = static_cast<unsigned>(index % 11) * 7;
    r.changes = {word(0, 0),        word(330 + s, 2),  word(350 + s, 3),  word(500 + s, 0),
                 word(515 + s, 3),  word(620 + s, 1),  word(640 + s, 3),  word(760 + s, 0),
                 word(805 + s, 3),  word(900 + s, 2),  word(930 + s, 3),  word(1010 + s, 1),
                 word(1025 + s, 2), word(1040 + s, 3), word(1070 + s, 2), word(1090 + s, 0)};
    return r;
}

std::vector<ddd::DriverCardFile> fiveYears() {
    std::vector<ddd::DriverCardFile> files(kDownloads);
    for (int i = 0; i < kDownloads; ++i) {
        const int last = (i + 1) * kDays / kDownloads - 1;
        ddd::CardApplicationData app;
        app.identification.emplace();
        app.identification->issuingNation = 13;
        app.identification->cardNumber.fill('7');
        app.driverActivityData.emplace();
        for (int d = std::max(0, last - kCardDays + 1); d <= last; ++d) {
            app.driverActivityData->days.push_back(day(d));
        }
        files[static_cast<std::size_t>(i)].gen1 = std::move(app);
    }
    return files;
}

// The step timings are summed over the iterations and shown as their means, so that they
// compare with the mean wall time (the first, cold iteration included). The wall time also
// holds the teardown of the model and of the build's temporaries, which the build's own total
// does not.
void buildModel(benchmark::State& state, std::uint32_t threadLimit) {
    const std::vector<ddd::DriverCardFile> files = fiveYears();
    std::vector<const ddd::DriverCardFile*> pointers;
    for (const auto& f : files) pointers.push_back(&f);
    ddd::report::BuildTimings sum;
    std::size_t shifts = 0;
    for (auto _ : state) {
        ddd::report::BuildTimings t;
        auto model =
            ddd::report::buildReportModel(pointers, ddd::report::RuleSet::eu, threadLimit, &t, 0);
        shifts = model.shifts.size();
        benchmark::DoNotOptimize(model);
        sum.mergeMs += t.mergeMs;
        sum.projectionMs += t.projectionMs;
        sum.stage1Ms += t.stage1Ms;
        sum.shiftsMs += t.shiftsMs;
        sum.detailsMs += t.detailsMs;
        sum.referenceMs += t.referenceMs;
        sum.strictMs += t.strictMs;
        sum.forecastsMs += t.forecastsMs;
        sum.stage2Ms += t.stage2Ms;
        sum.totalMs += t.totalMs;
    }
    const auto mean = [](std::int64_t ms) {
        return benchmark::Counter(static_cast<double>(ms), benchmark::Counter::kAvgIterations);
    };
    state.counters["shifts"] = static_cast<double>(shifts);
    state.counters["merge_ms"] = mean(sum.mergeMs);
    state.counters["projection_ms"] = mean(sum.projectionMs);
    state.counters["stage1_ms"] = mean(sum.stage1Ms);
    state.counters["shifts_ms"] = mean(sum.shiftsMs);
    state.counters["details_ms"] = mean(sum.detailsMs);
    state.counters["reference_ms"] = mean(sum.referenceMs);
    state.counters["strict_ms"] = mean(sum.strictMs);
    state.counters["forecasts_ms"] = mean(sum.forecastsMs);
    state.counters["stage2_ms"] = mean(sum.stage2Ms);
    state.counters["total_ms"] = mean(sum.totalMs);
}

// Goal: under 50 ms with all cores.
void BM_ReportModelAllCores(benchmark::State& state) { buildModel(state, 0); }
// Goal: under 150 ms on one thread.
void BM_ReportModelOneThread(benchmark::State& state) { buildModel(state, 1); }

BENCHMARK(BM_ReportModelAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportModelOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
