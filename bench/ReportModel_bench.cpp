// The report model of one driver over five years: about 1,800 working days spread over 60
// overlapping downloads, EU rule set, on all cores and on one thread. The build's own step
// timings are printed as counters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ModelData.h"
#include "ddd/report/model/ReportBuild.h"

namespace {

using ddd::bench::fiveYears;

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
