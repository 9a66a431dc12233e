// All EU checks over five years of one driver (about 1,800 days of activity).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ddd/report/rules/EuDriving.h"
#include "ddd/report/rules/EuRest.h"
#include "ddd/report/rules/EuRules.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

// The arguments are constants, so each benchmark here asks for the same activity and their times
// can be set side by side.
std::vector<ddd::ActivitySpan> rulesEuFiveYears() {
    return ddd::testing::workingLife(ddd::testing::utc(2019, 1, 7), 260, 12345);
}

// The spans are made before the loop and stay untimed. No prepared timeline is handed to
// checkEuRules, unlike the single checks run through runCheck.
void BM_RulesEuFiveYears(benchmark::State& state) {
    const std::vector<ddd::ActivitySpan> spans = rulesEuFiveYears();
    const ddd::report::EuRuleOptions options;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto result = ddd::report::checkEuRules(spans, options);
        // Only the count outlives the iteration; the result itself is destroyed inside the loop,
        // so its teardown is timed too.
        found = result.violations.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["spans"] = static_cast<double>(spans.size());
    state.counters["violations"] = static_cast<double>(found);
}
BENCHMARK(BM_RulesEuFiveYears)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The checks one by one, to see where the time goes.
template <class Check>
void runCheck(benchmark::State& state, Check check) {
    // Spans and timeline are built once, outside the timed loop, so a check that takes the
    // timeline is not charged for building it. The check must return a value, because
    // DoNotOptimize needs one to keep the work from being dropped.
    const std::vector<ddd::ActivitySpan> spans = rulesEuFiveYears();
    const auto timeline = ddd::report::buildRuleTimeline(spans, 0);
    for (auto _ : state) benchmark::DoNotOptimize(check(spans, timeline));
}

// Ignores the ready timeline and builds it again in each iteration, which puts the cost left out
// of the other checks on its own line.
void BM_RulesEuTimeline(benchmark::State& state) {
    runCheck(state,
             [](const auto& s, const auto&) { return ddd::report::buildRuleTimeline(s, 0); });
}
void BM_RulesEuDrivingBreaks(benchmark::State& state) {
    runCheck(state, [](const auto& s, const auto&) { return ddd::report::checkDrivingBreaks(s); });
}
void BM_RulesEuDailyRest(benchmark::State& state) {
    runCheck(state, [](const auto& s, const auto& t) { return ddd::report::checkDailyRest(s, t); });
}
void BM_RulesEuWeeklyRest(benchmark::State& state) {
    runCheck(state,
             [](const auto& s, const auto& t) { return ddd::report::checkWeeklyRest(s, t, 0); });
}
void BM_RulesEuAverage(benchmark::State& state) {
    runCheck(state, [](const auto& s, const auto&) {
        // Returns just the number of windows; the full result is still computed and freed within
        // the timed call.
        return ddd::report::checkAverageWorkingTime(s, ddd::report::EuRuleOptions{}).windows.size();
    });
}
void BM_RulesEuWorkingBreaks(benchmark::State& state) {
    runCheck(state, [](const auto& s, const auto& t) {
        return ddd::report::checkWorkingTimeBreaks(s, t);
    });
}
BENCHMARK(BM_RulesEuTimeline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesEuDrivingBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesEuDailyRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesEuWeeklyRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesEuAverage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesEuWorkingBreaks)->Unit(benchmark::kMillisecond);

}  // namespace
