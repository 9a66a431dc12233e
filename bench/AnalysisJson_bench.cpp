// The analysis JSON of the five-year driver (see ModelData.h), EU rule set with fines shown and
// the display clock set as the program runs, compact and indented. The model is built once,
// outside the timing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ModelData.h"
#include "ddd/report/json/AnalysisJson.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/tz/Clock.h"

namespace {

void writeAnalysis(benchmark::State& state, bool pretty) {
    ddd::tz::applyClock(ddd::tz::ClockSetting{});
    const std::vector<ddd::DriverCardFile> files = ddd::bench::fiveYears();
    std::vector<const ddd::DriverCardFile*> pointers;
    for (const auto& f : files) pointers.push_back(&f);
    const ddd::report::ReportModel model =
        ddd::report::buildReportModel(pointers, ddd::report::RuleSet::eu, 0, nullptr, 0);
    ddd::report::ModelJsonOptions options =
        ddd::report::makeModelJsonOptions(ddd::tz::ClockSetting{}, true, "", "");
    options.pretty = pretty;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string json = ddd::report::writeModelJson(model, options);
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["legal_violations"] = static_cast<double>(model.legalViolations.size());
    state.counters["kib"] = static_cast<double>(bytes) / 1024.0;
}

void BM_AnalysisJsonCompact(benchmark::State& state) { writeAnalysis(state, false); }
void BM_AnalysisJsonPretty(benchmark::State& state) { writeAnalysis(state, true); }

BENCHMARK(BM_AnalysisJsonCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnalysisJsonPretty)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
