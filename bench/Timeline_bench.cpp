// One driver's activity timeline over five years: about 1,800 days of 20 activity changes,
// spread over 60 downloads that each hold the card's last 265 days (what a first-generation
// card keeps at that rate). Measures the merge of the card files and the projection with its
// canonical sort, on all cores and on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/ModelData.h"
#include "ddd/common/Parallel.h"
#include "ddd/report/timeline/ActivityProjection.h"
#include "ddd/report/timeline/CanonicalSort.h"
#include "ddd/report/timeline/CardMerge.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/tacho/CardDownload.h"

namespace {

ddd::DailyActivityRecord day(int index) {
    ddd::DailyActivityRecord r;
    r.dayStart = ddd::bench::kFirstDay + index * ddd::bench::kDay;
    r.presenceCounter = static_cast<std::uint32_t>(index % 10000);
    r.presenceCounterValid = true;
    r.distanceKm = 300;
    for (unsigned c = 0; c < 20; ++c) {
        const unsigned minute = c * 70 + static_cast<unsigned>(index % 11);
        const unsigned activity = (c + static_cast<unsigned>(index)) % 4;
        r.changes.push_back(static_cast<std::uint16_t>((activity << 11) | minute));
    }
    r.changes.front() &= 0xF800;  // every day starts at minute 0
    return r;
}

// Merge and projection side by side, as the model build runs them (threads 0), or one after
// the other on the calling thread (threads 1).
void BM_TimelineMergeAndProjection(benchmark::State& state) {
    const auto files = ddd::bench::fiveYears(day);
    const auto ptrs = ddd::report::cardFilePointers(files);
    const auto threads = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        ddd::report::MergedCardData merged;
        ddd::report::Projection projection;
        auto run = [&](std::uint64_t i) {
            if (i == 0) {
                projection = ddd::report::buildReportProjection(ptrs, threads);
            } else {
                merged = ddd::report::mergeCardFiles(ptrs);
            }
        };
        if (threads == 1) {
            run(0);
            run(1);
        } else {
            ddd::parallelFor(2, run, threads);
        }
        benchmark::DoNotOptimize(merged.spans.data());
        benchmark::DoNotOptimize(projection.spans.data());
        state.counters["mergedSpans"] = static_cast<double>(merged.spans.size());
        state.counters["allSpans"] = static_cast<double>(projection.allSpans.size());
    }
}
BENCHMARK(BM_TimelineMergeAndProjection)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TimelineMerge(benchmark::State& state) {
    const auto files = ddd::bench::fiveYears(day);
    const auto ptrs = ddd::report::cardFilePointers(files);
    for (auto _ : state) benchmark::DoNotOptimize(ddd::report::mergeCardFiles(ptrs).spans.data());
}
BENCHMARK(BM_TimelineMerge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimelineProjection(benchmark::State& state) {
    const auto files = ddd::bench::fiveYears(day);
    const auto ptrs = ddd::report::cardFilePointers(files);
    const auto threads = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ddd::report::buildReportProjection(ptrs, threads).spans.data());
    }
}
BENCHMARK(BM_TimelineProjection)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CanonicalSort(benchmark::State& state) {
    const auto files = ddd::bench::fiveYears(day);
    const auto all = ddd::report::buildReportProjection(ddd::report::cardFilePointers(files), 1).allSpans;
    const auto threads = static_cast<std::uint32_t>(state.range(0));
    std::vector<ddd::ActivitySpan> shuffled(all.begin(), all.end());
    std::reverse(shuffled.begin(), shuffled.end());
    for (auto _ : state) {
        auto v = shuffled;
        ddd::report::detail::sortCanonical(v, threads == 1 ? 1 : 8, threads);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_CanonicalSort)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
